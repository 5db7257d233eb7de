#include "quodrel.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <istream>
#include <new>
#include <ostream>
#include <string>

#include "answer_reader.h"
#include "console.h"
#include "interruptions.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {

namespace {

constexpr char AUTHOR[] = "the quodrel team";
constexpr char CONTACT[] = "quodrel-team@example.org";

// Writes a message and makes it visible before the next read waits.
void say(std::ostream& out, const char* text) { out << text << std::flush; }

// A name as a message shows it: escaped, and of a long name only its first 200 characters.
//   shown_name(std::string(5000, 'a'), 5000) -> "aaa...aaa... (5000 bytes)"
std::string shown_name(const std::string& name, std::uint64_t length) {
  if (name.empty() && length == 0) return "(empty file name)";
  constexpr int SHOWN_CHARACTERS = 200;
  std::size_t end = 0;
  for (int characters = 0; end < name.size(); ++end) {
    const bool starts_character = (static_cast<unsigned char>(name[end]) & 0xc0) != 0x80;
    if (starts_character && characters++ == SHOWN_CHARACTERS) break;
  }
  if (end == name.size() && length == name.size()) return message_text(name);
  return message_text(name.substr(0, end)) + "... (" + std::to_string(length) +
         " bytes)";
}

std::string shown_name(const ResponseTable& table) {
  std::string shown = shown_name(table.name, table.name_length);
  const std::string location = real_location(table);
  if (!location.empty()) shown += " (" + message_text(location) + ")";
  return shown;
}

// Gives up both tables of a failed run, removing those this run created or emptied, one line
// each. Returns the exit status for that.
int give_up_tables(std::ostream& out, RunTables& tables) {
  for (ResponseTable* table : {&tables.peak, &tables.grms}) {
    std::string reason;
    const Removal removal = remove_incomplete_table(*table, reason);
    if (removal == Removal::not_needed) continue;
    out << " The incomplete table " << shown_name(*table);
    if (removal == Removal::removed) out << " was removed. \n";
    if (removal == Removal::emptied_and_removed) {
      out << " was removed; its file has other names (hard links), so it was emptied first. \n";
    }
    if (removal == Removal::emptied) {
      out << " could not be removed (" << reason << "); it was emptied. \n";
    }
    if (removal == Removal::failed) out << " could not be removed or emptied: " << reason << " \n";
  }
  out << std::flush;
  return EXIT_TABLE_FAILED;
}

// Ends a run whose table failed: says why, then gives up both tables.
int table_failed(std::ostream& out, RunTables& tables) {
  const ResponseTable& failed = *tables.failed();
  out << "\n Error:  " << shown_name(failed.name, failed.name_length) << ": "
      << message_text(failed.error) << " \n";
  return give_up_tables(out, tables);
}

int run_steps(std::istream& in, std::ostream& out, const std::function<void()>& wait_for_key,
              RunReport& run, const ProtectedFiles* protect,
              const std::function<bool()>& tables_whole, RunTables& tables);

}  // namespace

int run_dialogue(std::istream& in, std::ostream& out, const std::function<void()>& wait_for_key,
                 RunReport* report, const ProtectedFiles* protect,
                 const std::function<bool()>& tables_whole) {
  RunReport unreported;
  RunReport& run = report != nullptr ? *report : unreported;
  RunTables tables;
  try {
    return run_steps(in, out, wait_for_key, run, protect, tables_whole, tables);
  } catch (const std::bad_alloc&) {
    // The memory a new_handler set aside, if any, is free again for the message.
    out << "\n Error:  " << std::strerror(ENOMEM) << " \n";
    return give_up_tables(out, tables);
  }
}

namespace {

int run_steps(std::istream& in, std::ostream& out, const std::function<void()>& wait_for_key,
              RunReport& run, const ProtectedFiles* protect,
              const std::function<bool()>& tables_whole, RunTables& tables) {
  AnswerReader answers(in, LONGEST_NAME);
  SineBaseInput& input = run.input;

  out << "\n\n quodrel   version 1.2  August 12, 2008 \n"
      << "\n\n by " << AUTHOR << " "
      << "\n Email: " << CONTACT << " \n\n"
      << "\n This program calculates the vibration response spectrum "
      << "\n for a pure sine base input. \n\n";

  say(out, "\n Enter excitation frequency (Hz)\n");
  answers.read_real(input.excitation_frequency_hz);
  say(out, "\n Enter input amplitude (G)\n");
  answers.read_real(input.input_amplitude_g);

  std::int32_t damping_format = 0;  // 1 selects a damping ratio; anything else, Q
  say(out, "\n Enter damping format. \n 1= damping ratio   2= Q \n");
  answers.read_integer(damping_format);
  if (damping_format == 1) {
    say(out, "\n Enter damping ratio (typically 0.05) ");
    answers.read_real(input.damping_ratio);
  } else {
    say(out, "\n Enter amplification factor Q (typically 10) ");
    double q = 0.0;
    answers.read_real(q);
    input.damping_ratio = 1.0 / (q + q);  // Q = 0, unread or typed, gives +inf and is refused
  }
  // An infinite ratio of either sign (a Q of 0 or -0, a ratio typed as -1e400) is refused too:
  // its tables would be nothing but NaN.
  if (input.damping_ratio >= 1.0 || std::isinf(input.damping_ratio)) {
    say(out, "\n Error:  damping value must be < 1 \n");
    return EXIT_DAMPING_REFUSED;
  }

  say(out, "\n Enter starting analysis frequency (Hz) \n");
  answers.read_real(input.start_frequency_hz);
  say(out, "\n Enter final analysis frequency (Hz) \n");
  answers.read_real(input.final_frequency_hz);

  // Each table is created as soon as its name is known; a name that cannot be read is empty.
  const auto open_named = [&](ResponseTable& table, const ResponseTable* other) {
    std::uint64_t length = 0;
    std::string name;
    answers.read_word(name, length);
    const bool opened = open_table(table, name, length, other, protect);
    run.note_names(tables);
    return opened;
  };
  say(out, "\n\n Enter the output filename for peak G response: \n");
  if (!open_named(tables.peak, nullptr)) return table_failed(out, tables);
  say(out, "\n\n Enter the output filename for GRMS response: \n");
  if (!open_named(tables.grms, &tables.peak)) return table_failed(out, tables);

  const NaturalFrequencyGrid grid = build_grid(input.start_frequency_hz, input.final_frequency_hz);
  for (int i = 0; i < grid.count; ++i) {
    const ResponsePoint point = compute_response(input, grid.frequencies_hz[i]);
    write_rows(tables, point.natural_frequency_hz, point.peak_accel_g, point.rms_accel_g);
    if (tables.failed() != nullptr) return table_failed(out, tables);
    run.note(point);
  }
  // Both tables are whole on disk before the screen says so and while the key wait lasts; an
  // interruption meanwhile waits until the caller has recorded them too.
  bool recorded = true;
  {
    const DeferredInterruptions deferred;
    close_tables(tables);
    if (tables.failed() == nullptr) {
      run.note_finished(grid, tables);
      recorded = !tables_whole || tables_whole();
      if (recorded) keep_tables(tables);
    }
  }
  if (tables.failed() != nullptr) return table_failed(out, tables);
  if (!recorded) return give_up_tables(out, tables);

  out << "\n\n The output files are: \n"
      << "\n " << summary_name(tables.peak.name, tables.peak.path)
      << ":  natural frequency (Hz)   accel (G peak) \n"
      << "\n " << summary_name(tables.grms.name, tables.grms.path)
      << ":  natural frequency (Hz)   accel (GRMS)   \n"
      << "\n\n Calculation complete. "
      << "\n Please call the output file into your own plotting program." << PRESS_ANY_KEY
      << std::flush;
  // Where the prompt could not be shown, no one would know to press a key.
  if (out) wait_for_key();
  return 0;
}

}  // namespace

}  // namespace quodrel
