// The console on POSIX: the standard streams made safe at start, and the key wait on the
// controlling terminal in raw mode.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "answer_text.h"
#include "console.h"
#include "ending_signals.h"
#include "escaped_text.h"
#include "terminal_turn.h"

namespace quodrel {

namespace {

// The terminal and its settings before the wait, for the signal handlers: set before raw mode
// begins, cleared after it ends.
int g_terminal = -1;
termios g_saved_settings;
volatile std::sig_atomic_t g_raw_mode = 0;

void restore_terminal() {
  if (g_raw_mode) tcsetattr(g_terminal, TCSANOW, &g_saved_settings);
}

// SIGTSTP (at the wait Ctrl+Z is a key, so it comes from another process): the terminal is put
// back before the process stops. Once it goes on, the interrupted read makes the wait enter raw
// mode again, if it is still in the foreground.
extern "C" void restore_terminal_and_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction stopping = {};
  stopping.sa_handler = SIG_DFL;
  sigemptyset(&stopping.sa_mask);
  struct sigaction this_handler;
  sigaction(SIGTSTP, &stopping, &this_handler);
  raise(SIGTSTP);  // pending while this handler blocks it ...
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // ... and stops the process here until SIGCONT
  sigaction(SIGTSTP, &this_handler, nullptr);
  errno = saved_errno;
}

enum class KeyRead { key, interrupted, failed };

// Reads one key. A special key sends a sequence (F5 is ESC [ 1 5 ~); the rest of it is read too,
// so that none of it reaches the shell after the program ends.
KeyRead read_one_key(int terminal, const termios& raw) {
  unsigned char key;
  const ssize_t got = read(terminal, &key, 1);
  if (got < 0 && errno == EINTR) return KeyRead::interrupted;
  if (got != 1) return KeyRead::failed;
  if (key != 0x1b) return KeyRead::key;
  termios draining = raw;
  draining.c_cc[VMIN] = 0;   // return what has come ...
  draining.c_cc[VTIME] = 1;  // ... once 0.1 s passes without a byte: a lone ESC ends here
  if (tcsetattr(terminal, TCSANOW, &draining) != 0) return KeyRead::key;
  unsigned char rest[64];
  while (read(terminal, rest, sizeof rest) > 0) {
  }
  return KeyRead::key;
}

// Whether this process may use the terminal now: a run in the background of its terminal would
// be stopped by job control at the first change of settings, and never end by itself.
bool in_foreground(int terminal) { return tcgetpgrp(terminal) == getpgrp(); }

// Whether standard output is the controlling terminal, where the prompt for the key shows.
bool output_is_the_terminal() { return isatty(1) && tcgetsid(1) == getsid(0); }

// Reads one key in raw mode, as linenoise and kilo do, and restores the settings. A stop
// (SIGTSTP) restores them meanwhile; going on in the foreground, the wait enters raw mode again.
void wait_in_raw_mode(int terminal, const termios& saved) {
  termios raw = saved;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);  // no echo, no line editing, Ctrl-C is a key
  raw.c_iflag &= ~(IXON | BRKINT);  // Ctrl-S and Ctrl-Q are keys; a break is not an interrupt
  raw.c_iflag &= ~(ICRNL | INPCK | ISTRIP);  // each byte arrives as the key sent it, all 8 bits
  raw.c_cc[VMIN] = 1;  // block until one byte arrives
  raw.c_cc[VTIME] = 0;

  g_terminal = terminal;
  g_saved_settings = saved;
  // The handlers may run between any two statements: the compiler must not move the store of
  // the saved settings (an ordinary variable) after the flag that tells them to use them.
  // Clearing the flag needs no fence: it cannot move before tcsetattr, a call it cannot see into.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_raw_mode = 1;
  const EndingSignals ending_signals(restore_terminal);
  struct sigaction stopping = {};
  stopping.sa_handler = restore_terminal_and_stop;
  sigemptyset(&stopping.sa_mask);  // no SA_RESTART: the read returns, to enter raw mode again
  struct sigaction previous_stopping;
  sigaction(SIGTSTP, nullptr, &previous_stopping);
  const bool catch_stop = previous_stopping.sa_handler == SIG_DFL;
  if (catch_stop) sigaction(SIGTSTP, &stopping, nullptr);

  // TCSAFLUSH drops keys typed before the wait began, so only a new key ends it.
  while (in_foreground(terminal) && tcsetattr(terminal, TCSAFLUSH, &raw) == 0 &&
         read_one_key(terminal, raw) == KeyRead::interrupted) {
  }
  if (in_foreground(terminal)) tcsetattr(terminal, TCSAFLUSH, &saved);  // also drops the rest
  g_raw_mode = 0;
  if (catch_stop) sigaction(SIGTSTP, &previous_stopping, nullptr);
}

}  // namespace

bool prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe fails the write; the tables are still written
  bool output_was_closed = false;
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    if (open("/dev/null", O_RDWR) == descriptor && descriptor == 1) output_was_closed = true;
  }
  return output_was_closed;
}

std::istream& standard_input() {
  static AnswerText text(std::cin.rdbuf());
  static std::istream stream(&text);
  return stream;
}

bool write_standard_output(const char* text, std::size_t length) {
  return std::fwrite(text, 1, length, stdout) == length;
}

bool flush_standard_output() { return std::fflush(stdout) == 0; }

std::string summary_name(const std::string& name, const std::filesystem::path&) { return name; }

std::string message_text(const std::string& text) {
  return escaped_utf8(text);  // a terminal today reads UTF-8
}

bool console_closes_with_this_process() { return false; }

void wait_for_key() {
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;  // no controlling terminal: nothing to wait on
  termios saved;
  if (in_foreground(terminal)) {
    if (!output_is_the_terminal()) {  // the prompt went elsewhere: the wait would not be seen
      [[maybe_unused]] const ssize_t shown = write(terminal, PRESS_ANY_KEY, sizeof PRESS_ANY_KEY - 1);
    }
    const TerminalTurn turn(terminal);
    if (in_foreground(terminal) && tcgetattr(terminal, &saved) == 0) {
      wait_in_raw_mode(terminal, saved);
    }
  }
  close(terminal);
}

}  // namespace quodrel
