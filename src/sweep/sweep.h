// quodrel-sweep: the response spectrum of a sine sweep test profile, exactly, as quodrel's two
// tables and, where asked, one CSV file with every column.
#ifndef QUODREL_SWEEP_SWEEP_H
#define QUODREL_SWEEP_SWEEP_H

#include <iterator>
#include <string>

#include "command_line.h"
#include "sweep/envelope.h"

namespace quodrel {

// The outputs of a sweep, in the order of the command line: the two tables, then the CSV file
// that --csv names (left out without it). What each is, and the report's words for it.
struct SweepOutput {
  const char* kind;      // in messages: "The incomplete table pk.txt was removed."
  const char* role;      // "the peak table of the sweep"
  const char* contents;  // in the report: "pk.txt (G peak)"
};
inline constexpr SweepOutput SWEEP_OUTPUTS[] = {
    {"table", "peak", "G peak"},
    {"table", "GRMS", "GRMS"},
    {"CSV file", "CSV", "every column"},
};
constexpr std::size_t SWEEP_TABLES = 2;  // the first outputs are tables, written by write_rows

// The CSV file's first line.
constexpr char SWEEP_CSV_HEADER[] =
    "natural_frequency_hz,peak_accel_g,rms_accel_g,at_excitation_hz,input_accel_g,"
    "transmissibility,relative_displacement_mm,relative_displacement_at_excitation_hz\r\n";

// Writes a point as a row of the CSV file (numbers in the shortest form, CR LF) into `out`, which
// has room for SWEEP_CSV_ROW_ROOM bytes; returns its length.
constexpr std::size_t SWEEP_CSV_ROW_ROOM = 8 * 33 + 2;
std::size_t write_sweep_csv_row(const SweepPoint& point, char* out);

// The command: quodrel-sweep (--q Q | --damping-ratio Z) [--start HZ] [--final HZ] [--csv FILE]
// PROFILE PEAK_TABLE GRMS_TABLE; --help, --version.
extern const Command& SWEEP_COMMAND;

}  // namespace quodrel

#endif
