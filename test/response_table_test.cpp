// The table files in-process: creating, refusing, and giving up a failed run's tables. What only
// this level shows: a file replaced under the table's name between opening and removing, and
// symbolic links, on every platform that has them.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tables/response_table.h"
#include "test_support.h"

namespace quodrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

Removal give_up(ResponseTable& table) {
  std::string reason;
  return remove_incomplete_table(table, reason);
}

// Writes one row into `table`'s file.
void write_one_row(ResponseTable& table) {
  const std::string row = "   1.0000e+000 \t    2.0000e+000\r\n";
  std::string reason;
  ASSERT_TRUE(write_file(table.file, row.data(), row.size(), reason)) << reason;
}

TEST(ResponseTable, AnIncompleteTableIsRemovedOnlyWhileItsPlaceHoldsIt) {
  ScratchDir dir;
  const std::string name = dir.path("pk.txt");
  write_file(name, "an older table");
  ResponseTable table;
  ASSERT_TRUE(open_table(table, name)) << table.error;
  EXPECT_EQ(read_file(name), "") << "not emptied";
  EXPECT_EQ(give_up(table), Removal::removed);
  EXPECT_FALSE(file_exists(name));

  // Another file has taken the name since the run opened it: that file is not the run's to
  // remove; the run's own file, wherever it went, is emptied through the handle it holds.
  ResponseTable replaced;
  ASSERT_TRUE(open_table(replaced, name)) << replaced.error;
  write_one_row(replaced);
  fs::rename(name, dir.path("moved.txt"));
  write_file(dir.path("other.txt"), "someone else's");
  fs::rename(dir.path("other.txt"), name);
  EXPECT_EQ(give_up(replaced), Removal::emptied);
  EXPECT_EQ(read_file(name), "someone else's");
  EXPECT_EQ(read_file(dir.path("moved.txt")), "");

  // A table that was never opened has nothing to remove, even where its name leads to a file;
  // nor has a refused one, whose file stays as it was.
  ResponseTable missing;
  EXPECT_FALSE(open_table(missing, dir.path("no/such/folder/pk.txt")));
  EXPECT_NE(missing.error, "");
  EXPECT_EQ(give_up(missing), Removal::not_needed);
  ResponseTable first;
  ASSERT_TRUE(open_table(first, dir.path("a.txt"))) << first.error;
  write_one_row(first);
  ResponseTable refused;
  EXPECT_FALSE(open_table(refused, dir.path("./a.txt"), &first));
  EXPECT_EQ(refused.error, "names the same file as " + dir.path("a.txt"));
  EXPECT_EQ(give_up(refused), Removal::not_needed);
  EXPECT_EQ(read_file(dir.path("a.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
  EXPECT_EQ(give_up(first), Removal::removed);
}

// A table behind a symbolic link is written, and removed, where the link leads; the link stays
// as the user made it, dangling again if it was dangling before.
TEST(ResponseTable, ATableBehindALinkIsRemovedWhereItIs) {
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
    ResponseTable table;
    open_table(table, c.name);
    const std::string location = real_location(table);
    fs::current_path(previous);
    ASSERT_EQ(table.error, "") << c.name;
    EXPECT_EQ(location, fs::path(c.real).make_preferred().u8string()) << c.name;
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
TEST(ResponseTable, AnInterruptionGivesUpTheTablesStillOpen) {
  ScratchDir dir;
  write_file(dir.path("old.txt"), "an older table");
  ResponseTable closed;
  ASSERT_TRUE(open_table(closed, dir.path("closed.txt"))) << closed.error;
  write_one_row(closed);
  close_table(closed);
  keep_file(closed.file);
  ResponseTable emptied;
  ASSERT_TRUE(open_table(emptied, dir.path("old.txt"))) << emptied.error;
  ResponseTable created;
  ASSERT_TRUE(open_table(created, dir.path("new.txt"), &emptied)) << created.error;
  write_one_row(created);
  give_up_outputs_on_interruption();
  close_table(emptied);  // the process would end here, and its handles close
  close_table(created);
  EXPECT_FALSE(file_exists(dir.path("old.txt")));
  EXPECT_FALSE(file_exists(dir.path("new.txt")));
  EXPECT_EQ(read_file(dir.path("closed.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
}

// A table whose file has another name (a hard link) is emptied before its name is removed, so
// that no partial row survives under the other name.
TEST(ResponseTable, AHardLinkedTableIsEmptiedBeforeItsNameIsRemoved) {
  ScratchDir dir;
  write_file(dir.path("keep.txt"), "an older table");
  std::error_code no_links;
  fs::create_hard_link(dir.path("keep.txt"), dir.path("pk.txt"), no_links);
  if (no_links) GTEST_SKIP() << "no hard links here: " << no_links.message();
  ResponseTable table;
  ASSERT_TRUE(open_table(table, dir.path("pk.txt"))) << table.error;
  write_one_row(table);
  EXPECT_EQ(read_file(dir.path("keep.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
  EXPECT_EQ(give_up(table), Removal::emptied_and_removed);
  EXPECT_FALSE(file_exists(dir.path("pk.txt")));
  EXPECT_EQ(read_file(dir.path("keep.txt")), "");
}

// A table whose close fails (a network file system reports a write error there) is not whole: it
// stays the run's to give up, and is removed like any incomplete table. The handle is closed
// behind the table's back, so that its own close fails.
TEST(ResponseTable, ATableWhoseCloseFailsIsStillGivenUp) {
  ScratchDir dir;
  ResponseTable table;
  ASSERT_TRUE(open_table(table, dir.path("pk.txt"))) << table.error;
  write_one_row(table);
#ifdef _WIN32
  CloseHandle(reinterpret_cast<HANDLE>(table.file.handle));
#else
  close(static_cast<int>(table.file.handle));
#endif
  close_table(table);
  EXPECT_NE(table.error, "");
  EXPECT_EQ(give_up(table), Removal::removed);
  EXPECT_FALSE(file_exists(dir.path("pk.txt")));
}

}  // namespace
}  // namespace quodrel
