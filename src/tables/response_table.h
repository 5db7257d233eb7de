// The response tables: plain two-column text files, one row per natural frequency.
//
// A row is the frequency and the value as format_table_number writes them, " \t " between them
// and CR LF after:
//   "   1.0000e+001 \t    2.8569e-002\r\n"
// The bytes are the same on every platform: the program writes CR LF itself.
#ifndef QUODREL_TABLES_RESPONSE_TABLE_H
#define QUODREL_TABLES_RESPONSE_TABLE_H

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "output_files/output_file.h"
#include "spectrum/spectrum.h"

namespace quodrel {

constexpr int TABLE_NUMBER_WIDTH = 14;
constexpr int TABLE_ROW_LENGTH = 2 * TABLE_NUMBER_WIDTH + 3 + 2;  // two numbers, " \t ", CR LF

using TableNumber = std::array<char, TABLE_NUMBER_WIDTH>;

// Writes x into the 14 characters at `out`: scientific notation with five significant digits and
// a three-digit exponent, right-aligned; the digits are those of |x| to 17 significant digits,
// rounded half-up at the sixth. Zero of either sign has no minus sign; values that are not
// finite give "NaN", "Inf" or "-Inf". Locale-independent.
//   10 -> "   1.0000e+001"   -12.345 -> "  -1.2345e+001"   1.03125 -> "   1.0313e+000"
void format_table_number(double x, char* out);

// The same, by the general 17-digit conversion: what format_table_number falls back on near a
// rounding boundary, and its reference in the tests (about six times slower).
TableNumber format_table_number_by_conversion(double x);

// A response table is an output file whose rows are table rows.
using ResponseTable = OutputFile;

// The response tables of every program, in the order the dialogue asks for their names: what
// each holds beside a natural frequency (the peak response times `factor`), and the words for it.
struct ResponseTableKind {
  const char* role;      // "peak": "the peak table of line 3", the batch's column peak_table
  const char* contents;  // what the sweep's report says it holds: "pk.txt (G peak)"
  const char* prompt;    // the dialogue's question for its name
  const char* column;    // the dialogue's summary: "pk.txt:  natural frequency (Hz)   accel (G peak) "
  double factor;         // the value is peak_accel_g times this: the same double as the point's
};
inline constexpr ResponseTableKind RESPONSE_TABLES[] = {
    {"peak", "G peak", "\n\n Enter the output filename for peak G response: \n", "accel (G peak) ", 1.0},
    {"GRMS", "GRMS", "\n\n Enter the output filename for GRMS response: \n", "accel (GRMS)   ",
     RMS_FACTOR},
};
constexpr std::size_t TABLE_COUNT = std::size(RESPONSE_TABLES);

// Appends one row to each table (RESPONSE_TABLES, in order): the natural frequency, formatted
// once for all of them, " \t ", the table's value (peak_accel_g times its factor), CR LF.
// Returns false, and writes no more rows, where a table has failed.
// Inline: it is the program's inner loop.
inline bool write_rows(OutputFiles tables, double natural_frequency_hz, double peak_accel_g) {
  const auto end_row = [](ResponseTable& table, char* row, double value) {
    format_table_number(value, row + TABLE_NUMBER_WIDTH + 3);
    std::memcpy(row + 2 * TABLE_NUMBER_WIDTH + 3, "\r\n", 2);
    table.held_size += TABLE_ROW_LENGTH;
  };
  ResponseTable* table = tables.begin();
  char* const first = room_for(*table, TABLE_ROW_LENGTH);
  if (first == nullptr) return false;
  format_table_number(natural_frequency_hz, first);
  std::memcpy(first + TABLE_NUMBER_WIDTH, " \t ", 3);
  const ResponseTableKind* kind = RESPONSE_TABLES;
  end_row(*table, first, peak_accel_g * kind->factor);
  while (++table != tables.end()) {
    char* const row = room_for(*table, TABLE_ROW_LENGTH);
    if (row == nullptr) return false;
    std::memcpy(row, first, TABLE_NUMBER_WIDTH + 3);
    end_row(*table, row, peak_accel_g * (++kind)->factor);
  }
  return true;
}

}  // namespace quodrel

#endif
