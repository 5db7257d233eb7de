// How Windows reads a table's name, in-process (Windows): the full path, the device namespace,
// and the \\?\ form of long paths. What only this level shows: each step of the conversion,
// including long paths, which wine would open even without their \\?\ form.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tables/table_file.h"
#include "tables/windows_names.h"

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
  fs::path path;
  std::string reason;
  ASSERT_TRUE(system_name(fs::path(deep).u8string(), path, reason)) << reason;
  EXPECT_EQ(path.wstring(), L"\\\\?\\" + full);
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

// The names a user types for devices, as Windows (here: wine) resolves them, are refused before
// any is opened; NUL, however spelled, is the null device and stays allowed.
TEST(WindowsNames, DeviceNamesAreRefusedAndNulIsNot) {
  for (const char* name : {"CON", "con", "CONIN$", "CONOUT$", "conout$", "PRN", "AUX", "COM1",
                           "COM9", "LPT1", "LPT9", "CON.", "CON ", "\\\\.\\COM1", "\\\\.\\CON",
                           "folder\\CON", "C:\\CON"}) {
    fs::path path;
    std::string reason;
    EXPECT_FALSE(system_name(name, path, reason)) << name;
    EXPECT_EQ(reason, "the name is a device on Windows, not a file") << name;
  }
  for (const char* name : {"NUL", "nul", "\\\\.\\NUL", "NUL.", "pk.txt", "CON1", "COM10",
                           "console.txt", "LPT", "CONOUT$x"}) {
    fs::path path;
    std::string reason;
    EXPECT_TRUE(system_name(name, path, reason)) << name << ": " << reason;
  }
}

}  // namespace
}  // namespace quodrel
