// Checks the two machine catalogues against the plain one: msx/z80s.db is the Z80 rows with the
// M1 wait states that an MSX adds, next/z80s.db the Z80 rows with the Spectrum Next's Z80N
// instructions. The plain catalogue's own tests vouch for every row the two take over unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shared/rows_check.h"
#include "shared/z80_decoder.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

const std::vector<Row>& Z80Rows() {
    static const std::vector<Row> rows =
        ReadRows(ShippedCatalogueIn(".").database, "select * from z80 order by id");
    return rows;
}
const std::vector<Row>& MsxRows() {
    static const std::vector<Row> rows =
        ReadRows(ShippedCatalogueIn("msx").database, "select * from z80 order by id");
    return rows;
}
const std::vector<Row>& NextRows() {
    static const std::vector<Row> rows =
        ReadRows(ShippedCatalogueIn("next").database, "select * from z80 order by id");
    return rows;
}

// The check that every catalogue runs (HoldsTheZ80RowsItsMachineKeeps), on the MSX rows with one
// fault planted in each way that a machine's catalogue can go wrong.
TEST(MsxCatalogue, TheKeptRowsCheckReportsEachPlantedFault) {
    const auto find = [](auto& rows, const std::string& opcode, char kind) {
        return std::find_if(rows.begin(), rows.end(), [&](const Row& row) {
            return row.opcode == opcode && RowKind(row) == kind;
        });
    };
    const struct {
        const char* name;
        std::function<void(std::vector<Row>&)> plant;
        const char* reported;
    } planted[] = {
        {"an HD64180 row",
         [&](std::vector<Row>& rows) { rows.push_back(*find(Z80Rows(), "ED 4C", '+')); },
         "opcode ED 4C MLT BC+: a row of z80s.db of kind '+', which this machine does not keep"},
        {"a Z80 row left out",
         [&](std::vector<Row>& rows) { rows.erase(find(rows, "ED 4C", '/')); },
         "opcode ED 4C NEG/: a row of z80s.db that the catalogue does not hold"},
        {"a Z80 count without its wait states",
         [&](std::vector<Row>& rows) { find(rows, "DD CB d 06", '*')->cyc = "23"; },
         "opcode DD CB d 06 RLC (IX+d)*: cyc 23: z80s.db's count 23 and the wait states of the "
         "opcode fetches make 25"},
        {"a description changed",
         [&](std::vector<Row>& rows) { find(rows, "00", ' ')->description = "Wait."; },
         "opcode 00 NOP: a column besides cyc differs from z80s.db's row"},
        {"a row twice", [&](std::vector<Row>& rows) { rows.push_back(rows.front()); },
         ": twice in the catalogue"},
    };
    ASSERT_EQ(CheckZ80RowsKept(MsxRows(), Z80Rows(), MsxZ80()), std::vector<std::string>{});
    for (const auto& fault : planted) {
        SCOPED_TRACE(fault.name);
        std::vector<Row> rows = MsxRows();
        fault.plant(rows);
        const std::vector<std::string> failures = CheckZ80RowsKept(rows, Z80Rows(), MsxZ80());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures.front().find(fault.reported), std::string::npos) << failures.front();
    }
}

// The display order check, on the MSX rows with two neighbours swapped and with an id skipped.
TEST(MsxCatalogue, TheDisplayOrderCheckReportsRowsOutOfOrder) {
    std::vector<Row> swapped = MsxRows();
    std::swap(swapped[10].id, swapped[11].id);
    std::swap(swapped[10], swapped[11]);
    EXPECT_EQ(
        CheckDisplayOrder(swapped),
        std::vector<std::string>{swapped[11].Name() + ": id 12 comes after " + swapped[10].Name()});
    std::vector<Row> skipped = MsxRows();
    skipped.erase(skipped.begin() + 5);
    ASSERT_EQ(CheckDisplayOrder(skipped).size(), 1u);
    EXPECT_NE(CheckDisplayOrder(skipped).front().find(": id 7 at place 6"), std::string::npos);
}
// Cells of the MSX Assembly Page's "Z80+M1" column and of the MSX wiki's figures, written out
// by hand so that a slip in the rule above cannot pass with the same slip in the tool.
TEST(MsxCatalogue, AgreesWithPublishedMsxTimings) {
    const std::pair<const char*, const char*> published[] = {
        {"00", "5"},          {"DD 7E d", "21"},    {"ED B0", "23/18"},  {"88", "5"},
        {"CE n", "8"},        {"DD 8C", "10"},      {"ED 4A", "17"},     {"09", "12"},
        {"DD 09", "17"},      {"DD 8E d", "21"},    {"10 e", "14/9"},    {"CB 46", "14"},
        {"DD CB d 46", "22"}, {"DD CB d 06", "25"}, {"C4 n n", "18/11"}, {"C0", "12/6"},
    };
    for (const auto& [opcode, cyc] : published) {
        const auto row =
            std::find_if(MsxRows().begin(), MsxRows().end(),
                         [opcode = opcode](const Row& r) { return r.opcode == opcode; });
        ASSERT_NE(row, MsxRows().end()) << opcode;
        EXPECT_EQ(row->cyc, cyc) << "opcode " << opcode << " " << row->mnem;
    }
}

// The Z80N instructions as the Next's documentation lists them (data/README.md names the
// sources): every one must be a row, and no other row may claim to be one.
TEST(NextCatalogue, HoldsEveryZ80nInstruction) {
    const std::set<std::pair<std::string, std::string>> documented = {
        {"ED 23", "SWAPNIB"},       {"ED 24", "MIRROR A"},      {"ED 27 n", "TEST n"},
        {"ED 28", "BSLA DE,B"},     {"ED 29", "BSRA DE,B"},     {"ED 2A", "BSRL DE,B"},
        {"ED 2B", "BSRF DE,B"},     {"ED 2C", "BRLC DE,B"},     {"ED 30", "MUL D,E"},
        {"ED 31", "ADD HL,A"},      {"ED 32", "ADD DE,A"},      {"ED 33", "ADD BC,A"},
        {"ED 34 n n", "ADD HL,nn"}, {"ED 35 n n", "ADD DE,nn"}, {"ED 36 n n", "ADD BC,nn"},
        {"ED 8A n n", "PUSH nn"},   {"ED 90", "OUTINB"},        {"ED 91 n n", "NEXTREG n,n"},
        {"ED 92 n", "NEXTREG n,A"}, {"ED 93", "PIXELDN"},       {"ED 94", "PIXELAD"},
        {"ED 95", "SETAE"},         {"ED 98", "JP (C)"},        {"ED A4", "LDIX"},
        {"ED A5", "LDWS"},          {"ED AC", "LDDX"},          {"ED B4", "LDIRX"},
        {"ED B7", "LDPIRX"},        {"ED BC", "LDDRX"},
    };
    std::set<std::pair<std::string, std::string>> found;
    for (const Row& row : NextRows()) {
        if (row.Z80n()) {
            found.emplace(row.opcode, row.Bare());
        }
    }
    EXPECT_EQ(found, documented);
}

TEST(NextCatalogue, Z80nRowsAreMarkedAndLeaveTheZ80Alone) {
    for (const Row& row : NextRows()) {
        if (!row.Z80n()) {
            continue;
        }
        SCOPED_TRACE("opcode " + row.opcode + " " + row.mnem);
        EXPECT_EQ(row.Marker(), '*');
        EXPECT_EQ(row.s8080, std::nullopt);
        EXPECT_EQ(row.opcode.substr(0, 3), "ED ");
        // A plain Z80 runs these ED codes as two NOPs, so no Z80 row can mean the same bytes.
        const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_FALSE(DecodeZ80({bytes[0], bytes[1]}).valid) << "a Z80 opcode";
    }
}

// The Z80N cells that published tables disagree on or that break a Z80 habit, as data/README.md
// settles them.
TEST(NextCatalogue, KeepsTheZ80nTrapsRight) {
    const struct {
        const char* opcode;
        const char* cyc;
        const char* flags;
        const char* why;
    } traps[] = {
        {"ED 8A n n", "23", "------", "PUSH nn: the slowest Z80N instruction"},
        {"ED 91 n n", "20", "------", "NEXTREG n,n"},
        {"ED 92 n", "17", "------", "NEXTREG n,A"},
        {"ED 31", "8", "?-----", "ADD HL,A leaves the carry undefined since core 3.1.5"},
        {"ED A5", "14", "-0V***", "LDWS sets the flags as INC D does"},
        {"ED 27 n", "11", "00P1**", "TEST n sets the flags as AND n does"},
        {"ED B4", "21/16", "------", "LDIRX: repeat/last like LDIR, but no flag changes"},
        {"ED 98", "13", "??????", "JP (C) reads a port"},
    };
    for (const auto& trap : traps) {
        SCOPED_TRACE(trap.why);
        const auto row = std::find_if(NextRows().begin(), NextRows().end(), [&](const Row& r) {
            return r.opcode == trap.opcode && r.Z80n();
        });
        ASSERT_NE(row, NextRows().end()) << trap.opcode;
        EXPECT_EQ(row->cyc, trap.cyc);
        EXPECT_EQ(row->flags, trap.flags);
    }
}

// The Z80N source reads against the Next's ED table: in opcode order.
TEST(NextCatalogue, Z80nSourceIsInOpcodeOrder) {
    std::string previous;
    for (const SourceLine& line : ReadSource(ShippedCatalogueIn("next").sources.back())) {
        ASSERT_GE(line.fields.size(), 5u) << "line " << line.number;
        const std::string& opcode = line.fields[4];
        EXPECT_LT(previous, opcode)
            << "line " << line.number << ": " << opcode << " comes after " << previous;
        previous = opcode;
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
