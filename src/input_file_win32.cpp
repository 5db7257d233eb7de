// The inputs on Windows: a HANDLE, read with ReadFile past the C runtime's text mode; a device
// is refused, as it is for an output.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "input_file.h"
#include "output_files/windows_names.h"

namespace quodrel {

bool open_input_file(const std::string& name, std::intptr_t& handle, std::string& reason) {
  std::filesystem::path path;
  if (name.find('\0') != std::string::npos) {
    reason = std::strerror(EINVAL);
    return false;
  }
  if (!system_name(name, path, reason)) return false;
  const std::wstring full = full_path(path.native());
  if (is_device_path(full)) {  // a port would block the read, the console would wait for typing
    reason = "the name is a device on Windows, not a file";
    return false;
  }
  const std::wstring long_form = long_path_form(full);
  const std::wstring opened = long_form.empty() ? path.native() : long_form;
  // A folder opens only with backup semantics, and is then refused as one.
  const HANDLE file = CreateFileW(opened.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = windows_error_text(GetLastError());
    return false;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  return true;
}

std::intptr_t standard_input_handle() {
  return reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
}

long read_input(std::intptr_t handle, char* buffer, std::size_t size, std::string& reason) {
  DWORD count = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(handle), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return static_cast<long>(count);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // a pipe's writer ended
  reason = windows_error_text(error);
  return -1;
}

void close_input(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace quodrel
