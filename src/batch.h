// quodrel-batch: many runs of the dialogue without a keyboard, one per line of a cases file, and
// a CSV summary that sets the true resonance peak beside the largest value of each peak table.
#ifndef QUODREL_BATCH_H
#define QUODREL_BATCH_H

#include <iosfwd>
#include <string>

#include "tables/protected_files.h"

namespace quodrel {

constexpr int EXIT_SOME_CASE_FAILED = 1;  // some case's status was not 0
constexpr int EXIT_NO_CASES = 2;          // wrong arguments, or no case to run
constexpr int EXIT_SUMMARY_FAILED = 3;    // the summary could not be written

// What a batch did: its exit status (0, EXIT_SOME_CASE_FAILED, or EXIT_NO_CASES with nothing
// written), and how many cases it ran and how many of them have warnings.
struct BatchOutcome {
  int status = 0;
  long cases = 0;
  long cases_with_warnings = 0;
};

// Runs the dialogue, without a key wait, on each line of `cases` that is neither blank nor a
// '#' comment, and writes the CSV summary, a line as each case ends.
BatchOutcome run_batch(std::istream& cases, std::ostream& summary, ProtectedFiles protect = {});

// The command: quodrel-batch CASES, or - for standard input; --help, --version. `arguments`
// are the command's arguments as UTF-8. Returns the exit status.
int run_batch_program(int argument_count, const std::string* arguments);

}  // namespace quodrel

#endif
