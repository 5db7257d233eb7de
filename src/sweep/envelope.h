// The response spectrum of a sine sweep: for one natural frequency, the largest response over
// every excitation frequency of a profile, found exactly rather than by sampling.
#ifndef QUODREL_SWEEP_ENVELOPE_H
#define QUODREL_SWEEP_ENVELOPE_H

#include "sweep/profile.h"

namespace quodrel {

// What a sweep does to the oscillator with one natural frequency.
struct SweepPoint {
  double natural_frequency_hz;
  double peak_accel_g;      // R(fn): the largest of A(f) T(f / fn) over the sweep
  double rms_accel_g;       // peak_accel_g times RMS_FACTOR
  double at_excitation_hz;  // where R is reached (the lowest f, where several give the same)
  double input_accel_g;     // A there (at a step, the level that gives R)
  double transmissibility;  // T there
  double relative_displacement_mm;  // the largest displacement relative to the base, zero to peak
  double relative_displacement_at_excitation_hz;
};

// The envelope at fn: the largest response over the profile, from its first to its last
// frequency, where A(f) is the profile's acceleration (a power of f on each segment) and T the
// program's transmissibility. The candidates are the breakpoints (both levels of a step) and the
// stationary points inside each segment, roots of a cubic (a quadratic for the displacement) in
// (f / fn)^2; each is valued with compute_response. Without damping, Inf where fn lies in the
// profile's closed range. Allocates nothing.
SweepPoint compute_envelope(const SweepProfile& profile, double damping_ratio,
                            double natural_frequency_hz);

// The amplitude of the displacement relative to the base, in mm, of the oscillator with natural
// frequency fn driven at f with A G peak: A g0 / (2 pi fn)^2 / sqrt((1 - rho^2)^2 + (2 zeta rho)^2).
double relative_displacement_mm(double accel_g, double excitation_hz, double damping_ratio,
                                double natural_frequency_hz);

}  // namespace quodrel

#endif
