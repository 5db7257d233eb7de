// What the tables need of the file system, one source per platform: the name as the system
// reads it, what an opened file or a standard stream is, and opening, writing, closing and
// removing a table's file.
#ifndef QUODREL_TABLES_TABLE_FILE_H
#define QUODREL_TABLES_TABLE_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quodrel {

// The longest name, in bytes of UTF-8, that the system could open: 4,096 on Linux (PATH_MAX);
// on Windows 32,767 UTF-16 units, at most three bytes each. A longer name is refused unread.
extern const std::size_t LONGEST_NAME;

// A file as the system knows it, whatever name or stream leads to it.
struct FileIdentity {
  bool known = false;        // false: no such file, or one the system gives no identity (a console)
  bool regular = false;      // a plain file, not a FIFO, a device, a socket or a folder
  bool null_device = false;  // everything written to it is discarded: two tables there lose nothing
  // POSIX: st_dev and st_ino, or for a character device 0 and its device number (so that two
  // nodes of one terminal are one file); Windows: volume serial number and file index.
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};

// Whether writing through both would mix two streams in one file. The null device never does.
inline bool same_file(const FileIdentity& first, const FileIdentity& second) {
  return first.known && second.known && !first.null_device && first.device == second.device &&
         first.index == second.index;
}

// The name as the system reads it: on POSIX the bytes as typed; on Windows UTF-16, decoded from
// UTF-8 when the bytes are valid UTF-8, and from the ANSI code page otherwise. Returns false,
// with the reason, for bytes that neither decodes.
bool system_name(const std::string& name, std::filesystem::path& path, std::string& reason);

// Standard input, output or error (0, 1, 2).
FileIdentity identify_standard_stream(int stream);

// The file a name leads to now (for a file to protect, never to decide what is written).
FileIdentity identify_file(const std::filesystem::path& path);

// A table's file from its opening to its closing or removal.
struct TableFile {
  std::intptr_t handle = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1 when not open
  FileIdentity identity;      // of the opened file itself
  bool created = false;       // this run created it (else it existed, and is emptied if regular)
  // Where it really is, resolved from the opened file (a symbolic link to it leads elsewhere).
  std::filesystem::path location;
  int guard = -1;             // its place among the files that an interruption removes
};

// Opens the file for writing without emptying it, creating it where there is none (behind a
// dangling symbolic link too: where the link leads). On Windows a name that resolves to a device
// is refused first, and a full path too long for the plain form is given in its long form
// (\\?\C:\...). On failure returns false with the reason.
bool open_file(const std::filesystem::path& path, TableFile& file, std::string& reason);

// Empties a regular file through its handle; writes all of `size` bytes; closes the file. On
// failure each returns false with the reason; close_file closes the file even then.
bool empty_file(TableFile& file, std::string& reason);
bool write_file(TableFile& file, const char* data, std::size_t size, std::string& reason);
bool close_file(TableFile& file, std::string& reason);

// Gives up the file of an incomplete table and closes it. A regular file that this run created
// or emptied is removed where it really is, but only while that place still holds this very
// file; where it cannot be removed it is emptied through the handle, so that no partial row is
// left. Nothing else is touched: not a FIFO or a device, and not a file that took its place.
enum class Removal { not_needed, removed, emptied, failed };
Removal remove_incomplete_file(TableFile& file, std::string& reason);

// Until close_file or remove_incomplete_file, an interruption (a signal that ends the process on
// POSIX; Ctrl+C, Ctrl+Break or closing the console window on Windows) gives up this file as
// remove_incomplete_file does before the process ends. For a regular file this run created or
// emptied; the location must be known.
void remove_on_interruption(TableFile& file);

// What an interruption does: gives up every file that remove_on_interruption named, as
// remove_incomplete_file does but without closing it. The signal handler (POSIX) and the
// console's control handler (Windows, on a thread of its own) call it; on Windows nothing is
// written to those files afterwards. Async-signal-safe on POSIX.
void give_up_tables_on_interruption();

// Whether two absolute, normal paths name one place as the system compares names (on Windows
// without regard to case).
bool same_place(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace quodrel

#endif
