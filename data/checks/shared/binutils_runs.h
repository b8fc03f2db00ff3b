// binutils' Z80 assembler and disassembler (z80-unknown-coff-as, z80-unknown-coff-objdump) as
// processes, and the readers of what they list, for the checks of every processor that binutils
// knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "shared/text.h"

namespace kestrine::catalogue_checks {

// The whole text of a file; empty when there is none.
std::string ReadText(const std::filesystem::path& file);

// Of each line of `text` that `line` matches: its first group, a line number, and its second,
// the text that line gives, without trailing blanks. The last such line of a number counts.
std::map<std::size_t, std::string> TextsByLineNumber(const std::string& text,
                                                     const std::regex& line);

// One instruction as objdump lists it.
struct DisassembledLine {
    std::size_t length = 0;  // its bytes
    std::string text;        // "bit 0,(ix+21)", without trailing blanks
};

// What objdump made of opcodes laid end to end in one file.
struct Disassembly {
    std::string command;                 // the command line, for a failure text
    bool ran = false;                    // objdump ended without error
    std::vector<std::size_t> addresses;  // where each opcode starts
    std::map<std::size_t, DisassembledLine> byAddress;
};

// Writes every opcode, `padding` after each, into `stem`.bin and disassembles it for `machine`
// (objdump's -m) into `stem`.dis. The padding keeps the opcodes in step: an opcode that objdump
// reads shorter or longer than its bytes leaves the next one where it was.
Disassembly DisassembleInStep(const std::vector<std::vector<std::uint8_t>>& opcodes,
                              const std::vector<std::uint8_t>& padding, const std::string& machine,
                              const std::filesystem::path& stem);

// What the assembler made of one line.
struct AssembledLine {
    std::string bytes;    // the listing's, "DD 36 15 5A"; empty when it made none
    std::string message;  // the last message that names the line; empty when none does
};

// Assembles each of `lines` on a line of its own for `cpu` (as's -march), in `stem`.s with the
// listing in `stem`.lst and the messages in `stem`.err: what it made of each, in their order.
// Lines that as refuses make it fail; the messages name them, so its exit status tells nothing
// more.
std::vector<AssembledLine> AssembleLines(const std::vector<std::string>& lines,
                                         const std::string& cpu, const std::filesystem::path& stem);

}  // namespace kestrine::catalogue_checks
