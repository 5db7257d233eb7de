// quodrel-batch's runs in-process, on string streams, in a scratch folder. What only this level
// shows: the lines of a cases file as runs, the summary's fields, and the refusals that keep one
// batch from overwriting its own results, on every platform (the Windows build runs these too).
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_text.h"
#include "programs/batch.h"
#include "spectrum/spectrum.h"
#include "test_support.h"

namespace quodrel {
namespace {

// The summary's first line, as the README and the manual page show it.
const std::string SUMMARY_HEADER =
    "line,status,peak_table,grms_table,rows,excitation_hz,amplitude_g,damping_ratio,"
    "largest_peak_g,largest_peak_at_hz,true_peak_g,true_peak_at_hz,under_read_percent,"
    "aligned_start_hz,message,warnings\r\n";

using namespace test;
namespace fs = std::filesystem;

// One batch on `cases` (bytes, read as the command reads them) in a scratch folder.
struct BatchRun {
  ScratchDir dir;
  int status = -1;
  std::string summary;
  std::vector<std::vector<std::string>> rows;  // the summary's rows after the header, split

  explicit BatchRun(const std::string& cases) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.root());
    std::istringstream bytes(cases);
    AnswerText text(bytes.rdbuf());
    std::istream in(&text);
    std::ostringstream out;
    status = run_batch(in, out).status;
    fs::current_path(previous);
    summary = out.str();
    rows = parse(summary);
  }

  // The fields of each line, by RFC 4180 (quoted fields may hold commas, quotes, line breaks).
  static std::vector<std::vector<std::string>> parse(const std::string& csv) {
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
      const char c = csv[i];
      if (quoted) {
        if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
          lines.back().back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          lines.back().back() += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        lines.back().emplace_back();
      } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
        lines.emplace_back(1);
        ++i;
      } else {
        lines.back().back() += c;
      }
    }
    if (lines.back().size() == 1 && lines.back()[0].empty()) lines.pop_back();
    if (!lines.empty()) lines.erase(lines.begin());  // the header
    return lines;
  }

  // A column of a row, by its name in the header.
  std::string field(std::size_t row, const std::string& column) const {
    const std::string header = summary.substr(0, summary.find("\r\n"));
    std::size_t index = 0;
    for (std::size_t at = 0; at < header.find(column); ++at) index += header[at] == ',' ? 1 : 0;
    return rows.at(row).at(index);
  }
};

TEST(Batch, EachCaseLineIsOneRunWithTheProgramsTables) {
  const BatchRun run(
      "# the typical run, as a ratio and as the same Q\n"
      "100 2 1 0.05 10 20 pk.txt rms.txt\n"
      "\n"
      "   \t\n"
      "  # an indented comment\n"
      "100 2 2 10 10 20 q-pk.txt q-rms.txt\r\n"
      "100\t2\t1\r0.05 \t10\t20\tt-pk.txt\tt-rms.txt\t\r\n"  // tabs, and a CR between answers
      "100 2 1 0.05 10 20 last-pk.txt last-rms.txt");  // no line break at the end
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.summary.substr(0, run.summary.find("\r\n") + 2), SUMMARY_HEADER);
  ASSERT_EQ(run.rows.size(), 4u) << run.summary;
  const char* const lines[] = {"2", "6", "7", "8"};
  for (std::size_t row = 0; row < 4; ++row) {
    EXPECT_EQ(run.rows[row].size(), 16u);
    EXPECT_EQ(run.field(row, "line"), lines[row]);
    EXPECT_EQ(run.field(row, "status"), "0");
    EXPECT_EQ(run.field(row, "rows"), "24");
    EXPECT_EQ(run.field(row, "damping_ratio"), "0.05");  // 1 / (10 + 10) is the double 0.05
    EXPECT_EQ(run.field(row, "message"), "");
  }
  for (const char* prefix : {"", "q-", "t-", "last-"}) {
    EXPECT_EQ(read_file(run.dir.path(std::string(prefix) + "pk.txt")), approved("typical_peak.txt"));
    EXPECT_EQ(read_file(run.dir.path(std::string(prefix) + "rms.txt")), approved("typical_grms.txt"));
  }
}

// A case that fails does not stop the batch; the answers a line lacks are the end of input for
// that run alone, and its message is the program's error text.
TEST(Batch, ACaseThatFailsIsReportedAndTheNextRuns) {
  const BatchRun run(
      "100 2 1 0.05 10 20 pk.txt\n"   // no GRMS name: an empty one, refused
      "100 2 1 1 10 20 a.txt b.txt\n"  // refused damping
      "100 2 1 0.05 10 20 c.txt d.txt\n");
  EXPECT_EQ(run.status, EXIT_SOME_CASE_FAILED);
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_EQ(run.field(0, "status"), "2");
  EXPECT_EQ(run.field(0, "peak_table"), "pk.txt");
  EXPECT_EQ(run.field(0, "message"),
            "Error:  (empty file name): No such file or directory \n"
            " The incomplete table pk.txt was removed.");
  EXPECT_EQ(run.field(1, "status"), "1");
  EXPECT_EQ(run.field(1, "message"), "Error:  damping value must be < 1");
  EXPECT_EQ(run.field(1, "rows"), "");
  EXPECT_EQ(run.field(1, "true_peak_g"), "");
  EXPECT_EQ(run.field(2, "status"), "0");
  EXPECT_FALSE(file_exists(run.dir.path("pk.txt")));
  EXPECT_EQ(read_file(run.dir.path("c.txt")), approved("typical_peak.txt"));
}

// One batch never overwrites its own results: a table that an earlier case wrote is refused,
// naming that case's line, and stays as that case left it.
TEST(Batch, ATableThatAnEarlierCaseWroteIsRefused) {
  const BatchRun run(
      "100 2 1 0.05 10 20 pk.txt rms.txt\n"
      "100 2 1 0.05 10 40 other.txt ./rms.txt\n"
      "100 2 1 0.05 10 40 pk.txt other.txt\n");
  EXPECT_EQ(run.status, EXIT_SOME_CASE_FAILED);
  ASSERT_EQ(run.rows.size(), 3u);
  EXPECT_EQ(run.field(1, "message"),
            "Error:  ./rms.txt: names the same file as the GRMS table of line 1 \n"
            " The incomplete table other.txt was removed.");
  EXPECT_EQ(run.field(2, "message"),
            "Error:  pk.txt: names the same file as the peak table of line 1");
  EXPECT_EQ(read_file(run.dir.path("pk.txt")), approved("typical_peak.txt"));
  EXPECT_EQ(read_file(run.dir.path("rms.txt")), approved("typical_grms.txt"));
  EXPECT_FALSE(file_exists(run.dir.path("other.txt")));
}

TEST(Batch, NoCaseIsNoSummary) {
  for (const char* cases : {"", "\n\n", "# only a comment\n  # and another\n\n"}) {
    const BatchRun run(cases);
    EXPECT_EQ(run.status, EXIT_NO_CASES) << cases;
    EXPECT_EQ(run.summary, "") << cases;
  }
}

// Names go into the summary as RFC 4180 fields: quoted where they hold a comma or a quote.
TEST(Batch, FieldsAreQuotedWhereTheyMustBe) {
  const BatchRun run("100 2 1 0.05 10 20 a,1.txt b\"2\".txt\n");
  ASSERT_EQ(run.rows.size(), 1u);
  EXPECT_NE(run.summary.find("\"a,1.txt\",\"b\"\"2\"\".txt\""), std::string::npos) << run.summary;
  EXPECT_EQ(run.field(0, "peak_table"), "a,1.txt");
  EXPECT_EQ(run.field(0, "grms_table"), "b\"2\".txt");
}

// The engineers' case: 100 Hz, Q = 50, 10 to 2000 Hz. The largest tabulated value reads 79.085 G
// where the true peak is 100.02 G, 21 % higher; a start of 100 / 2^(80/24) Hz puts fe on the grid.
TEST(Batch, TheTruePeakStandsBesideTheLargestTabulatedValue) {
  const BatchRun run("100 2 2 50 10 2000 pk.txt rms.txt\n" "100 2 2 50 10 2000 pk2.txt rms2.txt");
  ASSERT_EQ(run.rows.size(), 2u);
  const auto number = [&](const char* column) { return std::stod(run.field(0, column)); };
  EXPECT_NEAR(number("largest_peak_g"), 79.085, 5e-4);
  EXPECT_NEAR(number("largest_peak_at_hz"), 100.79, 5e-3);
  EXPECT_NEAR(number("true_peak_g"), 100.025, 5e-4);
  EXPECT_NEAR(number("true_peak_at_hz"), 100.01, 5e-3);
  EXPECT_NEAR(number("under_read_percent"), 20.93, 5e-3);
  EXPECT_EQ(run.field(0, "aligned_start_hz"), "9.921256574801246");
  EXPECT_EQ(run.field(0, "rows"), "184");
  // The same answers with other names give the same numbers.
  EXPECT_EQ(run.field(1, "true_peak_g"), run.field(0, "true_peak_g"));
}

// Where the true peak is not defined, its columns are empty: no excitation frequency, a grid
// of zeros; without damping at resonance it is infinite, and no under-read follows.
TEST(Batch, TheTruePeakColumnsAreEmptyWhereItIsNotDefined) {
  const BatchRun run(
      "0 2 1 0.05 10 20 a1 a2\n"
      "100 2 1 0.05 0 0 b1 b2\n"
      "100 2 1 0 50 200 c1 c2\n"
      "100 2 1 0.05 200 400 d1 d2\n");
  ASSERT_EQ(run.rows.size(), 4u);
  for (const char* column : {"true_peak_g", "true_peak_at_hz", "under_read_percent", "aligned_start_hz"}) {
    EXPECT_EQ(run.field(0, column), "") << column;
    EXPECT_EQ(run.field(1, column), "") << column;
  }
  EXPECT_EQ(run.field(1, "largest_peak_g"), "nan");  // every response at fn = 0 is NaN
  EXPECT_EQ(run.field(2, "true_peak_g"), "inf");
  EXPECT_EQ(run.field(2, "under_read_percent"), "");
  EXPECT_EQ(run.field(2, "aligned_start_hz"), "50");
  // fe below the grid: the peak is at the grid's first point, read exactly; no aligned start.
  EXPECT_EQ(run.field(3, "true_peak_at_hz"), "200");
  EXPECT_EQ(run.field(3, "under_read_percent"), "0");
  EXPECT_EQ(run.field(3, "aligned_start_hz"), "");
}

// The true peak is over the range the user asked for, not only the grid's: from 100 Hz the grid
// stops at 1958.49 Hz (the next step would pass 2000 Hz), where the table's largest value is
// 4.8908 G; at the requested 2000 Hz the response is sqrt(26) = 5.0990 G, 4.1 % more. The aligned
// start puts 2000 Hz on a grid that ends at 2000 Hz.
TEST(Batch, TheTruePeakIsOverTheRangeAskedFor) {
  const BatchRun run("2000 1 2 5 100 2000 e_pk.txt e_rms.txt\n");
  ASSERT_EQ(run.rows.size(), 1u);
  const auto number = [&](const char* column) { return std::stod(run.field(0, column)); };
  EXPECT_NEAR(number("largest_peak_at_hz"), 1958.4857, 1e-4);
  EXPECT_NEAR(number("largest_peak_g"), 4.8908, 1e-4);
  EXPECT_NEAR(number("true_peak_g"), std::sqrt(26.0), 1e-13);
  EXPECT_EQ(number("true_peak_at_hz"), 2000);
  EXPECT_NEAR(number("under_read_percent"), 100 * (1 - number("largest_peak_g") / std::sqrt(26.0)),
              1e-9);
  const double aligned = number("aligned_start_hz");
  EXPECT_LE(aligned, 100);
  const NaturalFrequencyGrid grid = build_grid(aligned, 2000);
  EXPECT_NEAR(grid.frequencies_hz[grid.count - 1], 2000, 2000e-12);
}

// Warnings a user can act on, in the last column, joined by "; ": answers that did not read as
// meant (a decimal comma, a unit typed with a number), and ranges that cannot show what the
// tables are for.
TEST(Batch, WarningsSayWhatAUserCanActOn) {
  struct Case {
    const char* answers;
    const char* warnings;
  };
  const Case cases[] = {
      {"100 2 1 0.05 10 2000 pk.txt rms.txt", ""},
      {"100 2 1 0,05 10 20",
       "the damping ratio could not be read: `0,05`; the peak table's name `,05` reads as a "
       "number; the GRMS table's name `10` reads as a number; the starting frequency is 0: every "
       "row is NaN"},
      {"100Hz 2 1 0.05 10 2000 pk.txt rms.txt",
       "the excitation frequency could not be read: `100Hz`"},
      {"100 2 2", "the amplification factor Q could not be read: the answers ended"},
      {"100 2 1 0.05 -10 20 pk.txt rms.txt",
       "the starting frequency is below 0: so is every natural frequency"},
      {"100 2 1 0.05 20 10 pk.txt rms.txt",
       "the final frequency is below the starting frequency: one row; the excitation frequency, "
       "100 Hz, lies outside the range 20 to 20 Hz: the tables hold no resonance"},
      {"100 2 1 0.05 1 1e30 pk.txt rms.txt",
       "the grid ends at its 1,000th point, 3391357470036.2495 Hz, below the final frequency, "
       "1e+30 Hz"},
      {"5000 2 1 0.05 10 20 pk.txt rms.txt",
       "the excitation frequency, 5000 Hz, lies outside the range 10 to 20 Hz: the tables hold no "
       "resonance"},
  };
  for (const Case& c : cases) {
    const BatchRun run(std::string(c.answers) + "\n");
    ASSERT_EQ(run.rows.size(), 1u) << c.answers;
    EXPECT_EQ(run.field(0, "warnings"), c.warnings) << c.answers;
  }
}

}  // namespace
}  // namespace quodrel
