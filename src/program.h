// The programs as started: what each sets up first, and quodrel itself, from the command line or
// by a double-click.
#ifndef QUODREL_PROGRAM_H
#define QUODREL_PROGRAM_H

#include "interruptions.h"
#include "memory_reserve.h"

namespace quodrel {

// What every program sets up before anything else, in this order: memory set aside, the standard
// streams made safe (prepare_standard_streams), interruptions caught. Where the memory could not
// be set aside, says so on standard error after the program's name; the program should then end.
class ProgramStart {
 public:
  explicit ProgramStart(const char* program_name);

  bool ready() const { return reserve_.ready(); }
  // Whether standard output was closed when the program started.
  bool output_was_closed() const { return output_was_closed_; }

 private:
  MemoryReserve reserve_;
  bool output_was_closed_;
  Interruptions interruptions_;
};

// The program as started: the dialogue on the standard streams, the key wait on the console (on a
// console of its own also after an error). Returns the exit status, EXIT_OUTPUT_FAILED in place
// of 0 where standard output failed.
int run_program();

}  // namespace quodrel

#endif
