// Runs of the program that wait for a key on one terminal take turns (POSIX).
//
// Why: a script without job control starts several runs in the foreground of one terminal, and
// each would switch the terminal to raw mode and back on its own. Saved and restored out of
// order, the terminal would end in raw mode, without echo; and one key would end every wait at
// once. Taking turns, each run saves and restores the settings in turn, the terminal ends as it
// was before the first, and each key ends one wait.
#ifndef QUODREL_TERMINAL_TURN_H
#define QUODREL_TERMINAL_TURN_H

namespace quodrel {

// The turn is a lock on the terminal's own device file (/dev/pts/3), not on /dev/tty, which is
// one file for every terminal: runs on other terminals would wait too. The lock goes with the
// descriptor, so a run that ends in any way passes the turn on.
class TerminalTurn {
 public:
  // Waits for this run's turn on the controlling terminal, open as `terminal`. Where another run
  // has the turn (it may be waiting for a key, or stopped), says so on the terminal first.
  explicit TerminalTurn(int terminal);
  ~TerminalTurn();  // the next run's turn
  TerminalTurn(const TerminalTurn&) = delete;
  TerminalTurn& operator=(const TerminalTurn&) = delete;

 private:
  int device_ = -1;  // the terminal's own device file, locked; -1 where it was not found
};

}  // namespace quodrel

#endif
