// The program's dialogue: one run from the banner to the key wait, and its exit statuses.
#ifndef QUODREL_QUODREL_H
#define QUODREL_QUODREL_H

#include <functional>
#include <iosfwd>

#include "run_report.h"
#include "tables/response_table.h"

namespace quodrel {

constexpr int EXIT_DAMPING_REFUSED = 1;  // a damping ratio of 1 or more
constexpr int EXIT_TABLE_FAILED = 2;     // a table could not be created, written or closed
constexpr int EXIT_OUTPUT_FAILED = 3;    // the tables are whole, but standard output failed

// The whole run: banner, questions, damping check, the two tables, the calculation, the summary
// and the key wait. Reads the answers (text, see AnswerText) from `in` and writes the dialogue to
// `out`, flushing it before every read and before the wait. Returns the exit status: 0 after the
// key wait, EXIT_DAMPING_REFUSED or EXIT_TABLE_FAILED when the run ends early with a message.
// Where `out` has failed, the key wait is left out: no one saw its prompt. A table on a file in
// `protect` (the tables that earlier runs of a batch wrote) is refused like one on a standard
// stream; `report`, where given, receives what the run read and computed; `tables_whole`, where
// given, is called once both tables are whole, before an interruption can end the run: a batch
// records the case there, and where it cannot (it returns false), the tables are given up and the
// status is EXIT_TABLE_FAILED.
int run_dialogue(std::istream& in, std::ostream& out, const std::function<void()>& wait_for_key,
                 RunReport* report = nullptr, const ProtectedFiles* protect = nullptr,
                 const std::function<bool()>& tables_whole = {});

}  // namespace quodrel

#endif
