#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"

namespace kestrine::catalogue_checks {

// Puts the rows through binutils' Z80 assembler and disassembler, one call of each per dialect
// of the model, with files in `folder`: every opcode, its placeholders filled, must disassemble
// to its mnemonic, and every mnemonic with the same operands assemble to its opcode bytes (or,
// for the undocumented duplicates, to the bytes of the row that it repeats). `bytes` must be the
// opcode's length. Returns one failure text for each disagreement.
std::vector<std::string> CheckRowsWithBinutils(const std::vector<Row>& rows, const CpuModel& model,
                                               const std::filesystem::path& folder);

}  // namespace kestrine::catalogue_checks
