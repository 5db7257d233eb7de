// The program's dialogue: one run from the banner to the key wait, the tables it writes, and
// what happened, as a value.
#ifndef QUODREL_DIALOGUE_H
#define QUODREL_DIALOGUE_H

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <limits>
#include <string>

#include "exit_status.h"
#include "output_files/protected_files.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {

// What a run read, computed and wrote, noted as it goes.
struct RunReport {
  struct Table {
    std::string name;                      // as read (of a name too long, its start)
    std::filesystem::path system_name;     // as the system reads it
    FileIdentity file;                     // written whole, for a later run to refuse
  };
  SineBaseInput input;  // as read; the damping as a ratio, also after a Q
  std::array<Table, TABLE_COUNT> tables;
  int rows = 0;  // per table; 0 where the run ended before the rows
  static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  double first_hz = NONE, last_hz = NONE;  // the grid's first and last natural frequency
  double largest_peak_g = NONE;            // the largest |peak_accel_g| over the grid, as computed
  double largest_peak_at_hz = NONE;        // the first natural frequency where it occurs
  // With DialogueOptions::note_unread, the first numeric answer that could not be read whole:
  // "the excitation frequency could not be read: `100Hz`"; "" where every one was.
  std::string unread;
};

// How a run ended.
struct RunOutcome {
  int status = 0;  // 0, EXIT_DAMPING_REFUSED or EXIT_TABLE_FAILED
  // The message of a run that ended early, as the transcript shows it from its "Error:" on,
  // without the blanks and line breaks around it: "Error:  damping value must be < 1".
  std::string message;
  RunReport report;
};

struct DialogueOptions {
  std::function<void()> wait_for_key;  // the key wait at the end of a run that wrote its tables
  const ProtectedFiles* protect = nullptr;  // a table on one of these is refused (a batch's)
  // Called once the tables are whole, before an interruption can end the run, with what the run
  // noted: a batch writes the case's row there. Where it returns false, the tables are given up.
  std::function<bool(const RunReport&)> accept_tables;
  bool note_unread = false;  // note in the report an answer that could not be read whole
};

// The whole run: banner, questions, damping check, the tables, the calculation, the summary and
// the key wait. Reads the answers (text, see AnswerText) from `in` and writes the dialogue to
// `out`, flushing it before every read and before the wait. Where `out` has failed, the key wait
// is left out: no one saw its prompt.
RunOutcome run_dialogue(std::istream& in, std::ostream& out, const DialogueOptions& options);

}  // namespace quodrel

#endif
