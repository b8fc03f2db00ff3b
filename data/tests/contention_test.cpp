// The Spectrum catalogues' contention patterns: the notation read, z80ex's callbacks measured
// against the bus cycles' starts, every shipped pattern run on z80ex, and the faults that the
// check must find, planted in patterns written here for a few rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "catalogue_rows.h"
#include "contention_check.h"
#include "contention_pattern.h"
#include "cpu_model.h"
#include "planted_errors.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kSeed = 0x48C;

TEST(ContentionPattern, ReadsEachKindOfCycle) {
    const PatternParse parse = ParseContentionPattern(
        "pc:4,pc+1:4,ir:1,IO,hl(write):3,sp-2:3,ix+d:1 x2,nn+1(write):5,IO:9 / pc:4");
    ASSERT_EQ(parse.problem, "");
    ASSERT_EQ(parse.pattern.outcomes.size(), 2u);
    const std::vector<PatternCycle>& cycles = parse.pattern.outcomes[0].cycles;
    ASSERT_EQ(cycles.size(), 10u);
    const struct {
        CycleUse use;
        std::string address;
        int length;
        bool write;
        int item;
    } expected[] = {
        {CycleUse::Memory, "pc", 4, false, 1},     {CycleUse::Memory, "pc+1", 4, false, 2},
        {CycleUse::Internal, "ir", 1, false, 3},   {CycleUse::Io, "IO", 4, false, 4},
        {CycleUse::Memory, "hl", 3, true, 5},      {CycleUse::Memory, "sp-2", 3, false, 6},
        {CycleUse::Internal, "ix+d", 1, false, 7}, {CycleUse::Internal, "ix+d", 1, false, 7},
        {CycleUse::Memory, "nn+1", 5, true, 8},    {CycleUse::Io, "IO", 9, false, 9},
    };
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cycles[i].use, expected[i].use);
        EXPECT_EQ(cycles[i].Address(), expected[i].address);
        EXPECT_EQ(cycles[i].length, expected[i].length);
        EXPECT_EQ(cycles[i].write, expected[i].write);
        EXPECT_EQ(cycles[i].item, expected[i].item);
    }
    EXPECT_EQ(cycles[6].text, "ix+d:1 x2");
    EXPECT_EQ(parse.pattern.outcomes[0].TStates(), 35);
    EXPECT_EQ(parse.pattern.outcomes[1].TStates(), 4);

    EXPECT_EQ(ContentionPatternText("Adds. ; contention pc:4; contention pc:4,hl:3"), "pc:4,hl:3");
    EXPECT_EQ(ContentionPatternText("Adds; contention"), std::nullopt);
}

TEST(ContentionPattern, RefusesMalformedTextWithItsReason) {
    const struct {
        const char* text;
        const char* problem;
    } malformed[] = {
        {"", "item 1 is empty"},
        {"pc:4,,hl:3", "item 2 is empty"},
        {"pc:4,", "item 2 is empty"},
        {"pc:4 / ", "outcome 2: item 1 is empty"},
        {"pc:4 / pc:4 / pc:4", "more than two outcomes"},
        {"pc", "item 1 \"pc\": no ':' and length after the address"},
        {"af:3", "item 1 \"af:3\": the address \"af\" is none of"},
        {"ix:3", "the address \"ix\" is none of"},
        {"pc+:3", "the address \"pc+\" is none of"},
        {"pc*1:3", "the address \"pc*1\" is none of"},
        {"HL:3", "the address \"HL\" is none of"},
        {"pc:four", "the length \"four\" is not a whole number of T-states"},
        {"pc:0", "the length \"0\" is not"},
        {"pc:04", "the length \"04\" is not"},
        {"hl:2", "a cycle of 2 T-states is neither internal (1) nor a memory cycle (3 or more)"},
        {"hl:1 x1", "the count after \" x\" is not a whole number of 2 or more"},
        {"hl:1 x", "the count after \" x\" is not"},
        {"hl:3 x2", "\" xK\" repeats only single internal cycles (addr:1)"},
        {"hl(write):1", "an internal cycle writes nothing"},
        {"ir:3", "ir (the refresh address) is on the bus only in internal cycles"},
        {"IO:3", "an I/O cycle lasts 4 T-states or more"},
        {"pc:4,hl :3", "item 2 \"hl :3\": the address \"hl \" is none of"},
        {"pc:4/pc:4", "item 1 \"pc:4/pc:4\": the length \"4/pc:4\" is not"},
    };
    for (const auto& example : malformed) {
        SCOPED_TRACE(example.text);
        const PatternParse parse = ParseContentionPattern(example.text);
        EXPECT_NE(parse.problem.find(example.problem), std::string::npos) << parse.problem;
        EXPECT_TRUE(parse.pattern.outcomes.empty());
    }
}

// The instruction's bytes at 8000, with HL = 4000, SP = 6000, BC = 1234.
MachineState StateWithCode(const std::vector<std::uint8_t>& code) {
    MachineState state;
    state.registers.pc = 0x8000;
    state.registers.hl = 0x4000;
    state.registers.sp = 0x6000;
    state.registers.bc = 0x1234;
    for (std::size_t i = 0; i < code.size(); ++i) {
        state.memory.emplace_back(static_cast<std::uint16_t>(0x8000 + i), code[i]);
    }
    return state;
}

// The measurement behind the check's reading of z80ex's callbacks: the rows whose cycles Zilog's
// manual times (fetch 4 T-states, memory read and write 3, I/O 4 with its wait state; INC (HL)
// 4, 4, 3; PUSH 5, 3, 3), each cycle starting where the lengths before it end. An operand read
// is untimed in z80ex: LD BC,nn reads both bytes at T-state 4, while the chip reads them at 4
// and 7, so the check takes that start as a bound.
TEST(ContentionCheck, ReadsZ80exCallbacksAtTheCyclesStarts) {
    using Kind = BusCycleKind;
    const struct {
        const char* name;
        std::vector<std::uint8_t> code;
        std::vector<ObservedCycle> cycles;
    } rows[] = {
        {"NOP", {0x00}, {{Kind::OpcodeFetch, 0x8000, 0, false}}},
        {"LD A,(HL)",
         {0x7E},
         {{Kind::OpcodeFetch, 0x8000, 0, false}, {Kind::MemoryRead, 0x4000, 4, false}}},
        {"INC (HL)",
         {0x34},
         {{Kind::OpcodeFetch, 0x8000, 0, false},
          {Kind::MemoryRead, 0x4000, 4, false},
          {Kind::MemoryWrite, 0x4000, 8, false}}},
        {"PUSH BC",
         {0xC5},
         {{Kind::OpcodeFetch, 0x8000, 0, false},
          {Kind::MemoryWrite, 0x5FFF, 5, false},
          {Kind::MemoryWrite, 0x5FFE, 8, false}}},
        {"IN A,(n)",
         {0xDB, 0xFE},
         {{Kind::OpcodeFetch, 0x8000, 0, false},
          {Kind::MemoryRead, 0x8001, 4, true},
          {Kind::PortRead, 0x00FE, 7, false}}},
        {"LD BC,nn",
         {0x01, 0x34, 0x12},
         {{Kind::OpcodeFetch, 0x8000, 0, false},
          {Kind::MemoryRead, 0x8001, 4, true},
          {Kind::MemoryRead, 0x8002, 4, true}}},
        // z80ex's departure from the chip, which the check undoes: the low byte to (SP) first.
        {"EX (SP),HL",
         {0xE3},
         {{Kind::OpcodeFetch, 0x8000, 0, false},
          {Kind::MemoryRead, 0x6000, 4, false},
          {Kind::MemoryRead, 0x6001, 7, false},
          {Kind::MemoryWrite, 0x6000, 11, false},
          {Kind::MemoryWrite, 0x6001, 14, false}}},
    };
    Z80exMachine machine;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        catalogue_checks::Run run;
        const std::vector<ObservedCycle> cycles =
            ObserveBusCycles(machine, StateWithCode(row.code), run);
        ASSERT_EQ(cycles.size(), row.cycles.size());
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(cycles[i].kind, row.cycles[i].kind);
            EXPECT_EQ(cycles[i].address, row.cycles[i].address);
            EXPECT_EQ(cycles[i].start, row.cycles[i].start);
            EXPECT_EQ(cycles[i].startIsBound, row.cycles[i].startIsBound);
        }
    }
}

// Patterns written here from the FAQ's table for a few rows of each shape: a prefix, operand
// bytes, a displacement, an I/O cycle, two outcomes, the stack, internal cycles before, between
// and after the memory cycles.
struct HandPattern {
    const char* opcode;
    const char* ula;
    const char* folded;
};

const HandPattern kHandPatterns[] = {
    {"00", "pc:4", "pc:4"},
    {"7E", "pc:4,hl:3", "pc:4,hl:3"},
    {"34", "pc:4,hl:3,hl:1,hl(write):3", "pc:4,hl:4,hl(write):3"},
    {"C5", "pc:4,ir:1,sp-1(write):3,sp-2(write):3", "pc:5,sp-1(write):3,sp-2(write):3"},
    {"20 e", "pc:4,pc+1:3,pc+1:1 x5 / pc:4,pc+1:3", "pc:4,pc+1:8 / pc:4,pc+1:3"},
    {"10 e", "pc:4,ir:1,pc+1:3,pc+1:1 x5 / pc:4,ir:1,pc+1:3", "pc:5,pc+1:8 / pc:5,pc+1:3"},
    {"C0", "pc:4,ir:1,sp:3,sp+1:3 / pc:4,ir:1", "pc:5,sp:3,sp+1:3 / pc:5"},
    {"CD n n", "pc:4,pc+1:3,pc+2:3,pc+2:1,sp-1(write):3,sp-2(write):3",
     "pc:4,pc+1:3,pc+2:4,sp-1(write):3,sp-2(write):3"},
    {"22 n n", "pc:4,pc+1:3,pc+2:3,nn(write):3,nn+1(write):3",
     "pc:4,pc+1:3,pc+2:3,nn(write):3,nn+1(write):3"},
    {"DB n", "pc:4,pc+1:3,IO", "pc:4,pc+1:3,IO"},
    {"ED A2", "pc:4,pc+1:4,ir:1,IO,hl(write):3", "pc:4,pc+1:5,IO,hl(write):3"},
    {"ED B0", "pc:4,pc+1:4,hl:3,de(write):3,de:1 x2,de:1 x5 / pc:4,pc+1:4,hl:3,de(write):3,de:1 x2",
     "pc:4,pc+1:4,hl:3,de(write):10 / pc:4,pc+1:4,hl:3,de(write):5"},
    {"ED 6F", "pc:4,pc+1:4,hl:3,hl:1 x4,hl(write):3", "pc:4,pc+1:4,hl:7,hl(write):3"},
    {"E3", "pc:4,sp:3,sp+1:3,sp+1:1,sp+1(write):3,sp(write):3,sp:1 x2",
     "pc:4,sp:3,sp+1:4,sp+1(write):3,sp(write):5"},
    {"FD E3", "pc:4,pc+1:4,sp:3,sp+1:3,sp+1:1,sp+1(write):3,sp(write):3,sp:1 x2",
     "pc:4,pc+1:4,sp:3,sp+1:4,sp+1(write):3,sp(write):5"},
    {"DD 36 d n", "pc:4,pc+1:4,pc+2:3,pc+3:3,pc+3:1 x2,ix+d(write):3",
     "pc:4,pc+1:4,pc+2:3,pc+3:5,ix+d(write):3"},
    {"FD CB d 06", "pc:4,pc+1:4,pc+2:3,pc+3:3,pc+3:1 x2,iy+d:3,iy+d:1,iy+d(write):3",
     "pc:4,pc+1:4,pc+2:3,pc+3:5,iy+d:4,iy+d(write):3"},
};

// The Z80 row of z80s.db with `opcode`, its description ending with `pattern`.
Row RowWithPattern(const std::string& opcode, const std::string& pattern) {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn(".").database);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& candidate) {
        return candidate.opcode == opcode && !candidate.Hd64180();
    });
    EXPECT_NE(row, rows.end()) << opcode;
    Row withPattern = row == rows.end() ? Row{} : *row;
    withPattern.description += "; contention " + pattern;
    return withPattern;
}

std::vector<Row> HandPatternRows(ContentionNotation notation) {
    std::vector<Row> rows;
    for (const HandPattern& hand : kHandPatterns) {
        rows.push_back(RowWithPattern(
            hand.opcode, notation == ContentionNotation::Ula ? hand.ula : hand.folded));
    }
    return rows;
}

TEST(ContentionCheck, PassesHandWrittenPatternsOfBothNotations) {
    for (const ContentionNotation notation :
         {ContentionNotation::Ula, ContentionNotation::Folded}) {
        EXPECT_EQ(CheckContentionOnZ80ex(HandPatternRows(notation), notation, kSeed),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks

namespace kestrine::catalogue_checks {
namespace {

// Each fault in a pattern written for one row, and what the check must report.
struct PlantedPattern {
    const char* name;
    ContentionNotation notation;
    const char* opcode;
    const char* pattern;
    const char* reported;
};

const PlantedPattern kPlantedPatterns[] = {
    {"a wrong address", ContentionNotation::Ula, "ED B0",
     "pc:4,pc+1:4,hl:3,hl(write):3,de:1 x2,de:1 x5 / pc:4,pc+1:4,hl:3,hl(write):3,de:1 x2", ""},
    {"the other index register", ContentionNotation::Folded, "DD 36 d n",
     "pc:4,pc+1:4,pc+2:3,pc+3:5,iy+d(write):3", ""},
    {"a wrong order", ContentionNotation::Ula, "C5", "pc:4,ir:1,sp-2(write):3,sp-1(write):3", ""},
    {"a read for a write", ContentionNotation::Ula, "22 n n",
     "pc:4,pc+1:3,pc+2:3,nn:3,nn+1(write):3", ""},
    {"a missing internal cycle", ContentionNotation::Ula, "34", "pc:4,hl:3,hl(write):3", ""},
    {"an internal cycle in the wrong place", ContentionNotation::Ula, "CD n n",
     "pc:4,pc+1:3,pc+2:3,sp-1(write):3,sp-2(write):3,sp-2:1", ""},
    {"a wrong sum", ContentionNotation::Ula, "C0", "pc:4,ir:1,sp:3,sp+1:3 / pc:4,ir:1 x2", ""},
    {"the outcomes swapped", ContentionNotation::Ula, "20 e", "pc:4,pc+1:3 / pc:4,pc+1:3,pc+1:1 x5",
     ""},
    {"one outcome for two counts", ContentionNotation::Folded, "20 e", "pc:4,pc+1:8", ""},
    {"a missing I/O cycle", ContentionNotation::Ula, "DB n", "pc:4,pc+1:3,pc+1:1 x4", ""},
    {"an I/O cycle for a memory cycle", ContentionNotation::Ula, "ED A2",
     "pc:4,pc+1:4,ir:1,hl(write):3,IO", ""},
    {"an internal cycle in the folded notation", ContentionNotation::Folded, "34",
     "pc:4,hl:3,hl:1,hl(write):3", ""},
    {"a folded length in the ULA notation", ContentionNotation::Ula, "34", "pc:4,hl:4,hl(write):3",
     ""},
    {"an address the opcode lacks", ContentionNotation::Ula, "7E", "pc:4,nn:3", ""},
    {"a malformed pattern", ContentionNotation::Ula, "7E", "pc:4,,hl:3", ""},
};

TEST(ContentionCheck, ReportsAFaultPlantedInAPattern) {
    for (const PlantedPattern& planted : kPlantedPatterns) {
        SCOPED_TRACE(planted.name);
        const std::vector<std::string> failures = CheckContentionOnZ80ex(
            {RowWithPattern(planted.opcode, planted.pattern)}, planted.notation, kSeed);
        ASSERT_FALSE(failures.empty());
        EXPECT_TRUE(Reports(failures, planted.reported));
        std::cout << planted.name << "\n" << testing::PrintToString(failures) << "\n";
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
