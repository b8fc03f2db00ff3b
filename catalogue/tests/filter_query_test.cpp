#include "catalogue/filter_query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "fixtures/fixtures.h"

namespace kestrine {
namespace {

TEST(BuildFilterQuery, ExactRequestTexts) {
    struct Case {
        const char* name;
        FilterSet filters;
        const char* request;
    } const cases[] = {
        {"none", {"", "", ""}, "select * from z80"},
        {"mnem", {"LD", "", ""}, "select * from z80 where  mnem like 'LD%'"},
        {"opcode", {"", "DD", ""}, "select * from z80 where  opcode like 'DD%'"},
        {"8080 alone has no and", {"", "", "MOV"}, "select * from z80 where  s8080 like 'MOV%'"},
        {"mnem opcode",
         {"LD", "DD", ""},
         "select * from z80 where  mnem like 'LD%' and  opcode like 'DD%'"},
        {"mnem 8080",
         {"LD", "", "MOV"},
         "select * from z80 where  mnem like 'LD%' and  s8080 like 'MOV%'"},
        {"opcode 8080",
         {"", "DD", "MOV"},
         "select * from z80 where  opcode like 'DD%' and  s8080 like 'MOV%'"},
        {"all three",
         {"LD", "DD", "MOV"},
         "select * from z80 where  mnem like 'LD%' and  opcode like 'DD%' and  s8080 like "
         "'MOV%'"},
        {"lone apostrophe", {"'", "", ""}, "select * from z80 where  mnem like '''%'"},
        {"apostrophe inside", {"A'B", "", ""}, "select * from z80 where  mnem like 'A''B%'"},
        {"every apostrophe doubled",
         {"''x'", "", ""},
         "select * from z80 where  mnem like '''''x''%'"},
        {"wildcards and backslash untouched",
         {"%_\\", "", ""},
         "select * from z80 where  mnem like '%_\\%'"},
        {"blanks kept", {" ", "", ""}, "select * from z80 where  mnem like ' %'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildFilterQuery(c.filters), c.request);
    }
}

// The same requests run by SQLite against a small table, with the ids they must list.
class FilterQueryInSQLite : public testing::Test {
protected:
    void SetUp() override {
        fixtures::MakeCatalogue(folder_.path() / "filters.db",
                                {
                                    "'LD A,B', '4', '1', '------', '78', 'A = B', 'MOV A,B'",
                                    "'ld a,c', '4', '1', '------', '79', 'A = C', 'MOV A,C'",
                                    "'LDIR*', '21/16', '2', '-0P0--', 'ED B0', 'copy', NULL",
                                    "'''QUOTE', '', '', '', '', '', ''",
                                    "'ÄX', '', '', '', '', '', NULL",
                                    "NULL, '', '', '', '', '', NULL",
                                });
        ASSERT_EQ(
            sqlite3_open(fixtures::Utf8Path(folder_.path() / "filters.db").c_str(), &connection_),
            SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(connection_); }

    std::vector<int> ListedIds(const FilterSet& filters) {
        const std::string sql = "select id from (" + BuildFilterQuery(filters) + ")";
        sqlite3_stmt* statement = nullptr;
        std::vector<int> ids;
        EXPECT_EQ(sqlite3_prepare_v2(connection_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sql;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int(statement, 0));
        }
        sqlite3_finalize(statement);
        return ids;
    }

    fixtures::ScopedWorkingFolder folder_;
    sqlite3* connection_ = nullptr;
};

TEST_F(FilterQueryInSQLite, ListsTheRowsEachFilterSelects) {
    using Ids = std::vector<int>;
    struct Case {
        const char* name;
        FilterSet filters;
        Ids ids;
    } const cases[] = {
        {"no filter lists every row", {}, {1, 2, 3, 4, 5, 6}},
        {"prefix", {"LD", "", ""}, {1, 2, 3}},
        {"ASCII letters match either case", {"ld", "", ""}, {1, 2, 3}},
        {"the comma is part of the prefix", {"LD A,", "", ""}, {1, 2}},
        {"apostrophe", {"'", "", ""}, {4}},
        {"percent lists every non-NULL value", {"%", "", ""}, {1, 2, 3, 4, 5}},
        {"underscore needs one character", {"", "_", ""}, {1, 2, 3}},
        {"NULL never matches, the empty text does", {"", "", "%"}, {1, 2, 4}},
        {"non-ASCII letter in its own case", {"Ä", "", ""}, {5}},
        {"non-ASCII letter in the other case", {"ä", "", ""}, {}},
        {"conditions combine", {"LD", "7", "MOV A,C"}, {2}},
        {"8080 prefix", {"", "", "MOV"}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListedIds(c.filters), c.ids);
    }
}

}  // namespace
}  // namespace kestrine
