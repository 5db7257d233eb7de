// The table files on POSIX: names are bytes, a file is its device and inode (a character device
// its device number), and an incomplete table is removed from the folder it was opened in,
// through a descriptor of that folder.
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interruptions.h"
#include "output_files/table_file.h"
#include "output_files/table_file_guard.h"

namespace quodrel {

const std::size_t LONGEST_NAME = PATH_MAX;

namespace {

namespace fs = std::filesystem;

std::string reason_of(int error) { return std::strerror(error != 0 ? error : EIO); }

bool fail(std::string& reason, int error) {
  reason = reason_of(error);
  return false;
}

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

// The identity of the file of this status; `descriptor` is the file open, or -1.
FileIdentity identity_of(const struct stat& status, int descriptor) {
  FileIdentity identity;
  identity.known = true;
  identity.regular = S_ISREG(status.st_mode);
  identity.folder = S_ISDIR(status.st_mode);
  if (S_ISCHR(status.st_mode)) {
    static const dev_t null_device = [] {
      struct stat null_status;
      return stat("/dev/null", &null_status) == 0 ? null_status.st_rdev : dev_t{};
    }();
    identity.null_device = status.st_rdev == null_device;
    identity.index = static_cast<std::uint64_t>(
        descriptor >= 0 ? terminal_device(descriptor, status.st_rdev) : status.st_rdev);
  } else {
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
  }
  return identity;
}

FileIdentity identify_descriptor(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return {};
  return identity_of(status, descriptor);
}

// Where the opened file really is, for messages: the path the system keeps for the descriptor,
// or, without /proc, the name with every link resolved. Empty where neither is known.
fs::path location_of(int descriptor, int folder, const std::string& name_in_folder) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length > 0 && path[0] == '/') return fs::path(std::string(path, static_cast<std::size_t>(length)));
  const std::string folder_link = "/proc/self/fd/" + std::to_string(folder);
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder_link.c_str(), nullptr),
                                                             &std::free);
  return resolved != nullptr ? fs::path(resolved.get()) / name_in_folder : fs::path();
}

// Splits a name into the folder it leads into and the last part: "a/b/pk.txt" -> "a/b" and
// "pk.txt"; "pk.txt" -> "." and "pk.txt"; "/pk.txt" -> "/" and "pk.txt". A name that ends with a
// slash names a folder: its last part is ".".
void split_name(const std::string& name, std::string& folder, std::string& last) {
  const std::size_t slash = name.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.empty() && !name.empty()) last = ".";
}

// Empties the file of this device and inode: through `descriptor` where it is open, else through
// a new descriptor of the place, if that still holds the file. Async-signal-safe.
bool empty_file_at(int descriptor, int folder, const char* name, dev_t device, ino_t inode) {
  if (descriptor >= 0) return ftruncate(descriptor, 0) == 0;
  const int reopened = openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (reopened < 0) return false;
  struct stat status;
  const bool emptied = fstat(reopened, &status) == 0 && status.st_dev == device &&
                       status.st_ino == inode && ftruncate(reopened, 0) == 0;
  close(reopened);
  return emptied;
}

// Removes the file `name` in `folder` if it is still the file of that device and inode, emptying
// it first where it has other names; otherwise, or if that fails, empties it. Async-signal-safe:
// an interruption calls it too. `error` receives the errno of a removal that failed.
Removal remove_or_empty(int folder, const char* name, dev_t device, ino_t inode, int descriptor,
                        int& error) {
  struct stat status;
  error = ENOENT;  // the place no longer holds it
  if (folder >= 0 && fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == device && status.st_ino == inode) {
    const bool linked = status.st_nlink > 1;
    const bool emptied = linked && empty_file_at(descriptor, folder, name, device, inode);
    if (unlinkat(folder, name, 0) == 0) return emptied ? Removal::emptied_and_removed : Removal::removed;
    error = errno;
    if (emptied) return Removal::emptied;
  }
  return empty_file_at(descriptor, folder, name, device, inode) ? Removal::emptied : Removal::failed;
}

Removal remove_or_empty(const TableFile& file, int& error) {
  return remove_or_empty(file.folder, file.name_in_folder.c_str(),
                         static_cast<dev_t>(file.identity.device),
                         static_cast<ino_t>(file.identity.index), static_cast<int>(file.handle),
                         error);
}

void close_descriptors(TableFile& file) {
  if (file.handle >= 0) close(static_cast<int>(file.handle));
  if (file.folder >= 0) close(file.folder);
  file.handle = -1;
  file.folder = -1;
}

// Opens `name_in_folder` in `folder` for writing: created where there is none (`created` says
// so), else what is there, as it is, through any symbolic links. A dangling link is followed by
// hand to where the file is created. Returns the descriptor, or -1 with errno set. Takes over
// `folder`, and leaves in it and `name_in_folder` the folder and the name the file was opened by.
int open_in_folder(int& folder, std::string& name_in_folder, bool& created) {
  constexpr int WRITE = O_WRONLY | O_NOCTTY | O_CLOEXEC;  // never a controlling terminal
  for (int links = 0, retries = 0;;) {
    int descriptor = openat(folder, name_in_folder.c_str(), WRITE | O_CREAT | O_EXCL, 0666);
    if (descriptor >= 0) {
      created = true;
      return descriptor;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return -1;
    // Not blocking: a FIFO without a reader is waited for with interruptions acting.
    descriptor = openat(folder, name_in_folder.c_str(), WRITE | O_NONBLOCK);
    if (descriptor < 0 && errno == ENXIO) {
      const ActingInterruptions acting;
      descriptor = openat(folder, name_in_folder.c_str(), WRITE);
    }
    if (descriptor >= 0) {
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
      return descriptor;
    }
    if (errno == EINTR) continue;
    if (errno != ENOENT) return -1;
    // The name is there but leads nowhere: a dangling link, followed to where it leads (and the
    // link left as it is), or a file removed in between, tried again.
    char target[PATH_MAX];
    const ssize_t length = readlinkat(folder, name_in_folder.c_str(), target, sizeof target - 1);
    if (length < 0) {
      if (++retries < 10) continue;
      errno = ENOENT;
      return -1;
    }
    if (++links > 40) {
      errno = ELOOP;
      return -1;
    }
    std::string target_folder;
    split_name(std::string(target, static_cast<std::size_t>(length)), target_folder, name_in_folder);
    const int next_folder = openat(folder, target_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved_errno = errno;
    close(folder);
    folder = next_folder;
    if (folder < 0) {
      errno = saved_errno;
      return -1;
    }
  }
}

// Where the regular file open as `descriptor` is, as a folder and a name there: those it was
// opened by, unless the name is a symbolic link; then the folder of `location`. The folder is -1
// where neither holds the file.
void find_place(TableFile& file) {
  const auto holds_file = [&](int folder, const std::string& name) {
    struct stat status;
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           static_cast<std::uint64_t>(status.st_dev) == file.identity.device &&
           static_cast<std::uint64_t>(status.st_ino) == file.identity.index;
  };
  if (holds_file(file.folder, file.name_in_folder)) return;
  close(file.folder);
  std::string folder_name;
  split_name(file.location.native(), folder_name, file.name_in_folder);
  file.folder = file.location.empty() ? -1 : open(folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.folder >= 0 && !holds_file(file.folder, file.name_in_folder)) {
    close(file.folder);
    file.folder = -1;
  }
}

}  // namespace

TableFile::~TableFile() {
  unguard(*this);
  close_descriptors(*this);
}

bool system_name(const std::string& name, fs::path& path, std::string&) {
  path = name;
  return true;
}

FileIdentity identify_standard_stream(int stream) { return identify_descriptor(stream); }

FileIdentity identify_open_file(std::intptr_t handle) {
  return identify_descriptor(static_cast<int>(handle));
}

FileIdentity identify_file(const fs::path& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return {};
  const FileIdentity identity = identify_descriptor(descriptor);
  close(descriptor);
  return identity;
}

bool open_file(const fs::path& path, TableFile& file, std::string& reason) {
  // Step 1: the folder the name leads into, open, and the name there.
  std::string folder_name;
  split_name(path.native(), folder_name, file.name_in_folder);
  file.folder = open(folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.folder < 0) return fail(reason, errno);
  // Step 2: the file, created or as it is; a file this run created is guarded at once.
  const int descriptor = open_in_folder(file.folder, file.name_in_folder, file.created);
  if (descriptor < 0) {
    const int error = errno;
    close_descriptors(file);
    return fail(reason, error);
  }
  file.handle = descriptor;
  file.identity = identify_descriptor(descriptor);
  if (file.created && !file.identity.known) {
    // fstat failed (a network or FUSE file system may): the file this very open created is a
    // regular file and the run's own, known by its name in the folder where that can tell.
    struct stat status;
    if (fstatat(file.folder, file.name_in_folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      file.identity = identity_of(status, -1);
    }
    file.identity.regular = true;
  }
  if (!file.identity.regular) {
    file.created = false;  // not the run's to remove: a FIFO or a device is written as it is
    return true;
  }
  if (file.created) guard(file);
  file.location = location_of(descriptor, file.folder, file.name_in_folder);
  if (!file.created) find_place(file);
  return true;
}

bool empty_file(TableFile& file, std::string& reason) {
  guard(file);
  if (ftruncate(static_cast<int>(file.handle), 0) == 0) return true;
  const int error = errno;
  unguard(file);  // left as it was
  return fail(reason, error);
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
  const int descriptor = static_cast<int>(file.handle);
  file.handle = -1;
  // The descriptor is gone whatever close says (Linux), but a failure (EIO, and EINTR, which on
  // a network file system means the data may not have reached it) leaves the table incomplete.
  return close(descriptor) == 0 || fail(reason, errno);
}

Removal remove_incomplete_file(TableFile& file, std::string& reason) {
  Removal removal = Removal::not_needed;
  if (file.incomplete) {
    int error = 0;
    removal = remove_or_empty(file, error);
    if (removal != Removal::removed && removal != Removal::emptied_and_removed) {
      reason = reason_of(error);
    }
  }
  unguard(file);
  close_descriptors(file);
  return removal;
}

void give_up_outputs_on_interruption() {
  for (TableFile* file = first_guarded(); file != nullptr; file = file->next_guarded) {
    int ignored = 0;
    remove_or_empty(*file, ignored);
    file->given_up = true;
  }
}

bool same_place(const fs::path& first, const fs::path& second) { return first == second; }

}  // namespace quodrel
