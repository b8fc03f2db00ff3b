#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// What a Spectrum catalogue's row says about the bus: its description ends with "; contention "
// and the pattern, comma-separated cycles `addr:N` (N T-states with that address on the bus),
// `(write)` after a write's address, `addr:1 xK` for K single internal cycles on one address, `IO`
// for an I/O cycle, and two outcomes joined by " / ", the taken or repeating one first, as cyc
// orders them: "pc:4,pc+1:3,pc+1:1 x5 / pc:4,pc+1:3".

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
PatternParse ParseContentionPattern(const std::string& text);

}  // namespace kestrine::catalogue_checks
