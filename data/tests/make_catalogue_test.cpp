// Runs the catalogue tool on small sources in a temporary folder: a malformed line is named
// and leaves the folder as it was; a good source replaces the catalogue in one piece; each
// machine keeps its rows and takes its cells from the rows or from a counts table.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "program_folder.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "mnem\tcyc\tbytes\tflags\topcode\tdescription\ts8080\n";
const std::string kCountsHeader = "opcode\tcyc\tflags\n";
const std::string kContentionHeader = "opcode\tcontention\n";
const std::string kHiddenStateHeader = "opcode\tf53\twz\tq\trepeating\tparts\tsource\n";
const std::string kNotedCountsHeader = "opcode\tcyc\tflags\tnote\n";

// Z80 and HD64180 rows share ED 4C; the tool must keep both.
const std::string kGoodSource = "# a comment line\n" + kHeader +
                                "NOP\t4\t1\t------\t00\tDo nothing.\tNOP\n"
                                "\n"
                                "DJNZ e*\t13/8\t2\t------\t10 e\tCount B down and loop.\t\n"
                                "ADD A,B\t4\t1\t*0V***\t80\tAdd B to A.\tADD B\n"
                                "NEG/\t8\t2\t*1V***\tED 4C\tNegate A.\t\n"
                                "MLT BC+\t17\t2\t------\tED 4C\tMultiply B by C.\t\n";

// A counts or contention table that the tool must refuse.
struct BadTable {
    const char* name;
    const char* machine;
    std::string lines;        // after the header
    std::string message;      // what stderr must hold, after the folder
    std::string header = "";  // the table's header, where it is not the one the cases share
};

class MakeCatalogueTool : public testing::Test {
protected:
    // Writes the source, runs the tool on it and gives its exit code.
    int Build(const std::string& source) {
        std::ofstream(folder_ / "z80.tsv", std::ios::binary) << source;
        return Run((folder_ / "z80s.db").string());
    }
    int Run(const std::string& output) {
        return RunTool("'" + (folder_ / "z80.tsv").string() + "' '" + output + "'");
    }
    // Writes each source into the folder and builds z80s.db from them for the machine.
    int BuildFor(const std::string& machine,
                 const std::vector<std::pair<std::string, std::string>>& sources) {
        std::string arguments = "--machine " + machine;
        for (const auto& [name, text] : sources) {
            std::ofstream(folder_ / name, std::ios::binary) << text;
            arguments += " '" + (folder_ / name).string() + "'";
        }
        return RunTool(arguments + " '" + (folder_ / "z80s.db").string() + "'");
    }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    // Builds a catalogue for the machine from the rows and the table `good`, then tries each bad
    // table: each must be refused with its message and leave the catalogue and the folder as
    // they were.
    void ExpectEachRefused(const std::string& machine, const std::string& rows,
                           const std::string& header, const std::string& good,
                           const std::vector<BadTable>& cases) {
        ASSERT_EQ(BuildFor(machine, {{"z80.tsv", rows}, {"table.tsv", header + good}}), 0)
            << Stderr();
        const std::string before = fixtures::ReadFileBytes(folder_ / "z80s.db");
        for (const BadTable& bad : cases) {
            SCOPED_TRACE(bad.name);
            EXPECT_NE(
                BuildFor(bad.machine,
                         {{"z80.tsv", rows},
                          {"table.tsv", (bad.header.empty() ? header : bad.header) + bad.lines}}),
                0);
            EXPECT_NE(Stderr().find(folder_.string() + bad.message), std::string::npos) << Stderr();
            EXPECT_EQ(fixtures::ReadFileBytes(folder_ / "z80s.db"), before);
            EXPECT_EQ(Files(),
                      (std::set<std::string>{"z80.tsv", "table.tsv", "z80s.db", "stderr.txt"}));
        }
    }
    // Runs the tool with the given (quoted) arguments.
    int RunTool(const std::string& arguments) {
        const std::string command = "'" + InProgramFolder(KESTRINE_MAKE_CATALOGUE) + "' " +
                                    arguments + " 2>'" + (folder_ / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() const { return fixtures::ReadFileBytes(folder_ / "stderr.txt"); }
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        const std::string file = (folder_ / "z80s.db").string();
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "select id, mnem, typeof(bytes), opcode, ifnull(s8080, 'NULL'), "
                               "cyc, flags, description from z80 order by id",
                               -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int column = 0; column < columns_; ++column) {
                    row += (column ? "|" : "");
                    row += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // The names of the table's columns, in order, separated by blanks.
    std::string Columns() const {
        std::string names;
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        const std::string file = (folder_ / "z80s.db").string();
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "select name from pragma_table_info('z80')", -1, &statement,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                names += (names.empty() ? "" : " ");
                names += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return names;
    }

    int columns_ = 5;  // 6 adds cyc, 7 flags, 8 description
    fixtures::ScopedWorkingFolder folderInUse_;
    const fs::path folder_ = folderInUse_.path();
};

TEST_F(MakeCatalogueTool, BuildsTheRowsInDisplayOrderAndLeavesNothingElse) {
    ASSERT_EQ(Build(kGoodSource), 0) << Stderr();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|ADD A,B|integer|80|ADD B",
                          "2|DJNZ e*|integer|10 e|NULL",
                          "3|MLT BC+|integer|ED 4C|NULL",
                          "4|NEG/|integer|ED 4C|NULL",
                          "5|NOP|integer|00|NOP",
                      }));
    EXPECT_EQ(Files(), (std::set<std::string>{"z80.tsv", "z80s.db", "stderr.txt"}));
    EXPECT_EQ(Stderr(), "");
}

TEST_F(MakeCatalogueTool, ReplacesAnEarlierCatalogueWhole) {
    ASSERT_EQ(Build(kGoodSource), 0) << Stderr();
    ASSERT_EQ(Build(kHeader + "NOP\t4\t1\t------\t00\tDo nothing.\tNOP\n"), 0) << Stderr();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|NOP|integer|00|NOP"}));
    EXPECT_EQ(Files(), (std::set<std::string>{"z80.tsv", "z80s.db", "stderr.txt"}));
}

struct BadSource {
    const char* name;
    std::string source;
    std::string message;  // what stderr must hold after the file name
};

// Each bad source comes after a good build: the catalogue must stay byte for byte as it was,
// and no temporary may be left beside it.
TEST_F(MakeCatalogueTool, RejectsAMalformedLineNamingItAndWritesNothing) {
    const std::string nop = "NOP\t4\t1\t------\t00\tDo nothing.\tNOP\n";
    const BadSource cases[] = {
        {"no header", nop, ":1: the first line that is not a comment must be the header"},
        {"six fields", kHeader + "NOP\t4\t1\t------\t00\tDo nothing.\n",
         ":2: expected 7 tab-separated fields, found 6"},
        {"bytes disagree with the opcode", kHeader + "LD A,n\t7\t1\t------\t3E n\tLoad A.\t\n",
         ":2: opcode has 2 bytes, the bytes field says 1"},
        {"length out of range", kHeader + "NOP\t4\t0\t------\t00\tDo nothing.\tNOP\n",
         ":2: bytes '0' is not a length from 1 to 4"},
        {"flag outside the alphabet", kHeader + "INC B\t4\t1\t-0X***\t04\tAdd 1.\tINR B\n",
         ":2: flags '-0X***' are not six characters of -01*VPI?"},
        {"five flags", kHeader + "INC B\t4\t1\t-0V**\t04\tAdd 1.\tINR B\n",
         ":2: flags '-0V**' are not six characters"},
        {"cycles not N/M", kHeader + "JR Z,e*\t12/\t2\t------\t28 e\tJump.\t\n",
         ":2: cycles '12/' are not N or N/M"},
        {"lower-case opcode", kHeader + "LD A,n\t7\t2\t------\t3e n\tLoad A.\tMVI A,n\n",
         ":2: opcode token '3e' is neither two upper-case hex digits nor n, d, e"},
        {"opcode opens with an operand", kHeader + "LD A,n\t7\t2\t------\tn 3E\tLoad A.\t\n",
         ":2: opcode does not begin with an opcode byte"},
        {"two markers", kHeader + "NEG*/\t8\t2\t*1V***\tED 44\tNegate A.\t\n",
         ":2: mnemonic ends with two markers"},
        {"blank after a comma", kHeader + "LD A, B\t4\t1\t------\t78\tCopy.\tMOV A,B\n",
         ":2: mnemonic has a doubled blank or a blank after a comma"},
        {"empty description", kHeader + "NOP\t4\t1\t------\t00\t\tNOP\n", ":2: empty description"},
        {"empty mnemonic", kHeader + "\t4\t1\t------\t00\tDo nothing.\tNOP\n",
         ":2: empty mnemonic"},
        {"control character", kHeader + "NO\x01P\t4\t1\t------\t00\tDo nothing.\tNOP\n",
         ":2: mnemonic holds a character outside printable ASCII"},
        {"character above ASCII", kHeader + "NO\xc3\x9cP\t4\t1\t------\t00\tDo nothing.\tNOP\n",
         ":2: mnemonic holds a character outside printable ASCII"},
        {"leading blank", kHeader + "NOP\t4\t1\t------\t00\t Do nothing.\tNOP\n",
         ":2: description ' Do nothing.' begins or ends with a blank"},
        {"trailing blank", kHeader + "NOP\t4\t1\t------\t00\tDo nothing.\tNOP \n",
         ":2: s8080 'NOP ' begins or ends with a blank"},
        {"blank before the marker", kHeader + "DJNZ e *\t13/8\t2\t------\t10 e\tLoop.\t\n",
         ":2: mnemonic begins or ends with a blank"},
        {"no cycles", kHeader + "NOP\t0\t1\t------\t00\tDo nothing.\tNOP\n",
         ":2: cycles '0' are not N or N/M"},
        {"cycles with a leading zero", kHeader + "NOP\t04\t1\t------\t00\tDo nothing.\tNOP\n",
         ":2: cycles '04' are not N or N/M"},
        {"three counts", kHeader + "LDIR*\t21/16/5\t2\t-000--\tED B0\tCopy.\t\n",
         ":2: cycles '21/16/5' are not N or N/M"},
        {"five bytes on a Z80", kHeader + "LD A,n*\t7\t5\t------\t3E n n n n\tLoad A.\t\n",
         ":2: bytes '5' is not a length from 1 to 4"},
        {"a header of neither kind", "opcode\tcyc\n" + nop,
         ":1: the first line that is not a comment must be the header"},
        {"same opcode twice", kHeader + "# the next two collide\n" + nop + nop,
         ":4: opcode 00 already on " + (folder_ / "z80.tsv").string() + ":3"},
        {"carriage return at the end", kHeader + "NOP\t4\t1\t------\t00\tDo nothing.\tNOP\r\n",
         ":2: line ends with a carriage return"},
        // The program cuts its rows into cells at line feeds: a value must not hold one.
        {"line feed inside a value", kHeader + "NOP\t4\t1\t------\t00\tDo\nnothing.\tNOP\n",
         ":2: a value goes on over a line break to line 3"},
        {"line feed inside the last value", kHeader + "NOP\t4\t1\t------\t00\tDo nothing.\tNO\nP\n",
         ":2: a value goes on over a line break to line 3"},
        {"carriage return inside a value", kHeader + "NOP\t4\t1\t------\t00\tDo\rnothing.\tNOP\n",
         ":2: description holds a line break"},
        {"only comments", "# nothing here\n", ":1: no header line"},
    };
    ASSERT_EQ(Build(kGoodSource), 0) << Stderr();
    const std::string before = fixtures::ReadFileBytes(folder_ / "z80s.db");
    for (const BadSource& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_NE(Build(bad.source), 0);
        EXPECT_NE(Stderr().find((folder_ / "z80.tsv").string() + bad.message), std::string::npos)
            << Stderr();
        EXPECT_EQ(fixtures::ReadFileBytes(folder_ / "z80s.db"), before);
        EXPECT_EQ(Files(), (std::set<std::string>{"z80.tsv", "z80s.db", "stderr.txt"}));
    }
}

// An MSX adds one wait state to each M1 cycle: one for an unprefixed opcode, two behind a prefix,
// and two in DD CB d op, whose last two bytes are read as data.
TEST_F(MakeCatalogueTool, MsxLeavesOutTheHd64180RowsAndAddsTheM1WaitStates) {
    const std::string source = kGoodSource +
                               "LDIR*\t21/16\t2\t-000--\tED B0\tCopy bytes.\t\n"
                               "RLC B*\t8\t2\t*0P0**\tCB 00\tRotate B.\t\n"
                               "LD A,(IX+d)*\t19\t3\t------\tDD 7E d\tLoad A.\t\n"
                               "RLC (IY+d)*\t23\t4\t*0P0**\tFD CB d 06\tRotate.\t\n";
    std::ofstream(folder_ / "z80.tsv", std::ios::binary) << source;
    ASSERT_EQ(RunTool("--machine msx '" + (folder_ / "z80.tsv").string() + "' '" +
                      (folder_ / "z80s.db").string() + "'"),
              0)
        << Stderr();
    columns_ = 6;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|ADD A,B|integer|80|ADD B|5",
                          "2|DJNZ e*|integer|10 e|NULL|14/9",
                          "3|LD A,(IX+d)*|integer|DD 7E d|NULL|21",
                          "4|LDIR*|integer|ED B0|NULL|23/18",
                          "5|NEG/|integer|ED 4C|NULL|10",
                          "6|NOP|integer|00|NOP|5",
                          "7|RLC (IY+d)*|integer|FD CB d 06|NULL|25",
                          "8|RLC B*|integer|CB 00|NULL|10",
                      }));
}

// The Next's catalogue joins a second source; an opcode that both hold is named with both places.
TEST_F(MakeCatalogueTool, NextJoinsTheZ80nSourceWithoutTheHd64180Rows) {
    const fs::path z80n = folder_ / "z80n.tsv";
    const std::string mul = "MUL D,E*\t8\t2\t------\tED 30\tMultiply D by E.\t\n";
    std::ofstream(folder_ / "z80.tsv", std::ios::binary) << kGoodSource;
    std::ofstream(z80n, std::ios::binary) << "# Z80N\n" + kHeader + mul;
    const std::string arguments = "--machine next '" + (folder_ / "z80.tsv").string() + "' '" +
                                  z80n.string() + "' '" + (folder_ / "z80s.db").string() + "'";
    ASSERT_EQ(RunTool(arguments), 0) << Stderr();
    columns_ = 6;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|ADD A,B|integer|80|ADD B|4",
                          "2|DJNZ e*|integer|10 e|NULL|13/8",
                          "3|MUL D,E*|integer|ED 30|NULL|8",
                          "4|NEG/|integer|ED 4C|NULL|8",
                          "5|NOP|integer|00|NOP|4",
                      }));

    std::ofstream(z80n, std::ios::binary)
        << kHeader + mul + "NEGATE*\t8\t2\t*1V***\tED 4C\tNegate A.\t\n";
    EXPECT_NE(RunTool(arguments), 0);
    EXPECT_NE(Stderr().find(z80n.string() + ":3: opcode ED 4C already on " +
                            (folder_ / "z80.tsv").string() + ":7"),
              std::string::npos)
        << Stderr();
    std::ofstream(z80n, std::ios::binary) << kHeader + "MUL D,E*\t8\t2\t------\tED 30\t\t\n";
    EXPECT_NE(RunTool(arguments), 0);
    EXPECT_NE(Stderr().find(z80n.string() + ":2: empty description"), std::string::npos)
        << Stderr();
    EXPECT_NE(RunTool("--machine zx81 '" + z80n.string() + "' out.db"), 0);
    EXPECT_NE(Stderr().find("no machine 'zx81'"), std::string::npos) << Stderr();
}

// The fixture's rows with an HD64180 row and an undocumented one whose opcodes no other row has.
const std::string kRowsForCounts = kGoodSource +
                                   "TST B+\t7\t2\t00P1**\tED 04\tTest B.\t\n"
                                   "SLL B/\t8\t2\t*0P00*\tCB 30\tShift B left.\t\n";

// A CPC's counts are NOPs, all from its table, which may come before the rows; an empty flags
// cell keeps the row's flags.
TEST_F(MakeCatalogueTool, CpcTakesEveryCountFromItsTableWithoutTheHd64180Rows) {
    const std::string counts = "# NOPs\n" + kCountsHeader +
                               "00\t1\t\n10 e\t4/3\t\n80\t1\t\nED 4C\t2\t*1V**?\nCB 30\t2\t\n";
    ASSERT_EQ(BuildFor("cpc", {{"cpc.tsv", counts}, {"z80.tsv", kRowsForCounts}}), 0) << Stderr();
    columns_ = 7;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|ADD A,B|integer|80|ADD B|1|*0V***",
                          "2|DJNZ e*|integer|10 e|NULL|4/3|------",
                          "3|NEG/|integer|ED 4C|NULL|2|*1V**?",
                          "4|NOP|integer|00|NOP|1|------",
                          "5|SLL B/|integer|CB 30|NULL|2|*0P00*",
                      }));
}

// The Z180 traps the undocumented opcodes; its own rows keep the clocks they are written with. A
// note in the counts table goes after the row's description.
TEST_F(MakeCatalogueTool, Z180LeavesOutTheUndocumentedRowsAndTakesTheOthersCounts) {
    const std::string counts =
        kNotedCountsHeader + "00\t3\t\t\n10 e\t9/7\t\tSome parts take 11.\n80\t4\t\t\n";
    ASSERT_EQ(BuildFor("z180", {{"z80.tsv", kRowsForCounts}, {"z180.tsv", counts}}), 0) << Stderr();
    columns_ = 8;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|ADD A,B|integer|80|ADD B|4|*0V***|Add B to A.",
                          "2|DJNZ e*|integer|10 e|NULL|9/7|------|Count B down and loop. Some "
                          "parts take 11.",
                          "3|MLT BC+|integer|ED 4C|NULL|17|------|Multiply B by C.",
                          "4|NOP|integer|00|NOP|3|------|Do nothing.",
                          "5|TST B+|integer|ED 04|NULL|7|00P1**|Test B.",
                      }));
}

// The turbo R's R800 takes the Z80 rows' counts, and where given their flags and a note, from its
// table; its multiplier's rows, which say that they are R800 instructions, keep the clocks they
// are written with and need no line. No HD64180 rows.
TEST_F(MakeCatalogueTool, TurboRTakesTheZ80RowsCountsAndKeepsItsMultipliersOwn) {
    const std::string multiplier =
        kHeader +
        "MULUB A,B*\t14\t2\t*-0-*0\tED C1\tMultiply A by B; an R800 (MSX turbo R) "
        "instruction.\t\n";
    const std::string counts = kNotedCountsHeader +
                               "00\t1\t\t\n10 e\t3/2\t\t\n80\t1\t\t\nED 4C\t2\t\t\n"
                               "CB 30\t2\t*0P0**\tThe R800 shifts it as SLA does.\n";
    ASSERT_EQ(BuildFor("turbor", {{"z80.tsv", kRowsForCounts},
                                  {"r800-multiplier.tsv", multiplier},
                                  {"r800.tsv", counts}}),
              0)
        << Stderr();
    columns_ = 8;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|ADD A,B|integer|80|ADD B|1|*0V***|Add B to A.",
                          "2|DJNZ e*|integer|10 e|NULL|3/2|------|Count B down and loop.",
                          "3|MULUB A,B*|integer|ED C1|NULL|14|*-0-*0|Multiply A by B; an R800 "
                          "(MSX turbo R) instruction.",
                          "4|NEG/|integer|ED 4C|NULL|2|*1V***|Negate A.",
                          "5|NOP|integer|00|NOP|1|------|Do nothing.",
                          "6|SLL B/|integer|CB 30|NULL|2|*0P0**|Shift B left. The R800 shifts it "
                          "as SLA does.",
                      }));
    EXPECT_NE(BuildFor("turbor", {{"z80.tsv", kRowsForCounts},
                                  {"r800-multiplier.tsv", multiplier},
                                  {"r800.tsv", kNotedCountsHeader + "00\t1\t\t\n"}}),
              0);
    EXPECT_NE(Stderr().find("has no line in a counts table, which the turbor catalogue needs"),
              std::string::npos)
        << Stderr();
}

// As for a bad row, the catalogue built before stays as it was.
TEST_F(MakeCatalogueTool, RejectsAMalformedOrUnusableCountNamingItAndWritesNothing) {
    const std::string cpcCounts = "00\t1\t\n10 e\t4/3\t\n80\t1\t\nED 4C\t2\t\nCB 30\t2\t\n";
    const std::string z80 = "/z80.tsv:";
    const std::vector<BadTable> cases = {
        {"cycles not N/M", "cpc", "00\t1/\t\n", "/table.tsv:2: cycles '1/' are not N or N/M"},
        {"cycles 0", "cpc", "00\t0\t\n", "/table.tsv:2: cycles '0' are not N or N/M"},
        {"five flags", "cpc", "00\t1\t-0V**\n",
         "/table.tsv:2: flags '-0V**' are not six characters of -01*VPI?"},
        {"two fields", "cpc", "00\t1\n", "/table.tsv:2: expected 3 tab-separated fields, found 2"},
        {"lower-case opcode", "cpc", "ed 4C\t2\t\n",
         "/table.tsv:2: opcode token 'ed' is neither two upper-case hex digits nor n, d, e"},
        {"leading blank", "cpc", "00\t 1\t\n",
         "/table.tsv:2: cyc ' 1' begins or ends with a blank"},
        {"value over a line break", "cpc", "00\t1\n\t\n",
         "/table.tsv:2: a value goes on over a line break to line 3"},
        {"opcode twice", "cpc", cpcCounts + "80\t2\t\n",
         "/table.tsv:7: opcode 80 already given on " + PathOf("table.tsv") + ":4"},
        {"a row the CPC leaves out", "cpc", cpcCounts + "ED 04\t2\t\n",
         "/table.tsv:7: opcode ED 04 has no row among the rows that the cpc catalogue keeps"},
        {"a row the Z180 leaves out", "z180", "00\t3\t\n10 e\t9/7\t\n80\t4\t\nCB 30\t2\t\n",
         "/table.tsv:5: opcode CB 30 has no row among the rows that the z180 catalogue keeps"},
        {"no row at all", "z80", "ED 30\t8\t\n",
         "/table.tsv:2: opcode ED 30 has no row among the rows that the z80 catalogue keeps"},
        {"a CPC row without a count", "cpc", "00\t1\t\n10 e\t4/3\t\nED 4C\t2\t\nCB 30\t2\t\n",
         z80 + "6: row 80 ADD A,B has no line in a counts table, which the cpc catalogue needs"},
        {"a Z180 row without a count", "z180", "00\t3\t\n80\t4\t\n",
         z80 + "5: row 10 e DJNZ e* has no line in a counts table, which the z180 catalogue needs"},
        {"a note without its column", "cpc", "00\t1\t\tA note.\n",
         "/table.tsv:2: expected 3 tab-separated fields, found 4"},
        {"a line of a noted table without the note field", "cpc", "00\t1\t\n",
         "/table.tsv:2: expected 4 tab-separated fields, found 3", kNotedCountsHeader},
        {"a note ending with a blank", "cpc", "00\t1\t\tA note. \n",
         "/table.tsv:2: note 'A note. ' begins or ends with a blank", kNotedCountsHeader},
    };
    ExpectEachRefused("cpc", kRowsForCounts, kCountsHeader, cpcCounts, cases);
}

// The fixture's rows' contention patterns; CB 30's internal cycle after an I/O cycle has no memory
// cycle to join on the +2A/+3.
const std::string kContention =
    "00\tpc:4\n"
    "10 e\tpc:4,ir:1,pc+1:3,pc+1:1 x5 / pc:4,ir:1,pc+1:3\n"
    "80\tpc:4\n"
    "ED 4C\tpc:4,pc+1:4\n"
    "CB 30\tpc:3,IO,bc:1\n";

// Both Spectrum catalogues keep the rows without '+' in T-states and end each description with
// the row's pattern in place of its full stop; the +2A/+3 adds each internal cycle to the memory
// cycle before it.
TEST_F(MakeCatalogueTool, SpectrumEndsEachDescriptionWithItsContentionPattern) {
    const std::pair<const char*, std::vector<std::string>> machines[] = {
        {"spectrum",
         {"Add B to A; contention pc:4",
          "Count B down and loop; contention pc:4,ir:1,pc+1:3,pc+1:1 x5 / pc:4,ir:1,pc+1:3",
          "Negate A; contention pc:4,pc+1:4", "Do nothing; contention pc:4",
          "Shift B left; contention pc:3,IO,bc:1"}},
        {"spectrum-plus3",
         {"Add B to A; contention pc:4",
          "Count B down and loop; contention pc:5,pc+1:8 / pc:5,pc+1:3",
          "Negate A; contention pc:4,pc+1:4", "Do nothing; contention pc:4",
          "Shift B left; contention pc:3,IO,bc:1"}},
    };
    columns_ = 8;
    for (const auto& [machine, descriptions] : machines) {
        SCOPED_TRACE(machine);
        ASSERT_EQ(
            BuildFor(machine, {{"contention.tsv", "# ULA\n" + kContentionHeader + kContention},
                               {"z80.tsv", kRowsForCounts}}),
            0)
            << Stderr();
        std::vector<std::string> found;
        for (const std::string& row : Rows()) {
            found.push_back(row.substr(row.rfind('|') + 1));
        }
        EXPECT_EQ(found, descriptions);
        EXPECT_EQ(Rows()[1].substr(0, Rows()[1].rfind('|')),
                  "2|DJNZ e*|integer|10 e|NULL|13/8|------");
    }
}

// As for a bad count, the catalogue built before stays as it was.
TEST_F(MakeCatalogueTool, RejectsAMalformedOrUnusablePatternNamingItAndWritesNothing) {
    const std::string z80 = "/z80.tsv:";
    const std::vector<BadTable> cases = {
        {"unknown address", "spectrum", "00\tpc:4,xy:3\n",
         "/table.tsv:2: contention 'pc:4,xy:3': item 2 \"xy:3\": the address \"xy\" is none of "
         "pc, sp, hl, de, bc, nn, ir, ix+d, iy+d with an optional +k or -k"},
        {"a repeated memory cycle", "spectrum", "00\thl:3 x2\n",
         "/table.tsv:2: contention 'hl:3 x2': item 1 \"hl:3 x2\": \" xK\" repeats only single "
         "internal cycles (addr:1)"},
        {"a cycle of two T-states", "spectrum", "00\tpc:2,hl:2\n",
         "/table.tsv:2: contention 'pc:2,hl:2': item 1 \"pc:2\": a cycle of 2 T-states is "
         "neither internal (1) nor a memory cycle (3 or more)"},
        {"three outcomes", "spectrum", "00\tpc:4 / pc:4 / pc:4\n",
         "/table.tsv:2: contention 'pc:4 / pc:4 / pc:4': more than two outcomes"},
        {"opcode twice", "spectrum", kContention + "00\tpc:5\n",
         "/table.tsv:7: opcode 00 already given on " + PathOf("table.tsv") + ":2"},
        {"a sum that is not cyc", "spectrum", "80\tpc:3\n",
         "/table.tsv:2: contention of 80 takes 3 T-states, its row's cyc is 4"},
        {"one outcome for two", "spectrum-plus3", "10 e\tpc:4,ir:1,pc+1:3\n",
         "/table.tsv:2: contention of 10 e takes 8 T-states, its row's cyc is 13/8"},
        {"a row the Spectrum leaves out", "spectrum", kContention + "ED 04\tpc:4,pc+1:4\n",
         "/table.tsv:7: opcode ED 04 has no row among the rows that the spectrum catalogue "
         "keeps"},
        {"a Spectrum row without a line", "spectrum", "00\tpc:4\n",
         z80 + "5: row 10 e DJNZ e* has no line in a contention table, which the spectrum "
               "catalogue needs for it"},
        {"a machine that takes none", "msx", kContention,
         "/table.tsv:2: the msx catalogue takes no contention table"},
    };
    ExpectEachRefused("spectrum", kRowsForCounts, kContentionHeader, kContention, cases);
}

const std::string kHiddenState =
    "00\t-\t-\t0\t\t\tQ: Rak 2012\n"
    "10 e\t-\ttarget/-\t0\t\t\tQ: Rak 2012\n"
    "80\tres\t-\tF\t\t\tQ: Rak 2012\n"
    "ED 4C\tres\t-\tF\tF53 PCh, WZ PC+1\tNMOS and CMOS alike\tBanks 2018\n"
    "CB 30\tres\t-\tF\t\t\tQ: Rak 2012\n";

// The internals catalogue keeps the rows without '+' and ends each description with the row's
// hidden state in place of its full stop, the repeating round and the parts where given.
TEST_F(MakeCatalogueTool, InternalsEndsEachDescriptionWithItsHiddenState) {
    columns_ = 8;
    ASSERT_EQ(BuildFor("z80-internals", {{"z80.tsv", kRowsForCounts},
                                         {"hidden.tsv", kHiddenStateHeader + kHiddenState}}),
              0)
        << Stderr();
    std::vector<std::string> found;
    for (const std::string& row : Rows()) {
        found.push_back(row.substr(row.rfind('|') + 1));
    }
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Add B to A; F53 res; WZ -; Q F.",
                         "Count B down and loop; F53 -; WZ target/-; Q 0.",
                         "Negate A; F53 res; WZ -; Q F; repeat: F53 PCh, WZ PC+1; NMOS and CMOS "
                         "alike.",
                         "Do nothing; F53 -; WZ -; Q 0.", "Shift B left; F53 res; WZ -; Q F."}));
}

// As for a bad count, the catalogue built before stays as it was.
TEST_F(MakeCatalogueTool, RejectsAMalformedOrUnusableHiddenStateNamingItAndWritesNothing) {
    const std::vector<BadTable> cases = {
        {"Q neither F nor 0", "z80-internals", "00\t-\t-\tset\t\t\tQ: Rak 2012\n",
         "/table.tsv:2: q 'set' is neither F nor 0"},
        {"a fact holding the clauses' separator", "z80-internals",
         "00\t-\tnn; nn+1\t0\t\t\tQ: Rak 2012\n",
         "/table.tsv:2: wz 'nn; nn+1' holds \"; \", which separates the clauses"},
        {"no source", "z80-internals", "00\t-\t-\t0\t\t\t\n",
         "/table.tsv:2: empty source: name the documents behind the line"},
        {"a row without a line", "z80-internals", "00\t-\t-\t0\t\t\tQ: Rak 2012\n",
         "/z80.tsv:5: row 10 e DJNZ e* has no line in a hidden-state table, which the "
         "z80-internals catalogue needs for it"},
        {"a machine that takes none", "msx", kHiddenState,
         "/table.tsv:2: the msx catalogue takes no hidden-state table"},
    };
    ExpectEachRefused("z80-internals", kRowsForCounts, kHiddenStateHeader, kHiddenState, cases);
}

// An eZ80 instruction may take a mode-suffix byte and a 24-bit immediate: six bytes, which the
// other machines refuse.
TEST_F(MakeCatalogueTool, Ez80AllowsSixByteInstructionsAndTheOthersFour) {
    const std::string rows = kHeader +
                             "LD IX,nn*\t5\t6\t------\t5B DD 21 n n n\tLoad IX.\t\n"
                             "RLC (IX+d)*\t7\t5\t*0P0**\t52 DD CB d 06\tRotate.\t\n";
    ASSERT_EQ(BuildFor("ez80", {{"ez80.tsv", rows}}), 0) << Stderr();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|LD IX,nn*|integer|5B DD 21 n n n|NULL",
                                                "2|RLC (IX+d)*|integer|52 DD CB d 06|NULL"}));
    EXPECT_NE(
        BuildFor("ez80", {{"ez80.tsv", rows + "LD A,n*\t2\t7\t------\t3E n n n n n n\tLoad.\t\n"}}),
        0);
    EXPECT_NE(Stderr().find(PathOf("ez80.tsv") + ":4: bytes '7' is not a length from 1 to 6"),
              std::string::npos)
        << Stderr();
    // The eZ80's two modes are the only machines whose instructions reach six bytes.
    for (const auto& catalogue : kestrine::catalogue_checks::kShippedCatalogues) {
        if (catalogue.machine.starts_with("ez80")) {
            continue;
        }
        SCOPED_TRACE(catalogue.machine);
        EXPECT_NE(BuildFor(catalogue.machine, {{"ez80.tsv", rows}}), 0);
        EXPECT_NE(Stderr().find(PathOf("ez80.tsv") + ":2: bytes '6' is not a length from 1 to "),
                  std::string::npos)
            << Stderr();
    }
}

// The eZ80 sources name where each row's clock count comes from, in a last column that the
// catalogue does not get; once a source has that column, every row must fill it.
TEST_F(MakeCatalogueTool, TakesAClockSourceColumnAndLeavesItOutOfTheCatalogue) {
    const std::string header = "mnem\tcyc\tbytes\tflags\topcode\tdescription\ts8080\tsource\n";
    const std::string rows =
        header +
        "JP.LIL mmn*\t6\t5\t------\t5B C3 n n n\tJump.\t\trule: one clock a byte\n"
        "MLT BC*\t6\t2\t------\tED 4C\tMultiply.\t\tUM0077 p. 246\n";
    ASSERT_EQ(BuildFor("ez80", {{"ez80.tsv", rows}}), 0) << Stderr();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|JP.LIL mmn*|integer|5B C3 n n n|NULL",
                                                "2|MLT BC*|integer|ED 4C|NULL"}));
    EXPECT_EQ(Columns(), "id mnem cyc bytes flags opcode description s8080");
    const BadSource cases[] = {
        {"empty source", header + "MLT BC*\t6\t2\t------\tED 4C\tMultiply.\t\t\n",
         ":2: empty source: name where the row's clock count comes from"},
        {"no source on a row", header + "MLT BC*\t6\t2\t------\tED 4C\tMultiply.\t\n",
         ":2: expected 8 tab-separated fields, found 7"},
        {"a source after the s8080 of a plain source",
         kHeader + "MLT BC*\t6\t2\t------\tED 4C\tMultiply.\t\tUM0077 p. 246\n",
         ":2: expected 7 tab-separated fields, found 8"},
    };
    for (const BadSource& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_NE(BuildFor("ez80", {{"ez80.tsv", bad.source}}), 0);
        EXPECT_NE(Stderr().find(PathOf("ez80.tsv") + bad.message), std::string::npos) << Stderr();
    }
}

// SM83 rows: `#` marks the flags the SM83 lacks, which only its machine takes.
const std::string kSm83Rows = kHeader +
                              "LD [HL+],A*\t2\t1\t--#--#\t22\tStore A at HL, then add 1.\t\n"
                              "SUB A,B\t1\t1\t*1#**#\t90\tSubtract B.\tSUB B\n";
const std::string kSpellingsHeader = "opcode\tspelling\n";

// A spellings table adds a row of the same cells for each other spelling, its description
// naming the main mnemonic; the gameboy machine adds each bracketed mnemonic in parentheses too.
TEST_F(MakeCatalogueTool, GameBoyAddsARowForEachSpelling) {
    const std::string spellings = "# other spellings\n" + kSpellingsHeader +
                                  "22\tLDI [HL],A\n"
                                  "90\tSUB B\n";
    ASSERT_EQ(BuildFor("gameboy", {{"sm83.tsv", kSm83Rows}, {"spellings.tsv", spellings}}), 0)
        << Stderr();
    columns_ = 8;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|LD (HL+),A*|integer|22|NULL|2|--#--#|Another spelling of LD "
                          "[HL+],A. Store A at HL, then add 1.",
                          "2|LD [HL+],A*|integer|22|NULL|2|--#--#|Store A at HL, then add 1.",
                          "3|LDI (HL),A*|integer|22|NULL|2|--#--#|Another spelling of LD "
                          "[HL+],A. Store A at HL, then add 1.",
                          "4|LDI [HL],A*|integer|22|NULL|2|--#--#|Another spelling of LD "
                          "[HL+],A. Store A at HL, then add 1.",
                          "5|SUB A,B|integer|90|SUB B|1|*1#**#|Subtract B.",
                          "6|SUB B|integer|90|SUB B|1|*1#**#|Another spelling of SUB A,B. "
                          "Subtract B.",
                      }));
    // Elsewhere a spelling is one more row and no parentheses come with it.
    ASSERT_EQ(BuildFor("z80", {{"z80.tsv", kGoodSource},
                               {"spellings.tsv", kSpellingsHeader + "80\tADD B\n"}}),
              0)
        << Stderr();
    columns_ = 5;
    EXPECT_EQ(Rows().size(), 6u);
    EXPECT_EQ(Rows()[1], "2|ADD B|integer|80|ADD B");
}

TEST_F(MakeCatalogueTool, OnlyTheGameBoyTakesTheMarkOfAnAbsentFlag) {
    EXPECT_NE(BuildFor("z80", {{"sm83.tsv", kSm83Rows}}), 0);
    EXPECT_NE(Stderr().find(PathOf("sm83.tsv") + ":2: flags '--#--#' are not six characters of "
                                                 "-01*VPI?"),
              std::string::npos)
        << Stderr();
    EXPECT_NE(
        BuildFor("gameboy", {{"sm83.tsv", kSm83Rows + "INC B\t1\t1\t-0V**#\t04\tAdd 1.\t\n"}}), 0);
    EXPECT_NE(Stderr().find(PathOf("sm83.tsv") + ":4: flags '-0V**#' are not six characters of "
                                                 "-01*#"),
              std::string::npos)
        << Stderr();
}

TEST_F(MakeCatalogueTool, RejectsAMalformedOrUnusableSpellingNamingItAndWritesNothing) {
    const std::vector<BadTable> cases = {
        {"no row of the opcode", "gameboy", "32\tLDD [HL],A\n",
         "/table.tsv:2: opcode 32 has no row among the rows that the gameboy catalogue keeps"},
        {"a spelling twice", "gameboy", "22\tLDI [HL],A\n22\tLDI [HL],A\n",
         "/table.tsv:3: spelling LDI [HL],A of 22 already given on " + PathOf("table.tsv") + ":2"},
        {"the row's own mnemonic", "gameboy", "90\tSUB A,B\n",
         "/table.tsv:2: spelling SUB A,B of 90 is already the mnemonic of a row, from " +
             PathOf("z80.tsv") + ":3"},
        {"the parenthesised twin the machine makes itself", "gameboy", "22\tLD (HL+),A\n",
         "/table.tsv:2: spelling LD (HL+),A* of 22 is already the mnemonic of a row, from " +
             PathOf("z80.tsv") + ":2"},
        {"a marker", "gameboy", "22\tLDI [HL],A*\n",
         "/table.tsv:2: spelling 'LDI [HL],A*' ends with a marker: it takes its row's"},
        {"a blank after a comma", "gameboy", "22\tLDI [HL], A\n",
         "/table.tsv:2: mnemonic has a doubled blank or a blank after a comma"},
        {"one field", "gameboy", "22\n", "/table.tsv:2: expected 2 tab-separated fields, found 1"},
    };
    ExpectEachRefused("gameboy", kSm83Rows, kSpellingsHeader, "22\tLDI [HL],A\n", cases);
}

TEST_F(MakeCatalogueTool, FailsWhenTheOutputFolderIsMissing) {
    std::ofstream(folder_ / "z80.tsv", std::ios::binary) << kGoodSource;
    const std::string output = (folder_ / "missing" / "z80s.db").string();
    EXPECT_NE(Run(output), 0);
    EXPECT_NE(Stderr().find(output + ": "), std::string::npos) << Stderr();
    EXPECT_EQ(Files(), (std::set<std::string>{"z80.tsv", "stderr.txt"}));
}

}  // namespace
}  // namespace kestrine::catalogue_checks
