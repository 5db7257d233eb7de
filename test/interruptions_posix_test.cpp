// The deferral of interruptions in-process (POSIX). What only this level shows: the signal mask
// itself while deferrals nest, and again after a wait that lets interruptions act (a FIFO's open).
#include <signal.h>

#include <vector>

#include <gtest/gtest.h>

#include "interruptions.h"
#include "program_run_posix.h"

namespace quodrel {
namespace {

using test::ending_signals;

// How many of the ending signals the thread's mask blocks now.
std::size_t blocked() {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  std::size_t count = 0;
  for (const int number : ending_signals()) count += sigismember(&mask, number) == 1 ? 1 : 0;
  return count;
}

TEST(Interruptions, DeferralsBlockEveryEndingSignalUntilTheOutermostEnds) {
  const std::size_t all = ending_signals().size();
  ASSERT_EQ(blocked(), 0u);
  {
    const DeferredInterruptions outer;
    EXPECT_EQ(blocked(), all);
    {
      const DeferredInterruptions inner;
      EXPECT_EQ(blocked(), all);
    }
    EXPECT_EQ(blocked(), all) << "the inner deferral's end let interruptions act";
    {
      // A wait that may last, such as a FIFO without a reader: interruptions act meanwhile ...
      const ActingInterruptions acting;
      EXPECT_EQ(blocked(), 0u);
    }
    // ... and wait again once it is over, for the rest of the outer deferral.
    EXPECT_EQ(blocked(), all) << "still acting after the wait";
  }
  EXPECT_EQ(blocked(), 0u);
}

}  // namespace
}  // namespace quodrel
