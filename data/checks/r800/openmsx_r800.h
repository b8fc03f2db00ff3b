#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/z80ex_machine.h"

namespace kestrine::catalogue_checks {

// One instruction to run on openMSX's R800: the registers before it, the bytes of memory to set,
// the addresses whose bytes to report after it, and the parity of the clock it starts on (which
// decides whether an I/O access waits a clock for the 3.58 MHz bus). The bench puts two NOPs
// before the instruction (so that it starts in the page last fetched from, on the clock asked
// for) and a NOP where it went.
struct R800Case {
    Registers registers;  // pc: where the instruction starts
    std::vector<std::uint8_t> code;
    Bytes memory;
    std::vector<std::uint16_t> watched;
    bool startsOnOddClock = false;
};

// What the bench measured: the clocks of the NOP right before the instruction (more than 1 when
// a refresh followed it), the R800 clocks from the instruction's first fetch to the end of the NOP
// after it, and to the instruction's own end; how far R moved over both; the registers and the
// watched bytes after the instruction.
struct R800Run {
    int leadClocks = 0;
    int clocksWithNextNop = 0;
    int clocksToEnd = 0;
    int refreshSteps = 0;  // R's count over the instruction and the NOP
    Registers after;
    std::vector<std::uint8_t> watched;
};

// Runs the cases on Debian's openMSX, headless (-control stdio, which keeps the renderer none;
// no sound; unthrottled), on the bench machine of `benchFolder` (data/checks/r800/openmsx) with
// its boot ROM assembled by binutils, working in `workFolder`. Throws std::runtime_error, with the
// reason, when openMSX or binutils does not run or answers otherwise than the bench expects.
std::vector<R800Run> RunOnOpenMsxR800(const std::vector<R800Case>& cases,
                                      const std::filesystem::path& benchFolder,
                                      const std::filesystem::path& workFolder);

}  // namespace kestrine::catalogue_checks
