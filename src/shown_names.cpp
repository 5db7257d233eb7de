#include "shown_names.h"

#include <system_error>

#include "console.h"
#include "escaped_text.h"
#ifdef _WIN32
#include "output_files/windows_names.h"
#endif

namespace quodrel {

namespace {

namespace fs = std::filesystem;

// Where the output's file really is, where that is not what its name says: relative to the
// current folder when it lies inside it. Empty otherwise.
std::string real_location(const OutputFile& output) {
  const fs::path& location = output.file.location;
  std::error_code failed;
  const fs::path named = fs::absolute(output.path, failed).lexically_normal();
  if (location.empty() || failed || same_place(location, named)) return "";
  const fs::path here = fs::current_path(failed);
  const fs::path relative = failed ? fs::path() : location.lexically_relative(here);
  const bool inside = !relative.empty() && *relative.begin() != "..";
  return (inside ? relative : location).u8string();
}

}  // namespace

std::string summary_name(const std::string& name, const fs::path& system_name) {
#ifdef _WIN32
  if (standard_output_is_console() && !system_name.empty()) return utf8_of(system_name.native());
#else
  (void)system_name;
#endif
  return name;
}

std::string message_text(const std::string& text) {
#ifdef _WIN32
  // Where the bytes are as read, only C0 and DEL are sure to be controls whatever the code page;
  // on the console, escaped as on a terminal that reads UTF-8.
  std::wstring wide;
  if (!standard_output_is_console() || !decode_name(text, wide)) return escaped_controls(text);
  return escaped_utf8(utf8_of(wide));
#else
  return escaped_utf8(text);  // a terminal today reads UTF-8
#endif
}

std::string shown_name(const std::string& name, std::uint64_t length) {
  if (name.empty() && length == 0) return "(empty file name)";
  constexpr int SHOWN_CHARACTERS = 200;
  std::size_t end = 0;
  for (int characters = 0; end < name.size(); ++end) {
    const bool starts_character = (static_cast<unsigned char>(name[end]) & 0xc0) != 0x80;
    if (starts_character && characters++ == SHOWN_CHARACTERS) break;
  }
  if (end == name.size() && length == name.size()) return message_text(name);
  return message_text(name.substr(0, end)) + "... (" + std::to_string(length) + " bytes)";
}

std::string output_failure(const OutputFile& output) {
  return shown_name(output.name, output.name_length) + ": " + message_text(output.error);
}

std::string shown_output(const OutputFile& output) {
  std::string shown = shown_name(output.name, output.name_length);
  const std::string location = real_location(output);
  if (!location.empty()) shown += " (" + message_text(location) + ")";
  return shown;
}

std::string give_up_outputs(OutputFiles outputs) {
  std::string said;
  for (OutputFile& output : outputs) {
    std::string reason;
    const Removal removal = give_up_output(output, reason);
    if (removal == Removal::not_needed) continue;
    said += std::string(" The incomplete ") + output.kind + " " + shown_output(output);
    if (removal == Removal::removed) said += " was removed. \n";
    if (removal == Removal::emptied_and_removed) {
      said += " was removed; its file has other names (hard links), so it was emptied first. \n";
    }
    if (removal == Removal::emptied) said += " could not be removed (" + reason + "); it was emptied. \n";
    if (removal == Removal::failed) said += " could not be removed or emptied: " + reason + " \n";
  }
  return said;
}

}  // namespace quodrel
