// The signals that end the process, caught for as long as something must be undone before it
// ends: a terminal in raw mode, an incomplete table. POSIX only; Windows has console control
// handlers instead.
#ifndef QUODREL_ENDING_SIGNALS_H
#define QUODREL_ENDING_SIGNALS_H

namespace quodrel {

// While an object lives, every signal whose default action ends the process, and that the
// process has left at that default, first calls `undo` and then ends the process by the same
// signal, so that the shell still sees why it ended. A signal that the process ignores (SIGPIPE,
// or what nohup ignores) or handles itself is left alone. `undo` runs in the signal handler: it
// may make async-signal-safe calls only. Objects nest; the newest undoes first.
class EndingSignals {
 public:
  explicit EndingSignals(void (*undo)());
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  bool counted_ = false;  // false only when too many objects nest (never in this program)
};

}  // namespace quodrel

#endif
