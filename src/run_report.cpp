/*
 * Records a run's results into RunReport as the dialogue progresses: the table names as each is
 * read, the largest peak over the grid, then the row count, frequency range and file identities
 * once both tables are whole.
 */
#include "run_report.h"

#include <cmath>

namespace quodrel {

void RunReport::note(const ResponsePoint& point) {
  const double magnitude = std::fabs(point.peak_accel_g);
  // Strict > keeps the first frequency on ties; the NaN test lets the first non-NaN magnitude
  // replace the initial NONE, since any comparison with NaN is false.
  if (magnitude > largest_peak_g || (std::isnan(largest_peak_g) && !std::isnan(magnitude))) {
    largest_peak_g = magnitude;
    largest_peak_at_hz = point.natural_frequency_hz;
  }
}

void RunReport::note_names(const RunTables& tables) {
  peak_table = tables.peak.name;
  grms_table = tables.grms.name;
  peak_system_name = tables.peak.path;
  grms_system_name = tables.grms.path;
}

void RunReport::note_finished(const NaturalFrequencyGrid& grid, const RunTables& tables) {
  rows = grid.count;
  // Reads the grid's first and last entries, so the grid must hold at least one frequency.
  first_hz = grid.frequencies_hz[0];
  last_hz = grid.frequencies_hz[grid.count - 1];
  peak_file = tables.peak.file.identity;
  grms_file = tables.grms.file.identity;
}

}  // namespace quodrel
