// The Game Boy catalogue's rows on mGBA's SM83 core and through mGBA's own disassembler, two
// programs we did not write (data/README.md, "The Game Boy catalogue", says what each proves).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// Every row run on the core from seeded states, both outcomes of each conditional row: how many
// program bytes it reads and where PC goes, its M-cycles, each of Z, N, H and C as its flags cell
// says (and `#` in the places of P/V and S), the hooks it calls (HALT, STOP, EI, DI, RETI, an
// unused byte) and the memory effects of the Game Boy's own loads and stack arithmetic. One
// failure text for each cell that a run contradicts, naming the row, the cell and the state.
std::vector<std::string> CheckRowsOnMgba(const std::vector<Row>& rows, std::uint64_t seed);

// Every row's filled opcode through mGBA's decoder: the length it reads must be the row's bytes.
std::vector<std::string> CheckLengthsWithMgbaDecoder(const std::vector<Row>& rows);

}  // namespace kestrine::catalogue_checks
