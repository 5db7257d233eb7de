// The text of the programs' CSV files (RFC 4180, C locale): fields quoted where they must be,
// numbers in the shortest form that reads back as the same double.
#ifndef QUODREL_CSV_TEXT_H
#define QUODREL_CSV_TEXT_H

#include <cstddef>
#include <string>

namespace quodrel {

// The shortest text that reads back as the same double: 0.1 -> "0.1", 1e30 -> "1e+30",
// infinity -> "inf", NaN -> "nan". The second form writes it at `out`, which has room for
// SHORTEST_ROOM characters, and returns its length, without allocating.
constexpr std::size_t SHORTEST_ROOM = 32;  // the longest is 24: -2.2250738585072014e-308
std::string shortest(double value);
std::size_t write_shortest(double value, char* out);

// Appends a field as RFC 4180 writes it: in quotes, with quotes doubled, where it holds a comma,
// a quote or a line break.   pk,1.txt -> "pk,1.txt"
void append_field(std::string& out, const std::string& field);

}  // namespace quodrel

#endif
