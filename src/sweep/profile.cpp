#include "sweep/profile.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <system_error>

#include "answer_text.h"
#include "csv_text.h"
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
  for (int c = text.sbumpc(); c != END_OF_TEXT && c != '\n'; c = text.sbumpc()) {
    if (comment) continue;
    if (c == '#') {
      comment = true;
    } else if (c == ',') {
      if (comma_pending || line.count == 0) line.empty_field = true;
      comma_pending = true;
      in_field = false;
    } else if (is_white_space(c)) {
      in_field = false;
    } else {
      if (!in_field) {
        in_field = true;
        comma_pending = false;
        ++line.count;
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
    if (!read_breakpoint(line, breakpoint, error)) return false;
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
