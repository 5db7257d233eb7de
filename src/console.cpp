// What the console is on every platform, built on its platform's parts: standard output as a
// stream buffer.
#include <cerrno>

#include "console.h"

namespace quodrel {

std::streamsize StandardOutput::xsputn(const char* text, std::streamsize length) {
  if (error_ != 0) return 0;
  errno = 0;
  const auto write = writes_ == Writes::whole_lines ? write_whole_line : write_standard_output;
  if (!write(text, static_cast<std::size_t>(length))) {
    keep_reason();
    return 0;
  }
  return length;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  return xsputn(&character, 1) == 1 ? c : traits_type::eof();
}

int StandardOutput::sync() {
  if (error_ != 0) return -1;
  if (writes_ == Writes::whole_lines) return 0;  // nothing is held
  errno = 0;
  if (flush_standard_output()) return 0;
  keep_reason();
  return -1;
}

void StandardOutput::keep_reason() { error_ = errno != 0 ? errno : EIO; }

}  // namespace quodrel
