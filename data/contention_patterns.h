// The contention patterns of the ZX Spectrum catalogues: each cycle of an instruction with the
// address on the bus while it runs, as the Spectrum's programmers write them (`pc:4,hl:3`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace make_catalogue {

// Why `pattern` is not a pattern, or the empty text. A pattern is one outcome, or two joined by
// " / "; an outcome is comma-separated cycles `addr:N`, `addr(write):N`, `addr:1 xK` (K internal
// cycles, K from 2) or `IO` (an I/O cycle of 4 T-states), addr one of the names the Spectrum
// patterns use.
std::string CheckPattern(const std::string& pattern);

// The T-states of each outcome of a checked pattern, in order.
std::vector<int> TStatesOfOutcomes(std::string_view pattern);

// A checked pattern as the +2A/+3 meets it: its gate array holds only memory cycles, so each
// internal cycle (`addr:1`, `addr:1 xK`) adds its T-states to the memory cycle before it. An
// internal cycle after an I/O cycle stays as written, since it has no memory cycle to join.
std::string FoldInternalCycles(std::string_view pattern);

}  // namespace make_catalogue
