#include "cpc/cpc_gate_array.h"

#include <algorithm>

namespace kestrine::catalogue_checks {

namespace {

// T-states are counted from the first T-state of the instruction's opcode fetch, whose /WAIT
// sample (its second T-state) falls in the free phase.
constexpr int kFreePhase = 1;

int WaitsUntilFree(int sampledAt) {
    return ((kFreePhase - sampledAt) % 4 + 4) % 4;
}

}  // namespace

void CpcGateArray::StartInstruction() {
    busFreeAt_ = 0;
}

// z80ex calls a memory read or write at the cycle's first T-state, and a port read or write at
// its second. It reads the operand bytes that follow an opcode (n, nn, d, e) without counting
// their T-states, so one of those calls comes at or before the end of the bus cycle before it;
// the Z80 starts the read when that cycle ends.
int CpcGateArray::WaitStates(const BusCycle& cycle) {
    int start = cycle.tState;
    int sampledAfter = 1;  // T-states from the cycle's start to its /WAIT sample
    int length = 3;
    switch (cycle.kind) {
        case BusCycleKind::OpcodeFetch:
            length = OpcodeFetchLength(cycle);
            break;
        case BusCycleKind::MemoryRead:
            start = std::max(start, busFreeAt_);
            break;
        case BusCycleKind::MemoryWrite:
            break;
        case BusCycleKind::PortRead:
        case BusCycleKind::PortWrite:
            start -= 1;
            sampledAfter = 2;
            length = 4;
            break;
    }
    const int waits = WaitsUntilFree(start + sampledAfter);
    busFreeAt_ = start + length + waits;
    return waits;
}

}  // namespace kestrine::catalogue_checks
