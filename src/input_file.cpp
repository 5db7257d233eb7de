/*
 * Opens a command's input and feeds its bytes to the stream through Bytes. open takes standard
 * input for "-" or opens and owns the named file, and underflow refills the buffer from read_input
 * until the end or a failure.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

#include "console.h"

namespace quodrel {

InputFile::~InputFile() {
  if (bytes_.owned) close_input(bytes_.handle);
}

bool InputFile::open(const std::string& name, bool input_was_closed, std::string& reason) {
  if (name == "-") {
    if (input_was_closed) {
      reason = std::strerror(EBADF);
      return false;
    }
    bytes_.handle = standard_input_handle();
    identity_ = identify_standard_stream(0);
    if (std::streambuf* typed = typed_console_input()) stream_.rdbuf(typed);
  } else {
    if (!open_input_file(name, bytes_.handle, reason)) return false;
    bytes_.owned = true;
    identity_ = identify_open_file(bytes_.handle);
  }
  // Checked after either branch, so standard input that is a folder is refused too.
  if (identity_.folder) {
    reason = std::strerror(EISDIR);
    return false;
  }
  return true;
}

InputFile::Bytes::int_type InputFile::Bytes::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (ended) return traits_type::eof();
  const long count = read_input(handle, buffer, sizeof buffer, error);
  // A failed read (-1) also ends the text, with its reason left in error; ended keeps later calls
  // from reading again.
  if (count <= 0) {
    ended = true;
    return traits_type::eof();
  }
  setg(buffer, buffer, buffer + count);
  return traits_type::to_int_type(*gptr());
}

}  // namespace quodrel
