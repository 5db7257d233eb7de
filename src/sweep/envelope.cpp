#include "sweep/envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "spectrum/largest.h"
#include "spectrum/spectrum.h"

namespace quodrel {

namespace {

constexpr double PI = 3.14159265358979323846;

// A polynomial in x, a[0] + a[1] x + a[2] x^2 + a[3] x^3.
using Cubic = std::array<double, 4>;

double value_at(const Cubic& a, double x) { return ((a[3] * x + a[2]) * x + a[1]) * x + a[0]; }
double slope_at(const Cubic& a, double x) { return (3 * a[3] * x + 2 * a[2]) * x + a[1]; }

// The root of `a` in (low, high), where it is above zero at low and below at high: Newton's
// steps, kept inside the bracket by bisection. Far from the root, on a bracket of hundreds of
// decades, a step may only halve x: enough steps for that too.
double falling_root(const Cubic& a, double low, double high) {
  double x = 0.5 * (low + high);
  for (int step = 0; step < 4000; ++step) {
    const double value = value_at(a, x);
    if (value > 0) {
      low = x;
    } else if (value < 0) {
      high = x;
    } else {
      return x;
    }
    double next = x - value / slope_at(a, x);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (std::fabs(next - x) <= 1e-16 * x || next == low || next == high) return next;
    x = next;
  }
  return x;
}

// The roots of `a` in (low, high) where it falls through zero, ascending, into `roots` (room for
// two): at most two, found between its turning points. Returns their count.
int falling_roots(const Cubic& a, double low, double high, double* roots) {
  // The turning points: roots of 3 a3 x^2 + 2 a2 x + a1, in the stable form.
  double turns[2];
  int turn_count = 0;
  const double qa = 3 * a[3], qb = 2 * a[2], qc = a[1];
  if (qa == 0) {
    if (qb != 0) turns[turn_count++] = -qc / qb;
  } else {
    const double discriminant = qb * qb - 4 * qa * qc;
    if (discriminant >= 0) {
      const double q = -0.5 * (qb + std::copysign(std::sqrt(discriminant), qb));
      turns[turn_count++] = q / qa;
      if (q != 0) turns[turn_count++] = qc / q;
    }
  }
  if (turn_count == 2 && turns[0] > turns[1]) std::swap(turns[0], turns[1]);
  double ends[4] = {low};
  int end_count = 1;
  for (int i = 0; i < turn_count; ++i) {
    if (turns[i] > low && turns[i] < high) ends[end_count++] = turns[i];
  }
  ends[end_count++] = high;
  int count = 0;
  for (int i = 0; i + 1 < end_count; ++i) {
    if (value_at(a, ends[i]) > 0 && value_at(a, ends[i + 1]) < 0) {
      roots[count++] = falling_root(a, ends[i], ends[i + 1]);
    }
  }
  return count;
}

// The profile's acceleration at f, on the segment from `from` (f between its two frequencies);
// through logarithms where the power alone would overflow or underflow.
double accel_on_segment(const Breakpoint& from, double frequency_hz) {
  const double ratio = frequency_hz / from.frequency_hz;
  const double power = std::pow(ratio, from.slope);
  if (std::isfinite(power) && power >= std::numeric_limits<double>::min()) return from.accel_g * power;
  return std::exp(std::log(from.accel_g) + from.slope * std::log(ratio));
}

}  // namespace

double relative_displacement_mm(double accel_g, double excitation_hz, double damping_ratio,
                                double natural_frequency_hz) {
  const double rho = excitation_hz / natural_frequency_hz;
  const double u = 2.0 * (rho * damping_ratio);
  const double omega = 2.0 * PI * natural_frequency_hz;
  const double denominator = std::sqrt(std::pow(1.0 - rho * rho, 2.0) + u * u);
  return accel_g * STANDARD_GRAVITY_MM_S2 / (omega * omega) / denominator;
}

SweepPoint compute_envelope(const SweepProfile& profile, double damping_ratio,
                            double natural_frequency_hz) {
  const double fn = natural_frequency_hz;
  const double fn_size = std::fabs(fn);
  const std::vector<Breakpoint>& points = profile.breakpoints;
  // The candidates are offered in ascending frequency: the lowest holds a tie.
  Largest response, displacement;
  double response_input_accel_g = std::numeric_limits<double>::quiet_NaN();
  double response_transmissibility = std::numeric_limits<double>::quiet_NaN();
  SineBaseInput input;
  input.damping_ratio = damping_ratio;
  const auto offer = [&](double frequency_hz, double accel_g) {
    input.excitation_frequency_hz = frequency_hz;
    input.input_amplitude_g = accel_g;
    const ResponsePoint point = compute_response(input, fn);
    if (response.offer(point.peak_accel_g, frequency_hz)) {
      response_input_accel_g = accel_g;
      response_transmissibility = point.transmissibility;
    }
    displacement.offer(relative_displacement_mm(accel_g, frequency_hz, damping_ratio, fn),
                       frequency_hz);
  };

  // Without damping, the response is infinite at fn itself wherever the sweep passes it.
  if (damping_ratio == 0 && fn_size >= profile.first_hz() && fn_size <= profile.last_hz()) {
    const double infinity = std::numeric_limits<double>::infinity();
    double accel_g = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Breakpoint& from = points[i];
      if (from.frequency_hz == fn_size) accel_g = std::max(accel_g, from.accel_g);
      if (i + 1 < points.size() && fn_size > from.frequency_hz && fn_size < points[i + 1].frequency_hz) {
        accel_g = accel_on_segment(from, fn_size);
      }
    }
    return SweepPoint{fn, infinity, infinity, fn_size, accel_g, infinity, infinity, fn_size};
  }

  // In x = (f / fn)^2 the response's square is x^n (1 + c x) / ((1 - x)^2 + c x), c = 4 zeta^2,
  // on a segment where A ~ f^n: its stationary points are the roots of the cubic
  //   c (n - 1) x^3 + (n (c - 1)^2 - 2) x^2 + 2 (n (c - 1) + 1) x + n,
  // its maxima where that falls through zero. The displacement's square is x^n / ((1 - x)^2 +
  // c x): (n - 2) x^2 + (n - 1)(c - 2) x + n.
  const double c = 4 * damping_ratio * damping_ratio;
  const bool search = fn_size > 0 && std::isfinite(fn_size);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Breakpoint& from = points[i];
    offer(from.frequency_hz, from.accel_g);
    if (!search || i + 1 == points.size() || points[i + 1].frequency_hz == from.frequency_hz) continue;
    const double n = from.slope;
    const double low_ratio = from.frequency_hz / fn_size, high_ratio = points[i + 1].frequency_hz / fn_size;
    const double low = low_ratio * low_ratio, high = high_ratio * high_ratio;
    const Cubic response_cubic = {n, 2 * (n * (c - 1) + 1), n * (c - 1) * (c - 1) - 2, c * (n - 1)};
    const Cubic displacement_quadratic = {n, (n - 1) * (c - 2), n - 2, 0};
    // Candidates in ascending frequency, the response's and the displacement's merged.
    double response_roots[2], displacement_roots[2], candidates[4];
    const int response_count = falling_roots(response_cubic, low, high, response_roots);
    const int displacement_count = falling_roots(displacement_quadratic, low, high, displacement_roots);
    const double* const candidates_end =
        std::merge(response_roots, response_roots + response_count, displacement_roots,
                   displacement_roots + displacement_count, candidates);
    const int count = static_cast<int>(candidates_end - candidates);
    for (int k = 0; k < count; ++k) {
      const double frequency_hz = fn_size * std::sqrt(candidates[k]);
      offer(frequency_hz, accel_on_segment(from, frequency_hz));
    }
  }
  return SweepPoint{fn,
                    response.value,
                    response.value * RMS_FACTOR,
                    response.at_hz,
                    response_input_accel_g,
                    response_transmissibility,
                    displacement.value,
                    displacement.at_hz};
}

}  // namespace quodrel
