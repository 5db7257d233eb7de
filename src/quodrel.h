// The program's dialogue: one run from the banner to the key wait.
#ifndef QUODREL_QUODREL_H
#define QUODREL_QUODREL_H

#include <functional>
#include <iosfwd>
#include <limits>
#include <string>

#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {

constexpr int EXIT_DAMPING_REFUSED = 1;  // a damping ratio of 1 or more
constexpr int EXIT_TABLE_FAILED = 2;     // a table could not be created, written or closed
constexpr int EXIT_OUTPUT_FAILED = 3;    // the tables are whole, but standard output failed

// What one run read and computed, for a caller that reports on many runs (quodrel-batch).
struct RunReport {
  SineBaseInput input;                 // as read; the damping as a ratio, also after a Q
  std::string peak_table, grms_table;  // the names as read (of a name too long, its start)
  int rows = 0;                        // per table; 0 where the run ended before the rows
  static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  double first_hz = NONE, last_hz = NONE;  // the grid's first and last natural frequency
  double largest_peak_g = NONE;      // the largest |peak_accel_g| over the grid, as computed
  double largest_peak_at_hz = NONE;  // the first natural frequency where it occurs
  FileIdentity peak_file, grms_file;   // the tables written, for a later run to refuse
};

// The whole run: banner, questions, damping check, the two tables, the calculation, the summary
// and the key wait. Reads the answers (text, see AnswerText) from `in` and writes the dialogue to
// `out`, flushing it before every read and before the wait. Returns the exit status: 0 after the
// key wait, EXIT_DAMPING_REFUSED or EXIT_TABLE_FAILED when the run ends early with a message.
// Where `out` has failed, the key wait is left out: no one saw its prompt. A table on a file in
// `earlier` (the tables that earlier runs of a batch wrote) is refused like one on a standard
// stream; `report`, where given, receives what the run read and computed.
int run_dialogue(std::istream& in, std::ostream& out, const std::function<void()>& wait_for_key,
                 RunReport* report = nullptr, const EarlierTables* earlier = nullptr);

// The program as started: the standard streams made safe, the dialogue on them and the key wait
// on the console. When writing to standard output failed, or it was closed at the start, says
// why on standard error and returns EXIT_OUTPUT_FAILED in place of 0.
int run_program();

}  // namespace quodrel

#endif
