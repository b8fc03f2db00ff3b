#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// What openMSX's R800 showed of one row over its runs.
struct R800RowReport {
    const Row* row = nullptr;
    std::vector<int> clocks;  // per outcome: the first count that a run without refresh took
    std::vector<std::string> failures;
};

// Runs every row (but HALT, which waits for an interrupt) on openMSX's R800 from `statesPerRow`
// seeded states, in one openMSX process, and returns one failure text for every cell that the
// runs contradict: cyc (the clocks from the first fetch to the next instruction's, the page break
// that the instruction forces on that fetch included, the clock that a CALL or RST adds to a
// following NOP left out, an I/O row one clock less where it starts on an even clock), bytes
// (how far PC moves), each flag, and the effects of the R800's own rows and of the rows where
// it differs from a Z80 (MULUB, MULUW, SLL, the DD CB and FD CB 30-37 forms).
std::vector<std::string> CheckRowsOnOpenMsxR800(const std::vector<Row>& rows, std::uint64_t seed,
                                                int statesPerRow,
                                                const std::filesystem::path& benchFolder,
                                                const std::filesystem::path& workFolder);

}  // namespace kestrine::catalogue_checks
