// quodrel-batch: many runs of the dialogue without a keyboard, one per line of a cases file, and
// a CSV summary that sets the true resonance peak beside the largest value of each peak table.
#ifndef QUODREL_PROGRAMS_BATCH_H
#define QUODREL_PROGRAMS_BATCH_H

#include <iosfwd>
#include <string>

#include "output_files/protected_files.h"
#include "programs/command.h"

namespace quodrel {

// What a batch did: its exit status (0, EXIT_SOME_CASE_FAILED, or EXIT_NO_CASES), how many cases
// it ran and how many of them have warnings, and where it stopped before the end of its cases.
struct BatchOutcome {
  int status = 0;
  long cases = 0;
  long cases_with_warnings = 0;
  long lines_read = 0;           // the last line read whole (out of memory: where it stopped)
  std::string read_error;        // why the cases could not be read further, or ""
  bool out_of_memory = false;    // memory ran out between cases
  bool summary_failed = false;   // the summary could not take a row ...
  long unrecorded_line = 0;      // ... of the case on this line (0: the header)
  bool unrecorded_tables = false;  // whose tables were given up
  long cases_not_run = 0;        // the cases after it
};

// Runs the dialogue, without a key wait, on each line of `cases` that is neither blank nor a
// '#' comment, and writes the CSV summary, a line as each case ends. `read_error`, where given,
// is why the cases' stream failed ("" while it has not): a case cut off by the failure is not
// run, or its tables are given up, and the batch stops there.
BatchOutcome run_batch(std::istream& cases, std::ostream& summary, ProtectedFiles protect = {},
                       const std::string* read_error = nullptr);

// The command: quodrel-batch CASES, or - for standard input; --help, --version.
extern const Command BATCH_COMMAND;

}  // namespace quodrel

#endif
