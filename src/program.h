// The program as started from the command line or by a double-click.
#ifndef QUODREL_PROGRAM_H
#define QUODREL_PROGRAM_H

namespace quodrel {

// The program as started: the dialogue on the standard streams, the key wait on the console (on a
// console of its own also after an error). Returns the exit status, EXIT_OUTPUT_FAILED in place
// of 0 where standard output failed.
int run_program();

}  // namespace quodrel

#endif
