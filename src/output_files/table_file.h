// What the tables need of the file system, one source per platform: the name as the system
// reads it, what an opened file or a standard stream is, and opening, writing, closing and
// removing a table's file.
#ifndef QUODREL_OUTPUT_FILES_TABLE_FILE_H
#define QUODREL_OUTPUT_FILES_TABLE_FILE_H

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
  bool folder = false;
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

// The file open as `handle` (a descriptor on POSIX, a HANDLE on Windows).
FileIdentity identify_open_file(std::intptr_t handle);

// A table's file from its opening to its closing or removal. It stays where it was made: while it
// is guarded, an interruption reaches it there.
struct TableFile {
  TableFile() = default;
  ~TableFile();  // closes what is still open and stops guarding it; removes nothing
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  std::intptr_t handle = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1 when not open
  FileIdentity identity;      // of the opened file itself
  bool created = false;       // this run created it (else it existed, and is emptied if regular)
  // A regular file this run created or emptied, and has neither kept nor given up: an
  // interruption gives it up (it is guarded), and so does a failure of the run.
  bool incomplete = false;
  // Where it really is, resolved from the opened file (a symbolic link to it leads elsewhere).
  std::filesystem::path location;
#ifndef _WIN32
  int folder = -1;             // the folder it is in, open, and its name there: its removal does
  std::string name_in_folder;  // not depend on the length of its path
#endif
  TableFile* next_guarded = nullptr;  // the guarded files, for the interruption
  TableFile* previous_guarded = nullptr;
  bool given_up = false;  // by an interruption: nothing more is written to it
};

// Opens the file for writing without emptying it, or creates it (where a dangling link leads),
// guarded at once: call it within DeferredInterruptions. Windows refuses a device, and gives a
// long path in its \\?\ form. On failure returns false with the reason.
bool open_file(const std::filesystem::path& path, TableFile& file, std::string& reason);

// empty_file guards a regular file that existed, then empties it through its handle (call it
// within DeferredInterruptions; a file that cannot be emptied is left as it was, unguarded).
// write_file writes all of `size` bytes. close_file closes the file, which stays guarded until
// keep_file, so that a table whose close fails is still given up. On failure each returns false
// with the reason; close_file closes the file even then.
bool empty_file(TableFile& file, std::string& reason);
bool write_file(TableFile& file, const char* data, std::size_t size, std::string& reason);
bool close_file(TableFile& file, std::string& reason);

// The file is whole: it is no longer guarded, and no failure or interruption gives it up.
void keep_file(TableFile& file);

// Gives up an incomplete table's file and closes it: removes it where it really is while that
// place still holds it (emptied first where it has other names), else empties it. A FIFO, a
// device or a file that took its place is never touched.
enum class Removal { not_needed, removed, emptied_and_removed, emptied, failed };
Removal remove_incomplete_file(TableFile& file, std::string& reason);

// What an interruption does: gives up every guarded file, as remove_incomplete_file does but
// without closing it, and marks it given up. The signal handler (POSIX) and the console's control
// handler (Windows, on a thread of its own) call it. Async-signal-safe on POSIX.
void give_up_outputs_on_interruption();

// Whether two absolute, normal paths name one place as the system compares names (on Windows
// without regard to case).
bool same_place(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace quodrel

#endif
