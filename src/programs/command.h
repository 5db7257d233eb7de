// What every program shares: its start, and for the commands that take arguments
// (quodrel-batch, quodrel-sweep) their arguments, --help and --version, usage errors, and the
// input named on the command line.
#ifndef QUODREL_PROGRAMS_COMMAND_H
#define QUODREL_PROGRAMS_COMMAND_H

#include <string>

#include "console.h"
#include "exit_status.h"
#include "input_file.h"
#include "interruptions.h"
#include "memory_reserve.h"
#include "output_files/table_file.h"

namespace quodrel {

// What every program sets up before anything else, in this order: memory set aside, the standard
// streams made safe (prepare_standard_streams), interruptions caught. Where the memory could not
// be set aside, says so on standard error after the program's name; the program should then end.
class ProgramStart {
 public:
  explicit ProgramStart(const char* program_name);

  bool ready() const { return reserve_.ready(); }
  const char* program_name() const { return program_name_; }
  // Whether standard input or output was closed when the program started.
  bool input_was_closed() const { return closed_.input; }
  bool output_was_closed() const { return closed_.output; }

 private:
  const char* program_name_;
  MemoryReserve reserve_;
  ClosedStreams closed_;
  Interruptions interruptions_;
};

// Where standard output or standard error is the very regular file that an input is (`quodrel <
// answers >> answers`), so that the program would read or destroy its own output, says so on the
// other of the two, where that is not the input too: "PROGRAM: NAME: names the same file as
// standard output". Returns whether it is so.
bool input_is_an_output(const FileIdentity& input, const char* program_name,
                        const std::string& input_name);

// What a command is: its name for messages, its texts for --help and --version, and what it
// does with its arguments (UTF-8) once started.
struct Command {
  const char* name;            // "quodrel-sweep"
  std::string (*usage)();      // the answer to --help, also shown after a usage error
  const char* version;         // the answer to --version: "quodrel-sweep 1.2\n"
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

// Opens the input a command line names (`name`, or "-" for standard input) as `input`, and its
// name as messages show it into `shown` ("standard input", or the name escaped). Where it cannot
// be read, or standard output or error is the same file, returns false with `reason` (empty
// where input_is_an_output has said so already): "No such file or directory".
bool open_command_input(const ProgramStart& start, const std::string& name, InputFile& input,
                        std::string& shown, std::string& reason);

}  // namespace quodrel

#endif
