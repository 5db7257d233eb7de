// quodrel-batch: many runs of the dialogue without a keyboard, one per line of a cases file, and
// a CSV summary that sets the true resonance peak beside the largest value of each peak table.
#ifndef QUODREL_BATCH_H
#define QUODREL_BATCH_H

#include <iosfwd>
#include <string>

#include "tables/response_table.h"

namespace quodrel {

// The summary's first line.
constexpr char BATCH_HEADER[] =
    "line,status,peak_table,grms_table,rows,excitation_hz,amplitude_g,damping_ratio,"
    "largest_peak_g,largest_peak_at_hz,true_peak_g,true_peak_at_hz,under_read_percent,"
    "aligned_start_hz,message";

constexpr int EXIT_SOME_CASE_FAILED = 1;  // some case's status was not 0
constexpr int EXIT_NO_CASES = 2;          // wrong arguments, or no case to run
constexpr int EXIT_SUMMARY_FAILED = 3;    // the summary could not be written

// Runs each case of `cases` (text, see AnswerText): every line that is not blank and whose first
// character other than a blank is not '#' holds one run's answers, as they would be typed; what
// the line lacks is the end of input for that run. Each run is the program's own dialogue, with
// no key wait; a table that an earlier case wrote, or a file in `protect`, is refused. Writes the
// header and one CSV row per case to `summary` (RFC 4180 quoting, lines ending CR LF), each line
// in one write as soon as its case has ended. Returns
// 0 when every case's status was 0, EXIT_SOME_CASE_FAILED when one was not, and EXIT_NO_CASES
// when there was no case (and then writes nothing).
int run_batch(std::istream& cases, std::ostream& summary, ProtectedFiles protect = {});

// The command: quodrel-batch CASES, or - for standard input; --help, --version. `arguments`
// are the command's arguments as UTF-8. Returns the exit status.
int run_batch_program(int argument_count, const std::string* arguments);

}  // namespace quodrel

#endif
