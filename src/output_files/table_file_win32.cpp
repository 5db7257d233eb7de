// The table files on Windows: names are UTF-16, given to the wide API in their full form (the
// \\?\ form where they are long), a file is its volume serial number and file index, and an
// incomplete table is deleted through a handle whose file was checked to be the table's.
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "interruptions.h"
#include "output_files/table_file.h"
#include "output_files/table_file_guard.h"
#include "output_files/windows_names.h"

namespace quodrel {

const std::size_t LONGEST_NAME = 3 * 32767;  // UTF-16 units, each at most three bytes of UTF-8

namespace {

namespace fs = std::filesystem;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool fail(std::string& reason, DWORD error) {
  reason = windows_error_text(error);
  return false;
}

FileIdentity identity_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandle(handle, &information)) {
    return {};  // no such file, or one with no identity: a console, a pipe, the null device
  }
  FileIdentity identity;
  identity.known = true;
  identity.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  identity.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  identity.device = information.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                   information.nFileIndexLow;
  return identity;
}

}  // namespace

// Opened with no access at all, which no other opener's sharing forbids.
FileIdentity identify_file(const fs::path& path) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileIdentity identity = identity_of(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

namespace {

// Where the opened file really is, in its plain form where that is short enough, or empty.
fs::path location_of(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                   static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return plain_path_form(path);
    }
    path.resize(length + 1);
  }
  return {};
}

bool empty_through(HANDLE handle) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// Empties the file with this identity: through `handle` where it is open, else through a new
// handle of `location`, if that place still holds the file.
bool empty_file_at(HANDLE handle, const fs::path& location, const FileIdentity& identity) {
  if (handle != INVALID_HANDLE_VALUE) return empty_through(handle);
  const HANDLE reopened = CreateFileW(location.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (reopened == INVALID_HANDLE_VALUE) return false;
  const bool emptied = same_file(identity_of(reopened), identity) && empty_through(reopened);
  CloseHandle(reopened);
  return emptied;
}

// Deletes the file at `location` if it is still the file with this identity, emptying it first
// where it has other names (hard links); otherwise, or if that fails, empties it. The file is
// checked and deleted through one handle, so no other file can take its place in between.
Removal remove_or_empty(const fs::path& location, const FileIdentity& identity, HANDLE handle,
                        DWORD& error) {
  const HANDLE place = location.empty()
                           ? INVALID_HANDLE_VALUE
                           : CreateFileW(location.c_str(), DELETE, SHARE_ALL, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  error = place != INVALID_HANDLE_VALUE || location.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
  BY_HANDLE_FILE_INFORMATION information;
  if (place != INVALID_HANDLE_VALUE && same_file(identity_of(place), identity) &&
      GetFileInformationByHandle(place, &information)) {
    const bool linked = information.nNumberOfLinks > 1;
    const bool emptied = linked && empty_file_at(handle, location, identity);
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool deleted = SetFileInformationByHandle(place, FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
    if (!deleted) error = GetLastError();
    CloseHandle(place);  // the table's own handle keeps the file until it is closed too
    if (deleted) return emptied ? Removal::emptied_and_removed : Removal::removed;
    if (emptied) return Removal::emptied;
  } else if (place != INVALID_HANDLE_VALUE) {
    CloseHandle(place);  // another file has taken the place
  }
  return empty_file_at(handle, location, identity) ? Removal::emptied : Removal::failed;
}

Removal remove_or_empty(const TableFile& file, DWORD& error) {
  return remove_or_empty(file.location, file.identity, native(file.handle), error);
}

}  // namespace

TableFile::~TableFile() {
  unguard(*this);
  if (handle != -1) CloseHandle(native(handle));
}

bool system_name(const std::string& name, fs::path& path, std::string& reason) {
  std::wstring wide;
  if (!decode_name(name, wide)) {
    reason = "the name is neither UTF-8 nor text in code page " + std::to_string(GetACP());
    return false;
  }
  path = wide;
  return true;
}

FileIdentity identify_open_file(std::intptr_t handle) { return identity_of(native(handle)); }

FileIdentity identify_standard_stream(int stream) {
  return identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(stream)));
}

bool open_file(const fs::path& name, TableFile& file, std::string& reason) {
  constexpr DWORD WRITE = GENERIC_WRITE;
  // Step 1: a device is no file; a long path is given whole, in the form that takes it.
  const std::wstring full = full_path(name.native());
  if (is_device_path(full)) {
    reason = "the name is a device on Windows, not a file";
    return false;
  }
  const std::wstring long_form = long_path_form(full);
  const fs::path path = long_form.empty() ? name : fs::path(long_form);
  // Step 2: create it, knowing that this run did; else open what is there, as it is.
  HANDLE handle = CreateFileW(path.c_str(), WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  file.created = handle != INVALID_HANDLE_VALUE;
  if (!file.created) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return fail(reason, error);
    handle = CreateFileW(path.c_str(), WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Another program holds it without sharing it: if that is a standard stream of this run,
    // the refusal names it (see identify).
    if (error == ERROR_SHARING_VIOLATION) file.identity = identify_file(path);
    return fail(reason, error);
  }
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.identity = identity_of(handle);
  // A file this very open created is a regular file and the run's own, whatever the file
  // system says of it.
  if (file.created) file.identity.regular = true;
  if (!file.identity.regular) return true;  // a pipe or a device is written as it is
  // Where the file really is; where Windows cannot say (wine past 259 characters), the name it
  // was opened by, so that an incomplete table can still be removed. A stream (pk.txt:notes) has
  // its base file's identity, and Windows gives the base file's path for it: only the name it was
  // opened by, stream and all, can never remove the base file.
  if (!names_a_stream(full)) file.location = location_of(handle);
  if (file.location.empty()) file.location = plain_path_form(long_form.empty() ? full : long_form);
  if (file.created) guard(file);
  return true;
}

bool empty_file(TableFile& file, std::string& reason) {
  guard(file);
  if (empty_through(native(file.handle))) return true;
  const DWORD error = GetLastError();
  unguard(file);  // left as it was
  return fail(reason, error);
}

bool write_file(TableFile& file, const char* data, std::size_t size, std::string& reason) {
  // The console's control handler, on a thread of its own, may give the file up meanwhile.
  const DeferredInterruptions deferred;
  if (file.given_up) {
    reason = "the run was interrupted";
    return false;
  }
  while (size > 0) {
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(native(file.handle), data, part, &written, nullptr) || written == 0) {
      return fail(reason, written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError());
    }
    data += written;
    size -= written;
  }
  return true;
}

bool close_file(TableFile& file, std::string& reason) {
  const HANDLE handle = native(file.handle);
  file.handle = -1;
  // A failure leaves the table incomplete: the file is given up by its location.
  return CloseHandle(handle) || fail(reason, GetLastError());
}

Removal remove_incomplete_file(TableFile& file, std::string& reason) {
  Removal removal = Removal::not_needed;
  if (file.incomplete) {
    DWORD error = 0;
    removal = remove_or_empty(file, error);
    if (removal != Removal::removed && removal != Removal::emptied_and_removed) {
      reason = windows_error_text(error);
    }
  }
  unguard(file);
  if (file.handle != -1) CloseHandle(native(file.handle));
  file.handle = -1;
  return removal;
}

void give_up_outputs_on_interruption() {
  for (TableFile* file = first_guarded(); file != nullptr; file = file->next_guarded) {
    DWORD ignored = 0;
    remove_or_empty(*file, ignored);
    file->given_up = true;
  }
}

bool same_place(const fs::path& first, const fs::path& second) {
  const std::wstring& a = first.native();
  const std::wstring& b = second.native();
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace quodrel
