// MAME's Z180 cycle tables as a second source for the Z180 catalogue's counts: the tables as
// data/tests/mame_z180_cycles.tsv transcribes them, what they make of a row, and the comparison.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// MAME's tables by their names: op, cb, ed, xy (DD and FD), xycb and ex (the clocks added when a
// branch is taken or a block instruction goes round again), 256 entries each.
using MameZ180Tables = std::map<std::string, std::array<int, 256>>;

// Reads the transcription. Throws std::runtime_error, naming the file and the line, on a
// malformed line, and when a table lacks an entry.
MameZ180Tables ReadMameZ180Tables(const std::string& path);

// The count MAME charges for the row's instruction, as a row writes it: "N", or "N/M" for a
// branch taken and not, or a block instruction going round again and ending.
std::string MameCount(const MameZ180Tables& tables, const Row& row);

// One failure text for each row whose cyc is not MAME's count:
// "opcode ED B0 LDIR*: cyc 14/12, MAME 16/12".
std::vector<std::string> CheckCyclesAgainstMame(const std::vector<Row>& rows,
                                                const MameZ180Tables& tables);

}  // namespace kestrine::catalogue_checks
