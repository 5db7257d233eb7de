// A run's output files as one list: opened as their names are given, each checked against the
// standard streams, the outputs before it and the files a batch protects, written through a
// buffer, and closed whole or given up together. What a file's rows are is its owner's concern
// (response_table.h for the tables); everything else is here, for any number of outputs.
#ifndef QUODREL_OUTPUT_FILES_OUTPUT_FILE_H
#define QUODREL_OUTPUT_FILES_OUTPUT_FILE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "output_files/protected_files.h"
#include "output_files/table_file.h"

namespace quodrel {

// One output file. Every operation reports failure the same way: it sets `error`, and an output
// whose error is set is given up, never written again. It stays where it was made: its file may
// be guarded.
struct OutputFile {
  std::string name;               // as typed: of a name too long to open, only its start
  std::uint64_t name_length = 0;  // the whole name's length in bytes
  std::filesystem::path path;     // the name as the system reads it
  TableFile file;                 // open from open_output until close_outputs
  std::string error;              // why it failed, e.g. "No space left on device"
  std::array<char, 8192> held;    // written, but not yet to the file
  std::size_t held_size = 0;
  bool used = false;              // open_output was called: an optional output may be left out
  const char* kind = "table";     // what it is, in messages: "The incomplete table pk.txt ..."
};

// The outputs of a run, in the order their names are given: a view of an array of them.
class OutputFiles {
 public:
  template <std::size_t N>
  OutputFiles(std::array<OutputFile, N>& outputs) : first_(outputs.data()), count_(N) {}
  OutputFiles(OutputFile* first, std::size_t count) : first_(first), count_(count) {}
  OutputFile* begin() const { return first_; }
  OutputFile* end() const { return first_ + count_; }
  std::size_t size() const { return count_; }
  OutputFile& operator[](std::size_t which) const { return first_[which]; }

 private:
  OutputFile* first_;
  std::size_t count_;
};

// Creates the named file (of `name_length` bytes: `name` may hold its start), or opens it as it
// is, as `outputs[which]`, guarded from its creation; refuses, leaving it as it was, a file that
// is a standard stream, an output before it or protected. An existing file is emptied at once,
// or with Emptying::later only by empty_outputs, once every output has been checked: so that a
// typo in the last name leaves the files of the others as they were. Returns whether the output
// is open.
enum class Emptying { now, later };
bool open_output(OutputFiles outputs, std::size_t which, const std::string& name,
                 std::uint64_t name_length, const ProtectedFiles* protect = nullptr,
                 Emptying emptying = Emptying::now);

// Empties, guarded from then on, every existing regular file that open_output left as it was.
// Returns false where one could not be emptied (its error set; it is left as it was).
bool empty_outputs(OutputFiles outputs);

// Writes what the output holds to its file.
void flush_output(OutputFile& output);

// Room for `size` bytes (at most the buffer's size) at the end of what the output holds, after
// writing out what it held where that is needed; nullptr where the output has failed. The caller
// fills it and then adds `size` to held_size.
inline char* room_for(OutputFile& output, std::size_t size) {
  if (output.held.size() - output.held_size < size) flush_output(output);
  return output.error.empty() ? output.held.data() + output.held_size : nullptr;
}

// The output that has failed (the first in the list), or nullptr while none has. Here and below,
// an output that is not used is passed over.
const OutputFile* failed_output(OutputFiles outputs);

// Every output written out and closed; where one fails, all are still the run's to give up. They
// stay guarded until keep_outputs, which the caller calls within the same
// DeferredInterruptions: a run that an interruption ends leaves its outputs all whole or none.
void close_outputs(OutputFiles outputs);
void keep_outputs(OutputFiles outputs);

// Gives up an output of a failed run (see remove_incomplete_file): closes it, and removes or
// empties the file if this run created or emptied it as a regular file.
Removal give_up_output(OutputFile& output, std::string& reason);

}  // namespace quodrel

#endif
