#include "ending_signals.h"

#include <atomic>
#include <csignal>
#include <vector>

namespace quodrel {

namespace {

// Every signal whose default action ends the process (with or without a core file) and that can
// be caught: all but SIGKILL, and the ones that stop, continue or are ignored by default.
std::vector<int> ending_signal_numbers() {
  std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  numbers.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
  numbers.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  numbers.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
#endif
  return numbers;
}

constexpr int MOST_UNDOS = 4;
void (*g_undos[MOST_UNDOS])();
volatile std::sig_atomic_t g_undo_count = 0;

// The signals caught, with what they did before.
struct Caught {
  int number;
  struct sigaction previous;
};
std::vector<Caught> g_caught;

extern "C" void undo_and_end(int signal_number) {
  for (int i = g_undo_count; i-- > 0;) g_undos[i]();
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);  // blocked until this handler returns, then ends the process
}

void catch_ending_signals() {
  const std::vector<int> numbers = ending_signal_numbers();
  struct sigaction undoing = {};
  undoing.sa_handler = undo_and_end;
  sigemptyset(&undoing.sa_mask);
  for (int number : numbers) sigaddset(&undoing.sa_mask, number);  // one undo at a time
  for (int number : numbers) {
    Caught caught{number, {}};
    if (sigaction(number, nullptr, &caught.previous) != 0 ||
        caught.previous.sa_handler != SIG_DFL || (caught.previous.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    if (sigaction(number, &undoing, nullptr) == 0) g_caught.push_back(caught);
  }
}

void release_ending_signals() {
  for (const Caught& caught : g_caught) sigaction(caught.number, &caught.previous, nullptr);
  g_caught.clear();
}

}  // namespace

EndingSignals::EndingSignals(void (*undo)()) {
  if (g_undo_count == MOST_UNDOS) return;
  g_undos[g_undo_count] = undo;
  // The handler may run between any two statements: the undo must be stored before the count
  // that tells the handler to call it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_undo_count = g_undo_count + 1;
  counted_ = true;
  if (g_undo_count == 1) catch_ending_signals();
}

EndingSignals::~EndingSignals() {
  if (!counted_) return;
  if (g_undo_count == 1) release_ending_signals();
  g_undo_count = g_undo_count - 1;
}

}  // namespace quodrel
