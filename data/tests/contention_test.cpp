// The Spectrum catalogues' contention patterns: z80ex's callbacks measured
// against the bus cycles' starts, every shipped pattern run on z80ex, and the faults that the
// check must find, planted in patterns written here for a few rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "planted_errors.h"
#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shipped_catalogues.h"
#include "spectrum/contention_check.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kContentionSeed = 0x48C;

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
// 4, 4, 3; PUSH 5, 3, 3), each cycle starting where the lengths before it end. z80ex does not
// time an operand read (LD BC,nn reads both bytes at its T-state 4, the chip at 4 and 7): the
// check starts it where the bus cycle before it ends, 5 T-states after DJNZ's fetch.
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
          {Kind::MemoryRead, 0x8002, 7, true}}},
        {"DJNZ e",
         {0x10, 0x05},
         {{Kind::OpcodeFetch, 0x8000, 0, false}, {Kind::MemoryRead, 0x8001, 5, true}}},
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
            EXPECT_EQ(cycles[i].startDerived, row.cycles[i].startDerived);
        }
    }
}

// The Z80 row of z80s.db with `opcode`, its description ending with `pattern`.
Row RowWithPattern(const std::string& opcode, const char* pattern) {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn(".").database);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& candidate) {
        return candidate.opcode == opcode && !candidate.Hd64180();
    });
    EXPECT_NE(row, rows.end()) << opcode;
    Row withPattern = row == rows.end() ? Row{} : *row;
    if (pattern) {
        withPattern.description += std::string("; contention ") + pattern;
    }
    return withPattern;
}

// Every catalogue whose machine writes contention patterns: each row's pattern against its runs.
TEST(ContentionCheck, EveryShippedPatternAgreesWithZ80ex) {
    int checked = 0;
    for (const ShippedCatalogue& shipped : kShippedCatalogues) {
        const std::optional<CpuModel> model = CpuModelOf(shipped.machine);
        if (!model || model->contention == SpectrumContention::kNone) {
            continue;
        }
        SCOPED_TRACE(shipped.database);
        ++checked;
        const std::vector<Row> rows = ReadRows(shipped.database);
        ASSERT_FALSE(rows.empty());
        for (const std::string& failure :
             CheckContentionOnZ80ex(rows, model->contention, kContentionSeed)) {
            ADD_FAILURE() << failure;
        }
    }
    EXPECT_GT(checked, 0) << "no catalogue of data/catalogues.cmake has contention patterns";
}

// Each fault in a pattern written for one row, and what the check must report: the pieces of one
// failure, in order (the addresses and the state between them vary).
struct PlantedPattern {
    const char* name;
    SpectrumContention contention;
    const char* opcode;
    const char* pattern;  // nullptr for a description without one
    std::vector<std::string> reported;
};

const PlantedPattern kPlantedPatterns[] = {
    {"a wrong address",
     SpectrumContention::kUla,
     "ED B0",
     "pc:4,pc+1:4,hl:3,hl(write):3,de:1 x2,de:1 x5 / pc:4,pc+1:4,hl:3,hl(write):3,de:1 x2",
     {"a run that fell through: item 4 \"hl(write):3\", a write to hl (",
      ") from T-state 11: z80ex wrote to de ("}},
    {"the other index register",
     SpectrumContention::kGateArray,
     "DD 36 d n",
     "pc:4,pc+1:4,pc+2:3,pc+3:5,iy+d(write):3",
     {"item 5 \"iy+d(write):3\", a write to iy+d (", ") from T-state 16: z80ex wrote to ix+d ("}},
    {"a wrong order",
     SpectrumContention::kUla,
     "C5",
     "pc:4,ir:1,sp-2(write):3,sp-1(write):3",
     {"item 3 \"sp-2(write):3\", a write to sp-2 (", ") from T-state 5: z80ex wrote to sp-1 ("}},
    {"a read for a write",
     SpectrumContention::kUla,
     "22 n n",
     "pc:4,pc+1:3,pc+2:3,nn:3,nn+1(write):3",
     {"item 4 \"nn:3\", a read of nn (", ") from T-state 10: z80ex wrote to nn ("}},
    {"a missing internal cycle",
     SpectrumContention::kUla,
     "34",
     "pc:4,hl:3,hl(write):3",
     {"item 3 \"hl(write):3\", a write to hl (", ") from T-state 7: z80ex wrote to hl (",
      ") from T-state 8"}},
    {"the sum of a missing internal cycle",
     SpectrumContention::kUla,
     "34",
     "pc:4,hl:3,hl(write):3",
     {"opcode 34 INC (HL): contention pc:4,hl:3,hl(write):3: the pattern makes 10 T-states; cyc "
      "11 gives it 11"}},
    {"an internal cycle in the wrong place",
     SpectrumContention::kUla,
     "CD n n",
     "pc:4,pc+1:3,pc+2:3,sp-1(write):3,sp-2(write):3,sp-2:1",
     {"item 4 \"sp-1(write):3\", a write to sp-1 (", ") from T-state 10: z80ex wrote to sp-1 (",
      ") from T-state 11"}},
    {"an internal cycle before an operand read",
     SpectrumContention::kUla,
     "CD n n",
     "pc:4,pc+1:3,pc+2:1,pc+2:3,sp-1(write):3,sp-2(write):3",
     {"item 4 \"pc+2:3\", a read of pc+2 (", ") from T-state 8: z80ex read pc+2 (",
      ") from T-state 7, where the bus cycle before it ends"}},
    {"a folded internal cycle before an operand read",
     SpectrumContention::kGateArray,
     "18 e",
     "pc:5,pc+1:7",
     {"item 2 \"pc+1:7\", a read of pc+1 (", ") from T-state 5: z80ex read pc+1 (",
      ") from T-state 4, where the bus cycle before it ends"}},
    {"a wrong sum",
     SpectrumContention::kUla,
     "C0",
     "pc:4,ir:1,sp:3,sp+1:3 / pc:4,ir:1 x2",
     {"the outcome that falls through makes 6 T-states; cyc 11/5 gives it 5"}},
    {"the outcomes swapped",
     SpectrumContention::kUla,
     "20 e",
     "pc:4,pc+1:3 / pc:4,pc+1:3,pc+1:1 x5",
     {"the outcome that jumps or repeats makes 7 T-states; cyc 12/7 gives it 12"}},
    {"one outcome for two counts",
     SpectrumContention::kGateArray,
     "20 e",
     "pc:4,pc+1:8",
     {"contention pc:4,pc+1:8: 1 outcome(s) for the 2 count(s) of cyc 12/7"}},
    {"a missing I/O cycle",
     SpectrumContention::kUla,
     "DB n",
     "pc:4,pc+1:3,pc+1:1 x4",
     {"a run: z80ex then read port ", " from T-state 7, a bus cycle that the pattern lacks"}},
    {"an I/O cycle for a memory cycle",
     SpectrumContention::kUla,
     "ED A2",
     "pc:4,pc+1:4,ir:1,hl(write):3,IO",
     {"item 4 \"hl(write):3\", a write to hl (", ") from T-state 9: z80ex read port "}},
    {"an internal cycle in the folded notation",
     SpectrumContention::kGateArray,
     "34",
     "pc:4,hl:3,hl:1,hl(write):3",
     {"item 3 \"hl:1\" of the pattern: an internal cycle, which this notation folds into the "
      "memory cycle before it"}},
    {"a folded length in the ULA notation",
     SpectrumContention::kUla,
     "34",
     "pc:4,hl:4,hl(write):3",
     {"item 2 \"hl:4\", a read of hl (",
      "which lasts 3 T-states; the T-states after it are internal cycles"}},
    {"an address the opcode lacks",
     SpectrumContention::kUla,
     "7E",
     "pc:4,nn:3",
     {"item 2 \"nn:3\" of the pattern: the opcode has no nn"}},
    {"a malformed pattern",
     SpectrumContention::kUla,
     "7E",
     "pc:4,,hl:3",
     {"opcode 7E LD A,(HL): contention pc:4,,hl:3: item 2 is empty"}},
    {"no pattern",
     SpectrumContention::kUla,
     "00",
     nullptr,
     {"opcode 00 NOP: description: does not end with \"; contention \" and a pattern"}},
};

// Success when one failure holds the pieces in order.
testing::AssertionResult ReportsInOrder(const std::vector<std::string>& failures,
                                        const std::vector<std::string>& pieces) {
    for (const std::string& failure : failures) {
        std::size_t at = 0;
        for (const std::string& piece : pieces) {
            at = failure.find(piece, at);
            if (at == std::string::npos) {
                break;
            }
            at += piece.size();
        }
        if (at != std::string::npos) {
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure()
           << "expected: " << testing::PrintToString(pieces) << "\nreported:\n"
           << testing::PrintToString(failures);
}

TEST(ContentionCheck, ReportsAFaultPlantedInAPattern) {
    for (const PlantedPattern& planted : kPlantedPatterns) {
        SCOPED_TRACE(planted.name);
        const std::vector<std::string> failures = CheckContentionOnZ80ex(
            {RowWithPattern(planted.opcode, planted.pattern)}, planted.contention, kContentionSeed);
        EXPECT_TRUE(ReportsInOrder(failures, planted.reported));
    }
}

// Faults planted in copies of the shipped catalogues.
struct PlantedInACopy {
    const char* folder;
    const char* opcode;
    const char* written;  // a piece of the row's pattern
    const char* planted;  // what replaces it
    std::vector<std::string> reported;
};

const PlantedInACopy kPlantedInCopies[] = {
    {"spectrum",
     "ED A0",
     "de(write):3",
     "hl(write):3",
     {"opcode ED A0 LDI*: contention pc:4,pc+1:4,hl:3,hl(write):3,de:1 x2: a run: item 4 "
      "\"hl(write):3\", a write to hl (",
      ") from T-state 11: z80ex wrote to de ("}},
    {"spectrum",
     "C5",
     "sp-1(write):3,sp-2(write):3",
     "sp-2(write):3,sp-1(write):3",
     {"item 3 \"sp-2(write):3\", a write to sp-2 (", "z80ex wrote to sp-1 ("}},
    {"spectrum", "34", ",hl:1,", ",", {"the pattern makes 10 T-states; cyc 11 gives it 11"}},
    {"spectrum-plus3",
     "CD n n",
     "pc+2:4,sp-1(write):3",
     "pc+2:3,sp-1(write):4",
     {"item 4 \"sp-1(write):4\", a write to sp-1 (", ") from T-state 10: z80ex wrote to sp-1 (",
      ") from T-state 11"}},
    {"spectrum-plus3",
     "DD CB d 06",
     "ix+d:4,ix+d(write):3",
     "ix+d:3,ix+d(write):4",
     {"item 6 \"ix+d(write):4\", a write to ix+d (", ") from T-state 19: z80ex wrote to ix+d (",
      ") from T-state 20"}},
};

TEST(ContentionCheck, ReportsAFaultPlantedInACopyOfEachCatalogue) {
    const fixtures::ScopedWorkingFolder folder;
    for (const PlantedInACopy& planted : kPlantedInCopies) {
        SCOPED_TRACE(std::string(planted.folder) + " " + planted.opcode);
        const ShippedCatalogue& shipped = ShippedCatalogueIn(planted.folder);
        const std::string row = std::string("opcode = '") + planted.opcode + "'";
        const std::vector<Row> rows =
            PlantedRows(shipped.database, folder.path(),
                        std::string("update z80 set description = replace(description, '") +
                            planted.written + "', '" + planted.planted + "') where " + row,
                        row);
        ASSERT_EQ(rows.size(), 1u);
        const SpectrumContention contention = CpuModelOf(shipped.machine)->contention;
        EXPECT_TRUE(ReportsInOrder(CheckContentionOnZ80ex(rows, contention, kContentionSeed),
                                   planted.reported));
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
