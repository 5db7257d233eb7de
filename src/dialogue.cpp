#include "dialogue.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>

#include "answer_reader.h"
#include "console.h"
#include "escaped_text.h"
#include "interruptions.h"
#include "shown_names.h"
#include "spectrum/largest.h"

namespace quodrel {

namespace {

constexpr char AUTHOR[] = "the quodrel team";
constexpr char CONTACT[] = "quodrel-team@example.org";

// One run: its answers, its transcript, its tables and what happened.
class Dialogue {
 public:
  Dialogue(std::istream& in, std::ostream& out, const DialogueOptions& options)
      : answers_(in, LONGEST_NAME), out_(out), options_(options) {}

  // The run's steps, as the user meets them. Returns the exit status.
  int run();
  // Ends a run that ran out of memory. Returns the exit status.
  int out_of_memory() { return end_early(EXIT_TABLE_FAILED, std::strerror(ENOMEM)); }

  RunOutcome outcome;

 private:
  // Writes a prompt and makes it visible before the next read waits.
  void say(const char* text) { out_ << text << std::flush; }
  // The reads of a numeric answer, which `what` names for the report's note of the first answer
  // that could not be read whole ("excitation frequency").
  void read_real(double& target, const char* what);
  void read_integer(std::int32_t& target, const char* what);
  template <typename Read>
  void read_answer(const char* what, Read read);
  // Reads the name of table `which` and creates the table.
  bool open_table(std::size_t which);
  // One row in every table; false where a table has failed.
  bool write_rows(const ResponsePoint& point);
  // Both tables whole, accepted by the caller and kept; false where that failed.
  bool close_and_accept(const NaturalFrequencyGrid& grid, bool& accepted);
  void note(const ResponsePoint& point);
  // Ends a run whose table failed, naming it and the reason.
  int table_failed();
  // Says what ended the run ("\n Error:  ... \n"), then gives up the tables, one line each.
  int end_early(int status, const std::string& error);

  AnswerReader answers_;
  std::ostream& out_;
  const DialogueOptions& options_;
  std::array<ResponseTable, TABLE_COUNT> tables_;
  Largest largest_peak_;  // of |peak_accel_g| over the grid
};

int Dialogue::run() {
  SineBaseInput& input = outcome.report.input;
  out_ << "\n\n quodrel   version 1.2  August 12, 2008 \n"
       << "\n\n by " << AUTHOR << " "
       << "\n Email: " << CONTACT << " \n\n"
       << "\n This program calculates the vibration response spectrum "
       << "\n for a pure sine base input. \n\n";

  say("\n Enter excitation frequency (Hz)\n");
  read_real(input.excitation_frequency_hz, "excitation frequency");
  say("\n Enter input amplitude (G)\n");
  read_real(input.input_amplitude_g, "input amplitude");

  std::int32_t damping_format = 0;  // 1 selects a damping ratio; anything else, Q
  say("\n Enter damping format. \n 1= damping ratio   2= Q \n");
  read_integer(damping_format, "damping format");
  if (damping_format == 1) {
    say("\n Enter damping ratio (typically 0.05) ");
    read_real(input.damping_ratio, "damping ratio");
  } else {
    say("\n Enter amplification factor Q (typically 10) ");
    double q = 0.0;
    read_real(q, "amplification factor Q");
    input.damping_ratio = 1.0 / (q + q);  // Q = 0, unread or typed, gives +inf and is refused
  }
  // An infinite ratio of either sign (a Q of 0 or -0, a ratio typed as -1e400) is refused too:
  // its tables would be nothing but NaN.
  if (input.damping_ratio >= 1.0 || std::isinf(input.damping_ratio)) {
    return end_early(EXIT_DAMPING_REFUSED, "damping value must be < 1");
  }

  say("\n Enter starting analysis frequency (Hz) \n");
  read_real(input.start_frequency_hz, "starting frequency");
  say("\n Enter final analysis frequency (Hz) \n");
  read_real(input.final_frequency_hz, "final frequency");

  // Each table is created as soon as its name is known.
  for (std::size_t which = 0; which < TABLE_COUNT; ++which) {
    say(RESPONSE_TABLES[which].prompt);
    if (!open_table(which)) return table_failed();
  }

  const NaturalFrequencyGrid grid = build_grid(input.start_frequency_hz, input.final_frequency_hz);
  for (int i = 0; i < grid.count; ++i) {
    const ResponsePoint point = compute_response(input, grid.frequencies_hz[i]);
    if (!write_rows(point)) return table_failed();
    note(point);
  }
  bool accepted = true;
  if (!close_and_accept(grid, accepted)) return accepted ? table_failed() : end_early(EXIT_TABLE_FAILED, "");

  out_ << "\n\n The output files are: \n";
  for (std::size_t which = 0; which < TABLE_COUNT; ++which) {
    out_ << "\n " << summary_name(tables_[which].name, tables_[which].path)
         << ":  natural frequency (Hz)   " << RESPONSE_TABLES[which].column << "\n";
  }
  out_ << "\n\n Calculation complete. "
       << "\n Please call the output file into your own plotting program." << PRESS_ANY_KEY
       << std::flush;
  // Where the prompt could not be shown, no one would know to press a key.
  if (out_ && options_.wait_for_key) options_.wait_for_key();
  return 0;
}

template <typename Read>
void Dialogue::read_answer(const char* what, Read read) {
  if (!options_.note_unread) {
    read();
    return;
  }
  std::string& unread = outcome.report.unread;
  const std::string typed = unread.empty() ? answers_.next_word(64) : "";
  const bool whole = read() && answers_.at_word_end();
  if (whole || !unread.empty()) return;
  const std::string lookalike = blank_lookalike(typed);
  unread = std::string("the ") + what + " could not be read: " +
           (typed.empty() ? "the answers ended" : "`" + typed + "`") +
           (lookalike.empty() ? "" : " (" + lookalike + " is no blank)");
}

void Dialogue::read_real(double& target, const char* what) {
  read_answer(what, [&] { return answers_.read_real(target); });
}

void Dialogue::read_integer(std::int32_t& target, const char* what) {
  read_answer(what, [&] { return answers_.read_integer(target); });
}

bool Dialogue::open_table(std::size_t which) {
  std::uint64_t length = 0;
  std::string name;  // a name that cannot be read is empty
  answers_.read_word(name, length);
  const bool opened = open_output(tables_, which, name, length, options_.protect);
  outcome.report.tables[which].name = tables_[which].name;
  outcome.report.tables[which].system_name = tables_[which].path;
  return opened;
}

bool Dialogue::write_rows(const ResponsePoint& point) {
  return quodrel::write_rows(tables_, point.natural_frequency_hz, point.peak_accel_g);
}

void Dialogue::note(const ResponsePoint& point) {
  largest_peak_.offer(std::fabs(point.peak_accel_g), point.natural_frequency_hz);
  outcome.report.largest_peak_g = largest_peak_.value;
  outcome.report.largest_peak_at_hz = largest_peak_.at_hz;
}

bool Dialogue::close_and_accept(const NaturalFrequencyGrid& grid, bool& accepted) {
  // The tables are whole on disk before the screen says so and while the key wait lasts; an
  // interruption meanwhile waits until the caller has accepted them too.
  const DeferredInterruptions deferred;
  close_outputs(tables_);
  if (failed_output(tables_) != nullptr) return false;
  RunReport& report = outcome.report;
  report.rows = grid.count;
  report.first_hz = grid.frequencies_hz[0];
  report.last_hz = grid.frequencies_hz[grid.count - 1];
  for (std::size_t which = 0; which < TABLE_COUNT; ++which) {
    report.tables[which].file = tables_[which].file.identity;
  }
  accepted = !options_.accept_tables || options_.accept_tables(report);
  if (accepted) keep_outputs(tables_);
  return accepted;
}

int Dialogue::table_failed() {
  return end_early(EXIT_TABLE_FAILED, output_failure(*failed_output(tables_)));
}

int Dialogue::end_early(int status, const std::string& error) {
  const std::string said = (error.empty() ? "" : "\n Error:  " + error + " \n") + give_up_outputs(tables_);
  out_ << said << std::flush;
  if (!error.empty()) {
    outcome.message = said.substr(2, said.find_last_not_of(" \n") - 1);  // from "Error:" on
  }
  return status;
}

}  // namespace

RunOutcome run_dialogue(std::istream& in, std::ostream& out, const DialogueOptions& options) {
  Dialogue dialogue(in, out, options);
  try {
    dialogue.outcome.status = dialogue.run();
  } catch (const std::bad_alloc&) {
    // The memory set aside by a MemoryReserve, where there is one, is free again for this.
    dialogue.outcome.status = dialogue.out_of_memory();
  }
  return std::move(dialogue.outcome);
}

}  // namespace quodrel
