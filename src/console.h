// The console, one source per platform: the standard streams made safe, the answers' stream,
// standard output, how names show on the console, and the key wait on the console device itself.
#ifndef QUODREL_CONSOLE_H
#define QUODREL_CONSOLE_H

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>

namespace quodrel {

// Which standard streams were closed when the program started.
struct ClosedStreams {
  bool input = false;
  bool output = false;
};

// Makes the standard streams safe for a run: writing to a closed pipe fails instead of ending
// the process, and a standard descriptor that is closed is opened on the null device, so that no
// table can take its place. Returns which were closed.
ClosedStreams prepare_standard_streams();

// The answers' stream, standard input as text. On Windows, a console standard input is read as
// the UTF-16 the console holds and handed on as UTF-8, whatever its code page (chcp 65001 among
// them), and Ctrl+Z ends it; other standard input is decoded as AnswerText decodes it (a
// byte-order mark, UTF-16), and its other bytes handed on unchanged.
std::istream& standard_input();

// Standard input where a person types on a console that has its own way to end the typing
// (Windows: Ctrl+Z, then Enter), as standard_input() reads it; else nullptr (a file, a pipe, and
// on POSIX a terminal, whose reads end at Ctrl-D).
std::streambuf* typed_console_input();

// Writes to standard output, and flushes what is buffered there. On failure, returns false and
// sets errno. On Windows a console is given the text, which is then UTF-8, as UTF-16: the C
// runtime would hand it on in a code page of its own choosing.
bool write_standard_output(const char* text, std::size_t length);
bool flush_standard_output();

// Writes a whole line (a summary's row) to standard output at once, past any buffer and text mode;
// a file that takes only part of it is cut back to where it began. On failure returns false and
// sets errno.
bool write_whole_line(const char* text, std::size_t length);

// Standard output as a stream buffer that keeps the reason of its first failure; after it, every
// write fails. `error` is the reason it has failed already, such as EBADF where standard output
// was closed at the start, or 0. Text goes through write_standard_output, or with
// Writes::whole_lines each write through write_whole_line.
class StandardOutput : public std::streambuf {
 public:
  enum class Writes { text, whole_lines };
  explicit StandardOutput(int error, Writes writes = Writes::text) : error_(error), writes_(writes) {}
  int error() const { return error_; }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize length) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void keep_reason();
  int error_;
  Writes writes_;
};

// Whether standard output is a console that write_standard_output gives UTF-16 (Windows). Never
// on POSIX.
bool standard_output_is_console();

// The key wait's prompt: the dialogue's last words, and what the wait shows on the terminal
// (the console) itself where standard output goes elsewhere.
constexpr char PRESS_ANY_KEY[] = "\n\n Press any key to exit.";

// Whether the console closes when this process ends: it was started on a console of its own, as
// a double-click in Explorer starts it. Never on POSIX.
bool console_closes_with_this_process();

// Puts the console back as it was before the key wait, where the wait has changed it; nothing
// otherwise. An interruption calls it: async-signal-safe on POSIX.
void restore_console_on_interruption();

// Waits for one key on the console itself (not standard input), unechoed, without Enter, the
// console restored afterwards; shows the prompt there too where standard output goes elsewhere.
// Returns at once where no one could press a key (no console, the background of a terminal).
void wait_for_key();

}  // namespace quodrel

#endif
