// The two response tables: plain two-column text files, one row per natural frequency.
//
// A row is format_table_number(frequency), " \t ", format_table_number(value), CR LF:
//   "   1.0000e+001 \t    2.8569e-002\r\n"
// The bytes are the same on every platform: the program writes CR LF itself.
#ifndef QUODREL_TABLES_RESPONSE_TABLE_H
#define QUODREL_TABLES_RESPONSE_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tables/protected_files.h"
#include "tables/table_file.h"

namespace quodrel {

constexpr int TABLE_NUMBER_WIDTH = 14;
constexpr int TABLE_ROW_LENGTH = 2 * TABLE_NUMBER_WIDTH + 3 + 2;  // two numbers, " \t ", CR LF

using TableNumber = std::array<char, TABLE_NUMBER_WIDTH>;

// Scientific notation with five significant digits and a three-digit exponent, right-aligned in
// 14 characters: the digits are those of |x| to 17 significant digits, rounded half-up at the
// sixth. Zero of either sign has no minus sign; values that are not finite give "NaN", "Inf" or
// "-Inf". Locale-independent.
//   10 -> "   1.0000e+001"   -12.345 -> "  -1.2345e+001"   1.03125 -> "   1.0313e+000"
TableNumber format_table_number(double x);
void write_table_number(double x, char* out);  // the same, into the 14 characters at `out`

// The same, by the general 17-digit conversion: what format_table_number falls back on near a
// rounding boundary, and its reference in the tests (about six times slower).
TableNumber format_table_number_by_conversion(double x);

// One output table. Every operation reports failure the same way: it sets `error`, and a table
// whose error is set is given up, never written again. It stays where it was made (its file may
// be guarded).
struct ResponseTable {
  std::string name;                // as typed: of a name too long to open, only its start
  std::uint64_t name_length = 0;   // the whole name's length in bytes
  std::filesystem::path path;      // the name as the system reads it
  TableFile file;                  // open from open_table until close_table
  std::string error;               // why the table failed, e.g. "No space left on device"
  std::array<char, 8192> rows;     // rows not yet written to the file
  std::size_t rows_held = 0;
};

// Creates the named file, or empties it if it exists, as `table`; the name is used whole, as
// typed, and `name_length` is its length where `name` holds only its start. A name that denotes
// standard input, output or error, the file of `other` (the table opened before) or a file in
// `protect`, is refused and the file left as it was: two streams on one file would corrupt it.
// A regular file that is created or emptied is given up if the process is interrupted before
// the table is kept, from the moment it is created. Returns whether the table is open.
bool open_table(ResponseTable& table, const std::string& name, std::uint64_t name_length,
                const ResponseTable* other = nullptr, const ProtectedFiles* protect = nullptr);
inline bool open_table(ResponseTable& table, const std::string& name,
                       const ResponseTable* other = nullptr) {
  return open_table(table, name, name.size(), other);
}

// A run's two tables. Both exist for the whole run, opened or not, so that a failure of either
// gives up both.
struct RunTables {
  ResponseTable peak;  // natural frequency and G peak
  ResponseTable grms;  // natural frequency and GRMS

  // The table that has failed (the peak table first), or nullptr while neither has.
  const ResponseTable* failed() const;
};

// Appends the rows of one grid point to both tables: the natural frequency, formatted once for
// both, with the peak acceleration in the peak table and the RMS acceleration in the GRMS table.
// A table that fails gets no more rows, nor does the GRMS table after the peak table failed.
void write_rows(RunTables& tables, double natural_frequency_hz, double peak_accel_g,
                double rms_accel_g);

// Writes the rows still held to the file; close_table does that too, and then closes the file,
// which stays guarded until it is kept.
void flush_table(ResponseTable& table);
void close_table(ResponseTable& table);

// Both tables written out and closed; where one fails, both are still the run's to give up.
// They stay guarded until keep_tables, which the caller calls within the same
// DeferredInterruptions: a run that an interruption ends leaves both tables whole or neither.
void close_tables(RunTables& tables);
void keep_tables(RunTables& tables);

// Gives up the table of a failed run (see remove_incomplete_file): closes it, and removes or
// empties the file if this run created or emptied it as a regular file.
Removal remove_incomplete_table(ResponseTable& table, std::string& reason);

// Where the table's file really is, where that is not what its name says (a symbolic link leads
// elsewhere): relative to the current folder when it lies inside it. Empty otherwise.
//   link.txt -> target.txt: "target.txt"
std::string real_location(const ResponseTable& table);

}  // namespace quodrel

#endif
