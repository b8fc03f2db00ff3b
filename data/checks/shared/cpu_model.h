#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// What a ZX Spectrum catalogue writes at the end of each description, after "; contention ": the
// row's contention pattern as the 48K's and 128K's ULA meets it, or as the +2A/+3 gate array does.
enum class SpectrumContention { kNone, kUla, kGateArray };

// How binutils reads the rows of some markers: the assembler's -march and the disassembler's -m.
struct Dialect {
    std::string markers;  // the rows it takes, by RowKind: marker, ' ' for none, 'N' for Z80N
    std::string assemblerCpu;
    std::string disassemblerMachine;
};

// What the independent tools make of one catalogue's rows, and which rows of z80s.db it holds.
struct CpuModel {
    std::string emulatedMarkers;  // the rows that z80ex runs, by RowKind
    std::vector<Dialect> dialects;
    int waitStatesPerM1 = 0;  // what the machine adds to every opcode fetch
    std::string z80RowsKept;  // the rows of z80s.db that the catalogue holds, by RowKind
    std::string ownRows;      // its rows that z80s.db does not hold, by RowKind
    // cyc counts microseconds (NOPs) on an Amstrad CPC, whose gate array holds /WAIT.
    bool cpcGateArray = false;
    // cyc of the rows without '+' comes from the machine's own counts table (the Z180's clocks),
    // which its own tests hold to the manual and to a second table; that table may add a note
    // after a row's description (the Z180's RETI).
    bool ownClocks = false;
    // The flags of the rows without '+' may differ from z80s.db's too, where the counts table
    // gives the machine's own (the R800's BIT, CCF, block I/O and SLL); its own tests check them.
    bool ownFlags = false;
    SpectrumContention contention = SpectrumContention::kNone;
    // Each description ends with the row's hidden state after "; F53 ": where F bits 5 and 3 come
    // from, WZ, Q, and for some rows the repeating round's and the parts' differences.
    bool hiddenState = false;
};

// The Z80's own rows (no marker, '*' and '/'), which z80ex runs and binutils' z80-full reads.
inline CpuModel Z80() {
    return {" */", {{" */", "z80+full", "z80-full"}}, 0, " */", ""};
}

// z80s.db: the Z80, documented and not, with the HD64180's additions ('+'), whose timings and
// flags z80ex does not know.
inline CpuModel Z80WithHd64180() {
    CpuModel model = Z80();
    model.dialects.push_back({"+", "z180", "z180"});
    model.z80RowsKept += '+';
    return model;
}

// msx/z80s.db: the Z80 rows, each count with the wait state that an MSX adds to every M1 cycle.
inline CpuModel MsxZ80() {
    CpuModel model = Z80();
    model.waitStatesPerM1 = 1;
    return model;
}

// cpc/z80s.db: the Z80 rows, each count in microseconds with the CPC gate array's wait states.
inline CpuModel AmstradCpc() {
    CpuModel model = Z80();
    model.cpcGateArray = true;
    return model;
}

// next/z80s.db: the Z80 rows, and the Z80N's own ('N'), which z80ex does not know; data/README.md
// names the sources of their timings and flags.
inline CpuModel SpectrumNextZ80n() {
    CpuModel model = Z80();
    model.dialects.push_back({"N", "z80n", "z80n"});
    model.ownRows = "N";
    return model;
}

// spectrum/z80s.db and spectrum-plus3/z80s.db: the Z80 rows in T-states as z80s.db counts them,
// each description ending with the row's contention pattern on the machine.
inline CpuModel Spectrum48K() {
    CpuModel model = Z80();
    model.contention = SpectrumContention::kUla;
    return model;
}

inline CpuModel SpectrumPlus3() {
    CpuModel model = Z80();
    model.contention = SpectrumContention::kGateArray;
    return model;
}

// z80-internals/z80s.db: the Z80 rows as z80s.db has them, each description ending with the
// row's hidden state, which the internals check holds to z80ex.
inline CpuModel Z80Internals() {
    CpuModel model = Z80();
    model.hiddenState = true;
    return model;
}

// z180/z80s.db: the documented Z80 rows in the Z180's clocks and the HD64180's own, all read by
// binutils as a Z180 reads them; z80ex runs none of them, since its clocks are a Z80's.
inline CpuModel Z180() {
    CpuModel model{"", {{" *+", "z180", "z180"}}, 0, " *+", ""};
    model.ownClocks = true;
    return model;
}

// ez80/z80s.db and ez80-z80/z80s.db: the eZ80 in ADL mode and in Z80 mode. z80ex knows no eZ80,
// so no row runs on it; binutils reads each mode with its own -march and -m. Every row is the
// eZ80's own (its clocks are not z80s.db's), checked by binutils and the eZ80 sweep.
inline CpuModel Ez80Adl() {
    return {"", {{" *", "ez80+adl", "ez80-adl"}}, 0, "", " *"};
}

inline CpuModel Ez80Z80() {
    return {"", {{" *", "ez80", "ez80-z80"}}, 0, "", " *"};
}

// gameboy/z80s.db: the Game Boy's SM83, a processor of its own. Neither z80ex nor binutils' Z80
// dialects run its rows; mGBA's core and binutils' gbz80 do, in checks of its own (sm83/).
inline CpuModel Sm83() {
    return {"", {}, 0, "", " */"};
}

// turbor/z80s.db: the MSX turbo R's R800, the Z80 rows (their opcodes and mnemonics as z80s.db's,
// read by binutils as a Z80's) in R800 clocks with the R800's own flags, and its multiplier ('R').
// z80ex runs none of them; openMSX's R800 runs them all in the turbo R catalogue's own tests.
inline CpuModel TurboR() {
    CpuModel model{"", {{" */", "z80+full", "z80-full"}}, 0, " */", "R"};
    model.ownClocks = true;
    model.ownFlags = true;
    return model;
}

// The model of a make_catalogue machine, or nothing for a machine that the checks do not know.
inline std::optional<CpuModel> CpuModelOf(std::string_view machine) {
    const struct {
        std::string_view machine;
        CpuModel (*model)();
    } kModels[] = {
        {"z80", Z80WithHd64180},
        {"msx", MsxZ80},
        {"next", SpectrumNextZ80n},
        {"z180", Z180},
        {"cpc", AmstradCpc},
        {"ez80", Ez80Adl},
        {"ez80-z80", Ez80Z80},
        {"spectrum", Spectrum48K},
        {"spectrum-plus3", SpectrumPlus3},
        {"z80-internals", Z80Internals},
        {"gameboy", Sm83},
        {"turbor", TurboR},
    };
    for (const auto& entry : kModels) {
        if (entry.machine == machine) {
            return entry.model();
        }
    }
    return std::nullopt;
}

// A row's marker, ' ' for none, 'N' for a Z80N instruction or 'R' for an R800 one.
inline char RowKind(const Row& row) {
    if (row.Z80n()) {
        return 'N';
    }
    if (row.R800()) {
        return 'R';
    }
    return row.Marker() ? row.Marker() : ' ';
}

inline bool TakesRow(const std::string& markers, const Row& row) {
    return markers.find(RowKind(row)) != std::string::npos;
}

}  // namespace kestrine::catalogue_checks
