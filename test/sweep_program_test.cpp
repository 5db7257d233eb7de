// quodrel-sweep as a process (Linux). What only this level shows: its tables against those the
// program writes for the same single tone, its exit statuses and messages, and what an
// interruption or a failure leaves of its three outputs.
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run_posix.h"
#include "test_support.h"

namespace quodrel {
namespace {

using namespace test;

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// quodrel-sweep in `dir` with these arguments (bash words).
ProgramRun sweep(const ScratchDir& dir, const std::string& arguments, const std::string& before = "") {
  Launch launch;
  launch.folder = dir.root();
  launch.command = before + "exec \"$QUODREL_SWEEP\" " + arguments;
  return run_program(launch);
}

// A profile of one line, FE A g, is the single tone: the sweep's tables are byte for byte those
// the program writes for the answers FE A 1 Z START FINAL (and for the Q form).
TEST(SweepProgram, ADwellWritesTheProgramsTablesByteForByte) {
  struct Case {
    const char* answers;  // excitation, amplitude, format, damping, start, final
    const char* profile;
    const char* damping;  // the sweep's option
    const char* range;
  };
  const Case cases[] = {
      {"100 2 1 0.05 10 20", "100 2 g", "--damping-ratio 0.05", "--start 10 --final 20"},
      {"100 2 2 10 10 20", "100 2 g", "--q 10", "--start 10 --final 20"},
      {"100 2 2 50 10 2000", "100 2 g", "--q 50", "--start 10 --final 2000"},
      {"37.5 0.7 2 -7.5 0.1 1e5", "37.5 0.7 g", "--q -7.5", "--start 0.1 --final 1e5"},
      {"1e-3 1e5 1 0.9 1e-3 1e30", "1e-3 1e5 g", "--damping-ratio 0.9", "--start 1e-3 --final 1e30"},
      {"100 2 1 0 50 200", "100 2 g", "--damping-ratio 0", "--start 50 --final 200"},
      {"100 2 1 -0.05 0 0", "100 2 g", "--damping-ratio -0.05", "--start 0 --final 0"},
      {"100 2 1 0.05 20 10", "100 2 g", "--damping-ratio 0.05", "--start 20 --final 10"},
      {"100 2 1 0.05 100 100", "100 2 g", "--damping-ratio 0.05", ""},  // the profile's range
  };
  for (const Case& c : cases) {
    ScratchDir program_dir;
    const ProgramRun program = run_program(std::string(c.answers) + " pk.txt rms.txt", program_dir.root());
    ASSERT_TRUE(exited_with(program, 0)) << c.answers;
    ScratchDir sweep_dir;
    write_file(sweep_dir.path("dwell.txt"), std::string(c.profile) + "\n");
    const ProgramRun run = sweep(sweep_dir, std::string(c.damping) + " " + c.range + " dwell.txt pk.txt rms.txt");
    ASSERT_TRUE(exited_with(run, 0)) << c.answers << ": " << run.errors;
    EXPECT_EQ(read_file(sweep_dir.path("pk.txt")), read_file(program_dir.path("pk.txt"))) << c.answers;
    EXPECT_EQ(read_file(sweep_dir.path("rms.txt")), read_file(program_dir.path("rms.txt"))) << c.answers;
  }
}

// Every exit status, and what it says: the damping and the profile are refused before any file
// is created, on standard error; an output that cannot be used gives up those created before it.
TEST(SweepProgram, ExitStatusesAndMessages) {
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    std::string errors;  // the start of standard error
    std::vector<std::string> left;  // the files the folder holds afterwards, but the profiles
  };
  const std::string profile = "sample.txt pk.txt rms.txt";
  const Case cases[] = {
      {"written", "--q 10 --csv s.csv " + profile, 0, "", {"pk.txt", "rms.txt", "s.csv"}},
      {"no damping option", profile, 2, "quodrel-sweep: give the damping once", {}},
      {"both damping options", "--q 10 --damping-ratio 0.05 " + profile, 2,
       "quodrel-sweep: give the damping once", {}},
      {"a damping that is not a number", "--q ten " + profile, 2, "quodrel-sweep: --q: not a number: ten", {}},
      {"an unknown option", "--q 10 --sweep-rate 1 " + profile, 2, "quodrel-sweep: unknown option --sweep-rate", {}},
      {"a table too few", "--q 10 sample.txt pk.txt", 2, "quodrel-sweep: give one profile and two tables", {}},
      {"a ratio of 1", "--damping-ratio 1 " + profile, 1, "\n Error:  damping value must be < 1 \n", {}},
      {"a Q of 0.5", "--q 0.5 " + profile, 1, "\n Error:  damping value must be < 1 \n", {}},
      {"a Q of 0", "--q 0 " + profile, 1, "\n Error:  damping value must be < 1 \n", {}},
      {"a profile that breaks a rule", "--q 10 broken.txt pk.txt rms.txt", 2,
       "\n Error:  broken.txt, line 4: 14 Hz is below the line before it (20 Hz) \n", {}},
      {"no profile", "--q 10 missing.txt pk.txt rms.txt", 2,
       "\n Error:  missing.txt: No such file or directory \n", {}},
      {"a folder as the profile", "--q 10 . pk.txt rms.txt", 2, "\n Error:  .: Is a directory \n", {}},
      {"a table on the profile", "--q 10 sample.txt pk.txt sample.txt", 2,
       "\n Error:  sample.txt: names the same file as the profile \n"
       " The incomplete table pk.txt was removed. \n", {}},
      {"the CSV on a table", "--q 10 --csv pk.txt " + profile, 2,
       "\n Error:  pk.txt: names the same file as pk.txt \n"
       " The incomplete table pk.txt was removed. \n The incomplete table rms.txt was removed. \n", {}},
      {"a CSV file that cannot be created", "--q 10 --csv no/such/s.csv " + profile, 2,
       "\n Error:  no/such/s.csv: No such file or directory \n"
       " The incomplete table pk.txt was removed. \n The incomplete table rms.txt was removed. \n", {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("sample.txt"), read_file(TEST_DIR "/sweep/sample.profile"));
    write_file(dir.path("broken.txt"), "# a profile\n5 1 g\n20 1 g\n14 1 g\n");
    const ProgramRun run = sweep(dir, c.arguments);
    EXPECT_TRUE(exited_with(run, c.status)) << c.what << ": " << run.errors;
    EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << c.what;
    std::vector<std::string> left = file_names(dir.root());
    left.erase(std::remove(left.begin(), left.end(), "sample.txt"), left.end());
    left.erase(std::remove(left.begin(), left.end(), "broken.txt"), left.end());
    EXPECT_EQ(sorted(left), c.left) << c.what;
    if (c.status == 0) {
      EXPECT_NE(run.output.find("Largest response: "), std::string::npos) << c.what;
    }
  }
  ScratchDir dir;
  EXPECT_EQ(sweep(dir, "--version").output, "quodrel-sweep 1.2\n");
  const ProgramRun help = sweep(dir, "--help");
  EXPECT_TRUE(exited_with(help, 0));
  EXPECT_EQ(help.output.rfind("usage: quodrel-sweep (--q Q | --damping-ratio Z)", 0), 0u);
}

// The profile from standard input ("-"), and the report it gives: the profile as understood,
// the largest response and displacement, the files written.
TEST(SweepProgram, TheProfileFromStandardInputAndTheReport) {
  ScratchDir dir;
  Launch launch;
  launch.folder = dir.root();
  launch.answers = "# 20 Hz to 2 kHz\n20, 1, g\n2000, 1, g\n";
  launch.command = "exec \"$QUODREL_SWEEP\" --damping-ratio 0.05 - pk.txt rms.txt < \"$ANSWERS\"";
  const ProgramRun run = run_program(launch);
  EXPECT_TRUE(exited_with(run, 0)) << run.errors;
  for (const char* said : {" Profile standard input, as accelerations (G peak):\n",
                           "line 2", "+0.00 dB/octave", "Damping ratio 0.05 (Q = 10)",
                           " Written: pk.txt (G peak), rms.txt (GRMS).\n"}) {
    EXPECT_NE(run.output.find(said), std::string::npos) << said << " in\n" << run.output;
  }
  // A flat 1 G sweep through resonance: the largest response is the peak of the single tone,
  // T_max = 1 / sqrt(1 - rho*^4) = 10.06219... at Q = 10 (about Q + 5/(8 Q)).
  EXPECT_NE(run.output.find(" Largest response: 10.0622 G peak"), std::string::npos) << run.output;
}

// A sweep ended by a signal at any moment leaves its outputs all whole or none: the fault
// library sends SIGTERM right after each call it sees, in turn.
TEST(SweepProgram, AnInterruptedSweepLeavesItsOutputsWholeOrNone) {
  const std::string profile = read_file(TEST_DIR "/sweep/sample.profile");
  std::string whole_peak;
  int signalled = 0;
  for (int call = 1; call <= 400; ++call) {
    ScratchDir dir;
    write_file(dir.path("sample.txt"), profile);
    const ProgramRun run = sweep(dir, "--q 10 --csv s.csv sample.txt pk.txt rms.txt",
                                 "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='any * " +
                                     std::to_string(call) + " signal=15' ");
    std::vector<std::string> left = file_names(dir.root());
    left.erase(std::remove(left.begin(), left.end(), "sample.txt"), left.end());
    if (run.exit_status == 0) break;  // past the sweep's last call
    ++signalled;
    ASSERT_EQ(run.signal, SIGTERM) << "call " << call;
    if (left.empty()) continue;
    ASSERT_EQ(sorted(left), (std::vector<std::string>{"pk.txt", "rms.txt", "s.csv"})) << "call " << call;
    EXPECT_EQ(read_file(dir.path("pk.txt")).size() % 33, 0u) << "call " << call;
    EXPECT_EQ(read_file(dir.path("s.csv")).substr(read_file(dir.path("s.csv")).size() - 2), "\r\n");
  }
  EXPECT_GT(signalled, 10);
  // A failing write of the CSV file gives up all three.
  ScratchDir dir;
  write_file(dir.path("sample.txt"), profile);
  const ProgramRun run = sweep(dir, "--q 10 --csv s.csv sample.txt pk.txt rms.txt",
                               "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='write s.csv 1 ENOSPC' ");
  EXPECT_TRUE(exited_with(run, 2));
  EXPECT_NE(run.errors.find("s.csv: No space left on device"), std::string::npos) << run.errors;
  EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"sample.txt"});
}

// The README's example prints what the README says it prints.
TEST(SweepProgram, TheReadmesReportIsWhatTheSampleProfilePrints) {
  const std::string readme = read_file(TEST_DIR "/../README.md");
  const std::string command = "sample-profile.txt pk.txt rms.txt` prints:\n\n```text\n";
  const std::size_t block = readme.find(command);
  ASSERT_NE(block, std::string::npos);
  const std::size_t start = block + command.size() - 1;  // the report begins with a line break
  const std::string documented = readme.substr(start, readme.find("```", start) - start);
  ScratchDir dir;
  write_file(dir.path("sample-profile.txt"), read_file(TEST_DIR "/sweep/sample.profile"));
  const ProgramRun run = sweep(dir, "--q 10 --csv sweep.csv sample-profile.txt pk.txt rms.txt");
  EXPECT_TRUE(exited_with(run, 0));
  EXPECT_EQ(run.output, documented);
}

// A profile of any length is read in bounded memory: endless comments, blank lines, a line of
// blanks; and a report that standard output cannot take costs no output (status 3).
TEST(SweepProgram, LongProfilesTakeNoMoreMemoryAndAFailedReportNoOutput) {
  if (!file_exists("/usr/bin/python3")) GTEST_SKIP() << "needs /usr/bin/python3 to measure";
  const std::size_t size = 32 << 20;
  const std::string command = "\"$QUODREL_SWEEP\" --q 10 - pk.txt rms.txt";
  ScratchDir plain_dir;
  int status = -1;
  const long plain = peak_memory_kb(command, "5 1 g\n2000 1 g\n", plain_dir.root(), status);
  ASSERT_EQ(status, 0);
  struct Case {
    const char* what;
    std::string profile;
  };
  const Case cases[] = {
      {"a comment without end", "5 1 g # " + std::string(size, 'c') + "\n2000 1 g\n"},
      {"blank lines", std::string(size, '\n') + "5 1 g\n2000 1 g\n"},
      {"a line of blanks", "5 1 g" + std::string(size, ' ') + "\n2000 1 g\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const long peak = peak_memory_kb(command, c.profile, dir.root(), status);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_LT(peak, plain + 4096) << c.what << ": " << peak << " KB, plainly " << plain << " KB";
  }
  ScratchDir dir;
  if (!make_device(dir.path("full"), 1, 7)) GTEST_SKIP() << "needs to make device nodes (mknod)";
  write_file(dir.path("dwell.txt"), "100 2 g\n");
  const ProgramRun run = sweep(dir, "--q 10 --start 10 --final 20 dwell.txt pk.txt rms.txt > full");
  EXPECT_TRUE(exited_with(run, 3));
  EXPECT_EQ(run.errors, "quodrel-sweep: standard output: No space left on device\n");
  EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt"));
}

}  // namespace
}  // namespace quodrel
