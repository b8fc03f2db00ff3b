// The Game Boy catalogue (gameboy/z80s.db, the SM83 in RGBDS's syntax, counted in M-cycles) on
// mGBA's SM83 core and disassembler, and against what a Game Boy programmer looks up in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/filter_query.h"

#include "disagreements.h"
#include "fixtures/fixtures.h"
#include "known_faults.h"
#include "planted_errors.h"
#include "shared/catalogue_rows.h"
#include "shared/text.h"
#include "shared/z80_decoder.h"
#include "shipped_catalogues.h"
#include "sm83/sm83_binutils_check.h"
#include "sm83/sm83_check.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kMgbaSeed = 0x5383;

const std::vector<Row>& GameBoyRows() {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("gameboy").database);
    return rows;
}

const std::string kSpelling = "Another spelling of ";

bool IsSpelling(const Row& row) {
    return row.description.starts_with(kSpelling);
}

// The rows of the instructions themselves, without the other spellings.
std::vector<Row> InstructionRows() {
    std::vector<Row> rows;
    std::copy_if(GameBoyRows().begin(), GameBoyRows().end(), std::back_inserter(rows),
                 [](const Row& row) { return !IsSpelling(row); });
    return rows;
}

const Row* RowOf(const std::string& opcode, const std::string& mnem) {
    const auto row = std::find_if(GameBoyRows().begin(), GameBoyRows().end(), [&](const Row& r) {
        return r.opcode == opcode && r.mnem == mnem;
    });
    return row == GameBoyRows().end() ? nullptr : &*row;
}

// Every opcode byte of the base table but the CB prefix, and every one of the CB table, is one
// instruction row; the 11 unused bytes are the rows marked `/`.
TEST(GameBoyCatalogue, CoversEveryOpcodeOfBothTablesOnce) {
    const std::set<int> unused = {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD};
    std::map<int, int> base, cb;
    int instructions = 0;
    for (const Row& row : InstructionRows()) {
        const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
        const bool prefixed = bytes.front() == 0xCB;
        ++(prefixed ? cb[bytes.at(1)] : base[bytes.front()]);
        const bool isUnused = !prefixed && unused.count(bytes.front()) == 1;
        EXPECT_EQ(row.Marker() == '/', isUnused) << row.Name();
        instructions += !isUnused;
    }
    for (int op = 0; op < 256; ++op) {
        EXPECT_EQ(base[op], op == 0xCB ? 0 : 1) << "base table, opcode byte " << std::hex << op;
        EXPECT_EQ(cb[op], 1) << "CB table, opcode byte " << std::hex << op;
    }
    EXPECT_EQ(instructions, 500);
}

// A spelling row repeats its main row's cells, under another mnemonic, and its description is
// the main row's behind the name of the main mnemonic; every bracketed mnemonic also comes with
// parentheses.
TEST(GameBoyCatalogue, EverySpellingRepeatsTheRowItNames) {
    std::map<std::pair<std::string, std::string>, const Row*> mainRows;
    for (const Row& row : GameBoyRows()) {
        if (!IsSpelling(row)) {
            mainRows[{row.opcode, row.Bare()}] = &row;
        }
    }
    std::set<std::string> mnemonics;
    for (const Row& row : GameBoyRows()) {
        mnemonics.insert(row.opcode + " " + row.Bare());
    }
    for (const Row& row : GameBoyRows()) {
        SCOPED_TRACE(row.Name());
        std::string bare = row.Bare();
        if (bare.find('[') != std::string::npos) {
            std::replace(bare.begin(), bare.end(), '[', '(');
            std::replace(bare.begin(), bare.end(), ']', ')');
            EXPECT_EQ(mnemonics.count(row.opcode + " " + bare), 1u) << "no row " << bare;
        }
        if (!IsSpelling(row)) {
            continue;
        }
        const std::size_t end = row.description.find(". ");
        ASSERT_NE(end, std::string::npos);
        const std::string named = row.description.substr(kSpelling.size(), end - kSpelling.size());
        const auto main = mainRows.find({row.opcode, named});
        ASSERT_NE(main, mainRows.end()) << "names " << named << ", no row of its opcode";
        const Row& m = *main->second;
        EXPECT_EQ(row.description, kSpelling + named + ". " + m.description);
        EXPECT_EQ(std::make_tuple(row.cyc, row.bytes, row.flags, row.s8080, row.Marker()),
                  std::make_tuple(m.cyc, m.bytes, m.flags, m.s8080, m.Marker()));
    }
}

// The SM83's four flags in their places, `#` where the Z80 has P/V and S; no other catalogue
// uses `#`.
TEST(GameBoyCatalogue, FlagsMarkThePlacesOfTheAbsentFlags) {
    for (const Row& row : GameBoyRows()) {
        ASSERT_EQ(row.flags.size(), 6u) << row.Name();
        for (std::size_t place = 0; place < 6; ++place) {
            const bool absent = place == 2 || place == 5;
            const std::string allowed = absent ? "#" : "-01*";
            EXPECT_NE(allowed.find(row.flags[place]), std::string::npos)
                << row.Name() << ": flags " << row.flags;
        }
    }
    for (const ShippedCatalogue& shipped : kShippedCatalogues) {
        if (shipped.folder == "gameboy") {
            continue;
        }
        for (const Row& row : ReadRows(shipped.database)) {
            EXPECT_EQ(row.flags.find('#'), std::string::npos)
                << shipped.database << ": " << row.Name();
        }
    }
}

// The 8080 column: the 8080's mnemonic exactly where the same byte does the same thing. The bytes
// that the SM83 gives other instructions are listed by hand, each read against the 8080's table.
TEST(GameBoyCatalogue, The8080ColumnNamesTheSameInstructionOnly) {
    const std::set<int> otherOnTheSm83 = {
        0x22, 0x2A, 0x32, 0x3A,  // SHLD, LHLD, STA, LDA: the SM83's [HL+] and [HL-] loads
        0xE0, 0xE2, 0xE8, 0xEA,  // RPO, JPO, RPE, JPE: LDH, ADD SP,e, LD [nn],A
        0xF0, 0xF2, 0xF8, 0xFA,  // RP, JP, RM, JM: LDH, LD HL,SP+e, LD A,[nn]
        0xD3, 0xDB, 0xE3, 0xE4, 0xEB, 0xEC, 0xF4, 0xFC,  // OUT, IN, XTHL, CPO, XCHG, CPE, CP, CM
    };
    for (const Row& row : InstructionRows()) {
        SCOPED_TRACE(row.Name());
        const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
        const std::optional<std::string> intel =
            bytes.front() == 0xCB || otherOnTheSm83.count(bytes.front()) == 1
                ? std::nullopt
                : Decode8080(bytes.front());
        EXPECT_EQ(row.s8080, intel);
        EXPECT_EQ(row.Marker() == '\0', row.s8080.has_value()) << "no marker exactly with s8080";
    }
}

// The cells that older tables get wrong or that break a Z80 habit, written out by hand from
// gbz80(7) and the Pan Docs, so that a slip in the source does not pass with the same slip here.
TEST(GameBoyCatalogue, KeepsTheTrapsOfOlderTablesRight) {
    const struct {
        const char* opcode;
        const char* mnem;
        const char* cyc;
        int bytes;
        const char* flags;
        const char* why;
    } traps[] = {
        {"E2", "LDH [C],A*", "2", 1, "--#--#", "one byte: older tables give LD [C],A two"},
        {"F2", "LDH A,[C]*", "2", 1, "--#--#", "one byte, as E2"},
        {"CB 46", "BIT 0,[HL]*", "3", 2, "-0#1*#", "BIT n,[HL] reads and writes nothing back: 3"},
        {"CB 86", "RES 0,[HL]*", "4", 2, "--#--#", "RES and SET write back: 4"},
        {"88", "ADC A,B", "1", 1, "*0#**#", "ADC A,r takes 1, not 2"},
        {"20 e", "JR NZ,e*", "3/2", 2, "--#--#", "taken/not taken"},
        {"C4 n n", "CALL NZ,nn", "6/3", 3, "--#--#", "taken/not taken"},
        {"C0", "RET NZ", "5/2", 1, "--#--#", "a conditional RET takes longer than RET"},
        {"C9", "RET", "4", 1, "--#--#", "RET takes 4"},
        {"C2 n n", "JP NZ,nn", "4/3", 3, "--#--#", "JP cc,nn: 4 taken, 3 not"},
        {"E8 e", "ADD SP,e*", "4", 2, "*0#*0#", "H and C from the low byte, Z and N reset"},
        {"F8 e", "LD HL,SP+e*", "3", 2, "*0#*0#", "as ADD SP,e"},
        {"08 n n", "LD [nn],SP*", "5", 3, "--#--#", "stores both bytes of SP"},
        {"27", "DAA", "1", 1, "*-#0*#", "N kept, H reset"},
        {"37", "SCF", "1", 1, "10#0-#", "N and H reset"},
        {"3F", "CCF", "1", 1, "*0#0-#", "N and H reset; H does not take the old carry"},
        {"2F", "CPL", "1", 1, "-1#1-#", "N and H set"},
        {"07", "RLCA", "1", 1, "*0#00#", "Z reset, unlike RLC A"},
        {"CB 07", "RLC A*", "2", 2, "*0#0*#", "Z from the result"},
        {"CB 37", "SWAP A*", "2", 2, "00#0*#", "C, N and H reset"},
        {"03", "INC BC", "2", 1, "--#--#", "16-bit INC changes no flag"},
        {"0B", "DEC BC", "2", 1, "--#--#", "16-bit DEC changes no flag"},
        {"09", "ADD HL,BC", "2", 1, "*0#*-#", "Z unchanged"},
        {"F1", "POP AF", "3", 1, "**#**#", "every flag from the stack"},
        {"E9", "JP HL", "1", 1, "--#--#", "JP HL reads no memory: 1"},
        {"10 00", "STOP*", "1", 2, "--#--#", "two bytes"},
    };
    for (const auto& trap : traps) {
        SCOPED_TRACE(std::string(trap.opcode) + " " + trap.mnem + ": " + trap.why);
        const Row* row = RowOf(trap.opcode, trap.mnem);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cyc, trap.cyc);
        EXPECT_EQ(row->bytes, trap.bytes);
        EXPECT_EQ(row->flags, trap.flags);
    }
}

// An operand as a description says it: a memory operand as "the byte at [HL]".
std::string Spoken(const std::string& operand) {
    return operand.front() == '[' ? "the byte at " + operand : operand;
}

// The words with which each family's description begins, from the row's mnemonic; empty for a
// row of words of its own.
std::string DescriptionOpening(const Mnemonic& m) {
    static const std::set<std::string> kRegisters = {"A", "B", "C",    "D",    "E",
                                                     "H", "L", "[HL]", "[BC]", "[DE]"};
    static const std::map<std::string, std::string> kConditions = {
        {"NZ", "the zero flag is reset"},
        {"Z", "the zero flag is set"},
        {"NC", "the carry flag is reset"},
        {"C", "the carry flag is set"}};
    static const std::map<std::string, std::string> kAlu = {
        {"ADD", "Add {} to A"},        {"ADC", "Add {} and the carry to A"},
        {"SUB", "Subtract {} from A"}, {"SBC", "Subtract {} and the carry from A"},
        {"AND", "AND A with {}"},      {"XOR", "Exclusive-OR A with {}"},
        {"OR", "OR A with {}"},        {"CP", "Compare A with {}"}};
    static const std::map<std::string, std::string> kShifts = {
        {"RLC", "Rotate {} left; bit 7"},
        {"RRC", "Rotate {} right; bit 0"},
        {"RL", "Rotate {} left through"},
        {"RR", "Rotate {} right through"},
        {"SLA", "Shift {} left"},
        {"SRA", "Shift {} right; bit 0 goes to the carry, bit 7 keeps"},
        {"SRL", "Shift {} right; bit 0 goes to the carry, bit 7 becomes 0"},
        {"SWAP", "Swap the upper and lower four bits of {}"}};
    const auto fill = [](std::string text, const std::string& operand) {
        return text.replace(text.find("{}"), 2, Spoken(operand));
    };
    const std::vector<std::string>& o = m.operands;
    if (m.operation == "LD" && o.size() == 2 && kRegisters.count(o[0]) && kRegisters.count(o[1])) {
        return "Copy " + Spoken(o[1]) + " into " + Spoken(o[0]) + ".";
    }
    if (m.operation == "LD" && o.size() == 2 && kRegisters.count(o[0]) && o[1] == "n") {
        return "Load " + Spoken(o[0]) + " with the immediate byte n.";
    }
    if (kAlu.count(m.operation) && o.size() == 2 && o[0] == "A") {
        return fill(kAlu.at(m.operation), o[1] == "n" ? "the immediate byte n" : o[1]);
    }
    if ((m.operation == "INC" || m.operation == "DEC") && o.size() == 1) {
        return (m.operation == "INC" ? "Add 1 to " : "Subtract 1 from ") + Spoken(o[0]);
    }
    if (kShifts.count(m.operation) && o.size() == 1) {
        return fill(kShifts.at(m.operation), o[0]);
    }
    if ((m.operation == "BIT" || m.operation == "RES" || m.operation == "SET") && o.size() == 2) {
        const std::string verb = m.operation == "BIT"   ? "Test"
                                 : m.operation == "RES" ? "Reset"
                                                        : "Set";
        return verb + " bit " + o[0] + " of " + Spoken(o[1]);
    }
    if ((m.operation == "JR" || m.operation == "JP" || m.operation == "CALL" ||
         m.operation == "RET") &&
        !o.empty() && kConditions.count(o[0])) {
        const std::string what = m.operation == "JR"     ? "Jump relative by e"
                                 : m.operation == "JP"   ? "Jump to nn"
                                 : m.operation == "CALL" ? "Call the subroutine at nn"
                                                         : "Return from a subroutine";
        return what + " if " + kConditions.at(o[0]) + ";";
    }
    if (m.operation == "RST") {
        return "Call the subroutine at address $00" + o.at(0).substr(1) + ".";
    }
    return {};
}

// Each family's description names the operands that its mnemonic does, in their roles, so that
// a row edited by hand keeps its words in step with its mnemonic.
TEST(GameBoyCatalogue, EveryDescriptionNamesTheOperandsOfItsMnemonic) {
    int checked = 0;
    for (const Row& row : InstructionRows()) {
        const std::string opening = DescriptionOpening(SplitMnemonic(row.Bare()));
        if (!opening.empty()) {
            ++checked;
            EXPECT_TRUE(row.description.starts_with(opening))
                << row.Name() << ": \"" << row.description << "\" does not begin \"" << opening
                << "\"";
        }
    }
    EXPECT_GT(checked, 400);
}

// The unit is M-cycles, and the descriptions that speak of timing say so.
TEST(GameBoyCatalogue, DescriptionsOfTimingSayMCycles) {
    for (const Row& row : GameBoyRows()) {
        if (row.CycleCounts().size() == 2 || row.Bare() == "HALT" || row.Bare() == "STOP") {
            EXPECT_NE(row.description.find("M-cycle"), std::string::npos) << row.Name();
        }
        EXPECT_EQ(row.description.find("T-state"), std::string::npos) << row.Name();
    }
}

// Filtering through the request the program builds, as a Game Boy programmer types.
TEST(GameBoyCatalogue, FiltersFindEachSpelling) {
    const struct {
        FilterSet filters;
        std::set<std::string> listed;  // "opcode mnem"
    } cases[] = {
        {{"LDH", "", ""},
         {"E0 n LDH [n],A*", "E0 n LDH (n),A*", "F0 n LDH A,[n]*", "F0 n LDH A,(n)*",
          "E2 LDH [C],A*", "E2 LDH (C),A*", "F2 LDH A,[C]*", "F2 LDH A,(C)*", "F8 e LDHL SP,e*"}},
        {{"LD [HL+", "", ""}, {"22 LD [HL+],A*"}},
        {{"LDI ", "", ""},
         {"22 LDI [HL],A*", "22 LDI (HL),A*", "2A LDI A,[HL]*", "2A LDI A,(HL)*"}},
        {{"LD A,(HL", "", ""},
         {"7E LD A,(HL)", "2A LD A,(HL+)*", "3A LD A,(HL-)*", "2A LD A,(HLI)*", "3A LD A,(HLD)*"}},
        {{"LD [$FF00+", "", ""}, {"E0 n LD [$FF00+n],A*", "E2 LD [$FF00+C],A*"}},
        {{"LD A,($FF", "", ""}, {"F0 n LD A,($FF00+n)*", "F2 LD A,($FF00+C)*"}},
        {{"XOR A", "", ""},
         {"AF XOR A", "AF XOR A,A", "A8 XOR A,B", "A9 XOR A,C", "AA XOR A,D", "AB XOR A,E",
          "AC XOR A,H", "AD XOR A,L", "AE XOR A,[HL]", "AE XOR A,(HL)", "EE n XOR A,n"}},
        {{"", "F8", ""}, {"F8 e LD HL,SP+e*", "F8 e LDHL SP,e*"}},
        {{"", "D3", ""}, {"D3 DB $D3/"}},
    };
    for (const auto& filterCase : cases) {
        SCOPED_TRACE(filterCase.filters.mnem + "|" + filterCase.filters.opcode);
        std::set<std::string> listed;
        for (const Row& row : ReadRows(ShippedCatalogueIn("gameboy").database,
                                       BuildFilterQuery(filterCase.filters))) {
            listed.insert(row.opcode + " " + row.mnem);
        }
        EXPECT_EQ(listed, filterCase.listed);
    }
}

// The source reads against the opcode tables: the base table in opcode order, then the CB table.
TEST(GameBoyCatalogue, SourceIsInOpcodeOrder) {
    std::pair<bool, int> previous(false, -1);
    for (const SourceLine& line : ReadSource(ShippedCatalogueIn("gameboy").sources.front())) {
        ASSERT_GE(line.fields.size(), 5u) << "line " << line.number;
        Row row;
        row.opcode = line.fields[4];
        const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
        const std::pair<bool, int> here(bytes.front() == 0xCB,
                                        bytes.front() == 0xCB ? bytes.at(1) : bytes.front());
        EXPECT_LT(previous, here) << "line " << line.number << ": " << row.opcode;
        previous = here;
    }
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

TEST(GameBoyCatalogue, EveryRowAgreesWithBinutilsGbz80) {
    const fixtures::ScopedWorkingFolder folder;
    ReportDisagreements("gameboy", "binutils",
                        CheckSm83RowsWithBinutils(GameBoyRows(), folder.path()));
    for (const std::string& line : Sm83SpellingsUnknownToBinutils(GameBoyRows())) {
        std::cout << "[ info     ] not known to binutils: " << line << '\n';
    }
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
    {"a restart's vector", "update z80 set mnem = 'RST $30' where opcode = 'FF'", "opcode = 'FF'",
     "opcode FF RST $30: effect: the core did otherwise than the description says"},
    {"PUSH BC at the opcode of PUSH DE", "update z80 set opcode = 'D5' where mnem = 'PUSH BC'",
     "mnem = 'PUSH BC'", "opcode D5 PUSH BC: effect: the core did otherwise"},
    {"LD [HL+],A read as LD [HL-],A", "update z80 set opcode = '32' where mnem = 'LD [HL+],A*'",
     "mnem = 'LD [HL+],A*'",
     "opcode 32 LD [HL+],A*: effect: the core did otherwise than the description says"},
};

TEST(GameBoyCatalogue, TheBinutilsCheckReportsEachPlantedError) {
    const struct {
        const char* name;
        const char* update;
        const char* row;
        const char* reported;
    } planted[] = {
        {"an opcode byte", "update z80 set opcode = '42' where opcode = '41'", "mnem = 'LD B,C'",
         "opcode 42 LD B,C: mnem LD B,C: 42 disassembles to \"ld b,d\""},
        {"a mnemonic", "update z80 set mnem = 'LD [HL-],A*' where mnem = 'LD [HL+],A*'",
         "mnem = 'LD [HL-],A*'", "opcode 22 LD [HL-],A*: mnem LD [HL-],A*: 22 disassembles to"},
        {"a spelling of another opcode", "update z80 set opcode = '32' where mnem = 'LDI [HL],A*'",
         "mnem = 'LDI [HL],A*'",
         "opcode 32 LDI [HL],A*: mnem LDI [HL],A* assembles (gbz80) as \"ldi (hl),a\" to 22, not "
         "to the opcode 32"},
        {"a length", "update z80 set opcode = 'F2 n', bytes = 2 where mnem = 'LDH A,[C]*'",
         "mnem = 'LDH A,[C]*'", "opcode F2 n LDH A,[C]*: bytes 2: objdump (gbz80) reads 1"},
    };
    const fixtures::ScopedWorkingFolder folder;
    for (const auto& error : planted) {
        SCOPED_TRACE(error.name);
        const std::vector<Row> rows = PlantedRows(ShippedCatalogueIn("gameboy").database,
                                                  folder.path(), error.update, error.row);
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(Reports(CheckSm83RowsWithBinutils(rows, folder.path()), error.reported));
    }
}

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
