/*
 * Computes the response spectrum of a sine-sweep profile for quodrel-sweep and writes it as the
 * response tables, an optional CSV file and a report on standard output. run_sweep_program reads
 * the arguments into a SweepRequest and refuses damping of 1 or more; run_sweep then reads and
 * checks the profile, and write_sweep opens every output, fills one row per natural frequency of
 * the grid, and keeps all the outputs or gives them all up. LargestOverGrid carries the largest
 * response and displacement from the row loop into the report. The CSV header and row writers and
 * the profile error texts are defined outside the unnamed namespace.
 */
#include "programs/sweep.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <sstream>

#include "answer_reader.h"
#include "answer_text.h"
#include "console.h"
#include "escaped_text.h"
#include "input_file.h"
#include "interruptions.h"
#include "output_files/output_file.h"
#include "shown_names.h"
#include "spectrum/largest.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {

namespace {

using Rule = ProfileError::Rule;

// The units as a list for people: "g, in-da, mm-da, in/s or mm/s".
std::string unit_names() {
  std::string names;
  const std::size_t count = std::size(PROFILE_UNITS);
  for (std::size_t i = 0; i < count; ++i) {
    // The separator is chosen by position: for three units it is "", ", " and then " or ", giving
    // "a, b or c"; a single unit gets no separator.
    names += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + PROFILE_UNITS[i].name;
  }
  return names;
}

std::string usage() {
  return "usage: quodrel-sweep (--q Q | --damping-ratio Z) [--octaves-per-minute R |\n"
         "                     --hz-per-minute H [--down]] [--start HZ] [--final HZ] [--csv FILE]\n"
         "                     PROFILE PEAK_TABLE GRMS_TABLE\n"
         "Writes the response spectrum of the sine sweep in PROFILE (- for standard input): for each\n"
         "natural frequency of quodrel's 1/24-octave grid from --start to --final (by default the\n"
         "profile's first and last frequency), as quodrel's two tables (G peak and GRMS) and, with\n"
         "--csv, every column in one CSV file. Without a rate: the largest steady-state response over\n"
         "every frequency of the sweep. With --octaves-per-minute or --hz-per-minute: the largest\n"
         "response the sweep really produces, the oscillator at rest at its start, from the profile's\n"
         "first frequency up (with --down from its last down); 0.01 to 1,000 octaves per minute.\n"
         "A PROFILE line is FREQUENCY_HZ LEVEL UNIT, the unit one of " + unit_names() + ";\n"
         "# starts a comment. Between two lines the acceleration is straight on log-log axes.\n"
         "Exit status: 0 written, 1 damping refused, 2 an argument, the profile or an output could not\n"
         "be used, 3 standard output failed.\n";
}

int run_sweep_program(const ProgramStart& start, int argument_count, const std::string* arguments);

// The command's options, each given at most once.
enum Option { Q, DAMPING_RATIO, OCTAVES_PER_MINUTE, HZ_PER_MINUTE, DOWN, START, FINAL, CSV, OPTION_COUNT };
struct OptionForm {
  const char* name;
  // A number value is parsed by read_number, a name is kept as text only, and none takes no
  // following argument.
  enum class Value { number, name, none } value;
};
// Indexed by Option, so the entries must stay in the enum's order: read_arguments finds an option
// by its name here and uses the same index into SweepRequest::options.
constexpr OptionForm OPTIONS[OPTION_COUNT] = {
    {"--q", OptionForm::Value::number},
    {"--damping-ratio", OptionForm::Value::number},
    {"--octaves-per-minute", OptionForm::Value::number},
    {"--hz-per-minute", OptionForm::Value::number},
    {"--down", OptionForm::Value::none},
    {"--start", OptionForm::Value::number},
    {"--final", OptionForm::Value::number},
    {"--csv", OptionForm::Value::name},
};

// An option as given: whether it was, and its value.
struct Given {
  bool given = false;
  double number = 0;
  std::string text;
};

// What the command line asks for.
struct SweepRequest {
  std::array<Given, OPTION_COUNT> options;
  double damping_ratio = 0;
  bool swept = false;  // at a rate
  // Filled only where swept is set; otherwise it keeps its defaults, although the CSV row still
  // receives a pointer to it.
  SweepRate rate;
  std::string profile;
  std::array<std::string, TABLE_COUNT> tables;  // in the order of RESPONSE_TABLES
};

// A number as the dialogue reads an answer, where the whole argument is one: "1e3", "-0.05".
bool read_number(const std::string& argument, double& value) {
  std::istringstream text(argument);
  AnswerReader reader(text, 0);
  // The reader must take a real, stop at a word end, and leave the stream at END_OF_TEXT, so
  // trailing text such as "1e3x" or "1 2" refuses the whole argument.
  return reader.read_real(value) && reader.at_word_end() && text.peek() == END_OF_TEXT;
}

int usage_error(const std::string& message) { return quodrel::usage_error(SWEEP_COMMAND, message); }

// Says on standard error what ended the run, the dialogue's way, and the outputs given up.
int fail(int status, const std::string& error, const std::string& given_up = "") {
  // The given-up text is appended as is, after the error line.
  std::fprintf(stderr, "\n Error:  %s \n%s", error.c_str(), given_up.c_str());
  return status;
}

// The command line, or a usage error's status (in `status`). Returns whether it is usable.
bool read_arguments(int count, const std::string* arguments, SweepRequest& request, int& status) {
  // One profile name and TABLE_COUNT table names; a further positional argument is refused as soon
  // as it arrives.
  std::string positional[1 + TABLE_COUNT];
  std::size_t positional_count = 0;
  bool options_ended = false;  // after "--", every argument is a name
  for (int i = 0; i < count; ++i) {
    const std::string& argument = arguments[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    // Once options_ended is set the search runs to OPTION_COUNT without a match, so "--q" after
    // "--" is taken as a name.
    int option = 0;
    while (option < OPTION_COUNT && (options_ended || argument != OPTIONS[option].name)) ++option;
    if (option < OPTION_COUNT) {
      Given& given = request.options[static_cast<std::size_t>(option)];
      const OptionForm::Value value = OPTIONS[option].value;
      // Checked before the duplicate test, so a value-taking option given last is reported as
      // needing a value even where it was also given earlier.
      if (value != OptionForm::Value::none && i + 1 == count) {
        status = usage_error(argument + " needs a value");
        return false;
      }
      if (given.given) {
        status = usage_error(argument + " is given twice");
        return false;
      }
      given.given = true;
      if (value == OptionForm::Value::none) continue;
      // The next argument is taken whatever it looks like, so "--start -5" or "--csv -" take "-5"
      // and "-" as values.
      given.text = arguments[++i];
      if (value == OptionForm::Value::number && !read_number(given.text, given.number)) {
        status = usage_error(argument + ": not a number: " + message_text(given.text));
        return false;
      }
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      // A lone "-" has size 1 and so falls through as a positional name, which open_command_input
      // reads as standard input.
      status = usage_error("unknown option " + message_text(argument));
      return false;
    } else if (positional_count == std::size(positional)) {
      status = usage_error("give one profile and two tables");
      return false;
    } else {
      positional[positional_count++] = argument;
    }
  }
  const Given& q = request.options[Q];
  const Given& ratio = request.options[DAMPING_RATIO];
  // Equal flags mean both or neither were given; either case is refused.
  if (q.given == ratio.given) {
    status = usage_error("give the damping once: --q Q or --damping-ratio Z");
    return false;
  }
  if (positional_count != std::size(positional)) {
    status = usage_error("give one profile and two tables");
    return false;
  }
  // The rate: one kind, a number above 0 in the range the sweep is computed for.
  const Given& octaves = request.options[OCTAVES_PER_MINUTE];
  const Given& hz = request.options[HZ_PER_MINUTE];
  if (octaves.given && hz.given) {
    status = usage_error("give one rate: --octaves-per-minute R or --hz-per-minute H");
    return false;
  }
  if (request.options[DOWN].given && !octaves.given && !hz.given) {
    status = usage_error("--down needs a rate: --octaves-per-minute R or --hz-per-minute H");
    return false;
  }
  if (octaves.given || hz.given) {
    const Given& rate = octaves.given ? octaves : hz;
    const char* name = octaves.given ? "--octaves-per-minute" : "--hz-per-minute";
    // Written as !(number > 0) so that NaN fails as well as zero and negative rates.
    if (!(rate.number > 0) || !std::isfinite(rate.number)) {
      status = usage_error(std::string(name) + ": the rate must be a finite number above 0: " +
                           message_text(rate.text));
      return false;
    }
    // Only octaves per minute can be checked here; a rate in Hz per minute depends on the
    // profile's frequencies and is checked in run_sweep once they are read.
    if (octaves.given && (octaves.number < SLOWEST_OCTAVES_PER_MINUTE ||
                          octaves.number > FASTEST_OCTAVES_PER_MINUTE)) {
      status = usage_error(std::string(name) + ": " + message_text(rate.text) +
                           " is outside 0.01 to 1,000 octaves per minute");
      return false;
    }
    request.swept = true;
    request.rate.law = octaves.given ? SweepRate::Law::octaves_per_minute : SweepRate::Law::hz_per_minute;
    request.rate.per_minute = rate.number;
    request.rate.down = request.options[DOWN].given;
  }
  // As the dialogue turns Q into a ratio.
  request.damping_ratio = q.given ? 1.0 / (q.number + q.number) : ratio.number;
  // The positional order is fixed: the profile first, then the tables in the order of
  // RESPONSE_TABLES.
  request.profile = positional[0];
  for (std::size_t which = 0; which < TABLE_COUNT; ++which) request.tables[which] = positional[1 + which];
  return true;
}

// "%g" of a number in the report: 6 significant digits, C locale.
std::string number(double value) {
  // 32 bytes hold any "%.6g" form of a double, exponent and sign included.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The largest value over the grid, with the natural and the excitation frequency it belongs to,
// and where the sweep runs at a rate, the moment and the steady state's value there.
struct LargestOverGrid {
  Largest largest;  // at the natural frequency
  double excitation_hz = std::nan("");
  double at_time_s = std::nan("");
  double steady = std::nan("");

  void offer(double value, double natural_hz, double at_excitation_hz, double time_s = std::nan(""),
             double steady_value = std::nan("")) {
    // The other fields are replaced only when Largest::offer takes the value, so they describe the
    // same point as largest; a steady-state run passes no time or steady value, leaving those NaN.
    if (!largest.offer(value, natural_hz)) return;
    excitation_hz = at_excitation_hz;
    at_time_s = time_s;
    steady = steady_value;
  }
};

// A rate as the report says it: "2 octaves per minute, down".
std::string rate_text(const SweepRate& rate) {
  // For example 2 octaves per minute upward reads "2 octaves per minute, up".
  return number(rate.per_minute) +
         (rate.law == SweepRate::Law::octaves_per_minute ? " octaves per minute" : " Hz per minute") +
         (rate.down ? ", down" : ", up");
}

// The outputs: the response tables, then the CSV file that --csv names (left out without it).
constexpr std::size_t OUTPUT_COUNT = TABLE_COUNT + 1;
// The CSV is the slot right after the tables, which is why contents_of and write_sweep can tell it
// apart by comparing with TABLE_COUNT.
constexpr std::size_t CSV_OUTPUT = TABLE_COUNT;
using SweepOutputs = std::array<OutputFile, OUTPUT_COUNT>;

// What an output holds, in the report: "pk.txt (G peak)".
const char* contents_of(std::size_t which) {
  return which < TABLE_COUNT ? RESPONSE_TABLES[which].contents : "every column";
}

// The report: the profile as understood, the grid, the largest response and displacement, and
// the files written.
std::string report(const SweepRequest& request, const std::string& profile_name,
                   const SweepProfile& profile, const SweepSchedule* schedule,
                   const NaturalFrequencyGrid& grid, const LargestOverGrid& response,
                   const LargestOverGrid& displacement, const SweepOutputs& outputs) {
  std::string text = request.swept
                         ? "\n quodrel-sweep 1.2: the response of a sine sweep at " + rate_text(request.rate) + "\n\n"
                         : "\n quodrel-sweep 1.2: the steady-state response spectrum of a sine sweep\n\n";
  text += " Profile " + profile_name + ", as accelerations (G peak):\n";
  const std::vector<Breakpoint>& points = profile.breakpoints;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Breakpoint& point = points[i];
    char line[160];
    std::snprintf(line, sizeof line, "   line %-4s %7s Hz %7s %-5s = %9s G",
                  (std::to_string(point.line) + ":").c_str(), number(point.frequency_hz).c_str(),
                  number(point.level).c_str(), point.unit->name, number(point.accel_g).c_str());
    text += line;
    // Only toward a higher next frequency is a slope shown; two lines at one frequency form a step
    // and get none. A slope of 1 shows as +6.02 dB/octave.
    if (i + 1 < points.size() && points[i + 1].frequency_hz > point.frequency_hz) {
      // 20 log10(A2 / A1) per octave of frequency: 20 log10(2) times the slope.
      std::snprintf(line, sizeof line, ", then %+.2f dB/octave", 20 * std::log10(2.0) * point.slope);
      text += line;
    }
    text += "\n";
  }
  if (profile.is_dwell()) text += "   a dwell at one frequency\n";
  const double zeta = request.damping_ratio;
  // Q is 1 over twice the ratio's magnitude: a ratio of 0.05 shows as Q = 10.
  text += "\n Damping ratio " + number(zeta) + " (Q = " + number(1 / (2 * std::fabs(zeta))) +
          "); " + std::to_string(grid.count) +
          (grid.count == 1 ? " natural frequency" : " natural frequencies") + " on the 1/24-octave grid, " +
          number(grid.frequencies_hz[0]) + " to " + number(grid.frequencies_hz[grid.count - 1]) +
          " Hz.\n";
  // A schedule exists only for a run at a rate, so the sweep's duration and end frequency are
  // shown only then.
  if (schedule != nullptr) {
    text += " The sweep runs " + number(schedule->duration_s()) + " s, " +
            number(schedule->start_hz()) + " to " +
            number(schedule->frequency_hz(schedule->duration_s())) + " Hz, from rest.\n";
  }
  text += "\n";
  // A NaN largest value is read as every response being NaN, and whether the first grid frequency
  // is 0 decides which cause is named.
  if (std::isnan(response.largest.value)) {
    text += grid.frequencies_hz[0] == 0
                ? " Every response is NaN: the natural frequencies are 0.\n"
                : " Every response is NaN: the excitation frequencies lie too many decades above the\n"
                  " natural frequencies for the transmissibility to be computed.\n";
  } else if (schedule != nullptr) {
    text += " Largest response: " + number(response.largest.value) + " G peak at fn = " +
            number(response.largest.at_hz) + " Hz, " + number(response.at_time_s) +
            " s into the sweep at " + number(response.excitation_hz) + " Hz; steady state " +
            number(response.steady) + " G.\n";
    text += " Largest relative displacement: " + number(displacement.largest.value) +
            " mm at fn = " + number(displacement.largest.at_hz) + " Hz, " +
            number(displacement.at_time_s) + " s into the sweep at " +
            number(displacement.excitation_hz) + " Hz; steady state " + number(displacement.steady) +
            " mm.\n";
  } else {
    text += " Largest response: " + number(response.largest.value) + " G peak at fn = " +
            number(response.largest.at_hz) + " Hz, driven at " + number(response.excitation_hz) +
            " Hz.\n";
    text += " Largest relative displacement: " + number(displacement.largest.value) +
            " mm at fn = " + number(displacement.largest.at_hz) + " Hz, driven at " +
            number(displacement.excitation_hz) + " Hz.\n";
  }
  text += "\n Written:";
  for (std::size_t which = 0; which < outputs.size(); ++which) {
    // Outputs not opened, such as the CSV without --csv, are left out of the list.
    if (!outputs[which].used) continue;
    text += std::string(which == 0 ? " " : ", ") + shown_output(outputs[which]) + " (" +
            contents_of(which) + ")";
  }
  return text + ".\n";
}

// The outputs, the rows and the report, for a profile that was read.
int write_sweep(const SweepRequest& request, const std::string& profile_name,
                const SweepProfile& profile, const SweepSchedule* schedule,
                const ProtectedFiles& protect, SweepOutputs& outputs);

// The sweep once the damping passed: the profile, then its outputs.
int run_sweep(const ProgramStart& start, const SweepRequest& request) {
  // Step 1: the profile, whose file no output may be, nor standard output or error, which would
  // add the report to it.
  InputFile input;
  std::string profile_name, reason;
  if (!open_command_input(start, request.profile, input, profile_name, reason)) {
    // An empty reason means input_is_an_output has already printed its message, so only the status
    // is returned.
    return reason.empty() ? EXIT_COMMAND_REFUSED
                          : fail(EXIT_COMMAND_REFUSED, profile_name + ": " + reason);
  }
  SweepProfile profile;
  ProfileError error;
  const bool read = read_profile(input.text(), profile, error);
  // A read failure is reported before any profile error, since a profile cut short by it can look
  // wrong for that reason alone.
  if (!input.read_error().empty()) {
    return fail(EXIT_COMMAND_REFUSED, profile_name + ": " + message_text(input.read_error()));
  }
  if (!read) {
    const std::string where = error.line == 0 ? "" : ", line " + std::to_string(error.line);
    return fail(EXIT_COMMAND_REFUSED, profile_name + where + ": " + profile_error_text(error));
  }
  // At a rate: a sweep, not a dwell, and a linear rate within the range at both ends.
  if (request.swept && profile.is_dwell()) {
    return fail(EXIT_COMMAND_REFUSED, profile_name + ": a dwell at one frequency: there is nothing to sweep at a rate");
  }
  if (request.swept && request.rate.law == SweepRate::Law::hz_per_minute) {
    for (const double f : {profile.first_hz(), profile.last_hz()}) {
      // A linear rate of H Hz per minute at f Hz is H / (f ln 2) octaves per minute: 60 Hz per
      // minute is about 0.866 at 100 Hz, but about 0.00866 at 10,000 Hz, which is refused.
      const double octaves = request.rate.per_minute / (f * std::log(2.0));
      if (octaves < SLOWEST_OCTAVES_PER_MINUTE || octaves > FASTEST_OCTAVES_PER_MINUTE) {
        return fail(EXIT_COMMAND_REFUSED, "--hz-per-minute: " + number(request.rate.per_minute) +
                                              " Hz per minute is " + number(octaves) + " octaves per minute at " +
                                              number(f) + " Hz, outside 0.01 to 1,000");
      }
    }
  }
  // Registered so that open_output refuses any output name that is the profile's own file.
  ProtectedFiles protect;
  protect.add(input.identity(), "profile");
  SweepOutputs outputs;
  try {
    if (request.swept) {
      // The schedule lives only inside this branch, so the pointer write_sweep gets is valid only
      // for that call.
      const SweepSchedule schedule(profile, request.rate);
      return write_sweep(request, profile_name, profile, &schedule, protect, outputs);
    }
    return write_sweep(request, profile_name, profile, nullptr, protect, outputs);
  } catch (const std::bad_alloc&) {
    // outputs is declared outside the try, so memory that runs out anywhere in write_sweep still
    // gives up every output opened so far.
    return fail(EXIT_COMMAND_REFUSED, std::strerror(ENOMEM), give_up_outputs(outputs));
  }
}

int write_sweep(const SweepRequest& request, const std::string& profile_name,
                const SweepProfile& profile, const SweepSchedule* schedule,
                const ProtectedFiles& protect, SweepOutputs& outputs) {
  // Step 2: the outputs, every one opened and checked before any existing file is emptied, so
  // that a mistake in one name leaves the files of the others as they were.
  const Given& csv_option = request.options[CSV];
  for (std::size_t which = 0; which < outputs.size(); ++which) {
    const std::string& name = which < TABLE_COUNT ? request.tables[which] : csv_option.text;
    if (which == CSV_OUTPUT) {
      if (!csv_option.given) continue;
      outputs[which].kind = "CSV file";
    }
    // Emptying::later opens without emptying; a failure in one name gives up the outputs already
    // opened.
    if (!open_output(outputs, which, name, name.size(), &protect, Emptying::later)) {
      return fail(EXIT_COMMAND_REFUSED, output_failure(outputs[which]), give_up_outputs(outputs));
    }
  }
  // Existing files are emptied only now, after every name was opened; a failure names the output
  // that failed.
  if (!empty_outputs(outputs)) {
    return fail(EXIT_COMMAND_REFUSED, output_failure(*failed_output(outputs)),
                give_up_outputs(outputs));
  }
  OutputFile& csv = outputs[CSV_OUTPUT];
  if (csv_option.given) {
    const std::string header = sweep_csv_header(request.swept);
    // The header is copied into the CSV's held room and counted in held_size, the same way each
    // row is added below.
    std::memcpy(room_for(csv, header.size()), header.data(), header.size());
    csv.held_size += header.size();
  }

  // Step 3: a row for each natural frequency of the dialogue's grid: the steady state's, and at
  // a rate the sweep's.
  const Given& start = request.options[START];
  const Given& final = request.options[FINAL];
  // Without --start or --final the grid spans the profile's own first and last frequency.
  const NaturalFrequencyGrid grid = build_grid(start.given ? start.number : profile.first_hz(),
                                               final.given ? final.number : profile.last_hz());
  LargestOverGrid response, displacement;
  const OutputFiles tables(outputs.data(), TABLE_COUNT);
  SweptSolver solver;
  for (int i = 0; i < grid.count; ++i) {
    const SweepPoint steady = compute_envelope(profile, request.damping_ratio, grid.frequencies_hz[i]);
    SweptPoint swept{};
    // Without a schedule swept stays zero-initialized and the row gets a null pointer, so the CSV
    // writes only the columns of a steady-state run.
    if (schedule != nullptr) swept = solver.compute(*schedule, request.damping_ratio, grid.frequencies_hz[i]);
    const SweepRow row{steady, schedule != nullptr ? &swept : nullptr, &request.rate};
    // At a rate the tables take the sweep's peak, from rest; otherwise the steady-state envelope's
    // peak.
    const double peak = schedule != nullptr ? swept.peak_accel_g : steady.peak_accel_g;
    bool written = write_rows(tables, steady.natural_frequency_hz, peak);
    if (written && csv_option.given) {
      char* room = room_for(csv, SWEEP_CSV_ROW_ROOM);
      if (room != nullptr) csv.held_size += write_sweep_csv_row(row, room);
      // A null room means the CSV could not grow, and counts as a row not written.
      written = room != nullptr;
    }
    // A failed row stops the loop before its values are offered to the largest ones.
    if (!written) break;
    if (schedule != nullptr) {
      response.offer(swept.peak_accel_g, swept.natural_frequency_hz, swept.at_excitation_hz,
                     swept.at_time_s, steady.peak_accel_g);
      displacement.offer(swept.relative_displacement_mm, swept.natural_frequency_hz,
                         swept.relative_displacement_at_excitation_hz,
                         swept.relative_displacement_at_time_s, steady.relative_displacement_mm);
    } else {
      response.offer(steady.peak_accel_g, steady.natural_frequency_hz, steady.at_excitation_hz);
      displacement.offer(steady.relative_displacement_mm, steady.natural_frequency_hz,
                         steady.relative_displacement_at_excitation_hz);
    }
  }

  // Step 4: the report, made while the outputs can still be given up (it needs memory), then
  // the outputs whole on disk, or none kept.
  const std::string said =
      failed_output(outputs) != nullptr
          ? ""
          : report(request, profile_name, profile, schedule, grid, response, displacement, outputs);
  {
    // Interruptions are held back while closing and keeping, and each step runs only if nothing
    // failed before it, so the outputs are kept together or given up together.
    const DeferredInterruptions deferred;
    if (failed_output(outputs) == nullptr) close_outputs(outputs);
    if (failed_output(outputs) == nullptr) keep_outputs(outputs);
  }
  if (const OutputFile* failed = failed_output(outputs)) {
    return fail(EXIT_COMMAND_REFUSED, output_failure(*failed), give_up_outputs(outputs));
  }
  // Built with 0 rather than from output_was_closed; a standard output closed at the start is
  // reported by run_sweep_program after the run.
  StandardOutput output(0);
  std::ostream out(&output);
  out << said << std::flush;
  if (output.error() != 0) {
    std::fprintf(stderr, "quodrel-sweep: standard output: %s\n", std::strerror(output.error()));
    return EXIT_REPORT_FAILED;
  }
  return 0;
}

int run_sweep_program(const ProgramStart& start, int argument_count, const std::string* arguments) {
  int status = 0;
  SweepRequest request;
  if (!read_arguments(argument_count, arguments, request, status)) return status;
  // Refused as the dialogue refuses it, before any file is created.
  if (request.damping_ratio >= 1.0 || std::isinf(request.damping_ratio)) {
    // The ratio comes from Q as 1/(2Q): Q = 0.4 gives 1.25 and is refused; Q = -0 gives negative
    // infinity, which only the isinf test catches.
    return fail(EXIT_DAMPING_REFUSED, "damping value must be < 1");
  }
  status = run_sweep(start, request);
  // The outputs are already kept at this point; a standard output closed at the start only turns a
  // success into EXIT_REPORT_FAILED with EBADF.
  if (start.output_was_closed() && status == 0) {
    std::fprintf(stderr, "quodrel-sweep: standard output: %s\n", std::strerror(EBADF));
    return EXIT_REPORT_FAILED;
  }
  return status;
}

// A field as a message shows it: escaped, between backticks.
std::string in_backticks(const std::string& field) { return "`" + message_text(field) + "`"; }

// Whether a column is written in a run at a rate (swept) or in one without.
bool in_run(const SweepColumn& column, bool swept) {
  // Columns marked always appear in both kinds of run; the others only in the kind they name.
  return column.runs == Runs::always || column.runs == (swept ? Runs::swept : Runs::steady);
}

}  // namespace

std::string sweep_csv_header(bool swept) {
  std::string header;
  for (const SweepColumn& column : SWEEP_COLUMNS) {
    if (!in_run(column, swept)) continue;
    // Fields are joined with commas and the header ends in CRLF, as each row does.
    header += std::string(header.empty() ? "" : ",") + column.name;
  }
  return header + "\r\n";
}

// out must have room for the whole row, as write_sweep provides SWEEP_CSV_ROW_ROOM bytes; nothing
// is null-terminated, and the length returned is what the caller adds to held_size.
std::size_t write_sweep_csv_row(const SweepRow& row, char* out) {
  std::size_t length = 0;
  for (const SweepColumn& column : SWEEP_COLUMNS) {
    if (!in_run(column, row.swept != nullptr)) continue;
    if (length > 0) out[length++] = ',';
    // Each value is written in its shortest form, and the column set follows the header's because
    // both use in_run with the same swept flag.
    length += write_shortest(column.value(row), out + length);
  }
  out[length++] = '\r';
  out[length++] = '\n';
  return length;
}

// Cases that return directly get their text alone; the others break out of the switch so that a
// hint about a lookalike blank or a decimal comma may be added.
std::string profile_error_text(const ProfileError& error) {
  std::string text;
  switch (error.rule) {
    case Rule::no_breakpoint: return "holds no breakpoint";
    case Rule::empty_field: text = "an empty field between commas"; break;
    case Rule::long_field:
      text = "a field longer than " + std::to_string(LONGEST_FIELD) + " characters";
      break;
    case Rule::too_few_fields:
      text = "expected a frequency in Hz, a level and a unit: " + in_backticks(error.field);
      break;
    case Rule::too_many_fields:
      text = "only a comment may follow the unit: " + in_backticks(error.field);
      break;
    case Rule::bad_frequency:
      text = "the frequency must be a number above 0: " + in_backticks(error.field);
      break;
    case Rule::bad_level:
      text = "the level must be a number above 0: " + in_backticks(error.field);
      break;
    case Rule::unknown_unit:
      text = "unknown unit \"" + message_text(error.field) + "\"; use " + unit_names();
      break;
    case Rule::no_acceleration:
      text = "the level is no finite acceleration above 0 at this frequency";
      break;
    case Rule::descending:
      return shortest(error.value) + " Hz is below the line before it (" + shortest(error.before) +
             " Hz)";
    case Rule::third_line: return "a third line at " + shortest(error.value) + " Hz: a step has two";
    case Rule::frequencies_too_far:
      return shortest(error.value) + " Hz lies more than 300 decades above the line before it (" +
             shortest(error.before) + " Hz): too far to compute with";
    case Rule::accelerations_too_far:
      return "the acceleration, " + shortest(error.value) +
             " G, lies more than 300 decades from the line before it (" + shortest(error.before) +
             " G): too far to compute with";
    case Rule::too_many_breakpoints:
      // The limit is shown in thousands with ",000" appended: a limit of 10000 would show as "more
      // than 10,000 breakpoints".
      return "more than " + std::to_string(MOST_BREAKPOINTS / 1000) + ",000 breakpoints";
  }
  // What may explain a line that looks right: a character that looks like a blank, or a decimal
  // comma.
  const std::string lookalike = blank_lookalike(error.fields);
  // A lookalike blank is named first; the decimal-comma hint is given only where no lookalike was
  // found.
  if (!lookalike.empty()) return text + " (" + lookalike + " is no blank here)";
  if (!error.decimal_comma.empty()) {
    return text + " (a comma separates fields: for the number " + in_backticks(error.decimal_comma) +
           " write a decimal point)";
  }
  return text;
}

// Ties the command's name, its --help and --version texts and its runner together for run_command.
const Command SWEEP_COMMAND = {"quodrel-sweep", usage, "quodrel-sweep 1.2\n", run_sweep_program};

}  // namespace quodrel
