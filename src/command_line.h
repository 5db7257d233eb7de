// The entry of a command that takes arguments (quodrel-batch, quodrel-sweep).
#ifndef QUODREL_COMMAND_LINE_H
#define QUODREL_COMMAND_LINE_H

#include <string>
#include <vector>

namespace quodrel {

// Runs `run` on the command's arguments, the program's name left out, as UTF-8: on Windows from
// the UTF-16 the system holds (the narrow ones would be in the ANSI code page, which cannot hold
// every file name). Returns its exit status.
int run_command(int argc, char** argv, int (*run)(int, const std::string*));
#ifdef _WIN32
int run_command(int argc, wchar_t** argv, int (*run)(int, const std::string*));
#endif

// Where the arguments are --help or --version alone, writes `usage` or `version` to standard
// output and returns true, with `status` 0, or `failed_status` where standard output failed.
bool answer_help_or_version(int argument_count, const std::string* arguments, const char* usage,
                            const char* version, int failed_status, int& status);

}  // namespace quodrel

#endif
