// The table number format in-process, by property and against a slow printf reference over
// seeded random doubles. What only this level shows: every digit of every kind of value.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "number_reference.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {
namespace {

std::string formatted(double x) {
  const TableNumber text = test::format_table_number(x);
  return std::string(text.data(), text.size());
}

struct Case {
  double value;
  const char* text;
};

void expect_all(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(formatted(c->value), c->text) << "value " << c->value;
  }
}

#define EXPECT_CASES(cases) expect_all(std::begin(cases), std::end(cases))

TEST(TableNumber, DocumentedExamples) {
  const Case cases[] = {
      {10, "   1.0000e+001"},      {0.00001, "   1.0000e-005"}, {123456, "   1.2346e+005"},
      {-12.345, "  -1.2345e+001"}, {1e100, "   1.0000e+100"},  {1.03125, "   1.0313e+000"},
  };
  EXPECT_CASES(cases);
}

TEST(TableNumber, TiesRoundHalfUpAwayFromZero) {
  const Case cases[] = {
      {1.03125, "   1.0313e+000"},   // exact tie; printf's "%.4e" gives 1.0312
      {1.40625, "   1.4063e+000"},   // exact tie, odd kept digit
      {-1.03125, "  -1.0313e+000"},  // a negative tie moves away from zero too
      {0.999995, "   9.9999e-001"},  // its 17 digits are 9.9999499999999997: below the tie
  };
  EXPECT_CASES(cases);
}

// The digits are those of the 17-digit form, not of the exact binary value: 100.005 is stored as
// 100.00499999999999545..., whose 17 digits 1.0000500000000000e2 make a tie that rounds up.
TEST(TableNumber, SeventeenDigitsDecideTheSixth) {
  const Case cases[] = {
      {100.005, "   1.0001e+002"},
      {1000.05, "   1.0001e+003"},
      {0.100005, "   1.0001e-001"},
      {1000.15, "   1.0002e+003"},
  };
  EXPECT_CASES(cases);
}

// The digits come from the 17-digit form, rounded again at the sixth: a formatter that rounds the
// exact value once at the sixth digit writes 9.9999e-260 for the first value here, whose exact
// value is just below 9.99995e-260 but whose 17 digits are 9.9999500000000000e-260.
TEST(TableNumber, TheSeventeenDigitFormIsRoundedAgain) {
  const Case cases[] = {
      {9.99995e-260, "   1.0000e-259"},
      {-9.99995e-260, "  -1.0000e-259"},
      {1.00005e-200, "   1.0001e-200"},  // 17 digits 1.0000500000000000e-200: on the tie
      {1.23455e-100, "   1.2345e-100"},  // 17 digits 1.2345499999999999e-100: below
  };
  EXPECT_CASES(cases);
}

TEST(TableNumber, CarriesThroughNinesIntoTheExponent) {
  const Case cases[] = {
      {99999.5, "   1.0000e+005"},   // exact tie carried into a new leading digit
      {9.99995, "   1.0000e+001"},   // stored a hair above the tie
      {-99999.5, "  -1.0000e+005"},
      {1.99995, "   1.9999e+000"},   // stored below the tie: no carry
      {9.99996e-100, "   1.0000e-099"},  // the carry crosses from e-100 to e-099
      {1.299996, "   1.3000e+000"},  // carry stops at the first digit that is not 9
  };
  EXPECT_CASES(cases);
}

TEST(TableNumber, ExponentAlwaysHasThreeDigits) {
  const Case cases[] = {
      {1.0, "   1.0000e+000"},     {0.1, "   1.0000e-001"},
      {1e-5, "   1.0000e-005"},    {1e100, "   1.0000e+100"},
      {1e-300, "   1.0000e-300"},  {DBL_MAX, "   1.7977e+308"},
      {DBL_MIN, "   2.2251e-308"},
  };
  EXPECT_CASES(cases);
}

TEST(TableNumber, Subnormals) {
  const Case cases[] = {
      {std::numeric_limits<double>::denorm_min(), "   4.9407e-324"},
      {1e-320, "   9.9999e-321"},  // stored as 9.99988867182683e-321
      {-std::numeric_limits<double>::denorm_min(), "  -4.9407e-324"},
  };
  EXPECT_CASES(cases);
}

TEST(TableNumber, ZeroHasNoSignAndNegativesTakeOneBlank) {
  const Case cases[] = {
      {0.0, "   0.0000e+000"},      {-0.0, "   0.0000e+000"},
      {-1e-300, "  -1.0000e-300"},  {-DBL_MAX, "  -1.7977e+308"},
  };
  EXPECT_CASES(cases);
}

TEST(TableNumber, ValuesThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {nan, "           NaN"},
      {-nan, "           NaN"},
      {inf, "           Inf"},
      {-inf, "          -Inf"},
  };
  EXPECT_CASES(cases);
}

using test::reference_format;

TEST(TableNumber, MatchesReferenceOnRandomBitPatterns) {
  std::mt19937_64 random(20261211);
  for (int i = 0; i < 200000; ++i) {
    double x;
    const std::uint64_t bits = random();
    std::memcpy(&x, &bits, sizeof x);
    ASSERT_EQ(formatted(x), reference_format(x)) << "bits " << std::hex << bits;
  }
}

// Doubles next to five-digit ties "d.dddd5eE", where a wrong rounding step would show.
TEST(TableNumber, MatchesReferenceNearTies) {
  std::mt19937_64 random(8675309);
  std::uniform_int_distribution<int> mantissa(10000, 99999);
  std::uniform_int_distribution<int> exponent(-320, 305);
  for (int i = 0; i < 50000; ++i) {
    const int m = mantissa(random);
    char tie[40];
    std::snprintf(tie, sizeof tie, "%d.%04d5e%d", m / 10000, m % 10000, exponent(random));
    const double nearest = std::strtod(tie, nullptr);
    for (double x : {nearest, std::nextafter(nearest, 0.0), std::nextafter(nearest, DBL_MAX),
                     -nearest}) {
      ASSERT_EQ(formatted(x), reference_format(x)) << tie;
    }
  }
}

// The number format without a general conversion against the conversion it replaces, over the
// classes where a fast path could go wrong: every power of ten and its neighbours, the carries,
// the sixth-digit ties and near-ties, exact 17-digit ties, subnormals and the extremes, random
// bit patterns, and the values of real runs. Run on Linux and under wine.
class FastAndExact {
 public:
  void check(double x) {
    ++checked_;
    const TableNumber fast = test::format_table_number(x);
    const TableNumber exact = format_table_number_by_conversion(x);
    if (fast != exact && differences_++ < 20) {
      ADD_FAILURE() << std::hexfloat << x << std::defaultfloat << " (" << x << "): "
                    << std::string(fast.data(), fast.size()) << " but the conversion gives "
                    << std::string(exact.data(), exact.size());
    }
  }
  // x and its neighbours, `count` ulps either way, and their negatives.
  void around(double x, int count) {
    double up = x, down = x;
    for (int i = 0; i <= count; ++i) {
      for (const double value : {up, down}) {
        check(value);
        check(-value);
      }
      up = std::nextafter(up, DBL_MAX);
      down = std::nextafter(down, 0.0);
    }
  }
  int differences() const { return differences_; }
  long checked() const { return checked_; }

 private:
  int differences_ = 0;
  long checked_ = 0;
};

TEST(TableNumber, TheFastPathMatchesTheConversionInEveryClass) {
  FastAndExact values;
  std::mt19937_64 random(20261212);
  char text[64];
  // Powers of ten and the carries 9.99995 * 10^n, each with a few hundred neighbours.
  for (int n = -324; n <= 308; ++n) {
    std::snprintf(text, sizeof text, "1e%d", n);
    values.around(std::strtod(text, nullptr), 300);
    std::snprintf(text, sizeof text, "9.99995e%d", n);
    values.around(std::strtod(text, nullptr), 300);
  }
  // Sixth-digit ties and near-ties, at every exponent.
  std::uniform_int_distribution<int> digits(10000, 99999);
  for (int n = -320; n <= 308; ++n) {
    for (int i = 0; i < 40; ++i) {
      const int m = digits(random);
      for (const char* tail : {"5", "4999999999995", "5000000000001", "49999999999999", "50000000000005"}) {
        std::snprintf(text, sizeof text, "%d.%04d%se%d", m / 10000, m % 10000, tail, n);
        values.around(std::strtod(text, nullptr), 3);
      }
    }
  }
  // Exact 17-digit ties: m / 2^j whose exact decimal expansion has 18 significant digits, the
  // last a 5 (m odd), so that the 17-digit rounding itself meets a tie.
  for (int bits = 1; bits <= 53; ++bits) {
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t m = (random() >> (64 - bits)) | 1 | (std::uint64_t{1} << (bits - 1));
      for (int j = 0; j <= 60; ++j) {
        const double significant = std::floor(std::log10(static_cast<double>(m)) + j * std::log10(5.0)) + 1;
        if (significant != 18) continue;
        values.check(std::ldexp(static_cast<double>(m), -j));
      }
    }
  }
  // Subnormals, the smallest normal and the largest.
  values.around(std::numeric_limits<double>::denorm_min(), 2000);
  values.around(DBL_MIN, 300);
  values.around(DBL_MAX, 300);
  for (int i = 0; i < 100000; ++i) {
    double x;
    const std::uint64_t bits = random() & ((std::uint64_t{1} << 52) - 1);  // a subnormal
    std::memcpy(&x, &bits, sizeof x);
    values.check(x);
  }
  for (const double x : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
    values.check(x);
  }
  // Random bit patterns over the whole range.
  for (int i = 0; i < 1000000; ++i) {
    double x;
    const std::uint64_t bits = random();
    std::memcpy(&x, &bits, sizeof x);
    values.check(x);
  }
  // The values of real runs: grid frequencies and responses, over wide ranges of every answer.
  std::uniform_real_distribution<double> unit(0, 1);
  for (int run = 0; run < 300; ++run) {
    SineBaseInput input;
    input.excitation_frequency_hz = std::pow(10.0, -2 + 6 * unit(random));
    input.input_amplitude_g = std::pow(10.0, -3 + 6 * unit(random));
    input.damping_ratio = std::pow(10.0, -4 + 4 * unit(random));
    const NaturalFrequencyGrid grid = build_grid(std::pow(10.0, -3 + 6 * unit(random)), 1e300);
    for (int i = 0; i < grid.count; ++i) {
      const ResponsePoint point = compute_response(input, grid.frequencies_hz[i]);
      values.check(point.natural_frequency_hz);
      values.check(point.peak_accel_g);
      values.check(point.rms_accel_g);
    }
  }
  EXPECT_EQ(values.differences(), 0) << "of " << values.checked() << " values";
  EXPECT_GT(values.checked(), 3000000);
}

}  // namespace
}  // namespace quodrel
