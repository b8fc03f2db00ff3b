#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_rows.h"

namespace kestrine::fixtures {

// Runs every row whose marker says a Z80 executes it (none, '*', '/') on z80ex from
// `statesPerRow` seeded random machine states, and returns one failure text for every cell that
// the runs contradict: cyc, each flag and its P/V letter, bytes (from how far PC moves), and
// the effect of the duplicates that the catalogue states in words. Rows with other markers
// (the HD64180's '+') are left out. `waitStatesPerM1` is what the machine adds to every opcode
// fetch (M1 cycle) that the runs make: 0 on a plain Z80, 1 on an MSX.
std::vector<std::string> CheckRowsOnZ80ex(const std::vector<Row>& rows, std::uint64_t seed,
                                          int waitStatesPerM1 = 0, int statesPerRow = 256);

}  // namespace kestrine::fixtures
