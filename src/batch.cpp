#include "batch.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "answer_text.h"
#include "console.h"
#include "interruptions.h"
#include "memory_reserve.h"
#include "dialogue.h"
#include "shown_names.h"
#include "spectrum/spectrum.h"

namespace quodrel {

namespace {

namespace fs = std::filesystem;

constexpr char USAGE[] =
    "usage: quodrel-batch CASES\n"
    "Runs quodrel once for each line of CASES (- for standard input) that is not blank and does\n"
    "not begin with #: the line holds that run's answers, as they would be typed, for example\n"
    "  100 2 2 10 10 2000 pk100.txt rms100.txt\n"
    "Each run writes its two tables as quodrel does; standard output receives a CSV summary with\n"
    "one row per case, the true resonance peak beside the largest value of the peak table.\n"
    "Exit status: 0 every case gave 0, 1 some case did not, 2 wrong arguments or no case,\n"
    "3 the summary could not be written.\n";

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

// A field as RFC 4180 writes it: in quotes, with quotes doubled, where it holds a comma, a quote
// or a line break.   pk,1.txt -> "pk,1.txt"
void write_field(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) out += c == '"' ? "\"\"" : std::string(1, c);
  out += '"';
}

// The shortest text that reads back as the same double, in the C locale: 0.1 -> "0.1",
// 1e30 -> "1e+30", infinity -> "inf".
std::string shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The summary's first line, with its line end: a column for the name of each table.
std::string summary_header() {
  std::string header = "line,status,";
  for (const TableOutput& table : TABLE_OUTPUTS) {
    for (const char* c = table.role; *c != '\0'; ++c) header += static_cast<char>(std::tolower(*c));
    header += "_table,";
  }
  return header +
         "rows,excitation_hz,amplitude_g,damping_ratio,largest_peak_g,largest_peak_at_hz,"
         "true_peak_g,true_peak_at_hz,under_read_percent,aligned_start_hz,message\r\n";
}

// The summary's row for one case, with its line end.
std::string summary_row(long line, int status, const RunReport& run, const std::string& message) {
  const SineBaseInput& input = run.input;
  const bool computed = status == 0;
  // The true peak and what follows from it are defined for a positive excitation frequency on a
  // positive grid.
  const bool defined = computed && input.excitation_frequency_hz > 0 &&
                       std::isfinite(input.excitation_frequency_hz) && run.first_hz > 0;
  std::string true_peak_g, true_peak_at_hz, under_read, aligned;
  if (defined) {
    const Peak peak = true_peak(input, run.first_hz, run.last_hz);
    true_peak_g = shortest(peak.accel_g);
    true_peak_at_hz = shortest(peak.at_hz);
    if (peak.accel_g > 0 && std::isfinite(peak.accel_g)) {
      under_read = shortest(100 * (peak.accel_g - run.largest_peak_g) / peak.accel_g);
    }
    const double fe = input.excitation_frequency_hz;
    if (fe >= run.first_hz && fe <= run.last_hz) {
      aligned = shortest(aligned_start(fe, input.start_frequency_hz));
    }
  }
  std::vector<std::string> fields = {std::to_string(line), std::to_string(status)};
  for (const RunReport::Table& table : run.tables) {
    fields.push_back(summary_name(table.name, table.system_name));
  }
  fields.insert(fields.end(), {
      computed ? std::to_string(run.rows) : "",
      shortest(input.excitation_frequency_hz),
      shortest(input.input_amplitude_g),
      shortest(input.damping_ratio),
      computed ? shortest(run.largest_peak_g) : "",
      computed ? shortest(run.largest_peak_at_hz) : "",
      true_peak_g,
      true_peak_at_hz,
      under_read,
      aligned,
      message,
  });
  std::string row;
  for (const std::string& field : fields) {
    if (!row.empty()) row += ',';
    write_field(row, field);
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

int run_batch(std::istream& cases, std::ostream& summary, ProtectedFiles protect) {
  std::streambuf& text = *cases.rdbuf();
  int cases_run = 0;
  bool all_succeeded = true;
  for (long line = 1; text.sgetc() != END_OF_TEXT; ++line) {
    // Step 1: a blank line or a comment is skipped; the blanks before a case are not its answers'
    // concern either.
    while (is_white_space(text.sgetc()) && text.sgetc() != '\n') text.sbumpc();
    if (text.sgetc() == '\n') {
      text.sbumpc();
      continue;
    }
    if (text.sgetc() == END_OF_TEXT) break;
    CaseLine case_line(text);
    if (text.sgetc() == '#') {
      case_line.skip_rest();
      continue;
    }
    // Step 2: the run, on this line alone; its row is written as soon as its tables are whole,
    // and where the summary cannot take it, the tables are given up and the batch ends: no
    // table is left that the summary does not list.
    if (cases_run++ == 0 && !write_line(summary, summary_header())) break;
    std::istream answers(&case_line);
    std::ostringstream transcript;
    DialogueOptions options;
    options.protect = &protect;
    options.record = [&](const RunReport& report) {
      return write_line(summary, summary_row(line, 0, report, ""));
    };
    const RunOutcome outcome = run_dialogue(answers, transcript, options);
    case_line.skip_rest();
    renew_memory_reserve();  // where the run ran out of memory and said so
    if (!summary) break;
    if (outcome.status != 0 &&
        !write_line(summary, summary_row(line, outcome.status, outcome.report, outcome.message))) {
      break;
    }
    // Step 3: the tables it wrote are this batch's results, which no later case overwrites.
    if (outcome.status != 0) all_succeeded = false;
    for (std::size_t which = 0; which < TABLE_COUNT; ++which) {
      protect.add(outcome.report.tables[which].file, TABLE_OUTPUTS[which].role,
                  static_cast<std::uint64_t>(line));
    }
  }
  if (cases_run == 0) return EXIT_NO_CASES;
  return all_succeeded ? 0 : EXIT_SOME_CASE_FAILED;
}

int run_batch_program(int argument_count, const std::string* arguments) {
  const MemoryReserve reserve;
  const bool output_was_closed = prepare_standard_streams();
  const Interruptions interruptions;
  if (!reserve.ready()) {
    std::fprintf(stderr, "quodrel-batch: %s\n", std::strerror(ENOMEM));
    return EXIT_NO_CASES;
  }
  const auto usage_error = [](const std::string& message) {
    std::fprintf(stderr, "quodrel-batch: %s\n%s", message.c_str(), USAGE);
    return EXIT_NO_CASES;
  };
  if (argument_count != 1) return usage_error("give one cases file, or - for standard input");
  const std::string& argument = arguments[0];
  if (argument == "--help") {
    std::fputs(USAGE, stdout);
    return std::fflush(stdout) == 0 ? 0 : EXIT_SUMMARY_FAILED;
  }
  if (argument == "--version") {
    std::fputs("quodrel-batch 1.2\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : EXIT_SUMMARY_FAILED;
  }
  if (argument.size() > 1 && argument[0] == '-') return usage_error("unknown option " + argument);

  // Step 1: the cases, as text; the cases file is also protected from the runs' tables. Standard
  // output or error on it would have the batch read its own summary as cases, without end.
  std::ifstream file;
  AnswerText file_text(file.rdbuf());
  std::istream file_cases(&file_text);
  std::istream* cases = &standard_input();
  FileIdentity cases_file = identify_standard_stream(0);
  std::string cases_name = "standard input";
  if (argument != "-") {
    const fs::path path = fs::u8path(argument);
    cases_file = identify_file(path);
    cases_name = argument;
    if (!cases_file.folder) file.open(path, std::ios::binary);
    if (!cases_file.folder && !file.is_open()) {
      return usage_error(argument + ": " + std::strerror(errno != 0 ? errno : ENOENT));
    }
    cases = &file_cases;
  }
  if (cases_file.folder) return usage_error(cases_name + ": " + std::strerror(EISDIR));
  for (const int stream : {1, 2}) {
    if (same_file(cases_file, identify_standard_stream(stream))) {
      // Said where it does not change the cases: standard output where standard error is them.
      std::fprintf(stream == 2 ? stdout : stderr,
                   "quodrel-batch: %s: names the same file as standard %s\n", cases_name.c_str(),
                   stream == 1 ? "output" : "error");
      return EXIT_NO_CASES;
    }
  }
  ProtectedFiles protect;
  protect.add(cases_file, ProtectedFiles::CASES_FILE);

  // Step 2: the runs, and the summary on standard output, a line at a time.
  StandardOutput output(output_was_closed ? EBADF : 0, StandardOutput::Writes::records);
  std::ostream summary(&output);
  int status = EXIT_SUMMARY_FAILED;
  try {
    status = run_batch(*cases, summary, protect);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "quodrel-batch: %s\n", std::strerror(ENOMEM));
    return EXIT_SUMMARY_FAILED;
  }
  if (output.error() != 0) {
    std::fprintf(stderr, "quodrel-batch: standard output: %s\n", std::strerror(output.error()));
    return EXIT_SUMMARY_FAILED;
  }
  if (status == EXIT_NO_CASES) std::fprintf(stderr, "quodrel-batch: %s holds no case\n", argument.c_str());
  return status;
}

}  // namespace quodrel
