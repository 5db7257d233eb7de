// A sine sweep test profile: breakpoints of the base acceleration over the excitation frequency,
// joined by straight lines on log-log axes.
#ifndef QUODREL_SWEEP_PROFILE_H
#define QUODREL_SWEEP_PROFILE_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace quodrel {

// Standard gravity, g0 = 9.80665 m/s^2, in the units of the profile's levels.
constexpr double STANDARD_GRAVITY_MM_S2 = 9806.65;
constexpr double STANDARD_GRAVITY_IN_S2 = 9.80665 / 0.0254;

// A level's unit: its name in a profile (case-insensitive) and what it is.
struct ProfileUnit {
  const char* name;
  enum class Kind { acceleration, double_amplitude, velocity } kind;
  double gravity;  // g0 in the unit's length per s^2 (for an acceleration, in the unit); 1 for G
};
inline constexpr ProfileUnit PROFILE_UNITS[] = {
    {"g", ProfileUnit::Kind::acceleration, 1.0},
    {"in-da", ProfileUnit::Kind::double_amplitude, STANDARD_GRAVITY_IN_S2},
    {"mm-da", ProfileUnit::Kind::double_amplitude, STANDARD_GRAVITY_MM_S2},
    {"in/s", ProfileUnit::Kind::velocity, STANDARD_GRAVITY_IN_S2},
    {"mm/s", ProfileUnit::Kind::velocity, STANDARD_GRAVITY_MM_S2},
};

// The level as an acceleration in G peak at the frequency: a displacement D (double amplitude,
// peak to peak) gives (D/2)(2 pi f)^2 / g0, a velocity V (peak) V (2 pi f) / g0.
//   to_accel_g(PROFILE_UNITS[1], 0.5, 14) -> 5.01036... (0.5 in double amplitude at 14 Hz)
double to_accel_g(const ProfileUnit& unit, double level, double frequency_hz);

// One line of a profile.
struct Breakpoint {
  double frequency_hz;
  double level;             // as written, in `unit`
  const ProfileUnit* unit;
  double accel_g;           // the level as an acceleration, G peak
  long line;                // in the file, counting every line
  // The segment to the next breakpoint: A(f) = accel_g (f / frequency_hz)^slope, with slope
  // ln(A2 / A1) / ln(f2 / f1); 0 where the next is a step or there is none.
  double slope = 0;
};

constexpr std::size_t MOST_BREAKPOINTS = 10000;
constexpr std::size_t LONGEST_FIELD = 100;  // bytes of a field; a longer one is refused

// The breakpoints in ascending frequency; two with the same frequency are a step. Where every
// breakpoint has one frequency, the profile is a dwell there, at the larger level.
struct SweepProfile {
  std::vector<Breakpoint> breakpoints;

  double first_hz() const { return breakpoints.front().frequency_hz; }
  double last_hz() const { return breakpoints.back().frequency_hz; }
  bool is_dwell() const { return first_hz() == last_hz(); }
};

// A rule a profile breaks, as data for the program to word: the rule, its line (0 for the whole
// file), the text at fault as read, the numbers it concerns, and what may explain a line that
// looks right.
struct ProfileError {
  enum class Rule {
    no_breakpoint,         // the whole file
    empty_field,           // two commas in a row, or one at either end
    long_field,            // a field of more than LONGEST_FIELD bytes
    too_few_fields,        // `field`: the fields there are, joined by blanks
    too_many_fields,       // `field`: the fourth
    bad_frequency,         // `field`: not a finite number above 0
    bad_level,             // `field`: not a finite number above 0
    unknown_unit,          // `field`: the unit as written
    no_acceleration,       // the level is no finite acceleration above 0 at its frequency
    descending,            // `value` Hz below the line before it, at `before` Hz
    third_line,            // a third line at `value` Hz
    frequencies_too_far,   // `value` Hz more than ~300 decades above `before` Hz
    accelerations_too_far, // `value` G more than ~300 decades from `before` G
    too_many_breakpoints,  // more than MOST_BREAKPOINTS
  };
  Rule rule = Rule::no_breakpoint;
  long line = 0;
  std::string field;
  double value = 0, before = 0;
  std::string fields;         // the line's first four fields joined by blanks: what it looked like
  std::string decimal_comma;  // "5,5" where a comma between digits made a field too many, or ""
};

// Reads a profile from text (see AnswerText): per line, `FREQUENCY_HZ LEVEL UNIT` separated by
// blanks and tabs or by one comma, a comment from '#', blank lines ignored, the unit one of
// PROFILE_UNITS in any case. Lines of any length are read in bounded memory. Returns false, with
// the first rule broken, where it is no profile.
bool read_profile(std::istream& text, SweepProfile& profile, ProfileError& error);

}  // namespace quodrel

#endif
