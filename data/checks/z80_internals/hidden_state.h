// The hidden state that the internals catalogue writes after each row's plain description:
// "; F53 <source>; WZ <formula>; Q <F or 0>", then for the repeating block instructions
// "; repeat: <what a repeating round leaves>", and for some rows "; <where the parts differ>".
// data/README.md gives the notation; this is the checks' own reader of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrine::catalogue_checks {

struct HiddenState {
    std::string plain;         // the description before it, with its full stop
    std::string f53;           // where F bits 5 and 3 come from
    std::string wz;            // what WZ holds after the instruction, or "-", "target", "target/-"
    bool writesFlags = false;  // Q F; Q 0 when not
    std::string repeating;     // empty, or "F53 PCh, WZ PC+1" and for block I/O its H and P/V rule
    std::string parts;         // empty, or where the makers' parts differ
};

// The repeating round of the block I/O instructions: its H and P/V, as the notation writes them.
inline constexpr const char* kBlockIoRepeatRule =
    "C&N: H=(B&F=0) P^odd(B-1&7), C&~N: H=(B&F=F) P^odd(B+1&7), ~C: P^odd(B&7)";

// The hidden state that ends `description`; nothing, with the reason in `problem`, when it is
// missing or malformed (a clause out of order, a source or formula outside the notation).
std::optional<HiddenState> ReadHiddenState(const std::string& description, std::string& problem);

// What a WZ formula's names stand for in one run.
struct WzOperands {
    int a = 0, b = 0, c = 0;  // A, B and C before the instruction
    int bc = 0, de = 0, hl = 0, ix = 0, iy = 0;
    int nn = 0, n = 0, d = 0;  // the operands; d signed
    int pc = 0;                // the instruction's address
    int wz = 0;                // WZ before the instruction
    int stackWord = 0;         // the word at (SP) before the instruction
};

// Why `formula` (not "-", "target" or "target/-") is not a WZ formula of the notation, or the
// empty text: sums and differences of nn, n, d, BC, DE, HL, IX, IY, A, B, C, PC, WZ, (SP) and
// numbers, `x:y` the word of high byte x and low byte the low byte of y (before + and -), and
// parentheses.
std::string WzFormulaProblem(const std::string& formula);

// The value of a formula that has no problem.
std::uint16_t EvaluateWz(const std::string& formula, const WzOperands& operands);

}  // namespace kestrine::catalogue_checks
