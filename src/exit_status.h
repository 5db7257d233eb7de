// Every program's exit statuses, in one place: the manual pages and the README list the same.
#ifndef QUODREL_EXIT_STATUS_H
#define QUODREL_EXIT_STATUS_H

namespace quodrel {

// quodrel, and each case of a batch (its summary's status column).
constexpr int EXIT_DAMPING_REFUSED = 1;  // a damping ratio of 1 or more
constexpr int EXIT_TABLE_FAILED = 2;     // a table could not be created, written or closed
constexpr int EXIT_OUTPUT_FAILED = 3;    // the tables are whole, but standard output failed

// The commands, quodrel-batch and quodrel-sweep.
constexpr int EXIT_COMMAND_REFUSED = 2;  // wrong arguments, an input or an output unusable, no memory
constexpr int EXIT_REPORT_FAILED = 3;    // standard output failed (--help, --version, a report)

// quodrel-batch.
constexpr int EXIT_SOME_CASE_FAILED = 1;  // some case's status was not 0
// No case to run, cases that could not be read to their end, memory that ran out between cases.
constexpr int EXIT_NO_CASES = EXIT_COMMAND_REFUSED;
constexpr int EXIT_SUMMARY_FAILED = EXIT_REPORT_FAILED;  // the summary could not be written

// quodrel-sweep: EXIT_DAMPING_REFUSED as quodrel, EXIT_COMMAND_REFUSED for an argument, the
// profile or an output, EXIT_REPORT_FAILED where the outputs are whole but the report failed.

}  // namespace quodrel

#endif
