#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// One row of a catalogue file, as the tests read it.
struct Row {
    std::int64_t id = 0;
    std::string mnem;
    std::string cyc;
    int bytesType = 0;  // SQLite's storage class of `bytes`
    std::int64_t bytes = 0;
    std::string flags;
    std::string opcode;
    std::string description;
    std::optional<std::string> s8080;

    // '*', '/', '+' or '\0' for none.
    char Marker() const;
    // The mnemonic without its marker.
    std::string Bare() const;
    bool Hd64180() const { return Marker() == '+'; }
    // A Spectrum Next instruction: marked '*' like the Z80's documented ones, its description
    // closes with the words that tell them apart.
    bool Z80n() const;
    // An R800 instruction (the MSX turbo R's multiplier), told apart the same way.
    bool R800() const;
    // The hex bytes of the opcode, without the operand placeholders.
    std::vector<std::uint8_t> OpcodeBytes() const;
    // The one or two counts of cyc: taken and not taken, or repeating and last.
    std::vector<int> CycleCounts() const;
    // The opcode's tokens, hex bytes and placeholders alike.
    std::vector<std::string> OpcodeTokens() const;
    // What keeps the checks from reading the row: a cyc that is not one or two counts, an opcode
    // token that is neither a hex byte nor n, d or e; empty when there is nothing.
    std::string FormProblem() const;
    // "opcode ED 44 NEG*", how a failure names the row.
    std::string Name() const { return "opcode " + opcode + " " + mnem; }
};

// Runs a request on a catalogue file and reads its rows in the column order of the table;
// columns beyond the result's last one stay empty. Throws std::runtime_error, naming the file or
// the request, when the file does not open or the request fails: the test that asked fails.
std::vector<Row> ReadRows(const std::string& databasePath,
                          const std::string& request = "select * from z80");

// One instruction line of a TSV source (data/README.md): its line number in the file and its
// tab-separated fields, an empty last field kept.
struct SourceLine {
    int number = 0;
    std::vector<std::string> fields;
};

// The instruction lines of a TSV source, without the comments, the blank lines and the header.
// Throws std::runtime_error when the file does not open.
std::vector<SourceLine> ReadSource(const std::string& sourcePath);

}  // namespace kestrine::catalogue_checks
