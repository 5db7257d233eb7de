// The table files on POSIX: names are bytes, a file is its device and inode (a character device
// its device number), and an incomplete table is removed by the path it really has.
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ending_signals.h"
#include "tables/table_file.h"

namespace quodrel {

const std::size_t LONGEST_NAME = PATH_MAX;

namespace {

namespace fs = std::filesystem;

std::string reason_of(int error) { return std::strerror(error != 0 ? error : EIO); }

// A terminal's own device number, also where the node is /dev/tty or /dev/console (Linux's
// TIOCGDEV), so that every name of one terminal is one file.
dev_t terminal_device(int descriptor, dev_t node_device) {
#ifdef TIOCGDEV
  unsigned int device = 0;
  if (isatty(descriptor) && ioctl(descriptor, TIOCGDEV, &device) == 0) return device;
#else
  (void)descriptor;
#endif
  return node_device;
}

FileIdentity identify_descriptor(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return {};
  FileIdentity identity;
  identity.known = true;
  identity.regular = S_ISREG(status.st_mode);
  if (S_ISCHR(status.st_mode)) {
    static const dev_t null_device = [] {
      struct stat null_status;
      return stat("/dev/null", &null_status) == 0 ? null_status.st_rdev : dev_t{};
    }();
    identity.null_device = status.st_rdev == null_device;
    identity.index = static_cast<std::uint64_t>(terminal_device(descriptor, status.st_rdev));
  } else {
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
  }
  return identity;
}

// Where the opened file really is: the path the system keeps for the descriptor, or, without
// /proc, the name with every link resolved.
fs::path location_of(int descriptor, const std::string& opened_name) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length > 0 && path[0] == '/') return fs::path(std::string(path, static_cast<std::size_t>(length)));
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(opened_name.c_str(), nullptr),
                                                             &std::free);
  return resolved != nullptr ? fs::path(resolved.get()) : fs::path();
}

// Removes the file at `location` if it is still the file of that device and inode; otherwise,
// or if that fails, empties it through the descriptor. Async-signal-safe: an interruption calls
// it too. Returns 0 when removed, else the errno of the failed removal (0 is never one).
int remove_or_empty(const char* location, dev_t device, ino_t inode, int descriptor,
                    bool& emptied) {
  struct stat status;
  int error = ENOENT;  // the place no longer holds it
  if (location[0] != '\0' && lstat(location, &status) == 0 && status.st_dev == device &&
      status.st_ino == inode) {
    if (unlink(location) == 0) return 0;
    error = errno;
  }
  emptied = ftruncate(descriptor, 0) == 0;
  return error;
}

// The tables that an interruption gives up, with all it needs prepared when they were opened.
struct Guarded {
  volatile std::sig_atomic_t active;
  int descriptor;
  dev_t device;
  ino_t inode;
  char location[PATH_MAX];
};
Guarded g_guarded[2];  // a run's two tables

void release_guard(TableFile& file) {
  if (file.guard < 0) return;
  g_guarded[file.guard].active = 0;
  file.guard = -1;
}

bool fail(std::string& reason, int error) {
  reason = reason_of(error);
  return false;
}

}  // namespace

bool system_name(const std::string& name, fs::path& path, std::string&) {
  path = name;
  return true;
}

FileIdentity identify_standard_stream(int stream) { return identify_descriptor(stream); }

FileIdentity identify_file(const fs::path& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return {};
  const FileIdentity identity = identify_descriptor(descriptor);
  close(descriptor);
  return identity;
}

bool open_file(const fs::path& path, TableFile& file, std::string& reason) {
  constexpr int WRITE = O_WRONLY | O_NOCTTY | O_CLOEXEC;  // never a controlling terminal
  std::string name = path.native();
  int descriptor = -1;
  for (int links = 0, retries = 0;;) {
    // Step 1: create it, knowing that this run did; else open what is there, as it is.
    descriptor = open(name.c_str(), WRITE | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0) {
      file.created = true;
      break;
    }
    if (errno != EEXIST) return fail(reason, errno);
    descriptor = open(name.c_str(), WRITE);
    if (descriptor >= 0) break;
    if (errno != ENOENT) return fail(reason, errno);
    // Step 2: the name is there but leads nowhere: a dangling link, created where it leads (and
    // the link left as it is), or a file removed in between, tried again.
    char target[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length < 0) {
      if (++retries < 10) continue;
      return fail(reason, ENOENT);
    }
    if (++links > 40) return fail(reason, ELOOP);
    const std::string to(target, static_cast<std::size_t>(length));
    name = to[0] == '/' ? to : (fs::path(name).parent_path() / to).native();
  }
  file.handle = descriptor;
  file.identity = identify_descriptor(descriptor);
  if (file.identity.regular) file.location = location_of(descriptor, name);
  return true;
}

bool empty_file(TableFile& file, std::string& reason) {
  return ftruncate(static_cast<int>(file.handle), 0) == 0 || fail(reason, errno);
}

bool write_file(TableFile& file, const char* data, std::size_t size, std::string& reason) {
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file.handle), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(reason, written < 0 ? errno : ENOSPC);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool close_file(TableFile& file, std::string& reason) {
  release_guard(file);
  const int descriptor = static_cast<int>(file.handle);
  file.handle = -1;
  // After close fails the descriptor is gone all the same (Linux), and EINTR is no failure.
  return close(descriptor) == 0 || errno == EINTR || fail(reason, errno);
}

Removal remove_incomplete_file(TableFile& file, std::string& reason) {
  if (file.handle < 0) return Removal::not_needed;
  Removal removal = Removal::not_needed;
  const bool wrote_here = file.identity.regular;  // created or emptied by this run
  if (wrote_here) {
    bool emptied = false;
    const int error =
        remove_or_empty(file.location.c_str(), static_cast<dev_t>(file.identity.device),
                        static_cast<ino_t>(file.identity.index), static_cast<int>(file.handle),
                        emptied);
    if (error == 0) {
      removal = Removal::removed;
    } else {
      reason = reason_of(error);
      removal = emptied ? Removal::emptied : Removal::failed;
    }
  }
  std::string ignored;
  close_file(file, ignored);
  return removal;
}

void remove_on_interruption(TableFile& file) {
  const std::string& location = file.location.native();
  if (file.guard >= 0 || !file.identity.regular || location.size() >= PATH_MAX) return;
  for (int slot = 0; slot < 2; ++slot) {
    Guarded& guarded = g_guarded[slot];
    if (guarded.active) continue;
    guarded.descriptor = static_cast<int>(file.handle);
    guarded.device = static_cast<dev_t>(file.identity.device);
    guarded.inode = static_cast<ino_t>(file.identity.index);
    std::memcpy(guarded.location, location.c_str(), location.size() + 1);
    // The handler may run between any two statements: the slot is whole before it is active.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    guarded.active = 1;
    file.guard = slot;
    // Caught from the first table on, for the rest of the process: a signal with no table
    // active gives up nothing, and ends the process as it would have.
    static const EndingSignals ending_signals(give_up_tables_on_interruption);
    return;
  }
}

void give_up_tables_on_interruption() {
  for (Guarded& guarded : g_guarded) {
    if (!guarded.active) continue;
    bool emptied = false;
    remove_or_empty(guarded.location, guarded.device, guarded.inode, guarded.descriptor, emptied);
  }
}

bool same_place(const fs::path& first, const fs::path& second) { return first == second; }

}  // namespace quodrel
