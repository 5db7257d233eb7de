#include "tables/response_table.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "interruptions.h"

namespace quodrel {

namespace {

namespace fs = std::filesystem;

// Every standard stream and the other table that the file is: "standard input and standard
// output", or "" for none.
std::string clash(const FileIdentity& file, const ResponseTable* other,
                  const ProtectedFiles* protect) {
  static const char* const STANDARD_STREAMS[] = {"standard input", "standard output",
                                                 "standard error"};
  std::string names[5];
  int count = 0;
  for (int stream = 0; stream < 3; ++stream) {
    if (same_file(file, identify_standard_stream(stream))) names[count++] = STANDARD_STREAMS[stream];
  }
  if (other != nullptr && same_file(file, other->file.identity)) names[count++] = other->name;
  if (protect != nullptr) {
    std::string protected_as = protect->what(file);
    if (!protected_as.empty()) names[count++] = std::move(protected_as);
  }
  std::string joined;
  for (int i = 0; i < count; ++i) {
    joined += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + names[i];
  }
  return joined;
}

// Gives up a file that the table must not use: one this very open created is removed again, any
// other is left exactly as it was.
void give_up(TableFile& file) {
  std::string ignored;
  remove_incomplete_file(file, ignored);
}

// Room for a row in the table's buffer, written out first where it is full; nullptr where the
// table has failed.
char* room_for_row(ResponseTable& table) {
  if (table.rows.size() - table.rows_held < TABLE_ROW_LENGTH) flush_table(table);
  return table.error.empty() ? table.rows.data() + table.rows_held : nullptr;
}

// Writes the value and the line end after the frequency and " \t " of the table's next row,
// `row`, and keeps the row.
void end_row(ResponseTable& table, char* row, double value) {
  write_table_number(value, row + TABLE_NUMBER_WIDTH + 3);
  std::memcpy(row + 2 * TABLE_NUMBER_WIDTH + 3, "\r\n", 2);
  table.rows_held += TABLE_ROW_LENGTH;
}

}  // namespace

bool open_table(ResponseTable& table, const std::string& name, std::uint64_t name_length,
                const ResponseTable* other, const ProtectedFiles* protect) {
  table.name = name;
  table.name_length = name_length;
  if (name_length > LONGEST_NAME) {
    table.error = std::strerror(ENAMETOOLONG);
    return false;
  }
  if (name.find('\0') != std::string::npos) {  // the system would see only the text before it
    table.error = std::strerror(EINVAL);
    return false;
  }
  if (!system_name(name, table.path, table.error)) return false;
  // From the moment the file may be created until it is guarded and checked, an interruption
  // waits: else it could leave an empty table behind.
  const DeferredInterruptions deferred;
  TableFile& file = table.file;
  if (!open_file(table.path, file, table.error)) {
    // A file another program holds without sharing it (Windows) may be a standard stream.
    const std::string clashing = clash(file.identity, other, protect);
    if (!clashing.empty()) table.error = "names the same file as " + clashing;
    return false;
  }
  // The opened file itself is compared, so that a name that changes meanwhile changes nothing.
  const std::string clashing = clash(file.identity, other, protect);
  if (!clashing.empty()) {
    give_up(file);
    table.error = "names the same file as " + clashing;
    return false;
  }
  if (file.identity.regular && !file.created && !empty_file(file, table.error)) {
    give_up(file);  // not emptied, so left as it was
    return false;
  }
  return true;
}

const ResponseTable* RunTables::failed() const {
  if (!peak.error.empty()) return &peak;
  if (!grms.error.empty()) return &grms;
  return nullptr;
}

void write_rows(RunTables& tables, double natural_frequency_hz, double peak_accel_g,
                double rms_accel_g) {
  // The row: the frequency, " \t ", the value, CR LF; the GRMS row copies the frequency.
  char* peak_row = room_for_row(tables.peak);
  if (peak_row == nullptr) return;
  write_table_number(natural_frequency_hz, peak_row);
  std::memcpy(peak_row + TABLE_NUMBER_WIDTH, " \t ", 3);
  end_row(tables.peak, peak_row, peak_accel_g);
  char* grms_row = room_for_row(tables.grms);
  if (grms_row == nullptr) return;
  std::memcpy(grms_row, peak_row, TABLE_NUMBER_WIDTH + 3);
  end_row(tables.grms, grms_row, rms_accel_g);
}

void flush_table(ResponseTable& table) {
  if (table.rows_held > 0 && table.error.empty()) {
    write_file(table.file, table.rows.data(), table.rows_held, table.error);
  }
  table.rows_held = 0;
}

void close_table(ResponseTable& table) {
  flush_table(table);
  if (!table.error.empty()) return;  // given up: the failed run removes it
  std::string reason;
  if (!close_file(table.file, reason)) table.error = reason;
}

void close_tables(RunTables& tables) {
  flush_table(tables.peak);
  flush_table(tables.grms);
  if (tables.failed() != nullptr) return;
  close_table(tables.peak);
  close_table(tables.grms);
}

void keep_tables(RunTables& tables) {
  keep_file(tables.peak.file);
  keep_file(tables.grms.file);
}

Removal remove_incomplete_table(ResponseTable& table, std::string& reason) {
  table.rows_held = 0;
  return remove_incomplete_file(table.file, reason);
}

std::string real_location(const ResponseTable& table) {
  const fs::path& location = table.file.location;
  std::error_code failed;
  const fs::path named = fs::absolute(table.path, failed).lexically_normal();
  if (location.empty() || failed || same_place(location, named)) return "";
  const fs::path here = fs::current_path(failed);
  const fs::path relative = failed ? fs::path() : location.lexically_relative(here);
  const bool inside = !relative.empty() && *relative.begin() != "..";
  return (inside ? relative : location).u8string();
}

}  // namespace quodrel
