// quodrel-batch: many runs of quodrel, one per line of a cases file, and a CSV summary.
#include <string>
#include <vector>

#include "batch.h"

#ifdef _WIN32
#include <windows.h>

// The arguments as the system holds them, UTF-16, handed on as UTF-8: the narrow ones would be
// in the ANSI code page, which cannot hold every file name.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), length, nullptr, nullptr);
    arguments.push_back(argument);
  }
  return quodrel::run_batch_program(static_cast<int>(arguments.size()), arguments.data());
}
#else
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return quodrel::run_batch_program(static_cast<int>(arguments.size()), arguments.data());
}
#endif
