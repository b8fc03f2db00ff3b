#pragma once

#include <string>
#include <vector>

#include "catalogue_rows.h"

namespace kestrine::fixtures {

// How binutils reads the rows of some markers: the assembler's -march and the disassembler's -m.
struct Dialect {
    std::string markers;  // the rows it takes, by marker; ' ' stands for none
    std::string assemblerCpu;
    std::string disassemblerMachine;
};

// What the independent tools make of one catalogue's rows.
struct CpuModel {
    std::string emulatedMarkers;  // the rows that z80ex runs, by marker; ' ' for none
    std::vector<Dialect> dialects;
};

// z80s.db: the Z80, documented and not, with the HD64180's additions ('+'), whose timings and
// flags z80ex does not know.
inline CpuModel Z80WithHd64180() {
    return {" */", {{" */", "z80+full", "z80-full"}, {"+", "z180", "z180"}}};
}

inline bool TakesRow(const std::string& markers, const Row& row) {
    return markers.find(row.Marker() ? row.Marker() : ' ') != std::string::npos;
}

}  // namespace kestrine::fixtures
