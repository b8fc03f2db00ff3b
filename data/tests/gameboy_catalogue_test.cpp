// The Game Boy catalogue (gameboy/z80s.db, the SM83 in RGBDS's syntax, counted in M-cycles) on
// mGBA's SM83 core and disassembler, and against what a Game Boy programmer looks up in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disagreements.h"
#include "fixtures/fixtures.h"
#include "known_faults.h"
#include "planted_errors.h"
#include "shared/catalogue_rows.h"
#include "shipped_catalogues.h"
#include "sm83/sm83_check.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kMgbaSeed = 0x5383;

const std::vector<Row>& GameBoyRows() {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("gameboy").database);
    return rows;
}

// Where mGBA and the catalogue part, and why the catalogue stands (data/README.md lists them).
const std::vector<KnownFault> kMgbaCoreFaults = {
    {"opcode 10 00 STOP*: cyc 1: a run that did not branch took 2 M-cycles",
     "the core spends an M-cycle of its own on STOP's second byte before it stops; the published "
     "tables give 1 (4 clocks), and no program times the cycles before the clock stops"},
};

const std::vector<KnownFault> kMgbaDecoderFaults = {
    {"opcode 10 00 STOP*: bytes 2: mGBA's decoder reads 1",
     "the disassembler ends STOP at its first byte, while mGBA's own core reads two and RGBDS "
     "assembles 10 00"},
};

TEST(GameBoyCatalogue, EveryRowRunsOnMgbasCoreAsItsCellsSay) {
    ASSERT_FALSE(GameBoyRows().empty());
    ExpectOnlyKnownFaults("gameboy", "mGBA", CheckRowsOnMgba(GameBoyRows(), kMgbaSeed),
                          kMgbaCoreFaults);
}

TEST(GameBoyCatalogue, MgbasDecoderReadsEveryRowsLength) {
    ExpectOnlyKnownFaults("gameboy", "mGBA's decoder", CheckLengthsWithMgbaDecoder(GameBoyRows()),
                          kMgbaDecoderFaults);
}

// The errors of older opcode tables and of a careless copy, each planted in a copy of the
// catalogue, and what the check on mGBA's core must report.
struct PlantedSm83Error {
    const char* name;
    const char* update;
    const char* row;  // the condition that reads the rows to check
    const char* reported;
};

const PlantedSm83Error kPlantedSm83Errors[] = {
    {"LDH A,[C] given two bytes",
     "update z80 set opcode = 'F2 n', bytes = 2 where mnem = 'LDH A,[C]*'", "mnem = 'LDH A,[C]*'",
     "opcode F2 n LDH A,[C]*: bytes 2: the core read 1 bytes at PC"},
    {"BIT n,[HL] given 4 M-cycles", "update z80 set cyc = '4' where opcode = 'CB 46'",
     "opcode = 'CB 46'", "opcode CB 46 BIT 0,[HL]*: cyc 4: a run that did not branch took 3"},
    {"ADC A,r given 2 M-cycles", "update z80 set cyc = '2' where opcode = '88'", "opcode = '88'",
     "opcode 88 ADC A,B: cyc 2: a run that did not branch took 1 M-cycles"},
    {"the outcomes of JR NZ,e swapped", "update z80 set cyc = '2/3' where opcode = '20 e'",
     "opcode = '20 e'", "opcode 20 e JR NZ,e*: cyc 2/3: a run that did not branch took 2 M-cycles"},
    {"RLCA's Z as RLC A's", "update z80 set flags = '*0#0*#' where opcode = '07'", "opcode = '07'",
     "opcode 07 RLCA: flags *0#0*#: Z '*': all 256 runs show it"},
    {"ADD SP,e keeping the carry", "update z80 set flags = '-0#*0#' where opcode = 'E8 e'",
     "opcode = 'E8 e'", "opcode E8 e ADD SP,e*: flags -0#*0#: C '-': a run left it"},
    {"SWAP setting the carry", "update z80 set flags = '*0#00#' where opcode = 'CB 37'",
     "opcode = 'CB 37'", "opcode CB 37 SWAP A*: flags *0#00#: C '*': all 256 runs show it"},
    {"an S flag", "update z80 set flags = '--#---' where opcode = '00'", "opcode = '00'",
     "opcode 00 NOP: flags --#---: the SM83 has no S flag: its place must hold #"},
    {"an unused byte as an instruction", "update z80 set mnem = 'DB $D3*' where opcode = 'D3'",
     "opcode = 'D3'", "opcode D3 DB $D3*: effect: the core met it as an unused opcode"},
    {"DI read as EI", "update z80 set mnem = 'EI' where opcode = 'F3'", "opcode = 'F3'",
     "opcode F3 EI: effect: 1 calls that switch IME, one that sets it expected"},
    {"LD [HL+],A read as LD [HL-],A", "update z80 set opcode = '32' where mnem = 'LD [HL+],A*'",
     "mnem = 'LD [HL+],A*'",
     "opcode 32 LD [HL+],A*: effect: the core did otherwise than the description says"},
};

TEST(GameBoyCatalogue, TheMgbaCheckReportsEachPlantedError) {
    const fixtures::ScopedWorkingFolder folder;
    for (const PlantedSm83Error& planted : kPlantedSm83Errors) {
        SCOPED_TRACE(planted.name);
        const std::vector<Row> rows = PlantedRows(ShippedCatalogueIn("gameboy").database,
                                                  folder.path(), planted.update, planted.row);
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(Reports(CheckRowsOnMgba(rows, kMgbaSeed), planted.reported));
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
