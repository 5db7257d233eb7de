/*
 * Turns the program's arguments into UTF-8 strings, the program name left out, and hands them with
 * a ProgramStart to the command's run function, which returns the exit status. A lone --help or
 * --version is answered here instead, and running out of memory anywhere in this becomes a message
 * and EXIT_COMMAND_REFUSED.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quodrel {

namespace {

// The arguments, the program's name left out, as UTF-8.
std::vector<std::string> arguments_of(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

#ifdef _WIN32
std::vector<std::string> arguments_of(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    // The first call only measures: the length includes the terminating null, hence the minus one
    // below, and a failed conversion returns 0, which gives an empty argument.
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), length, nullptr, nullptr);
    arguments.push_back(argument);
  }
  return arguments;
}
#endif

template <typename Character>
int start_and_run(int argc, Character** argv, const Command& command) {
  const ProgramStart start(command.name);
  // A start that is not ready refuses before any argument is converted.
  if (!start.ready()) return EXIT_COMMAND_REFUSED;
  try {
    const std::vector<std::string> arguments = arguments_of(argc, argv);
    const int count = static_cast<int>(arguments.size());
    // Only a single argument counts here: "--help x" goes to command.run.
    if (count == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
      std::fputs(arguments[0] == "--help" ? command.usage : command.version, stdout);
      // A report that cannot be flushed, for example to a closed output, exits with
      // EXIT_REPORT_FAILED rather than 0.
      return std::fflush(stdout) == 0 ? 0 : EXIT_REPORT_FAILED;
    }
    return command.run(start, count, arguments.data());
  } catch (const std::bad_alloc&) {
    // The memory set aside is free again for the message.
    std::fprintf(stderr, "%s: %s\n", command.name, std::strerror(ENOMEM));
    return EXIT_COMMAND_REFUSED;
  }
}

}  // namespace

int run_command(int argc, char** argv, const Command& command) {
  return start_and_run(argc, argv, command);
}

#ifdef _WIN32
int run_command(int argc, wchar_t** argv, const Command& command) {
  return start_and_run(argc, argv, command);
}
#endif

int usage_error(const Command& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s", command.name, message.c_str(), command.usage);
  return EXIT_COMMAND_REFUSED;
}

}  // namespace quodrel
