/*
 * Starts each program and carries a command from its raw arguments to its run. start_and_run
 * builds a ProgramStart before anything else, turns the arguments into UTF-8 strings, answers a
 * lone --help or --version itself and otherwise hands the strings to the command's run function. A
 * std::bad_alloc that escapes the command is caught there and becomes a message and
 * EXIT_COMMAND_REFUSED. open_command_input and input_is_an_output serve commands that read a named
 * file, refusing an input that is also standard output or standard error.
 */
#include "programs/command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "shown_names.h"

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
    // With -1 as the length the count includes the terminating null, so the string is sized one
    // byte shorter and the second call writes that null into the std::string's own terminator; a
    // failed count of 0 gives an empty argument.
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
  // Without the reserve the constructor has already said so on standard error, so only the status
  // is returned here.
  if (!start.ready()) return EXIT_COMMAND_REFUSED;
  try {
    const std::vector<std::string> arguments = arguments_of(argc, argv);
    const int count = static_cast<int>(arguments.size());
    // --help and --version count only as the sole argument; beside other arguments they reach the
    // command like any other word.
    if (count == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
      std::fputs(arguments[0] == "--help" ? command.usage().c_str() : command.version, stdout);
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

ProgramStart::ProgramStart(const char* program_name)
    : program_name_(program_name), closed_(prepare_standard_streams()),
      interruptions_(program_name) {
  if (!ready()) std::fprintf(stderr, "%s: %s\n", program_name, std::strerror(ENOMEM));
}

bool input_is_an_output(const FileIdentity& input, const char* program_name,
                        const std::string& input_name) {
  if (!input.regular) return false;  // a terminal is both, and a pipe loses nothing
  const bool on_output = same_file(input, identify_standard_stream(1));
  const bool on_errors = same_file(input, identify_standard_stream(2));
  if (!on_output && !on_errors) return false;
  // Where the input is both standard output and standard error there is no other stream for the
  // message, so nothing is said, but true is still returned.
  if (!on_output || !on_errors) {
    std::fprintf(on_output ? stderr : stdout, "%s: %s: names the same file as standard %s\n",
                 program_name, input_name.c_str(), on_output ? "output" : "error");
    std::fflush(on_output ? stderr : stdout);
  }
  return true;
}

int run_command(int argc, char** argv, const Command& command) {
  return start_and_run(argc, argv, command);
}

#ifdef _WIN32
int run_command(int argc, wchar_t** argv, const Command& command) {
  return start_and_run(argc, argv, command);
}
#endif

int usage_error(const Command& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s", command.name, message.c_str(), command.usage().c_str());
  return EXIT_COMMAND_REFUSED;
}

bool open_command_input(const ProgramStart& start, const std::string& name, InputFile& input,
                        std::string& shown, std::string& reason) {
  shown = name == "-" ? "standard input" : shown_name(name, name.size());
  if (!input.open(name, start.input_was_closed(), reason)) {
    reason = message_text(reason);
    return false;
  }
  if (input_is_an_output(input.identity(), start.program_name(), shown)) {
    // The message was already written by input_is_an_output, and an empty reason tells the caller
    // to add nothing.
    reason.clear();
    return false;
  }
  return true;
}

}  // namespace quodrel
