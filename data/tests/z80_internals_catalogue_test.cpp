// The internals catalogue's hidden state of every row, F bits 5 and 3, WZ and the NMOS parts'
// differences, held to z80ex, which computes the first and keeps the second internally; and the
// errors planted in its notation and in its facts that the check reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "known_faults.h"
#include "planted_errors.h"
#include "shared/catalogue_rows.h"
#include "shipped_catalogues.h"
#include "z80_internals/hidden_state.h"
#include "z80_internals/internals_check.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kInternalsSeed = 0x3A5B;

const std::string& InternalsDatabase() {
    return ShippedCatalogueIn("z80-internals").database;
}

// Where z80ex and the catalogue disagree, z80ex is at fault: it has no Q, its repeating block
// instructions repeat the last round, and its IN r,(C) reads BC after the read. Each names the
// document the row rests on (data/README.md, "The Z80 internals catalogue").
const std::vector<KnownFault> kZ80exFaults = {
    {"opcode 37 SCF: F53 A|(F&~Q) with Q 0",
     "z80ex has no Q: it takes bits 5 and 3 from A alone, as after an instruction that wrote the "
     "flags; after one that did not (here LD A,(nn)) a Zilog Z80 ORs them into F's (Rak 2012)"},
    {"opcode 3F CCF: F53 A|(F&~Q) with Q 0", "as SCF (Rak 2012)"},
    {"opcode ED 40 IN B,(C)*: WZ BC+1",
     "z80ex computes BC+1 from B as the read left it; WZ is BC+1 before (MEMPTR 2006)"},
    {"opcode ED 48 IN C,(C)*: WZ BC+1", "as IN B,(C): from C as the read left it"},
    {"opcode ED B0 LDIR*: repeat F53 PCh",
     "z80ex gives a repeating round the last round's bits 5 and 3; the chip takes them from "
     "the high byte of PC (Banks 2018)"},
    {"opcode ED B8 LDDR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED B1 CPIR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED B9 CPDR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED B2 INIR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED BA INDR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED B3 OTIR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED BB OTDR*: repeat F53 PCh", "as LDIR (Banks 2018)"},
    {"opcode ED B2 INIR*: repeat H, P/V",
     "z80ex gives a repeating round the last round's H and P/V; the chip changes them by the "
     "carry, N and B (Banks 2018)"},
    {"opcode ED BA INDR*: repeat H, P/V", "as INIR (Banks 2018)"},
    {"opcode ED B3 OTIR*: repeat H, P/V", "as INIR (Banks 2018)"},
    {"opcode ED BB OTDR*: repeat H, P/V", "as INIR (Banks 2018)"},
    {"opcode ED B2 INIR*: repeat WZ PC+1",
     "z80ex sets WZ to BC+1 in a repeating round too; the chip to PC+1, as LDIR does (rofl0r "
     "2022, Sainz de Baranda 2023)"},
    {"opcode ED BA INDR*: repeat WZ PC+1", "as INIR, BC-1 (Sainz de Baranda 2023)"},
    {"opcode ED B3 OTIR*: repeat WZ PC+1", "as INIR (rofl0r 2022, Sainz de Baranda 2023)"},
    {"opcode ED BB OTDR*: repeat WZ PC+1", "as INIR, BC-1 (Sainz de Baranda 2023)"},
};

TEST(Z80InternalsCatalogue, EveryRowsHiddenStateHoldsOnZ80ex) {
    const std::vector<Row> rows = ReadRows(InternalsDatabase());
    ASSERT_GT(rows.size(), 1000u);
    ExpectOnlyKnownFaults("z80-internals", "z80ex", CheckHiddenStateOnZ80ex(rows, kInternalsSeed),
                          kZ80exFaults);
}

// The hidden-state table reads against z80.tsv line by line: the same Z80 rows in the same order.
TEST(Z80InternalsCatalogue, TheTableFollowsTheRowsOfZ80Tsv) {
    const std::vector<std::string>& sources = ShippedCatalogueIn("z80-internals").sources;
    ASSERT_EQ(sources.size(), 2u);
    std::vector<std::string> z80Opcodes, tableOpcodes;
    for (const SourceLine& line : ReadSource(sources[0])) {
        if (!line.fields[0].ends_with('+')) {
            z80Opcodes.push_back(line.fields[4]);
        }
    }
    for (const SourceLine& line : ReadSource(sources[1])) {
        tableOpcodes.push_back(line.fields[0]);
    }
    EXPECT_EQ(tableOpcodes, z80Opcodes);
}

TEST(Z80InternalsCatalogue, ReadsTheNotation) {
    std::string problem;
    const std::optional<HiddenState> state = ReadHiddenState(
        "Copy A into the byte at (nn); F53 -; WZ A:(nn+1); Q 0; NMOS and CMOS alike.", problem);
    ASSERT_TRUE(state) << problem;
    EXPECT_EQ(state->plain, "Copy A into the byte at (nn).");
    EXPECT_EQ(state->f53, "-");
    EXPECT_EQ(state->wz, "A:(nn+1)");
    EXPECT_FALSE(state->writesFlags);
    EXPECT_EQ(state->parts, "NMOS and CMOS alike");
    WzOperands operands;
    operands.a = 0x12, operands.nn = 0x07FF, operands.b = 0x20, operands.c = 0xFF;
    EXPECT_EQ(EvaluateWz("A:(nn+1)", operands), 0x1200);
    EXPECT_EQ(EvaluateWz("nn+1", operands), 0x0800);
    EXPECT_EQ(EvaluateWz("(A:n)+1", {.a = 0x12, .n = 0xFF}), 0x1300);
    EXPECT_EQ(EvaluateWz("(B-1):C+1", operands), 0x2000);
}

// Errors planted in copies of the catalogue; each must be reported by the check, naming the row
// and the claim. Young's two claims that the chip does not bear out are among them.
struct PlantedClaim {
    const char* name;
    const char* opcode;
    const char* from;  // replaced in the row's description
    const char* to;
    const char* reported;
};

const PlantedClaim kPlantedClaims[] = {
    // The notation.
    {"no hidden state", "00", "; F53 -; WZ -; Q 0", "",
     "opcode 00 NOP: the hidden state: no hidden"},
    {"clauses out of order", "80", "WZ -; Q F", "Q F; WZ -",
     "opcode 80 ADD A,B: the hidden state: the clauses are not F53, WZ and Q in that order"},
    {"unknown source of bits 5 and 3", "80", "F53 res", "F53 result",
     "opcode 80 ADD A,B: the hidden state: F53 'result' is no source"},
    {"unknown name in a WZ formula", "3A n n", "WZ nn+1", "WZ mm+1",
     "opcode 3A n n LD A,(nn): the hidden state: WZ 'mm+1': 'mm' is no name"},
    {"Q neither F nor 0", "80", "Q F", "Q set",
     "opcode 80 ADD A,B: the hidden state: Q 'set' is neither F nor 0"},
    {"unknown repeating round", "ED B0", "WZ PC+1", "WZ PC+2",
     "opcode ED B0 LDIR*: the hidden state: repeat 'F53 PCh, WZ PC+2' is no repeating round"},
    // The facts.
    {"BIT n,r from the tested bit, as Young writes", "CB 40", "F53 B", "F53 res",
     "opcode CB 40 BIT 0,B*: F53 res: a run left F bits 5,3 at"},
    {"ADD HL,BC's WZ the HL before, as Young writes", "09", "WZ HL+1", "WZ HL",
     "opcode 09 ADD HL,BC: WZ HL: the probe read WZ bits 13,11"},
    {"LD A,(nn)'s WZ nn", "3A n n", "WZ nn+1", "WZ nn",
     "opcode 3A n n LD A,(nn): WZ nn: the probe read"},
    {"LD (nn),A's WZ nn+1", "32 n n", "WZ A:(nn+1)", "WZ nn+1",
     "opcode 32 n n LD (nn),A: WZ nn+1: the probe read"},
    {"IN A,(n)'s WZ without the carry", "DB n", "WZ (A:n)+1", "WZ A:(n+1)",
     "opcode DB n IN A,(n): WZ A:(n+1): the probe read"},
    {"OUTI's WZ from B before", "ED A3", "WZ (B-1):C+1", "WZ BC+1",
     "opcode ED A3 OUTI*: WZ BC+1: the probe read"},
    {"CPD's WZ counting up", "ED A9", "WZ WZ-1", "WZ WZ+1",
     "opcode ED A9 CPD*: WZ WZ+1: the probe read"},
    {"BIT 0,(IX+d)'s WZ without d", "DD CB d 46", "WZ IX+d", "WZ IX",
     "opcode DD CB d 46 BIT 0,(IX+d)*: WZ IX: the probe read"},
    {"JR e leaving WZ", "18 e", "WZ target", "WZ -", "opcode 18 e JR e*: WZ -: the probe read"},
    {"CP n's bits from the result", "FE n", "F53 n", "F53 res",
     "opcode FE n CP n: F53 res: a run left F bits 5,3 at"},
    {"LDI's bits 5 and 3 swapped", "ED A0", "F53 (A+t) bits 1,3", "F53 (A-t-H) bits 1,3",
     "opcode ED A0 LDI*: F53 (A-t-H) bits 1,3: a run left"},
    {"SCF leaving bits 5 and 3", "37", "F53 A|(F&~Q)", "F53 -", "opcode 37 SCF: F53 -: a run left"},
    {"NOP writing the flags", "00", "Q 0", "Q F", "opcode 00 NOP: Q F: no run changed F"},
    {"ADD A,B writing no flags", "80", "Q F", "Q 0", "opcode 80 ADD A,B: Q 0: a run changed F"},
    {"OUT (C),0 writing FF on NMOS", "ED 71", "NMOS writes 00, CMOS writes FF",
     "NMOS writes FF, CMOS writes 00",
     "opcode ED 71 OUT (C),0/: parts: NMOS writes FF: z80ex wrote 00"},
    {"LD A,I keeping IFF2 when interrupted", "ED 57", "NMOS: P/V 0 if an interrupt is accepted",
     "NMOS: P/V IFF2 if an interrupt is accepted",
     "opcode ED 57 LD A,I*: parts: NMOS: P/V IFF2 if an interrupt is accepted at its end: z80ex "
     "left P/V 0"},
    {"ADD IX,BC's bits from H", "DD 09", "F53 IXH", "F53 H",
     "opcode DD 09 ADD IX,BC*: F53 H: a run left"},
};

TEST(Z80InternalsCatalogue, ReportsAnErrorPlantedInTheNotationOrTheFacts) {
    const fixtures::ScopedWorkingFolder folder;
    for (const PlantedClaim& planted : kPlantedClaims) {
        SCOPED_TRACE(planted.name);
        const std::string update =
            std::string("update z80 set description = replace(description, '") + planted.from +
            "', '" + planted.to + "') where opcode = '" + planted.opcode +
            "' and mnem not like '%+'";
        const std::vector<Row> rows =
            PlantedRows(InternalsDatabase(), folder.path(), update,
                        std::string("opcode = '") + planted.opcode + "' and mnem not like '%+'");
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_NE(rows[0].description.find(planted.to), std::string::npos) << rows[0].description;
        EXPECT_TRUE(Reports(CheckHiddenStateOnZ80ex(rows, kInternalsSeed), planted.reported));
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
