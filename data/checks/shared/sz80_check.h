#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// How far sz80 (sdcc-ucsim) can be believed, measured on the plain Z80 rows against z80ex: both
// run every row from the same states, and each part of the outcome either agrees in every run
// of a row or names the row.
struct Sz80Calibration {
    int rows = 0;          // the Z80 rows offered
    int rowsRun = 0;       // the rows that sz80 ran in every state
    int lengthsAgree = 0;  // of those, the rows whose PC ended where z80ex's did in every run
    int effectsAgree = 0;  // ... whose registers (but F), memory and ports agreed in every run
    int ticksAgree = 0;    // ... whose ticks agreed in every run
    // The operation words (LD, AND, BIT, ...) whose every Z80 row showed the flag as z80ex did
    // in every run, one set per flag in the catalogue's order C N P/V H Z S.
    std::array<std::set<std::string>, 6> trustedFlags;
    // "opcode A6 AND (HL): H: sz80 0, z80ex 1; state ...", the first run of each row and part.
    std::vector<std::string> disagreements;
};

Sz80Calibration CalibrateSz80(const std::vector<Row>& z80Rows, std::uint64_t seed, int statesPerRow,
                              const std::filesystem::path& folder);

// The Z80 operation whose calibrated flags an instruction of another processor borrows because
// it sets them the same way (TST as AND, IN0 as IN, LDWS as INC); the operation itself when the
// calibration knows it; empty when nothing on the Z80 sets flags alike.
std::string FlagModel(const std::string& operation);

// What CheckRowsOnSz80 may do beyond its defaults, for a processor that runs the Z80's own
// operations as a Z80 does (the eZ80 in Z80 mode).
struct Sz80Judging {
    // Each Z80 operation judges its own flags where the calibration trusts sz80 on them, besides
    // the operations that FlagModel borrows for.
    bool operationsModelTheirOwnFlags = false;
    // Rows that sz80 cannot judge: its disassembler calls them unknown, it decodes a shorter
    // instruction than the row's bytes (a mode prefix run as LD r,r), or it does not run them.
    // Each goes here with its reason instead of failing; when null they fail.
    std::vector<std::string>* notJudged = nullptr;
    // The operations whose effect the check predicts, where their words also name a Z80
    // operation that does something else (the Z80N's ADD rr,nn and PUSH nn); empty: all it knows.
    std::set<std::string> effectsOf;
};

// Runs the rows of `kinds` (RowKind: '+' for the HD64180's, 'N' for the Z80N's) on sz80 as
// `cpuType` and returns one failure text for every cell that the runs contradict: `bytes`
// (how far PC moves, for the rows that do not jump), the effect that the mnemonic names
// (MLT multiplies, IN0 reads its port, SWAPNIB swaps the nibbles of A, ...), and each flag of
// the rows whose flag model the calibration trusts for that flag.
std::vector<std::string> CheckRowsOnSz80(const std::vector<Row>& rows, const std::string& kinds,
                                         const std::string& cpuType,
                                         const Sz80Calibration& calibration, std::uint64_t seed,
                                         int statesPerRow, const std::filesystem::path& folder,
                                         const Sz80Judging& judging = {});

}  // namespace kestrine::catalogue_checks
