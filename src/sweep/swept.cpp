// The swept response, exactly. The oscillator's state is one complex modal coordinate q, with
// q' = p q - a(t), p = -zeta wn + i wd: z = Im(q) / wd and y = Im(kappa q). With the base's sine
// written as two rotating parts, q = e^(i phi) U + e^(-i phi) L, where
//   U' = (p - i Omega) U + (i/2) A     (the part that meets resonance, Omega = wd)
//   L' = (p + i Omega) L - (i/2) A     (the part that never does).
// Away from resonance each has a slow particular solution, an asymptotic series in the sweep's
// rate (no cycles to step through); the oscillator's free vibration is e^(p t) in closed form and
// is carried in U. Near resonance, where U's series cannot reach full precision, U is slow itself
// and is integrated exactly over steps of its own scale (the free part by its exponential, the
// forcing by an 8-point Gauss-Legendre rule), never over the excitation's cycles. The largest
// |y| is then searched by bounds on its envelope, and found at its crests.
#include "sweep/swept.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "spectrum/spectrum.h"

namespace quodrel {

namespace {

using Complex = std::complex<double>;
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The series is used where rho = |Omega'| / |lambda|^2 + |A'/A| / |lambda| is at most this: its
// terms then fall below 1e-16 of the sum long before they could grow.
constexpr double SERIES_RHO = 0.025;
constexpr int MOST_TERMS = 48;
// The numeric steps keep |lambda| h at most this: the 8-point rule's error is then below 1e-20.
constexpr double STEP_PHASE = 0.25;
// The knots between which the envelope is bounded lie at most this fraction of its scale apart.
constexpr double KNOT_FRACTION = 0.1;
// Crests are looked for with this many samples a period of the fastest oscillation.
constexpr int SAMPLES_A_PERIOD = 12;

// The 8-point Gauss-Legendre rule on [-1, 1].
constexpr double GAUSS_X[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                               -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                               0.7966664774136267,  0.9602898564975363};
constexpr double GAUSS_W[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                               0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                               0.2223810344533745, 0.1012285362903763};

// The excitation frequency dt after a moment of the sweep at f_hz, and the phase gained over
// those dt (precise for small dt and large alike), for a logarithmic sweep of growth c = ln 2 R / 60
// per s or a linear one of v = H / 60 Hz per s (signed).
double frequency_after(bool logarithmic, double growth, double f_hz, double dt) {
  return logarithmic ? f_hz * std::exp(growth * dt) : f_hz + growth * dt;
}
double phase_gained(bool logarithmic, double growth, double f_hz, double dt) {
  return logarithmic ? TWO_PI * f_hz * std::expm1(growth * dt) / growth
                     : TWO_PI * (f_hz * dt + 0.5 * growth * dt * dt);
}

// The oscillator of one natural frequency.
struct Oscillator {
  double zeta, omega, omega_d;
  Complex p;
  Complex kappa[2];  // y = Im(kappa[0] q), z = Im(kappa[1] q)
};

// The excitation on a leg at a moment: Omega, Omega', A, A'/A and the phase.
struct Drive {
  double omega, omega_rate, accel, accel_log_rate, phase;
};

// A leg as the solver uses it.
struct LegView {
  const SweepLeg* leg;
  bool logarithmic;
  double growth;  // c (1/s) or v (Hz/s), signed

  double frequency(double t) const {
    return frequency_after(logarithmic, growth, leg->f0, t - leg->t0);
  }
  // The phase gained from t over dt.
  double phase_gain(double t, double dt) const {
    return phase_gained(logarithmic, growth, frequency(t), dt);
  }
  double accel(double f) const {
    const double ratio = f / leg->f0;
    const double power = std::pow(ratio, leg->slope);
    if (std::isfinite(power) && power >= std::numeric_limits<double>::min()) return leg->accel0_g * power;
    return std::exp(std::log(leg->accel0_g) + leg->slope * std::log(ratio));
  }
  Drive drive(double t) const {
    Drive d;
    const double f = frequency(t);
    d.omega = TWO_PI * f;
    d.omega_rate = logarithmic ? growth * d.omega : TWO_PI * growth;
    d.accel = accel(f);
    d.accel_log_rate = logarithmic ? leg->slope * growth : leg->slope * growth / f;
    d.phase = leg->phase0 + phase_gain(leg->t0, t - leg->t0);
    return d;
  }
};

// The parts: U (s = +1) and L (s = -1). lambda = p - i s Omega, the forcing s (i/2) A.
Complex lambda_of(const Oscillator& o, int s, double omega) { return o.p - Complex(0, s * omega); }
Complex forcing_of(int s, double accel) { return Complex(0, 0.5 * s * accel); }

// How far the part's series is from its own scale: where at most SERIES_RHO, it is used.
double series_rho(const Oscillator& o, int s, const Drive& d, bool logarithmic) {
  const double lambda = std::abs(lambda_of(o, s, d.omega));
  double rho = std::fabs(d.omega_rate) / (lambda * lambda) + std::fabs(d.accel_log_rate) / lambda;
  if (!logarithmic) rho += std::fabs(d.omega_rate) / (d.omega * lambda);
  return rho;
}

// The coefficients of a part's series on one leg, computed as far as they are needed:
// logarithmic: u = (A / l) sum_k (c / l)^k sum_j beta[k][j] (Omega / l)^j,
//   beta[k+1][j] = (n + j) beta[k][j] + i s (k + j) beta[k][j-1];
// linear: u = (A / l) sum_k (Omega' / l^2)^k sum_a beta[k][a] (l / Omega)^a,
//   beta[k+1][a] = (n - a + 1) beta[k][a-1] + i s (1 + 2k - a) beta[k][a];
// beta[0][0] = -s i / 2, l = lambda. (Each term is the derivative of the one before over l.)
class SeriesTable {
 public:
  void reset(int s, double slope, bool logarithmic) {
    s_ = s;
    slope_ = slope;
    logarithmic_ = logarithmic;
    rows_ = 1;
    beta_[0] = Complex(0, -0.5 * s);
  }
  const Complex* row(int k) {
    while (rows_ <= k) extend();
    return &beta_[static_cast<std::size_t>(k * (k + 1) / 2)];
  }

 private:
  void extend() {
    const int k = rows_ - 1;
    const Complex* from = &beta_[static_cast<std::size_t>(k * (k + 1) / 2)];
    Complex* to = &beta_[static_cast<std::size_t>((k + 1) * (k + 2) / 2)];
    const Complex is(0, s_);
    for (int j = 0; j <= k + 1; ++j) {
      const Complex here = j <= k ? from[j] : Complex();
      const Complex before = j >= 1 ? from[j - 1] : Complex();
      to[j] = logarithmic_ ? (slope_ + j) * here + is * static_cast<double>(k + j) * before
                           : (slope_ - j + 1) * before + is * static_cast<double>(1 + 2 * k - j) * here;
    }
    ++rows_;
  }

  int s_ = 1;
  double slope_ = 0;
  bool logarithmic_ = true;
  int rows_ = 0;
  std::array<Complex, (MOST_TERMS + 1) * (MOST_TERMS + 2) / 2> beta_{};
};

// The part's slow particular solution at the drive, to full precision; false where its series
// cannot give that.
bool series_value(SeriesTable& table, const Oscillator& o, int s, const Drive& d, bool logarithmic,
                  Complex& value) {
  const Complex lambda = lambda_of(o, s, d.omega);
  const Complex ratio = logarithmic ? (d.omega_rate / d.omega) / lambda : d.omega_rate / (lambda * lambda);
  const Complex x = logarithmic ? d.omega / lambda : lambda / d.omega;
  Complex sum = 0, ratio_k = 1;
  double smallest = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= MOST_TERMS; ++k) {
    const Complex* beta = table.row(k);
    Complex polynomial = beta[k];
    for (int j = k - 1; j >= 0; --j) polynomial = polynomial * x + beta[j];
    const Complex term = ratio_k * polynomial;
    sum += term;
    const double size = std::abs(term);
    if (k >= 1 && size <= 1e-16 * std::abs(sum)) {
      value = d.accel / lambda * sum;
      return std::isfinite(value.real()) && std::isfinite(value.imag());
    }
    // An asymptotic series: once its terms grow well past the smallest, it will not converge.
    if (size > 1e3 * smallest) return false;
    smallest = std::min(smallest, size);
    ratio_k *= ratio;
  }
  return false;
}

// The part advanced exactly from t over dt on a leg: its free part by e^(lambda integral), the
// forcing by the Gauss-Legendre rule (|lambda| dt small).
Complex numeric_step(const Oscillator& o, const LegView& leg, int s, double t, double dt, Complex u) {
  const double gain = leg.phase_gain(t, dt);
  Complex sum = 0;
  for (int i = 0; i < 8; ++i) {
    const double offset = 0.5 * dt * (1 + GAUSS_X[i]);
    const double to_end = gain - leg.phase_gain(t, offset);  // phase from the node to t + dt
    const Complex propagate = std::exp(o.p * (dt - offset) - Complex(0, s * to_end));
    sum += GAUSS_W[i] * propagate * forcing_of(s, leg.accel(leg.frequency(t + offset)));
  }
  return std::exp(o.p * dt - Complex(0, s * gain)) * u + 0.5 * dt * sum;
}

// The largest of the cubic Hermite interpolant of values v0, v1 and slopes d0, d1 over [0, h].
double hermite_max(double v0, double v1, double d0, double d1, double h) {
  double best = std::max(v0, v1);
  // H(x) = v0 + d0 x + a x^2 + b x^3 on [0, h].
  const double a = (3 * (v1 - v0) / h - 2 * d0 - d1) / h;
  const double b = (d0 + d1 - 2 * (v1 - v0) / h) / (h * h);
  const auto at = [&](double x) { return ((b * x + a) * x + d0) * x + v0; };
  // H'(x) = d0 + 2 a x + 3 b x^2 = 0.
  const double qa = 3 * b, qb = 2 * a, qc = d0;
  if (qa == 0) {
    if (qb != 0) {
      const double x = -qc / qb;
      if (x > 0 && x < h) best = std::max(best, at(x));
    }
  } else {
    const double discriminant = qb * qb - 4 * qa * qc;
    if (discriminant >= 0) {
      const double root = std::sqrt(discriminant);
      for (const double x : {(-qb + root) / (2 * qa), (-qb - root) / (2 * qa)}) {
        if (x > 0 && x < h) best = std::max(best, at(x));
      }
    }
  }
  return best;
}

}  // namespace

// ---- The schedule -------------------------------------------------------------------------------

SweepSchedule::SweepSchedule(const SweepProfile& profile, const SweepRate& rate) : rate_(rate) {
  std::vector<Breakpoint> points = profile.breakpoints;
  if (rate.down) std::reverse(points.begin(), points.end());
  start_hz_ = points.front().frequency_hz;
  const double direction = rate.down ? -1.0 : 1.0;
  growth_ = logarithmic() ? direction * std::log(2.0) * rate.per_minute / 60
                          : direction * rate.per_minute / 60;
  // The slope of each segment, from the profile (ascending), for the leg that passes it.
  const std::vector<Breakpoint>& ascending = profile.breakpoints;
  double t = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Breakpoint& from = points[i];
    const Breakpoint& to = points[i + 1];
    if (from.frequency_hz == to.frequency_hz) continue;  // a step: the level switches here
    // The ascending segment this leg runs along, and its slope (the same either way).
    const std::size_t low = rate.down ? ascending.size() - 2 - i : i;
    const double slope = ascending[low].slope;
    const double duration = logarithmic() ? std::log(to.frequency_hz / from.frequency_hz) / growth_
                                          : (to.frequency_hz - from.frequency_hz) / growth_;
    SweepLeg leg;
    leg.t0 = t;
    leg.t1 = t + duration;
    leg.f0 = from.frequency_hz;
    leg.f1 = to.frequency_hz;
    leg.accel0_g = from.accel_g;
    leg.slope = slope;
    leg.phase0 = phase(t);
    legs_.push_back(leg);
    t = leg.t1;
  }
  duration_s_ = t;
}

double SweepSchedule::frequency_hz(double t) const {
  return frequency_after(logarithmic(), growth_, start_hz_, t);
}

double SweepSchedule::phase(double t) const { return phase_gained(logarithmic(), growth_, start_hz_, t); }

// ---- The solver ---------------------------------------------------------------------------------

namespace {

// One natural frequency's search: the knots, the evaluation of q anywhere, the crests.
class Search {
 public:
  Search(const SweepSchedule& schedule, const Oscillator& oscillator,
         std::vector<SweptSolver::Knot>& knots, std::vector<std::size_t>& order,
         std::vector<double>& bounds, std::vector<SweptSolver::Piece>& pieces,
         std::vector<SweptSolver::Candidate>& candidates)
      : schedule_(schedule), o_(oscillator), knots_(knots), order_(order), bounds_(bounds),
        pieces_(pieces), candidates_(candidates) {}

  void build();
  // The largest |Im(kappa q)| over the sweep, and when.
  void largest(int which, double& value, double& at_t);

 private:
  LegView view(std::size_t leg) const {
    return LegView{&schedule_.legs()[leg], schedule_.logarithmic(), schedule_.growth()};
  }
  // The series tables for a leg (the last leg asked for is kept).
  void use_leg(std::size_t leg);
  bool series(int s, const Drive& d, Complex& value) {
    return series_value(s > 0 ? u_table_ : l_table_, o_, s, d, view_.logarithmic, value);
  }
  // A part's series at the drive where it holds there (rho within its limit).
  bool series_holds(int s, const Drive& d, Complex& value) {
    return series_rho(o_, s, d, view_.logarithmic) <= SERIES_RHO && series(s, d, value);
  }
  // A part stepped from t0 to t1 in steps it can take.
  Complex advance(int s, double t0, Complex u, double t1) const;
  void record(double t, std::size_t leg, const Complex& u, const Complex& l, bool u_series,
              bool l_series, const Complex& u_free, double t_free);
  // q at t, within knot i's interval, and its first two derivatives.
  void evaluate(std::size_t i, double t, Complex& q, Complex& q1, Complex& q2);
  // U and L at t, within knot i's interval, and the drive there.
  Drive parts(std::size_t i, double t, Complex& u, Complex& l);
  // The crests of |Im(kappa q)| within [a, b] (knot i's interval), updating the best: where
  // y = Im(e^(i phi) G) has a slow G, from G at a few points; elsewhere from samples of y.
  void crests(int which, std::size_t i, double a, double b, double& best, double& at_t);
  // From when on y = Im(e^(i phi) G) has a slow G within knot i's interval: where U's free part
  // turns slowly against the base, or has decayed to nothing.
  double slow_from(std::size_t i, int which) const;
  void slow_crests(int which, std::size_t i, double a, double b, double& best, double& at_t);
  void sampled_crests(int which, std::size_t i, double a, double b, double& best, double& at_t);
  // The crest of |y| within [low, high] (in knot i's interval), where its rate falls through zero.
  void refine(int which, std::size_t i, double low, double high, double& best, double& at_t);

  const SweepSchedule& schedule_;
  const Oscillator& o_;
  std::vector<SweptSolver::Knot>& knots_;
  std::vector<std::size_t>& order_;
  std::vector<double>& bounds_;
  std::size_t leg_ = static_cast<std::size_t>(-1);
  LegView view_{};
  SeriesTable u_table_, l_table_;
  using Piece = SweptSolver::Piece;
  using Candidate = SweptSolver::Candidate;
  std::vector<Piece>& pieces_;
  std::vector<Candidate>& candidates_;
};

void Search::use_leg(std::size_t leg) {
  if (leg == leg_) return;
  leg_ = leg;
  view_ = view(leg);
  u_table_.reset(+1, view_.leg->slope, view_.logarithmic);
  l_table_.reset(-1, view_.leg->slope, view_.logarithmic);
}

Complex Search::advance(int s, double t0, Complex u, double t1) const {
  for (double t = t0; t < t1;) {
    const double omega = TWO_PI * view_.frequency(t);
    const double floor_rate = std::sqrt(std::fabs(view_.logarithmic ? view_.growth * omega : TWO_PI * view_.growth));
    const double lambda = std::max(std::abs(lambda_of(o_, s, omega)), floor_rate);
    double h = std::min(STEP_PHASE / lambda, t1 - t);
    // Where the frequency moves much within the step, shorter.
    while (h > 0 && std::abs(lambda_of(o_, s, TWO_PI * view_.frequency(t + h))) * h > 2 * STEP_PHASE) h *= 0.5;
    u = numeric_step(o_, view_, s, t, h, u);
    t = h == t1 - t ? t1 : t + h;
  }
  return u;
}

void Search::record(double t, std::size_t leg, const Complex& u, const Complex& l, bool u_series,
                    bool l_series, const Complex& u_free, double t_free) {
  SweptSolver::Knot knot;
  knot.t = t;
  knot.leg = leg;
  knot.u = u;
  knot.l = l;
  knot.u_series = u_series;
  knot.l_series = l_series;
  knot.u_free = u_free;
  knot.t_free = t_free;
  const Drive d = view_.drive(t);
  // The slow part of U and its rate: U_P where U is a series (its free part is apart), else U.
  const Complex free_now = u_series ? u_free * std::exp(o_.p * (t - t_free) -
                                                        Complex(0, view_.phase_gain(t_free, t - t_free)))
                                    : Complex();
  const Complex u_slow = u - free_now;
  const Complex u_rate = lambda_of(o_, +1, d.omega) * u_slow + forcing_of(+1, d.accel);
  const Complex l_rate = lambda_of(o_, -1, d.omega) * l + forcing_of(-1, d.accel);
  for (int which = 0; which < 2; ++which) {
    const Complex kappa = o_.kappa[which];
    const Complex g = kappa * u_slow - std::conj(kappa * l);
    const Complex g_rate = kappa * u_rate - std::conj(kappa * l_rate);
    const double size = std::abs(g);
    knot.envelope[which] = size;
    knot.envelope_rate[which] = size > 0 ? (std::conj(g) * g_rate).real() / size : std::abs(g_rate);
    knot.free_size[which] = std::abs(kappa * free_now);
  }
  knots_.push_back(knot);
}

void Search::build() {
  knots_.clear();
  Complex u = 0, l = 0;  // at rest: q(0) = 0
  for (std::size_t leg = 0; leg < schedule_.legs().size(); ++leg) {
    use_leg(leg);
    const SweepLeg& span = schedule_.legs()[leg];
    double t = span.t0;
    bool u_series = false, l_series = false;
    Complex u_free = 0;
    double t_free = t;
    // A part becomes its series where that holds: what L was goes into U (q is unchanged), and U
    // is its series plus a free part from then on.
    const auto enter_series = [&](double at) {
      const Drive d = view_.drive(at);
      Complex l_p, u_p;
      if (!l_series && series_holds(-1, d, l_p)) {
        u += std::exp(Complex(0, -2 * d.phase)) * (l - l_p);
        l = l_p;
        l_series = true;
      }
      if (!u_series && series_rho(o_, +1, d, view_.logarithmic) <= 0.8 * SERIES_RHO && series(+1, d, u_p)) {
        u_free = u - u_p;
        t_free = at;
        u_series = true;
      }
    };
    enter_series(t);
    while (true) {
      const Drive d = view_.drive(t);
      // A stepped part's own scale: its rate, or where that passes zero (resonance), the time
      // its rate takes to change by as much, 1 / sqrt|Omega'|.
      const double floor_rate = std::sqrt(std::fabs(d.omega_rate));
      const double lambda_u = std::max(std::abs(lambda_of(o_, +1, d.omega)), floor_rate);
      const double lambda_l = std::max(std::abs(lambda_of(o_, -1, d.omega)), floor_rate);
      // Step 1: the next knot, a fraction of the slowest scale of the slow parts away, or one
      // numeric step where a part is stepped.
      const double scale = 1 / std::max({std::fabs(d.accel_log_rate), std::fabs(d.omega_rate) / d.omega,
                                         u_series ? std::fabs(d.omega_rate) / lambda_u : 0.0,
                                         l_series ? std::fabs(d.omega_rate) / lambda_l : 0.0, 1e-300});
      double h = std::min(KNOT_FRACTION * scale, span.t1 - t);
      // Step 2: the parts at the next knot. A series that does not hold there ends at a nearer
      // knot where it does; once the step is one a numeric step can take, that part is stepped.
      double next = t;
      Complex u_next, l_next;
      for (;;) {
        if (!u_series) h = std::min(h, STEP_PHASE / lambda_u);
        if (!l_series) h = std::min(h, STEP_PHASE / lambda_l);
        next = std::min(t + h, span.t1);
        const Drive dn = view_.drive(next);
        bool u_holds = true, l_holds = true;
        if (u_series) {
          Complex u_p;
          u_holds = series_holds(+1, dn, u_p);
          if (u_holds) {
            u_next = u_p + u_free * std::exp(o_.p * (next - t_free) -
                                             Complex(0, view_.phase_gain(t_free, next - t_free)));
          }
        } else {
          u_next = advance(+1, t, u, next);
        }
        if (l_series) {
          l_holds = series_holds(-1, dn, l_next);
        } else {
          l_next = advance(-1, t, l, next);
        }
        if (u_holds && l_holds) break;
        if (!u_holds && h > STEP_PHASE / lambda_u) {
          h = std::max(0.5 * h, STEP_PHASE / lambda_u);
        } else if (!l_holds && h > STEP_PHASE / lambda_l) {
          h = std::max(0.5 * h, STEP_PHASE / lambda_l);
        } else {
          if (!u_holds) u_series = false;
          if (!l_holds) l_series = false;
        }
      }
      // The knot at t holds the way to the next one.
      record(t, leg, u, l, u_series, l_series, u_free, t_free);
      t = next;
      u = u_next;
      l = l_next;
      if (t >= span.t1) {
        record(t, leg, u, l, u_series, l_series, u_free, t_free);  // the leg's end
        break;
      }
      enter_series(t);
    }
  }
}

void Search::evaluate(std::size_t i, double t, Complex& q, Complex& q1, Complex& q2) {
  Complex u, l;
  const Drive d = parts(i, t, u, l);
  const Complex turn = std::polar(1.0, d.phase);
  q = turn * u + std::conj(turn) * l;
  const double sine = turn.imag(), cosine = turn.real();
  const double force = -d.accel * sine;
  const double force_rate = -d.accel * (d.accel_log_rate * sine + d.omega * cosine);
  q1 = o_.p * q + force;
  q2 = o_.p * q1 + force_rate;
}

Drive Search::parts(std::size_t i, double t, Complex& u, Complex& l) {
  const SweptSolver::Knot& knot = knots_[i];
  use_leg(knot.leg);
  const Drive d = view_.drive(t);
  // Between knots that hold a series, it holds (else the part is stepped from the knot).
  Complex u_p;
  if (knot.u_series && series(+1, d, u_p)) {
    u = u_p + knot.u_free * std::exp(o_.p * (t - knot.t_free) -
                                     Complex(0, view_.phase_gain(knot.t_free, t - knot.t_free)));
  } else {
    u = advance(+1, knot.t, knot.u, t);
  }
  if (!knot.l_series || !series(-1, d, l)) l = advance(-1, knot.t, knot.l, t);
  return d;
}

double Search::slow_from(std::size_t i, int which) const {
  const SweptSolver::Knot& a = knots_[i];
  const SweptSolver::Knot& b = knots_[i + 1];
  // U's free part turns at wd - Omega against the base: slow near resonance.
  const double omega = TWO_PI * std::min(schedule_.frequency_hz(a.t), schedule_.frequency_hz(b.t));
  const double omega_high = TWO_PI * std::max(schedule_.frequency_hz(a.t), schedule_.frequency_hz(b.t));
  if (std::fabs(o_.omega_d - omega) <= 0.25 * omega && std::fabs(o_.omega_d - omega_high) <= 0.25 * omega) {
    return a.t;
  }
  // Stepped (where its series does not hold: the sweep is fast for these frequencies), U holds
  // its free part in itself.
  if (!a.u_series) return b.t;
  // Elsewhere it counts until it has decayed below 1e-12 of the envelope.
  const double envelope = std::min(a.envelope[which], b.envelope[which]);
  const double ratio = a.free_size[which] / (1e-12 * envelope);
  if (!(ratio > 1)) return a.t;
  const double decay = o_.zeta * o_.omega;
  return decay > 0 ? std::min(b.t, a.t + std::log(ratio) / decay) : b.t;
}

void Search::refine(int which, std::size_t i, double low, double high, double& best, double& at_t) {
  const Complex kappa = o_.kappa[which];
  // Newton on d|y|/dt = 0 inside [low, high], where it falls through zero, kept in the bracket
  // by bisection.
  double x = 0.5 * (low + high);
  const double width = high - low;
  // |y| is flat at its crest: a time to 1e-9 of the bracket gives its value to 1e-18.
  for (int step = 0; step < 100 && high - low > 1e-12 * width; ++step) {
    Complex r, r1, r2;
    evaluate(i, x, r, r1, r2);
    const double y = (kappa * r).imag();
    const double sign = y >= 0 ? 1 : -1;
    const double slope = sign * (kappa * r1).imag();
    const double curvature = sign * (kappa * r2).imag();
    if (std::fabs(y) > best) {
      best = std::fabs(y);
      at_t = x;
    }
    if (slope > 0) {
      low = x;
    } else {
      high = x;
    }
    double next = curvature < 0 ? x - slope / curvature : 0.5 * (low + high);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (std::fabs(next - x) <= 1e-9 * width) break;
    x = next;
  }
}

void Search::crests(int which, std::size_t i, double a, double b, double& best, double& at_t) {
  const double slow = std::max(a, std::min(b, slow_from(i, which)));
  if (slow > a) sampled_crests(which, i, a, slow, best, at_t);
  if (slow < b) slow_crests(which, i, slow, b, best, at_t);
}

void Search::sampled_crests(int which, std::size_t i, double a, double b, double& best, double& at_t) {
  const Complex kappa = o_.kappa[which];
  const double omega = TWO_PI * std::max(schedule_.frequency_hz(a), schedule_.frequency_hz(b));
  const double period = TWO_PI / std::max(omega, knots_[i].u_series ? o_.omega_d : omega);
  const int samples = std::max(2, static_cast<int>(std::ceil((b - a) / period * SAMPLES_A_PERIOD)));
  const double spacing = (b - a) / samples;
  // |y| and its rate at each sample; a crest lies where the rate falls through zero.
  double previous_t = a, previous_rate = 0;
  for (int k = 0; k <= samples; ++k) {
    const double t = k == samples ? b : a + k * spacing;
    Complex q, q1, q2;
    evaluate(i, t, q, q1, q2);
    const double y = (kappa * q).imag();
    const double rate = (y >= 0 ? 1 : -1) * (kappa * q1).imag();  // d|y|/dt
    if (std::fabs(y) > best) {
      best = std::fabs(y);
      at_t = t;
    }
    if (k > 0 && previous_rate > 0 && rate < 0) refine(which, i, previous_t, t, best, at_t);
    previous_t = t;
    previous_rate = rate;
  }
}

void Search::slow_crests(int which, std::size_t i, double a, double b, double& best, double& at_t) {
  const Complex kappa = o_.kappa[which];
  // y = Im(e^(i phi) G) with G = kappa U - conj(kappa L) slow: G and G' at the ends of pieces
  // short enough that its cubic interpolant is exact to 1e-9; at each crest (phi + arg G =
  // pi/2 + k pi) |y| is |G| to second order. The pieces, and their crests, are taken largest
  // first, so that the best found soon passes all but a few.
  const auto phasor = [&](double t, Complex& g, Complex& g1) {
    Complex u, l;
    const Drive d = parts(i, t, u, l);
    g = kappa * u - std::conj(kappa * l);
    g1 = kappa * (lambda_of(o_, +1, d.omega) * u + forcing_of(+1, d.accel)) -
         std::conj(kappa * (lambda_of(o_, -1, d.omega) * l + forcing_of(-1, d.accel)));
  };
  const auto radial = [](const Complex& g, const Complex& g1) {
    const double size = std::abs(g);
    return size > 0 ? (std::conj(g) * g1).real() / size : 0.0;
  };
  pieces_.clear();
  Piece piece;
  piece.s0 = a;
  phasor(a, piece.g0, piece.d0);
  while (piece.s0 < b) {
    const double size = std::abs(piece.g0);
    const double rate = std::abs(piece.d0);
    const double h = std::min(b - piece.s0, size > 0 && rate > 0 ? 0.02 * size / rate : b - piece.s0);
    piece.s1 = piece.s0 + h;
    phasor(piece.s1, piece.g1, piece.d1);
    piece.bound = hermite_max(size, std::abs(piece.g1), radial(piece.g0, piece.d0),
                              radial(piece.g1, piece.d1), h) * (1 + 1e-7);
    pieces_.push_back(piece);
    Piece next;
    next.s0 = piece.s1;
    next.g0 = piece.g1;
    next.d0 = piece.d1;
    piece = next;
  }
  std::sort(pieces_.begin(), pieces_.end(), [](const Piece& x, const Piece& y) { return x.bound > y.bound; });
  for (const Piece& p : pieces_) {
    if (p.bound <= best) break;
    const double h = p.s1 - p.s0;
    const auto interpolated = [&](double x) {
      const double u = (x - p.s0) / h;
      const double h00 = (1 + 2 * u) * (1 - u) * (1 - u), h10 = u * (1 - u) * (1 - u);
      const double h01 = u * u * (3 - 2 * u), h11 = u * u * (u - 1);
      return h00 * p.g0 + h10 * h * p.d0 + h01 * p.g1 + h11 * h * p.d1;
    };
    // phi + arg G, continuous over the piece (G turns by far less than pi within it).
    const double arg0 = std::arg(p.g0);
    const auto crest_phase = [&](double x) {
      return schedule_.phase(x) + arg0 + std::arg(interpolated(x) * std::conj(p.g0));
    };
    // G's relative rate against the base's: delta. At a crest x of the phasor, |y| peaks within
    // delta / Omega of x, at most (1 + 1.5 delta^2) |G(x)| (second order in delta); 4 delta^2
    // leaves room.
    const double omega_low = TWO_PI * std::min(schedule_.frequency_hz(p.s0), schedule_.frequency_hz(p.s1));
    const double delta = std::max(std::abs(p.d0) / std::max(std::abs(p.g0), 1e-300),
                                  std::abs(p.d1) / std::max(std::abs(p.g1), 1e-300)) / omega_low;
    const double lift = 1 + 4 * delta * delta + 1e-12;
    // The crests near the piece's largest |G| first, then those of the stretches of the piece
    // where |G| can still beat the best (the interpolant on 64 sub-pieces, each widened by one).
    constexpr int PARTS = 64;
    double sizes[PARTS + 1];
    int top = 0;
    for (int k = 0; k <= PARTS; ++k) {
      sizes[k] = std::abs(interpolated(p.s0 + h * k / PARTS));
      if (sizes[k] > sizes[top]) top = k;
    }
    const auto crests_within = [&](double x0, double x1) {
      const double psi0 = crest_phase(x0), psi1 = crest_phase(x1);
      const double first = std::ceil((std::min(psi0, psi1) - PI / 2) / PI);
      const double last = std::floor((std::max(psi0, psi1) - PI / 2) / PI);
      candidates_.clear();
      for (double k = first; k <= last; ++k) {
        // Its time: Newton's steps on phi + arg G, whose rate is Omega to within delta.
        const double target = PI / 2 + k * PI;
        double x = x0 + (target - psi0) / (psi1 - psi0) * (x1 - x0);
        for (int step = 0; step < 8; ++step) {
          const double next = x - (crest_phase(x) - target) / (TWO_PI * schedule_.frequency_hz(x));
          const bool done = std::fabs(next - x) <= 1e-12 * h;
          x = std::min(std::max(next, p.s0), p.s1);
          if (done) break;
        }
        candidates_.push_back({std::abs(interpolated(x)) * lift, x});
      }
      std::sort(candidates_.begin(), candidates_.end(),
                [](const Candidate& x, const Candidate& y) { return x.bound > y.bound; });
      for (const Candidate& candidate : candidates_) {
        if (candidate.bound <= best) break;
        // The crest itself lies within an eighth of a period of x.
        const double eighth = PI / (4 * TWO_PI * schedule_.frequency_hz(candidate.at));
        refine(which, i, std::max(a, candidate.at - eighth), std::min(b, candidate.at + eighth), best, at_t);
      }
    };
    const auto part_start = [&](int k) { return p.s0 + h * std::max(0, k) / PARTS; };
    const auto part_end = [&](int k) { return p.s0 + h * std::min(PARTS, k) / PARTS; };
    crests_within(part_start(top - 1), part_end(top + 1));
    for (int k = 0; k < PARTS; ++k) {
      if (k >= top - 1 && k <= top) continue;  // done
      if (std::max(sizes[k], sizes[k + 1]) * (1 + 1e-6) * lift <= best) continue;
      crests_within(part_start(k), part_end(k + 1));
    }
  }
  // The ends themselves (the sweep's end may be the largest).
  for (const double t : {a, b}) {
    Complex q, q1, q2;
    evaluate(i, t, q, q1, q2);
    const double value = std::fabs((kappa * q).imag());
    if (value > best) {
      best = value;
      at_t = t;
    }
  }
}

void Search::largest(int which, double& value, double& at_t) {
  // Step 1: an upper bound of |y| on each interval between knots of one leg: the envelope's
  // Hermite interpolant, a little above, plus U's free part at the interval's start.
  order_.clear();
  std::vector<double>& bounds = bounds_;
  bounds.assign(knots_.size(), 0.0);
  for (std::size_t i = 0; i + 1 < knots_.size(); ++i) {
    const SweptSolver::Knot& a = knots_[i];
    const SweptSolver::Knot& b = knots_[i + 1];
    if (b.leg != a.leg || !(b.t > a.t)) continue;
    const double h = b.t - a.t;
    const double envelope = hermite_max(a.envelope[which], b.envelope[which],
                                        a.envelope_rate[which], b.envelope_rate[which], h);
    // The interpolant's error, far below this: (h / scale)^4 / 384 of the envelope.
    const double slack = (a.u_series ? 1e-5 : 1e-4) * std::max(a.envelope[which], b.envelope[which]);
    bounds[i] = envelope + slack + a.free_size[which];
    order_.push_back(i);
  }
  std::sort(order_.begin(), order_.end(), [&](std::size_t x, std::size_t y) { return bounds[x] > bounds[y]; });
  // Step 2: the crests of the intervals, largest bound first, while a bound can beat the best.
  value = 0;
  at_t = 0;
  for (const std::size_t i : order_) {
    if (bounds[i] <= value) break;
    crests(which, i, knots_[i].t, knots_[i + 1].t, value, at_t);
  }
}

}  // namespace

SweptPoint SweptSolver::compute(const SweepSchedule& schedule, double damping_ratio,
                                double natural_frequency_hz) {
  const double fn = natural_frequency_hz;
  SweptPoint point{fn, NaN, NaN, NaN, NaN, NaN, NaN, NaN};
  if (!(fn > 0) || !std::isfinite(fn) || schedule.legs().empty()) return point;
  Oscillator o;
  o.zeta = std::fabs(damping_ratio);
  o.omega = TWO_PI * fn;
  o.omega_d = o.omega * std::sqrt((1 - o.zeta) * (1 + o.zeta));
  o.p = Complex(-o.zeta * o.omega, o.omega_d);
  // y = -(2 zeta wn z' + wn^2 z), z = Im(q) / wd, z' = Im(p q) / wd.
  o.kappa[0] = -(2 * o.zeta * o.omega * o.p + o.omega * o.omega) / o.omega_d;
  o.kappa[1] = 1 / o.omega_d;
  Search search(schedule, o, knots_, order_, bounds_, pieces_, candidates_);
  search.build();
  double peak = 0, peak_t = 0, displacement = 0, displacement_t = 0;
  search.largest(0, peak, peak_t);
  search.largest(1, displacement, displacement_t);
  point.peak_accel_g = peak;
  point.rms_accel_g = peak * RMS_FACTOR;
  point.at_time_s = peak_t;
  point.at_excitation_hz = schedule.frequency_hz(peak_t);
  point.relative_displacement_mm = displacement * STANDARD_GRAVITY_MM_S2;
  point.relative_displacement_at_time_s = displacement_t;
  point.relative_displacement_at_excitation_hz = schedule.frequency_hz(displacement_t);
  return point;
}

}  // namespace quodrel
