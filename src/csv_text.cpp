/*
 * Writes CSV text: doubles in the shortest form std::to_chars gives that reads back the same, and
 * fields quoted only where they hold a comma, quote or line break.
 */
#include "csv_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quodrel {

std::size_t write_shortest(double value, char* out) {
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();  // "nan", never "-nan"
  return static_cast<std::size_t>(std::to_chars(out, out + SHORTEST_ROOM, value).ptr - out);
}

std::string shortest(double value) {
  char text[SHORTEST_ROOM];
  return std::string(text, write_shortest(value, text));
}

void append_field(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  // For example, the field 2" pipe becomes "2"" pipe": each quote is doubled inside the
  // surrounding quotes.
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';  // doubled
    out += c;
  }
  out += '"';
}

}  // namespace quodrel
