#include "answer_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quodrel {

namespace {

constexpr char CTRL_Z = 0x1a;

// Writes the code point as UTF-8; returns the number of bytes.
int encode_utf8(long code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xc0 | code_point >> 6);
    out[1] = static_cast<char>(0x80 | (code_point & 0x3f));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xe0 | code_point >> 12);
    out[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3f));
    return 3;
  }
  out[0] = static_cast<char>(0xf0 | code_point >> 18);
  out[1] = static_cast<char>(0x80 | (code_point >> 12 & 0x3f));
  out[2] = static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3f));
  return 4;
}

}  // namespace

std::size_t take_at_once(std::streambuf& source, char* buffer, std::size_t size, int stop) {
  std::size_t count = 0;
  while (count < size) {
    const int c = source.sgetc();
    if (c == END_OF_TEXT || c == stop) break;
    buffer[count++] = static_cast<char>(c);
    source.sbumpc();
    if (source.in_avail() <= 0) break;  // nothing more held: hand on what there is
  }
  return count;
}

AnswerText::int_type AnswerText::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!decode_next()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

int AnswerText::next_byte() {
  if (ended_) return END_OF_TEXT;
  const int c = bytes_->sbumpc();
  if (c == END_OF_TEXT) ended_ = true;
  return c;
}

void AnswerText::read_start() {
  encoding_ = Encoding::utf8;
  // Look only as far as a mark could go, so that a typed first answer is read at once: no answer
  // starts with FF or FE, and after EF more bytes of its character follow anyway.
  const int first = next_byte();
  if (first != 0xef && first != 0xff && first != 0xfe) {
    if (first != END_OF_TEXT) start_ += static_cast<char>(first);
    return;
  }
  const int second = next_byte();
  if (first == 0xff && second == 0xfe) {
    encoding_ = Encoding::utf16_little_endian;
    return;
  }
  if (first == 0xfe && second == 0xff) {
    encoding_ = Encoding::utf16_big_endian;
    return;
  }
  const int third = first == 0xef && second == 0xbb ? next_byte() : END_OF_TEXT;
  if (third == 0xbf) return;  // the UTF-8 mark
  for (int c : {first, second, third}) {  // no mark after all: these are answers
    if (c != END_OF_TEXT) start_ += static_cast<char>(c);
  }
}

long AnswerText::next_utf16_unit() {
  if (unit_ahead_ != NO_UNIT) return std::exchange(unit_ahead_, NO_UNIT);
  const int first = next_byte();
  if (first == END_OF_TEXT) return END_OF_UNITS;
  const int second = next_byte();
  if (second == END_OF_TEXT) return 0xfffd;  // a lone last byte
  return encoding_ == Encoding::utf16_little_endian ? second << 8 | first : first << 8 | second;
}

bool AnswerText::decode_next() {
  if (encoding_ == Encoding::unknown) read_start();
  long code_point;
  if (!start_.empty()) {
    code_point = static_cast<unsigned char>(start_.front());
    start_.erase(0, 1);
  } else if (encoding_ == Encoding::utf8) {
    // Bytes, handed on as they are.
    std::size_t count = ended_ ? 0 : take_at_once(*bytes_, characters_, sizeof characters_);
    const void* ctrl_z = ctrl_z_ends_ ? std::memchr(characters_, CTRL_Z, count) : nullptr;
    if (ctrl_z != nullptr) count = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - characters_);
    if (count == 0 || ctrl_z != nullptr) ended_ = true;
    setg(characters_, characters_, characters_ + count);
    return count > 0;
  } else {
    const long unit = next_utf16_unit();
    if (unit == END_OF_UNITS) return false;
    code_point = unit;
    if (unit >= 0xd800 && unit < 0xdc00) {  // a high surrogate, which a low one must follow
      const long low = next_utf16_unit();
      if (low >= 0xdc00 && low < 0xe000) {
        code_point = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      } else {
        code_point = 0xfffd;
        unit_ahead_ = low;  // read for itself next
      }
    } else if (unit >= 0xdc00 && unit < 0xe000) {
      code_point = 0xfffd;  // a low surrogate alone
    }
  }
  if (ctrl_z_ends_ && code_point == CTRL_Z) {
    ended_ = true;
    start_.clear();
    unit_ahead_ = NO_UNIT;
    return false;
  }
  if (encoding_ == Encoding::utf8) {
    characters_[0] = static_cast<char>(code_point);
    setg(characters_, characters_, characters_ + 1);
  } else {
    setg(characters_, characters_, characters_ + encode_utf8(code_point, characters_));
  }
  return true;
}

}  // namespace quodrel
