#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shared/z80ex_machine.h"

namespace kestrine::catalogue_checks {

// A seed drawn from a text (a row's opcode), so that each row runs from states of its own.
std::uint64_t TextSeed(const std::string& text);

// A row taken apart: the operation word, its operands, the one or two cycle counts.
struct Instruction {
    const Row* row = nullptr;
    std::string operation;
    std::vector<std::string> operands;
    std::vector<std::string> tokens;
    int cycles = 0;        // the only count, or the taken / repeating one
    int otherCycles = -1;  // the count when it falls through; -1 for a single count

    bool TwoOutcomes() const { return otherCycles >= 0; }
};

// The row, which must have no FormProblem().
Instruction InstructionOf(const Row& row);

// A machine state with the instruction in memory at PC, its placeholders filled.
struct Placed {
    MachineState state;
    std::vector<std::uint8_t> code;

    std::uint16_t Start() const { return state.registers.pc; }
    // The operand bytes that the placeholder `name` stands for, in order.
    int Operand(const Instruction& instruction, const std::string& name) const;
};

// The machine state of a row drawn from `seed`: every register random, with the edge values
// more often than chance; seed % 4 == 1 forces B = 1, 2 forces BC = 1 and 3 the byte at (HL)
// equal to A, so that DJNZ falls through and each repeating instruction ends (CPIR and CPDR on a
// match as well as on BC = 0).
Placed PlaceInstruction(const Instruction& instruction, std::uint64_t seed);

// The seed of a row's state `number`: number % 4 picks which of the forced values it has.
inline std::uint64_t StateSeed(std::uint64_t rowSeed, int number) {
    return Mix(rowSeed + number) * 4 + number % 4;
}

// Whether a run of a row with two counts took the first (it jumped or repeated): PC did not end
// at the next instruction, or SP moved.
bool JumpedOrRepeated(const Instruction& instruction, const Placed& placed, const Run& run);

}  // namespace kestrine::catalogue_checks
