// The Z180 rows against sdcc-ucsim's sz80, a simulator that we did not write, after sz80 has
// been measured against z80ex on the plain Z80 rows: only what it gets right there is believed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "binutils_check.h"
#include "catalogue_rows.h"
#include "cpu_model.h"
#include "fixtures/fixtures.h"
#include "planted_errors.h"
#include "shipped_catalogues.h"
#include "sz80_calibration.h"
#include "sz80_faults.h"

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
const std::vector<Sz80Fault> kZ180Faults = {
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
    ExpectOnlyKnownSz80Faults(
        ".",
        CheckRowsOnSz80(ReadRows(ShippedCatalogueIn(".").database), "+", "Z180", Z80Calibration(),
                        kSz80Seed, kSz80StatesPerRow, folder.path()),
        kZ180Faults);
}

const std::vector<Row>& Z180Rows() {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("z180").database);
    return rows;
}

// A sample of every family: the Z180 manual's states (as z180.tsv and the HD64180 rows give them)
// and MAME's Z180 table, which data/README.md holds against every cell; where MAME differs, the
// catalogue keeps the manual.
TEST(Z180Catalogue, AgreesWithTheManualAndNotesMame) {
    const struct {
        const char* opcode;
        const char* manual;
        const char* mame;
    } kCells[] = {
        {"00", "3", "3"},
        {"01 n n", "9", "9"},
        {"10 e", "9/7", "9/7"},
        {"18 e", "8", "8"},
        {"20 e", "8/6", "8/6"},
        {"22 n n", "16", "16"},
        {"34", "10", "10"},
        {"46", "6", "6"},
        {"70", "7", "7"},
        {"76", "3", "3"},
        {"86", "6", "6"},
        {"C0", "10/5", "10/5"},
        {"C2 n n", "9/6", "9/6"},
        {"C4 n n", "16/6", "16/6"},
        {"C5", "11", "11"},
        {"C9", "9", "9"},
        {"CD n n", "16", "16"},
        {"D3 n", "10", "10"},
        {"DB n", "9", "9"},
        {"E3", "16", "16"},
        {"CB 00", "7", "7"},
        {"CB 06", "13", "13"},
        {"CB 46", "9", "9"},
        {"CB 40", "6", "6"},
        {"CB C0", "6", "7"},
        {"CB 86", "13", "13"},
        {"ED 40", "9", "9"},
        {"ED 43 n n", "19", "19"},
        {"ED 4B n n", "18", "18"},
        {"ED 44", "6", "6"},
        {"ED 4D", "12", "12"},
        {"ED 67", "16", "16"},
        {"ED A0", "12", "12"},
        {"ED B0", "14/12", "16/12"},
        {"ED B3", "14/12", "16/12"},
        {"DD 21 n n", "12", "12"},
        {"DD 34 d", "18", "18"},
        {"DD 36 d n", "15", "15"},
        {"DD 7E d", "14", "14"},
        {"DD 70 d", "15", "15"},
        {"DD E3", "19", "19"},
        {"DD E5", "14", "14"},
        {"DD CB d 06", "19", "19"},
        {"DD CB d 46", "15", "15"},
        {"ED 4C", "17", "17"},
        {"ED 04", "7", "9"},
        {"ED 34", "10", "9"},
        {"ED 64 n", "9", "6"},
        {"ED 74 n", "12", "12"},
        {"ED 76", "8", "8"},
        {"ED 83", "14", "6"},
        {"ED 93", "16/14", "6"},
        {"ED 00 n", "12", "12"},
        {"ED 01 n", "13", "13"},
    };
    for (const auto& cell : kCells) {
        const auto row = std::find_if(Z180Rows().begin(), Z180Rows().end(),
                                      [&](const Row& r) { return r.opcode == cell.opcode; });
        ASSERT_NE(row, Z180Rows().end()) << cell.opcode;
        EXPECT_EQ(row->cyc, cell.manual)
            << "opcode " << cell.opcode << " " << row->mnem << " (MAME " << cell.mame << ")";
    }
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
