// Interruptions on POSIX: the signals that end the process, caught from the start of a run, and
// blocked while a run creates, checks or closes its outputs.
#include <cerrno>
#include <csignal>
#include <new>
#include <type_traits>

#include "console.h"
#include "interruptions.h"
#include "signal_handlers_posix.h"
#include "tables/table_file.h"

namespace quodrel {

namespace {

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

const sigset_t& ending_signal_set() {
  static const sigset_t set = [] {
    int numbers[96];
    const std::size_t count = ending_signal_numbers(numbers, 96);
    sigset_t numbers_set;
    sigemptyset(&numbers_set);
    for (std::size_t i = 0; i < count; ++i) sigaddset(&numbers_set, numbers[i]);
    return numbers_set;
  }();
  return set;
}

std::size_t ending_signal_numbers(int* numbers, std::size_t capacity) {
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
  std::size_t count = 0;
  for (const int number : FIXED) {
    if (count < capacity) numbers[count++] = number;
  }
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX && count < capacity; ++number) {
    numbers[count++] = number;
  }
#endif
  return count;
}

void end_by_signal(int number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(number, &default_action, nullptr);
  raise(number);  // blocked until the handler returns, then ends the process
}

SignalHandlers::SignalHandlers(const int* numbers, std::size_t count, void (*handler)(int),
                               const sigset_t& mask, int flags) {
  struct sigaction installed = {};
  installed.sa_handler = handler;
  installed.sa_mask = mask;
  installed.sa_flags = flags;
  for (std::size_t i = 0; i < count && count_ < replaced_.size(); ++i) {
    Replaced replaced{numbers[i], {}};
    if (sigaction(numbers[i], nullptr, &replaced.previous) != 0) {
      if (error_ == 0) error_ = errno;
      continue;
    }
    if (replaced.previous.sa_handler != SIG_DFL || (replaced.previous.sa_flags & SA_SIGINFO) != 0) {
      continue;  // ignored or handled: the process, or whoever started it, chose that
    }
    if (sigaction(numbers[i], &installed, nullptr) != 0) {
      if (error_ == 0) error_ = errno;
      continue;
    }
    replaced_[count_++] = replaced;
  }
}

SignalHandlers::~SignalHandlers() {
  // Put back in reverse, so that the process ends up as it was whatever failed on the way in.
  while (count_ > 0) {
    const Replaced& replaced = replaced_[--count_];
    sigaction(replaced.number, &replaced.previous, nullptr);  // a signal it installed: cannot fail
  }
}

struct Interruptions::Handlers {
  // One undo at a time: every ending signal waits while the handler runs.
  Handlers() : numbers_count(ending_signal_numbers(numbers, 96)),
               handlers(numbers, numbers_count, undo_and_end, ending_signal_set()) {}
  int numbers[96];
  std::size_t numbers_count;
  SignalHandlers handlers;
};

Interruptions::Interruptions() {
  static std::aligned_storage_t<sizeof(Handlers), alignof(Handlers)> storage;
  handlers_ = new (&storage) Handlers;
}

Interruptions::~Interruptions() { handlers_->~Handlers(); }

int Interruptions::error() const { return handlers_->handlers.error(); }

DeferredInterruptions::DeferredInterruptions() {
  if (g_deferrals++ == 0) sigprocmask(SIG_BLOCK, &ending_signal_set(), &g_mask_before);
}

DeferredInterruptions::~DeferredInterruptions() {
  if (--g_deferrals == 0) sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
}

ActingInterruptions::ActingInterruptions() {
  if (g_deferrals > 0) sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
}

ActingInterruptions::~ActingInterruptions() {
  if (g_deferrals > 0) sigprocmask(SIG_BLOCK, &ending_signal_set(), nullptr);
}

}  // namespace quodrel
