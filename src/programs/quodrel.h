// quodrel as started, from the command line or by a double-click.
#ifndef QUODREL_PROGRAMS_QUODREL_H
#define QUODREL_PROGRAMS_QUODREL_H

namespace quodrel {

// The dialogue on the standard streams, the key wait on the console (on a console of its own
// also after an error). Returns the exit status, EXIT_OUTPUT_FAILED in place of 0 where standard
// output failed.
int run_program();

}  // namespace quodrel

#endif
