// The response a sine sweep test really produces: the oscillator, at rest at the start, driven
// through the profile at a finite rate, as a shaker controller runs the sweep. Found exactly, not
// sampled: the largest |response| over the whole sweep in continuous time.
#ifndef QUODREL_SWEEP_SWEPT_H
#define QUODREL_SWEEP_SWEPT_H

#include <complex>
#include <cstddef>
#include <vector>

#include "sweep/profile.h"

namespace quodrel {

// How fast the excitation frequency moves: f(t) = f0 2^(R t / 60) for R octaves per minute, or
// f0 + H t / 60 for H Hz per minute, from the profile's first frequency up, or with `down` from
// its last down; the sweep ends at the profile's other end.
struct SweepRate {
  enum class Law { octaves_per_minute, hz_per_minute };
  Law law = Law::octaves_per_minute;
  double per_minute = 0;  // R or H, above 0
  bool down = false;
};

// The rates a sweep is computed for: 0.01 to 1,000 octaves per minute, and linear rates whose
// octaves per minute at both of the profile's ends fall in that range.
constexpr double SLOWEST_OCTAVES_PER_MINUTE = 0.01;
constexpr double FASTEST_OCTAVES_PER_MINUTE = 1000;

// One segment of the profile as the sweep passes it: from t0 to t1 (s), the excitation frequency
// from f0 to f1 (Hz), the acceleration accel0_g at f0 and A(f) = accel0_g (f / f0)^slope, and the
// phase phi(t0) of the base's sine.
struct SweepLeg {
  double t0, t1;
  double f0, f1;
  double accel0_g;
  double slope;
  double phase0;
};

// The sweep in time: its legs in the order swept (a step is the boundary between two legs), and
// the closed forms of f(t) and phi(t) from the start, phi(0) = 0 and phi' = 2 pi f.
class SweepSchedule {
 public:
  SweepSchedule(const SweepProfile& profile, const SweepRate& rate);

  const SweepRate& rate() const { return rate_; }
  bool logarithmic() const { return rate_.law == SweepRate::Law::octaves_per_minute; }
  double duration_s() const { return duration_s_; }
  const std::vector<SweepLeg>& legs() const { return legs_; }
  double start_hz() const { return start_hz_; }
  // c = ln 2 R / 60 per s for a logarithmic sweep, v = H / 60 Hz per s for a linear one; below 0
  // for a sweep down.
  double growth() const { return growth_; }

  // The excitation frequency at t, and the phase there, from their closed forms.
  double frequency_hz(double t) const;
  double phase(double t) const;

 private:
  SweepRate rate_;
  double start_hz_ = 0;
  double growth_ = 0;  // c = ln 2 R / 60 per s (logarithmic), or v = H / 60 Hz per s; signed
  double duration_s_ = 0;
  std::vector<SweepLeg> legs_;
};

// The largest response of the oscillator with natural frequency fn over the sweep.
struct SweptPoint {
  double natural_frequency_hz;
  double peak_accel_g;      // the largest |absolute acceleration|, G
  double rms_accel_g;       // peak_accel_g times RMS_FACTOR
  double at_time_s;         // when it is reached, from the sweep's start
  double at_excitation_hz;  // the sweep's frequency then
  double relative_displacement_mm;  // the largest |displacement relative to the base|, mm
  double relative_displacement_at_time_s;
  double relative_displacement_at_excitation_hz;
};

// Computes swept responses, keeping its working storage from one natural frequency to the next
// (its size follows the profile and the damping, never the sweep's duration).
class SweptSolver {
 public:
  // The oscillator z'' + 2 zeta wn z' + wn^2 z = -a(t) from rest, a(t) = A(f(t)) sin phi(t) in G,
  // its absolute acceleration y = -(2 zeta wn z' + wn^2 z). A negative damping ratio acts as its
  // magnitude (as in the steady state); fn must be above 0 and finite, else every value is NaN.
  SweptPoint compute(const SweepSchedule& schedule, double damping_ratio, double natural_frequency_hz);

  // The state at a knot, a moment of the sweep: the rotating parts U and L there (see swept.cpp),
  // how each is known on the way to the next knot (U: its series plus its free part u_free
  // e^(integral of its rate) from t_free; or stepped from here), and for each quantity
  // (acceleration, displacement) the envelope of the slow phasor (without U's free part where
  // that is apart), its rate, and the free part's size.
  struct Knot {
    double t;
    std::size_t leg;
    std::complex<double> u, l;
    bool u_series, l_series;
    std::complex<double> u_free;
    double t_free;
    double envelope[2], envelope_rate[2], free_size[2];
  };
  // A stretch of an interval where the response's phasor G is slow: G and G' at its ends, and a
  // bound of |G| over it; and a crest to refine, with its bound.
  struct Piece {
    double s0, s1;
    std::complex<double> g0, d0, g1, d1;
    double bound;
  };
  struct Candidate {
    double bound, at;
  };

 private:
  std::vector<Knot> knots_;
  std::vector<std::size_t> order_;
  std::vector<double> bounds_;
  std::vector<Piece> pieces_;
  std::vector<Candidate> candidates_;
};

}  // namespace quodrel

#endif
