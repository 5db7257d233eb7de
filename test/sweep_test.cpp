// quodrel-sweep's profile and envelope in-process. What only this level shows: the profile's
// rules line by line, the unit conversions, and the envelope against a slow reference in
// extended precision and against a time-domain simulation of the oscillator under a sweep.
#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_text.h"
#include "spectrum/spectrum.h"
#include "sweep/envelope.h"
#include "programs/sweep.h"
#include "sweep/profile.h"

namespace quodrel {
namespace {

// A profile read from bytes, as the command reads them (marks, UTF-16).
bool read(const std::string& bytes, SweepProfile& profile, ProfileError& error) {
  std::istringstream in(bytes);
  AnswerText text(in.rdbuf());
  std::istream stream(&text);
  return read_profile(stream, profile, error);
}

SweepProfile profile_of(const std::string& text) {
  SweepProfile profile;
  ProfileError error;
  EXPECT_TRUE(read(text, profile, error)) << "line " << error.line << ": " << profile_error_text(error);
  return profile;
}

// The levels against values worked out by hand (50 digits, mpmath): (D/2)(2 pi f)^2 / g0 and
// V 2 pi f / g0, with g0 = 9.80665 m/s^2 = 9.80665 / 0.0254 in/s^2.
TEST(SweepProfile, LevelsBecomeAccelerationsAsWorkedOutByHand) {
  struct Case {
    const char* line;
    double accel_g;
  };
  const Case cases[] = {
      {"14 0.5 in-da", 5.01035914918787383540818016283},
      {"20 10 mm-da", 8.05135649877530746490146257886},
      {"100 1 in/s", 1.62739474542643508755693620014},
      {"50 100 mm/s", 3.20353296343786434558452007901},
      {"2000 0.1 IN-DA", 20450.4455068892809608497149503},
      {"7 2.5 G", 2.5},
  };
  for (const Case& c : cases) {
    const SweepProfile profile = profile_of(c.line);
    ASSERT_EQ(profile.breakpoints.size(), 1u) << c.line;
    EXPECT_NEAR(profile.breakpoints[0].accel_g, c.accel_g, 2e-15 * c.accel_g) << c.line;
  }
}

// Blanks and tabs, or one comma with blanks around it, separate the fields; comments, blank
// lines, CR LF, a UTF-8 mark and UTF-16 change nothing; line numbers count every line.
TEST(SweepProfile, TheWaysOfWritingAProfileGiveOneProfile) {
  const std::string plain = "5 0.5 in-da\n14 5 g\n2000 5 g\n";
  const std::string utf16 = [] {
    std::string text = "\xff\xfe";
    for (const char c : std::string("5, 0.5, in-da\r\n14, 5, g\r\n2000, 5, g\r\n")) {
      text += c;
      text += '\0';
    }
    return text;
  }();
  const std::string variants[] = {
      plain,
      "# a test profile\n\n5\t0.5\tin-da   # the low end\n  14,5,G\n2000 ,  5 , g",
      "\xef\xbb\xbf" "5,0.5,in-da\r\n14 , 5 , g\r\n\r\n2000\t5 g\r\n",
      utf16,
  };
  const SweepProfile expected = profile_of(plain);
  for (const std::string& text : variants) {
    const SweepProfile profile = profile_of(text);
    ASSERT_EQ(profile.breakpoints.size(), 3u) << text;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(profile.breakpoints[i].frequency_hz, expected.breakpoints[i].frequency_hz);
      EXPECT_EQ(profile.breakpoints[i].accel_g, expected.breakpoints[i].accel_g);
    }
  }
  const SweepProfile commented = profile_of(variants[1]);
  EXPECT_EQ(commented.breakpoints[0].line, 3);
  EXPECT_EQ(commented.breakpoints[2].line, 5);
  // The slope of a segment of constant displacement is 2 (12 dB/octave), of velocity 1.
  const SweepProfile slopes = profile_of("5 1 in-da\n10 1 in-da\n20 2 mm/s\n40 2 mm/s\n");
  EXPECT_NEAR(slopes.breakpoints[0].slope, 2, 1e-14);
  EXPECT_NEAR(slopes.breakpoints[2].slope, 1, 1e-14);
}

// Every rule a profile can break, with the line and what is wrong.
TEST(SweepProfile, EveryRuleBrokenIsSaidWithItsLine) {
  struct Case {
    std::string text;
    long line;
    std::string error;
  };
  const Case cases[] = {
      {"# header\n20 5 g\n\n14 5 g\n", 4, "14 Hz is below the line before it (20 Hz)"},
      {"5 1 g\n14 5 G's\n", 2, "unknown unit \"G's\"; use g, in-da, mm-da, in/s or mm/s"},
      {"14 5 g\n14 4 g\n14 3 g\n", 3, "a third line at 14 Hz: a step has two"},
      {"5 0.5\n", 1, "expected a frequency in Hz, a level and a unit: `5 0.5`"},
      {"5 0.5 in-da extra # c\n", 1, "only a comment may follow the unit: `extra`"},
      // What looks right but is not: a decimal comma, and a pasted no-break space.
      {"5 0,5 in-da\n", 1,
       "only a comment may follow the unit: `in-da` (a comma separates fields: for the number "
       "`0,5` write a decimal point)"},
      {"5,5 1 g\n", 1,
       "only a comment may follow the unit: `g` (a comma separates fields: for the number `5,5` "
       "write a decimal point)"},
      {"10\xc2\xa0" "1 g\n", 1,
       "expected a frequency in Hz, a level and a unit: `10\xc2\xa0" "1 g` (a no-break space "
       "(U+00A0) is no blank here)"},
      {"10 1\xe2\x80\xaf" "g\n", 1,
       "expected a frequency in Hz, a level and a unit: `10 1\xe2\x80\xaf" "g` (a narrow "
       "no-break space (U+202F) is no blank here)"},
      {",5 1 g\n", 1, "an empty field between commas"},
      // A slope needs the ratios of two lines' frequencies and levels as doubles.
      {"1e-200 1e-200 g\n1e200 1e200 g\n", 2,
       "1e+200 Hz lies more than 300 decades above the line before it (1e-200 Hz): too far to "
       "compute with"},
      {"1 1e-200 g\n2 1e200 g\n", 2,
       "the acceleration, 1e+200 G, lies more than 300 decades from the line before it (1e-200 "
       "G): too far to compute with"},
      {"1 1e200 g\n2 1e-200 g\n", 2,
       "the acceleration, 1e-200 G, lies more than 300 decades from the line before it (1e+200 "
       "G): too far to compute with"},
      {"5,,0.5,g\n", 1, "an empty field between commas"},
      {"5,0.5,g,\n", 1, "an empty field between commas"},
      {"0 1 g\n", 1, "the frequency must be a number above 0: `0`"},
      {"-5 1 g\n", 1, "the frequency must be a number above 0: `-5`"},
      {"inf 1 g\n", 1, "the frequency must be a number above 0: `inf`"},
      {"5Hz 1 g\n", 1, "the frequency must be a number above 0: `5Hz`"},
      {"5 nan g\n", 1, "the level must be a number above 0: `nan`"},
      {"5 1e400 g\n", 1, "the level must be a number above 0: `1e400`"},
      {"1e300 1 in-da\n", 1, "the level is no finite acceleration above 0 at this frequency"},
      {"5 1 g\n" + std::string(200, '7') + " 1 g\n", 2, "a field longer than 100 characters"},
      {"# nothing but comments\n\n", 0, "holds no breakpoint"},
      {"", 0, "holds no breakpoint"},
  };
  for (const Case& c : cases) {
    SweepProfile profile;
    ProfileError error;
    EXPECT_FALSE(read(c.text, profile, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(profile_error_text(error), c.error) << c.text;
  }
  // A comment of any length is no field; a line is read in bounded memory.
  const SweepProfile long_comment = profile_of("5 1 g # " + std::string(1 << 20, 'c') + "\n6 1 g\n");
  EXPECT_EQ(long_comment.breakpoints.size(), 2u);
}

// The slow reference: in extended precision, a dense scan of the excitation frequency over every
// segment, refined by golden-section search around the best point; A(f) interpolated on log-log
// axes from levels converted anew. Independent of the envelope's closed form.
struct Reference {
  struct Point {
    long double frequency_hz, accel_g;
  };
  std::vector<Point> points;

  static long double to_accel(const std::string& unit, long double level, long double f) {
    const long double omega = 2 * 3.141592653589793238462643383279502884L * f;
    if (unit == "g") return level;
    if (unit == "in-da") return level / 2 * omega * omega / (9.80665L / 0.0254L);
    if (unit == "mm-da") return level / 2 * omega * omega / 9806.65L;
    if (unit == "in/s") return level * omega / (9.80665L / 0.0254L);
    return level * omega / 9806.65L;  // mm/s
  }

  // The largest of value(f, A(f)) over the sweep, and where.
  template <typename Value>
  std::pair<long double, long double> largest(Value value) const {
    long double best = value(points[0].frequency_hz, points[0].accel_g), best_at = points[0].frequency_hz;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const Point a = points[i], b = points[i + 1];
      const long double here = value(b.frequency_hz, b.accel_g);
      if (here > best) {
        best = here;
        best_at = b.frequency_hz;
      }
      if (b.frequency_hz == a.frequency_hz) continue;
      const long double slope = std::log(b.accel_g / a.accel_g) / std::log(b.frequency_hz / a.frequency_hz);
      const auto on = [&](long double f) { return value(f, a.accel_g * std::pow(f / a.frequency_hz, slope)); };
      const int steps = 2000;
      const long double ratio = std::pow(b.frequency_hz / a.frequency_hz, 1.0L / steps);
      int best_step = -1;
      long double scanned = -1;
      for (int k = 1; k < steps; ++k) {
        const long double v = on(a.frequency_hz * std::pow(ratio, static_cast<long double>(k)));
        if (v > scanned) {
          scanned = v;
          best_step = k;
        }
      }
      long double low = a.frequency_hz * std::pow(ratio, static_cast<long double>(best_step - 1));
      long double high = a.frequency_hz * std::pow(ratio, static_cast<long double>(best_step + 1));
      const long double golden = (std::sqrt(5.0L) - 1) / 2;
      for (int k = 0; k < 200; ++k) {
        const long double x = high - golden * (high - low), y = low + golden * (high - low);
        if (on(x) > on(y)) {
          high = y;
        } else {
          low = x;
        }
      }
      const long double f = (low + high) / 2;
      if (on(f) > best) {
        best = on(f);
        best_at = f;
      }
    }
    return {best, best_at};
  }
};

// The envelope is the largest response over the whole sweep: against the slow reference, over
// seeded random profiles (steps, steep and flat segments, every unit) and natural frequencies
// below, around and above the profile; the relative displacement likewise. Where the envelope
// says it is reached, the response is its value.
TEST(SweepEnvelope, TheEnvelopeIsTheLargestResponseOverTheSweep) {
  std::mt19937_64 random(23);
  const char* const units[] = {"g", "in-da", "mm-da", "in/s", "mm/s"};
  const double level_scales[] = {3, 0.2, 5, 3, 80};
  std::uniform_real_distribution<double> uniform(0, 1);
  int compared = 0;
  for (int profile_number = 0; profile_number < 60; ++profile_number) {
    // Step 1: a profile, as text and as the reference's points.
    const int count = 1 + static_cast<int>(uniform(random) * 6);
    std::vector<double> frequencies;
    for (int i = 0; i < count; ++i) frequencies.push_back(std::pow(10.0, 0.5 + 3 * uniform(random)));
    std::sort(frequencies.begin(), frequencies.end());
    std::string text;
    Reference reference;
    for (int i = 0; i < count; ++i) {
      const int steps = uniform(random) < 0.2 ? 2 : 1;  // a step: two levels at one frequency
      for (int s = 0; s < steps; ++s) {
        const int unit = static_cast<int>(uniform(random) * 5);
        const double level = level_scales[unit] * std::pow(10.0, uniform(random) * 2 - 1);
        char line[96];
        std::snprintf(line, sizeof line, "%.17g %.17g %s\n", frequencies[i], level, units[unit]);
        text += line;
        reference.points.push_back({frequencies[i], Reference::to_accel(units[unit], level, frequencies[i])});
      }
    }
    const SweepProfile profile = profile_of(text);
    const double zeta = 0.01 + 0.3 * uniform(random);
    // Step 2: natural frequencies below, around and above it.
    for (int k = 0; k < 6; ++k) {
      const double fn = profile.first_hz() * std::pow(profile.last_hz() / profile.first_hz() * 16, uniform(random)) / 4;
      const SweepPoint point = compute_envelope(profile, zeta, fn);
      const long double z = zeta;
      const auto response = [&](long double f, long double accel) {
        const long double x = (f / fn) * (f / fn);
        return accel * std::sqrt((1 + 4 * z * z * x) / ((1 - x) * (1 - x) + 4 * z * z * x));
      };
      const auto displacement = [&](long double f, long double accel) {
        const long double x = (f / fn) * (f / fn);
        const long double omega = 2 * 3.141592653589793238462643383279502884L * fn;
        return accel * 9806.65L / (omega * omega) / std::sqrt((1 - x) * (1 - x) + 4 * z * z * x);
      };
      const auto [peak, peak_at] = reference.largest(response);
      const auto [moved, moved_at] = reference.largest(displacement);
      const std::string where = text + "zeta " + std::to_string(zeta) + ", fn " + std::to_string(fn);
      EXPECT_NEAR(point.peak_accel_g, static_cast<double>(peak), 1e-12 * static_cast<double>(peak)) << where;
      EXPECT_NEAR(point.relative_displacement_mm, static_cast<double>(moved),
                  1e-12 * static_cast<double>(moved)) << where;
      EXPECT_NEAR(response(point.at_excitation_hz, point.input_accel_g), peak, 1e-12 * peak) << where;
      EXPECT_NEAR(point.transmissibility * point.input_accel_g, point.peak_accel_g,
                  1e-14 * point.peak_accel_g) << where;
      EXPECT_EQ(point.rms_accel_g, point.peak_accel_g * RMS_FACTOR) << where;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 360);
}

// A one-line profile is a dwell: the envelope is the dialogue's own response, bit for bit; a
// profile that is only a step dwells at its larger level.
TEST(SweepEnvelope, ADwellIsTheSingleTone) {
  const SweepProfile dwell = profile_of("100 2 g\n");
  const SweepProfile step = profile_of("100 1.5 g\n100 2 g\n");
  SineBaseInput input;
  input.excitation_frequency_hz = 100;
  input.input_amplitude_g = 2;
  for (const double zeta : {0.05, -0.05, 0.0, 0.9}) {
    input.damping_ratio = zeta;
    const NaturalFrequencyGrid grid = build_grid(1, 1e30);
    for (int i = 0; i < grid.count; i += 7) {
      const double fn = grid.frequencies_hz[i];
      const ResponsePoint expected = compute_response(input, fn);
      for (const SweepProfile* profile : {&dwell, &step}) {
        const SweepPoint point = compute_envelope(*profile, zeta, fn);
        EXPECT_EQ(point.peak_accel_g, expected.peak_accel_g) << fn << " Hz, zeta " << zeta;
        EXPECT_EQ(point.rms_accel_g, expected.rms_accel_g) << fn << " Hz, zeta " << zeta;
        EXPECT_EQ(point.at_excitation_hz, 100);
        EXPECT_EQ(point.input_accel_g, 2);
      }
    }
  }
}

// A segment of hundreds of decades holds its stationary points as a short one does: the
// envelope of A = f over 1e-150 to 1e150 Hz equals, at fn = 1 Hz and 1 kHz, that of the same
// line over 1e-3 to 1e6 Hz (the peak lies near fn, the ends far below it), where the slow
// reference has checked it.
TEST(SweepEnvelope, ASegmentOfHundredsOfDecadesHoldsItsPeak) {
  const SweepProfile wide = profile_of("1e-150 1e-150 g\n1e150 1e150 g\n");
  const SweepProfile narrow = profile_of("1e-3 1e-3 g\n1e6 1e6 g\n");
  for (const double fn : {1.0, 1000.0}) {
    const SweepPoint expected = compute_envelope(narrow, 0.05, fn);
    const SweepPoint point = compute_envelope(wide, 0.05, fn);
    EXPECT_NEAR(point.peak_accel_g, expected.peak_accel_g, 1e-12 * expected.peak_accel_g) << fn;
    EXPECT_NEAR(point.at_excitation_hz, expected.at_excitation_hz, 1e-9 * fn) << fn;
    EXPECT_NEAR(point.relative_displacement_mm, expected.relative_displacement_mm,
                1e-12 * expected.relative_displacement_mm) << fn;
  }
}

// Where candidates give the same value, the lowest frequency holds the tie: far above the
// profile, rho^2 underflows, the transmissibility is exactly 1 and the displacement exactly 0 at
// every excitation frequency.
TEST(SweepEnvelope, TheLowestFrequencyHoldsATie) {
  const SweepProfile flat = profile_of("5 1 g\n50 1 g\n50 1 g\n2000 1 g\n");
  const SweepPoint point = compute_envelope(flat, 0.05, 1e300);
  EXPECT_EQ(point.peak_accel_g, 1);
  EXPECT_EQ(point.at_excitation_hz, 5);
  EXPECT_EQ(point.relative_displacement_mm, 0);
  EXPECT_EQ(point.relative_displacement_at_excitation_hz, 5);
}

// Without damping at a step, the input reported is the larger of its two levels; inside a
// segment, the profile's level there.
TEST(SweepEnvelope, WithoutDampingTheLevelAtAStepIsTheLarger) {
  for (const char* text : {"10 1 g\n20 1 g\n20 3 g\n40 3 g\n", "10 3 g\n20 3 g\n20 1 g\n40 1 g\n"}) {
    const SweepProfile step = profile_of(text);
    const SweepPoint at_step = compute_envelope(step, 0, 20);
    EXPECT_EQ(at_step.peak_accel_g, INFINITY) << text;
    EXPECT_EQ(at_step.input_accel_g, 3) << text;
    EXPECT_EQ(compute_envelope(step, 0, 15).input_accel_g, step.breakpoints[0].accel_g) << text;
  }
}

// The bounds of a profile: 10,000 breakpoints and fields of 100 bytes are read, one more of
// either is refused.
TEST(SweepProfile, TheBoundsAreExact) {
  std::string most;
  for (int i = 1; i <= 10000; ++i) most += std::to_string(i) + " 1 g\n";
  EXPECT_EQ(profile_of(most).breakpoints.size(), 10000u);
  SweepProfile profile;
  ProfileError error;
  EXPECT_FALSE(read(most + "10001 1 g\n", profile, error));
  EXPECT_EQ(error.line, 10001);
  EXPECT_EQ(profile_error_text(error), "more than 10,000 breakpoints");
  const std::string field_100 = "5." + std::string(98, '0');
  EXPECT_EQ(profile_of(field_100 + " 1 g\n").breakpoints[0].frequency_hz, 5);
  EXPECT_FALSE(read(field_100 + "0 1 g\n", profile, error));
  EXPECT_EQ(profile_error_text(error), "a field longer than 100 characters");
}

// A row of the CSV file with the longest numbers there are fits its room, byte for byte, with a
// rate and without one; the header names the columns of each.
TEST(SweepCsv, ARowOfTheLongestNumbersFitsItsRoom) {
  const double longest = -2.2250738585072014e-308;  // 24 characters, the most a double takes
  const SweepPoint steady{longest, longest, longest, longest, longest, longest, longest, longest};
  const SweptPoint swept{longest, longest, longest, longest, longest, longest, longest, longest};
  SweepRate rate;
  rate.per_minute = longest;
  for (const bool at_rate : {false, true}) {
    // swept_to_steady is the ratio of two of them (1), sweep_down 0, hz_per_minute nan.
    const SweepRow row{steady, at_rate ? &swept : nullptr, &rate};
    std::vector<char> room(SWEEP_CSV_ROW_ROOM);
    const std::size_t length = write_sweep_csv_row(row, room.data());
    std::string expected;
    const int columns = at_rate ? 13 : 8;
    for (int column = 0; column < columns; ++column) {
      const char* value = !at_rate ? "-2.2250738585072014e-308"
                          : column == 6 ? "1" : column == 11 ? "nan" : column == 12 ? "0"
                                                                         : "-2.2250738585072014e-308";
      expected += std::string(column == 0 ? "" : ",") + value;
    }
    expected += "\r\n";
    ASSERT_LE(length, room.size());
    EXPECT_EQ(std::string(room.data(), length), expected) << at_rate;
  }
  EXPECT_EQ(sweep_csv_header(false),
            "natural_frequency_hz,peak_accel_g,rms_accel_g,at_excitation_hz,input_accel_g,"
            "transmissibility,relative_displacement_mm,relative_displacement_at_excitation_hz\r\n");
  EXPECT_EQ(sweep_csv_header(true),
            "natural_frequency_hz,peak_accel_g,rms_accel_g,at_time_s,at_excitation_hz,"
            "steady_peak_accel_g,swept_to_steady,relative_displacement_mm,"
            "relative_displacement_at_time_s,relative_displacement_at_excitation_hz,"
            "octaves_per_minute,hz_per_minute,sweep_down\r\n");
}

// Without damping, the response and the displacement are infinite at every natural frequency
// the sweep passes (its closed range), and finite outside it.
TEST(SweepEnvelope, WithoutDampingTheSweepPassesInfinity) {
  const SweepProfile profile = profile_of("10 1 g\n100 1 in/s\n1000 3 g\n");
  for (const double fn : {10.0, 55.5, 100.0, 1000.0}) {
    const SweepPoint point = compute_envelope(profile, 0, fn);
    EXPECT_EQ(point.peak_accel_g, INFINITY) << fn;
    EXPECT_EQ(point.relative_displacement_mm, INFINITY) << fn;
    EXPECT_EQ(point.at_excitation_hz, fn);
  }
  for (const double fn : {9.9, 1000.1}) {
    const SweepPoint point = compute_envelope(profile, 0, fn);
    EXPECT_TRUE(std::isfinite(point.peak_accel_g)) << fn;
  }
  EXPECT_TRUE(std::isnan(compute_envelope(profile, 0.05, 0).peak_accel_g));
}

// The oscillator itself, integrated in time (fourth-order Runge-Kutta) under a slow logarithmic
// sweep through one segment of rising acceleration: its largest absolute acceleration comes
// within 1 % of the envelope.
TEST(SweepEnvelope, ATimeDomainSimulationOfASlowSweepReachesTheEnvelope) {
  const SweepProfile profile = profile_of("50 1 g\n200 4 g\n");
  const double fn = 100, zeta = 0.05, omega_n = 2 * 3.14159265358979323846 * fn;
  const double f1 = 50, f2 = 200, duration = 60;  // two octaves in a minute
  const double growth = std::log(f2 / f1) / duration;
  const auto base = [&](double t) {  // the base acceleration, in G
    const double f = f1 * std::exp(growth * t);
    const double phase = 2 * 3.14159265358979323846 * f1 * (std::exp(growth * t) - 1) / growth;
    return profile.breakpoints[0].accel_g * std::pow(f / f1, profile.breakpoints[0].slope) * std::sin(phase);
  };
  // z'' + 2 zeta wn z' + wn^2 z = -a(t): z relative to the base; the absolute acceleration is
  // -(2 zeta wn z' + wn^2 z).
  const auto derivative = [&](double t, double z, double v, double& dz, double& dv) {
    dz = v;
    dv = -base(t) - 2 * zeta * omega_n * v - omega_n * omega_n * z;
  };
  const double dt = 1 / (f2 * 200);
  double z = 0, v = 0, largest = 0;
  for (double t = 0; t < duration; t += dt) {
    double k1z, k1v, k2z, k2v, k3z, k3v, k4z, k4v;
    derivative(t, z, v, k1z, k1v);
    derivative(t + dt / 2, z + dt / 2 * k1z, v + dt / 2 * k1v, k2z, k2v);
    derivative(t + dt / 2, z + dt / 2 * k2z, v + dt / 2 * k2v, k3z, k3v);
    derivative(t + dt, z + dt * k3z, v + dt * k3v, k4z, k4v);
    z += dt / 6 * (k1z + 2 * k2z + 2 * k3z + k4z);
    v += dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    largest = std::max(largest, std::fabs(2 * zeta * omega_n * v + omega_n * omega_n * z));
  }
  const double envelope = compute_envelope(profile, zeta, fn).peak_accel_g;
  EXPECT_NEAR(largest, envelope, 0.01 * envelope);
}

}  // namespace
}  // namespace quodrel
