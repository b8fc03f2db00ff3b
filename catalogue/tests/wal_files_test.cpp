#include "catalogue/wal_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "fixtures/fixtures.h"

namespace kestrine {
namespace {

namespace fs = std::filesystem;

// A WAL catalogue read by a connection told not to checkpoint on close: SQLite leaves the -wal
// and -shm that it made for the read, unless the connection is allowed a clean close again.
// Then SQLite removes them itself, under its own exclusive lock.
class WalFilesTest : public testing::TestWithParam<bool> {
protected:
    fixtures::ScopedWorkingFolder folder_;
};

TEST_P(WalFilesTest, CleanCloseOfAnOwnEmptyLogRemovesIt) {
    const bool allowed = GetParam();
    ASSERT_TRUE(
        fixtures::ExecuteOnFile("z80s.db", {"create table z80(a)", "pragma journal_mode=wal"}));
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open_v2("z80s.db", &connection, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const WalFiles files = NoteWalFiles(connection);
    EXPECT_EQ(files.wal, folder_.path() / "z80s.db-wal");
    EXPECT_FALSE(files.walStoodBefore || files.shmStoodBefore);
    ASSERT_EQ(sqlite3_exec(connection, "select * from z80", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(fs::exists("z80s.db-wal") && fs::exists("z80s.db-shm"));

    if (allowed) {
        AllowCleanCloseOfOwnEmptyLog(connection, files);
    }
    sqlite3_close(connection);
    EXPECT_EQ(fs::exists("z80s.db-wal"), !allowed);
    EXPECT_EQ(fs::exists("z80s.db-shm"), !allowed);
}

INSTANTIATE_TEST_SUITE_P(WalFiles, WalFilesTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Allowed" : "NotAllowed"; });

}  // namespace
}  // namespace kestrine
