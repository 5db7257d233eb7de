// The built program as a process without a terminal. What only this level shows: the real exit
// status, the system's own errors, what the standard streams are, and which files a run leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue_texts.h"
#include "tables/response_table.h"
#include "program_run_posix.h"
#include "test_support.h"

namespace quodrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Program, TypicalRunMatchesTheApprovedTranscriptAndTables) {
  // The same answers with LF and with CR LF line ends.
  for (const std::string answers : {"approved/typical.answers", "answers/crlf.answers"}) {
    ScratchDir dir;
    write_file(dir.path("pk.txt"), std::string(5000, 'x'));  // an existing table is emptied first
    const ProgramRun run = run_program(read_file(TEST_DIR "/" + answers), dir.root());
    EXPECT_TRUE(exited_with(run, 0)) << answers;
    EXPECT_EQ(run.output, approved("typical.out")) << answers;
    EXPECT_EQ(run.errors, "") << answers;
    EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt")) << answers;
    EXPECT_EQ(read_file(dir.path("rms.txt")), approved("typical_grms.txt")) << answers;
  }
}

// Each answers file of the tests ends as it is there to: its status, the tables it leaves with
// their rows, the first row of the first, and a text of its transcript. (compare-platforms and
// the batch's tests run them too, and require the same of every platform and of quodrel-batch.)
TEST(Program, EachAnswersFileEndsAsItIsMeantTo) {
  struct Case {
    const char* file;
    int status;
    std::vector<std::pair<std::string, int>> tables;  // name and rows
    std::string first_row;  // of the first table, without its line end; "" to leave unchecked
    std::string said;       // a text of the transcript
  };
  const int wide_rows = 479;  // 0.1 Hz times 2^(k/24) up to 1e5 Hz: k = 0 to 24 log2(1e6) = 478.3
  const Case cases[] = {
      {"typed-ahead", 0, {{"pk.txt", 24}, {"rms.txt", 24}}, "   1.0000e+001 \t    2.8569e-002",
       "Calculation complete."},
      {"q", 0, {{"peak.txt", 184}, {"grms.txt", 184}}, "   1.0000e+001 \t    2.8569e-002",
       "Enter amplification factor Q (typically 10) "},
      {"wide-q", 0, {{"pk.txt", wide_rows}, {"rms.txt", wide_rows}}, "   1.0000e-001 \t    2.9030e-003",
       "Calculation complete."},
      // An unreadable damping ratio leaves it 0 and the range 0: "x" and "10" become the names.
      {"cascade", 0, {{"x", 1000}, {"10", 1000}}, "   0.0000e+000 \t            NaN",
       "\n x:  natural frequency (Hz)   accel (G peak) \n"},
      {"extremes", 0, {{"pk.txt", 1000}, {"rms.txt", 1000}}, "   1.0000e-310 \t            NaN", ""},
      {"thousand-rows", 0, {{"pk.txt", 1000}, {"rms.txt", 1000}}, "   1.0000e-300 \t            NaN",
       ""},
      {"zero-damping", 0, {{"pk.txt", 24}, {"rms.txt", 24}}, "   1.0000e+002 \t            Inf", ""},
      {"refusal", 1, {}, "", "\n Error:  damping value must be < 1 \n"},
      {"q-refusal", 1, {}, "", "\n Error:  damping value must be < 1 \n"},
      {"no-grms-name", 2, {}, "",
       "\n Error:  (empty file name): No such file or directory \n"
       " The incomplete table pk.txt was removed. \n"},
      {"same-name", 2, {}, "",
       "\n Error:  same.txt: names the same file as same.txt \n"
       " The incomplete table same.txt was removed. \n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProgramRun run =
        run_program(read_file(TEST_DIR "/answers/" + std::string(c.file) + ".answers"), dir.root());
    EXPECT_TRUE(exited_with(run, c.status)) << c.file;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << c.file << ":\n" << run.output;
    std::vector<std::string> names;
    for (const auto& [name, rows] : c.tables) {
      names.push_back(name);
      EXPECT_EQ(read_file(dir.path(name)).size(), static_cast<std::size_t>(rows * TABLE_ROW_LENGTH))
          << c.file << ": " << name;
    }
    EXPECT_EQ(sorted(file_names(dir.root())), sorted(names)) << c.file;
    if (!c.first_row.empty()) {
      EXPECT_EQ(read_file(dir.path(c.tables[0].first)).substr(0, TABLE_ROW_LENGTH - 2), c.first_row)
          << c.file;
    }
  }
}

// Answers as Windows saves them (Notepad's UTF-8 with a mark, PowerShell 5.1's UTF-16 LE, and
// UTF-16 BE) give the same run, tables and names as plain UTF-8.
TEST(Program, AnswersInEveryEncodingWindowsSavesGiveTheSameRun) {
  ScratchDir plain_dir;
  const ProgramRun plain = run_program(read_file(TEST_DIR "/answers/names-utf8.answers"),
                                       plain_dir.root());
  EXPECT_TRUE(exited_with(plain, 0));
  EXPECT_NE(plain.output.find("\n Pr\xc3\xbc" "fung.txt:  natural frequency (Hz)"),
            std::string::npos);
  for (const char* answers : {"names-utf8-bom", "names-utf16le", "names-utf16be"}) {
    ScratchDir dir;
    const ProgramRun run =
        run_program(read_file(TEST_DIR "/answers/" + std::string(answers) + ".answers"), dir.root());
    EXPECT_TRUE(exited_with(run, 0)) << answers;
    EXPECT_EQ(run.output, plain.output) << answers;
    EXPECT_EQ(read_file(dir.path("Pr\xc3\xbc" "fung.txt")), approved("typical_peak.txt")) << answers;
    EXPECT_EQ(read_file(dir.path("Ma\xc3\x9f.txt")), approved("typical_grms.txt")) << answers;
    EXPECT_EQ(file_names(dir.root()).size(), 2u) << answers;
  }
}

TEST(Program, DampingRefusalEndsWithStatusOneBeforeAnyFile) {
  const std::string transcript = approved("typical.out");
  const std::string through_format =
      transcript.substr(0, transcript.find(FORMAT_QUESTION) + FORMAT_QUESTION.size());
  struct Case {
    const char* answers;
    std::string prompt;  // the damping prompt the run shows before the refusal
  };
  const Case cases[] = {
      {"100 2 1 1 10 20 pk.txt rms.txt", RATIO_PROMPT},
      {"100 2 2 0.5 10 20 pk.txt rms.txt", Q_PROMPT},
      {"100 2 2 0 10 20 pk.txt rms.txt", Q_PROMPT},
      // A failed read leaves the rest unread: the format stays 0, Q stays 0, ratio +inf.
      {"abc 2 1 0.05 10 20 pk.txt rms.txt", Q_PROMPT},
      {"12abc 2 1 0.05 10 20 pk.txt rms.txt", Q_PROMPT},
      {"", Q_PROMPT},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProgramRun run = run_program(c.answers, dir.root());
    EXPECT_TRUE(exited_with(run, 1)) << c.answers;
    EXPECT_EQ(run.output, through_format + c.prompt + REFUSAL) << c.answers;
    EXPECT_TRUE(file_names(dir.root()).empty()) << c.answers;
  }
}

// A table that cannot be created or written, or a second name for the first table, ends the run
// at once with status 2 and the reason: no summary, no key wait. The tables the run created or
// emptied are removed, one line each, so that no one loads a table cut off mid-row; nothing else
// is touched. The devices are nodes made in the folder, never the machine's own.
TEST(Program, TableFailuresEndTheRunWithStatusTwoAndLeaveNoTable) {
  struct Case {
    std::string names;    // the answers to the two file-name questions
    std::string error;    // the error line's text
    std::string removed;  // the lines that follow it, if any
  };
  const std::string removed_pk = " The incomplete table pk.txt was removed. \n";
  const Case cases[] = {
      {"no/such/folder/pk.txt rms.txt", "no/such/folder/pk.txt: No such file or directory", ""},
      {"pk.txt no/such/folder/rms.txt", "no/such/folder/rms.txt: No such file or directory",
       removed_pk},
      {"folder rms.txt", "folder: Is a directory", ""},
      {"", "(empty file name): No such file or directory", ""},
      {"pk.txt", "(empty file name): No such file or directory", removed_pk},
      // A device is written into but never removed.
      {"full rms.txt", "full: No space left on device",
       " The incomplete table rms.txt was removed. \n"},
      {"pk.txt full", "full: No space left on device", removed_pk},
      {"pk.txt pk.txt", "pk.txt: names the same file as pk.txt", removed_pk},
      {"pk.txt ./pk.txt", "./pk.txt: names the same file as pk.txt", removed_pk},
      {"pk.txt folder/../pk.txt", "folder/../pk.txt: names the same file as pk.txt", removed_pk},
      {"pk.txt link.txt", "link.txt: names the same file as pk.txt", removed_pk},
      {"null-node null-node", "", ""},  // the null device loses nothing, however often named
      // The system would see only the text before a NUL and create another file than named.
      {std::string("pk\0.txt rms.txt", 15), "pk\\x00.txt: Invalid argument", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (!make_device(dir.path("full"), 1, 7) || !make_device(dir.path("null-node"), 1, 3)) {
      GTEST_SKIP() << "needs to make device nodes (mknod) in the test's folder";
    }
    fs::create_directory(dir.path("folder"));
    fs::create_symlink("pk.txt", dir.path("link.txt"));
    const ProgramRun run = run_program(TYPICAL_NUMBERS + c.names, dir.root());
    EXPECT_EQ(sorted(file_names(dir.root())),
              (std::vector<std::string>{"folder", "full", "link.txt", "null-node"}))
        << c.names;
    if (c.error.empty()) {
      EXPECT_TRUE(exited_with(run, 0)) << c.names;
      continue;
    }
    EXPECT_TRUE(exited_with(run, 2)) << c.names;
    const std::string ending = "\n Error:  " + c.error + " \n" + c.removed;
    EXPECT_EQ(tail(run.output, ending.size()), ending) << c.names;
    EXPECT_EQ(run.output.find("Calculation complete"), std::string::npos) << c.names;
  }
}

// A table behind a symbolic link is the file where the link leads: that file is written, and
// removed when the run fails; the links stay exactly as the user made them (dangling again where
// they dangled before), and the message says where the removed table was.
TEST(Program, ATableBehindALinkIsRemovedWhereItReallyIs) {
  struct Case {
    const char* what;
    std::string names;
    std::string ending;
  };
  const Case cases[] = {
      {"a link to a file, then the answers", "link.txt ans.txt",
       "\n Error:  ans.txt: names the same file as standard input \n"
       " The incomplete table link.txt (target.txt) was removed. \n"},
      {"a dangling link, then the answers", "dangling.txt ans.txt",
       "\n Error:  ans.txt: names the same file as standard input \n"
       " The incomplete table dangling.txt (nothere.txt) was removed. \n"},
      {"a table in a linked folder", "folder-link/pk.txt ans.txt",
       "\n Error:  ans.txt: names the same file as standard input \n"
       " The incomplete table folder-link/pk.txt (elsewhere/inner/pk.txt) was removed. \n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("target.txt"), "precious\n");
    fs::create_symlink("target.txt", dir.path("link.txt"));
    fs::create_symlink("nothere.txt", dir.path("dangling.txt"));
    fs::create_directory(dir.path("elsewhere"));
    fs::create_directory(dir.path("elsewhere/inner"));
    fs::create_directory_symlink("elsewhere/inner", dir.path("folder-link"));
    const std::string answers = TYPICAL_NUMBERS + c.names + "\n";
    write_file(dir.path("ans.txt"), answers);
    Launch launch;
    launch.folder = dir.root();
    launch.command = "exec \"$QUODREL\" < ans.txt";
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(exited_with(run, 2)) << c.what;
    EXPECT_EQ(tail(run.output, c.ending.size()), c.ending) << c.what;
    EXPECT_EQ(read_file(dir.path("ans.txt")), answers) << c.what;
    EXPECT_EQ(fs::read_symlink(dir.path("link.txt")), "target.txt") << c.what;
    EXPECT_EQ(fs::read_symlink(dir.path("dangling.txt")), "nothere.txt") << c.what;
    EXPECT_FALSE(file_exists(dir.path("nothere.txt"))) << c.what << ": the dangling link's target";
    EXPECT_FALSE(file_exists(dir.path("elsewhere/inner/pk.txt"))) << c.what;
  }
}

// A FIFO is written into like a device, and never removed; the reader got nothing.
TEST(Program, AFifoIsNeverRemoved) {
  ScratchDir dir;
  Launch launch;
  launch.folder = dir.root();
  launch.answers = TYPICAL_NUMBERS + "f no/such/folder/rms.txt";
  launch.command = "mkfifo f && { cat f > got.txt & } && \"$QUODREL\" < \"$ANSWERS\"; "
                   "status=$?; wait; exit $status";
  const ProgramRun run = run_program(launch);
  EXPECT_TRUE(exited_with(run, 2));
  const std::string ending = "\n Error:  no/such/folder/rms.txt: No such file or directory \n";
  EXPECT_EQ(tail(run.output, ending.size()), ending);
  struct stat status;
  EXPECT_TRUE(lstat(dir.path("f").c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
  EXPECT_EQ(read_file(dir.path("got.txt")), "");
}

// On a disk that fills up during the run (a 64 KB tmpfs, mounted in a mount namespace of its
// own), both tables are cut off mid-row: both are removed, also where the names are links into
// that disk, whose links stay.
TEST(Program, AFullDiskLeavesNoTable) {
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m) to mount a small tmpfs";
  }
  struct Case {
    const char* names;
    const char* shown_peak;  // how the removal names each table
    const char* shown_grms;
  };
  const Case cases[] = {
      {"small/pk.txt small/rms.txt", "small/pk.txt", "small/rms.txt"},
      {"pk-link rms-link", "pk-link (small/pk.txt)", "rms-link (small/rms.txt)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    fs::create_directory(dir.path("small"));
    fs::create_symlink("small/pk.txt", dir.path("pk-link"));
    fs::create_symlink("small/rms.txt", dir.path("rms-link"));
    Launch launch;
    launch.folder = dir.root();
    // 1000 rows: 66,000 bytes in all.
    launch.answers = std::string("100 2 1 0.05 1 1e30 ") + c.names;
    launch.command = "exec unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs small &&"
                     " \"$QUODREL\" < \"$ANSWERS\"; status=$?; ls -A small > left.txt; exit $status'";
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(exited_with(run, 2)) << run.errors;
    const std::string removed = std::string(" The incomplete table ") + c.shown_peak +
                                " was removed. \n The incomplete table " + c.shown_grms +
                                " was removed. \n";
    EXPECT_NE(run.output.find(": No space left on device \n" + removed), std::string::npos)
        << c.names << ": " << tail(run.output, 300);
    EXPECT_EQ(tail(run.output, removed.size()), removed) << c.names;
    EXPECT_EQ(read_file(dir.path("left.txt")), "") << c.names;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("pk-link")))) << c.names;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("rms-link")))) << c.names;
  }
}

// An interruption (Ctrl+C, a hangup, kill) after a table was created or emptied and before both
// are closed removes the tables the run created or emptied, as a failure does, and the run still
// ends by that signal, so that the shell sees it.
TEST(Program, AnInterruptedRunLeavesNoIncompleteTable) {
  struct Case {
    const char* what;
    int signal_number;
    bool typed;  // Ctrl+C typed on the terminal, rather than a signal sent
  };
  const Case cases[] = {{"Ctrl+C", SIGINT, true},     {"SIGINT", SIGINT, false},
                        {"SIGTERM", SIGTERM, false},   {"SIGHUP", SIGHUP, false},
                        {"SIGQUIT", SIGQUIT, false},   {"SIGUSR1", SIGUSR1, false},
                        {"SIGALRM", SIGALRM, false}};
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir.path("pk.txt"), "an older table\n");
    Launch launch;
    launch.folder = dir.root();
    launch.command = "ulimit -c 0; exec \"$QUODREL\"";
    launch.terminal = Terminal::pseudo;
    ProgramSession session(launch);
    ASSERT_TRUE(session.wait_for_output("Enter excitation frequency (Hz)")) << c.what;
    session.type(TYPICAL_NUMBERS + "pk.txt\r");
    ASSERT_TRUE(session.wait_for_output("Enter the output filename for GRMS response:")) << c.what;
    ASSERT_TRUE(eventually([&] { return read_file(dir.path("pk.txt")).empty(); })) << c.what;
    if (c.typed) {
      session.type("\x03");
    } else {
      kill(session.pid(), c.signal_number);
    }
    ASSERT_TRUE(session.wait_for_exit()) << c.what;
    EXPECT_EQ(session.ending().signal, c.signal_number) << c.what;
    EXPECT_FALSE(file_exists(dir.path("pk.txt"))) << c.what << ": the emptied table is left";
  }
}

// Interrupted while a FIFO's reader has stopped reading (the run waits to write the peak table
// into it), the run removes the GRMS table it created; the FIFO stays, as it always does.
TEST(Program, AnInterruptedRunRemovesItsTableButNotAFifo) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.path("f").c_str(), 0666), 0);
  const int reader = open(dir.path("f").c_str(), O_RDONLY | O_NONBLOCK);  // and never reads
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);
  Launch launch;
  launch.folder = dir.root();
  launch.answers = "100 2 1 0.05 1 1e30 f rms.txt";
  ProgramSession session(launch);
  const bool fifo_full = eventually([&] {
    int held = 0;
    return ioctl(reader, FIONREAD, &held) == 0 && held >= 4096 && file_exists(dir.path("rms.txt"));
  });
  EXPECT_TRUE(fifo_full);
  kill(session.pid(), SIGTERM);
  ASSERT_TRUE(session.wait_for_exit());
  close(reader);
  EXPECT_EQ(session.ending().signal, SIGTERM);
  EXPECT_FALSE(file_exists(dir.path("rms.txt")));
  struct stat status;
  EXPECT_TRUE(lstat(dir.path("f").c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}

TEST(Program, TableInAFolderWithoutWritePermission) {
  ScratchDir dir;
  fs::create_directory(dir.path("locked"));
  chmod(dir.path("locked").c_str(), 0555);
  Launch launch;
  launch.folder = dir.root();
  launch.answers = TYPICAL_NUMBERS + "locked/pk.txt rms.txt";
  launch.as_user = 65534;  // root may write anywhere, so as root run the program as nobody
  const ProgramRun run = run_program(launch);
  EXPECT_TRUE(exited_with(run, 2));
  const std::string ending = "\n Error:  locked/pk.txt: Permission denied \n";
  EXPECT_EQ(tail(run.output, ending.size()), ending);
}

// A table the run emptied in a folder where it may not remove files: the table cannot be
// removed, so it is emptied through the run's own descriptor, and the message says so.
TEST(Program, AnIncompleteTableThatCannotBeRemovedIsEmptied) {
  ScratchDir dir;
  if (!make_device(dir.path("full"), 1, 7)) {
    GTEST_SKIP() << "needs to make device nodes (mknod) in the test's folder";
  }
  chmod(dir.path("full").c_str(), 0666);
  fs::create_directory(dir.path("locked"));
  write_file(dir.path("locked/pk.txt"), "an older table\n");
  chmod(dir.path("locked/pk.txt").c_str(), 0666);
  chmod(dir.path("locked").c_str(), 0555);
  Launch launch;
  launch.folder = dir.root();
  // The GRMS table fails at its first write, after the peak table's first rows went out.
  launch.answers = "100 2 1 0.05 1 1e30 locked/pk.txt full";
  launch.as_user = 65534;  // root may remove anything, so as root run the program as nobody
  const ProgramRun run = run_program(launch);
  EXPECT_TRUE(exited_with(run, 2));
  const std::string ending =
      "\n Error:  full: No space left on device \n"
      " The incomplete table locked/pk.txt could not be removed (Permission denied); it was "
      "emptied. \n";
  EXPECT_EQ(tail(run.output, ending.size()), ending);
  EXPECT_EQ(read_file(dir.path("locked/pk.txt")), "");
}

// A name is used whole, however long: no 260-character buffer to truncate or overflow.
TEST(Program, LongFileNamesAreUsedWhole) {
  ScratchDir dir;
  const std::string folder(200, 'f');
  fs::create_directory(dir.path(folder));
  const std::string peak_name = folder + "/" + std::string(150, 'p') + ".txt";
  const std::string grms_name = folder + "/" + std::string(150, 'g') + ".txt";
  const ProgramRun run = run_program(TYPICAL_NUMBERS + peak_name + " " + grms_name, dir.root());
  EXPECT_TRUE(exited_with(run, 0));
  EXPECT_EQ(read_file(dir.path(peak_name)), approved("typical_peak.txt"));
  EXPECT_EQ(read_file(dir.path(grms_name)), approved("typical_grms.txt"));
  EXPECT_NE(run.output.find("\n " + peak_name + ":  natural frequency (Hz)"), std::string::npos);
}

// A name longer than any the system can open is refused before any file is touched; a message
// shows only the start of a long name, and its length.
TEST(Program, NamesTooLongToOpenAreRefusedAndShownShort) {
  const std::string too_long(5000, 'n');
  const std::string shown_too_long = std::string(200, 'n') + "... (5000 bytes)";
  const std::string long_missing = "no/such/" + std::string(300, 'm');
  const std::string shown_missing = "no/such/" + std::string(192, 'm') + "... (308 bytes)";
  struct Case {
    std::string names;
    std::string ending;
  };
  const Case cases[] = {
      {too_long + " rms.txt", "\n Error:  " + shown_too_long + ": File name too long \n"},
      {"pk.txt " + too_long,
       "\n Error:  " + shown_too_long + ": File name too long \n"
       " The incomplete table pk.txt was removed. \n"},
      {long_missing + " rms.txt", "\n Error:  " + shown_missing + ": No such file or directory \n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProgramRun run = run_program(TYPICAL_NUMBERS + c.names, dir.root());
    EXPECT_TRUE(exited_with(run, 2)) << c.names.substr(0, 20);
    EXPECT_EQ(tail(run.output, c.ending.size()), c.ending) << c.names.substr(0, 20);
    EXPECT_TRUE(file_names(dir.root()).empty()) << c.names.substr(0, 20);
  }
}

// The longest name, 4,096 bytes (PATH_MAX), is read and used whole, however deep its folder; one
// byte more is refused unopened.
TEST(Program, TheLongestNameIsReadAndUsedWhole) {
  ScratchDir dir;
  std::string deep;  // "d/" 2,046 times: 4,092 bytes
  for (int i = 0; i < 2046; ++i) deep += "d/";
  ASSERT_EQ(std::system(("cd " + dir.root() + " && mkdir -p " + deep).c_str()), 0);
  const std::string longest = deep + "pk.t";
  ASSERT_EQ(longest.size(), 4096u);
  Launch launch;
  launch.folder = dir.root();
  launch.answers = TYPICAL_NUMBERS + longest + " rms.txt\n";
  launch.command = "\"$QUODREL\" < \"$ANSWERS\" > /dev/null; status=$?; cd " + deep +
                   " && ls -A && exit $status";
  const ProgramRun used = run_program(launch);
  EXPECT_TRUE(exited_with(used, 0)) << used.errors;
  EXPECT_EQ(used.output, "pk.t\n");
  launch.answers = TYPICAL_NUMBERS + longest + "x rms.txt\n";
  launch.command = "exec \"$QUODREL\" < \"$ANSWERS\"";
  const ProgramRun refused = run_program(launch);
  EXPECT_TRUE(exited_with(refused, 2));
  const std::string ending = "\n Error:  " + longest.substr(0, 200) + "... (4097 bytes): File name too long \n";
  EXPECT_EQ(tail(refused.output, ending.size()), ending);
  ASSERT_EQ(std::system(("rm -rf " + dir.path("d")).c_str()), 0);
}

// Every signal that ends a process by default, and can be caught, gives up an incomplete table
// before the process ends by it (the list here is signal(7)'s, not the program's).
TEST(Program, EveryEndingSignalGivesUpTheIncompleteTables) {
  for (const int number : ending_signals()) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer handles these itself, and the program leaves a handled signal alone.
    if (number == SIGBUS || number == SIGFPE || number == SIGSEGV) continue;
#endif
    ScratchDir dir;
    Launch launch;
    launch.folder = dir.root();
    launch.answers = "100 2 1 0.05 1 1e30 pk.txt rms.txt\n";
    launch.command = "ulimit -c 0; LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='write pk.txt 1 signal=" +
                     std::to_string(number) + "' exec \"$QUODREL\" < \"$ANSWERS\"";
    const ProgramRun run = run_program(launch);
    EXPECT_EQ(run.signal, number) << strsignal(number) << ", exit status " << run.exit_status
                                  << ":\n" << run.errors;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{}) << strsignal(number);
  }
}

// Endless input costs no memory: skipped white space is not kept, nor more of a word than the
// longest name, nor more digits than can matter. Each run here reads 32 MB more than the plain
// one and may take only a little more memory (the old reads kept all of it).
TEST(Program, LongInputTakesNoMoreMemory) {
  if (!file_exists("/usr/bin/python3")) GTEST_SKIP() << "needs /usr/bin/python3 to measure";
  const std::size_t size = 32 << 20;
  const std::string typical = approved("typical.answers");
  struct Case {
    const char* what;
    std::string answers;
    int status;
  };
  const Case cases[] = {
      {"line breaks before the answers", std::string(size, '\n') + typical, 0},
      {"blanks between the answers", "100" + std::string(size, ' ') + "2 1 0.05 10 20 pk.txt rms.txt", 0},
      {"a name without end", TYPICAL_NUMBERS + std::string(size, 'n'), 2},
      {"a number without end", "1" + std::string(size, '0') + " 2 1 0.05 10 20 pk.txt rms.txt", 0},
  };
  ScratchDir plain_dir;
  int status = -1;
  const long plain = peak_memory_kb("\"$QUODREL\"", typical, plain_dir.root(), status);
  ASSERT_EQ(status, 0);
  ASSERT_GT(plain, 0);
  for (const Case& c : cases) {
    ScratchDir dir;
    const long peak = peak_memory_kb("\"$QUODREL\"", c.answers, dir.root(), status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_GT(peak, 0) << c.what;
    EXPECT_LT(peak, plain + 4096) << c.what << ": " << peak << " KB, plainly " << plain << " KB";
  }
}

// A table on a file that a standard stream reads or writes would destroy the answers or mix rows
// into the transcript, whatever kind of file it is: the name is refused, naming every stream the
// file is, and the file is untouched. The other names of the streams are links in the folder
// (to /proc/self/fd), and the null device a node there.
TEST(Program, ATableNamedAfterAStandardStreamIsRefused) {
  struct Case {
    const char* what;
    std::string command;  // bash, in the run's folder, which holds answers.txt
    std::string names;
    std::string error;       // "" where the run goes on
    const char* transcript;  // the file standard output goes to, or "" for the captured output
  };
  const std::string run = "\"$QUODREL\" < answers.txt";
  const std::string links = "ln -s /proc/self/fd/0 stdin-link && ln -s /proc/self/fd/1 stdout-link"
                            " && mknod null-node c 1 3 && ";
  const Case cases[] = {
      {"the answers file", "exec " + run, "answers.txt rms.txt",
       "answers.txt: names the same file as standard input", ""},
      {"the answers, by a link to standard input", links + "exec " + run, "stdin-link rms.txt",
       "stdin-link: names the same file as standard input", ""},
      {"a pipe of answers", links + "cat answers.txt | \"$QUODREL\"", "pk.txt stdin-link",
       "stdin-link: names the same file as standard input", ""},
      {"the transcript", "exec " + run + " > log.txt", "pk.txt log.txt",
       "log.txt: names the same file as standard output", "log.txt"},
      {"the transcript, by a link to standard output", links + "exec " + run + " > log.txt",
       "stdout-link rms.txt", "stdout-link: names the same file as standard output", "log.txt"},
      {"standard error", "exec " + run + " 2> err.txt", "err.txt rms.txt",
       "err.txt: names the same file as standard error", ""},
      {"standard output and error", "exec " + run + " > log.txt 2>&1", "log.txt rms.txt",
       "log.txt: names the same file as standard output and standard error", "log.txt"},
      {"a FIFO as both tables", "mkfifo f && { cat f > got.txt & } && " + run +
       "; status=$?; wait; exit $status", "f f", "f: names the same file as f", ""},
      // The null device loses nothing, however many write to it.
      {"the null device twice", links + "exec " + run, "null-node null-node", "", ""},
      {"the null device as the transcript too", links + "exec " + run + " > null-node",
       "null-node rms.txt", "", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string answers = TYPICAL_NUMBERS + c.names + "\n";
    write_file(dir.path("answers.txt"), answers);
    Launch launch;
    launch.folder = dir.root();
    launch.command = c.command;
    const ProgramRun result = run_program(launch);
    EXPECT_EQ(read_file(dir.path("answers.txt")), answers) << c.what;
    const std::string transcript =
        *c.transcript != '\0' ? read_file(dir.path(c.transcript)) : result.output;
    if (c.error.empty()) {
      EXPECT_TRUE(exited_with(result, 0)) << c.what << ": " << result.errors;
      continue;
    }
    EXPECT_TRUE(exited_with(result, 2)) << c.what;
    const std::string message = "\n Error:  " + c.error + " \n";
    EXPECT_NE(transcript.find(message), std::string::npos) << c.what << ":\n" << transcript;
    EXPECT_FALSE(file_exists(dir.path("pk.txt"))) << c.what;
    EXPECT_FALSE(file_exists(dir.path("rms.txt"))) << c.what;
    if (file_exists(dir.path("got.txt"))) {
      EXPECT_EQ(read_file(dir.path("got.txt")), "") << c.what;  // the FIFO's reader got nothing
    }
  }
}

// Answers from a file that standard output or standard error appends to: the transcript would
// end up among the answers, and be read as them. Refused before the banner, the answers unchanged.
TEST(Program, AnswersThatStandardOutputOrErrorAppendsToAreRefused) {
  struct Case {
    const char* what;
    std::string command;
    std::string said;  // and on which stream: the one that is not the answers
    bool on_output;
  };
  const std::string run = "exec \"$QUODREL\" < answers.txt";
  const Case cases[] = {
      {"standard output", run + " >> answers.txt", "quodrel: standard input: names the same file as standard output\n", false},
      {"standard error", run + " 2>> answers.txt", "quodrel: standard input: names the same file as standard error\n", true},
      {"both", run + " >> answers.txt 2>&1", "", false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // Without the names, a run on its own banner would take "quodrel" and "version" as them.
    const std::string answers = "100 2 1 0.05 10 20\n";
    write_file(dir.path("answers.txt"), answers);
    Launch launch;
    launch.folder = dir.root();
    launch.command = c.command;
    const ProgramRun result = run_program(launch);
    EXPECT_TRUE(exited_with(result, 2)) << c.what;
    EXPECT_EQ(read_file(dir.path("answers.txt")), answers) << c.what;
    EXPECT_EQ(c.on_output ? result.output : result.errors, c.said) << c.what;
    EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"answers.txt"}) << c.what;
  }
}

// A name that changes between the check and the writing must not make the run write into the
// answers: another process swaps a link between a harmless file and the answers file while runs
// open a table by that link. Every run either writes the harmless file or refuses the name.
TEST(Program, ANameSwappedDuringTheRunNeverReachesTheAnswers) {
  ScratchDir dir;
  const std::string answers = TYPICAL_NUMBERS + "swap rms.txt\n";
  write_file(dir.path("answers.txt"), answers);
  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    for (int i = 0; swapping; ++i) {
      const std::string fresh = dir.path("fresh-" + std::to_string(i % 2));
      std::error_code ignored;
      fs::remove(fresh, ignored);
      fs::create_symlink(i % 2 == 0 ? "harmless.txt" : "answers.txt", fresh, ignored);
      fs::rename(fresh, dir.path("swap"), ignored);  // atomic: the name always leads somewhere
    }
  });
  struct Joined {  // the swapper stops however the test ends
    std::atomic<bool>& swapping;
    std::thread& swapper;
    ~Joined() {
      swapping = false;
      swapper.join();
    }
  } joined{swapping, swapper};
  int refused = 0;
  int written = 0;
  for (int run_number = 0; run_number < 150; ++run_number) {
    Launch launch;
    launch.folder = dir.root();
    launch.command = "exec \"$QUODREL\" < answers.txt";
    const ProgramRun run = run_program(launch);
    ASSERT_EQ(read_file(dir.path("answers.txt")), answers) << "run " << run_number << ", status "
                                                           << run.exit_status;
    if (run.exit_status == 2) ++refused;
    if (run.exit_status == 0) ++written;
    ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 2)
        << exited_with(run, 0).message() << "\n" << run.output << run.errors;
  }
  EXPECT_EQ(refused + written, 150);
}

// Standard output that fails, or was closed at the start, loses the dialogue but not the tables:
// they are written whole, standard error says what happened, and the status is 3; a refusal and
// a table failure keep their own statuses. A closed standard stream is opened on the null device
// first, so that no table takes its number.
TEST(Program, FailingStandardOutputCostsNoTable) {
  struct Case {
    const char* what;
    std::string command;
    std::string answers;
    int status;
    std::string errors;
  };
  const std::string run = "exec \"$QUODREL\" < \"$ANSWERS\"";
  const std::string typical = approved("typical.answers");
  // A pipe whose only reader has gone: opened read-write, the writer added, the reader closed.
  const std::string reader_gone = "mkfifo p && exec 3<>p 4>p 3<&- && " + run + " >&4 4>&-";
  const Case cases[] = {
      {"a pipe whose reader has gone", reader_gone, typical, 3,
       "quodrel: standard output: Broken pipe\n"},
      {"a full disk (a node made in the folder)", run + " > full", typical, 3,
       "quodrel: standard output: No space left on device\n"},
      {"closed", run + " >&-", typical, 3, "quodrel: standard output: Bad file descriptor\n"},
      {"closed, with a refusal", run + " >&-", "100 2 1 1", 1,
       "quodrel: standard output: Bad file descriptor\n"},
      {"closed, with a table failure", run + " >&-", TYPICAL_NUMBERS + "pk.txt no/such/rms.txt", 2,
       "quodrel: standard output: Bad file descriptor\n"},
      {"standard error closed", run + " 2>&-", typical, 0, ""},
      {"standard input closed", "exec \"$QUODREL\" <&-", "", 1, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.command.find("> full") != std::string::npos && !make_device(dir.path("full"), 1, 7)) {
      std::cout << "[ SKIPPED  ] " << c.what << ": needs to make device nodes (mknod)\n";
      continue;
    }
    Launch launch;
    launch.folder = dir.root();
    launch.answers = c.answers;
    launch.command = c.command;
    const ProgramRun result = run_program(launch);
    EXPECT_TRUE(exited_with(result, c.status)) << c.what;
    EXPECT_EQ(result.errors, c.errors) << c.what;
    if (c.status == 0 || c.status == 3) {
      EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt")) << c.what;
      EXPECT_EQ(read_file(dir.path("rms.txt")), approved("typical_grms.txt")) << c.what;
    } else {
      EXPECT_FALSE(file_exists(dir.path("pk.txt"))) << c.what;
    }
  }
}

// The files a folder holds, but for the answers.
std::vector<std::string> tables_in(const std::string& folder) {
  std::vector<std::string> names = file_names(folder);
  names.erase(std::remove(names.begin(), names.end(), "answers.txt"), names.end());
  return sorted(names);
}

// A run with the fault injection library (fault_injection.cpp) and its rules: "close pk.txt 1
// EIO" makes the first close of pk.txt fail.
ProgramRun run_with_faults(const std::string& folder, const std::string& answers,
                           const std::string& faults, const std::string& program = "$QUODREL") {
  Launch launch;
  launch.folder = folder;
  launch.answers = answers;
  launch.command = "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='" + faults + "' exec \"" + program +
                   "\" < \"$ANSWERS\"";
  return run_program(launch);
}

// A signal in any moment of a run, also right after a table is created or between the two final
// closes, leaves both tables whole or neither: the signals wait while a table is created and
// checked, and while both are closed. The fault library sends SIGTERM right after the Nth call
// it sees (opening, writing, closing, emptying, removing, a change of the signal mask), for every
// N up to the end of the run.
TEST(Program, ASignalAtAnyMomentLeavesBothTablesWholeOrNeither) {
  const std::string answers = approved("typical.answers");
  struct Case {
    const char* what;
    std::string faults;
    bool whole;  // both tables whole, else neither there
  };
  const Case cases[] = {
      {"right after the peak table is created", "open pk.txt 1 signal=15", false},
      {"right after the GRMS table is created", "open rms.txt 1 signal=15", false},
      {"between the two final closes", "close pk.txt 1 signal=15", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProgramRun run = run_with_faults(dir.root(), answers, c.faults);
    EXPECT_EQ(run.signal, SIGTERM) << c.what;
    const std::vector<std::string> expected =
        c.whole ? std::vector<std::string>{"pk.txt", "rms.txt"} : std::vector<std::string>{};
    EXPECT_EQ(tables_in(dir.root()), expected) << c.what;
  }
  int signalled = 0;
  for (int call = 1; call <= 400; ++call) {
    ScratchDir dir;
    const ProgramRun run =
        run_with_faults(dir.root(), answers, "any * " + std::to_string(call) + " signal=15");
    const std::vector<std::string> left = tables_in(dir.root());
    if (run.exit_status == 0) break;  // past the run's last call
    ++signalled;
    ASSERT_EQ(run.signal, SIGTERM) << "call " << call;
    if (left.empty()) continue;
    ASSERT_EQ(left, (std::vector<std::string>{"pk.txt", "rms.txt"})) << "call " << call;
    EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt")) << "call " << call;
    EXPECT_EQ(read_file(dir.path("rms.txt")), approved("typical_grms.txt")) << "call " << call;
  }
  EXPECT_GT(signalled, 10) << "the fault library saw too few calls";
}

// What a healthy disk never does: a close that reports a deferred write error (network and FUSE
// file systems do), a write that comes back short, an open that a signal interrupts, an
// allocation that fails. A table whose close fails is as incomplete as one cut off: both tables
// are given up; a short write is followed by the rest; an interrupted open is tried again.
TEST(Program, FailingCallsAreReportedAndLeaveNoIncompleteTable) {
  struct Case {
    const char* what;
    std::string faults;
    std::string ending;  // the end of the transcript; "" for the approved run
  };
  const std::string both_removed = " The incomplete table pk.txt was removed. \n"
                                   " The incomplete table rms.txt was removed. \n";
  std::vector<Case> cases = {
      {"the peak table's close fails", "close pk.txt 1 EIO",
       "\n Error:  pk.txt: Input/output error \n" + both_removed},
      {"the GRMS table's close fails", "close rms.txt 1 EIO",
       "\n Error:  rms.txt: Input/output error \n" + both_removed},
      {"a short write to the peak table", "write pk.txt 1 short", ""},
      {"a short write to the GRMS table", "write rms.txt 1 short", ""},
      {"an interrupted open", "open pk.txt 1 EINTR", ""},
      // A network or FUSE file system whose fstat fails right after the create: the file is the
      // run's own all the same, and given up with the other.
      {"fstat fails on the new peak table, then a write", "fstat pk.txt 1 EIO; write rms.txt 1 ENOSPC",
       "\n Error:  rms.txt: No space left on device \n" + both_removed},
      {"fstat fails on the new GRMS table, then a write", "fstat rms.txt 1 EIO; write pk.txt 1 ENOSPC",
       "\n Error:  pk.txt: No space left on device \n" + both_removed},
  };
#ifdef QUODREL_FAULTS_MALLOC
  cases.push_back({"an allocation fails after the peak table is created", "malloc pk.txt 1 ENOMEM",
                   "\n Error:  Cannot allocate memory \n The incomplete table pk.txt was removed. \n"});
#endif
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProgramRun run = run_with_faults(dir.root(), approved("typical.answers"), c.faults);
    if (c.ending.empty()) {
      EXPECT_TRUE(exited_with(run, 0)) << c.what;
      EXPECT_EQ(run.output, approved("typical.out")) << c.what;
      EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt")) << c.what;
      EXPECT_EQ(read_file(dir.path("rms.txt")), approved("typical_grms.txt")) << c.what;
      continue;
    }
    EXPECT_TRUE(exited_with(run, 2)) << c.what;
    EXPECT_EQ(tail(run.output, c.ending.size()), c.ending) << c.what;
    EXPECT_EQ(tables_in(dir.root()), std::vector<std::string>{}) << c.what;
  }
}

// A table name that is a second name (a hard link) of another file: the run empties the file when
// it begins, and where it fails, it empties the file again before it removes the name, so that no
// partial row survives under the other name.
TEST(Program, AHardLinkedTableLeavesNoPartialRowUnderItsOtherName) {
  ScratchDir dir;
  write_file(dir.path("important.txt"), "an older table\n");
  fs::create_hard_link(dir.path("important.txt"), dir.path("pk.txt"));
  const ProgramRun run = run_with_faults(dir.root(), "100 2 1 0.05 1 1e30 pk.txt rms.txt",
                                         "write pk.txt 2 ENOSPC");
  EXPECT_TRUE(exited_with(run, 2));
  const std::string ending =
      "\n Error:  pk.txt: No space left on device \n"
      " The incomplete table pk.txt was removed; its file has other names (hard links), so it was "
      "emptied first. \n"
      " The incomplete table rms.txt was removed. \n";
  EXPECT_EQ(tail(run.output, ending.size()), ending);
  EXPECT_EQ(read_file(dir.path("important.txt")), "");
  EXPECT_EQ(tables_in(dir.root()), std::vector<std::string>{"important.txt"});
}

// A file size limit (ulimit -f, counted in KB) fails the write that meets it instead of ending
// the process: a table says so with status 2 and is given up; standard output with status 3,
// the tables whole.
TEST(Program, AFileSizeLimitFailsTheWriteInsteadOfEndingTheRun) {
  struct Case {
    const char* what;
    std::string answers;
    std::string command;
    int status;
    std::string said;  // in the transcript, or on standard error for status 3
  };
  const std::string long_peak = std::string(250, 'p');  // the transcript then passes 1 KB
  const std::string long_grms = std::string(250, 'g');
  const Case cases[] = {
      {"a table", "100 2 1 0.05 1 1e30 pk.txt rms.txt", "ulimit -f 16; exec \"$QUODREL\" < \"$ANSWERS\"",
       2, "\n Error:  pk.txt: File too large \n The incomplete table pk.txt was removed. \n"
          " The incomplete table rms.txt was removed. \n"},
      {"the transcript", TYPICAL_NUMBERS + long_peak + " " + long_grms,
       "ulimit -f 1; exec \"$QUODREL\" < \"$ANSWERS\" > transcript", 3,
       "quodrel: standard output: File too large\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Launch launch;
    launch.folder = dir.root();
    launch.answers = c.answers;
    launch.command = c.command;
    const ProgramRun run = run_program(launch);
    EXPECT_TRUE(exited_with(run, c.status)) << c.what;
    if (c.status == 3) {
      EXPECT_EQ(run.errors, c.said) << c.what;
      EXPECT_EQ(read_file(dir.path(long_peak)), approved("typical_peak.txt")) << c.what;
      EXPECT_EQ(read_file(dir.path(long_grms)), approved("typical_grms.txt")) << c.what;
    } else {
      EXPECT_EQ(tail(run.output, c.said.size()), c.said) << c.what;
      EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{}) << c.what;
    }
  }
}

// Under a limit on its memory (ulimit -v, in KB), a run either completes or says that it ran out
// of memory with status 2 and leaves no table; it never aborts. Every limit from one too small
// for the program to load to one ample for it: where the limit falls decides where memory runs
// out.
TEST(Program, RunningOutOfMemoryIsAStatusTwoWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
  const std::string answers = approved("typical.answers");
  under_every_memory_limit(
      3000, 9000, 20, "exec \"$QUODREL\" < answers",
      [&](const ScratchDir& dir) { write_file(dir.path("answers"), answers); },
      [](const ProgramRun& run, const ScratchDir& dir, int limit) {
        if (run.exit_status == 0) {
          EXPECT_EQ(read_file(dir.path("pk.txt")), approved("typical_peak.txt")) << limit;
          EXPECT_EQ(read_file(dir.path("rms.txt")), approved("typical_grms.txt")) << limit;
          return;
        }
        ASSERT_EQ(run.exit_status, 2) << "ulimit -v " << limit << ": " << run.errors;
        EXPECT_NE((run.output + run.errors).find("Cannot allocate memory"), std::string::npos) << limit;
        EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{"answers"}) << limit;
      });
}

// A signal that the program inherits as ignored (nohup ignores the hangup) stays ignored: sent
// while the tables are being written, it changes nothing. The same signal not ignored ends the
// run and takes the incomplete tables with it.
TEST(Program, ASignalThatTheRunInheritsAsIgnoredStaysIgnored) {
  for (const bool ignored : {true, false}) {
    ScratchDir dir;
    Launch launch;
    launch.folder = dir.root();
    launch.answers = "100 2 1 0.05 1 1e30 pk.txt rms.txt";
    launch.command = std::string(ignored ? "trap '' HUP; " : "") +
                     "LD_PRELOAD=\"$FAULTS\" QUODREL_FAULTS='write pk.txt 1 signal=1' "
                     "exec \"$QUODREL\" < \"$ANSWERS\"";
    const ProgramRun run = run_program(launch);
    if (ignored) {
      EXPECT_TRUE(exited_with(run, 0));
      EXPECT_EQ(read_file(dir.path("pk.txt")).size(), 1000u * TABLE_ROW_LENGTH);
      EXPECT_EQ(read_file(dir.path("rms.txt")).size(), 1000u * TABLE_ROW_LENGTH);
    } else {
      EXPECT_EQ(run.signal, SIGHUP);
      EXPECT_EQ(file_names(dir.root()), std::vector<std::string>{});
    }
  }
}

// Run from a folder whose path is longer than the system's PATH_MAX, a failed run removes its
// table all the same: the removal is relative to the folder the table was opened in.
TEST(Program, ATableInAFolderDeeperThanPathMaxIsRemoved) {
  ScratchDir dir;
  Launch launch;
  launch.folder = dir.root();
  launch.answers = TYPICAL_NUMBERS + "pk.txt no/such/rms.txt";
  const std::string part(200, 'd');
  // 25 folders of 200 characters: 5,025 characters below the test's folder. The listing of the
  // deepest folder goes to left.txt at the top, open as descriptor 9.
  launch.command = "exec 9> left.txt; for i in $(seq 25); do mkdir " + part + " && cd " + part +
                   " || exit 9; done; \"$QUODREL\" < \"$ANSWERS\"; status=$?; ls -A >&9; "
                   "exit $status";
  const ProgramRun run = run_program(launch);
  EXPECT_TRUE(exited_with(run, 2)) << run.errors;
  const std::string ending = "\n Error:  no/such/rms.txt: No such file or directory \n"
                             " The incomplete table pk.txt was removed. \n";
  EXPECT_EQ(tail(run.output, ending.size()), ending);
  EXPECT_EQ(read_file(dir.path("left.txt")), "");
  std::system(("rm -rf " + dir.path(part)).c_str());  // deeper than the library's removal goes
}

}  // namespace
}  // namespace quodrel
