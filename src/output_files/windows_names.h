// How Windows reads a table's name, Windows only: the text its bytes stand for, the full path,
// whether that is a device, and the \\?\ form that long paths need. Kept apart so that the tests
// can check each step in-process.
#ifndef QUODREL_OUTPUT_FILES_WINDOWS_NAMES_H
#define QUODREL_OUTPUT_FILES_WINDOWS_NAMES_H

#include <string>

namespace quodrel {

// The name's characters: UTF-8 when the bytes are valid UTF-8, else text in the ANSI code page.
// Returns false for bytes that neither decodes.   "Pr\xc3\xbc" "fung.txt" -> L"Prüfung.txt"
bool decode_name(const std::string& name, std::wstring& wide);

// UTF-16 as UTF-8.
std::string utf8_of(const std::wstring& wide);

// The full path as Windows resolves the name (GetFullPathNameW): the current folder and drive
// put in front, "." and ".." resolved, trailing dots and blanks dropped, and a device name in the
// device namespace.   L"a\\..\\pk.txt" -> L"C:\\work\\pk.txt"   L"con.txt" -> L"\\\\.\\con"
// Empty where Windows resolves nothing (an empty name).
std::wstring full_path(const std::wstring& name);

// Whether a full path leads to a device rather than to a file: anything in the device namespace
// (\\.\ or \\?\) but the null device and paths on a drive, a share, a volume or a named pipe;
// and the console's own names CONIN$ and CONOUT$ in any folder.
//   L"\\\\.\\COM1" -> true   L"\\\\.\\NUL" -> false   L"\\\\?\\C:\\pk.txt" -> false
bool is_device_path(const std::wstring& full);

// Whether a full path names an alternate data stream of a file (NTFS): its last part holds a
// colon.   L"C:\\dir\\pk.txt:notes" -> true   L"C:\\dir\\pk.txt" -> false
bool names_a_stream(const std::wstring& full);

// The \\?\ form of a full path that is longer than the plain form allows (259 characters), or
// empty where the plain form serves.   L"C:\\...(300)" -> L"\\\\?\\C:\\...(300)"
//   L"\\\\server\\share\\...(300)" -> L"\\\\?\\UNC\\server\\share\\...(300)"
std::wstring long_path_form(const std::wstring& full);

// The other way: a \\?\ path as its plain form, where that is short enough.
std::wstring plain_path_form(const std::wstring& path);

// A Windows error in the words the C runtime uses for the same failure (so that messages read as
// on Linux), or else in Windows' own words.   ERROR_FILE_NOT_FOUND -> "No such file or directory"
std::string windows_error_text(unsigned long error);

}  // namespace quodrel

#endif
