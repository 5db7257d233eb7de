// quodrel-sweep: the response spectrum of a sine sweep test profile, exactly, as quodrel's
// response tables and, where asked, one CSV file with every column.
#ifndef QUODREL_PROGRAMS_SWEEP_H
#define QUODREL_PROGRAMS_SWEEP_H

#include <cstddef>
#include <iterator>
#include <string>

#include "csv_text.h"
#include "programs/command.h"
#include "sweep/envelope.h"
#include "sweep/profile.h"

namespace quodrel {

// The CSV file's columns, in order, each its name in the header and its value in a row: the
// header, the rows and a row's room all follow from this one list.
struct SweepColumn {
  const char* name;
  double (*value)(const SweepPoint& point);
};
inline constexpr SweepColumn SWEEP_COLUMNS[] = {
    {"natural_frequency_hz", [](const SweepPoint& p) { return p.natural_frequency_hz; }},
    {"peak_accel_g", [](const SweepPoint& p) { return p.peak_accel_g; }},
    {"rms_accel_g", [](const SweepPoint& p) { return p.rms_accel_g; }},
    {"at_excitation_hz", [](const SweepPoint& p) { return p.at_excitation_hz; }},
    {"input_accel_g", [](const SweepPoint& p) { return p.input_accel_g; }},
    {"transmissibility", [](const SweepPoint& p) { return p.transmissibility; }},
    {"relative_displacement_mm", [](const SweepPoint& p) { return p.relative_displacement_mm; }},
    {"relative_displacement_at_excitation_hz",
     [](const SweepPoint& p) { return p.relative_displacement_at_excitation_hz; }},
};

// The CSV file's first line, with its CR LF.
std::string sweep_csv_header();

// Writes a point as a row of the CSV file (numbers in the shortest form, CR LF) into `out`, which
// has room for SWEEP_CSV_ROW_ROOM bytes; returns its length.
constexpr std::size_t SWEEP_CSV_ROW_ROOM = std::size(SWEEP_COLUMNS) * (SHORTEST_ROOM + 1) + 1;
std::size_t write_sweep_csv_row(const SweepPoint& point, char* out);

// A rule the profile breaks, as a message says it after the file's name and line:
//   "14 Hz is below the line before it (20 Hz)"
std::string profile_error_text(const ProfileError& error);

// The command: quodrel-sweep (--q Q | --damping-ratio Z) [--start HZ] [--final HZ] [--csv FILE]
// PROFILE PEAK_TABLE GRMS_TABLE; --help, --version.
extern const Command SWEEP_COMMAND;

}  // namespace quodrel

#endif
