// What one run read and computed, for a caller that reports on many runs (quodrel-batch).
#ifndef QUODREL_RUN_REPORT_H
#define QUODREL_RUN_REPORT_H

#include <filesystem>
#include <limits>
#include <string>

#include "spectrum/spectrum.h"
#include "tables/response_table.h"

namespace quodrel {

// The dialogue notes what it reads and computes as it goes.
struct RunReport {
  SineBaseInput input;                 // as read; the damping as a ratio, also after a Q
  std::string peak_table, grms_table;  // the names as read (of a name too long, its start)
  std::filesystem::path peak_system_name, grms_system_name;  // as the system reads them
  int rows = 0;                        // per table; 0 where the run ended before the rows
  static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  double first_hz = NONE, last_hz = NONE;  // the grid's first and last natural frequency
  double largest_peak_g = NONE;      // the largest |peak_accel_g| over the grid, as computed
  double largest_peak_at_hz = NONE;  // the first natural frequency where it occurs
  FileIdentity peak_file, grms_file;   // the tables written, for a later run to refuse

  void note_names(const RunTables& tables);  // the names, as soon as each is read
  void note(const ResponsePoint& point);     // a grid point's response
  void note_finished(const NaturalFrequencyGrid& grid, const RunTables& tables);
};

}  // namespace quodrel

#endif
