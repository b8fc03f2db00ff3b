#include "catalogue/database_slots.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/fixtures.h"

namespace kestrine {
namespace {

namespace fs = std::filesystem;

class DatabaseSlotsTest : public testing::Test {
protected:
    void SetUp() override {
        fixtures::ExecuteOnFile(folder_.path() / "values.db",
                                {"create table t(a, b, c)", "insert into t values (NULL, 42, 2.5)",
                                 "insert into t values (x'41004243', 'line\none', '')"});
    }
    void TearDown() override { CloseAllDatabaseSlots(); }

    fixtures::ScopedWorkingFolder folder_;
};

TEST_F(DatabaseSlotsTest, MissingFileFailsWithoutCreatingIt) {
    EXPECT_FALSE(OpenDatabaseSlot(CatalogueSlot, "missing.db"));
    EXPECT_FALSE(fs::exists("missing.db"));
    EXPECT_EQ(LastDatabaseError(), "");
    EXPECT_EQ(OpenDatabaseSlotCount(), 0);
}

TEST_F(DatabaseSlotsTest, EmptyFileNameFails) {
    EXPECT_FALSE(OpenDatabaseSlot(CatalogueSlot, ""));
    EXPECT_EQ(OpenDatabaseSlotCount(), 0);
}

TEST_F(DatabaseSlotsTest, OpenOnAnOccupiedSlotClosesItFirst) {
    ASSERT_TRUE(OpenDatabaseSlot(CatalogueSlot, "values.db"));
    ASSERT_TRUE(RunQuery(CatalogueSlot, "select * from t"));
    ASSERT_TRUE(OpenDatabaseSlot(CatalogueSlot, "values.db"));
    EXPECT_EQ(OpenDatabaseSlotCount(), 1);
    EXPECT_FALSE(NextRow(CatalogueSlot)) << "the new connection has no statement yet";
    EXPECT_FALSE(OpenDatabaseSlot(CatalogueSlot, "missing.db"));
    EXPECT_EQ(OpenDatabaseSlotCount(), 0) << "a failed open still closed the old connection";
}

TEST_F(DatabaseSlotsTest, ReadsEveryStorageClassAsText) {
    ASSERT_TRUE(OpenDatabaseSlot(CatalogueSlot, "values.db"));
    ASSERT_TRUE(RunQuery(CatalogueSlot, "select * from t"));
    EXPECT_EQ(ColumnText(CatalogueSlot, 0), "") << "before the first step";

    ASSERT_TRUE(NextRow(CatalogueSlot));
    EXPECT_EQ(ColumnText(CatalogueSlot, 0), "") << "NULL";
    EXPECT_EQ(ColumnText(CatalogueSlot, 1), "42");
    EXPECT_EQ(ColumnText(CatalogueSlot, 2), "2.5");
    EXPECT_EQ(ColumnText(CatalogueSlot, 3), "") << "past the last column";
    EXPECT_EQ(ColumnText(CatalogueSlot, -1), "");

    ASSERT_TRUE(NextRow(CatalogueSlot));
    EXPECT_EQ(ColumnText(CatalogueSlot, 0), std::string("A\0BC", 4)) << "blob with a NUL, whole";
    EXPECT_EQ(ColumnText(CatalogueSlot, 1), "line\none");

    EXPECT_FALSE(NextRow(CatalogueSlot));
    EXPECT_EQ(ColumnText(CatalogueSlot, 1), "") << "after the last row";
}

TEST_F(DatabaseSlotsTest, FailedPrepareKeepsTheConnectionAndTheMessage) {
    ASSERT_TRUE(OpenDatabaseSlot(CatalogueSlot, "values.db"));
    EXPECT_FALSE(RunQuery(CatalogueSlot, "select * from z80"));
    EXPECT_EQ(LastDatabaseError(), "no such table: z80");
    EXPECT_EQ(OpenDatabaseSlotCount(), 1);
    EXPECT_FALSE(NextRow(CatalogueSlot));
    EXPECT_EQ(ColumnText(CatalogueSlot, 0), "");

    EXPECT_TRUE(RunQuery(CatalogueSlot, "select b from t"));
    EXPECT_EQ(LastDatabaseError(), "") << "a new request clears the old message";
    EXPECT_TRUE(NextRow(CatalogueSlot));
    EXPECT_EQ(ColumnText(CatalogueSlot, 0), "42");
}

TEST_F(DatabaseSlotsTest, EmptySlotAnswersWithNothing) {
    EXPECT_FALSE(RunQuery(7, "select 1"));
    EXPECT_FALSE(NextRow(7));
    EXPECT_EQ(ColumnText(7, 0), "");
    CloseDatabaseSlot(7);
    EXPECT_EQ(OpenDatabaseSlotCount(), 0);
}

TEST_F(DatabaseSlotsTest, CloseAllClosesEverySlot) {
    ASSERT_TRUE(OpenDatabaseSlot(1, "values.db"));
    ASSERT_TRUE(OpenDatabaseSlot(2, "values.db"));
    ASSERT_TRUE(RunQuery(2, "select * from t"));
    EXPECT_EQ(OpenDatabaseSlotCount(), 2);
    CloseAllDatabaseSlots();
    EXPECT_EQ(OpenDatabaseSlotCount(), 0);
}

}  // namespace
}  // namespace kestrine
