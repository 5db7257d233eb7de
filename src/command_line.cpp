#include "command_line.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quodrel {

int run_command(int argc, char** argv, int (*run)(int, const std::string*)) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return run(static_cast<int>(arguments.size()), arguments.data());
}

#ifdef _WIN32
int run_command(int argc, wchar_t** argv, int (*run)(int, const std::string*)) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), length, nullptr, nullptr);
    arguments.push_back(argument);
  }
  return run(static_cast<int>(arguments.size()), arguments.data());
}
#endif

bool answer_help_or_version(int argument_count, const std::string* arguments, const char* usage,
                            const char* version, int failed_status, int& status) {
  if (argument_count != 1 || (arguments[0] != "--help" && arguments[0] != "--version")) {
    return false;
  }
  std::fputs(arguments[0] == "--help" ? usage : version, stdout);
  status = std::fflush(stdout) == 0 ? 0 : failed_status;
  return true;
}

}  // namespace quodrel
