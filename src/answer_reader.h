// Formatted reads of the user's answers, with the conventions of standard formatted input.
#ifndef QUODREL_ANSWER_READER_H
#define QUODREL_ANSWER_READER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace quodrel {

// Reads answers from a stream of text (see AnswerText for the encodings). Each read first skips
// white space (blank, tab, CR, LF, VT, FF), so answers may share a line or be spread over
// several. When what follows cannot start the item, or the input has ended, the read returns
// false, the target keeps its value and the text stays in the input, so that the next numeric
// read meets it again. A read consumes only text of its own grammar: "12abc" gives 12 and leaves
// "abc"; "1e+x" gives 1 and leaves "e+x". Memory stays bounded whatever the input: skipped white
// space is not kept, a number of any length is read as it goes, and a word is kept up to
// `longest_word` bytes (the rest of it is read and dropped).
class AnswerReader {
 public:
  AnswerReader(std::istream& in, std::size_t longest_word) : in_(in), longest_word_(longest_word) {}

  // [+-] digits [. [digits]] or [+-] . digits, then optionally [eE] [+-] digits; rounded
  // correctly however many digits there are. A magnitude beyond the double range reads as
  // infinity: "1e999" -> inf, "1e-999" -> 0, whatever the length of the exponent:
  // "0.01e-9223372036854775807" -> 0.
  bool read_real(double& target);

  // [+-] digits, clamped to the 32-bit range: "99999999999" -> 2147483647.
  bool read_integer(std::int32_t& target);

  // Every character up to the next white space: the first `longest_word` bytes of it into
  // `target`, and its whole length into `length`.
  bool read_word(std::string& target, std::uint64_t& length);

  // The next word, of at most `limit` bytes, without reading it (the white space before it is
  // skipped); "" at the end of input.
  std::string next_word(std::size_t limit);
  // Whether the text that follows is white space or the end: the last read took a whole word.
  bool at_word_end();

 private:
  // The character `ahead` places after the next unconsumed one, or EOF. Reads look at most three
  // characters ahead; next_word as far as its limit.
  int peek(std::size_t ahead = 0);
  // Consumes `count` characters that have been peeked at.
  void consume(std::size_t count = 1);
  // Skips white space; false at the end of input.
  bool skip_white_space();

  std::istream& in_;
  std::size_t longest_word_;
  std::string pending_;  // taken from the stream but not yet consumed by a read: a few characters
  std::size_t next_ = 0;  // the first unconsumed character of pending_
};

}  // namespace quodrel

#endif
