// The files a batch protects from its own runs: the tables its earlier cases wrote, and its
// cases file.
#ifndef QUODREL_OUTPUT_FILES_PROTECTED_FILES_H
#define QUODREL_OUTPUT_FILES_PROTECTED_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "output_files/table_file.h"

namespace quodrel {

// Files that an output must not be written over, each with what it is: an input such as a batch's
// cases file (a role without a line), or the table (by its role, such as "peak") that the case of
// one line wrote. 16 bytes a file, kept in
// blocks that are never moved, so that a batch of any length stays small; add and what take a few
// hundred instructions at most.
class ProtectedFiles {
 public:
  // The role of a batch's cases file; a table's role is a name such as "peak" (see what()).
  static constexpr char CASES_FILE[] = "cases file";

  // Adds the file, unless it is not a regular file: writing twice to a FIFO or a device loses
  // nothing that a batch's results hold. A run has a few roles (never more than 256), a batch
  // its tables on a few file systems, and fewer than 2^40 lines.
  void add(const FileIdentity& file, const std::string& role, std::uint64_t line = 0);

  // What the file is ("the cases file" for line 0, "the peak table of line 3"), or "" for none.
  std::string what(const FileIdentity& file) const;

 private:
  struct Entry {
    std::uint64_t index;
    std::uint64_t place;  // the device's place in devices_ (16 bits), the role's (8), the line (40)
  };
  static constexpr std::size_t BLOCK = 1024;  // entries in a block, each block sorted
  static constexpr std::size_t RECENT = 64;   // entries not yet sorted into the newest block
  static bool before(const Entry& first, const Entry& second);
  const Entry* find(std::uint64_t index, std::uint64_t device_place) const;

  std::vector<std::vector<Entry>> blocks_;  // each sorted, the newest still filling
  std::vector<Entry> recent_;
  std::vector<std::uint64_t> devices_;
  std::vector<std::string> roles_;
};

}  // namespace quodrel

#endif
