// The built quodrel.exe as Explorer and Windows see it: its version resource and its manifest.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quodrel {
namespace {

namespace fs = std::filesystem;
using test::program_path;

TEST(WindowsExe, HasAVersionResource) {
  const std::wstring path = program_path().wstring();
  // Zero means the program has no version resource or cannot be read, so the test stops before
  // building an empty buffer.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> information(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, information.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed block; fixed points into information, so that vector must
  // outlive every use of it.
  ASSERT_TRUE(VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG puts its first argument in the low word, so the high word holds 1 and the low word 2,
  // giving version 1.2.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(2, 1)));  // 1.2
  EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(2, 1)));
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } strings[] = {{L"ProductName", L"quodrel"},
                 {L"FileVersion", L"1.2"},
                 {L"ProductVersion", L"1.2"},
                 {L"CompanyName", L"the quodrel team"},
                 {L"OriginalFilename", L"quodrel.exe"},
                 {L"FileDescription",
                  L"quodrel: vibration response spectrum of a pure sine base input"}};
  for (const auto& string : strings) {
    wchar_t* value = nullptr;
    // Every string is looked up under this one string-table block, so a value stored only under
    // another block fails the ASSERT.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + string.key;
    ASSERT_TRUE(VerQueryValueW(information.data(), key.c_str(), reinterpret_cast<void**>(&value),
                               &length))
        << fs::path(string.key).string();
    EXPECT_EQ(std::wstring(value), string.value) << fs::path(string.key).string();
  }
}

TEST(WindowsExe, HasAManifestThatAsksForNoElevationNamesWindows10And11AndLongPaths) {
  // These flags map the program only for its resources, so none of its code runs.
  const HMODULE exe = LoadLibraryExW(program_path().c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  // Resource 1 of type 24 (RT_MANIFEST) is the manifest Windows reads when it starts the program
  // as a process.
  const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* text = static_cast<const char*>(LockResource(LoadResource(exe, found)));
  // SizeofResource's byte count bounds the string, so the check does not depend on a terminating
  // zero.
  const std::string manifest(text, SizeofResource(exe, found));
  // Each check is a plain substring search, so a change in attribute order, quoting or spacing
  // fails it even when the XML means the same.
  EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""),
            std::string::npos);
  EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos);
  // The ws2 prefix only names the settings schema if it is declared with this namespace, so the
  // declaration is checked as well as the element.
  EXPECT_NE(manifest.find("xmlns:ws2=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""),
            std::string::npos);
  FreeLibrary(exe);
}

}  // namespace
}  // namespace quodrel
