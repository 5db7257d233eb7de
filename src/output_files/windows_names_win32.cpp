#include "output_files/windows_names.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwctype>

namespace quodrel {

namespace {

// MAX_PATH is 260, so a plain path holds at most 259 characters.
constexpr std::size_t LONGEST_PLAIN_PATH = MAX_PATH - 1;  // without the terminating NUL
const std::wstring LOCAL_PREFIX = L"\\\\?\\";
const std::wstring UNC_PREFIX = L"\\\\?\\UNC\\";

bool starts_with(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() &&
         CompareStringOrdinal(text.data(), static_cast<int>(start.size()), start.data(),
                              static_cast<int>(start.size()), TRUE) == CSTR_EQUAL;
}

// Decodes text in the code page, refusing bytes that are not valid there.
bool decode(UINT code_page, const std::string& text, std::wstring& wide) {
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // A zero from the sizing call means bytes invalid in this code page, except for empty text,
  // which counts as decoded.
  if (length == 0) return text.empty();
  wide.assign(static_cast<std::size_t>(length), L'\0');
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                             length) == length;
}

bool is_drive_path(const std::wstring& text, std::size_t at) {
  return text.size() >= at + 3 && std::iswalpha(text[at]) && text[at + 1] == L':' &&
         text[at + 2] == L'\\';
}

}  // namespace

bool decode_name(const std::string& name, std::wstring& wide) {
  // MB_ERR_INVALID_CHARS makes the UTF-8 attempt fail on any invalid sequence, so only such names
  // fall through to the ANSI code page.
  return decode(CP_UTF8, name, wide) || decode(CP_ACP, name, wide);
}

std::string utf8_of(const std::wstring& wide) {
  const int wide_length = static_cast<int>(wide.size());
  // The first call only measures; an empty input measures 0 and yields "".
  std::string text(static_cast<std::size_t>(WideCharToMultiByte(
                       CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr);
  return text;
}

std::wstring full_path(const std::wstring& name) {
  if (name.empty()) return L"";
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return L"";
    // On success the length excludes the NUL; when the buffer is short it is the size needed
    // including it. With 260 units and a 300-character result, the call returns 301, the buffer
    // grows to 301, and the next call returns 300.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size it needs, with its NUL
  }
  return L"";
}

bool names_a_stream(const std::wstring& full) {
  // With no separator, npos + 1 wraps to 0, so the whole path is its last part.
  return full.substr(full.find_last_of(L"\\/") + 1).find(L':') != std::wstring::npos;
}

bool is_device_path(const std::wstring& full) {
  // The console's own names, which CreateFileW knows whatever folder they seem to be in.
  const std::wstring last = full.substr(full.find_last_of(L"\\/") + 1);
  for (const wchar_t* console : {L"CONIN$", L"CONOUT$"}) {
    if (CompareStringOrdinal(last.data(), static_cast<int>(last.size()), console, -1, TRUE) ==
        CSTR_EQUAL) {
      return true;
    }
  }
  if (!starts_with(full, L"\\\\.\\") && !starts_with(full, LOCAL_PREFIX)) return false;
  const std::wstring rest = full.substr(4);
  const bool null_device = CompareStringOrdinal(rest.data(), static_cast<int>(rest.size()),
                                                L"NUL", 3, TRUE) == CSTR_EQUAL;
  return !null_device && !is_drive_path(rest, 0) && !starts_with(rest, L"UNC\\") &&
         !starts_with(rest, L"Volume{") && !starts_with(rest, L"pipe\\");
}

std::wstring long_path_form(const std::wstring& full) {
  if (full.size() <= LONGEST_PLAIN_PATH || starts_with(full, L"\\\\.\\")) return L"";
  if (starts_with(full, LOCAL_PREFIX)) return full;
  // The two leading backslashes of a share are dropped: \\server\share becomes
  // \\?\UNC\server\share.
  if (starts_with(full, L"\\\\")) return UNC_PREFIX + full.substr(2);
  return LOCAL_PREFIX + full;
}

std::wstring plain_path_form(const std::wstring& path) {
  std::wstring plain = path;
  if (starts_with(path, UNC_PREFIX)) {
    plain = L"\\\\" + path.substr(UNC_PREFIX.size());
  } else if (starts_with(path, LOCAL_PREFIX) && is_drive_path(path, LOCAL_PREFIX.size())) {
    plain = path.substr(LOCAL_PREFIX.size());
  }
  return plain.size() <= LONGEST_PLAIN_PATH ? plain : path;
}

std::string windows_error_text(unsigned long error) {
  struct Known {
    DWORD error;
    int errno_value;
  };
  static constexpr Known KNOWN[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},         {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},       {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES},   {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_WRITE_PROTECT, EACCES},       {ERROR_INVALID_NAME, EINVAL},
      {ERROR_INVALID_PARAMETER, EINVAL},   {ERROR_DIRECTORY, EINVAL},
      {ERROR_DISK_FULL, ENOSPC},           {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG}, {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_NO_DATA, EPIPE},              {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},   {ERROR_OUTOFMEMORY, ENOMEM},
  };
  for (const Known& known : KNOWN) {
    if (known.error == error) return std::strerror(known.errno_value);
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(text, length) : L"";
  LocalFree(text);
  // Trailing line breaks and periods are stripped so that the message can follow a colon in a
  // longer line.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
    wide.pop_back();
  }
  // Used when FormatMessageW finds no text for the code.
  if (wide.empty()) return "Windows error " + std::to_string(error);
  return utf8_of(wide);
}

}  // namespace quodrel
