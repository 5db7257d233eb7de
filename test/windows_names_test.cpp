// How Windows reads a table's name, in-process (Windows): the full path, the device namespace,
// and the \\?\ form of long paths. What only this level shows: each step of the conversion,
// including long paths, which wine would open even without their \\?\ form.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "output_files/table_file.h"
#include "output_files/windows_names.h"

namespace quodrel {
namespace {

namespace fs = std::filesystem;

std::wstring current_folder() {
  std::wstring folder = fs::current_path().wstring();
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

TEST(WindowsNames, TheFullPathResolvesAsWindowsDoes) {
  const std::wstring here = current_folder();
  struct Case {
    std::wstring name;
    std::wstring full;
  };
  const Case cases[] = {
      {L"pk.txt", here + L"pk.txt"},
      {L".\\pk.txt", here + L"pk.txt"},
      {L"a\\..\\pk.txt", here + L"pk.txt"},
      {L"a\\.\\b\\..\\pk.txt", here + L"a\\pk.txt"},
      {L"a/b/pk.txt", here + L"a\\b\\pk.txt"},
      {L"pk.txt. ", here + L"pk.txt"},  // trailing dots and blanks are dropped
      {L"C:\\x\\..\\pk.txt", L"C:\\pk.txt"},
      {L"\\\\server\\share\\a\\..\\pk.txt", L"\\\\server\\share\\pk.txt"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(full_path(c.name), c.full) << fs::path(c.name).u8string();
  }
}

TEST(WindowsNames, LongPathsTakeTheirLongForm) {
  const std::wstring long_tail(300, L'x');
  struct Case {
    std::wstring full;
    std::wstring long_form;  // empty: the plain form serves
  };
  const Case cases[] = {
      {L"C:\\" + std::wstring(256, L'x'), L""},  // 259 characters: the longest plain path
      {L"C:\\" + std::wstring(257, L'x'), L"\\\\?\\C:\\" + std::wstring(257, L'x')},
      {L"C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {L"\\\\server\\share\\" + long_tail, L"\\\\?\\UNC\\server\\share\\" + long_tail},
      {L"\\\\?\\C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {L"\\\\.\\COM1", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_path_form(c.full), c.long_form) << c.full.size();
    const std::wstring used = c.long_form.empty() ? c.full : c.long_form;
    EXPECT_EQ(plain_path_form(used), used.size() <= 259 || c.long_form.empty() ? c.full : used);
  }
  // A relative name deep enough is resolved first, ".." and all, then given its long form.
  const std::wstring deep = std::wstring(150, L'd') + L"\\..\\" + std::wstring(150, L'e') +
                            L"\\" + std::wstring(150, L'f') + L".txt";
  const std::wstring full = full_path(deep);
  EXPECT_EQ(full, current_folder() + std::wstring(150, L'e') + L"\\" + std::wstring(150, L'f') +
                      L".txt");
  EXPECT_EQ(long_path_form(full), L"\\\\?\\" + full);
}

TEST(WindowsNames, DevicesAreTheDeviceNamespaceButTheNullDevice) {
  struct Case {
    std::wstring full;
    bool device;
  };
  const Case cases[] = {
      {L"\\\\.\\CON", true},          {L"\\\\.\\con", true},         {L"\\\\.\\COM1", true},
      {L"\\\\.\\LPT9", true},         {L"\\\\.\\CONOUT$", true},     {L"\\\\?\\GLOBALROOT\\x", true},
      {L"\\\\.\\PhysicalDrive0", true}, {L"\\\\.\\NUL", false},      {L"\\\\.\\nul", false},
      {L"\\\\?\\C:\\pk.txt", false},   {L"\\\\.\\C:\\pk.txt", false}, {L"\\\\?\\UNC\\s\\h\\pk", false},
      {L"\\\\.\\pipe\\results", false}, {L"C:\\work\\pk.txt", false}, {L"\\\\server\\s\\pk", false},
      {L"C:\\work\\CONOUT$", true},  {L"C:\\work\\conin$", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_device_path(c.full), c.device) << fs::path(c.full).u8string();
  }
}

// An alternate data stream is known by its name: its handle has the base file's identity, so
// the name it was opened by is what an incomplete stream's removal goes by (real Windows only
// shows that this never removes the base file; wine has no streams).
TEST(WindowsNames, AStreamIsKnownByTheColonInItsLastPart) {
  EXPECT_TRUE(names_a_stream(L"C:\\dir\\pk.txt:notes"));
  EXPECT_TRUE(names_a_stream(L"C:\\pk.txt::$DATA"));
  EXPECT_TRUE(names_a_stream(full_path(L"pk.txt:x")));
  EXPECT_FALSE(names_a_stream(L"C:\\dir\\pk.txt"));
  EXPECT_FALSE(names_a_stream(L"C:\\"));
  EXPECT_FALSE(names_a_stream(L"\\\\?\\C:\\dir\\pk.txt"));
  EXPECT_FALSE(names_a_stream(full_path(L"pk.txt")));
}

// The names a user types for devices, as Windows (here: wine) resolves them, are refused before
// any is opened; NUL, however spelled, is the null device and stays allowed.
TEST(WindowsNames, DeviceNamesAreRefusedAndNulIsNot) {
  for (const wchar_t* name : {L"CON", L"con", L"CONIN$", L"CONOUT$", L"conout$", L"PRN", L"AUX",
                              L"COM1", L"COM9", L"LPT1", L"LPT9", L"CON.", L"CON ", L"\\\\.\\COM1",
                              L"\\\\.\\CON", L"folder\\CON", L"C:\\CON"}) {
    TableFile file;
    std::string reason;
    EXPECT_FALSE(open_file(name, file, reason)) << fs::path(name).u8string();
    EXPECT_EQ(reason, "the name is a device on Windows, not a file") << fs::path(name).u8string();
  }
  for (const wchar_t* name : {L"NUL", L"nul", L"\\\\.\\NUL", L"NUL.", L"pk.txt", L"CON1",
                              L"COM10", L"console.txt", L"LPT", L"CONOUT$x"}) {
    EXPECT_FALSE(is_device_path(full_path(name))) << fs::path(name).u8string();
  }
}

}  // namespace
}  // namespace quodrel
