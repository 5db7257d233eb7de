// The grid and the response in-process, against the documented numbers, closed forms and a
// time-domain simulation of the oscillator. What only this level shows: the physics itself.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "number_reference.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {
namespace {

TEST(Grid, RatioIsTheDoubleNearestTheTwentyFourthRootOfTwo) {
  const NaturalFrequencyGrid grid = build_grid(1.0, 2.0);
  EXPECT_EQ(grid.frequencies_hz[1], 1.029302236643492);
}

TEST(Grid, CountsAndLastFrequencies) {
  struct Case {
    double start, final;
    int count;
    double last;  // 0 where no last value is given
  };
  const Case cases[] = {
      {10, 20, 24, 19.430638823072137},  // 20.00000000000002 is the 24th step: above 20
      {10, 2000, 184, 1974.0298565221804},
      {20, 2000, 160, 0},
      {10, 10, 1, 10},  // the start is always there, never compared with the final
      {10, 5, 1, 10},
  };
  for (const Case& c : cases) {
    const NaturalFrequencyGrid grid = build_grid(c.start, c.final);
    EXPECT_EQ(grid.count, c.count) << c.start << " to " << c.final;
    if (c.last != 0) {
      EXPECT_EQ(grid.frequencies_hz[grid.count - 1], c.last) << c.start << " to " << c.final;
    }
  }
}

TEST(Grid, EachStepMultipliesThePreviousStoredValue) {
  const NaturalFrequencyGrid grid = build_grid(10, 2000);
  const double ratio = std::pow(2.0, 1.0 / 24.0);
  for (int i = 1; i < grid.count; ++i) {
    ASSERT_EQ(grid.frequencies_hz[i], grid.frequencies_hz[i - 1] * ratio) << "element " << i;
  }
  EXPECT_EQ(grid.frequencies_hz[24], 20.00000000000002);
}

TEST(Grid, AnElementEqualToTheFinalFrequencyBelongs) {
  const NaturalFrequencyGrid reference = build_grid(10, 2000);
  const NaturalFrequencyGrid grid = build_grid(10, reference.frequencies_hz[5]);
  EXPECT_EQ(grid.count, 6);
}

TEST(Grid, StopsSilentlyAtCapacity) {
  const NaturalFrequencyGrid wide = build_grid(1, 1e30);
  ASSERT_EQ(wide.count, GRID_CAPACITY);
  EXPECT_NEAR(wide.frequencies_hz[GRID_CAPACITY - 1], 3.39e12, 0.01e12);

  const NaturalFrequencyGrid zero = build_grid(0, 0);  // 0 never exceeds 0
  ASSERT_EQ(zero.count, GRID_CAPACITY);
  EXPECT_EQ(zero.frequencies_hz[GRID_CAPACITY - 1], 0.0);

  const NaturalFrequencyGrid negative = build_grid(-10, 5);  // grows ever more negative
  ASSERT_EQ(negative.count, GRID_CAPACITY);
  EXPECT_LT(negative.frequencies_hz[GRID_CAPACITY - 1], -1e13);
}

SineBaseInput excitation(double frequency_hz, double amplitude_g, double damping_ratio) {
  SineBaseInput input;
  input.excitation_frequency_hz = frequency_hz;
  input.input_amplitude_g = amplitude_g;
  input.damping_ratio = damping_ratio;
  return input;
}

TEST(Response, AtResonance) {
  const ResponsePoint point = compute_response(excitation(100, 2, 0.05), 100);
  EXPECT_EQ(point.natural_frequency_hz, 100);
  EXPECT_EQ(point.frequency_ratio, 1.0);
  const double root_101 = std::sqrt(101.0);
  EXPECT_NEAR(point.transmissibility, root_101, 1e-13 * root_101);
  EXPECT_NEAR(point.peak_accel_g, 2 * root_101, 1e-13 * root_101);
  EXPECT_NEAR(point.rms_accel_g, 0.707 * 2 * root_101, 1e-13 * root_101);
  // As the tables print them.
  const TableNumber peak = test::format_table_number(point.peak_accel_g);
  const TableNumber rms = test::format_table_number(point.rms_accel_g);
  EXPECT_EQ(std::string(peak.data(), peak.size()), "   2.0100e+001");
  EXPECT_EQ(std::string(rms.data(), rms.size()), "   1.4211e+001");
}

TEST(Response, NoExcitationFrequencyPassesTheInputThrough) {
  for (double natural_frequency_hz : {1.0, 10.0, 1e6}) {
    const ResponsePoint point = compute_response(excitation(0, 2.5, 0.05), natural_frequency_hz);
    EXPECT_EQ(point.transmissibility, 1.0);
    EXPECT_EQ(point.peak_accel_g, 2.5);
  }
}

TEST(Response, NegativeDampingGivesTheSameResultAsItsMagnitude) {
  for (double natural_frequency_hz : {10.0, 99.0, 100.0, 250.0}) {
    const ResponsePoint positive = compute_response(excitation(100, 2, 0.05), natural_frequency_hz);
    const ResponsePoint negative = compute_response(excitation(100, 2, -0.05), natural_frequency_hz);
    EXPECT_EQ(positive.peak_accel_g, negative.peak_accel_g);
  }
}

TEST(Response, DegenerateInputsFollowIeeeArithmetic) {
  EXPECT_TRUE(std::isnan(compute_response(excitation(100, 2, 0.05), 0).transmissibility));
  EXPECT_TRUE(std::isnan(compute_response(excitation(0, 2, 0.05), 0).transmissibility));
  const ResponsePoint undamped = compute_response(excitation(100, 2, 0), 100);
  EXPECT_EQ(undamped.transmissibility, std::numeric_limits<double>::infinity());
}

// The steady-state peak absolute acceleration of the oscillator, found without the closed form:
// integrate z'' + 2 zeta w z' + w^2 z = -a sin(W t) for the relative motion z (fourth-order
// Runge-Kutta) until the start-up transient has died away, then take the largest
// |x''| = |2 zeta w z' + w^2 z| over the following cycles.
double simulated_peak_accel(double excitation_hz, double amplitude, double damping_ratio,
                            double natural_hz) {
  const double pi = std::acos(-1.0);
  const double w = 2 * pi * natural_hz;
  const double excitation_w = 2 * pi * excitation_hz;
  const double dt = 1.0 / std::max(excitation_hz, natural_hz) / 400;
  const double settle_time = 25.0 / (damping_ratio * w);  // the transient decays as e^(-zeta w t)
  const double measure_time = 20.0 / std::min(excitation_hz, natural_hz);
  auto acceleration = [&](double t, double z, double v) {
    return -amplitude * std::sin(excitation_w * t) - 2 * damping_ratio * w * v - w * w * z;
  };
  double t = 0, z = 0, v = 0, peak = 0;
  while (t < settle_time + measure_time) {
    const double k1z = v, k1v = acceleration(t, z, v);
    const double k2z = v + dt / 2 * k1v, k2v = acceleration(t + dt / 2, z + dt / 2 * k1z, k2z);
    const double k3z = v + dt / 2 * k2v, k3v = acceleration(t + dt / 2, z + dt / 2 * k2z, k3z);
    const double k4z = v + dt * k3v, k4v = acceleration(t + dt, z + dt * k3z, k4z);
    z += dt / 6 * (k1z + 2 * k2z + 2 * k3z + k4z);
    v += dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    t += dt;
    if (t > settle_time) peak = std::max(peak, std::fabs(2 * damping_ratio * w * v + w * w * z));
  }
  return peak;
}

TEST(Response, MatchesATimeDomainSimulationOfTheOscillator) {
  struct Case {
    double natural_hz, damping_ratio;
  };
  const Case cases[] = {
      {10, 0.05},  {50, 0.02}, {90, 0.05}, {100, 0.05},
      {100, 0.2},  {150, 0.1}, {400, 0.05}, {1000, 0.3},
  };
  const double excitation_hz = 100, amplitude_g = 2;
  for (const Case& c : cases) {
    const double computed =
        compute_response(excitation(excitation_hz, amplitude_g, c.damping_ratio), c.natural_hz)
            .peak_accel_g;
    const double simulated =
        simulated_peak_accel(excitation_hz, amplitude_g, c.damping_ratio, c.natural_hz);
    EXPECT_NEAR(simulated, computed, 1e-4 * computed)
        << "fn " << c.natural_hz << " Hz, damping ratio " << c.damping_ratio;
  }
}

// The true resonance peak over the natural frequency, in closed form: at rho*^2 = 2 / (1 + sqrt(1 +
// 8 zeta^2)), T_max = 1 / sqrt(1 - rho*^4), which is about Q + 5/(8Q); the value at fn = fe is
// sqrt(1 + Q^2). The documentation's accuracy table rests on these.
double peak_ratio_squared(double zeta) { return 2 / (1 + std::sqrt(1 + 8 * zeta * zeta)); }
double peak_transmissibility(double zeta) {
  return 1 / std::sqrt(1 - std::pow(peak_ratio_squared(zeta), 2));
}

TEST(Response, TheClosedFormPeakIsTheMaximumOverTheNaturalFrequency) {
  const double excitation_hz = 100;
  for (const double q : {2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
    const SineBaseInput input = excitation(excitation_hz, 1, 1 / (2 * q));
    const auto t = [&](double natural_hz) {
      return compute_response(input, natural_hz).transmissibility;
    };
    // Step 1: a dense scan over a band wide enough for every Q here brackets the maximum.
    const int steps = 200000;
    const double low = excitation_hz / 1.5, high = excitation_hz * 1.5;
    int best = 0;
    for (int i = 1; i <= steps; ++i) {
      if (t(low + (high - low) * i / steps) > t(low + (high - low) * best / steps)) best = i;
    }
    // Step 2: golden-section search within the bracket.
    double a = low + (high - low) * (best - 1) / steps, b = low + (high - low) * (best + 1) / steps;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 100; ++i) {
      const double c = b - golden * (b - a), d = a + golden * (b - a);
      if (t(c) > t(d)) {
        b = d;
      } else {
        a = c;
      }
    }
    const double natural_at_peak = (a + b) / 2;
    const double zeta = 1 / (2 * q);
    EXPECT_NEAR(t(natural_at_peak), peak_transmissibility(zeta), 1e-12 * q) << "Q " << q;
    EXPECT_NEAR(natural_at_peak, excitation_hz / std::sqrt(peak_ratio_squared(zeta)), 1e-4)
        << "Q " << q;
    EXPECT_GT(natural_at_peak, excitation_hz) << "Q " << q;  // just above fn = fe
    EXPECT_NEAR(peak_transmissibility(zeta), q + 5 / (8 * q), 2 / (q * q * q)) << "Q " << q;
    EXPECT_NEAR(t(excitation_hz), std::sqrt(1 + q * q), 1e-12 * q) << "Q " << q;
  }
}

// The remedy: a starting frequency of fe / 2^(k/24) puts fe on the grid (to a few rounding steps
// of the grid's products), and the largest tabulated value then reads sqrt(1 + Q^2), within
// 1 - sqrt(1 + Q^2) / T_max of the true peak: 0.46 % at Q = 5, 0.12 % at Q = 10, 0.001 % at 100.
TEST(Response, ExcitationOnTheGridGivesTheValueAtResonanceAsTheLargest) {
  for (const double excitation_hz : {100.0, 37.5, 1234.5}) {
    for (const double q : {5.0, 10.0, 20.0, 50.0, 100.0}) {
      const SineBaseInput input = excitation(excitation_hz, 1, 1 / (2 * q));
      for (const int k : {24, 72}) {  // fe / 2 and fe / 8
        const NaturalFrequencyGrid grid =
            build_grid(excitation_hz / std::pow(2.0, k / 24.0), 4 * excitation_hz);
        double largest = 0;
        for (int i = 0; i < grid.count; ++i) {
          largest = std::max(largest, compute_response(input, grid.frequencies_hz[i]).peak_accel_g);
        }
        EXPECT_NEAR(largest, std::sqrt(1 + q * q), 1e-12 * q) << excitation_hz << " Hz, Q " << q;
        const double under_read = 1 - largest / peak_transmissibility(1 / (2 * q));
        EXPECT_LT(under_read, 0.005) << excitation_hz << " Hz, Q " << q;
        // (Q + 1/(2Q)) / (Q + 5/(8Q)) is about 1 - 1/(8 Q^2).
        EXPECT_NEAR(under_read, 1 / (8 * q * q), 0.1 / (q * q)) << excitation_hz << " Hz, Q " << q;
      }
    }
  }
}

// The true peak over a range of natural frequencies, against a dense maximisation of the
// program's own response over that range: inside it, below it and above it, with the signs of
// the damping and the amplitude that give the same tables.
TEST(Response, TheTruePeakOverARangeIsTheLargestResponseInIt) {
  struct Case {
    double excitation_hz, amplitude_g, damping_ratio, low_hz, high_hz;
  };
  const Case cases[] = {
      {100, 2, 0.01, 10, 2000},   {100, 2, 0.05, 10, 20},    {100, 2, 0.05, 200, 2000},
      {100, -2, 0.05, 10, 2000},  {100, 2, -0.05, 10, 2000}, {37.5, 0.7, 0.2, 30, 40},
      {100, 1, 0.6, 10, 100},     {1234.5, 3, 0.001, 1000, 1300},
  };
  for (const Case& c : cases) {
    const SineBaseInput input = excitation(c.excitation_hz, c.amplitude_g, c.damping_ratio);
    const auto response = [&](double natural_hz) {
      return std::fabs(compute_response(input, natural_hz).peak_accel_g);
    };
    // A dense geometric scan, refined by golden-section search around its best point.
    const int steps = 400000;
    const double ratio = std::pow(c.high_hz / c.low_hz, 1.0 / steps);
    double best_hz = c.low_hz;
    for (int i = 1; i <= steps; ++i) {
      const double natural_hz = std::min(c.high_hz, c.low_hz * std::pow(ratio, i));
      if (response(natural_hz) > response(best_hz)) best_hz = natural_hz;
    }
    double a = std::max(c.low_hz, best_hz / ratio), b = std::min(c.high_hz, best_hz * ratio);
    for (int i = 0; i < 200; ++i) {
      const double golden = (std::sqrt(5.0) - 1) / 2;
      const double x = b - golden * (b - a), y = a + golden * (b - a);
      if (response(x) > response(y)) {
        b = y;
      } else {
        a = x;
      }
    }
    const double scanned = std::max(response(best_hz), response((a + b) / 2));
    const Peak peak = true_peak(input, c.low_hz, c.high_hz);
    EXPECT_NEAR(peak.accel_g, scanned, 1e-9 * scanned) << c.excitation_hz << " Hz, " << c.low_hz
                                                       << " to " << c.high_hz;
    EXPECT_GE(peak.accel_g, scanned * (1 - 1e-12));
    EXPECT_NEAR(response(peak.at_hz), peak.accel_g, 1e-9 * peak.accel_g);
    EXPECT_TRUE(peak.at_hz >= c.low_hz && peak.at_hz <= c.high_hz);
  }
  // Without damping the peak is infinite where fe lies in the range, and at an end elsewhere.
  const SineBaseInput undamped = excitation(100, 2, 0);
  EXPECT_EQ(true_peak(undamped, 10, 2000).accel_g, std::numeric_limits<double>::infinity());
  EXPECT_EQ(true_peak(undamped, 10, 2000).at_hz, 100);
  EXPECT_EQ(true_peak(undamped, 200, 2000).at_hz, 200);
  EXPECT_EQ(true_peak(excitation(100, 0, 0), 10, 2000).accel_g, 0);
}

// The aligned start is the largest start at or below the given one that puts fe on the grid:
// fe / 2^(k/24), k >= 0 the smallest that is not above; the program's grid from it meets fe to
// within the rounding of its products, and there reads the value at resonance.
TEST(Response, TheAlignedStartPutsTheExcitationOnTheGrid) {
  struct Case {
    double excitation_hz, start_hz;
    int k;
  };
  const Case cases[] = {{100, 10, 80},  {100, 12.5, 72},  {100, 12.6, 72}, {100, 100, 0},
                        {100, 99.99, 1}, {37.5, 1, 126},  {1234.5, 0.01, 406}};
  for (const Case& c : cases) {
    const double start = aligned_start(c.excitation_hz, c.start_hz, 2 * c.excitation_hz);
    EXPECT_EQ(start, c.excitation_hz / std::pow(2.0, c.k / 24.0)) << c.excitation_hz << " from "
                                                                  << c.start_hz;
    EXPECT_LE(start, c.start_hz);
    if (c.k > 0) {
      EXPECT_GT(c.excitation_hz / std::pow(2.0, (c.k - 1) / 24.0), c.start_hz);
    }
    const NaturalFrequencyGrid grid = build_grid(start, 2 * c.excitation_hz);
    ASSERT_GT(grid.count, c.k);
    EXPECT_NEAR(grid.frequencies_hz[c.k], c.excitation_hz, 1e-12 * c.excitation_hz);
    const SineBaseInput input = excitation(c.excitation_hz, 1, 0.01);
    double largest = 0;
    for (int i = 0; i < grid.count; ++i) {
      largest = std::max(largest, compute_response(input, grid.frequencies_hz[i]).peak_accel_g);
    }
    EXPECT_NEAR(largest, std::sqrt(1 + 50.0 * 50.0), 1e-9);  // Q = 50: sqrt(1 + Q^2)
  }
}

// Where the excitation frequency is the final frequency, the grid's step meant to land on it comes
// out a few units in the last place above it, and is dropped (from 2000 / 2^(k/24) for k = 24,
// 48, 96, 128 the grid ended at 1943.06 Hz): the aligned start is lowered until the grid that
// build_grid makes from it holds fe. Over many excitation frequencies and starts, with fe the final
// frequency or inside the range.
TEST(Response, TheAlignedStartsGridHoldsTheExcitationWhereverItIsInTheRange) {
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> log_uniform(-1, 5);
  int lowered = 0;
  for (int i = 0; i < 3000; ++i) {
    const double fe = i < 200 ? 2000 : std::pow(10.0, log_uniform(random));
    const double start = i < 200 ? fe / std::pow(2.0, i / 24.0) : fe / std::pow(10.0, 3 * (log_uniform(random) + 1) / 6);
    const double final = i % 2 == 0 ? fe : fe * (1 + (log_uniform(random) + 1) / 6);
    const double aligned = aligned_start(fe, start, final);
    ASSERT_FALSE(std::isnan(aligned)) << fe << " from " << start << " to " << final;
    EXPECT_LE(aligned, start);
    const NaturalFrequencyGrid grid = build_grid(aligned, final);
    bool held = false;
    for (int j = 0; j < grid.count; ++j) {
      held = held || std::fabs(grid.frequencies_hz[j] - fe) <= 1e-12 * fe;
    }
    EXPECT_TRUE(held) << fe << " Hz from " << aligned << " to " << final;
    const int k = static_cast<int>(std::lround(24 * std::log2(fe / aligned)));
    if (aligned != fe / std::pow(2.0, k / 24.0)) ++lowered;
  }
  EXPECT_GT(lowered, 0) << "no start needed lowering: the cases miss the fault";
  // Where no grid of 1000 points reaches fe, there is no aligned start.
  EXPECT_TRUE(std::isnan(aligned_start(100, 1e-20, 1000)));
}

}  // namespace
}  // namespace quodrel
