#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// Holds the hidden state of every row of the internals catalogue (none, '*' and '/') to z80ex,
// from `statesPerRow` seeded states, and returns one failure text for each claim that a run
// contradicts (the first such run), and for each description whose hidden state is missing or
// malformed:
// - F53: F bits 5 and 3 after the instruction; in a run that repeats, the repeating round's;
// - WZ: bits 13 and 11 of WZ, which a BIT 0,(HL) run after the instruction copies into F;
// - repeat: the repeating block I/O round's H and P/V;
// - Q: whether the instruction writes the flags (Q F: some run changes F) or not (Q 0: none does,
//   but for EX AF,AF' and POP AF, which load F); z80ex has no Q itself, so what SCF and CCF make
//   of it is not proven;
// - parts: OUT (C),0 writes 00 and LD A,I and LD A,R leave P/V 0 when an interrupt is accepted
//   at their end, as on the NMOS part that z80ex emulates.
// Before every run an LD A,(nn) sets WZ, writing no flags (Q 0), which SCF's and CCF's F53 read;
// they run a second time with an OR A after it, which leaves Q F. A
// quarter of the states put the operands and registers at the edge where a formula's +1 or -1
// carries into bit 11, so that nn and nn+1, BC+1 and BC-1, IX+d and IX tell apart in what the probe
// reads.
std::vector<std::string> CheckHiddenStateOnZ80ex(const std::vector<Row>& rows, std::uint64_t seed,
                                                 int statesPerRow = 256);

}  // namespace kestrine::catalogue_checks
