// A check's failure text turned into the one line that names the catalogue, the row, the cell
// with our value, and what the tool showed.

#include "disagreements.h"

#include <gtest/gtest.h>

namespace kestrine::catalogue_checks {
namespace {

TEST(Disagreement, NamesCatalogueRowCellAndWhatTheToolShowed) {
    const struct {
        const char* folder;
        const char* tool;
        const char* failure;
        const char* line;
    } kCases[] = {
        {".", "z80ex",
         "opcode DD 7E d LD A,(IX+d)*: cyc 18: a run took 19 T-states; state AF=0123 BC=4567",
         "z80s.db: opcode DD 7E d LD A,(IX+d)*: cyc is 18, z80ex says: a run took 19 T-states"},
        {"msx", "z80ex", "opcode 04 INC B: flags *0V***, C '*': all 256 runs show it never changed",
         "msx/z80s.db: opcode 04 INC B: flags is *0V***, C '*', z80ex says: all 256 runs show it "
         "never changed"},
        {"z180", "sz80", "opcode ED 4C MLT DE+: effect: BC 0C30, expected 0C2F; state AF=0000",
         "z180/z80s.db: opcode ED 4C MLT DE+: effect, sz80 says: BC 0C30, expected 0C2F"},
        // A mnemonic whose first word would be hex, were it not for its operands.
        {"next", "binutils", "opcode ED 23 SWAPNIB*: bytes 3: the opcode has 2",
         "next/z80s.db: opcode ED 23 SWAPNIB*: bytes is 3, binutils says: the opcode has 2"},
        // No cell: the row as a whole.
        {"cpc", "the display order", "opcode 00 NOP: id 12 comes after opcode 01 n n LD BC,nn",
         "cpc/z80s.db: opcode 00 NOP: the display order says: id 12 comes after opcode 01 n n "
         "LD BC,nn"},
        // No row: what the sweep of every opcode found.
        {"ez80", "binutils", "ED 4F: binutils (ez80+adl) decodes \"ld mb,a\"",
         "ez80/z80s.db: binutils says: ED 4F: binutils (ez80+adl) decodes \"ld mb,a\""},
    };
    for (const auto& testCase : kCases) {
        EXPECT_EQ(ReadDisagreement(testCase.folder, testCase.tool, testCase.failure).Line(),
                  testCase.line);
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
