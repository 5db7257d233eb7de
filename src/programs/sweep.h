// quodrel-sweep: the response spectrum of a sine sweep test profile, exactly, as quodrel's
// response tables and, where asked, one CSV file with every column: the steady-state envelope, or
// with a rate the response the sweep really produces.
#ifndef QUODREL_PROGRAMS_SWEEP_H
#define QUODREL_PROGRAMS_SWEEP_H

#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>

#include "csv_text.h"
#include "programs/command.h"
#include "sweep/envelope.h"
#include "sweep/profile.h"
#include "sweep/swept.h"

namespace quodrel {

// A row of the CSV file: the steady-state envelope at a natural frequency, and where the sweep
// runs at a rate, its swept response and the rate.
struct SweepRow {
  const SweepPoint& steady;
  const SweptPoint* swept;  // nullptr without a rate
  const SweepRate* rate;    // nullptr without a rate
};

// The CSV file's columns, in order, each its name in the header and its value in a row, and
// whether it is written without a rate (steady), with one (swept), or always: the header, the
// rows and a row's room follow from this one list.
struct SweepColumn {
  enum class Runs { steady, swept, always };
  const char* name;
  Runs runs;
  double (*value)(const SweepRow& row);
};
using Runs = SweepColumn::Runs;
inline constexpr SweepColumn SWEEP_COLUMNS[] = {
    {"natural_frequency_hz", Runs::always, [](const SweepRow& r) { return r.steady.natural_frequency_hz; }},
    {"peak_accel_g", Runs::always,
     [](const SweepRow& r) { return r.swept ? r.swept->peak_accel_g : r.steady.peak_accel_g; }},
    {"rms_accel_g", Runs::always,
     [](const SweepRow& r) { return r.swept ? r.swept->rms_accel_g : r.steady.rms_accel_g; }},
    {"at_time_s", Runs::swept, [](const SweepRow& r) { return r.swept->at_time_s; }},
    {"at_excitation_hz", Runs::always,
     [](const SweepRow& r) { return r.swept ? r.swept->at_excitation_hz : r.steady.at_excitation_hz; }},
    {"input_accel_g", Runs::steady, [](const SweepRow& r) { return r.steady.input_accel_g; }},
    {"transmissibility", Runs::steady, [](const SweepRow& r) { return r.steady.transmissibility; }},
    {"steady_peak_accel_g", Runs::swept, [](const SweepRow& r) { return r.steady.peak_accel_g; }},
    {"swept_to_steady", Runs::swept,
     [](const SweepRow& r) { return r.swept->peak_accel_g / r.steady.peak_accel_g; }},
    {"relative_displacement_mm", Runs::always,
     [](const SweepRow& r) {
       return r.swept ? r.swept->relative_displacement_mm : r.steady.relative_displacement_mm;
     }},
    {"relative_displacement_at_time_s", Runs::swept,
     [](const SweepRow& r) { return r.swept->relative_displacement_at_time_s; }},
    {"relative_displacement_at_excitation_hz", Runs::always,
     [](const SweepRow& r) {
       return r.swept ? r.swept->relative_displacement_at_excitation_hz
                      : r.steady.relative_displacement_at_excitation_hz;
     }},
    {"octaves_per_minute", Runs::swept,
     [](const SweepRow& r) {
       return r.rate->law == SweepRate::Law::octaves_per_minute ? r.rate->per_minute : std::nan("");
     }},
    {"hz_per_minute", Runs::swept,
     [](const SweepRow& r) {
       return r.rate->law == SweepRate::Law::hz_per_minute ? r.rate->per_minute : std::nan("");
     }},
    {"sweep_down", Runs::swept, [](const SweepRow& r) { return r.rate->down ? 1.0 : 0.0; }},
};

// The CSV file's first line, with its CR LF: the columns of a sweep at a rate or without one.
std::string sweep_csv_header(bool swept);

// Writes a row of the CSV file (numbers in the shortest form, CR LF) into `out`, which has room
// for SWEEP_CSV_ROW_ROOM bytes; returns its length.
constexpr std::size_t SWEEP_CSV_ROW_ROOM = std::size(SWEEP_COLUMNS) * (SHORTEST_ROOM + 1) + 1;
std::size_t write_sweep_csv_row(const SweepRow& row, char* out);

// A rule the profile breaks, as a message says it after the file's name and line:
//   "14 Hz is below the line before it (20 Hz)"
std::string profile_error_text(const ProfileError& error);

// The command: quodrel-sweep (--q Q | --damping-ratio Z) [--octaves-per-minute R |
// --hz-per-minute H [--down]] [--start HZ] [--final HZ] [--csv FILE] PROFILE PEAK_TABLE
// GRMS_TABLE; --help, --version.
extern const Command SWEEP_COMMAND;

}  // namespace quodrel

#endif
