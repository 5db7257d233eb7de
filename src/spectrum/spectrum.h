// The natural-frequency grid and the sine base-input response of one oscillator.
#ifndef QUODREL_SPECTRUM_SPECTRUM_H
#define QUODREL_SPECTRUM_SPECTRUM_H

#include <array>

namespace quodrel {

// The run's parameters. Every field is zero until the dialogue sets it.
struct SineBaseInput {
  double excitation_frequency_hz = 0.0;
  double input_amplitude_g = 0.0;   // peak acceleration of the base
  double damping_ratio = 0.0;       // fraction of critical damping
  double start_frequency_hz = 0.0;
  double final_frequency_hz = 0.0;
};

constexpr int GRID_CAPACITY = 1000;
constexpr double GRID_STEP_OCTAVES = 1.0 / 24.0;
constexpr double RMS_FACTOR = 0.707;  // the decimal 0.707, not 1/sqrt(2)

// Natural frequencies in Hz, ascending by the grid ratio 2^(1/24); count is 1 to GRID_CAPACITY.
struct NaturalFrequencyGrid {
  std::array<double, GRID_CAPACITY> frequencies_hz;
  int count;
};

// The response of the oscillator with natural frequency natural_frequency_hz.
struct ResponsePoint {
  double natural_frequency_hz;
  double frequency_ratio;   // excitation frequency / natural frequency
  double transmissibility;  // peak absolute acceleration / peak base acceleration
  double peak_accel_g;
  double rms_accel_g;
};

// Element 0 is start_frequency_hz; each next element is the previous one times 2^(1/24), kept
// while it is not above final_frequency_hz, up to GRID_CAPACITY elements.
// build_grid(10, 20) -> 24 elements, 10 ... 19.430638823072137.
NaturalFrequencyGrid build_grid(double start_frequency_hz, double final_frequency_hz);

// The steady-state absolute acceleration response to the sine base input, following IEEE
// arithmetic for degenerate inputs (a zero natural frequency gives a transmissibility of NaN).
ResponsePoint compute_response(const SineBaseInput& input, double natural_frequency_hz);

// The largest response over every natural frequency from low_hz to high_hz, not only the grid's,
// and where it is. Over fn the transmissibility peaks at rho*^2 = 2 / (1 + s), s = sqrt(1 + 8
// zeta^2), T_max = 1 / sqrt(1 - rho*^4) = sqrt((s + 1)^3 / (8 zeta^2 (s + 3))) (no cancellation at
// light damping): where fn* = fe / rho* lies in the range, |amplitude| * T_max at fn*, infinite
// without damping; otherwise the larger of the two ends. For a positive range and excitation.
//   fe 100 Hz, 1 G, Q 50, 10 to 2000 Hz -> 50.0125 G at 100.010 Hz
struct Peak {
  double accel_g;
  double at_hz;
};
Peak true_peak(const SineBaseInput& input, double low_hz, double high_hz);

// The largest starting frequency at or below start_hz from which the grid up to final_hz holds
// the excitation frequency (an element within 1e-12 of it): fe / 2^(k/24) for the smallest whole
// k >= 0, lowered by the units in the last place that the grid's rounding may need. NaN where no
// such grid of at most GRID_CAPACITY elements reaches fe.
//   aligned_start(100, 10, 2000) -> 9.9213... (k = 80)   aligned_start(100, 12.5, 2000) -> 12.5
double aligned_start(double excitation_frequency_hz, double start_frequency_hz,
                     double final_frequency_hz);

}  // namespace quodrel

#endif
