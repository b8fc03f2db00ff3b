#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"

namespace kestrine::catalogue_checks {

// What binutils' eZ80 disassembler decodes in one mode and the catalogue has no row for.
struct FormsBeyondCatalogue {
    int suffixed = 0;  // a mode prefix on an instruction the manual lists without it
    int repeats = 0;   // decodes as a row does: the undocumented repeats of BIT n,(IX+d)
    int refused = 0;   // the assembler refuses it, or warns that it is undocumented
    std::vector<std::string> failures;  // anything else: a form the catalogue lacks
};

// Decodes every opcode (each unprefixed byte, CB, ED, DD, FD, DD CB and FD CB byte, each bare and
// behind each mode prefix) with the disassembler of `dialect`, and sorts what the rows lack.
FormsBeyondCatalogue FindFormsBeyondCatalogue(const std::vector<Row>& rows, const Dialect& dialect,
                                              const std::filesystem::path& folder);

}  // namespace kestrine::catalogue_checks
