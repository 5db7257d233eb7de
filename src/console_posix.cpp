// The console on POSIX: the standard streams made safe at start, and the key wait on the
// controlling terminal in raw mode.
#include <fcntl.h>
#include <sys/stat.h>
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
#include "signal_handlers_posix.h"
#include "terminal_turn.h"

namespace quodrel {

namespace {

// The terminal during the key wait, as linenoise keeps it: its settings before the wait and in
// raw mode, and whether raw mode is on. The signal handlers read it; it is whole before raw_mode
// tells them to use it.
struct RawTerminal {
  int descriptor = -1;
  termios saved{};
  termios raw{};
  volatile std::sig_atomic_t raw_mode = 0;
};
RawTerminal g_terminal;

// Whether this process may use the terminal now: a run in the background of its terminal would
// be stopped by job control at the first change of settings, and never end by itself.
bool in_foreground(int terminal) { return tcgetpgrp(terminal) == getpgrp(); }

// The settings raw mode changes, as linenoise and kilo change them.
termios raw_settings(const termios& saved) {
  termios raw = saved;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);  // no echo, no line editing, Ctrl-C is a key
  raw.c_iflag &= ~(IXON | BRKINT);  // Ctrl-S and Ctrl-Q are keys; a break is not an interrupt
  raw.c_iflag &= ~(ICRNL | INPCK | ISTRIP);  // each byte arrives as the key sent it, all 8 bits
  raw.c_cc[VMIN] = 1;  // block until one byte arrives
  raw.c_cc[VTIME] = 0;
  return raw;
}

// SIGTSTP (at the wait Ctrl+Z is a key, so it comes from another process): the terminal is put
// back before the process stops.
extern "C" void restore_terminal_and_stop(int) {
  const int saved_errno = errno;
  restore_console_on_interruption();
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

// SIGCONT, whatever stopped the process (SIGSTOP, SIGTTIN, SIGTSTP anywhere): going on in the
// foreground, raw mode again before the next read. The interrupted read returns, to enter it
// with TCSAFLUSH.
extern "C" void raw_again(int) {
  const int saved_errno = errno;
  if (g_terminal.raw_mode && in_foreground(g_terminal.descriptor)) {
    tcsetattr(g_terminal.descriptor, TCSANOW, &g_terminal.raw);
  }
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

// Whether standard output is the controlling terminal, where the prompt for the key shows.
bool output_is_the_terminal() { return isatty(1) && tcgetsid(1) == getsid(0); }

// Reads one key in raw mode and restores the settings. A stop restores them meanwhile; going on
// in the foreground, the wait enters raw mode again. Returns false where the settings could not
// be restored.
bool wait_in_raw_mode(int terminal, const termios& saved) {
  g_terminal.descriptor = terminal;
  g_terminal.saved = saved;
  g_terminal.raw = raw_settings(saved);
  // The handlers may run between any two statements: the compiler must not move the stores of
  // the settings (ordinary variables) after the flag that tells them to use them. Clearing the
  // flag needs no fence: it cannot move before tcsetattr, a call it cannot see into.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_terminal.raw_mode = 1;
  sigset_t none;
  sigemptyset(&none);
  // No SA_RESTART: an interrupted read returns, to enter raw mode again.
  const int stop[] = {SIGTSTP};
  const SignalHandlers stopping(stop, 1, restore_terminal_and_stop, none);
  const int go_on[] = {SIGCONT};
  const SignalHandlers going_on(go_on, 1, raw_again, none);

  // TCSAFLUSH drops keys typed before the wait began, so only a new key ends it.
  while (in_foreground(terminal) && tcsetattr(terminal, TCSAFLUSH, &g_terminal.raw) == 0 &&
         read_one_key(terminal, g_terminal.raw) == KeyRead::interrupted) {
  }
  // Also drops the rest of what was typed.
  const bool restored = !in_foreground(terminal) || tcsetattr(terminal, TCSAFLUSH, &saved) == 0;
  g_terminal.raw_mode = 0;
  return restored;
}

}  // namespace

ClosedStreams prepare_standard_streams() {
  // A closed pipe, or a file size limit (ulimit -f), fails the write instead of ending the
  // process: the run then says so, and gives up what it could not finish.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  ClosedStreams closed;
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    if (open("/dev/null", O_RDWR) != descriptor) continue;
    if (descriptor == 0) closed.input = true;
    if (descriptor == 1) closed.output = true;
  }
  return closed;
}

std::istream& standard_input() {
  static AnswerText text(std::cin.rdbuf());
  static std::istream stream(&text);
  return stream;
}

std::streambuf* typed_console_input() { return nullptr; }

bool write_standard_output(const char* text, std::size_t length) {
  return std::fwrite(text, 1, length, stdout) == length;
}

bool flush_standard_output() { return std::fflush(stdout) == 0; }

bool write_whole_line(const char* text, std::size_t length) {
  if (std::fflush(stdout) != 0) return false;
  struct stat before;
  const bool to_file = fstat(1, &before) == 0 && S_ISREG(before.st_mode);
  std::size_t written = 0;
  while (written < length) {
    const ssize_t part = write(1, text + written, length - written);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) {
      const int error = part < 0 ? errno : EIO;
      struct stat after;
      if (written > 0 && to_file && fstat(1, &after) == 0 &&
          after.st_size == before.st_size + static_cast<off_t>(written)) {
        [[maybe_unused]] const int cut = ftruncate(1, before.st_size);  // else it stays as it is
      }
      errno = error;
      return false;
    }
    written += static_cast<std::size_t>(part);
  }
  return true;
}

bool standard_output_is_console() { return false; }

bool console_closes_with_this_process() { return false; }

void restore_console_on_interruption() {
  if (g_terminal.raw_mode) tcsetattr(g_terminal.descriptor, TCSANOW, &g_terminal.saved);
}

void wait_for_key() {
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;  // no controlling terminal: nothing to wait on
  if (in_foreground(terminal)) {
    if (!output_is_the_terminal()) {  // the prompt went elsewhere: the wait would not be seen
      [[maybe_unused]] const ssize_t shown = write(terminal, PRESS_ANY_KEY, sizeof PRESS_ANY_KEY - 1);
    }
    // Waiting for the turn may take long; the wait checks the foreground again before raw mode.
    const TerminalTurn turn(terminal);
    termios saved;
    if (tcgetattr(terminal, &saved) == 0 && !wait_in_raw_mode(terminal, saved)) {
      std::fprintf(stderr, "\n Error:  the terminal's settings could not be restored (%s); "
                           "type stty sane to repair them \n", std::strerror(errno));
    }
  }
  close(terminal);
}

}  // namespace quodrel
