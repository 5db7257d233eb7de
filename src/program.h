// The program as started from the command line or by a double-click.
#ifndef QUODREL_PROGRAM_H
#define QUODREL_PROGRAM_H

namespace quodrel {

// The program as started: the standard streams made safe, the dialogue on them and the key wait
// on the console. When writing to standard output failed, or it was closed at the start, says
// why on standard error and returns EXIT_OUTPUT_FAILED in place of 0. On a console of its own
// (a double-click), a run that ends with an error waits for a key too, so that the window does
// not close with the message.
int run_program();

}  // namespace quodrel

#endif
