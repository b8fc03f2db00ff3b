// The machines make_catalogue builds a catalogue for: each one entry of which rows it keeps, how
// it adapts their cells, which rows a counts table must give, its longest instruction, whether a
// contention table gives every kept row's contention pattern, the characters of its flags, and
// whether its mnemonics are also written with parentheses.
#pragma once

#include <string>
#include <string_view>

#include "catalogue_sources.h"
#include "contention/contention_notation.h"

namespace make_catalogue {

struct Machine {
    const char* name;
    bool (*keeps)(const Row&);
    // Derives the machine's cells from the written ones; a counts line overrides the result.
    void (*adapt)(Row&);
    // A kept row for which a counts table must give a line.
    bool (*needsCount)(const Row&);
    int longestInstruction;  // in bytes
    // The pattern that a contention line's writes at the end of its row's description; null for
    // a machine that takes no contention table. Where it is set, every kept row needs a line.
    std::string (*contention)(const kestrine::contention::ContentionPattern& pattern) = nullptr;
    // Whether a hidden-state table gives every kept row's F bits 5 and 3, WZ and Q, which the
    // machine writes at the end of the row's description.
    bool hiddenState = false;
    std::string_view flagAlphabet = kFlagAlphabet;
    // Each row whose mnemonic holds brackets ([HL], [nn]) gets a second row with parentheses in
    // their place, the spelling of older documents, so that the filter finds it either way.
    bool parenthesisedSpellings = false;
};

// The machine of that name, or null.
const Machine* MachineNamed(std::string_view name);

// The machines' names, separated by `separator`.
std::string MachineNames(std::string_view separator);

// Leaves the rows that the machine keeps, with its cells, and adds a row for each other spelling
// of a mnemonic. A counts, contention or spellings line for an opcode that no kept row has, a
// pattern whose outcomes do not add up to its row's cyc, a contention or hidden-state table for a
// machine that takes none, a kept row without the line the machine needs, and a spelling that a
// row of the opcode already has are printed as "file:line: reason" and give false.
bool AdaptToMachine(const Machine& machine, Sources& sources);

}  // namespace make_catalogue
