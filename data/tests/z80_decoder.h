#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrine::testing {

// What the processor makes of a sequence of opcode bytes (prefixes and the opcode byte, without
// operand bytes), worked out from the bit fields x/y/z/p/q of the opcode byte.
struct Decoded {
    bool valid = false;  // false: a bare prefix, or bytes that only waste time
    bool documented = false;
    std::string mnem;     // Zilog syntax with the placeholders n, nn, d, e; no marker
    std::string pattern;  // the opcode text: hex bytes with n, d, e where operand bytes go
};

// The Z80 (Zilog's documented opcodes and the undocumented ones that act on their own).
Decoded DecodeZ80(const std::vector<std::uint8_t>& bytes);

// The HD64180's additions to the ED table; invalid for anything the HD64180 inherits.
Decoded DecodeHd64180(const std::vector<std::uint8_t>& bytes);

// The Intel 8080 mnemonic of a one-byte opcode, by the 8080's own encoding (M for the memory
// operand, PSW for A and flags, Intel's condition letters); nothing where the 8080 defines none.
std::optional<std::string> Decode8080(std::uint8_t opcode);

}  // namespace kestrine::testing
