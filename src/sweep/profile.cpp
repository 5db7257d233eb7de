#include "sweep/profile.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <system_error>

#include "answer_text.h"
#include "csv_text.h"
#include "escaped_text.h"
#include "shown_names.h"

namespace quodrel {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr std::size_t LONGEST_FIELD = 100;  // bytes kept of a field; a longer one is refused

// The fields of one line of a profile, as read.
struct ProfileLine {
  long number = 0;
  std::array<std::string, 4> fields;  // the first four; a line needs three
  int count = 0;                      // every field, also those beyond four
  bool too_long = false;              // a field passed LONGEST_FIELD
  bool empty_field = false;           // two commas in a row, or one at either end
  int decimal_comma = -1;             // a comma between digits follows this field, or -1
};

// Reads the next line's fields: separated by blanks and tabs or by one comma with blanks around
// it, up to a '#' or the line's end. Keeps no more of a line than four fields of LONGEST_FIELD
// bytes. Returns false at the end of the text.
bool read_line(std::streambuf& text, ProfileLine& line) {
  if (text.sgetc() == END_OF_TEXT) return false;
  const long number = line.number + 1;
  line = ProfileLine();
  line.number = number;
  bool in_field = false;
  bool comma_pending = false;  // a comma since the last field: the next field must come
  bool comment = false;
  int previous = END_OF_TEXT;
  int comma_after_digit = -1;  // the field a comma right after a digit ended, or -1
  for (int c = text.sbumpc(); c != END_OF_TEXT && c != '\n'; previous = c, c = text.sbumpc()) {
    if (comment) continue;
    if (c == '#') {
      comment = true;
    } else if (c == ',') {
      if (comma_pending || line.count == 0) line.empty_field = true;
      comma_after_digit = previous >= '0' && previous <= '9' ? line.count - 1 : -1;
      comma_pending = true;
      in_field = false;
    } else if (is_white_space(c)) {
      in_field = false;
      comma_after_digit = -1;
    } else {
      if (!in_field) {
        in_field = true;
        comma_pending = false;
        ++line.count;
        if (comma_after_digit >= 0 && c >= '0' && c <= '9' && line.decimal_comma < 0) {
          line.decimal_comma = comma_after_digit;
        }
        comma_after_digit = -1;
      }
      if (line.count <= 4) {
        std::string& field = line.fields[static_cast<std::size_t>(line.count - 1)];
        if (field.size() < LONGEST_FIELD) {
          field += static_cast<char>(c);
        } else {
          line.too_long = true;
        }
      }
    }
  }
  if (comma_pending) line.empty_field = true;
  return true;
}

// The field as a number above zero, finite; false for anything else. A leading '+' is allowed.
bool positive_number(const std::string& field, double& value) {
  const char* begin = field.data() + (field.size() > 1 && field[0] == '+' ? 1 : 0);
  const char* end = field.data() + field.size();
  const std::from_chars_result read = std::from_chars(begin, end, value);
  return read.ptr == end && read.ec == std::errc() && std::isfinite(value) && value > 0;
}

const ProfileUnit* unit_named(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ProfileUnit& unit : PROFILE_UNITS) {
    if (lower == unit.name) return &unit;
  }
  return nullptr;
}

// The text of a field in a message: escaped, between backticks.
std::string in_backticks(const std::string& field) { return "`" + message_text(field) + "`"; }

bool fail(ProfileError& error, long line, const std::string& text) {
  error = ProfileError{line, text};
  return false;
}

// The breakpoint on a line of three fields, or the rule it breaks.
bool read_breakpoint(const ProfileLine& line, Breakpoint& breakpoint, ProfileError& error) {
  const long number = line.number;
  if (line.empty_field) return fail(error, number, "an empty field between commas");
  if (line.too_long) {
    return fail(error, number, "a field longer than " + std::to_string(LONGEST_FIELD) + " characters");
  }
  if (line.count < 3) {
    std::string fields;
    for (int i = 0; i < line.count; ++i) fields += (i == 0 ? "" : " ") + line.fields[static_cast<std::size_t>(i)];
    return fail(error, number, "expected a frequency in Hz, a level and a unit: " + in_backticks(fields));
  }
  if (line.count > 3) {
    return fail(error, number, "only a comment may follow the unit: " + in_backticks(line.fields[3]));
  }
  if (!positive_number(line.fields[0], breakpoint.frequency_hz)) {
    return fail(error, number, "the frequency must be a number above 0: " + in_backticks(line.fields[0]));
  }
  if (!positive_number(line.fields[1], breakpoint.level)) {
    return fail(error, number, "the level must be a number above 0: " + in_backticks(line.fields[1]));
  }
  breakpoint.unit = unit_named(line.fields[2]);
  if (breakpoint.unit == nullptr) {
    return fail(error, number, "unknown unit \"" + message_text(line.fields[2]) +
                                   "\"; use g, in-da, mm-da, in/s or mm/s");
  }
  breakpoint.accel_g = to_accel_g(*breakpoint.unit, breakpoint.level, breakpoint.frequency_hz);
  if (!std::isfinite(breakpoint.accel_g) || !(breakpoint.accel_g > 0)) {
    return fail(error, number, "the level is no finite acceleration above 0 at this frequency");
  }
  breakpoint.line = number;
  return true;
}

// What may explain a line that breaks a rule although it looks right: a character that looks
// like a blank, or a decimal comma. "" where there is nothing.
std::string note_on(const ProfileLine& line) {
  for (int i = 0; i < line.count && i < 4; ++i) {
    const std::string lookalike = blank_lookalike(line.fields[static_cast<std::size_t>(i)]);
    if (!lookalike.empty()) return " (" + lookalike + " is no blank here)";
  }
  const int comma = line.decimal_comma;
  if (line.count > 3 && comma >= 0 && comma + 1 < 4) {  // the comma made a field too many
    const std::size_t at = static_cast<std::size_t>(comma);
    return " (a comma separates fields: for the number " + in_backticks(line.fields[at] + "," +
           line.fields[at + 1]) + " write a decimal point)";
  }
  return "";
}

// Whether high / low is a finite double of full precision (for high > low > 0: the two lie
// within about 307 decades).
bool computable_ratio(double high, double low) {
  const double ratio = high / low;
  return std::isfinite(ratio) && ratio >= std::numeric_limits<double>::min();
}

}  // namespace

double to_accel_g(const ProfileUnit& unit, double level, double frequency_hz) {
  const double omega = 2.0 * PI * frequency_hz;
  switch (unit.kind) {
    case ProfileUnit::Kind::double_amplitude:
      return level / 2.0 * omega * omega / unit.gravity;
    case ProfileUnit::Kind::velocity:
      return level * omega / unit.gravity;
    case ProfileUnit::Kind::acceleration:
      break;
  }
  return level;
}

bool read_profile(std::istream& text, SweepProfile& profile, ProfileError& error) {
  profile.breakpoints.clear();
  ProfileLine line;
  while (read_line(*text.rdbuf(), line)) {
    if (line.count == 0 && !line.empty_field) continue;  // blank, or a comment alone
    Breakpoint breakpoint{};
    if (!read_breakpoint(line, breakpoint, error)) {
      error.text += note_on(line);
      return false;
    }
    if (!profile.breakpoints.empty()) {
      const double before = profile.last_hz();
      if (breakpoint.frequency_hz < before) {
        return fail(error, line.number, shortest(breakpoint.frequency_hz) +
                                            " Hz is below the line before it (" + shortest(before) + " Hz)");
      }
      const std::size_t count = profile.breakpoints.size();
      if (count >= 2 && breakpoint.frequency_hz == before &&
          profile.breakpoints[count - 2].frequency_hz == before) {
        return fail(error, line.number,
                    "a third line at " + shortest(before) + " Hz: a step has two");
      }
    }
    if (!profile.breakpoints.empty() && breakpoint.frequency_hz > profile.last_hz()) {
      // The slope to it needs the ratios of the frequencies and of the levels as doubles.
      const Breakpoint& before = profile.breakpoints.back();
      if (!computable_ratio(breakpoint.frequency_hz, before.frequency_hz)) {
        return fail(error, line.number, shortest(breakpoint.frequency_hz) +
                                            " Hz lies more than 300 decades above the line before it (" +
                                            shortest(before.frequency_hz) + " Hz): too far to compute with");
      }
      if (!computable_ratio(breakpoint.accel_g, before.accel_g) ||
          !computable_ratio(before.accel_g, breakpoint.accel_g)) {
        return fail(error, line.number, "the acceleration, " + shortest(breakpoint.accel_g) +
                                            " G, lies more than 300 decades from the line before it (" +
                                            shortest(before.accel_g) + " G): too far to compute with");
      }
    }
    if (profile.breakpoints.size() == MOST_BREAKPOINTS) {
      return fail(error, line.number, "more than 10,000 breakpoints");
    }
    profile.breakpoints.push_back(breakpoint);
  }
  if (profile.breakpoints.empty()) return fail(error, 0, "holds no breakpoint");
  std::vector<Breakpoint>& points = profile.breakpoints;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (points[i + 1].frequency_hz > points[i].frequency_hz) {
      points[i].slope = std::log(points[i + 1].accel_g / points[i].accel_g) /
                        std::log(points[i + 1].frequency_hz / points[i].frequency_hz);
    }
  }
  return true;
}

}  // namespace quodrel
