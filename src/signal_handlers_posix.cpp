#include "signal_handlers_posix.h"

#include <cerrno>

namespace quodrel {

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

}  // namespace quodrel
