#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"

namespace kestrine::catalogue_checks {

// Runs every row that the model emulates (for z80s.db none, '*', '/') on z80ex from
// `statesPerRow` seeded random machine states, and returns one failure text for every cell that
// the runs contradict: cyc, each flag and its P/V letter, bytes (from how far PC moves), and
// the effect of the duplicates that the catalogue states in words.
std::vector<std::string> CheckRowsOnZ80ex(const std::vector<Row>& rows, const CpuModel& model,
                                          std::uint64_t seed, int statesPerRow = 256);

}  // namespace kestrine::catalogue_checks
