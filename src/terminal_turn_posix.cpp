/*
 * Takes this run's turn on its terminal: the constructor finds the terminal's own device node,
 * opens it read-only and takes an exclusive flock on it, waiting while another run holds it. The
 * lock lives only as long as `device_`, so the destructor's close hands the turn on; where no node
 * is found, no turn is taken.
 */
#include "terminal_turn.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quodrel {

namespace {

constexpr char WAITING_FOR_TURN[] =
    "\n Waiting for the other run of quodrel on this terminal to end. \n";

// The terminal's own device file, opened for reading, or -1: a standard stream's name where one
// is on the terminal, else the node in /dev/pts or /dev with the terminal's device number.
int open_terminal_device(int terminal) {
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    // Only a stream whose terminal belongs to this process's session names the controlling
    // terminal.
    if (isatty(descriptor) && tcgetsid(descriptor) == getsid(0)) {
      if (const char* name = ttyname(descriptor)) return open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    }
  }
  unsigned int device = 0;
#ifdef TIOCGDEV
  // Without TIOCGDEV the device number is unknown, so no turn is taken.
  if (ioctl(terminal, TIOCGDEV, &device) != 0) return -1;
#else
  (void)terminal;
  return -1;
#endif
  for (const char* folder : {"/dev/pts/", "/dev/"}) {
    DIR* entries = opendir(folder);
    if (entries == nullptr) continue;
    std::string found;
    while (const dirent* entry = readdir(entries)) {
      const std::string path = std::string(folder) + entry->d_name;
      struct stat status;
      if (stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
          status.st_rdev == static_cast<dev_t>(device)) {
        found = path;
        break;
      }
    }
    closedir(entries);
    if (!found.empty()) return open(found.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  }
  return -1;
}

}  // namespace

TerminalTurn::TerminalTurn(int terminal) : device_(open_terminal_device(terminal)) {
  if (device_ < 0) return;
  // The non-blocking try first means the message is shown only when another run holds the lock.
  if (flock(device_, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK) {
    [[maybe_unused]] const ssize_t shown = write(terminal, WAITING_FOR_TURN, sizeof WAITING_FOR_TURN - 1);
  }
  // Only EINTR is retried; any other failure goes on without the turn.
  while (flock(device_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

TerminalTurn::~TerminalTurn() {
  if (device_ >= 0) close(device_);
}

}  // namespace quodrel
