#include "programs/batch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "answer_text.h"
#include "input_file.h"
#include "console.h"
#include "csv_text.h"
#include "interruptions.h"
#include "memory_reserve.h"
#include "dialogue.h"
#include "shown_names.h"
#include "spectrum/spectrum.h"

namespace quodrel {

namespace {

namespace fs = std::filesystem;

std::string usage() {
  return "usage: quodrel-batch CASES\n"
         "Runs quodrel once for each line of CASES (- for standard input) that is not blank and does\n"
         "not begin with #: the line holds that run's answers, as they would be typed, for example\n"
         "  100 2 2 10 10 2000 pk100.txt rms100.txt\n"
         "Each run writes its two tables as quodrel does; standard output receives a CSV summary with\n"
         "one row per case, the true resonance peak beside the largest value of the peak table.\n"
         "Exit status: 0 every case gave 0, 1 some case did not, 2 wrong arguments or no case,\n"
         "3 the summary could not be written.\n";
}

// One line of the cases as a stream of its own: its characters up to the line break, then the
// end of input. Whatever a run leaves of its line is skipped afterwards.
class CaseLine : public std::streambuf {
 public:
  explicit CaseLine(std::streambuf& text) : text_(text) {}

  void skip_rest() {
    while (underflow() != traits_type::eof()) setg(eback(), egptr(), egptr());
  }

 protected:
  // Takes the characters up to the line break (see take_at_once); then the end.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::size_t count = ended_ ? 0 : take_at_once(text_, characters_, sizeof characters_, '\n');
    if (count == 0) {
      if (!ended_ && text_.sgetc() == '\n') text_.sbumpc();
      ended_ = true;
      return traits_type::eof();
    }
    setg(characters_, characters_, characters_ + count);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf& text_;
  bool ended_ = false;
  char characters_[64];
};

// Whether a name reads as a number, also with a decimal comma: "10", "0,05", ",05".
bool reads_as_number(std::string name) {
  if (name.empty() || std::string_view("0123456789+-.,").find(name[0]) == std::string_view::npos) {
    return false;  // most names, at once
  }
  const std::size_t comma = name.find(',');
  if (comma != std::string::npos) name[comma] = '.';
  double value = 0;
  const char* end = name.data() + name.size();
  const std::from_chars_result read = std::from_chars(name.data(), end, value);
  return read.ptr == end && read.ec == std::errc();
}

// What a user can act on in a case: the answers that did not read as meant, and a range that
// cannot show what the tables are for. "" where there is nothing, else joined by "; ".
std::string warnings_of(int status, const RunReport& run) {
  std::vector<std::string> warnings;
  if (!run.unread.empty()) warnings.push_back(run.unread);
  for (std::size_t which = 0; which < TABLE_COUNT; ++which) {
    if (reads_as_number(run.tables[which].name)) {
      warnings.push_back(std::string("the ") + RESPONSE_TABLES[which].role + " table's name `" +
                         run.tables[which].name + "` reads as a number");
    }
  }
  if (status == 0) {
    const SineBaseInput& input = run.input;
    const double start = input.start_frequency_hz, final = input.final_frequency_hz;
    const double fe = input.excitation_frequency_hz;
    if (start == 0) warnings.push_back("the starting frequency is 0: every row is NaN");
    if (start < 0) warnings.push_back("the starting frequency is below 0: so is every natural frequency");
    if (final < start) warnings.push_back("the final frequency is below the starting frequency: one row");
    if (start > 0 && run.rows == GRID_CAPACITY && std::pow(2.0, GRID_STEP_OCTAVES) * run.last_hz <= final) {
      warnings.push_back("the grid ends at its 1,000th point, " + shortest(run.last_hz) +
                         " Hz, below the final frequency, " + shortest(final) + " Hz");
    }
    const double high = std::max(final, run.last_hz);
    if (start > 0 && (fe < start || fe > high)) {
      warnings.push_back("the excitation frequency, " + shortest(fe) + " Hz, lies outside the range " +
                         shortest(start) + " to " + shortest(high) + " Hz: the tables hold no resonance");
    }
  }
  std::string joined;
  for (const std::string& warning : warnings) joined += (joined.empty() ? "" : "; ") + warning;
  return joined;
}

// A case as its summary row shows it: how it ended and what it noted, and the true peak.
struct CaseRow {
  CaseRow(long line, int status, const RunReport& run, const std::string& message,
          const std::string& warnings);

  long line;
  int status;
  const RunReport& run;
  const std::string& message;
  const std::string& warnings;
  bool computed;  // the run wrote its tables
  // Defined for a positive excitation frequency on a positive grid, over the range asked for:
  // from the start to the final frequency or the grid's last, whichever is higher. "" otherwise.
  std::string true_peak_g, true_peak_at_hz, under_read_percent, aligned_start_hz;
};

CaseRow::CaseRow(long line, int status, const RunReport& run, const std::string& message,
                 const std::string& warnings)
    : line(line), status(status), run(run), message(message), warnings(warnings),
      computed(status == 0) {
  const SineBaseInput& input = run.input;
  const double high_hz = std::max(input.final_frequency_hz, run.last_hz);
  const double fe = input.excitation_frequency_hz;
  if (!computed || !(fe > 0) || !std::isfinite(fe) || !(run.first_hz > 0)) return;
  const Peak peak = true_peak(input, run.first_hz, high_hz);
  true_peak_g = shortest(peak.accel_g);
  true_peak_at_hz = shortest(peak.at_hz);
  if (peak.accel_g > 0 && std::isfinite(peak.accel_g)) {
    under_read_percent = shortest(100 * (peak.accel_g - run.largest_peak_g) / peak.accel_g);
  }
  const double start = fe >= run.first_hz && fe <= high_hz
                           ? aligned_start(fe, input.start_frequency_hz, input.final_frequency_hz)
                           : std::nan("");
  if (!std::isnan(start)) aligned_start_hz = shortest(start);
}

// The summary's columns, in order, each its name in the header and its field in a row. A column
// without a name stands for one column a response table, ROLE_table (peak_table), its name.
struct SummaryColumn {
  const char* name;
  std::string (*field)(const CaseRow& row);
};
constexpr SummaryColumn SUMMARY_COLUMNS[] = {
    {"line", [](const CaseRow& row) { return std::to_string(row.line); }},
    {"status", [](const CaseRow& row) { return std::to_string(row.status); }},
    {nullptr, nullptr},
    {"rows", [](const CaseRow& row) { return row.computed ? std::to_string(row.run.rows) : ""; }},
    {"excitation_hz", [](const CaseRow& row) { return shortest(row.run.input.excitation_frequency_hz); }},
    {"amplitude_g", [](const CaseRow& row) { return shortest(row.run.input.input_amplitude_g); }},
    {"damping_ratio", [](const CaseRow& row) { return shortest(row.run.input.damping_ratio); }},
    {"largest_peak_g",
     [](const CaseRow& row) { return row.computed ? shortest(row.run.largest_peak_g) : ""; }},
    {"largest_peak_at_hz",
     [](const CaseRow& row) { return row.computed ? shortest(row.run.largest_peak_at_hz) : ""; }},
    {"true_peak_g", [](const CaseRow& row) { return row.true_peak_g; }},
    {"true_peak_at_hz", [](const CaseRow& row) { return row.true_peak_at_hz; }},
    {"under_read_percent", [](const CaseRow& row) { return row.under_read_percent; }},
    {"aligned_start_hz", [](const CaseRow& row) { return row.aligned_start_hz; }},
    {"message", [](const CaseRow& row) { return row.message; }},
    {"warnings", [](const CaseRow& row) { return row.warnings; }},
};

// The summary's first line, with its line end.
std::string summary_header() {
  std::string header;
  for (const SummaryColumn& column : SUMMARY_COLUMNS) {
    if (column.name != nullptr) {
      header += std::string(header.empty() ? "" : ",") + column.name;
      continue;
    }
    for (const ResponseTableKind& table : RESPONSE_TABLES) {
      header += header.empty() ? "" : ",";
      for (const char* c = table.role; *c != '\0'; ++c) header += static_cast<char>(std::tolower(*c));
      header += "_table";
    }
  }
  return header + "\r\n";
}

// The summary's row for one case, with its line end.
std::string summary_row(const CaseRow& case_row) {
  std::string row;
  const auto add = [&](const std::string& field) {
    if (!row.empty()) row += ',';
    append_field(row, field);
  };
  for (const SummaryColumn& column : SUMMARY_COLUMNS) {
    if (column.name != nullptr) {
      add(column.field(case_row));
      continue;
    }
    for (const RunReport::Table& table : case_row.run.tables) {
      add(summary_name(table.name, table.system_name));
    }
  }
  return row + "\r\n";
}

// Writes a line of the summary at once and whole: an interruption waits until it is written, so
// that the summary never ends in the middle of a line, and a case whose tables exist has its row.
// Returns whether the summary holds it.
bool write_line(std::ostream& summary, const std::string& line) {
  const DeferredInterruptions deferred;
  summary.write(line.data(), static_cast<std::streamsize>(line.size()));
  return static_cast<bool>(summary.flush());
}

}  // namespace

BatchOutcome run_batch(std::istream& cases, std::ostream& summary, ProtectedFiles protect,
                       const std::string* read_error) {
  std::streambuf& text = *cases.rdbuf();
  const auto read_failed = [&] { return read_error != nullptr && !read_error->empty(); };
  BatchOutcome batch;
  long line = 1;
  long last_whole = 0;  // the last line read whole
  try {
    for (; text.sgetc() != END_OF_TEXT; ++line) {
      // Step 1: a blank line or a comment is skipped; the blanks before a case are not its
      // answers' concern either.
      while (is_white_space(text.sgetc()) && text.sgetc() != '\n') text.sbumpc();
      if (text.sgetc() == '\n') {
        text.sbumpc();
        last_whole = line;
        continue;
      }
      if (text.sgetc() == END_OF_TEXT) break;
      CaseLine case_line(text);
      if (text.sgetc() == '#') {
        case_line.skip_rest();
        if (!read_failed()) last_whole = line;
        continue;
      }
      // Step 2: the run, on this line alone; its row is written as soon as its tables are whole,
      // and where the summary cannot take it, the tables are given up and the batch ends: no
      // table is left that the summary does not list. A line that the input's failure cut off
      // is no case: its tables are given up unrecorded.
      if (batch.cases == 0 && !write_line(summary, summary_header())) {
        batch.summary_failed = true;
        break;
      }
      ++batch.cases;
      std::istream answers(&case_line);
      std::ostringstream transcript;
      DialogueOptions options;
      options.protect = &protect;
      options.note_unread = true;
      bool warned = false;
      const auto write_row = [&](int status, const RunReport& report, const std::string& message) {
        const std::string warnings = warnings_of(status, report);
        warned = !warnings.empty();
        if (write_line(summary, summary_row(CaseRow(line, status, report, message, warnings)))) return true;
        batch.summary_failed = true;
        batch.unrecorded_line = line;
        batch.unrecorded_tables = status == 0;
        return false;
      };
      options.accept_tables = [&](const RunReport& report) {
        return !read_failed() && write_row(0, report, "");
      };
      const RunOutcome outcome = run_dialogue(answers, transcript, options);
      renew_memory_reserve();  // where the run ran out of memory and said so
      if (read_failed()) {
        --batch.cases;
        break;
      }
      case_line.skip_rest();
      last_whole = line;  // where the rest of it cannot be read, the case still stands
      if (batch.summary_failed) break;
      if (outcome.status != 0 && !write_row(outcome.status, outcome.report, outcome.message)) break;
      if (warned) ++batch.cases_with_warnings;
      // Step 3: the tables it wrote are this batch's results, which no later case overwrites.
      if (outcome.status != 0) batch.status = EXIT_SOME_CASE_FAILED;
      for (std::size_t which = 0; which < TABLE_COUNT; ++which) {
        protect.add(outcome.report.tables[which].file, RESPONSE_TABLES[which].role,
                    static_cast<std::uint64_t>(line));
      }
      if (read_failed()) break;  // the rest of its line could not be read: the case stands
    }
  } catch (const std::bad_alloc&) {
    renew_memory_reserve();
    batch.out_of_memory = true;
  }
  batch.lines_read = batch.out_of_memory ? line : last_whole;
  if (read_failed()) batch.read_error = *read_error;
  if (batch.summary_failed) {
    // Step 4: the cases that were not run, counted for the message.
    while (text.sgetc() != END_OF_TEXT) {
      while (is_white_space(text.sgetc()) && text.sgetc() != '\n') text.sbumpc();
      const int first = text.sgetc();
      CaseLine(text).skip_rest();
      if (first != '\n' && first != '#' && first != END_OF_TEXT) ++batch.cases_not_run;
    }
  }
  if (batch.cases == 0 || !batch.read_error.empty() || batch.out_of_memory) {
    batch.status = EXIT_NO_CASES;
  }
  return batch;
}

namespace {

// Why the batch stopped before the end of its cases, a line for standard error, or "".
std::string stop_message(const BatchOutcome& batch, const std::string& cases_name) {
  if (batch.out_of_memory) {
    return std::string(std::strerror(ENOMEM)) + ": the batch stopped at line " +
           std::to_string(batch.lines_read);
  }
  if (!batch.read_error.empty()) {
    return cases_name + ": " + message_text(batch.read_error) +
           (batch.lines_read == 0 ? std::string(": no case could be read")
                                  : ": the cases after line " + std::to_string(batch.lines_read) +
                                        " could not be read");
  }
  if (!batch.summary_failed) return "";
  const std::string not_run = batch.cases_not_run == 1 ? "the 1 case after it was not run"
                              : "the " + std::to_string(batch.cases_not_run) +
                                    " cases after it were not run";
  if (batch.unrecorded_line == 0) {
    return "the summary could not take its header: none of the " +
           std::to_string(batch.cases_not_run) + " cases was run";
  }
  return "the summary ends before the row of line " + std::to_string(batch.unrecorded_line) +
         (batch.unrecorded_tables ? ", whose tables were removed" : "") + "; " + not_run;
}

}  // namespace

int run_batch_program(const ProgramStart& start, int argument_count, const std::string* arguments) {
  const auto usage_error = [](const std::string& message) {
    return quodrel::usage_error(BATCH_COMMAND, message);
  };
  if (argument_count != 1) return usage_error("give one cases file, or - for standard input");
  const std::string& argument = arguments[0];
  if (argument.size() > 1 && argument[0] == '-') {
    return usage_error("unknown option " + message_text(argument));
  }

  // Step 1: the cases, as text; the cases file is also protected from the runs' tables. Standard
  // output or error on it would have the batch read its own summary as cases, without end.
  InputFile input;
  std::string cases_name, reason;
  if (!open_command_input(start, argument, input, cases_name, reason)) {
    return reason.empty() ? EXIT_NO_CASES : usage_error(cases_name + ": " + reason);
  }
  ProtectedFiles protect;
  protect.add(input.identity(), ProtectedFiles::CASES_FILE);

  // Step 2: the runs, and the summary on standard output, a line at a time.
  StandardOutput output(start.output_was_closed() ? EBADF : 0, StandardOutput::Writes::whole_lines);
  std::ostream summary(&output);
  const BatchOutcome batch = run_batch(input.text(), summary, protect, &input.read_error());
  if (batch.cases_with_warnings > 0) {
    std::fprintf(stderr, "quodrel-batch: %ld of %ld cases have warnings (the summary's last column)\n",
                 batch.cases_with_warnings, batch.cases);
  }
  if (output.error() != 0) {
    std::fprintf(stderr, "quodrel-batch: standard output: %s\n", std::strerror(output.error()));
  }
  const std::string stopped = stop_message(batch, cases_name);
  if (!stopped.empty()) std::fprintf(stderr, "quodrel-batch: %s\n", stopped.c_str());
  if (batch.summary_failed || output.error() != 0) return EXIT_SUMMARY_FAILED;
  if (batch.cases == 0 && stopped.empty()) {
    std::fprintf(stderr, "quodrel-batch: %s holds no case\n", cases_name.c_str());
  }
  return batch.status;
}

const Command BATCH_COMMAND = {"quodrel-batch", usage, "quodrel-batch 1.2\n", run_batch_program};

}  // namespace quodrel
