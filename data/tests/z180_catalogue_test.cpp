// The Z180 rows against sdcc-ucsim's sz80, a simulator that we did not write, after sz80 has
// been measured against z80ex on the plain Z80 rows: only what it gets right there is believed.
// Their counts against the manual's, and every one against MAME's Z180 table and its listed
// errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <utility>

#include "fixtures/fixtures.h"
#include "known_faults.h"
#include "planted_errors.h"
#include "program_folder.h"
#include "shared/binutils_check.h"
#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shared/rows_check.h"
#include "shipped_catalogues.h"
#include "sz80_calibration.h"
#include "z180/mame_z180_check.h"

namespace kestrine::catalogue_checks {
namespace {

TEST(Sz80Calibration, ReportsHowFarSz80AgreesWithZ80ex) {
    const Sz80Calibration& calibration = Z80Calibration();
    ASSERT_GT(calibration.rowsRun, 1000) << testing::PrintToString(calibration.disagreements);
    std::cout << "sz80 against z80ex: " << calibration.rows << " Z80 rows, " << calibration.rowsRun
              << " run, lengths agree on " << calibration.lengthsAgree << ", effects on "
              << calibration.effectsAgree << ", ticks on " << calibration.ticksAgree << '\n';
    for (std::size_t flag = 0; flag < 6; ++flag) {
        std::cout << "flag " << flag << " trusted for:";
        for (const std::string& operation : calibration.trustedFlags[flag]) {
            std::cout << ' ' << operation;
        }
        std::cout << '\n';
    }
    for (const std::string& disagreement : calibration.disagreements) {
        std::cout << disagreement << '\n';
    }
}

// Where sz80 -t Z180 disagrees with the HD64180 rows, sz80 is at fault: its Z180 decoder lacks
// six of the additions, and its IN0 is not the Z180's.
const std::vector<KnownFault> kZ180Faults = {
    {"opcode ED 7C MLT SP+: sz80 does not run it", "sz80 knows MLT for BC, DE and HL only"},
    {"opcode ED 83 OTIM+: sz80 does not run it", "sz80 has no OTIM"},
    {"opcode ED 8B OTDM+: sz80 does not run it", "sz80 has no OTDM"},
    {"opcode ED 93 OTIMR+: sz80 does not run it", "sz80 has no OTIMR"},
    {"opcode ED 9B OTDMR+: sz80 does not run it", "sz80 has no OTDMR"},
    {"opcode ED 76 SLP+: sz80 does not run it", "sz80 has no SLP"},
    {"opcode ED 74 n TSTIO n+: sz80 does not run it", "sz80 has no TSTIO"},
    {"opcode ED 30 n IN0 F,(n)+: effect: the byte at",
     "sz80 reads register field 110 of IN0 as (HL) and stores the byte there; the Z180 sets "
     "the flags only, as IN F,(C) does"},
    {"opcode ED 00 n IN0 B,(n)+: flags", "sz80's IN0 sets no flag; the Z180's sets S, Z, P"},
    {"opcode ED 08 n IN0 C,(n)+: flags", "as IN0 B"},
    {"opcode ED 10 n IN0 D,(n)+: flags", "as IN0 B"},
    {"opcode ED 18 n IN0 E,(n)+: flags", "as IN0 B"},
    {"opcode ED 20 n IN0 H,(n)+: flags", "as IN0 B"},
    {"opcode ED 28 n IN0 L,(n)+: flags", "as IN0 B"},
    {"opcode ED 30 n IN0 F,(n)+: flags", "as IN0 B"},
    {"opcode ED 38 n IN0 A,(n)+: flags", "as IN0 B"},
    {"opcode ED 83 OTIM+: flags", "sz80 has no OTIM"},
    {"opcode ED 8B OTDM+: flags", "sz80 has no OTDM"},
    {"opcode ED 74 n TSTIO n+: flags", "sz80 has no TSTIO"},
};

TEST(Sz80OnZ180Catalogue, Hd64180RowsRunAsTheirCellsSay) {
    const fixtures::ScopedWorkingFolder folder;
    ExpectOnlyKnownFaults(
        ".", "sz80",
        CheckRowsOnSz80(ReadRows(ShippedCatalogueIn(".").database), "+", "Z180", Z80Calibration(),
                        kSz80Seed, kSz80StatesPerRow, folder.path()),
        kZ180Faults);
}

// The row of that opcode in `rows` (a Z180 catalogue has one), or the end.
template <typename Rows>
auto RowOf(Rows& rows, const std::string& opcode) {
    return std::find_if(rows.begin(), rows.end(),
                        [&opcode](const Row& row) { return row.opcode == opcode; });
}

const std::vector<Row>& Z180Rows() {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("z180").database);
    return rows;
}

// A sample of every family, as the Z180 manual's instruction summary gives the states (z180.tsv
// and the HD64180 rows); MAME's table is held to every cell below.
TEST(Z180Catalogue, AgreesWithTheManual) {
    const std::pair<const char*, const char*> kManual[] = {
        {"00", "3"},          {"01 n n", "9"},      {"10 e", "9/7"},      {"18 e", "8"},
        {"20 e", "8/6"},      {"22 n n", "16"},     {"34", "10"},         {"46", "6"},
        {"70", "7"},          {"76", "3"},          {"86", "6"},          {"C0", "10/5"},
        {"C2 n n", "9/6"},    {"C4 n n", "16/6"},   {"C5", "11"},         {"C9", "9"},
        {"CD n n", "16"},     {"D3 n", "10"},       {"DB n", "9"},        {"E3", "16"},
        {"CB 00", "7"},       {"CB 06", "13"},      {"CB 40", "6"},       {"CB 46", "9"},
        {"CB 87", "7"},       {"CB C0", "7"},       {"CB 86", "13"},      {"ED 40", "9"},
        {"ED 43 n n", "19"},  {"ED 4B n n", "18"},  {"ED 44", "6"},       {"ED 45", "12"},
        {"ED 4D", "12"},      {"ED 67", "16"},      {"ED A0", "12"},      {"ED B0", "14/12"},
        {"ED B3", "14/12"},   {"DD 21 n n", "12"},  {"DD 34 d", "18"},    {"DD 36 d n", "15"},
        {"DD 7E d", "14"},    {"DD 70 d", "15"},    {"DD E3", "19"},      {"DD E5", "14"},
        {"DD CB d 06", "19"}, {"DD CB d 46", "15"}, {"DD CB d 86", "19"}, {"ED 4C", "17"},
        {"ED 04", "7"},       {"ED 34", "10"},      {"ED 64 n", "9"},     {"ED 74 n", "12"},
        {"ED 76", "8"},       {"ED 83", "14"},      {"ED 93", "16/14"},   {"ED 00 n", "12"},
        {"ED 01 n", "13"},
    };
    for (const auto& [opcode, manual] : kManual) {
        const auto row = RowOf(Z180Rows(), opcode);
        ASSERT_NE(row, Z180Rows().end()) << opcode;
        EXPECT_EQ(row->cyc, manual) << "opcode " << opcode << " " << row->mnem;
    }
}

// RETI's count is the Z8S180's after reset; its description names the other parts' count.
TEST(Z180Catalogue, RetiNamesTheCountOfTheOtherParts) {
    const auto reti = RowOf(Z180Rows(), "ED 4D");
    ASSERT_NE(reti, Z180Rows().end());
    EXPECT_EQ(reti->cyc, "12");
    EXPECT_NE(reti->description.find("Z8S180"), std::string::npos) << reti->description;
    EXPECT_NE(reti->description.find("Z80180"), std::string::npos) << reti->description;
    EXPECT_NE(reti->description.find("takes 22."), std::string::npos) << reti->description;
}

// The kept-rows check lets the Z180 catalogue add a note after a description, and nothing else.
TEST(Z180Catalogue, TheKeptRowsCheckTakesANoteButNoOtherDescription) {
    const std::vector<Row> plain = ReadRows(ShippedCatalogueIn(".").database);
    std::vector<Row> rows = Z180Rows();
    ASSERT_EQ(CheckZ80RowsKept(rows, plain, Z180()), std::vector<std::string>{});
    const auto reti = RowOf(rows, "ED 4D");
    ASSERT_NE(reti, rows.end());
    reti->description = "Return from a maskable interrupt. On a Z8S180 it takes 12 clocks.";
    EXPECT_EQ(CheckZ80RowsKept(rows, plain, Z180()),
              std::vector<std::string>{
                  "opcode ED 4D RETI*: a column besides cyc differs from z80s.db's row"});
}

// The Z180 traps the undocumented opcodes: none is a row, and every documented one is.
TEST(Z180Catalogue, HoldsTheDocumentedRowsAndNoUndocumentedOne) {
    const std::vector<Row> plain = ReadRows(ShippedCatalogueIn(".").database);
    const auto documented = std::count_if(plain.begin(), plain.end(),
                                          [](const Row& row) { return row.Marker() != '/'; });
    EXPECT_EQ(static_cast<long>(Z180Rows().size()), documented);
    for (const Row& row : Z180Rows()) {
        EXPECT_NE(row.Marker(), '/') << row.Name();
    }
}

const MameZ180Tables& MameTables() {
    static const MameZ180Tables tables =
        ReadMameZ180Tables(InProgramFolder(KESTRINE_MAME_Z180_TABLES));
    return tables;
}

// Where MAME's table and the catalogue differ, MAME is at fault; every other count of the 732
// rows is the same in both.
const std::vector<KnownFault> kMameErrors = {
    {"opcode ED B0 LDIR*: cyc 14/12, MAME 16/12",
     "MAME adds 4 clocks for a repeat (its ex entries for ED B0 to ED BB); in the manual, as "
     "Woigk's table has it, a repeat takes 2 more than the last round: 14/12"},
    {"opcode ED B1 CPIR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode ED B2 INIR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode ED B3 OTIR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode ED B8 LDDR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode ED B9 CPDR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode ED BA INDR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode ED BB OTDR*: cyc 14/12, MAME 16/12", "as LDIR"},
    {"opcode C2 n n JP NZ,nn: cyc 9/6, MAME 6",
     "MAME's JP_COND adds no clocks when the jump is taken: the 3 of its ex entry for C2 go "
     "unused. The manual, as Woigk's table has it, and z88dk's ticks take 9 for a jump taken, 6 "
     "for one not"},
    {"opcode CA n n JP Z,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode D2 n n JP NC,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode DA n n JP C,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode E2 n n JP PO,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode EA n n JP PE,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode F2 n n JP P,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode FA n n JP M,nn: cyc 9/6, MAME 6", "as JP NZ"},
    {"opcode ED 04 TST B+: cyc 7, MAME 9",
     "MAME's ED table gives TST r 9 (TST L 10), TST (HL) 9 and TST n 6; the manual, as Woigk's "
     "table has it, gives 7, 10 and 9 (MUZ's: TST r 7, TST n 9)"},
    {"opcode ED 0C TST C+: cyc 7, MAME 9", "as TST B"},
    {"opcode ED 14 TST D+: cyc 7, MAME 9", "as TST B"},
    {"opcode ED 1C TST E+: cyc 7, MAME 9", "as TST B"},
    {"opcode ED 24 TST H+: cyc 7, MAME 9", "as TST B"},
    {"opcode ED 2C TST L+: cyc 7, MAME 10", "as TST B"},
    {"opcode ED 34 TST (HL)+: cyc 10, MAME 9", "as TST B"},
    {"opcode ED 3C TST A+: cyc 7, MAME 9", "as TST B"},
    {"opcode ED 64 n TST n+: cyc 9, MAME 6", "as TST B"},
    {"opcode ED 83 OTIM+: cyc 14, MAME 6",
     "MAME's ED table is 6 from ED 80 to ED 9F, the value it gives the opcodes a Z180 traps, and "
     "the OTIM group shares it (OTIMR and OTDMR add OTIR's 4 when they repeat); the manual, as "
     "Woigk's table has it, gives 14, and 16/14 for the repeating forms (MUZ's: 14 and 16)"},
    {"opcode ED 8B OTDM+: cyc 14, MAME 6", "as OTIM"},
    {"opcode ED 93 OTIMR+: cyc 16/14, MAME 10/6", "as OTIM"},
    {"opcode ED 9B OTDMR+: cyc 16/14, MAME 10/6", "as OTIM"},
};

TEST(Z180Catalogue, EveryCountIsMamesButForItsListedErrors) {
    ExpectOnlyKnownFaults("z180", "MAME", CheckCyclesAgainstMame(Z180Rows(), MameTables()),
                          kMameErrors);
}

// The MAME check on copies of the catalogue with one count changed: a new difference is reported,
// and so is a listed error that no longer occurs.
TEST(Z180Catalogue, TheMameCheckReportsAPlantedCount) {
    const struct {
        const char* update;
        const char* reported;
    } kPlanted[] = {
        {"update z80 set cyc = '6' where opcode = 'CB C0'", "opcode CB C0 SET 0,B*: cyc 6, MAME 7"},
        {"update z80 set cyc = '8' where opcode = 'DD CB d 06'",
         "opcode DD CB d 06 RLC (IX+d)*: cyc 8, MAME 19"},
        {"update z80 set cyc = '16/12' where opcode = 'ED B0'",
         "no longer fails: opcode ED B0 LDIR*: cyc 14/12, MAME 16/12"},
    };
    const fixtures::ScopedWorkingFolder folder;
    for (const auto& planted : kPlanted) {
        SCOPED_TRACE(planted.update);
        const std::vector<Row> rows =
            PlantedRows(ShippedCatalogueIn("z180").database, folder.path(), planted.update, "1");
        ASSERT_EQ(rows.size(), Z180Rows().size());
        const std::vector<std::string> problems =
            UnexplainedOrVanished(CheckCyclesAgainstMame(rows, MameTables()), kMameErrors);
        EXPECT_EQ(problems.size(), 1u) << testing::PrintToString(problems);
        EXPECT_TRUE(Reports(problems, planted.reported));
    }
}

// One error planted in a copy of the Z180 catalogue, and the check that must report it.
TEST(Sz80OnZ180Catalogue, ReportsAnErrorPlantedInACopy) {
    const struct {
        const char* name;
        const char* update;
        const char* row;
        bool onSz80;
        const char* reported;
    } kPlanted[] = {
        {"mnemonic that binutils reads otherwise",
         "update z80 set mnem = 'MLT DE+' where opcode = 'ED 4C'", "opcode = 'ED 4C'", false,
         "opcode ED 4C MLT DE+: mnem MLT DE+: ED 4C disassembles to"},
        {"the Z180's reading of an IX half",
         "update z80 set mnem = 'LD A,IXH*' where opcode = '3E n'", "opcode = '3E n'", false,
         "opcode 3E n LD A,IXH*: mnem LD A,IXH*"},
        {"effect", "update z80 set mnem = 'MLT DE+' where opcode = 'ED 4C'", "opcode = 'ED 4C'",
         true, "opcode ED 4C MLT DE+: effect: BC"},
        {"length", "update z80 set bytes = 2, opcode = 'ED 38' where opcode = 'ED 38 n'",
         "opcode = 'ED 38'", true, "opcode ED 38 IN0 A,(n)+: bytes 2: PC moved 3"},
    };
    const fixtures::ScopedWorkingFolder folder;
    for (const auto& planted : kPlanted) {
        SCOPED_TRACE(planted.name);
        const std::vector<Row> rows = PlantedRows(ShippedCatalogueIn("z180").database,
                                                  folder.path(), planted.update, planted.row);
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<std::string> failures =
            planted.onSz80 ? CheckRowsOnSz80(rows, "+", "Z180", Z80Calibration(), kSz80Seed,
                                             kSz80StatesPerRow, folder.path())
                           : CheckRowsWithBinutils(rows, Z180(), folder.path());
        EXPECT_TRUE(Reports(failures, planted.reported));
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
