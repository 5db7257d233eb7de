// Interruptions on POSIX: the signals that end the process, caught from the start of a run, and
// blocked while a run creates, checks or closes its outputs.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "console.h"
#include "interruptions.h"
#include "signal_handlers_posix.h"
#include "output_files/table_file.h"

namespace quodrel {

namespace {

// Every signal whose default action ends the process (with or without a core file) and that can
// be caught: all but SIGKILL and those that stop, continue or are ignored by default. Not SIGPIPE
// or SIGXFSZ, which the programs ignore, so that the write that meets them fails instead.
struct EndingSignals {
  int numbers[96];
  std::size_t count = 0;
  sigset_t set;
};

const EndingSignals& ending_signals() {
  static const EndingSignals signals = [] {
    static const int FIXED[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU,
                                SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
                                SIGSTKFLT,
#endif
#ifdef SIGPOLL
                                SIGPOLL,
#endif
#ifdef SIGPWR
                                SIGPWR,
#endif
    };
    EndingSignals found;
    for (const int number : FIXED) found.numbers[found.count++] = number;
#ifdef SIGRTMIN
    for (int number = SIGRTMIN; number <= SIGRTMAX && found.count < 96; ++number) {
      found.numbers[found.count++] = number;
    }
#endif
    sigemptyset(&found.set);
    for (std::size_t i = 0; i < found.count; ++i) sigaddset(&found.set, found.numbers[i]);
    return found;
  }();
  return signals;
}

// Sets the signal back to its default action and sends it to the process, which ends by it once
// the handler that calls this returns. Async-signal-safe.
void end_by_signal(int number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(number, &default_action, nullptr);
  raise(number);  // blocked until the handler returns, then ends the process
}

// Both undos are async-signal-safe, and do nothing where nothing is to be undone.
extern "C" void undo_and_end(int number) {
  const int saved_errno = errno;
  give_up_outputs_on_interruption();
  restore_console_on_interruption();
  end_by_signal(number);
  errno = saved_errno;
}

// The deferrals that live now, and the signal mask from before the outermost one.
int g_deferrals = 0;
sigset_t g_mask_before;

}  // namespace

struct Interruptions::Handlers {
  // One undo at a time: every ending signal waits while the handler runs.
  Handlers()
      : handlers(ending_signals().numbers, ending_signals().count, undo_and_end,
                 ending_signals().set) {}
  SignalHandlers handlers;
};

Interruptions::Interruptions(const char* program_name) {
  static std::aligned_storage_t<sizeof(Handlers), alignof(Handlers)> storage;
  handlers_ = new (&storage) Handlers;
  if (handlers_->handlers.error() != 0) {
    std::fprintf(stderr, "%s: an interruption may leave an incomplete output: %s\n", program_name,
                 std::strerror(handlers_->handlers.error()));
  }
}

Interruptions::~Interruptions() { handlers_->~Handlers(); }

DeferredInterruptions::DeferredInterruptions() {
  if (g_deferrals++ == 0) sigprocmask(SIG_BLOCK, &ending_signals().set, &g_mask_before);
}

DeferredInterruptions::~DeferredInterruptions() {
  if (--g_deferrals == 0) sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
}

ActingInterruptions::ActingInterruptions() {
  if (g_deferrals > 0) sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
}

ActingInterruptions::~ActingInterruptions() {
  if (g_deferrals > 0) sigprocmask(SIG_BLOCK, &ending_signals().set, nullptr);
}

}  // namespace quodrel
