// The turbo R catalogue's R800 rows: the counts that were measured on a real turbo R held to
// those measurements, every row run on openMSX's R800, binutils' R800 dialect, and the MSX
// Assembly Page's "R800 + wait" column as the peer that MSX programmers read.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "known_faults.h"
#include "planted_errors.h"
#include "program_folder.h"
#include "r800/openmsx_r800.h"
#include "r800/r800_check.h"
#include "shared/binutils_check.h"
#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shared/text.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kSeed = 0x7B800;

std::map<std::string, Row> TurboRRowsByOpcode() {
    std::map<std::string, Row> rows;
    for (Row& row : ReadRows(ShippedCatalogueIn("turbor").database)) {
        rows.emplace(row.opcode, std::move(row));
    }
    return rows;
}

// A count measured on a real turbo R with the E6h timer or a 3.58 MHz counter cartridge, as
// openMSX's doc/internal reports it, turned into the catalogue's convention: the page break that
// an instruction forces on the next fetch is its own, the clock that a CALL or RST adds to a
// following instruction that is not RET or a one-byte POP is not.
struct Measured {
    const char* opcode;
    const char* cyc;
    const char* where;  // the document and the test in it
};

const Measured kMeasured[] = {
    {"00", "1", "r800test.txt: nop, cpl, daa, ccf, scf, exx, ex af,af', ld sp,hl, rrca: 1 [f]"},
    {"09", "1", "r800test.txt: add hl,bc 1 [f]"},
    {"2F", "1", "r800test.txt: cpl 1"},
    {"27", "1", "r800test.txt: daa, as cpl"},
    {"3F", "1", "r800test.txt: ccf, as cpl"},
    {"37", "1", "r800test.txt: scf, as cpl"},
    {"D9", "1", "r800test.txt: exx, as cpl"},
    {"08", "1", "r800test.txt: ex af,af', as cpl"},
    {"F9", "1", "r800test.txt: ld sp,hl, as cpl"},
    {"0F", "1", "r800test.txt: rrca, as cpl"},
    {"3C", "1", "r800test.txt: inc a 1 [f]"},
    {"ED 44", "2", "r800test.txt: neg 2 [ff]"},
    {"ED 57", "2", "r800test.txt: ld a,i, as neg"},
    {"ED 5F", "2", "r800test.txt: ld a,r, as neg"},
    {"ED 47", "2", "r800test.txt: ld i,a, as neg"},
    {"ED 4F", "2", "r800test.txt: ld r,a, as neg"},
    {"ED 46", "3", "r800test.txt: im 0 3 [ffx]"},
    {"ED 56", "3", "r800test.txt: im 1 3 [ffx]"},
    {"ED 5E", "3", "r800test.txt: im 2 3 [ffx]"},
    {"F3", "2", "r800test.txt: di 2 [fx]"},
    {"FB", "1", "r800test.txt: ei 1 [f]"},
    {"DD 7C", "2", "r800test.txt: ld a,ixh 2 [ff]"},
    {"ED C3", "36", "r800test.txt: muluw hl,bc 36 [ffx34]"},
    {"ED C1", "14", "r800test.txt: mulub a,b 14 [ffx12]"},
    {"32 n n", "6", "r800test.txt: ld (#d000),a 6 [FffW]"},
    {"3A n n", "6", "r800test.txt: ld a,(#d000) 6 [FffR]"},
    {"7E", "4", "r800test.txt: ld a,(hl) 4 [FR]"},
    {"77", "4", "r800test.txt: ld (hl),a ; add hl,bc 3 + 2 [fW F]: 4 with the page break"},
    {"DD 7E d", "7", "r800test.txt: ld r,(ix+o) 7 [FffxR]"},
    {"DD 77 d", "7", "r800test.txt: ld (ix+o),r 7 [FffxW]"},
    {"DD 36 d n", "7", "r800test.txt: ld (ix+o),n 7 [FfffW]"},
    {"CB 47", "2", "r800test.txt: bit 0,a 2 [ff]"},
    {"CB 46", "5", "r800test.txt: bit 0,(hl) 5 [FfR]"},
    {"DD CB d 46", "7", "r800test.txt: bit 0,(ix+o) 7 [FfffR]"},
    {"22 n n", "7", "r800test.txt: ld (#d000),hl 7 [FffWw]"},
    {"2A n n", "7", "r800test.txt: ld hl,(#d000) 7 [FffRr]"},
    {"E5", "6", "r800test.txt: push hl ; pop hl 6 + 5 [FxWw FRr]"},
    {"E1", "5", "r800test.txt: push hl ; pop hl 6 + 5"},
    {"34", "7", "r800test.txt: inc (hl) 7 [FRxW]"},
    {"DD 34 d", "10", "r800test.txt: inc (ix+o) 10 [FffxRxW]"},
    {"CB 87", "2", "r800test.txt: res 0,a 2 [ff]"},
    {"CB 86", "8", "r800test.txt: res 0,(hl) 8 [FfRxW]"},
    {"DD CB d 86", "10", "r800test.txt: res 0,(ix+o) 10 [FfffRxW]"},
    {"ED 6F", "8", "r800test.txt: rld 8 [FfRxW]"},
    {"ED B0", "7/7", "r800test.txt: ldir 7 a round [FfRW], no extra clock to repeat"},
    {"E3", "7", "r800test.txt: ex (sp),hl 7 [FRrww]"},
    {"DD E3", "8", "r800test.txt: ex (sp),ix 8 [FfRrww]"},
    {"18 e", "3", "r800test.txt: jr $+2 3 [ffx]"},
    {"28 e", "3/2", "r800test.txt: jr z,$+2 3 taken [ffx], 2 not [ff]"},
    {"10 e", "3/2", "r800test.txt: djnz $+2 3 [ffx]; djnz $ ; inc b 2 when it falls through"},
    {"C3 n n", "5", "r800test.txt: jp $+3 5 [Fffx]"},
    {"CA n n", "5/3", "r800test.txt: jp z,$+3 5 taken [Fffx], 3 not [fff]"},
    {"E9", "3", "r800test.txt: add hl,bc ; jp (hl) 4 [F fx]: 1 + 3"},
    {"CD n n", "7", "r800test.txt: call $+3 ; pop hl 7 + 5 [FffWw FRr]"},
    {"CC n n", "7/3", "r800test.txt: call z,$+3 7 + 5 taken, 3 not [fff]"},
    {"C9", "5", "r800test.txt: add hl,bc ; push hl ; ret 12 [F fxWw FRr]: 1 + 6 + 5"},
    {"C8", "5/1", "r800test.txt: ret z 5 taken (as ret), 1 not [f]"},
    {"DB n", "10", "r800test.txt: in a,(0) 10 [ffI8]"},
    {"D3 n", "10",
     "r800test.txt: out (0),a 10 [ffI8]; turbor-vdp-io.txt: 9 or 10 with the alignment"},
    {"ED 4D", "7", "r800-call.txt: e) call, reti 15 = 7 + 8, the 8 with the clock after CALL"},
    {"C7", "6", "r800-call.txt: q) rst, ret 11 = 6 + 5"},
    {"DD E1", "6", "r800-call.txt: j) call, pop ix 14 = 7 + 7, the 7 with the clock after CALL"},
};

TEST(TurboRCatalogue, MeasuredCountsAreTheTurboRsMeasurements) {
    const std::map<std::string, Row> rows = TurboRRowsByOpcode();
    for (const Measured& measured : kMeasured) {
        SCOPED_TRACE(measured.where);
        const auto row = rows.find(measured.opcode);
        ASSERT_NE(row, rows.end()) << measured.opcode;
        EXPECT_EQ(row->second.cyc, measured.cyc) << row->second.Name();
    }
}

// Where openMSX's R800 disagrees with the catalogue, the turbo R's measurement holds.
const std::vector<KnownFault> kOpenMsxFaults = {
    {"opcode ED 4D RETI*: cyc 7: the runs took 6 clocks",
     "openMSX counts RETI as RET plus one clock (CC_RETN, marked \"TODO check\"); on a turbo R "
     "CALL followed by RETI takes 15, 7 + 8 (r800-call.txt, e), where the 8 holds the clock "
     "that a CALL adds to an instruction other than RET or a one-byte POP"},
    {"opcode ED 45 RETN*: cyc 7: the runs took 6 clocks", "as RETI, which openMSX runs alike"},
    {"opcode ED 55 RETN/: cyc 7: the runs took 6 clocks", "as RETN"},
    {"opcode ED 5D RETN/: cyc 7: the runs took 6 clocks", "as RETN"},
    {"opcode ED 65 RETN/: cyc 7: the runs took 6 clocks", "as RETN"},
    {"opcode ED 6D RETN/: cyc 7: the runs took 6 clocks", "as RETN"},
    {"opcode ED 75 RETN/: cyc 7: the runs took 6 clocks", "as RETN"},
    {"opcode ED 7D RETN/: cyc 7: the runs took 6 clocks", "as RETN"},
};

TEST(TurboRCatalogue, EveryRowRunsOnOpenMsxAsItsCellsSay) {
    const fixtures::ScopedWorkingFolder folder;
    const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("turbor").database);
    ASSERT_FALSE(rows.empty());
    ExpectOnlyKnownFaults("turbor", "openMSX",
                          CheckRowsOnOpenMsxR800(
                              rows, kSeed, 16, InProgramFolder(KESTRINE_R800_BENCH), folder.path()),
                          kOpenMsxFaults);
}

// The opcodes that a line of the MSX Assembly Page stands for, in the catalogue's notation: its
// pattern token ("88+r", "46+8*b", "04+8*p") taken over the registers or bit numbers it covers.
std::vector<std::string> PageOpcodes(const std::string& instruction, const std::string& opcode) {
    const bool relative = instruction.starts_with("JR") || instruction.starts_with("DJNZ");
    // In ADD A,IXp and its relatives p is IXH or IXL; in LD IXh,p any register but H and L.
    const bool halvesOnly = instruction.find("IXp") != std::string::npos ||
                            instruction.find("IYq") != std::string::npos;
    const std::vector<int> registers = {0, 1, 2, 3, 4, 5, 7};
    std::vector<std::string> before, after;
    std::string pattern;
    for (const std::string& token : Words(opcode)) {
        const std::string ours = token == "nn"  ? "n"
                                 : token == "o" ? (relative ? "e" : "d")
                                                : token;
        (token.find('+') != std::string::npos ? pattern
         : pattern.empty()                    ? before.emplace_back()
                                              : after.emplace_back()) = ours;
    }
    std::vector<int> addends{0};
    if (!pattern.empty()) {
        const std::string kind = pattern.substr(3);
        const std::vector<int> used =
            kind.find('p') != std::string::npos || kind.find('q') != std::string::npos
                ? (halvesOnly ? std::vector<int>{4, 5} : registers)
                : registers;
        addends.clear();
        if (kind == "r" || kind == "p" || kind == "q") {
            addends = used;
        } else if (kind == "8*r" || kind == "8*p" || kind == "8*q") {
            for (const int r : kind == "8*r" ? registers : std::vector<int>{4, 5}) {
                addends.push_back(8 * r);
            }
        } else {
            for (int bit = 0; bit < 8; ++bit) {
                for (const int r : kind == "8*b+r" ? registers : std::vector<int>{0}) {
                    addends.push_back(8 * bit + r);
                }
            }
        }
    }
    std::vector<std::string> opcodes;
    for (const int addend : addends) {
        std::vector<std::string> tokens = before;
        if (!pattern.empty()) {
            tokens.push_back(Hex(std::stoi(pattern.substr(0, 2), nullptr, 16) + addend));
        }
        tokens.insert(tokens.end(), after.begin(), after.end());
        std::string text;
        for (const std::string& token : tokens) {
            text += (text.empty() ? "" : " ") + token;
        }
        opcodes.push_back(text);
    }
    return opcodes;
}

// Where the catalogue differs from the page's "R800 + wait" column, and why.
struct PageDifference {
    std::vector<std::string> opcodes;
    const char* why;
};

const PageDifference kPageDifferences[] = {
    {{"CD n n", "C4 n n", "CC n n", "D4 n n", "DC n n", "E4 n n", "EC n n", "F4 n n", "FC n n"},
     "the page's 8/7 counts the clock that a CALL adds to a following instruction other than RET "
     "or a one-byte POP (its note 2, r800-call.txt); the catalogue gives the CALL's 7 and says in "
     "the row that the next instruction takes 1 more"},
    {{"C7", "CF", "D7", "DF", "E7", "EF", "F7", "FF"},
     "as CALL: the page's 6/7, the catalogue's 6"},
    {{"DB n", "D3 n", "ED 40", "ED 48", "ED 50", "ED 58", "ED 60", "ED 68", "ED 70", "ED 78",
      "ED 41", "ED 49", "ED 51", "ED 59", "ED 61", "ED 69", "ED 79"},
     "the page gives both alignments to the I/O bus, 10/9; the catalogue the count with the "
     "alignment clock, 10, and the row says that it takes 1 less on an even clock"},
    {{"ED A2", "ED AA", "ED A3", "ED AB", "ED B2", "ED BA", "ED B3", "ED BB"},
     "no measurement on a turbo R is published (r800test.txt lists INI and OUTI as still to do); "
     "the catalogue follows openMSX's model, 13 with the alignment clock (two fetches, the "
     "alignment, the I/O access, the memory access, the page break it forces), one more than "
     "the page's 12/11"},
    {{"ED B0", "ED B8"},
     "the page leaves the repeat open (?/7); the turbo R's measurement of LDIR (r800test.txt) "
     "shows 7 a round, no extra clock to repeat"},
    {{"ED B1", "ED B9"},
     "no measurement is published; the page gives ?/8, openMSX's model 7 to repeat and CPI's 6 "
     "for the last round, which the catalogue follows"},
    {{"76"},
     "no measurement is published; the page gives 2, openMSX's model 1 (a halted R800 "
     "repeats it), which the catalogue follows"},
    {{"ED E1", "ED E9", "ED F9"},
     "the page's MULUB A,r takes every register; the R800 sources document B, C, D and E only, "
     "openMSX passes over ED E1, E9 and F9, and the catalogue has no row for them"},
};

TEST(TurboRCatalogue, DiffersFromTheMsxAssemblyPageOnlyWhereListed) {
    const std::map<std::string, Row> rows = TurboRRowsByOpcode();
    std::map<std::string, const PageDifference*> listed;
    for (const PageDifference& difference : kPageDifferences) {
        for (const std::string& opcode : difference.opcodes) {
            listed.emplace(opcode, &difference);
        }
    }
    std::set<std::string> differing;
    for (const SourceLine& line : ReadSource(InProgramFolder(KESTRINE_MSX_ASSEMBLY_PAGE))) {
        ASSERT_EQ(line.fields.size(), 3u) << "line " << line.number;
        for (const std::string& opcode : PageOpcodes(line.fields[0], line.fields[1])) {
            const auto row = rows.find(opcode);
            const bool same = row != rows.end() && row->second.cyc == line.fields[2];
            if (!same) {
                differing.insert(opcode);
            }
            EXPECT_EQ(same, !listed.contains(opcode))
                << "page line " << line.number << " " << line.fields[0] << " (" << opcode
                << "): the page's " << line.fields[2] << ", the catalogue's "
                << (row == rows.end() ? "none" : row->second.cyc);
        }
    }
    for (const auto& [opcode, difference] : listed) {
        EXPECT_TRUE(differing.contains(opcode)) << opcode << " is on no line of the page";
    }
}

// binutils' R800 dialect encodes MULUB A,r at ED C5+8*r (the Z80's ED C5 and its relatives are
// no instruction there), and so neither assembles nor disassembles the opcodes that the R800 runs:
// ED C1+8*r, as openMSX's R800 core decodes them, as the MSX Assembly Page lists them (ED C1+8*r)
// and as the turbo R's measurements ran them (mulub a,b, 14 clocks, in r800test.txt).
const std::vector<KnownFault> kBinutilsR800Faults = {
    {"opcode ED C1 MULUB A,B*: mnem MULUB A,B*: ED C1 disassembles to \"defb 0xed, 0xc1\"",
     "binutils reads ED C5 as MULUB A,B"},
    {"opcode ED C9 MULUB A,C*: mnem MULUB A,C*: ED C9 disassembles to \"defb 0xed, 0xc9\"",
     "binutils reads ED CD as MULUB A,C"},
    {"opcode ED D1 MULUB A,D*: mnem MULUB A,D*: ED D1 disassembles to \"defb 0xed, 0xd1\"",
     "binutils reads ED D5 as MULUB A,D"},
    {"opcode ED D9 MULUB A,E*: mnem MULUB A,E*: ED D9 disassembles to \"defb 0xed, 0xd9\"",
     "binutils reads ED DD as MULUB A,E"},
    {"opcode ED C1 MULUB A,B*: mnem MULUB A,B* assembles (r800) as \"MULUB A,B\" to ED C5",
     "binutils writes MULUB A,r at ED C5+8*r"},
    {"opcode ED C9 MULUB A,C*: mnem MULUB A,C* assembles (r800) as \"MULUB A,C\" to ED CD",
     "as MULUB A,B"},
    {"opcode ED D1 MULUB A,D*: mnem MULUB A,D* assembles (r800) as \"MULUB A,D\" to ED D5",
     "as MULUB A,B"},
    {"opcode ED D9 MULUB A,E*: mnem MULUB A,E* assembles (r800) as \"MULUB A,E\" to ED DD",
     "as MULUB A,B"},
};

// The documented rows and the multiplier through binutils' R800 dialect (-march=r800, -m r800).
// The undocumented rows go through z80-full with every catalogue's Z80 rows: the R800 dialect
// refuses SLL, OUT (C),0 and the indexed forms that copy their result into a register.
TEST(TurboRCatalogue, DocumentedRowsAndTheMultiplierAgreeWithBinutilsR800) {
    CpuModel r800 = TurboR();
    r800.dialects = {{" *R", "r800", "r800"}};
    const fixtures::ScopedWorkingFolder folder;
    ExpectOnlyKnownFaults(
        "turbor", "binutils (r800)",
        CheckRowsWithBinutils(ReadRows(ShippedCatalogueIn("turbor").database), r800, folder.path()),
        kBinutilsR800Faults);
}

// What the multiplier's descriptions say of the register forms without a row: openMSX passes over
// ED E1, E9, F9 (MULUB A,H, A,L, A,A by the pattern) and ED D3, E3 (MULUW HL,DE, HL,HL), two
// bytes that change no register.
TEST(TurboRCatalogue, OpenMsxPassesOverTheMultipliersOtherForms) {
    const std::vector<std::uint8_t> seconds = {0xE1, 0xE9, 0xF9, 0xD3, 0xE3};
    std::vector<R800Case> cases;
    for (const std::uint8_t second : seconds) {
        R800Case c;
        c.registers.af = 0x3500, c.registers.bc = 0x1234, c.registers.de = 0x5678;
        c.registers.hl = 0x9ABC, c.registers.sp = 0xC010, c.registers.pc = 0x8082;
        c.code = {0xED, second};
        cases.push_back(c);
    }
    const fixtures::ScopedWorkingFolder folder;
    const std::vector<R800Run> runs =
        RunOnOpenMsxR800(cases, InProgramFolder(KESTRINE_R800_BENCH), folder.path());
    ASSERT_EQ(runs.size(), cases.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("ED " + Hex(seconds[i]));
        Registers expected = cases[i].registers;
        expected.pc = 0x8084;
        expected.r = runs[i].after.r;
        EXPECT_EQ(runs[i].after.Text(), expected.Text());
    }
}

// Errors planted in a copy of the catalogue, each in a cell that the openMSX check must find wrong:
// counts a programmer would get wrong (the page break left out, the clock after CALL counted in,
// the aligned I/O count), the Z80's flags where the R800 sets its own, a multiplier's register,
// a length.
TEST(TurboRCatalogue, TheOpenMsxCheckReportsErrorsPlantedInACopy) {
    const struct {
        const char* opcode;
        const char* update;
        const char* reported;
    } kPlanted[] = {
        {"ED C1", "cyc = '13'", "opcode ED C1 MULUB A,B*: cyc 13: the runs took 14 clocks"},
        {"7E", "cyc = '3'", "opcode 7E LD A,(HL): cyc 3: the runs took 4 clocks"},
        {"E5", "cyc = '5'", "opcode E5 PUSH HL: cyc 5: the runs took 6 clocks"},
        {"CD n n", "cyc = '8'", "opcode CD n n CALL nn: cyc 8: the runs took 7 clocks"},
        {"D3 n", "cyc = '9'", "opcode D3 n OUT (n),A: cyc 9: the runs took 9 to 10 clocks"},
        {"20 e", "cyc = '3/3'", "opcode 20 e JR NZ,e*: cyc 3/3: the runs that fell through took 2"},
        {"CB 47", "flags = '-0*1*0'", "opcode CB 47 BIT 0,A*: flags -0*1*0, P/V '*'"},
        {"ED A2", "flags = '**P***'", "opcode ED A2 INI*: flags **P***, C '*'"},
        {"3F", "flags = '*0-*--'", "opcode 3F CCF: flags *0-*--, H '*'"},
        {"CB 30", "flags = '*0P00*'", "opcode CB 30 SLL B/: flags *0P00*, Z '0'"},
        {"ED C9", "mnem = 'MULUB A,B*'", "opcode ED C9 MULUB A,B*: effect: HL is"},
        {"00", "bytes = 2", "opcode 00 NOP: bytes 2: PC moved 1 in every run"},
        {"DD CB d 00", "mnem = 'RLC (IX+d),C/'", "opcode DD CB d 00 RLC (IX+d),C/: effect: C is"},
    };
    const fixtures::ScopedWorkingFolder folder;
    std::string update, planted;
    for (const auto& plant : kPlanted) {
        update += std::string(update.empty() ? "" : "; ") + "update z80 set " + plant.update +
                  " where opcode = '" + plant.opcode + "'";
        planted += std::string(planted.empty() ? "'" : ", '") + plant.opcode + "'";
    }
    const std::vector<Row> rows = PlantedRows(ShippedCatalogueIn("turbor").database, folder.path(),
                                              update, "opcode in (" + planted + ")");
    ASSERT_EQ(rows.size(), std::size(kPlanted));
    const std::vector<std::string> failures = CheckRowsOnOpenMsxR800(
        rows, kSeed, 16, InProgramFolder(KESTRINE_R800_BENCH), folder.path());
    for (const auto& plant : kPlanted) {
        EXPECT_TRUE(Reports(failures, plant.reported));
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
