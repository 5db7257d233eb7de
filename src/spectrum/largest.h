// The largest value seen, one rule for every search: the envelope's, the sweep's over its grid,
// the dialogue's over its tables.
#ifndef QUODREL_SPECTRUM_LARGEST_H
#define QUODREL_SPECTRUM_LARGEST_H

#include <cmath>
#include <limits>

namespace quodrel {

// The largest value offered so far, and the frequency it was offered at. A number replaces NaN,
// NaN never replaces a number, and a tie keeps the value offered first: candidates are offered
// in ascending frequency, so that the lowest frequency holds a tie. NaN until a number is offered.
struct Largest {
  double value = std::numeric_limits<double>::quiet_NaN();
  double at_hz = std::numeric_limits<double>::quiet_NaN();

  // Returns whether the candidate is now the largest (the caller keeps what goes with it).
  bool offer(double candidate, double candidate_at_hz) {
    if (!(candidate > value) && !(std::isnan(value) && !std::isnan(candidate))) return false;
    value = candidate;
    at_hz = candidate_at_hz;
    return true;
  }
};

}  // namespace quodrel

#endif
