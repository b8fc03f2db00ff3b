#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrine::catalogue_checks {

// sz80's own names of its 16-bit registers: AF, BC, DE, HL, IX, IY, SP, ALT_AF, ALT_BC, ALT_DE,
// ALT_HL. It shows no I, R, IFF or interrupt mode.
using Sz80Registers = std::map<std::string, std::uint16_t>;
using Sz80Bytes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;  // address or port, byte

// One instruction to run: the machine before it and what to read back after it. Memory that
// `memory` does not set reads 00 (but for a byte that the step of an earlier case wrote outside
// that case's `memory` and `watchedMemory`), and so does every port that `inputs` does not set.
// sz80's Z80 family decodes only the low byte of a port address, so a port here is that byte.
struct Sz80Case {
    // The registers not named keep what the case before left, or sz80's start values in the
    // first case of a process: name them all.
    Sz80Registers registers;
    std::uint16_t pc = 0;
    Sz80Bytes memory;
    Sz80Bytes inputs;
    std::vector<std::uint16_t> watchedMemory;  // read back after the step
    std::vector<std::uint8_t> watchedOutputs;  // the last byte written to each port, else 00
};

// What sz80 made of one case. A repeating instruction (LDIR, OTIMR, ...) runs to its end in one
// step, and every instruction that sz80 does not time counts 1 tick.
struct Sz80Step {
    bool ran = false;  // false when sz80 did not report the step
    int ticks = 0;
    std::uint32_t pcAfter = 0;
    Sz80Registers registers;  // every register sz80 shows, after the step
    Sz80Bytes memory;         // the watched addresses, in the case's order
    Sz80Bytes outputs;        // the watched ports, in the case's order
    std::string report;       // sz80's own text for the step, for failure messages
    // Why sz80 stopped, as it says it ("Stop at 0x000200: (106) Invalid instruction 0x00ed"),
    // or why there is no such line: what to say of a step that did not run.
    std::string stop = "sz80 printed no stop for the step";
};

// Runs the cases on Debian's sz80 (sdcc-ucsim) as processor `cpuType` ("Z80", "Z180", "Z80N",
// "EZ80", ... as `sz80 -H` lists them), in one sz80 process per processor, each over its share of
// the cases in order, with their command and output files in `folder`. Returns one step per case,
// in order; a step that sz80 did not report has `ran` false, and an sz80 that could not be started
// gives no steps at all.
std::vector<Sz80Step> RunOnSz80(const std::string& cpuType, const std::vector<Sz80Case>& cases,
                                const std::filesystem::path& folder);

}  // namespace kestrine::catalogue_checks
