#include "shared/row_states.h"

#include <utility>

#include "shared/text.h"

namespace kestrine::catalogue_checks {

std::uint64_t TextSeed(const std::string& text) {
    std::uint64_t seed = 0;
    for (const char c : text) {
        seed = Mix(seed ^ static_cast<unsigned char>(c));
    }
    return seed;
}

Instruction InstructionOf(const Row& row) {
    Instruction instruction;
    instruction.row = &row;
    Mnemonic mnemonic = SplitMnemonic(row.Bare());
    instruction.operation = std::move(mnemonic.operation);
    instruction.operands = std::move(mnemonic.operands);
    instruction.tokens = row.OpcodeTokens();
    const std::vector<int> counts = row.CycleCounts();
    instruction.cycles = counts[0];
    if (counts.size() > 1) {
        instruction.otherCycles = counts[1];
    }
    return instruction;
}

int Placed::Operand(const Instruction& instruction, const std::string& name) const {
    int value = 0;
    int shift = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (instruction.tokens[i] == name) {
            value |= code[i] << shift;
            shift += 8;
        }
    }
    return value;
}

Placed PlaceInstruction(const Instruction& instruction, std::uint64_t seed) {
    Placed placed;
    MachineState& state = placed.state;
    state.seed = seed;
    Registers& r = state.registers;
    r = SeededRegisterPairs(seed);
    r.i = SeededByte(seed, 20), r.r = SeededByte(seed, 21);
    r.im = SeededByte(seed, 22) % 3;
    r.iff1 = SeededByte(seed, 23) & 1, r.iff2 = SeededByte(seed, 24) & 1;
    r.pc = static_cast<std::uint16_t>(Mix(seed ^ 25));
    // The stack stays clear of the instruction, so that a pop never reads its bytes.
    r.sp = static_cast<std::uint16_t>(Mix(seed ^ 26));
    if (static_cast<std::uint16_t>(r.sp - r.pc + 16) < 32) {
        r.sp ^= 0x8000;
    }
    switch (seed % 4) {
        case 1:
            r.bc = static_cast<std::uint16_t>(0x0100 | (r.bc & 0xFF));
            break;
        case 2:
            r.bc = 1;
            break;
        case 3:
            state.memory.emplace_back(r.hl, r.af >> 8);
            break;
    }
    for (std::size_t i = 0; i < instruction.tokens.size(); ++i) {
        const std::string& token = instruction.tokens[i];
        std::uint8_t byte = token.size() == 2
                                ? static_cast<std::uint8_t>(std::stoi(token, nullptr, 16))
                                : SeededByte(seed, 100 + i);
        // A relative jump by 0 lands where falling through does, and would hide which way a
        // run went.
        if (token == "e" && byte == 0) {
            byte = 1;
        }
        placed.code.push_back(byte);
        state.memory.emplace_back(static_cast<std::uint16_t>(r.pc + i), byte);
    }
    return placed;
}

bool JumpedOrRepeated(const Instruction& instruction, const Placed& placed, const Run& run) {
    const std::uint16_t fallThrough =
        static_cast<std::uint16_t>(placed.Start() + instruction.tokens.size());
    return instruction.TwoOutcomes() &&
           (run.after.pc != fallThrough || run.after.sp != placed.state.registers.sp);
}

}  // namespace kestrine::catalogue_checks
