// The inputs on POSIX: a descriptor, read with read(2).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input_file.h"

namespace quodrel {

bool open_input_file(const std::string& name, std::intptr_t& handle, std::string& reason) {
  if (name.find('\0') != std::string::npos) {  // the system would see only the text before it
    reason = std::strerror(EINVAL);
    return false;
  }
  int descriptor;
  // Retried while a signal interrupts the open; O_CLOEXEC keeps the descriptor from programs this
  // one starts, and O_NOCTTY keeps a terminal named here from becoming the controlling one.
  do {
    descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  handle = descriptor;
  return true;
}

std::intptr_t standard_input_handle() { return 0; }

long read_input(std::intptr_t handle, char* buffer, std::size_t size, std::string& reason) {
  // Retries a read that a signal interrupted; any other failure returns -1 with strerror's text in
  // reason, and 0 means the end.
  for (;;) {
    const ssize_t count = read(static_cast<int>(handle), buffer, size);
    if (count >= 0) return static_cast<long>(count);
    if (errno == EINTR) continue;
    reason = std::strerror(errno);
    return -1;
  }
}

void close_input(std::intptr_t handle) { close(static_cast<int>(handle)); }

}  // namespace quodrel
