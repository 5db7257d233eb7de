// quodrel-batch as a process (Linux). What only this level shows: its tables against those the
// program itself writes for the same answers, its exit statuses, what it says on standard error,
// and its memory on endless input.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_text.h"
#include "programs/batch.h"
#include "tables/response_table.h"
#include "program_run_posix.h"
#include "test_support.h"

namespace quodrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// An answers file as one line of a cases file: decoded as the program decodes it, its line
// breaks made blanks.
std::string as_case_line(const std::string& answers) {
  std::istringstream bytes(answers);
  AnswerText text(bytes.rdbuf());
  std::string line{std::istreambuf_iterator<char>(&text), {}};
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// The status column of each row of a summary.
std::vector<std::string> statuses(const std::string& summary) {
  std::vector<std::string> found;
  for (std::size_t at = summary.find("\r\n"); at + 2 < summary.size();
       at = summary.find("\r\n", at + 2)) {
    const std::size_t start = summary.find(',', at + 2);
    found.push_back(summary.substr(start + 1, summary.find(',', start + 1) - start - 1));
  }
  return found;
}

std::vector<std::string> sorted_names(const std::string& folder) {
  std::vector<std::string> names = file_names(folder);
  names.erase(std::remove(names.begin(), names.end(), "cases"), names.end());
  std::sort(names.begin(), names.end());
  return names;
}

// quodrel-batch run in `dir` on a cases file of the tests, given on standard input.
ProgramRun run_cases(const ScratchDir& dir, const std::string& cases_file) {
  Launch launch;
  launch.folder = dir.root();
  launch.answers = read_file(cases_file);
  launch.command = "exec \"$QUODREL_BATCH\" - < \"$ANSWERS\"";
  return run_program(launch);
}

// For every answers file of the tests, the batch writes the very tables that the program writes
// for the same answers, and reports the program's exit status.
TEST(BatchProgram, EveryCaseWritesTheTablesTheProgramWrites) {
  std::vector<fs::path> answer_files;
  for (const char* folder : {TEST_DIR "/approved", TEST_DIR "/answers"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".answers") answer_files.push_back(entry.path());
    }
  }
  ASSERT_GT(answer_files.size(), 10u);
  for (const fs::path& answers : answer_files) {
    ScratchDir program_dir;
    const ProgramRun program = run_program(read_file(answers.string()), program_dir.root());
    ScratchDir batch_dir;
    write_file(batch_dir.path("cases"), as_case_line(read_file(answers.string())) + "\n");
    Launch launch;
    launch.folder = batch_dir.root();
    launch.command = "exec \"$QUODREL_BATCH\" cases";
    const ProgramRun batch = run_program(launch);
    const std::vector<std::string> status = statuses(batch.output);
    ASSERT_EQ(status.size(), 1u) << answers << "\n" << batch.output;
    EXPECT_EQ(status[0], std::to_string(program.exit_status)) << answers;
    EXPECT_TRUE(exited_with(batch, program.exit_status == 0 ? 0 : EXIT_SOME_CASE_FAILED))
        << answers;
    const std::vector<std::string> names = sorted_names(program_dir.root());
    EXPECT_EQ(sorted_names(batch_dir.root()), names) << answers;
    for (const std::string& name : names) {
      EXPECT_EQ(read_file(batch_dir.path(name)), read_file(program_dir.path(name)))
          << answers << ": " << name;
    }
  }
}

// A cases file as Windows PowerShell 5.1 saves it (UTF-16 with a mark, CR LF): the names as
// written.
TEST(BatchProgram, CasesInUtf16GiveTheNamesAsWritten) {
  ScratchDir dir;
  const ProgramRun run = run_cases(dir, TEST_DIR "/batch/names-utf16le.cases");
  EXPECT_TRUE(exited_with(run, 0));
  EXPECT_NE(run.output.find("\r\n2,0,Pr\xc3\xbc" "fung.txt,Ma\xc3\x9f.txt,24,"), std::string::npos)
      << run.output;
  for (const char* q : {"", "-Q"}) {
    EXPECT_EQ(read_file(dir.path("Pr\xc3\xbc" "fung" + std::string(q) + ".txt")),
              approved("typical_peak.txt"));
    EXPECT_EQ(read_file(dir.path("Ma\xc3\x9f" + std::string(q) + ".txt")),
              approved("typical_grms.txt"));
  }
}

// The README's example prints what the README says it prints.
TEST(BatchProgram, TheReadmesSummaryIsWhatTheSampleCasesPrint) {
  const std::string readme = read_file(TEST_DIR "/../README.md");
  const std::size_t block = readme.find("```text\nline,status,");
  ASSERT_NE(block, std::string::npos);
  const std::size_t start = block + 8;
  const std::string documented = readme.substr(start, readme.find("```", start) - start);
  ScratchDir dir;
  const ProgramRun run = run_cases(dir, TEST_DIR "/batch/sample.cases");
  EXPECT_TRUE(exited_with(run, 0));
  std::string printed = run.output;
  printed.erase(std::remove(printed.begin(), printed.end(), '\r'), printed.end());
  EXPECT_EQ(printed, documented);
}

// Every exit status, and what standard error says for each but 0 and 1.
TEST(BatchProgram, ExitStatuses) {
  const std::string good = "100 2 1 0.05 10 2000 pk.txt rms.txt\n";  // no warning either
  struct Case {
    const char* what;
    std::string command;
    std::string cases;  // the file "cases"
    int status;
    std::string errors;  // the first line of standard error
  };
  const std::string batch = "exec \"$QUODREL_BATCH\" ";
  const Case cases[] = {
      {"every case succeeds", batch + "cases", good, 0, ""},
      {"from standard input", batch + "- < cases", good, 0, ""},
      {"a case fails", batch + "cases", good + "100 2 1 1 10 20 a b\n", EXIT_SOME_CASE_FAILED, ""},
      {"no argument", batch, good, EXIT_NO_CASES,
       "quodrel-batch: give one cases file, or - for standard input"},
      {"two arguments", batch + "cases cases", good, EXIT_NO_CASES,
       "quodrel-batch: give one cases file, or - for standard input"},
      {"an unknown option", batch + "--cases", good, EXIT_NO_CASES,
       "quodrel-batch: unknown option --cases"},
      {"no such file", batch + "missing", good, EXIT_NO_CASES,
       "quodrel-batch: missing: No such file or directory"},
      {"no such file, by a name with an escape sequence", batch + "$'miss\\e[2Jing'", good,
       EXIT_NO_CASES, "quodrel-batch: miss\\x1b[2Jing: No such file or directory"},
      {"a folder", "mkdir folder && " + batch + "folder", good, EXIT_NO_CASES,
       "quodrel-batch: folder: Is a directory"},
      {"no case", batch + "cases", "# nothing to run\n\n", EXIT_NO_CASES,
       "quodrel-batch: cases holds no case"},
      {"a summary that cannot be written", "mknod full c 1 7 && " + batch + "cases > full", good,
       EXIT_SUMMARY_FAILED, "quodrel-batch: standard output: No space left on device"},
      {"a table on the summary", batch + "cases > summary.csv",
       "100 2 1 0.05 10 20 summary.csv rms.txt\n", EXIT_SOME_CASE_FAILED, ""},
      {"a table on the cases file", batch + "cases", "100 2 1 0.05 10 20 cases rms.txt\n",
       EXIT_SOME_CASE_FAILED, ""},
      // The batch would read its own summary as cases, without end.
      {"standard output appended to the cases file", batch + "cases >> cases", good, EXIT_NO_CASES,
       "quodrel-batch: cases: names the same file as standard output"},
      {"standard error appended to the cases file (said on standard output)",
       batch + "cases 2>> cases", good, EXIT_NO_CASES, ""},
      {"cases on standard input, the summary appended to them", batch + "- < cases >> cases", good,
       EXIT_NO_CASES, "quodrel-batch: standard input: names the same file as standard output"},
      {"standard input is a folder", batch + "- < .", good, EXIT_NO_CASES,
       "quodrel-batch: standard input: Is a directory"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("cases"), c.cases);
    Launch launch;
    launch.folder = dir.root();
    launch.command = c.command;
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(exited_with(run, c.status)) << c.what << ": " << run.errors;
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), c.errors) << c.what;
    EXPECT_EQ(read_file(dir.path("cases")), c.cases) << c.what;
  }
  // Standard error on the cases file: the refusal is said on standard output.
  {
    ScratchDir dir;
    write_file(dir.path("cases"), good);
    Launch launch;
    launch.folder = dir.root();
    launch.command = batch + "cases 2>> cases";
    EXPECT_EQ(run_program(launch).output,
              "quodrel-batch: cases: names the same file as standard error\n");
  }
  // The refusals say which file: the summary, standard output; the cases file, by its role.
  ScratchDir dir;
  write_file(dir.path("cases"), "100 2 1 0.05 10 20 cases rms.txt\n");
  Launch launch;
  launch.folder = dir.root();
  launch.command = batch + "cases";
  EXPECT_NE(run_program(launch).output.find("cases: names the same file as the cases file"),
            std::string::npos);
}

TEST(BatchProgram, HelpAndVersion) {
  ScratchDir dir;
  Launch launch;
  launch.folder = dir.root();
  launch.command = "exec \"$QUODREL_BATCH\" --help";
  const ProgramRun help = run_program(launch);
  EXPECT_TRUE(exited_with(help, 0));
  EXPECT_EQ(help.output.rfind("usage: quodrel-batch CASES\n", 0), 0u) << help.output;
  launch.command = "exec \"$QUODREL_BATCH\" --version";
  const ProgramRun version = run_program(launch);
  EXPECT_TRUE(exited_with(version, 0));
  EXPECT_EQ(version.output, "quodrel-batch 1.2\n");
}

// A line of any length, and endless input, cost no memory.
TEST(BatchProgram, LongLinesTakeNoMoreMemory) {
  if (!file_exists("/usr/bin/python3")) GTEST_SKIP() << "needs /usr/bin/python3 to measure";
  const std::string good = "100 2 1 0.05 10 20 pk.txt rms.txt\n";
  const std::size_t size = 32 << 20;
  ScratchDir plain_dir;
  int status = -1;
  const long plain = peak_memory_kb("\"$QUODREL_BATCH\" -", good, plain_dir.root(), status);
  ASSERT_EQ(status, 0);
  struct Case {
    const char* what;
    std::string cases;
  };
  const Case cases[] = {
      {"a line of blanks", std::string(size, ' ') + "\n" + good},
      {"a long line", "100 2 1 0.05 10 20 pk.txt rms.txt " + std::string(size, 'x') + "\n"},
      {"many blank lines", std::string(size, '\n') + good},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const long peak = peak_memory_kb("\"$QUODREL_BATCH\" -", c.cases, dir.root(), status);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_LT(peak, plain + 4096) << c.what << ": " << peak << " KB, plainly " << plain << " KB";
  }
}

// Cases whose tables are pkN.txt and rmsN.txt for the line N; the second fails (damping 1).
const char* const THREE_CASES =
    "100 2 1 0.05 10 20 pk1.txt rms1.txt\n"
    "100 2 1 1 10 20 pk2.txt rms2.txt\n"
    "100 2 1 0.05 10 20 pk3.txt rms3.txt\n";

// A batch with the fault injection library and its rules (see fault_injection.cpp), its summary
// in summary.csv.
ProgramRun run_batch_with_faults(const ScratchDir& dir, const std::string& faults,
                                 const std::string& before = "") {
  Launch launch;
  launch.folder = dir.root();
  launch.command = before + "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='" + faults +
                   "' exec \"$QUODREL_BATCH\" cases > summary.csv";
  return run_program(launch);
}

// Each row reaches the summary as soon as its case has ended: a batch ended by a signal has the
// rows of every case before (they were held in a buffer, and lost).
TEST(BatchProgram, EachRowReachesTheSummaryAsItsCaseEnds) {
  ScratchDir dir;
  write_file(dir.path("cases"), THREE_CASES);
  const ProgramRun run = run_batch_with_faults(dir, "open pk3.txt 1 signal=15");
  EXPECT_EQ(run.signal, SIGTERM);
  const std::vector<std::string> lines = summary_lines(read_file(dir.path("summary.csv")));
  ASSERT_EQ(lines.size(), 3u) << read_file(dir.path("summary.csv"));
  EXPECT_EQ(lines[0].substr(0, 39), "line,status,peak_table,grms_table,rows,");
  EXPECT_EQ(lines[1].substr(0, 4), "1,0,");
  EXPECT_EQ(lines[2].substr(0, 4), "2,1,");
  EXPECT_EQ(sorted_names(dir.root()),
            (std::vector<std::string>{"pk1.txt", "rms1.txt", "summary.csv"}));
}

// A signal at any moment of a batch leaves every table whole or gone, both tables of a case
// alike, a row in the summary for every case whose tables exist, and no row cut off. The fault
// library sends SIGTERM right after the Nth call it sees, for every N up to the end of the batch.
TEST(BatchProgram, ASignalAtAnyMomentLeavesEveryCaseWholeWithItsRowOrGone) {
  int signalled = 0;
  for (int call = 1; call <= 600; ++call) {
    ScratchDir dir;
    write_file(dir.path("cases"), THREE_CASES);
    const ProgramRun run = run_batch_with_faults(dir, "any * " + std::to_string(call) + " signal=15");
    const std::string summary = read_file(dir.path("summary.csv"));
    if (run.exit_status == EXIT_SOME_CASE_FAILED) break;  // past the batch's last call
    ++signalled;
    ASSERT_EQ(run.signal, SIGTERM) << "call " << call;
    const std::vector<std::string> lines = summary_lines(summary);
    for (const std::string& line : lines) {
      ASSERT_EQ(line.find("(cut off)"), std::string::npos) << "call " << call << ": " << summary;
    }
    for (const char* case_line : {"1", "3"}) {
      const std::string peak = "pk" + std::string(case_line) + ".txt";
      const std::string grms = "rms" + std::string(case_line) + ".txt";
      const bool has_row =
          std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(std::string(case_line) + ",0," + peak + ",", 0) == 0;
          });
      ASSERT_EQ(file_exists(dir.path(peak)), file_exists(dir.path(grms))) << "call " << call;
      if (!file_exists(dir.path(peak))) continue;
      EXPECT_EQ(read_file(dir.path(peak)), approved("typical_peak.txt")) << "call " << call;
      EXPECT_EQ(read_file(dir.path(grms)), approved("typical_grms.txt")) << "call " << call;
      EXPECT_TRUE(has_row) << "call " << call << ": " << peak << " without its row";
    }
  }
  EXPECT_GT(signalled, 20) << "the fault library saw too few calls";
}

// A hangup that the batch inherits as ignored (nohup, then logging out), sent while a case's
// tables are being written, changes nothing: every case runs, every table is whole.
TEST(BatchProgram, AHangupTheBatchIgnoresLetsItFinish) {
  ScratchDir dir;
  write_file(dir.path("cases"), "100 2 1 0.05 1 1e30 pk1.txt rms1.txt\n"
                                "100 2 1 0.05 10 20 pk2.txt rms2.txt\n");
  const ProgramRun run = run_batch_with_faults(dir, "write pk1.txt 1 signal=1", "trap '' HUP; ");
  EXPECT_TRUE(exited_with(run, 0));
  EXPECT_EQ(read_file(dir.path("pk1.txt")).size(), 1000u * TABLE_ROW_LENGTH);
  EXPECT_EQ(read_file(dir.path("rms1.txt")).size(), 1000u * TABLE_ROW_LENGTH);
  EXPECT_EQ(read_file(dir.path("pk2.txt")), approved("typical_peak.txt"));
  EXPECT_EQ(summary_lines(read_file(dir.path("summary.csv"))).size(), 3u);
}

// A summary that meets a file size limit (ulimit -f, in KB) ends with its last whole row, and the
// batch ends there with status 3: the case whose row could not be written gives up its tables,
// and no later case runs, so that every table left has its row.
TEST(BatchProgram, AFileSizeLimitEndsTheSummaryWithAWholeRow) {
  ScratchDir dir;
  std::string cases;
  for (int line = 1; line <= 30; ++line) {
    cases += "100 2 1 0.05 100 100 pk" + std::to_string(line) + ".txt rms" + std::to_string(line) +
             ".txt\n";
  }
  write_file(dir.path("cases"), cases);
  Launch launch;
  launch.folder = dir.root();
  launch.command = "ulimit -f 1; exec \"$QUODREL_BATCH\" cases > summary.csv";
  const ProgramRun run = run_program(launch);
  EXPECT_TRUE(exited_with(run, EXIT_SUMMARY_FAILED));
  const std::string summary = read_file(dir.path("summary.csv"));
  EXPECT_EQ(tail(summary, 2), "\r\n");
  const std::vector<std::string> lines = summary_lines(summary);
  ASSERT_GT(lines.size(), 2u);
  ASSERT_LT(lines.size(), 31u);
  // The header and the rows of lines 1 to N - 1: the case of line N lost its tables.
  const std::size_t stopped = lines.size();
  EXPECT_EQ(run.errors, "quodrel-batch: standard output: File too large\n"
                        "quodrel-batch: the summary ends before the row of line " +
                            std::to_string(stopped) + ", whose tables were removed; the " +
                            std::to_string(30 - stopped) + " cases after it were not run\n");
  for (std::size_t line = 1; line <= 30; ++line) {
    const bool has_row = line < lines.size();
    EXPECT_EQ(file_exists(dir.path("pk" + std::to_string(line) + ".txt")), has_row) << line;
    EXPECT_EQ(file_exists(dir.path("rms" + std::to_string(line) + ".txt")), has_row) << line;
  }
}

// Cases that cannot be read to their end stop the batch there, never silently: the cases before
// are run, each row whole with its tables; a case cut off by the failure leaves neither; status
// 2 and the line after which the cases could not be read. Also where the summary cannot take
// even its header.
TEST(BatchProgram, CasesThatFailToBeReadStopTheBatchAndSaySo) {
  // Cases without warnings (the excitation inside the range), and their tables as quodrel writes
  // them.
  std::string six;
  for (int line = 1; line <= 6; ++line) {
    six += "15 2 1 0.05 10 20 pk" + std::to_string(line) + ".txt rms" + std::to_string(line) + ".txt\n";
  }
  ScratchDir program_dir;
  ASSERT_TRUE(exited_with(run_program("15 2 1 0.05 10 20 pk.txt rms.txt\n", program_dir.root()), 0));
  const std::string whole_peak = read_file(program_dir.path("pk.txt"));
  const std::string whole_grms = read_file(program_dir.path("rms.txt"));
  const std::size_t line_length = six.find('\n') + 1;  // 34 bytes
  struct Case {
    const char* what;
    std::string command;
    int status;
    int rows;  // cases in the summary, each with its tables
    std::string errors;
  };
  const std::string faults = "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS=";
  const std::string after_three = "quodrel-batch: standard input: Connection reset by peer: the cases after line 3 could not be read\n";
  const Case cases[] = {
      {"standard input reset after 3 of 6 lines",
       faults + "'read stdin 1 bytes=" + std::to_string(3 * line_length) +
           "; read stdin 2 ECONNRESET' exec \"$QUODREL_BATCH\" - < cases",
       EXIT_NO_CASES, 3, after_three},
      {"standard input reset in the middle of the fourth line",
       faults + "'read stdin 1 bytes=" + std::to_string(3 * line_length + 25) +
           "; read stdin 2 ECONNRESET' exec \"$QUODREL_BATCH\" - < cases",
       EXIT_NO_CASES, 3, after_three},
      {"standard input reset right after the fourth case's last answer",
       faults + "'read stdin 1 bytes=" + std::to_string(4 * line_length - 1) +
           "; read stdin 2 ECONNRESET' exec \"$QUODREL_BATCH\" - < cases",
       EXIT_NO_CASES, 3, after_three},
      {"a named cases file that fails at once",
       faults + "'read cases 1 EIO' exec \"$QUODREL_BATCH\" cases", EXIT_NO_CASES, 0,
       "quodrel-batch: cases: Input/output error: no case could be read\n"},
      {"a summary that cannot take its header",
       "mknod full c 1 7 && exec \"$QUODREL_BATCH\" cases > full", EXIT_SUMMARY_FAILED, 0,
       "quodrel-batch: standard output: No space left on device\n"
       "quodrel-batch: the summary could not take its header: none of the 6 cases was run\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("cases"), six);
    Launch launch;
    launch.folder = dir.root();
    launch.command = c.command;
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(exited_with(run, c.status)) << c.what << ": " << run.errors;
    EXPECT_EQ(run.errors, c.errors) << c.what;
    if (c.status == EXIT_SUMMARY_FAILED) continue;
    const std::vector<std::string> status = statuses(run.output);
    EXPECT_EQ(status, std::vector<std::string>(static_cast<std::size_t>(c.rows), "0")) << c.what;
    for (int line = 1; line <= 6; ++line) {
      const std::string peak = "pk" + std::to_string(line) + ".txt";
      const std::string grms = "rms" + std::to_string(line) + ".txt";
      if (line <= c.rows) {
        EXPECT_EQ(read_file(dir.path(peak)), whole_peak) << c.what << ": " << peak;
        EXPECT_EQ(read_file(dir.path(grms)), whole_grms) << c.what << ": " << grms;
      } else {
        EXPECT_FALSE(file_exists(dir.path(peak))) << c.what << ": " << peak;
        EXPECT_FALSE(file_exists(dir.path(grms))) << c.what << ": " << grms;
      }
    }
  }
}

// Under every limit on its memory (ulimit -v, in KB) from one too small to load the program to one
// ample, a batch completes, or says it ran out of memory with status 2 and leaves no table without
// its row; it never aborts.
TEST(BatchProgram, RunningOutOfMemoryIsAStatusTwoWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
  const LimitedRuns runs = under_every_memory_limit(
      4400, 6400, 20, "exec \"$QUODREL_BATCH\" cases",
      [](const ScratchDir& dir) { write_file(dir.path("cases"), "100 2 1 0.05 10 20 pk.txt rms.txt\n"); },
      [](const ProgramRun& run, const ScratchDir& dir, int limit) {
        if (run.exit_status == 0) {
          EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt")) << limit;
          return;
        }
        // Memory that ran out inside the case is the case's status 2 (batch status 1), with its row.
        ASSERT_TRUE(run.exit_status == EXIT_NO_CASES || run.exit_status == EXIT_SOME_CASE_FAILED)
            << "ulimit -v " << limit << ": " << run.errors;
        EXPECT_NE((run.output + run.errors).find("Cannot allocate memory"), std::string::npos) << limit;
        EXPECT_EQ(sorted_names(dir.root()), std::vector<std::string>{}) << limit;
      });
  EXPECT_GT(runs.refused, 0) << "no limit was too small: the range needs moving";
}

// What the batch keeps of the tables it has written, so that no later case overwrites them, is
// small: 50,000 cases take about 1.6 MB more than one, 32 bytes a case (290 before).
TEST(BatchProgram, ManyCasesTakeLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory aside: measured in the plain build";
#endif
  if (!file_exists("/usr/bin/python3")) GTEST_SKIP() << "needs /usr/bin/python3 to measure";
  constexpr int CASES = 50000;
  std::string many;
  for (int line = 1; line <= CASES; ++line) {
    many += "100 2 1 0.05 10 10 p" + std::to_string(line) + " r" + std::to_string(line) + "\n";
  }
  ScratchDir one_dir;
  int status = -1;
  const long one = peak_memory_kb("\"$QUODREL_BATCH\" -", "100 2 1 0.05 10 10 p r\n",
                                  one_dir.root(), status);
  ASSERT_EQ(status, 0);
  ScratchDir many_dir;
  const long peak = peak_memory_kb("\"$QUODREL_BATCH\" -", many, many_dir.root(), status);
  ASSERT_EQ(status, 0);
  EXPECT_LT((peak - one) * 1024 / CASES, 64) << peak << " KB for " << CASES << " cases, " << one
                                               << " KB for one";
}

}  // namespace
}  // namespace quodrel
