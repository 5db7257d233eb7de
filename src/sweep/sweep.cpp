/*
 * Runs the quodrel-sweep command from start to finish. It parses the command line into a
 * SweepRequest and refuses damping the dialogue would refuse. It then reads the profile and opens
 * every output before emptying any. For each natural frequency on the grid it computes the sweep's
 * envelope and writes a row to each table, plus one to the CSV file if asked. Along the way it
 * keeps the largest response and displacement, and builds the report while the outputs can still
 * be given up. Finally it closes and keeps the outputs with interruptions deferred and prints the
 * report on standard output, returning 0, 1, 2 or 3 as USAGE lists.
 */
#include "sweep/sweep.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <new>
#include <sstream>

#include "answer_reader.h"
#include "answer_text.h"
#include "command_line.h"
#include "console.h"
#include "input_file.h"
#include "csv_text.h"
#include "dialogue.h"
#include "interruptions.h"
#include "program.h"
#include "shown_names.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {

namespace {

namespace fs = std::filesystem;

constexpr char USAGE[] =
    "usage: quodrel-sweep (--q Q | --damping-ratio Z) [--start HZ] [--final HZ] [--csv FILE]\n"
    "                     PROFILE PEAK_TABLE GRMS_TABLE\n"
    "Writes the response spectrum of the sine sweep in PROFILE (- for standard input): for each\n"
    "natural frequency of quodrel's 1/24-octave grid from --start to --final (by default the\n"
    "profile's first and last frequency), the largest response over the whole sweep, as quodrel's\n"
    "two tables (G peak and GRMS) and, with --csv, every column in one CSV file.\n"
    "A PROFILE line is FREQUENCY_HZ LEVEL UNIT, the unit one of g, in-da, mm-da, in/s and mm/s;\n"
    "# starts a comment. Between two lines the acceleration is straight on log-log axes.\n"
    "Exit status: 0 written, 1 damping refused, 2 an argument, the profile or an output could not\n"
    "be used, 3 standard output failed.\n";

// What the command line asks for.
struct SweepRequest {
  // Always a ratio by the end of read_arguments: a --q value is turned into one there, so later
  // code never sees Q.
  double damping_ratio = 0;
  bool has_start = false, has_final = false;
  double start_hz = 0, final_hz = 0;
  bool has_csv = false;
  // The profile name "-" is kept as given here; run_sweep reads it as standard input.
  std::string csv, profile, peak_table, grms_table;
};

// A number as the dialogue reads an answer, where the whole argument is one: "1e3", "-0.05".
bool read_number(const std::string& argument, double& value) {
  // The whole argument must be one number. Trailing text such as "10x" or "10 20" fails the
  // word-end or end-of-text check, so it is refused rather than truncated.
  std::istringstream text(argument);
  AnswerReader reader(text, 0);
  return reader.read_real(value) && reader.at_word_end() && text.peek() == END_OF_TEXT;
}

// Declared ahead because SWEEP below names it before its definition.
int run_sweep_program(const ProgramStart& start, int argument_count, const std::string* arguments);
const Command SWEEP = {"quodrel-sweep", USAGE, "quodrel-sweep 1.2\n", run_sweep_program};

// Every usage error goes through SWEEP, so its message carries this command's name and usage text.
int usage_error(const std::string& message) { return quodrel::usage_error(SWEEP, message); }

// Says on standard error what ended the run, the dialogue's way, and the outputs given up.
int fail(int status, const std::string& error, const std::string& given_up = "") {
  // The message follows a blank line and is framed by spaces. The given-up text, possibly empty,
  // is appended as it stands.
  std::fprintf(stderr, "\n Error:  %s \n%s", error.c_str(), given_up.c_str());
  return status;
}

// The command line, or a usage error's status (in `status`). Returns whether it is usable.
bool read_arguments(int count, const std::string* arguments, SweepRequest& request, int& status) {
  // Both flags are kept so that giving both --q and --damping-ratio, or neither, can be refused
  // after the loop.
  bool has_q = false, has_ratio = false;
  double q = 0;
  std::string positional[3];
  int positional_count = 0;
  // This flag also lets a lone "-" or a name starting with '-' be passed as a positional after
  // "--".
  bool options_ended = false;  // after "--", every argument is a name
  for (int i = 0; i < count; ++i) {
    const std::string& argument = arguments[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    // Only these five options take a value. Their value is the next argument whatever it looks
    // like, so "--start -5" reads -5 as the start.
    const bool takes_value = !options_ended &&
                             (argument == "--q" || argument == "--damping-ratio" ||
                              argument == "--start" || argument == "--final" || argument == "--csv");
    // An option with no argument after it is refused before anything reads arguments[i + 1], which
    // would be past the end.
    if (takes_value && i + 1 == count) {
      status = usage_error(argument + " needs a value");
      return false;
    }
    const bool given = (argument == "--q" && has_q) || (argument == "--damping-ratio" && has_ratio) ||
                       (argument == "--start" && request.has_start) ||
                       (argument == "--final" && request.has_final) ||
                       (argument == "--csv" && request.has_csv);
    if (takes_value && given) {
      status = usage_error(argument + " is given twice");
      return false;
    }
    double number = 0;
    // The CSV file's name is not a number; every other valued option must parse fully, negatives
    // and exponents included.
    if (takes_value && argument != "--csv" && !read_number(arguments[i + 1], number)) {
      status = usage_error(argument + ": not a number: " + message_text(arguments[i + 1]));
      return false;
    }
    if (argument == "--q") {
      has_q = true;
      q = number;
    } else if (argument == "--damping-ratio") {
      has_ratio = true;
      request.damping_ratio = number;
    } else if (argument == "--start") {
      request.has_start = true;
      request.start_hz = number;
    } else if (argument == "--final") {
      request.has_final = true;
      request.final_hz = number;
    } else if (argument == "--csv") {
      request.has_csv = true;
      request.csv = arguments[i + 1];
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      status = usage_error("unknown option " + message_text(argument));
      return false;
    } else {
      // A fourth positional is refused at once, since the array holds three; fewer than three is
      // caught after the loop.
      if (positional_count == 3) {
        status = usage_error("give one profile and two tables");
        return false;
      }
      positional[positional_count++] = argument;
      continue;
    }
    // Skips the value just consumed so it is not seen as an argument of its own.
    ++i;  // the option's value
  }
  if (has_q == has_ratio) {
    status = usage_error("give the damping once: --q Q or --damping-ratio Z");
    return false;
  }
  if (positional_count != 3) {
    status = usage_error("give one profile and two tables");
    return false;
  }
  // zeta = 1 / (2Q); for example Q = 10 gives 0.05. Q = 0.5 gives 1 and Q = 0 gives infinity, and
  // run_sweep_program refuses both.
  if (has_q) request.damping_ratio = 1.0 / (q + q);  // as the dialogue turns Q into a ratio
  request.profile = positional[0];
  request.peak_table = positional[1];
  request.grms_table = positional[2];
  return true;
}

// The largest value seen, with the natural and the excitation frequency it belongs to.
struct Record {
  // NaN means nothing has been offered yet. It is also what the report tests to say that every
  // response was NaN.
  double value = std::nan("");
  double natural_hz = std::nan("");
  double excitation_hz = std::nan("");

  void offer(double candidate, double natural, double excitation) {
    // The first non-NaN candidate is always taken; after that only a strictly larger one is. On a
    // tie the earlier point is kept, and NaN candidates never replace anything.
    if (!std::isnan(value) && !(candidate > value)) return;
    if (std::isnan(candidate)) return;
    value = candidate;
    natural_hz = natural;
    excitation_hz = excitation;
  }
};

// "%g" of a number in the report: 6 significant digits, C locale.
std::string number(double value) {
  char text[32];
  // Six significant digits, so 1234567 prints as "1.23457e+06" and 0.05 as "0.05".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The report: the profile as understood, the grid, the largest response and displacement, and
// the files written.
std::string report(const SweepRequest& request, const std::string& profile_name,
                   const SweepProfile& profile, const NaturalFrequencyGrid& grid,
                   const Record& response, const Record& displacement,
                   const std::array<OutputFile, std::size(SWEEP_OUTPUTS)>& outputs) {
  std::string text = "\n quodrel-sweep 1.2: the response spectrum of a sine sweep\n\n";
  text += " Profile " + profile_name + ", as accelerations (G peak):\n";
  const std::vector<Breakpoint>& points = profile.breakpoints;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Breakpoint& point = points[i];
    char line[160];
    std::snprintf(line, sizeof line, "   line %-4s %7s Hz %7s %-5s = %9s G",
                  (std::to_string(point.line) + ":").c_str(), number(point.frequency_hz).c_str(),
                  number(point.level).c_str(), point.unit->name, number(point.accel_g).c_str());
    text += line;
    // A slope is printed only toward a higher next frequency, never for a step or the last
    // breakpoint. For example, slope 2 prints +12.04 dB/octave, since 20 log10(2) is about 6.02.
    if (i + 1 < points.size() && points[i + 1].frequency_hz > point.frequency_hz) {
      // 20 log10(A2 / A1) per octave of frequency: 20 log10(2) times the slope.
      std::snprintf(line, sizeof line, ", then %+.2f dB/octave", 20 * std::log10(2.0) * point.slope);
      text += line;
    }
    text += "\n";
  }
  if (profile.is_dwell()) text += "   a dwell at one frequency\n";
  const double zeta = request.damping_ratio;
  // Q is shown from the absolute ratio, matching the computation, which also uses |zeta|; zeta =
  // 0.05 shows Q = 10.
  text += "\n Damping ratio " + number(zeta) + " (Q = " + number(1 / (2 * std::fabs(zeta))) +
          "); " + std::to_string(grid.count) +
          (grid.count == 1 ? " natural frequency" : " natural frequencies") + " on the 1/24-octave grid, " +
          number(grid.frequencies_hz[0]) + " to " + number(grid.frequencies_hz[grid.count - 1]) +
          " Hz.\n\n";
  // NaN here means no grid point gave a number. The grid's first frequency tells whether the cause
  // is natural frequencies of 0 or an overflowing transmissibility.
  if (std::isnan(response.value)) {
    text += grid.frequencies_hz[0] == 0
                ? " Every response is NaN: the natural frequencies are 0.\n"
                : " Every response is NaN: the excitation frequencies lie too many decades above the\n"
                  " natural frequencies for the transmissibility to be computed.\n";
  } else {
    text += " Largest response: " + number(response.value) + " G peak at fn = " +
            number(response.natural_hz) + " Hz, driven at " + number(response.excitation_hz) +
            " Hz.\n";
    text += " Largest relative displacement: " + number(displacement.value) + " mm at fn = " +
            number(displacement.natural_hz) + " Hz, driven at " +
            number(displacement.excitation_hz) + " Hz.\n";
  }
  text += "\n Written:";
  for (std::size_t which = 0; which < outputs.size(); ++which) {
    // Outputs not requested (the CSV file without --csv) are left out of the list.
    if (!outputs[which].used) continue;
    text += std::string(which == 0 ? " " : ", ") + shown_output(outputs[which]) +
            " (" + SWEEP_OUTPUTS[which].contents + ")";
  }
  return text + ".\n";
}

// The outputs, the rows and the report, for a profile that was read.
int write_sweep(const SweepRequest& request, const std::string& profile_name,
                const SweepProfile& profile, const ProtectedFiles& protect,
                std::array<OutputFile, std::size(SWEEP_OUTPUTS)>& outputs);

// The sweep once the damping passed: the profile, then its outputs.
int run_sweep(const SweepRequest& request, bool input_was_closed) {
  // Step 1: the profile, whose file no output may be, nor standard output or error, which would
  // add the report to it.
  InputFile input;
  const std::string profile_name = request.profile == "-"
                                       ? "standard input"
                                       : shown_name(request.profile, request.profile.size());
  std::string reason;
  if (!input.open(request.profile, input_was_closed, reason)) {
    return fail(EXIT_TABLE_FAILED, profile_name + ": " + message_text(reason));
  }
  // The profile may not also be an output. Writing the report or a table into it would change the
  // very file being read.
  if (input_is_an_output(input.identity(), "quodrel-sweep", profile_name)) return EXIT_TABLE_FAILED;
  SweepProfile profile;
  ProfileError error;
  const bool read = read_profile(input.text(), profile, error);
  // A read error is checked before the parse result, so an I/O failure is reported as such rather
  // than as the rule it made the text appear to break.
  if (!input.read_error().empty()) {
    return fail(EXIT_TABLE_FAILED, profile_name + ": " + message_text(input.read_error()));
  }
  if (!read) {
    if (error.line == 0) return fail(EXIT_TABLE_FAILED, profile_name + ": " + error.text);
    return fail(EXIT_TABLE_FAILED,
                profile_name + ", line " + std::to_string(error.line) + ": " + error.text);
  }
  ProtectedFiles protect;
  // Registered so that open_output refuses any output that is the profile file itself.
  protect.add(input.identity(), "profile");
  std::array<OutputFile, std::size(SWEEP_OUTPUTS)> outputs;
  try {
    return write_sweep(request, profile_name, profile, protect, outputs);
  } catch (const std::bad_alloc&) {
    // Running out of memory after outputs were opened still gives them up, so no half-made file is
    // kept.
    return fail(EXIT_TABLE_FAILED, std::strerror(ENOMEM), give_up_outputs(outputs));
  }
}

int write_sweep(const SweepRequest& request, const std::string& profile_name,
                const SweepProfile& profile, const ProtectedFiles& protect,
                std::array<OutputFile, std::size(SWEEP_OUTPUTS)>& outputs) {
  // Step 2: the outputs, every one opened and checked before any existing file is emptied, so
  // that a mistake in one name leaves the files of the others as they were.
  const std::string* names[] = {&request.peak_table, &request.grms_table, &request.csv};
  for (std::size_t which = 0; which < outputs.size(); ++which) {
    outputs[which].kind = SWEEP_OUTPUTS[which].kind;
    // Without --csv the CSV slot keeps its kind but is never opened, so it stays unused for later
    // steps and the report.
    if (which >= SWEEP_TABLES && !request.has_csv) continue;
    if (!open_output(outputs, which, *names[which], names[which]->size(), &protect, Emptying::later)) {
      return fail(EXIT_TABLE_FAILED, output_failure(outputs[which]), give_up_outputs(outputs));
    }
  }
  // Existing files are emptied only after all opens succeeded. A bad third name therefore leaves
  // the first two files untouched.
  if (!empty_outputs(outputs)) {
    return fail(EXIT_TABLE_FAILED, output_failure(*failed_output(outputs)), give_up_outputs(outputs));
  }
  OutputFile& csv = outputs[SWEEP_TABLES];
  if (request.has_csv) {
    // The header is copied without its terminating NUL, hence the size minus one.
    char* header = room_for(csv, sizeof SWEEP_CSV_HEADER - 1);
    std::memcpy(header, SWEEP_CSV_HEADER, sizeof SWEEP_CSV_HEADER - 1);
    csv.held_size += sizeof SWEEP_CSV_HEADER - 1;
  }

  // Step 3: a row for each natural frequency of the dialogue's grid.
  const double start = request.has_start ? request.start_hz : profile.first_hz();
  const double final = request.has_final ? request.final_hz : profile.last_hz();
  // The grid runs from the profile's first to its last frequency unless --start or --final
  // overrides an end.
  const NaturalFrequencyGrid grid = build_grid(start, final);
  Record response, displacement;
  const OutputFiles tables(outputs.data(), SWEEP_TABLES);
  for (int i = 0; i < grid.count; ++i) {
    const SweepPoint point = compute_envelope(profile, request.damping_ratio, grid.frequencies_hz[i]);
    const double values[SWEEP_TABLES] = {point.peak_accel_g, point.rms_accel_g};
    // Both tables take the same natural frequency; values[0] goes to the peak table and values[1]
    // to the GRMS table.
    bool written = write_rows(tables, point.natural_frequency_hz, values);
    if (written && request.has_csv) {
      char* row = room_for(csv, SWEEP_CSV_ROW_ROOM);
      if (row != nullptr) csv.held_size += write_sweep_csv_row(point, row);
      written = row != nullptr;
    }
    // After the first failed write the loop stops. Only rows actually written are offered to the
    // records, so the report describes what is on disk.
    if (!written) break;
    response.offer(point.peak_accel_g, point.natural_frequency_hz, point.at_excitation_hz);
    displacement.offer(point.relative_displacement_mm, point.natural_frequency_hz,
                       point.relative_displacement_at_excitation_hz);
  }

  // Step 4: the report, made while the outputs can still be given up (it needs memory), then
  // the outputs whole on disk, or none kept.
  const std::string said = failed_output(outputs) != nullptr
                               ? ""
                               : report(request, profile_name, profile, grid, response, displacement, outputs);
  {
    // Interruptions are held off for this block, so closing and keeping the outputs run to the end
    // together.
    const DeferredInterruptions deferred;
    if (failed_output(outputs) == nullptr) close_outputs(outputs);
    if (failed_output(outputs) == nullptr) keep_outputs(outputs);
  }
  // A failure while writing, closing or keeping gives up every output, so the tables never
  // disagree with each other.
  if (const OutputFile* failed = failed_output(outputs)) {
    return fail(EXIT_TABLE_FAILED, output_failure(*failed), give_up_outputs(outputs));
  }
  StandardOutput output(0);
  std::ostream out(&output);
  // The report goes out only once the files are kept. A standard output failure therefore leaves
  // the written files in place and returns status 3.
  out << said << std::flush;
  if (output.error() != 0) {
    std::fprintf(stderr, "quodrel-sweep: standard output: %s\n", std::strerror(output.error()));
    return EXIT_OUTPUT_FAILED;
  }
  return 0;
}

int run_sweep_program(const ProgramStart& start, int argument_count, const std::string* arguments) {
  int status = 0;
  SweepRequest request;
  if (!read_arguments(argument_count, arguments, request, status)) return status;
  // Refused as the dialogue refuses it, before any file is created.
  if (request.damping_ratio >= 1.0 || std::isinf(request.damping_ratio)) {
    return fail(EXIT_DAMPING_REFUSED, "damping value must be < 1");
  }
  try {
    status = run_sweep(request, start.input_was_closed());
  } catch (const std::bad_alloc&) {
    return fail(EXIT_TABLE_FAILED, std::strerror(ENOMEM));
  }
  // Standard output closed at start is reported only after a successful run, so an earlier error's
  // status takes precedence.
  if (start.output_was_closed() && status == 0) {
    std::fprintf(stderr, "quodrel-sweep: standard output: %s\n", std::strerror(EBADF));
    return EXIT_OUTPUT_FAILED;
  }
  return status;
}

}  // namespace

std::size_t write_sweep_csv_row(const SweepPoint& point, char* out) {
  const double columns[] = {point.natural_frequency_hz, point.peak_accel_g, point.rms_accel_g,
                            point.at_excitation_hz,     point.input_accel_g, point.transmissibility,
                            point.relative_displacement_mm,
                            point.relative_displacement_at_excitation_hz};
  // Eight numbers, seven commas and CR LF fit the 8 * 33 + 2 bytes of SWEEP_CSV_ROW_ROOM when each
  // number with its comma takes at most 33 bytes.
  std::size_t length = 0;
  for (const double column : columns) {
    if (length > 0) out[length++] = ',';
    length += write_shortest(column, out + length);
  }
  out[length++] = '\r';
  out[length++] = '\n';
  return length;
}

// Exposes the command, which is in an unnamed namespace, to the rest of the program by reference.
const Command& SWEEP_COMMAND = SWEEP;

}  // namespace quodrel
