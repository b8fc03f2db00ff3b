#include "catalogue/refresh_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/database_slots.h"
#include "fixtures/fixtures.h"

namespace kestrine {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using Rows = std::vector<std::string>;

const Calls kReadsThenNothing = {"clear", "read 1", "read 2", "read 4"};

class RefreshCatalogueTest : public testing::Test {
protected:
    void TearDown() override { CloseAllDatabaseSlots(); }

    void MakeShortCatalogue() {
        fixtures::MakeCatalogue("z80s.db",
                                {"'LD A,B', '4', '1', '------', '78', 'A = B', 'MOV A,B'",
                                 "'EX AF,AF''*', '4', '1', '******', '08', 'swap', NULL",
                                 "'LD A,C', '4', '1', '------', '79', 'A = C', 'MOV A,C'"});
    }

    fixtures::ScopedWorkingFolder folder_;
    fixtures::RecordingView view_;
};

TEST_F(RefreshCatalogueTest, ListsEveryRowInFileOrder) {
    MakeShortCatalogue();
    RefreshCatalogue(view_);
    EXPECT_EQ(view_.calls,
              (Calls{"clear", "read 1", "read 2", "read 4", "append", "append", "append"}));
    EXPECT_EQ(view_.rows, (Rows{"LD A,B\n4\n1\n------\n78\nA = B\nMOV A,B\n",
                                "EX AF,AF'*\n4\n1\n******\n08\nswap\n\n",
                                "LD A,C\n4\n1\n------\n79\nA = C\nMOV A,C\n"}));
    EXPECT_EQ(OpenDatabaseSlotCount(), 0) << "the file is closed after the last row";
}

TEST_F(RefreshCatalogueTest, FiltersNarrowTheList) {
    MakeShortCatalogue();
    view_.filters = {"ld", "", "MOV A,C"};
    RefreshCatalogue(view_);
    EXPECT_EQ(view_.rows, (Rows{"LD A,C\n4\n1\n------\n79\nA = C\nMOV A,C\n"}));
}

TEST_F(RefreshCatalogueTest, MissingFileShowsTheBoxAndCreatesNothing) {
    view_.filters = {"LD", "", ""};
    RefreshCatalogue(view_);
    EXPECT_EQ(view_.calls, (Calls{"clear", "box Error|Can't execute the query: "}))
        << "the filters are not read";
    EXPECT_FALSE(fs::exists("z80s.db"));
    EXPECT_TRUE(fs::is_empty(folder_.path()));
}

// The box shows the cause of this refresh's failure alone: an open that fails leaves no text of
// its own, and the text of an earlier failed request must not stand in for it.
TEST_F(RefreshCatalogueTest, MissingFileAfterAnUnqueryableOneShowsNoStaleCause) {
    fixtures::ExecuteOnFile("z80s.db", {"create table other(a)"});
    RefreshCatalogue(view_);
    ASSERT_EQ(LastDatabaseError(), "no such table: z80");
    CloseAllDatabaseSlots();  // Windows removes no file that a connection holds open
    fs::remove("z80s.db");
    view_ = {};
    RefreshCatalogue(view_);
    EXPECT_EQ(view_.calls, (Calls{"clear", "box Error|Can't execute the query: "}));
}

// Files that open but cannot be queried: the list stays empty, nothing is shown, and the
// connection left behind is closed by the next refresh.
TEST_F(RefreshCatalogueTest, UnqueryableFilesListNothingSilently) {
    struct Case {
        const char* name;
        std::vector<std::string> statements;  // run on a fresh z80s.db
        const char* plainBytes;               // or written as they are, when not null
        FilterSet filters;
    } const cases[] = {
        {"empty file", {}, "", {}},
        {"no table z80", {"create table other(a)"}, nullptr, {}},
        {"filter names a missing column",
         {"create table z80(id, mnem, cyc, bytes, flags, opcode, description)"},
         nullptr,
         {"", "", "MOV"}},
    };
    MakeShortCatalogue();
    const std::string shortCatalogue = fixtures::ReadFileBytes("z80s.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("z80s.db");
        if (c.plainBytes != nullptr) {
            std::ofstream("z80s.db", std::ios::binary) << c.plainBytes;
        } else {
            fixtures::ExecuteOnFile("z80s.db", c.statements);
        }
        view_ = {};
        view_.filters = c.filters;
        RefreshCatalogue(view_);
        EXPECT_EQ(view_.calls, kReadsThenNothing);
        EXPECT_EQ(OpenDatabaseSlotCount(), 1) << "the failed request keeps its connection";

        // Written over in place: Windows cannot remove a file while the connection left behind
        // holds it open.
        std::ofstream("z80s.db", std::ios::binary | std::ios::trunc) << shortCatalogue;
        view_ = {};
        RefreshCatalogue(view_);
        EXPECT_EQ(view_.rows.size(), 3u);
        EXPECT_EQ(OpenDatabaseSlotCount(), 0) << "never a second connection";
    }
}

TEST_F(RefreshCatalogueTest, ValuesOfEveryKindArriveAsText) {
    fixtures::MakeCatalogue("z80s.db", {"'LD', 4, 1.5, NULL, x'4142', 'two\nlines', ''"});
    RefreshCatalogue(view_);
    EXPECT_EQ(view_.rows, (Rows{"LD\n4\n1.5\n\nAB\ntwo\nlines\n\n"}));
}

TEST_F(RefreshCatalogueTest, ReplacedFileShowsItsNewContent) {
    MakeShortCatalogue();
    RefreshCatalogue(view_);
    ASSERT_EQ(view_.rows.size(), 3u);
    fs::remove("z80s.db");
    fixtures::MakeCatalogue("z80s.db", {"'HALT', '4', '1', '------', '76', 'halt', 'HLT'"});
    RefreshCatalogue(view_);
    EXPECT_EQ(view_.rows, (Rows{"HALT\n4\n1\n------\n76\nhalt\nHLT\n"}));
}

TEST_F(RefreshCatalogueTest, NeverWritesTheFile) {
    MakeShortCatalogue();
    const std::string bytes = fixtures::ReadFileBytes("z80s.db");
    const auto modified = fs::last_write_time("z80s.db");
    for (const FilterSet& filters :
         {FilterSet{}, FilterSet{"LD", "7", "MOV"}, FilterSet{"'", "%", "_"},
          FilterSet{"", "", "x'; drop table z80; --"}}) {
        view_.filters = filters;
        RefreshCatalogue(view_);
    }
    EXPECT_EQ(fixtures::ReadFileBytes("z80s.db"), bytes);
    EXPECT_EQ(fs::last_write_time("z80s.db"), modified);
    EXPECT_EQ(fs::directory_iterator(folder_.path())->path().filename(), "z80s.db");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace kestrine
