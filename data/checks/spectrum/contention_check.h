#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contention/contention_notation.h"
#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shared/z80ex_machine.h"

namespace kestrine::catalogue_checks {

using contention::AddressBase;
using contention::ContentionPattern;
using contention::ContentionPatternText;
using contention::CycleUse;
using contention::ParseContentionPattern;
using contention::PatternCycle;
using contention::PatternOutcome;
using contention::PatternParse;

// One bus cycle of a run on z80ex, with the T-state of the instruction at which it starts.
struct ObservedCycle {
    BusCycleKind kind;
    std::uint16_t address;  // the memory address, or the port
    int start;
    // A read of the instruction's own bytes after its opcode, which z80ex does not time: its
    // start is where the bus cycle before it ends (contention_check.cpp says why).
    bool startDerived;
};

// Runs the instruction at the state's PC on the machine and returns its bus cycles in order,
// each start derived from the T-state of z80ex's callback (contention_check.cpp says how);
// `run` receives what the run did.
std::vector<ObservedCycle> ObserveBusCycles(Z80exMachine& machine, const MachineState& state,
                                            Run& run);

// Checks the contention pattern at the end of every Z80 row's description: that it reads, that it
// has one outcome for each count of cyc and each outcome's cycles make that count, that it keeps
// the notation's lengths; and, running the row on z80ex from `statesPerRow` seeded states in
// which each outcome occurs, that its memory and I/O cycles are z80ex's in number and order, each
// at the address the pattern names (evaluated on the registers and operands before the
// instruction), reading or writing as it says, and starting at the T-state that the lengths
// before it add up to. One failure text for each fault found:
// "opcode 34 INC (HL): contention pc:4,hl:4,hl(write):3: ...".
std::vector<std::string> CheckContentionOnZ80ex(const std::vector<Row>& rows,
                                                SpectrumContention contention, std::uint64_t seed,
                                                int statesPerRow = 64);

}  // namespace kestrine::catalogue_checks
