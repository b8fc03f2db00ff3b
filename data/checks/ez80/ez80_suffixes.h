#pragma once

#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// The eZ80's memory modes: a catalogue's rows are written for one of them.
enum class Ez80Mode { kAdl, kZ80 };

// Holds every row of one eZ80 catalogue to our table of the suffixes the eZ80 manual allows
// (ez80_suffixes.cpp). A suffixed row's suffix, completed as the mode completes a partial one,
// must be one that its instruction takes in that mode, its prefix byte that suffix's, and its
// immediate as wide as the suffix says; every instruction must have a row for each full suffix it
// takes. binutils assembles any suffix on any instruction, so only this table can tell. Gives one
// line per fault, naming the row.
std::vector<std::string> CheckEz80Suffixes(const std::vector<Row>& rows, Ez80Mode mode);

}  // namespace kestrine::catalogue_checks
