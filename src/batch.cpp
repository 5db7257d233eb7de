#include "batch.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "answer_text.h"
#include "console.h"
#include "quodrel.h"
#include "spectrum/spectrum.h"

namespace quodrel {

namespace {

namespace fs = std::filesystem;

constexpr int END = std::char_traits<char>::eof();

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
  // Takes the characters up to the line break, as far as the text holds them already (else the
  // next one only, so that a typed answer is read at once).
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t count = 0;
    while (!ended_ && count < sizeof characters_) {
      const int c = text_.sgetc();
      if (c == END || c == '\n') {
        if (count > 0) break;  // the line's end, once what comes before it is read
        text_.sbumpc();
        ended_ = true;
        return traits_type::eof();
      }
      characters_[count++] = static_cast<char>(c);
      text_.sbumpc();
      if (text_.in_avail() <= 0) break;
    }
    if (count == 0) return traits_type::eof();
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
void write_field(std::ostream& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out << field;
    return;
  }
  out << '"';
  for (const char c : field) out << (c == '"' ? "\"\"" : std::string(1, c));
  out << '"';
}

// The shortest text that reads back as the same double, in the C locale: 0.1 -> "0.1",
// 1e30 -> "1e+30", infinity -> "inf".
std::string shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The error text at the end of a run's transcript, without its leading line breaks and blanks
// and the blanks after it: "Error:  damping value must be < 1".
std::string error_text(const std::string& transcript) {
  const std::size_t at = transcript.rfind("\n Error:  ");
  if (at == std::string::npos) return "";
  const std::size_t end = transcript.find_last_not_of(" \n");
  return transcript.substr(at + 2, end + 1 - (at + 2));
}

// The summary's row for one case.
void write_summary_row(std::ostream& out, long line, int status, const RunReport& run,
               const std::string& transcript) {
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
  const std::string fields[] = {
      std::to_string(line),
      std::to_string(status),
      summary_name(run.peak_table, run.peak_system_name),
      summary_name(run.grms_table, run.grms_system_name),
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
      computed ? "" : error_text(transcript),
  };
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out << ',';
    first = false;
    write_field(out, field);
  }
  out << "\r\n";
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

int run_batch(std::istream& cases, std::ostream& summary, EarlierTables protect) {
  std::streambuf& text = *cases.rdbuf();
  int cases_run = 0;
  bool all_succeeded = true;
  for (long line = 1; text.sgetc() != END; ++line) {
    // Step 1: a blank line or a comment is skipped; the blanks before a case are not its answers'
    // concern either.
    while (is_blank(text.sgetc())) text.sbumpc();
    if (text.sgetc() == '\n') {
      text.sbumpc();
      continue;
    }
    if (text.sgetc() == END) break;
    CaseLine case_line(text);
    if (text.sgetc() == '#') {
      case_line.skip_rest();
      continue;
    }
    // Step 2: the run, on this line alone.
    if (cases_run++ == 0) summary << BATCH_HEADER << "\r\n";
    std::istream answers(&case_line);
    std::ostringstream transcript;
    RunReport run;
    const int status = run_dialogue(answers, transcript, [] {}, &run, &protect);
    case_line.skip_rest();
    write_summary_row(summary, line, status, run, transcript.str());
    // Step 3: the tables it wrote are this batch's results, which no later case overwrites.
    if (status != 0) all_succeeded = false;
    const std::string of_line = " table of line " + std::to_string(line);
    if (run.peak_file.regular) protect[{run.peak_file.device, run.peak_file.index}] = "the peak" + of_line;
    if (run.grms_file.regular) protect[{run.grms_file.device, run.grms_file.index}] = "the GRMS" + of_line;
  }
  summary << std::flush;
  if (cases_run == 0) return EXIT_NO_CASES;
  return all_succeeded ? 0 : EXIT_SOME_CASE_FAILED;
}

int run_batch_program(int argument_count, const std::string* arguments) {
  const bool output_was_closed = prepare_standard_streams();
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

  // Step 1: the cases, as text; a cases file is also protected from the runs' tables.
  EarlierTables protect;
  std::ifstream file;
  AnswerText file_text(file.rdbuf());
  std::istream file_cases(&file_text);
  std::istream* cases = &standard_input();
  if (argument != "-") {
    const fs::path path = fs::u8path(argument);
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) return usage_error(argument + ": " + std::strerror(EISDIR));
    file.open(path, std::ios::binary);
    if (!file.is_open()) return usage_error(argument + ": " + std::strerror(errno != 0 ? errno : ENOENT));
    const FileIdentity identity = identify_file(path);
    if (identity.known) protect[{identity.device, identity.index}] = "the cases file";
    cases = &file_cases;
  }

  // Step 2: the runs, and the summary on standard output.
  StandardOutput output(output_was_closed ? EBADF : 0);
  std::ostream summary(&output);
  const int status = run_batch(*cases, summary, protect);
  if (output.error() != 0) {
    std::fprintf(stderr, "quodrel-batch: standard output: %s\n", std::strerror(output.error()));
    return EXIT_SUMMARY_FAILED;
  }
  if (status == EXIT_NO_CASES) std::fprintf(stderr, "quodrel-batch: %s holds no case\n", argument.c_str());
  return status;
}

}  // namespace quodrel
