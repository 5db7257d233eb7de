// The answers as text: what the formatted reads read, whatever encoding the answers came in.
#ifndef QUODREL_ANSWER_TEXT_H
#define QUODREL_ANSWER_TEXT_H

#include <cstddef>
#include <streambuf>
#include <string>

namespace quodrel {

// The end of a stream of text, as its stream buffer returns it.
constexpr int END_OF_TEXT = std::char_traits<char>::eof();

// The white space that separates answers: blank, tab, CR, LF, VT, FF.
inline bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Moves characters from `source` into `buffer`, at most `size`, and none from `stop` on (where it
// is not END_OF_TEXT): as many as the source holds already, else the next one alone, waited for,
// so that a typed answer is handed on at once. Returns their count: 0 at the end or at `stop`.
std::size_t take_at_once(std::streambuf& source, char* buffer, std::size_t size,
                         int stop = END_OF_TEXT);

// A stream buffer in front of the answers' bytes that hands them on as UTF-8, as Windows saves
// answer files: a UTF-8 byte-order mark at the start is dropped, and after a UTF-16 mark (FF FE
// or FE FF) the answers are UTF-16, decoded (a surrogate without its partner, and a lone last
// byte, stand for U+FFFD). Any other bytes are handed on unchanged. With `ctrl_z_ends` (the
// default on Windows, for the dialogue's answers) a Ctrl+Z character (U+001A) ends the answers, as
// a text-mode read there always has (copy /a and old editors end a file with it); a profile or a
// cases file goes on past it, so that a Ctrl+Z inside one is read, and refused, on every platform.
// The end of the answers is final: a terminal after Ctrl-D, or a console after
// Ctrl+Z, would deliver more to a later read, which must not happen in the middle of the
// dialogue. Bytes are taken as far as the source holds them already (a file's buffer), and
// otherwise one character at a time, so that a typed answer is read at once.
class AnswerText : public std::streambuf {
 public:
#ifdef _WIN32
  static constexpr bool CTRL_Z_ENDS_ANSWERS = true;
#else
  static constexpr bool CTRL_Z_ENDS_ANSWERS = false;
#endif
  explicit AnswerText(std::streambuf* bytes, bool ctrl_z_ends = CTRL_Z_ENDS_ANSWERS)
      : bytes_(bytes), ctrl_z_ends_(ctrl_z_ends) {}

 protected:
  int_type underflow() override;

 private:
  // The next byte of the answers' bytes, or EOF.
  int next_byte();
  // Reads the start of the answers: a byte-order mark chooses the encoding and is dropped.
  void read_start();
  // Decodes the next character into characters_; false at the end.
  bool decode_next();
  // The next UTF-16 code unit, or END_OF_UNITS.
  long next_utf16_unit();

  std::streambuf* bytes_;
  bool ctrl_z_ends_;
  bool ended_ = false;  // the bytes have ended; they are not asked again
  enum class Encoding { unknown, utf8, utf16_little_endian, utf16_big_endian };
  Encoding encoding_ = Encoding::unknown;  // known once the start has been read
  std::string start_;      // bytes of the start that were not a mark, still to be handed on
  static constexpr long NO_UNIT = -2, END_OF_UNITS = -1;
  long unit_ahead_ = NO_UNIT;  // a UTF-16 unit read ahead that is still to be decoded
  char characters_[64];    // what is being handed on, as UTF-8
};

}  // namespace quodrel

#endif
