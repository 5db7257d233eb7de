// A run's output files in-process: creating, refusing, and giving up a failed run's outputs. What
// only this level shows: a file replaced under the output's name between opening and removing,
// links of both kinds, and a close that fails, on every platform that has them.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "shown_names.h"
#include "output_files/output_file.h"
#include "tables/response_table.h"
#include "test_support.h"

namespace quodrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

Removal give_up(OutputFile& table) {
  std::string reason;
  return give_up_output(table, reason);
}

// Opens the named file as output `which` of the list (its first, by default).
bool open_named(OutputFiles outputs, const std::string& name, std::size_t which = 0) {
  return open_output(outputs, which, name, name.size());
}

// Writes one row into `table`'s file.
void write_one_row(OutputFile& table) {
  const std::string row = "   1.0000e+000 \t    2.0000e+000\r\n";
  std::string reason;
  ASSERT_TRUE(write_file(table.file, row.data(), row.size(), reason)) << reason;
}

TEST(OutputFile, AnIncompleteTableIsRemovedOnlyWhileItsPlaceHoldsIt) {
  ScratchDir dir;
  const std::string name = dir.path("pk.txt");
  write_file(name, "an older table");
  std::array<OutputFile, 1> outputs;
  OutputFile& table = outputs[0];
  ASSERT_TRUE(open_named(outputs, name)) << table.error;
  EXPECT_EQ(read_file(name), "") << "not emptied";
  EXPECT_EQ(give_up(table), Removal::removed);
  EXPECT_FALSE(file_exists(name));

  // Another file has taken the name since the run opened it: that file is not the run's to
  // remove; the run's own file, wherever it went, is emptied through the handle it holds.
  std::array<OutputFile, 1> replacing;
  OutputFile& replaced = replacing[0];
  ASSERT_TRUE(open_named(replacing, name)) << replaced.error;
  write_one_row(replaced);
  fs::rename(name, dir.path("moved.txt"));
  write_file(dir.path("other.txt"), "someone else's");
  fs::rename(dir.path("other.txt"), name);
  EXPECT_EQ(give_up(replaced), Removal::emptied);
  EXPECT_EQ(read_file(name), "someone else's");
  EXPECT_EQ(read_file(dir.path("moved.txt")), "");

  // A table that was never opened has nothing to remove, even where its name leads to a file;
  // nor has a refused one, whose file stays as it was.
  std::array<OutputFile, 1> missing_one;
  OutputFile& missing = missing_one[0];
  EXPECT_FALSE(open_named(missing_one, dir.path("no/such/folder/pk.txt")));
  EXPECT_NE(missing.error, "");
  EXPECT_EQ(give_up(missing), Removal::not_needed);
  std::array<OutputFile, 2> pair;
  OutputFile& first = pair[0];
  OutputFile& refused = pair[1];
  ASSERT_TRUE(open_named(pair, dir.path("a.txt"))) << first.error;
  write_one_row(first);
  EXPECT_FALSE(open_named(pair, dir.path("./a.txt"), 1));
  EXPECT_EQ(refused.error, "names the same file as " + dir.path("a.txt"));
  EXPECT_EQ(give_up(refused), Removal::not_needed);
  EXPECT_EQ(read_file(dir.path("a.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
  EXPECT_EQ(give_up(first), Removal::removed);
}

// A table behind a symbolic link is written, and removed, where the link leads; the link stays
// as the user made it, dangling again if it was dangling before.
TEST(OutputFile, ATableBehindALinkIsRemovedWhereItIs) {
  ScratchDir dir;
  std::error_code no_links;
  fs::create_symlink("target.txt", dir.path("link.txt"), no_links);
  if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  fs::create_symlink("nothere.txt", dir.path("dangling.txt"));
  fs::create_directory(dir.path("real"));
  fs::create_directory_symlink("real", dir.path("folder-link"));
  struct Case {
    const char* name;
    const char* real;  // where the table really is, relative to the folder
  };
  const Case cases[] = {{"link.txt", "target.txt"},
                        {"dangling.txt", "nothere.txt"},
                        {"folder-link/pk.txt", "real/pk.txt"}};
  for (const Case& c : cases) {
    write_file(dir.path("target.txt"), "precious");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.root());
    std::array<OutputFile, 1> outputs;
    OutputFile& table = outputs[0];
    open_named(outputs, c.name);
    const std::string shown = shown_output(table);
    fs::current_path(previous);
    ASSERT_EQ(table.error, "") << c.name;
    EXPECT_EQ(shown, std::string(c.name) + " (" + fs::path(c.real).make_preferred().u8string() + ")")
        << c.name;
    write_one_row(table);
    EXPECT_EQ(read_file(dir.path(c.real)).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH))
        << c.name;
    EXPECT_EQ(give_up(table), Removal::removed) << c.name;
    EXPECT_FALSE(file_exists(dir.path(c.real))) << c.name;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("link.txt")))) << c.name;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("dangling.txt")))) << c.name;
  }
}

// An interruption (a signal on POSIX, a console event on Windows; its handler calls this) gives up
// the tables that the run created or emptied and has not closed, and leaves the others alone:
// a table already closed, a FIFO or a device, a file the run refused.
TEST(OutputFile, AnInterruptionGivesUpTheTablesStillOpen) {
  ScratchDir dir;
  write_file(dir.path("old.txt"), "an older table");
  std::array<OutputFile, 1> kept;
  ASSERT_TRUE(open_named(kept, dir.path("closed.txt"))) << kept[0].error;
  write_one_row(kept[0]);
  close_outputs(kept);
  keep_outputs(kept);
  std::array<OutputFile, 2> open;
  OutputFile& emptied = open[0];
  OutputFile& created = open[1];
  ASSERT_TRUE(open_named(open, dir.path("old.txt"))) << emptied.error;
  ASSERT_TRUE(open_named(open, dir.path("new.txt"), 1)) << created.error;
  write_one_row(created);
  give_up_outputs_on_interruption();
  close_outputs(open);  // the process would end here, and its handles close
  EXPECT_FALSE(file_exists(dir.path("old.txt")));
  EXPECT_FALSE(file_exists(dir.path("new.txt")));
  EXPECT_EQ(read_file(dir.path("closed.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
}

// A table whose file has another name (a hard link) is emptied before its name is removed, so
// that no partial row survives under the other name.
TEST(OutputFile, AHardLinkedTableIsEmptiedBeforeItsNameIsRemoved) {
  ScratchDir dir;
  write_file(dir.path("keep.txt"), "an older table");
  std::error_code no_links;
  fs::create_hard_link(dir.path("keep.txt"), dir.path("pk.txt"), no_links);
  if (no_links) GTEST_SKIP() << "no hard links here: " << no_links.message();
  std::array<OutputFile, 1> outputs;
  OutputFile& table = outputs[0];
  ASSERT_TRUE(open_named(outputs, dir.path("pk.txt"))) << table.error;
  write_one_row(table);
  EXPECT_EQ(read_file(dir.path("keep.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
  EXPECT_EQ(give_up(table), Removal::emptied_and_removed);
  EXPECT_FALSE(file_exists(dir.path("pk.txt")));
  EXPECT_EQ(read_file(dir.path("keep.txt")), "");
}

// A table whose close fails (a network file system reports a write error there) is not whole: it
// stays the run's to give up, and is removed like any incomplete table. The handle is closed
// behind the table's back, so that its own close fails.
TEST(OutputFile, ATableWhoseCloseFailsIsStillGivenUp) {
  ScratchDir dir;
  std::array<OutputFile, 1> outputs;
  OutputFile& table = outputs[0];
  ASSERT_TRUE(open_named(outputs, dir.path("pk.txt"))) << table.error;
  write_one_row(table);
#ifdef _WIN32
  CloseHandle(reinterpret_cast<HANDLE>(table.file.handle));
#else
  close(static_cast<int>(table.file.handle));
#endif
  close_outputs(outputs);
  EXPECT_NE(table.error, "");
  EXPECT_EQ(give_up(table), Removal::removed);
  EXPECT_FALSE(file_exists(dir.path("pk.txt")));
}

}  // namespace
}  // namespace quodrel
