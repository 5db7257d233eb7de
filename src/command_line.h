// The start of a command that takes arguments (quodrel-batch, quodrel-sweep): one for both.
#ifndef QUODREL_COMMAND_LINE_H
#define QUODREL_COMMAND_LINE_H

#include <string>

#include "program.h"

namespace quodrel {

constexpr int EXIT_COMMAND_REFUSED = 2;  // wrong arguments, or too little memory
constexpr int EXIT_REPORT_FAILED = 3;    // standard output failed (--help, --version, a report)

// What a command is: its name for messages, its texts for --help and --version, and what it
// does with its arguments (UTF-8) once started.
struct Command {
  const char* name;     // "quodrel-sweep"
  const char* usage;    // the answer to --help, also shown after a usage error
  const char* version;  // the answer to --version: "quodrel-sweep 1.2\n"
  int (*run)(const ProgramStart& start, int argument_count, const std::string* arguments);
};

// Starts the program (ProgramStart), takes its arguments as UTF-8 (on Windows from the UTF-16
// the system holds: the narrow ones would be in the ANSI code page, which cannot hold every file
// name), answers --help and --version alone, and otherwise runs the command. Memory that runs out
// where the command does not handle it is said ("quodrel-sweep: Cannot allocate memory") with
// EXIT_COMMAND_REFUSED. Returns the exit status.
int run_command(int argc, char** argv, const Command& command);
#ifdef _WIN32
int run_command(int argc, wchar_t** argv, const Command& command);
#endif

// Says a usage error on standard error, the command's name first and its usage after:
// "quodrel-sweep: --q needs a value". Returns EXIT_COMMAND_REFUSED.
int usage_error(const Command& command, const std::string& message);

}  // namespace quodrel

#endif
