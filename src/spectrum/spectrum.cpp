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
  const double zeta = input.damping_ratio;
  const double amplitude = std::fabs(input.input_amplitude_g);
  const double peak_ratio_squared = 2.0 / (1.0 + std::sqrt(1.0 + 8.0 * zeta * zeta));
  const double peak_at_hz = input.excitation_frequency_hz / std::sqrt(peak_ratio_squared);
  if (peak_at_hz >= low_hz && peak_at_hz <= high_hz) {
    const double peak_transmissibility =
        1.0 / std::sqrt(1.0 - peak_ratio_squared * peak_ratio_squared);  // inf without damping
    return Peak{amplitude == 0.0 ? 0.0 : amplitude * peak_transmissibility, peak_at_hz};
  }
  const double at_low = std::fabs(compute_response(input, low_hz).peak_accel_g);
  const double at_high = std::fabs(compute_response(input, high_hz).peak_accel_g);
  return at_high > at_low ? Peak{at_high, high_hz} : Peak{at_low, low_hz};
}

double aligned_start(double excitation_frequency_hz, double start_frequency_hz) {
  const auto start_for = [&](int k) {
    return excitation_frequency_hz / std::pow(2.0, k / 24.0);
  };
  // From an estimate, the smallest k whose start is at or below the given one.
  int k = std::max(0, static_cast<int>(std::floor(
                          24.0 * std::log2(excitation_frequency_hz / start_frequency_hz))));
  while (start_for(k) > start_frequency_hz) ++k;
  while (k > 0 && start_for(k - 1) <= start_frequency_hz) --k;
  return start_for(k);
}

}  // namespace quodrel
