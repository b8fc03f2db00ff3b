// The contention notation of the ZX Spectrum catalogues, read by the catalogue tool (which checks,
// sums and folds the patterns of its contention tables) and by the z80ex check of the patterns.
//
// A row's description ends with "; contention " and the pattern: comma-separated cycles `addr:N`
// (N T-states with that address on the bus), `(write)` after a write's address, `addr:1 xK` for K
// single internal cycles on one address, `IO` for an I/O cycle, and two outcomes joined by " / ",
// the taken or repeating one first, as cyc orders them: "pc:4,pc+1:3,pc+1:1 x5 / pc:4,pc+1:3".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrine::contention {

// What the catalogue tool writes between a Spectrum row's description and its pattern.
inline constexpr std::string_view kDescriptionMarker = "; contention ";

// The register or operand an address is counted from.
enum class AddressBase { Pc, Sp, Hl, De, Bc, Nn, Ir, IxPlusD, IyPlusD };

enum class CycleUse { Memory, Internal, Io };

struct PatternCycle {
    CycleUse use = CycleUse::Memory;
    AddressBase base = AddressBase::Pc;  // not for Io
    int offset = 0;                      // added to the base: pc+1 is 1, sp-2 is -2
    bool write = false;
    int length = 0;    // T-states
    int item = 0;      // which comma-separated item of its outcome it comes from, from 1
    std::string text;  // that item as written: "hl(write):3", "pc+1:1 x5"

    std::string Address() const;  // "pc+1", "ix+d", "IO"
    std::string Spelled() const;  // as a pattern writes one such cycle: "hl(write):3", "IO"
};

struct PatternOutcome {
    std::string text;
    std::vector<PatternCycle> cycles;  // in order, ` xK` written out as K cycles

    int TStates() const;
};

struct ContentionPattern {
    std::string text;
    std::vector<PatternOutcome> outcomes;  // one, or the taken / repeating one first
};

// The pattern at the end of a description, after its last "; contention "; nothing when the
// description has none.
std::optional<std::string> ContentionPatternText(const std::string& description);

// A pattern read from its text, or the reason the text is not one (then `pattern` is empty).
struct PatternParse {
    ContentionPattern pattern;
    std::string problem;
};
PatternParse ParseContentionPattern(std::string_view text);

// The pattern as the +2A/+3 meets it: its gate array holds only memory cycles, so each internal
// cycle adds its T-states to the memory cycle before it. An internal cycle after an I/O cycle
// stays as written, since it has no memory cycle to join.
std::string FoldInternalCycles(const ContentionPattern& pattern);

}  // namespace kestrine::contention
