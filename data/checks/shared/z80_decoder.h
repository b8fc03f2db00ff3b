#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// The operands that an instruction's description must name, by role, written as the mnemonic
// writes them: "dst" and "src" (so also the direction of a move), "bit", "cc", "address" (of a
// restart), "port", "lines" (what drives the upper address lines during I/O), "copy" (the
// register that an undocumented indexed form also writes), "repeats" (the documented opcode
// that an undocumented alias repeats), "alias" (the short form of a long encoding).
using Roles = std::map<std::string, std::string>;

// What the processor makes of a sequence of opcode bytes (prefixes and the opcode byte, without
// operand bytes), worked out from the bit fields x/y/z/p/q of the opcode byte, the way an
// emulator's instruction table attaches timing and flags to each decode pattern.
struct Decoded {
    bool valid = false;  // false: a bare prefix, or bytes that only waste time
    bool documented = false;
    std::string mnem;     // Zilog syntax with the placeholders n, nn, d, e; no marker
    std::string pattern;  // the opcode text: hex bytes with n, d, e where operand bytes go
    std::string cycles;   // T-states: "4", taken/not taken "12/7", repeat/last "21/16"
    std::string flags;    // C N P H Z S in the catalogue's notation ("-0V***")
    std::string family;   // the decode pattern, which fixes the wording of the description
    Roles roles;
};

// The Z80 (Zilog's documented opcodes and the undocumented ones that act on their own).
Decoded DecodeZ80(const std::vector<std::uint8_t>& bytes);

// The HD64180's additions to the ED table, with HD64180 T-states; invalid for anything the
// HD64180 inherits.
Decoded DecodeHd64180(const std::vector<std::uint8_t>& bytes);

// The Intel 8080 mnemonic of a one-byte opcode, by the 8080's own encoding (M for the memory
// operand, PSW for A and flags, Intel's condition letters); nothing where the 8080 defines none.
std::optional<std::string> Decode8080(std::uint8_t opcode);

}  // namespace kestrine::catalogue_checks
