#include "output_files/output_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "interruptions.h"

namespace quodrel {

namespace {

// Every standard stream, output before `which` and protected file that the file is: "standard
// input and standard output", or "" for none.
std::string clash(const FileIdentity& file, OutputFiles outputs, std::size_t which,
                  const ProtectedFiles* protect) {
  static const char* const STANDARD_STREAMS[] = {"standard input", "standard output",
                                                 "standard error"};
  std::vector<std::string> names;
  for (int stream = 0; stream < 3; ++stream) {
    if (same_file(file, identify_standard_stream(stream))) names.push_back(STANDARD_STREAMS[stream]);
  }
  for (std::size_t before = 0; before < which; ++before) {
    if (same_file(file, outputs[before].file.identity)) names.push_back(outputs[before].name);
  }
  if (protect != nullptr) {
    std::string protected_as = protect->what(file);
    if (!protected_as.empty()) names.push_back(std::move(protected_as));
  }
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return joined;
}

// Gives up a file that the output must not use: one this very open created is removed again, any
// other is left exactly as it was.
void give_up(TableFile& file) {
  std::string ignored;
  remove_incomplete_file(file, ignored);
}

}  // namespace

bool open_output(OutputFiles outputs, std::size_t which, const std::string& name,
                 std::uint64_t name_length, const ProtectedFiles* protect, Emptying emptying) {
  OutputFile& output = outputs[which];
  output.used = true;
  output.name = name;
  output.name_length = name_length;
  if (name_length > LONGEST_NAME) {
    output.error = std::strerror(ENAMETOOLONG);
    return false;
  }
  if (name.find('\0') != std::string::npos) {  // the system would see only the text before it
    output.error = std::strerror(EINVAL);
    return false;
  }
  if (!system_name(name, output.path, output.error)) return false;
  // From the moment the file may be created until it is guarded and checked, an interruption
  // waits: else it could leave an empty file behind.
  const DeferredInterruptions deferred;
  TableFile& file = output.file;
  if (!open_file(output.path, file, output.error)) {
    // A file another program holds without sharing it (Windows) may be a standard stream.
    const std::string clashing = clash(file.identity, outputs, which, protect);
    if (!clashing.empty()) output.error = "names the same file as " + clashing;
    return false;
  }
  // The opened file itself is compared, so that a name that changes meanwhile changes nothing.
  const std::string clashing = clash(file.identity, outputs, which, protect);
  if (!clashing.empty()) {
    give_up(file);
    output.error = "names the same file as " + clashing;
    return false;
  }
  return emptying == Emptying::later || empty_outputs(OutputFiles(&output, 1));
}

bool empty_outputs(OutputFiles outputs) {
  const DeferredInterruptions deferred;
  for (OutputFile& output : outputs) {
    TableFile& file = output.file;
    if (!output.used || !output.error.empty() || !file.identity.regular || file.created ||
        file.incomplete) {
      continue;  // not opened, created by this run, or emptied already
    }
    if (!empty_file(file, output.error)) {
      give_up(file);  // not emptied, so left as it was
      return false;
    }
  }
  return true;
}

void flush_output(OutputFile& output) {
  if (output.held_size > 0 && output.error.empty()) {
    write_file(output.file, output.held.data(), output.held_size, output.error);
  }
  output.held_size = 0;
}

const OutputFile* failed_output(OutputFiles outputs) {
  for (const OutputFile& output : outputs) {
    if (!output.error.empty()) return &output;
  }
  return nullptr;
}

void close_outputs(OutputFiles outputs) {
  for (OutputFile& output : outputs) flush_output(output);
  if (failed_output(outputs) != nullptr) return;
  for (OutputFile& output : outputs) {
    std::string reason;
    if (output.used && !close_file(output.file, reason)) output.error = reason;
  }
}

void keep_outputs(OutputFiles outputs) {
  for (OutputFile& output : outputs) keep_file(output.file);
}

Removal give_up_output(OutputFile& output, std::string& reason) {
  output.held_size = 0;
  return remove_incomplete_file(output.file, reason);
}

}  // namespace quodrel
