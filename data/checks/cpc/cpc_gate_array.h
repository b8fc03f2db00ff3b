#pragma once

#include "shared/z80ex_machine.h"

namespace kestrine::catalogue_checks {

// The Amstrad CPC's gate array on the Z80's /WAIT line. The gate array shares the RAM between
// the video fetches and the processor in a four-phase cycle of 1 microsecond and releases /WAIT
// in one phase of the four, so a bus cycle that samples /WAIT in another phase waits for it.
// The Z80 samples /WAIT in the second T-state of an opcode fetch and of a memory read or write,
// and in the third of an I/O cycle (the wait state that the Z80 adds to every I/O cycle), which
// is why an I/O cycle falls into the phases differently from a memory cycle.
//
// The instruction starts at the first T-state of the cycle, as every instruction does on a CPC
// once its opcode fetch has waited; it lasts until the next opcode fetch can start without
// waiting, a whole number of microseconds: Microseconds(run T-states).
class CpcGateArray : public WaitStateSource {
public:
    void StartInstruction() override;
    int WaitStates(const BusCycle& cycle) override;

    static int Microseconds(int tStates) { return (tStates + 3) / 4; }

private:
    int busFreeAt_ = 0;  // the T-state at which the last bus cycle ended
};

}  // namespace kestrine::catalogue_checks
