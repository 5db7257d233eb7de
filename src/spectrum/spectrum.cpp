#include "spectrum/spectrum.h"

#include <algorithm>
#include <cmath>

namespace quodrel {

NaturalFrequencyGrid build_grid(double start_frequency_hz, double final_frequency_hz) {
  const double grid_ratio = std::pow(2.0, GRID_STEP_OCTAVES);
  NaturalFrequencyGrid grid;
  grid.frequencies_hz[0] = start_frequency_hz;  // always present, never compared with the final
  grid.count = 1;
  while (grid.count < GRID_CAPACITY) {
    // Each element multiplies the previous stored one, not start * ratio^i: the rounding of each
    // step decides whether a frequency lands on or just above the final frequency.
    const double next = grid_ratio * grid.frequencies_hz[grid.count - 1];
    if (next > final_frequency_hz) break;
    grid.frequencies_hz[grid.count++] = next;
  }
  return grid;
}

ResponsePoint compute_response(const SineBaseInput& input, double natural_frequency_hz) {
  // T = sqrt((1 + (2 zeta rho)^2) / ((1 - rho^2)^2 + (2 zeta rho)^2)), one rounding per step.
  const double rho = input.excitation_frequency_hz / natural_frequency_hz;
  const double u = 2.0 * (rho * input.damping_ratio);
  const double u2 = std::pow(u, 2.0);
  const double d = std::pow(1.0 - std::pow(rho, 2.0), 2.0);
  const double transmissibility = std::sqrt((u2 + 1.0) / (d + u2));
  const double peak_accel_g = transmissibility * input.input_amplitude_g;
  return ResponsePoint{natural_frequency_hz, rho, transmissibility, peak_accel_g,
                       peak_accel_g * RMS_FACTOR};
}

Peak true_peak(const SineBaseInput& input, double low_hz, double high_hz) {
  const double zeta = std::fabs(input.damping_ratio);
  const double amplitude = std::fabs(input.input_amplitude_g);
  const double s = std::sqrt(1.0 + 8.0 * zeta * zeta);
  const double peak_at_hz = input.excitation_frequency_hz * std::sqrt((1.0 + s) / 2.0);
  if (peak_at_hz >= low_hz && peak_at_hz <= high_hz) {
    // 1 - rho*^4 = (s - 1)(s + 3) / (s + 1)^2, and s - 1 = 8 zeta^2 / (s + 1).
    const double peak_transmissibility =
        (s + 1.0) * std::sqrt(s + 1.0) / (2.0 * std::sqrt(2.0) * zeta * std::sqrt(s + 3.0));
    return Peak{amplitude == 0.0 ? 0.0 : amplitude * peak_transmissibility, peak_at_hz};
  }
  const double at_low = std::fabs(compute_response(input, low_hz).peak_accel_g);
  const double at_high = std::fabs(compute_response(input, high_hz).peak_accel_g);
  return at_high > at_low ? Peak{at_high, high_hz} : Peak{at_low, low_hz};
}

double aligned_start(double excitation_frequency_hz, double start_frequency_hz,
                     double final_frequency_hz) {
  const double fe = excitation_frequency_hz;
  const auto start_for = [&](int k) { return fe / std::pow(2.0, k / 24.0); };
  // Step 1: from an estimate, the smallest k whose start is at or below the given one.
  int k = std::max(0, static_cast<int>(std::floor(24.0 * std::log2(fe / start_frequency_hz))));
  while (start_for(k) > start_frequency_hz) ++k;
  while (k > 0 && start_for(k - 1) <= start_frequency_hz) --k;
  if (k >= GRID_CAPACITY) return std::nan("");
  // Step 2: the grid's element k, each step rounded up a little, can land tens of units in the
  // last place above fe, and so past a final frequency of fe: the start is lowered by as much, and
  // the grid that build_grid makes from it checked.
  const double ratio = std::pow(2.0, GRID_STEP_OCTAVES);
  double start = start_for(k);
  for (int tries = 0; tries < 8; ++tries) {
    const NaturalFrequencyGrid grid = build_grid(start, final_frequency_hz);
    if (k < grid.count && std::fabs(grid.frequencies_hz[k] - fe) <= 1e-12 * fe) return start;
    double element = start;  // element k as the grid makes it, also past the final frequency
    for (int i = 0; i < k; ++i) element = ratio * element;
    if (!(element > final_frequency_hz)) break;
    start = std::nextafter(start * (final_frequency_hz / element), 0.0);
  }
  return std::nan("");
}

}  // namespace quodrel
