// quodrel-sweep as a process (Linux). What only this level shows: its tables against those the
// program writes for the same single tone, its exit statuses and messages, and what an
// interruption or a failure leaves of its three outputs.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "csv_text.h"
#include "program_run_posix.h"
#include "spectrum/spectrum.h"
#include "tables/response_table.h"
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

// A sweep ended by a signal at any moment leaves its outputs all whole or none: the fault library
// sends SIGTERM right after each call it sees, in turn, and right after each output is created
// (the moment before it is guarded). Whole is byte for byte what an uninterrupted run writes.
TEST(SweepProgram, AnInterruptedSweepLeavesItsOutputsWholeOrNone) {
  const std::string profile = read_file(TEST_DIR "/sweep/sample.profile");
  const std::string arguments = "--q 10 --csv s.csv sample.txt pk.txt rms.txt";
  const std::vector<std::string> outputs = {"pk.txt", "rms.txt", "s.csv"};
  ScratchDir whole_dir;
  write_file(whole_dir.path("sample.txt"), profile);
  ASSERT_TRUE(exited_with(sweep(whole_dir, arguments), 0));
  const auto expect_whole_or_none = [&](const ScratchDir& dir, const std::string& when) {
    std::vector<std::string> left = file_names(dir.root());
    left.erase(std::remove(left.begin(), left.end(), "sample.txt"), left.end());
    if (left.empty()) return;
    ASSERT_EQ(sorted(left), outputs) << when;
    for (const std::string& output : outputs) {
      EXPECT_EQ(read_file(dir.path(output)), read_file(whole_dir.path(output))) << when << ": " << output;
    }
  };
  for (const std::string& output : outputs) {
    ScratchDir dir;
    write_file(dir.path("sample.txt"), profile);
    const ProgramRun run = sweep(dir, arguments, "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='open " +
                                                     output + " 1 signal=15' ");
    EXPECT_EQ(run.signal, SIGTERM) << output;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"sample.txt"}) << "created: " << output;
  }
  int signalled = 0;
  for (int call = 1; call <= 400; ++call) {
    ScratchDir dir;
    write_file(dir.path("sample.txt"), profile);
    const ProgramRun run = sweep(dir, arguments, "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='any * " +
                                                     std::to_string(call) + " signal=15' ");
    if (run.exit_status == 0) break;  // past the sweep's last call
    ++signalled;
    ASSERT_EQ(run.signal, SIGTERM) << "call " << call;
    expect_whole_or_none(dir, "call " + std::to_string(call));
  }
  EXPECT_GT(signalled, 10);
}

// A failing write or close of any output gives up all three: a close that reports a deferred
// write error (network and FUSE file systems do) leaves the file as incomplete as a failed write.
TEST(SweepProgram, AFailingWriteOrCloseOfAnyOutputGivesUpAll) {
  struct Case {
    std::string faults;
    std::string said;
  };
  const Case cases[] = {
      {"write s.csv 1 ENOSPC", "s.csv: No space left on device"},
      {"close pk.txt 1 EIO", "pk.txt: Input/output error"},
      {"close rms.txt 1 EIO", "rms.txt: Input/output error"},
      {"close s.csv 1 EIO", "s.csv: Input/output error"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("sample.txt"), read_file(TEST_DIR "/sweep/sample.profile"));
    const ProgramRun run = sweep(dir, "--q 10 --csv s.csv sample.txt pk.txt rms.txt",
                                 "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='" + c.faults + "' ");
    EXPECT_TRUE(exited_with(run, 2)) << c.faults;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"sample.txt"}) << c.faults;
  }
}

// The longest name, 4,096 bytes (PATH_MAX), is used whole, however deep its folder: the file is
// opened in a descriptor of its folder. One byte more is refused unopened, shown short.
TEST(SweepProgram, TheLongestNameIsUsedWholeAndOneByteMoreRefused) {
  ScratchDir dir;
  // 2,046 folders: "d/" 2,046 times is 4,092 bytes; with "pk.t" the name is 4,096 bytes.
  std::string deep;
  for (int i = 0; i < 2046; ++i) deep += "d/";
  ASSERT_EQ(std::system(("cd " + dir.root() + " && mkdir -p " + deep).c_str()), 0);
  write_file(dir.path("p.txt"), "100 2 g\n");
  const auto listing = [&] {  // of the deepest folder, reached by a name it can take
    Launch launch;
    launch.folder = dir.root();
    launch.command = "cd " + deep + " && ls -A";
    return run_program(launch).output;
  };
  const std::string longest = deep + "pk.t", too_long = longest + "x";
  ASSERT_EQ(longest.size(), 4096u);
  const ProgramRun used = sweep(dir, "--q 10 --start 10 --final 20 p.txt " + longest + " rms.txt");
  EXPECT_TRUE(exited_with(used, 0)) << used.errors;
  EXPECT_EQ(listing(), "pk.t\n");
  for (const std::string& arguments : {"p.txt " + too_long + " rms.txt", too_long + " pk.txt rms.txt"}) {
    const ProgramRun refused = sweep(dir, "--q 10 " + arguments);
    EXPECT_TRUE(exited_with(refused, 2));
    EXPECT_EQ(refused.errors, "\n Error:  " + std::string(too_long, 0, 200) +
                                  "... (4097 bytes): File name too long \n");
  }
  EXPECT_EQ(listing(), "pk.t\n");
  ASSERT_EQ(std::system(("rm -rf " + dir.path("d")).c_str()), 0);
}

// A profile that cannot be read to its end is an error, never a shorter profile: a read that
// fails on standard input or on a named file after part of it, standard input closed or a
// folder. Status 2, the system's reason, and no output created.
TEST(SweepProgram, AProfileThatFailsToBeReadIsAnErrorNotItsEnd) {
  const std::string six = "5 1 g\n10 1 g\n20 1 g\n40 1 g\n80 1 g\n160 1 g\n";  // 3 lines: 20 bytes
  struct Case {
    const char* what;
    std::string command;
    std::string errors;
  };
  const std::string faults = "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS=";
  const std::string sweep = " exec \"$QUODREL_SWEEP\" --q 10 ";
  const Case cases[] = {
      {"standard input reset after 3 of 6 lines",
       faults + "'read stdin 1 bytes=20; read stdin 2 ECONNRESET'" + sweep + "- pk.txt rms.txt < prof.txt",
       "\n Error:  standard input: Connection reset by peer \n"},
      {"a named profile that fails at once", faults + "'read prof.txt 1 EIO'" + sweep + "prof.txt pk.txt rms.txt",
       "\n Error:  prof.txt: Input/output error \n"},
      {"a named profile that fails in the middle of a line",
       faults + "'read prof.txt 1 bytes=23; read prof.txt 2 EIO'" + sweep + "prof.txt pk.txt rms.txt",
       "\n Error:  prof.txt: Input/output error \n"},
      {"standard input closed", sweep + "- pk.txt rms.txt <&-", "\n Error:  standard input: Bad file descriptor \n"},
      {"standard input a folder", sweep + "- pk.txt rms.txt < .", "\n Error:  standard input: Is a directory \n"},
      {"an empty name", sweep + "'' pk.txt rms.txt", "\n Error:  (empty file name): No such file or directory \n"},
      {"a Ctrl+Z inside the profile", sweep + "ctrl-z.txt pk.txt rms.txt",
       "\n Error:  ctrl-z.txt, line 2: expected a frequency in Hz, a level and a unit: `\\x1a` \n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("prof.txt"), six);
    write_file(dir.path("ctrl-z.txt"), "5 1 g\n\x1a\n100 1 g\n");
    Launch launch;
    launch.folder = dir.root();
    launch.command = c.command;
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(exited_with(run, 2)) << c.what;
    EXPECT_EQ(run.errors, c.errors) << c.what;
    EXPECT_EQ(sorted(file_names(dir.root())), (std::vector<std::string>{"ctrl-z.txt", "prof.txt"})) << c.what;
  }
}

// A mistake in any output's name leaves every existing file as it was, byte for byte: all the
// outputs are opened and checked (their folders, the names that are one file, the profile)
// before any existing file is emptied.
TEST(SweepProgram, AMistakeInOneOutputLeavesTheOthersExistingFilesAsTheyWere) {
  const std::string yesterday = "yesterday's results\r\n";
  struct Case {
    const char* what;
    std::string csv;     // the option
    std::string tables;  // after the profile
    std::string errors;
  };
  const Case cases[] = {
      {"the CSV file in a folder that does not exist", "--csv nodir/c.csv", "pk.txt rms.txt",
       "\n Error:  nodir/c.csv: No such file or directory \n"},
      {"the GRMS table in a folder that does not exist", "--csv s.csv", "pk.txt nodir/rms.txt",
       "\n Error:  nodir/rms.txt: No such file or directory \n"},
      {"the CSV file on the peak table", "--csv pk.txt", "pk.txt rms.txt",
       "\n Error:  pk.txt: names the same file as pk.txt \n"},
      {"the GRMS table on the profile", "--csv s.csv", "pk.txt prof.txt",
       "\n Error:  prof.txt: names the same file as the profile \n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("prof.txt"), "5 1 g\n2000 1 g\n");
    for (const char* name : {"pk.txt", "rms.txt", "s.csv"}) write_file(dir.path(name), yesterday);
    const ProgramRun run = sweep(dir, "--q 10 " + c.csv + " prof.txt " + c.tables);
    EXPECT_TRUE(exited_with(run, 2)) << c.what;
    EXPECT_EQ(run.errors, c.errors) << c.what;
    EXPECT_EQ(sorted(file_names(dir.root())),
              (std::vector<std::string>{"pk.txt", "prof.txt", "rms.txt", "s.csv"})) << c.what;
    for (const char* name : {"pk.txt", "rms.txt", "s.csv"}) {
      EXPECT_EQ(read_file(dir.path(name)), yesterday) << c.what << ": " << name;
    }
  }
}

// A network or FUSE file system whose fstat fails right after an output is created: the file is
// the run's own all the same, and given up when a later output fails.
TEST(SweepProgram, AnOutputWhoseFstatFailsIsStillGivenUp) {
  for (const char* output : {"pk.txt", "rms.txt", "s.csv"}) {
    ScratchDir dir;
    write_file(dir.path("prof.txt"), "5 1 g\n2000 1 g\n");
    const ProgramRun run = sweep(dir, "--q 10 --csv s.csv prof.txt pk.txt rms.txt",
                                 "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='fstat " + std::string(output) +
                                     " 1 EIO; close s.csv 1 EIO' ");
    EXPECT_TRUE(exited_with(run, 2)) << output;
    EXPECT_NE(run.errors.find("s.csv: Input/output error"), std::string::npos) << run.errors;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"prof.txt"}) << output;
  }
}

// The report never lands on the profile: standard output or standard error on the profile's file
// is refused before anything is written (the next run would refuse the profile).
TEST(SweepProgram, TheReportsStreamsAreNeverTheProfile) {
  struct Case {
    const char* what;
    std::string redirections;
    std::string said;
    bool on_output;  // said on standard output (where standard error is the profile)
  };
  const Case cases[] = {
      {"standard output appended", "prof.txt pk.txt rms.txt >> prof.txt",
       "quodrel-sweep: prof.txt: names the same file as standard output\n", false},
      {"standard input and output", "- pk.txt rms.txt < prof.txt >> prof.txt",
       "quodrel-sweep: standard input: names the same file as standard output\n", false},
      {"standard error appended", "prof.txt pk.txt rms.txt 2>> prof.txt",
       "quodrel-sweep: prof.txt: names the same file as standard error\n", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string profile = "5 1 g\n2000 1 g\n";
    write_file(dir.path("prof.txt"), profile);
    const ProgramRun run = sweep(dir, "--q 10 " + c.redirections);
    EXPECT_TRUE(exited_with(run, 2)) << c.what;
    EXPECT_EQ(c.on_output ? run.output : run.errors, c.said) << c.what;
    EXPECT_EQ(read_file(dir.path("prof.txt")), profile) << c.what;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"prof.txt"}) << c.what;
  }
}

// Under every limit on its memory (ulimit -v, in KB) from one too small to load the program to one
// ample for a 10,000-line profile, a sweep completes, or says it ran out of memory with status 2
// and leaves no output, or (the report's memory) status 3 with its outputs whole; it never aborts
// and never calls whole outputs lost.
TEST(SweepProgram, RunningOutOfMemoryIsSaidHonestly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
  std::string profile;
  double last_hz = 0;
  for (int i = 0; i < 10000; ++i) {
    last_hz = 5 * std::pow(2.0, i * 9.0 / 10000);
    profile += shortest(last_hz) + " " + std::to_string(1 + i % 7) + " g\n";
  }
  const std::size_t rows = static_cast<std::size_t>(build_grid(5, last_hz).count);
  const LimitedRuns runs = under_every_memory_limit(
      4400, 10000, 40, "exec \"$QUODREL_SWEEP\" --q 10 --csv s.csv prof.txt pk.txt rms.txt",
      [&](const ScratchDir& dir) { write_file(dir.path("prof.txt"), profile); },
      [&](const ProgramRun& run, const ScratchDir& dir, int limit) {
        std::vector<std::string> left = file_names(dir.root());
        left.erase(std::remove(left.begin(), left.end(), "prof.txt"), left.end());
        if (run.exit_status == 2) {
          EXPECT_NE(run.errors.find("Cannot allocate memory"), std::string::npos) << limit << ": " << run.errors;
          EXPECT_EQ(left, std::vector<std::string>{}) << limit;
          return;
        }
        ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 3) << limit << ": " << run.errors;
        EXPECT_EQ(sorted(left), (std::vector<std::string>{"pk.txt", "rms.txt", "s.csv"})) << limit;
        EXPECT_EQ(read_file(dir.path("pk.txt")).size(), rows * TABLE_ROW_LENGTH) << limit;
      });
  EXPECT_GT(runs.refused, 0) << "no limit was too small: the range needs moving";
}

// The arguments: an option given twice is refused, naming it; "--" ends the options, so that a
// name may begin with "-"; every option given last without its value says so.
TEST(SweepProgram, OptionsTwiceWithoutAValueAndTheEndOfOptions) {
  struct Case {
    std::string arguments;
    std::string errors;  // the first line of standard error
  };
  const Case cases[] = {
      {"--q 10 --q 20 prof.txt pk.txt rms.txt", "quodrel-sweep: --q is given twice"},
      {"--damping-ratio 0.1 --damping-ratio 0.2 prof.txt pk.txt rms.txt", "quodrel-sweep: --damping-ratio is given twice"},
      {"--q 10 --csv a.csv --csv b.csv prof.txt pk.txt rms.txt", "quodrel-sweep: --csv is given twice"},
      {"--q 10 --start 5 --start 6 prof.txt pk.txt rms.txt", "quodrel-sweep: --start is given twice"},
      {"--q 10 --final 5 --final 6 prof.txt pk.txt rms.txt", "quodrel-sweep: --final is given twice"},
      {"prof.txt pk.txt rms.txt --q", "quodrel-sweep: --q needs a value"},
      {"prof.txt pk.txt rms.txt --damping-ratio", "quodrel-sweep: --damping-ratio needs a value"},
      {"--q 10 prof.txt pk.txt rms.txt --start", "quodrel-sweep: --start needs a value"},
      {"--q 10 prof.txt pk.txt rms.txt --final", "quodrel-sweep: --final needs a value"},
      {"--q 10 prof.txt pk.txt rms.txt --csv", "quodrel-sweep: --csv needs a value"},
      {"--q 10 $'--\\e[2J' prof.txt pk.txt rms.txt", "quodrel-sweep: unknown option --\\x1b[2J"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("prof.txt"), "5 1 g\n2000 1 g\n");
    const ProgramRun run = sweep(dir, c.arguments);
    EXPECT_TRUE(exited_with(run, 2)) << c.arguments;
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), c.errors) << c.arguments;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"prof.txt"}) << c.arguments;
  }
  // After "--", names that begin with "-"; the report names an output as a message shows it.
  ScratchDir dir;
  write_file(dir.path("-prof.txt"), "100 2 g\n");
  const ProgramRun run = sweep(dir, "--q 10 --start 100 --final 100 -- -prof.txt -pk.txt $'rms\\e[2J.txt'");
  EXPECT_TRUE(exited_with(run, 0)) << run.errors;
  EXPECT_NE(run.output.find("; 1 natural frequency on the 1/24-octave grid, 100 to 100 Hz."), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(" Written: -pk.txt (G peak), rms\\x1b[2J.txt (GRMS).\n"), std::string::npos)
      << run.output;
  EXPECT_TRUE(file_exists(dir.path("rms\x1b[2J.txt")));
}

// Where every response is NaN the report says the true reason, and the CSV writes nan as the
// manual page says, without a sign.
TEST(SweepProgram, EveryResponseNaNIsExplainedAndWrittenPlainly) {
  struct Case {
    const char* range;
    const char* said;
  };
  const Case cases[] = {
      {"--start 0 --final 0", " Every response is NaN: the natural frequencies are 0.\n"},
      {"--start 1e-300 --final 1e-300",
       " Every response is NaN: the excitation frequencies lie too many decades above the\n"
       " natural frequencies for the transmissibility to be computed.\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("prof.txt"), read_file(TEST_DIR "/sweep/sample.profile"));
    const ProgramRun run = sweep(dir, std::string("--q 10 --csv s.csv ") + c.range + " prof.txt pk.txt rms.txt");
    EXPECT_TRUE(exited_with(run, 0)) << c.range;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    const std::string csv = read_file(dir.path("s.csv"));
    EXPECT_NE(csv.find(",nan,nan,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("-nan"), std::string::npos) << csv;
  }
}

// The rates: a number above 0 within the range, one kind, --down only with one, each option
// once; a dwell has nothing to sweep. Each refused with status 2 and no file.
TEST(SweepProgram, TheRateIsCheckedBeforeAnyFile) {
  struct Case {
    std::string arguments;
    std::string errors;  // the first line of standard error
  };
  const std::string files = " prof.txt pk.txt rms.txt";
  const Case cases[] = {
      {"--q 10 --octaves-per-minute 0" + files, "quodrel-sweep: --octaves-per-minute: the rate must be a finite number above 0: 0"},
      {"--q 10 --octaves-per-minute -2" + files, "quodrel-sweep: --octaves-per-minute: the rate must be a finite number above 0: -2"},
      {"--q 10 --hz-per-minute nan" + files, "quodrel-sweep: --hz-per-minute: not a number: nan"},
      {"--q 10 --hz-per-minute 1e999" + files, "quodrel-sweep: --hz-per-minute: the rate must be a finite number above 0: 1e999"},
      {"--q 10 --octaves-per-minute fast" + files, "quodrel-sweep: --octaves-per-minute: not a number: fast"},
      {"--q 10 --octaves-per-minute 2 --hz-per-minute 60" + files,
       "quodrel-sweep: give one rate: --octaves-per-minute R or --hz-per-minute H"},
      {"--q 10 --down" + files, "quodrel-sweep: --down needs a rate: --octaves-per-minute R or --hz-per-minute H"},
      {"--q 10 --octaves-per-minute 2 --down --down" + files, "quodrel-sweep: --down is given twice"},
      {"--q 10 --octaves-per-minute 2 --octaves-per-minute 3" + files,
       "quodrel-sweep: --octaves-per-minute is given twice"},
      {"--q 10 --octaves-per-minute 0.009" + files,
       "quodrel-sweep: --octaves-per-minute: 0.009 is outside 0.01 to 1,000 octaves per minute"},
      {"--q 10 --octaves-per-minute 1001" + files,
       "quodrel-sweep: --octaves-per-minute: 1001 is outside 0.01 to 1,000 octaves per minute"},
      {"--q 10" + files + " --octaves-per-minute", "quodrel-sweep: --octaves-per-minute needs a value"},
      {"--q 10 --hz-per-minute 1" + files,
       "\n Error:  --hz-per-minute: 1 Hz per minute is 0.000721348 octaves per minute at 2000 Hz, outside 0.01 to 1,000 "},
      {"--q 10 --octaves-per-minute 1 dwell.txt pk.txt rms.txt",
       "\n Error:  dwell.txt: a dwell at one frequency: there is nothing to sweep at a rate "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("prof.txt"), "5 1 g\n2000 1 g\n");
    write_file(dir.path("dwell.txt"), "100 2 g\n");
    const ProgramRun run = sweep(dir, c.arguments);
    EXPECT_TRUE(exited_with(run, 2)) << c.arguments;
    const std::string first = c.errors[0] == '\n' ? run.errors.substr(0, run.errors.find('\n', 1))
                                                   : run.errors.substr(0, run.errors.find('\n'));
    EXPECT_EQ(first, c.errors) << c.arguments;
    EXPECT_EQ(sorted(file_names(dir.root())), (std::vector<std::string>{"dwell.txt", "prof.txt"})) << c.arguments;
  }
}

// Every rate from 0.01 to 1,000 octaves per minute, up and down, with and without damping,
// gives a whole spectrum of finite responses above 0, at every natural frequency of the grid.
TEST(SweepProgram, EveryRateInTheRangeCompletes) {
  const std::string profile = read_file(TEST_DIR "/sweep/sample.profile");
  for (const char* rate : {"--octaves-per-minute 0.01", "--octaves-per-minute 1000",
                           "--octaves-per-minute 1000 --down", "--hz-per-minute 13.9",
                           "--hz-per-minute 3465"}) {
    for (const char* damping : {"--damping-ratio 0", "--q 50", "--q 0.51"}) {
      ScratchDir dir;
      write_file(dir.path("sample.txt"), profile);
      const std::string arguments = std::string(damping) + " " + rate + " --csv s.csv sample.txt pk.txt rms.txt";
      const ProgramRun run = sweep(dir, arguments);
      ASSERT_TRUE(exited_with(run, 0)) << arguments << ": " << run.errors;
      const std::vector<std::string> lines = summary_lines(read_file(dir.path("s.csv")));
      ASSERT_GE(lines.size(), 2u) << arguments;
      for (std::size_t i = 1; i < lines.size(); ++i) {  // after the header
        const std::string& row = lines[i];
        const std::size_t second = row.find(',') + 1;
        const double peak = std::stod(row.substr(second, row.find(',', second) - second));
        EXPECT_TRUE(std::isfinite(peak) && peak > 0) << arguments << ": " << row;
      }
      EXPECT_EQ((lines.size() - 1) * TABLE_ROW_LENGTH, read_file(dir.path("pk.txt")).size()) << arguments;
    }
  }
}

// A sweep's memory does not grow with its duration: 0.01 octaves per minute (a sweep of 14
// hours) takes no more than 1,000.
TEST(SweepProgram, ASlowSweepTakesNoMoreMemory) {
  if (!file_exists("/usr/bin/python3")) GTEST_SKIP() << "needs /usr/bin/python3 to measure";
  const std::string profile = read_file(TEST_DIR "/sweep/sample.profile");
  int status = -1;
  ScratchDir fast_dir;
  const long fast = peak_memory_kb("\"$QUODREL_SWEEP\" --q 50 --octaves-per-minute 1000 - pk.txt rms.txt",
                                   profile, fast_dir.root(), status);
  ASSERT_EQ(status, 0);
  ScratchDir slow_dir;
  const long slow = peak_memory_kb("\"$QUODREL_SWEEP\" --q 50 --octaves-per-minute 0.01 - pk.txt rms.txt",
                                   profile, slow_dir.root(), status);
  ASSERT_EQ(status, 0);
  EXPECT_LT(slow, fast + 512) << slow << " KB at 0.01 octaves per minute, " << fast << " KB at 1,000";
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
  // The example at a rate: the README shows the report without the profile's lines (" ...").
  const std::string rate_command = "sample-profile.txt pk2.txt rms2.txt` prints:\n\n```text\n";
  const std::size_t rate_block = readme.find(rate_command);
  ASSERT_NE(rate_block, std::string::npos);
  const std::size_t rate_start = rate_block + rate_command.size() - 1;
  std::string shown = readme.substr(rate_start, readme.find("```", rate_start) - rate_start);
  const ProgramRun swept = sweep(dir, "--q 100 --octaves-per-minute 2 --csv swept.csv sample-profile.txt pk2.txt rms2.txt");
  EXPECT_TRUE(exited_with(swept, 0));
  std::string printed = swept.output;
  const std::size_t profile_from = printed.find("\n\n Profile "), profile_to = printed.find("\n\n Damping");
  ASSERT_NE(profile_from, std::string::npos);
  printed.replace(profile_from, profile_to + 1 - profile_from, "\n ...");
  EXPECT_EQ(printed, "\n" + shown.substr(1));
  // Its mode at 10 Hz: half its steady state, as the README says.
  const std::string csv = read_file(dir.path("swept.csv"));
  const std::size_t row = csv.find("\r\n10.0000000");  // the grid's 25th point, 5 x 2^(24/24)
  ASSERT_NE(row, std::string::npos);
  const std::string fields = csv.substr(row + 2, csv.find("\r\n", row + 2) - row - 2);
  std::vector<std::string> columns(1);
  for (const char c : fields) {
    if (c == ',') {
      columns.emplace_back();
    } else {
      columns.back() += c;
    }
  }
  EXPECT_EQ(columns.at(6).substr(0, 4), "0.51") << fields;  // swept_to_steady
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
