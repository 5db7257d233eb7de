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

}  // namespace quodrel

#endif
