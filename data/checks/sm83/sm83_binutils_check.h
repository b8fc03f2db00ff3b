// The Game Boy catalogue's rows through binutils' SM83 assembler and disassembler
// (z80-unknown-coff-as -march=gbz80, objdump -m gbz80), programs we did not write.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// Every row's mnemonic, its placeholders filled, assembles to the row's filled opcode, and every
// row but a spelling's disassembles from it to the row's mnemonic and length. binutils' own
// spellings of a few RGBDS forms stand in for them (LDHL SP,e for LD HL,SP+e, AND B for AND A,B);
// the spellings that binutils does not know must still fail, so that the list stays true. One
// failure text for each cell that binutils contradicts. Works in `folder`.
std::vector<std::string> CheckSm83RowsWithBinutils(const std::vector<Row>& rows,
                                                   const std::filesystem::path& folder);

// The spellings of rows that binutils does not know, and why: one line each, for the report.
std::vector<std::string> Sm83SpellingsUnknownToBinutils(const std::vector<Row>& rows);

}  // namespace kestrine::catalogue_checks
