#include "programs/quodrel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "console.h"
#include "dialogue.h"
#include "programs/command.h"

namespace quodrel {

int run_program() {
  const ProgramStart start("quodrel");
  if (!start.ready()) return EXIT_TABLE_FAILED;
  // Answers from a file that standard output appends to: the transcript would end up among them.
  if (input_is_an_output(identify_standard_stream(0), "quodrel", "standard input")) {
    return EXIT_TABLE_FAILED;
  }
  StandardOutput output(start.output_was_closed() ? EBADF : 0);
  std::ostream out(&output);
  DialogueOptions options;
  options.wait_for_key = wait_for_key;
  int status = run_dialogue(standard_input(), out, options).status;
  if (output.error() != 0) {
    std::fprintf(stderr, "quodrel: standard output: %s\n", std::strerror(output.error()));
    if (status == 0) status = EXIT_OUTPUT_FAILED;
  }
  // Started on a console of its own (a double-click), the window would close with the message.
  if (status != 0 && console_closes_with_this_process()) {
    const bool prompted = static_cast<bool>(out << PRESS_ANY_KEY << std::flush) ||
                          std::fputs(PRESS_ANY_KEY, stderr) >= 0;  // where output failed
    if (prompted) wait_for_key();
  }
  return status;
}

}  // namespace quodrel
