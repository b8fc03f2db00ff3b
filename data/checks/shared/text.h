#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// A path for the shell, whatever its characters.
std::string ShellQuoted(const std::filesystem::path& path);

// `value` in `digits` upper-case hex digits, the way the catalogue writes a byte: "ED".
std::string Hex(unsigned value, int digits = 2);

// The parts of `text` between the separators, empty ones kept; none for an empty text.
std::vector<std::string> SplitAt(const std::string& text, char separator);

// The blank-separated words of `text`.
std::vector<std::string> Words(const std::string& text);

// The bytes of an opcode text's two-digit hex tokens, the placeholders n, d and e left out.
std::vector<std::uint8_t> HexBytes(const std::string& opcode);

// A mnemonic without its marker, cut at its first blank into the operation and the operands
// between commas: "LD A,(IX+d)" is LD with A and (IX+d).
struct Mnemonic {
    std::string operation;
    std::vector<std::string> operands;
};
Mnemonic SplitMnemonic(const std::string& bare);
std::string JoinMnemonic(const std::string& operation, const std::vector<std::string>& operands);

}  // namespace kestrine::catalogue_checks
