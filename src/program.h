// The programs as started: what each sets up first, and quodrel itself, from the command line or
// by a double-click.
#ifndef QUODREL_PROGRAM_H
#define QUODREL_PROGRAM_H

#include <string>

#include "console.h"
#include "interruptions.h"
#include "memory_reserve.h"
#include "tables/table_file.h"

namespace quodrel {

// What every program sets up before anything else, in this order: memory set aside, the standard
// streams made safe (prepare_standard_streams), interruptions caught. Where the memory could not
// be set aside, says so on standard error after the program's name; the program should then end.
class ProgramStart {
 public:
  explicit ProgramStart(const char* program_name);

  bool ready() const { return reserve_.ready(); }
  // Whether standard input or output was closed when the program started.
  bool input_was_closed() const { return closed_.input; }
  bool output_was_closed() const { return closed_.output; }

 private:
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

// The program as started: the dialogue on the standard streams, the key wait on the console (on a
// console of its own also after an error). Returns the exit status, EXIT_OUTPUT_FAILED in place
// of 0 where standard output failed.
int run_program();

}  // namespace quodrel

#endif
