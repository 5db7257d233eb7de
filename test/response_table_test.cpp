// The table files in-process: creating, refusing, and giving up a failed run's tables. What only
// this level shows: a file replaced under the table's name between opening and removing, and
// symbolic links, on every platform that has them.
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

// Writes one row into `table` and on to its file; the GRMS row goes to a spare table in `dir`.
void write_one_row(ResponseTable& table, const ScratchDir& dir) {
  RunTables tables{table, open_table(dir.path("spare.txt"))};
  write_rows(tables, 1, 2, 1.414);
  flush_table(tables.peak);
  table = tables.peak;
  give_up(tables.grms);
}

TEST(ResponseTable, AnIncompleteTableIsRemovedOnlyWhileItsPlaceHoldsIt) {
  ScratchDir dir;
  const std::string name = dir.path("pk.txt");
  write_file(name, "an older table");
  ResponseTable table = open_table(name);
  ASSERT_EQ(table.error, "");
  EXPECT_EQ(read_file(name), "") << "not emptied";
  EXPECT_EQ(give_up(table), Removal::removed);
  EXPECT_FALSE(file_exists(name));

  // Another file has taken the name since the run opened it: that file is not the run's to
  // remove; the run's own file, wherever it went, is emptied through the handle it holds.
  ResponseTable replaced = open_table(name);
  ASSERT_EQ(replaced.error, "");
  write_one_row(replaced, dir);
  fs::rename(name, dir.path("moved.txt"));
  write_file(dir.path("other.txt"), "someone else's");
  fs::rename(dir.path("other.txt"), name);
  EXPECT_EQ(give_up(replaced), Removal::emptied);
  EXPECT_EQ(read_file(name), "someone else's");
  EXPECT_EQ(read_file(dir.path("moved.txt")), "");

  // A table that was never opened has nothing to remove, even where its name leads to a file;
  // nor has a refused one, whose file stays as it was.
  ResponseTable missing = open_table(dir.path("no/such/folder/pk.txt"));
  EXPECT_NE(missing.error, "");
  EXPECT_EQ(give_up(missing), Removal::not_needed);
  ResponseTable first = open_table(dir.path("a.txt"));
  write_one_row(first, dir);
  ResponseTable refused = open_table(dir.path("./a.txt"), &first);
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
    ResponseTable table = open_table(c.name);
    const std::string location = real_location(table);
    fs::current_path(previous);
    ASSERT_EQ(table.error, "") << c.name;
    EXPECT_EQ(location, fs::path(c.real).make_preferred().u8string()) << c.name;
    write_one_row(table, dir);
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
  ResponseTable closed = open_table(dir.path("closed.txt"));
  write_one_row(closed, dir);
  close_table(closed);
  ResponseTable emptied = open_table(dir.path("old.txt"));
  ResponseTable created = open_table(dir.path("new.txt"), &emptied);
  ASSERT_EQ(created.error, "");
  write_one_row(created, dir);
  give_up_tables_on_interruption();
  close_table(emptied);  // the process would end here, and its handles close
  close_table(created);
  EXPECT_FALSE(file_exists(dir.path("old.txt")));
  EXPECT_FALSE(file_exists(dir.path("new.txt")));
  EXPECT_EQ(read_file(dir.path("closed.txt")).size(), static_cast<std::size_t>(TABLE_ROW_LENGTH));
}

}  // namespace
}  // namespace quodrel
