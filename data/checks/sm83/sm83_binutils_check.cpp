#include "sm83/sm83_binutils_check.h"

#include <cctype>
#include <map>
#include <regex>

#include "shared/binutils_runs.h"
#include "shared/text.h"

namespace kestrine::catalogue_checks {
namespace {

// The values that fill the placeholders: n, nn (low byte first) and e.
constexpr unsigned kByte = 0x5A;
constexpr unsigned kWord = 0x1234;
constexpr unsigned kOffset = 0x12;

// Where binutils writes an RGBDS form otherwise, in both directions (after brackets become
// parentheses and the letters lower case): binutils' spelling for ours.
const std::pair<std::regex, std::string> kBinutilsSpellings[] = {
    {std::regex(R"(^ld hl,sp\+(.*)$)"), "ldhl sp,$1"},
    {std::regex(R"(^jp hl$)"), "jp (hl)"},
    // binutils takes these four without the A that RGBDS writes, and SUB with it only.
    {std::regex(R"(^(and|xor|or|cp) a,(.*)$)"), "$1 $2"},
};

// Spellings that binutils does not know or reads as another instruction, by the row's mnemonic:
// the check expects binutils to refuse them or to make other bytes, and reports it if that ends.
struct UnknownSpelling {
    std::regex mnemonic;
    const char* why;
};
const UnknownSpelling kUnknownSpellings[] = {
    {std::regex(R"([\[(]\$FF00\+n[\])])"),
     "binutils reads $FF00+n as any 16-bit address: the three-byte LD [nn],A or LD A,[nn]"},
    {std::regex(R"(^LD .*[\[(](\$FF00\+)?C[\])])"),
     "binutils knows the high page through C only as LDH [C],A and LDH A,[C]"},
    {std::regex(R"([\[(]HL[ID][\])])"),
     "binutils takes HLI and HLD for symbols: LD [nn],A or LD A,[nn] with nn 0"},
    {std::regex(R"(^SUB (?!A,))"), "binutils writes SUB only with its A, as SUB A,B"},
    {std::regex(R"(^STOP$)"),
     "binutils writes and reads STOP as the one byte 10; RGBDS writes 10 00 and the SM83 reads "
     "two bytes"},
};

const UnknownSpelling* UnknownSpellingOf(const Row& row) {
    for (const UnknownSpelling& unknown : kUnknownSpellings) {
        if (std::regex_search(row.Bare(), unknown.mnemonic)) {
            return &unknown;
        }
    }
    return nullptr;
}

bool IsSpelling(const Row& row) {
    return row.description.starts_with("Another spelling of ");
}

bool IsJump(const std::string& bare) {
    return bare.starts_with("JR ");
}

std::string Lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string BinutilsSpelling(std::string text) {
    for (const auto& [ours, theirs] : kBinutilsSpellings) {
        text = std::regex_replace(text, ours, theirs);
    }
    return text;
}

// A row's mnemonic as binutils' assembler takes it: the placeholders filled (before the letters
// go lower case, since e is also a register), parentheses for brackets, 0x for $.
std::string AssemblerLine(const Row& row) {
    std::string line = row.Bare();
    line = std::regex_replace(line, std::regex(R"(\bnn\b)"), "0x" + Hex(kWord, 4));
    line = std::regex_replace(line, std::regex(R"(\bn\b)"), "0x" + Hex(kByte));
    // A relative jump's operand is its target: e counted from the next instruction.
    line = std::regex_replace(
        line, std::regex(R"(\be\b)"),
        IsJump(row.Bare()) ? ".+" + std::to_string(2 + kOffset) : "0x" + Hex(kOffset));
    line = std::regex_replace(line, std::regex(R"(\$)"), "0x");
    for (char& c : line) {
        c = c == '[' ? '(' : c == ']' ? ')' : c;
    }
    return BinutilsSpelling(Lowered(line));
}

// The row's opcode with its placeholders filled, as binutils lists bytes: "EA 34 12".
std::string FilledOpcode(const Row& row) {
    std::string filled;
    int wordByte = 0;
    for (const std::string& token : Words(row.opcode)) {
        std::string byte = token;
        if (token == "n") {
            byte = row.opcode.find("n n") != std::string::npos
                       ? Hex((kWord >> 8 * wordByte++) & 0xFF)
                       : Hex(kByte);
        } else if (token == "e") {
            byte = Hex(kOffset);
        }
        filled += (filled.empty() ? "" : " ") + byte;
    }
    return filled;
}

// The filled opcode's bytes, every token read as hex, so that a malformed one ("0") still takes
// its place in the blob and objdump shows what the cell makes of the row.
std::vector<std::uint8_t> FilledBytes(const Row& row) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& byte : Words(FilledOpcode(row))) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
    }
    return bytes;
}

class Sm83Binutils {
public:
    Sm83Binutils(const std::vector<Row>& rows, const std::filesystem::path& folder)
        : rows_(rows), folder_(folder / "gbz80") {
        std::filesystem::create_directories(folder_);
    }

    std::vector<std::string> Check() {
        Disassemble();
        Assemble();
        return std::move(failures_);
    }

private:
    void Fail(const Row& row, const std::string& text) {
        failures_.push_back(row.Name() + ": " + text);
    }

    // Every row's filled opcode in one blob, four NOPs after each, so that a row read shorter or
    // longer leaves the next in step.
    void Disassemble() {
        std::vector<const Row*> placed;
        std::vector<std::vector<std::uint8_t>> opcodes;
        for (const Row& row : rows_) {
            if (IsSpelling(row)) {
                continue;  // one byte sequence, one disassembly: its main row's
            }
            placed.push_back(&row);
            opcodes.push_back(FilledBytes(row));
        }
        const Disassembly disassembly = DisassembleInStep(
            opcodes, std::vector<std::uint8_t>(4, 0x00), "gbz80", folder_ / "rows");
        if (!disassembly.ran) {
            failures_.push_back(disassembly.command + ": failed");
            return;
        }
        for (std::size_t i = 0; i < placed.size(); ++i) {
            CheckDisassembly(*placed[i], disassembly.addresses[i], disassembly.byAddress);
        }
    }

    // objdump's text of the filled opcode, the way this check would write the row for binutils:
    // a jump's target as the offset from the next instruction, an unused byte as DB.
    static std::string Expected(const Row& row, std::size_t address) {
        if (row.Marker() == '/') {
            return "defb 0x" + Lowered(Hex(row.OpcodeBytes().front()));
        }
        std::string line = AssemblerLine(row);
        if (IsJump(row.Bare())) {
            const unsigned target = static_cast<unsigned>(address) + 2 + kOffset;
            line = std::regex_replace(line, std::regex(R"(\.\+[0-9]+)"),
                                      "0x" + Lowered(Hex(target, 4)));
        }
        // objdump writes the signed byte of ADD SP,e and LDHL SP,e in decimal.
        const std::string hexOffset = "sp,0x" + Lowered(Hex(kOffset));
        if (line.ends_with(hexOffset)) {
            line.replace(line.size() - hexOffset.size(), hexOffset.size(),
                         "sp," + std::to_string(kOffset));
        }
        return line;
    }

    void CheckDisassembly(const Row& row, std::size_t address,
                          const std::map<std::size_t, DisassembledLine>& decoded) {
        const auto found = decoded.find(address);
        if (found == decoded.end()) {
            Fail(row,
                 "mnem " + row.mnem + ": objdump (gbz80) starts no instruction at its first byte");
            return;
        }
        const auto& [length, text] = found->second;
        const bool unknown = UnknownSpellingOf(row) != nullptr;
        const std::string expected = Expected(row, address);
        if ((text != expected || length != static_cast<std::size_t>(row.bytes)) && unknown) {
            return;  // as the table of unknown spellings says
        }
        if (text != expected) {
            Fail(row, "mnem " + row.mnem + ": " + FilledOpcode(row) + " disassembles to \"" + text +
                          "\", not to \"" + expected + "\" on gbz80");
        } else if (length != static_cast<std::size_t>(row.bytes)) {
            Fail(row, "bytes " + std::to_string(row.bytes) + ": objdump (gbz80) reads " +
                          std::to_string(length));
        } else if (unknown) {
            Fail(row, "mnem " + row.mnem +
                          ": objdump now reads it as the catalogue does; drop it from the table "
                          "of spellings that binutils does not know");
        }
    }

    // Every row's mnemonic on a line of its own, line i + 1 for row i.
    void Assemble() {
        std::vector<const Row*> assembled;
        std::vector<std::string> lines;
        for (const Row& row : rows_) {
            if (row.Marker() != '/') {  // an unused byte has no mnemonic to assemble
                assembled.push_back(&row);
                lines.push_back(AssemblerLine(row));
            }
        }
        const std::vector<AssembledLine> made = AssembleLines(lines, "gbz80", folder_ / "rows");
        for (std::size_t i = 0; i < assembled.size(); ++i) {
            CheckAssembly(*assembled[i], made[i].bytes, made[i].message);
        }
    }

    void CheckAssembly(const Row& row, const std::string& bytes, const std::string& message) {
        const std::string where =
            "mnem " + row.mnem + " assembles (gbz80) as \"" + AssemblerLine(row) + "\" ";
        const bool right = message.empty() && bytes == FilledOpcode(row);
        if (UnknownSpellingOf(row)) {
            if (right) {
                Fail(row, where +
                              "to its opcode now; drop it from the table of spellings that "
                              "binutils does not know");
            }
        } else if (!message.empty()) {
            Fail(row, where + "with the error: " + message);
        } else if (!right) {
            Fail(row, where + "to " + bytes + ", not to the opcode " + FilledOpcode(row));
        }
    }

    const std::vector<Row>& rows_;
    std::filesystem::path folder_;
    std::vector<std::string> failures_;
};

}  // namespace

std::vector<std::string> CheckSm83RowsWithBinutils(const std::vector<Row>& rows,
                                                   const std::filesystem::path& folder) {
    return Sm83Binutils(rows, folder).Check();
}

std::vector<std::string> Sm83SpellingsUnknownToBinutils(const std::vector<Row>& rows) {
    std::vector<std::string> lines;
    for (const Row& row : rows) {
        if (const UnknownSpelling* unknown = UnknownSpellingOf(row)) {
            lines.push_back(row.Name() + ": " + unknown->why);
        }
    }
    return lines;
}

}  // namespace kestrine::catalogue_checks
