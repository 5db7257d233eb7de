// Signal handlers that an object installs and puts back (POSIX).
#ifndef QUODREL_SIGNAL_HANDLERS_POSIX_H
#define QUODREL_SIGNAL_HANDLERS_POSIX_H

#include <signal.h>

#include <array>
#include <cstddef>

namespace quodrel {

// Installs `handler` for each signal in `numbers` that is at its default action (a signal the
// process ignores or handles itself is left alone), blocking `mask` while it runs, and keeps what
// it replaced; the destructor puts that back. error() is the errno of the first sigaction call
// that failed, or 0: a signal whose handler could not be installed keeps its disposition.
class SignalHandlers {
 public:
  SignalHandlers(const int* numbers, std::size_t count, void (*handler)(int), const sigset_t& mask,
                 int flags = 0);
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  int error() const { return error_; }

 private:
  struct Replaced {
    int number;
    struct sigaction previous;
  };
  std::array<Replaced, 96> replaced_;  // more than every signal number there is
  std::size_t count_ = 0;
  int error_ = 0;
};

// Every signal whose default action ends the process (with or without a core file) and that can
// be caught: all but SIGKILL and those that stop, continue or are ignored by default. Not SIGPIPE
// or SIGXFSZ, which the programs ignore, so that the write that meets them fails instead.
const sigset_t& ending_signal_set();
std::size_t ending_signal_numbers(int* numbers, std::size_t capacity);

// Sets the signal back to its default action and sends it to the process, which ends by it once
// the handler that calls this returns. Async-signal-safe.
void end_by_signal(int number);

}  // namespace quodrel

#endif
