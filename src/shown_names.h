// How the programs show names (of files, as the user typed them) and text from the system: in
// a summary legibly, in a message escaped and shortened. The one place for it.
#ifndef QUODREL_SHOWN_NAMES_H
#define QUODREL_SHOWN_NAMES_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "output_files/output_file.h"

namespace quodrel {

// A name as a summary shows it, from the name as read and as the system reads it (see
// system_name): on Windows the characters of the system's name, as UTF-8, when standard output
// is a console (see write_standard_output), and the bytes that were read otherwise; on POSIX as
// typed.
std::string summary_name(const std::string& name, const std::filesystem::path& system_name);

// Text from the user (a name) or the system as an error message shows it: as summary_name does,
// and every character that could control the screen written \xNN.
//   "pk\x1b[2J.txt" -> "pk\\x1b[2J.txt"
std::string message_text(const std::string& text);

// A name as a message shows it: as message_text does, and of a long name (`length` bytes, of
// which `name` may hold only the start) only its first 200 characters.
//   shown_name(std::string(5000, 'a'), 5000) -> "aaa...aaa... (5000 bytes)"   "" -> "(empty file name)"
std::string shown_name(const std::string& name, std::uint64_t length);

// An output's name as a message shows it, followed by where its file really is, where a symbolic
// link leads elsewhere: relative to the current folder when it lies inside it.
//   link.txt -> target.txt: "link.txt (target.txt)"
std::string shown_output(const OutputFile& output);

// Why an output failed, as a message shows it: its name and the reason.
//   "pk.txt: No space left on device"
std::string output_failure(const OutputFile& output);

// Gives up the outputs of a failed run (see give_up_output) and says what became of each, a line
// each:   " The incomplete table pk.txt was removed. \n"
std::string give_up_outputs(OutputFiles outputs);

}  // namespace quodrel

#endif
