// mGBA's SM83 core (Debian's libmgba) run bare, one instruction at a time, on a bus of our own: 64K
// of memory and the hooks through which the core halts, stops, switches interrupts and meets an
// unused opcode. No Game Boy around it: no ROM, no I/O registers, no interrupts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// The registers that the core exposes, F with Z N H C in bits 7 to 4.
struct Sm83Registers {
    std::uint8_t a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    std::uint16_t sp = 0, pc = 0;

    std::uint16_t Hl() const { return static_cast<std::uint16_t>(h << 8 | l); }
};

struct Sm83Write {
    std::uint16_t address;
    std::uint8_t value;
};

// What one instruction did, from its opcode fetch to the core's next fetch.
struct Sm83Run {
    Sm83Registers before, after;
    int mCycles = 0;           // the core's ticks, one M-cycle each
    int programBytesRead = 0;  // the opcode fetch and the reads at PC after it
    std::vector<Sm83Write> writes;
    int halts = 0, stops = 0, illegal = 0;
    std::vector<bool> interruptSwitches;  // each call that sets (true) or resets IME
};

// Runs the instruction at `registers.pc` in `memory` (its bytes already in place).
Sm83Run RunOneSm83Instruction(const Sm83Registers& registers,
                              std::array<std::uint8_t, 65536>& memory);

// The length that mGBA's disassembler (SM83Decode) gives the instruction that `bytes` begin with,
// and the text that SM83Disassemble makes of it.
struct Sm83Decoded {
    int length = 0;
    std::string text;
};
Sm83Decoded DecodeWithMgba(const std::vector<std::uint8_t>& bytes);

}  // namespace kestrine::catalogue_checks
