#pragma once

#include <string>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"

namespace kestrine::catalogue_checks {

// The display order that the ids of a catalogue give: `rowsById` (as "order by id" reads them)
// must be ids 1, 2, 3 ... in the order of the mnemonic without its marker, then of the opcode.
// Returns one failure text for each row out of order; an id out of step ends the check.
std::vector<std::string> CheckDisplayOrder(const std::vector<Row>& rowsById);

// A catalogue against z80s.db's rows: each z80s.db row of the kinds that the model keeps is in
// it once, every column but id and cyc unchanged and cyc the Z80's count plus the machine's wait
// states for each opcode fetch (on a CPC, as many counts as the Z80's row; on a machine of its own
// clocks, the description may take a note after it; on a ZX Spectrum, the description ends with
// "; contention " and a pattern in place of its full stop); each of its other rows is of a kind
// the model calls its own. Returns one failure text for each row that breaks this, and one for
// each row missing.
std::vector<std::string> CheckZ80RowsKept(const std::vector<Row>& rows,
                                          const std::vector<Row>& z80Rows, const CpuModel& model);

}  // namespace kestrine::catalogue_checks
