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

}  // namespace quodrel

#endif
