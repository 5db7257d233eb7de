#include "sweep/profile.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <system_error>

#include "answer_text.h"

namespace quodrel {

namespace {

constexpr double PI = 3.14159265358979323846;
using Rule = ProfileError::Rule;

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

bool fail(ProfileError& error, Rule rule, long line, const std::string& field = "",
          double value = 0, double before = 0) {
  error.rule = rule;
  error.line = line;
  error.field = field;
  error.value = value;
  error.before = before;
  return false;
}

// The breakpoint on a line of three fields, or the rule it breaks.
bool read_breakpoint(const ProfileLine& line, Breakpoint& breakpoint, ProfileError& error) {
  const long number = line.number;
  if (line.empty_field) return fail(error, Rule::empty_field, number);
  if (line.too_long) return fail(error, Rule::long_field, number);
  if (line.count < 3) return fail(error, Rule::too_few_fields, number, error.fields);
  if (line.count > 3) return fail(error, Rule::too_many_fields, number, line.fields[3]);
  if (!positive_number(line.fields[0], breakpoint.frequency_hz)) {
    return fail(error, Rule::bad_frequency, number, line.fields[0]);
  }
  if (!positive_number(line.fields[1], breakpoint.level)) {
    return fail(error, Rule::bad_level, number, line.fields[1]);
  }
  breakpoint.unit = unit_named(line.fields[2]);
  if (breakpoint.unit == nullptr) return fail(error, Rule::unknown_unit, number, line.fields[2]);
  breakpoint.accel_g = to_accel_g(*breakpoint.unit, breakpoint.level, breakpoint.frequency_hz);
  if (!std::isfinite(breakpoint.accel_g) || !(breakpoint.accel_g > 0)) {
    return fail(error, Rule::no_acceleration, number);
  }
  breakpoint.line = number;
  return true;
}

// What the line looked like, for a message that explains a rule broken by what looks right:
// the fields joined by blanks, and a decimal comma that made a field too many.
void note_line(const ProfileLine& line, ProfileError& error) {
  error.fields.clear();
  for (int i = 0; i < line.count && i < 4; ++i) {
    error.fields += (i == 0 ? "" : " ") + line.fields[static_cast<std::size_t>(i)];
  }
  const int comma = line.decimal_comma;
  error.decimal_comma.clear();
  if (line.count > 3 && comma >= 0 && comma + 1 < 4) {
    const std::size_t at = static_cast<std::size_t>(comma);
    error.decimal_comma = line.fields[at] + "," + line.fields[at + 1];
  }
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
  return level / unit.gravity;  // exactly the level for G
}

bool read_profile(std::istream& text, SweepProfile& profile, ProfileError& error) {
  profile.breakpoints.clear();
  error = ProfileError();
  ProfileLine line;
  while (read_line(*text.rdbuf(), line)) {
    if (line.count == 0 && !line.empty_field) continue;  // blank, or a comment alone
    note_line(line, error);
    Breakpoint breakpoint{};
    if (!read_breakpoint(line, breakpoint, error)) return false;
    if (!profile.breakpoints.empty()) {
      const Breakpoint& before = profile.breakpoints.back();
      const double f = breakpoint.frequency_hz, before_hz = before.frequency_hz;
      if (f < before_hz) return fail(error, Rule::descending, line.number, "", f, before_hz);
      const std::size_t count = profile.breakpoints.size();
      if (count >= 2 && f == before_hz && profile.breakpoints[count - 2].frequency_hz == before_hz) {
        return fail(error, Rule::third_line, line.number, "", f);
      }
      // The slope to it needs the ratios of the frequencies and of the levels as doubles.
      if (f > before_hz && !computable_ratio(f, before_hz)) {
        return fail(error, Rule::frequencies_too_far, line.number, "", f, before_hz);
      }
      if (f > before_hz && (!computable_ratio(breakpoint.accel_g, before.accel_g) ||
                            !computable_ratio(before.accel_g, breakpoint.accel_g))) {
        return fail(error, Rule::accelerations_too_far, line.number, "", breakpoint.accel_g,
                    before.accel_g);
      }
    }
    if (profile.breakpoints.size() == MOST_BREAKPOINTS) {
      return fail(error, Rule::too_many_breakpoints, line.number);
    }
    profile.breakpoints.push_back(breakpoint);
  }
  if (profile.breakpoints.empty()) {
    error = ProfileError();
    return fail(error, Rule::no_breakpoint, 0);
  }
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
