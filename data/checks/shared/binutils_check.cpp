#include "shared/binutils_check.h"

#include <functional>
#include <map>
#include <regex>

#include "shared/binutils_runs.h"
#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

// The operand values written into every row: all different, and none a bit number, a mode or a
// restart address, so that each printed number names its placeholder.
constexpr int kByte = 0x5A;          // n
constexpr int kWord = 0x1234;        // nn, bytes 34 12
constexpr int kLong = 0x123456;      // mmn, the eZ80's 24-bit immediate, bytes 56 34 12
constexpr int kDisplacement = 0x15;  // d
constexpr int kJump = 0x22;          // e

// Undocumented duplicates: the assembler writes the documented opcode that they repeat, and the
// disassembler shows the ED ones as plain bytes (z80ex's run shows what they do).
struct Alias {
    const char* opcode;
    const char* mnem;  // without the marker
    const char* assemblesTo;
    bool disassembled;
};

const Alias kAliases[] = {
    {"ED 4C", "NEG", "ED 44", false},
    {"ED 54", "NEG", "ED 44", false},
    {"ED 5C", "NEG", "ED 44", false},
    {"ED 64", "NEG", "ED 44", false},
    {"ED 6C", "NEG", "ED 44", false},
    {"ED 74", "NEG", "ED 44", false},
    {"ED 7C", "NEG", "ED 44", false},
    {"ED 55", "RETN", "ED 45", false},
    {"ED 5D", "RETN", "ED 45", false},
    {"ED 65", "RETN", "ED 45", false},
    {"ED 6D", "RETN", "ED 45", false},
    {"ED 75", "RETN", "ED 45", false},
    {"ED 7D", "RETN", "ED 45", false},
    {"ED 4E", "IM 0", "ED 46", false},
    {"ED 66", "IM 0", "ED 46", false},
    {"ED 6E", "IM 0", "ED 46", false},
    {"ED 76", "IM 1", "ED 56", false},
    {"ED 7E", "IM 2", "ED 5E", false},
    {"ED 63 n n", "LD (nn),HL", "22 n n", true},
    {"ED 6B n n", "LD HL,(nn)", "2A n n", true},
};

// Rows that binutils does not know at all; data/README.md names their sources.
const char* const kUnknownToBinutils[] = {"ED 30 n"};

// Z80N mnemonics that binutils spells otherwise: its assembler takes MIRROR without an operand,
// and its disassembler (2.40) prints ED 2C, which it assembles from brlc, as bslc.
struct Spelling {
    const char* mnem;  // without the marker
    const char* assembler;
    const char* disassembler;  // normalised
};

const Spelling kBinutilsSpellings[] = {
    {"MIRROR A", "MIRROR", "MIRROR"},
    {"BRLC DE,B", "BRLC DE,B", "BSLC DE,B"},
};

const Spelling* FindSpelling(const Row& row) {
    for (const Spelling& spelling : kBinutilsSpellings) {
        if (row.Bare() == spelling.mnem) {
            return &spelling;
        }
    }
    return nullptr;
}

// Two Z80N opcodes break the rule that "n n" is a word stored low byte first: PUSH nn stores it
// high byte first, and NEXTREG n,n takes two bytes.
constexpr const char* kHighByteFirst = "ED 8A n n";
constexpr const char* kTwoBytes = "ED 91 n n";

// The undocumented BIT n,(IX+d) forms repeat the documented opcode of register field 110.
std::string IndexedBitAlias(const Row& row) {
    const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
    if (bytes.size() != 3 || bytes[1] != 0xCB || (bytes[2] & 0xC0) != 0x40 || (bytes[2] & 7) == 6) {
        return "";
    }
    return Hex(bytes[0]) + " CB d " + Hex((bytes[2] & 0xF8) | 6);
}

// The eZ80's rows of the long forms ED 63 and ED 6B, with their 24-bit addresses and mode
// prefixes: the assembler writes 22 and 2A, as for the Z80's.
std::string LongFormAlias(const Row& row) {
    const std::regex longForm(R"(^((?:[0-9A-F]{2} )?)ED (63|6B) (n n n|n n)$)");
    std::smatch match;
    if (row.Marker() == '/' || !std::regex_match(row.opcode, match, longForm)) {
        return "";
    }
    return match[1].str() + (match[2] == "63" ? "22 " : "2A ") + match[3].str();
}

// What the eZ80 disassembler prints for a row's mnemonic: every suffix in full (the assembler
// completes .S, .L, .IS and .IL by the mode), and the port of IN r,(C) and OUT (C),r as (BC),
// which the eZ80 puts on the address lines.
std::string EzDisassemblerSpelling(const std::string& mnem, const std::string& machine) {
    const bool adl = machine == "ez80-adl";
    static const std::map<std::string, std::pair<std::string, std::string>> kFull = {
        {"S", {"SIL", "SIS"}},
        {"L", {"LIL", "LIS"}},
        {"IS", {"LIS", "SIS"}},
        {"IL", {"LIL", "SIL"}}};
    std::smatch match;
    std::string spelled = mnem;
    if (std::regex_match(mnem, match, std::regex(R"(^([A-Z0-9]+)\.([A-Z]+)(.*)$)"))) {
        const auto full = kFull.find(match[2]);
        if (full != kFull.end()) {
            spelled = match[1].str() + "." + (adl ? full->second.first : full->second.second) +
                      match[3].str();
        }
    }
    spelled = std::regex_replace(spelled, std::regex(R"(^(IN[^ ]* [A-Z]+,)\(C\)$)"), "$1(BC)");
    return std::regex_replace(spelled, std::regex(R"(^(OUT[^ ]* )\(C\),)"), "$1(BC),");
}

// An opcode text with its placeholders filled: "DD 36 15 5A".
std::string Filled(const std::string& opcode) {
    std::string filled;
    int wordByte = 0;
    const bool word = opcode.find("n n") != std::string::npos && opcode != kTwoBytes;
    const bool longWord = opcode.find("n n n") != std::string::npos;
    const int firstShift = opcode == kHighByteFirst ? 8 : 0;
    for (std::string token : Words(opcode)) {
        if (token == "n" && longWord) {
            token = Hex((kLong >> 8 * wordByte++) & 0xFF);
        } else if (token == "n") {
            token = Hex(word ? (kWord >> (firstShift ^ 8 * wordByte++)) & 0xFF : kByte);
        } else if (token == "d") {
            token = Hex(kDisplacement);
        } else if (token == "e") {
            token = Hex(kJump);
        }
        filled += (filled.empty() ? "" : " ") + token;
    }
    return filled;
}

// The mnemonic in the assembler's syntax with the same operands; a relative jump's target
// counted from the instruction's own address, as `.` gives it.
std::string AssemblerLine(const Row& row) {
    const Spelling* spelling = FindSpelling(row);
    Mnemonic mnemonic = SplitMnemonic(spelling ? spelling->assembler : row.Bare());
    for (std::string& operand : mnemonic.operands) {
        if (operand == "n" || operand == "(n)") {
            operand = std::regex_replace(operand, std::regex("n"), "0x5A");
        } else if (operand == "nn" || operand == "(nn)") {
            operand = std::regex_replace(operand, std::regex("nn"), "0x1234");
        } else if (operand == "mmn" || operand == "(mmn)") {
            operand = std::regex_replace(operand, std::regex("mmn"), "0x123456");
        } else if (operand == "e") {
            operand = ".+" + std::to_string(row.bytes + kJump);
        } else {
            operand = std::regex_replace(operand, std::regex(R"(\+d\b)"), "+0x15");
        }
    }
    return JoinMnemonic(mnemonic.operation, mnemonic.operands);
}

// Each match of `pattern` in `text` replaced by what `replacement` makes of it.
std::string ReplaceEach(const std::string& text, const std::regex& pattern,
                        const std::function<std::string(const std::smatch&)>& replacement) {
    std::string replaced;
    auto rest = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        replaced.append(rest, (*it)[0].first);
        replaced += replacement(*it);
        rest = (*it)[0].second;
    }
    replaced.append(rest, text.cend());
    return replaced;
}

// The disassembler's text in the catalogue's notation: capitals, and each number that stands
// for a filled operand as its placeholder.
std::string Normalised(std::string text, const Row& row, std::size_t address) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    text = std::regex_replace(text, std::regex("^SLI "), "SLL ");
    const bool restart = std::regex_search(text, std::regex(R"(^RST(\.[A-Z]+)? )"));
    const bool relative = row.opcode.find(" e") != std::string::npos;
    text = ReplaceEach(
        text, std::regex(R"(\b(I[XY])([+-])(0X[0-9A-F]+|[0-9]+)\b)"), [](const std::smatch& match) {
            const int value = std::stoi(match[3], nullptr, 0);
            const int signedValue = match[2] == "-" ? -value : value;
            return match[1].str() +
                   ((signedValue & 0xFF) == kDisplacement ? "+d" : match[2].str() + match[3].str());
        });
    return ReplaceEach(text, std::regex(R"(([(,\s])(0X[0-9A-F]+|[0-9]+)\b)"),
                       [&](const std::smatch& match) {
                           const int value = std::stoi(match[2], nullptr, 0);
                           std::string shown = std::to_string(value);
                           if (relative && value == static_cast<int>(address + row.bytes + kJump)) {
                               shown = "e";
                           } else if (value == kLong) {
                               shown = "mmn";
                           } else if (value == kWord) {
                               shown = "nn";
                           } else if (value == kByte) {
                               shown = "n";
                           } else if (restart) {
                               shown = Hex(value & 0xFF) + "H";
                           }
                           return match[1].str() + shown;
                       });
}

class DialectChecker {
public:
    DialectChecker(const Dialect& dialect, std::vector<const Row*> rows,
                   const std::filesystem::path& folder)
        : dialect_(dialect), rows_(std::move(rows)), folder_(folder / dialect.disassemblerMachine) {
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

    static const Alias* FindAlias(const Row& row) {
        for (const Alias& alias : kAliases) {
            if (row.opcode == alias.opcode && row.Bare() == alias.mnem) {
                return &alias;
            }
        }
        return nullptr;
    }

    static bool Unknown(const Row& row) {
        for (const char* opcode : kUnknownToBinutils) {
            if (row.opcode == opcode) {
                return true;
            }
        }
        return false;
    }

    // Every row's filled opcode in one blob, four NOPs after each, so that a row which the
    // disassembler reads shorter or longer than the catalogue leaves the next row in step.
    void Disassemble() {
        std::vector<std::vector<std::uint8_t>> opcodes;
        for (const Row* row : rows_) {
            opcodes.push_back(HexBytes(Filled(row->opcode)));
        }
        const Disassembly disassembly =
            DisassembleInStep(opcodes, std::vector<std::uint8_t>(4, 0x00),
                              dialect_.disassemblerMachine, folder_ / "rows");
        if (!disassembly.ran) {
            failures_.push_back(disassembly.command + ": failed");
            return;
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            CheckDisassembly(*rows_[i], disassembly.addresses[i], disassembly.byAddress);
        }
    }

    void CheckDisassembly(const Row& row, std::size_t address,
                          const std::map<std::size_t, DisassembledLine>& decoded) {
        const std::size_t tokens = row.OpcodeTokens().size();
        if (static_cast<std::size_t>(row.bytes) != tokens) {
            Fail(row, "bytes " + std::to_string(row.bytes) + ": the opcode has " +
                          std::to_string(tokens));
        }
        if (Unknown(row)) {
            return;
        }
        const auto found = decoded.find(address);
        if (found == decoded.end()) {
            Fail(row, "the disassembler (" + dialect_.disassemblerMachine +
                          ") starts no instruction at its first byte");
            return;
        }
        const auto& [length, text] = found->second;
        const Alias* alias = FindAlias(row);
        if (alias && !alias->disassembled) {
            if (text.rfind("defb", 0) != 0) {
                Fail(row, "a duplicate that the disassembler shows as \"" + text +
                              "\"; drop it from the table of aliases");
            }
            return;
        }
        const std::string normal = Normalised(text, row, address);
        const Spelling* spelling = FindSpelling(row);
        const bool ez80 = dialect_.disassemblerMachine.starts_with("ez80");
        const std::string expected =
            spelling ? spelling->disassembler
            : ez80   ? EzDisassemblerSpelling(row.Bare(), dialect_.disassemblerMachine)
                     : row.Bare();
        if (normal != expected) {
            Fail(row, "mnem " + row.mnem + ": " + Filled(row.opcode) + " disassembles to \"" +
                          text + "\" (" + normal + ") on " + dialect_.disassemblerMachine);
        } else if (length != tokens) {
            Fail(row, "bytes " + std::to_string(row.bytes) + ": the disassembler reads " +
                          std::to_string(length));
        }
    }

    // Every row's mnemonic on a line of its own, line i + 1 for row i; the listing gives the
    // bytes of each line and the error messages name the line.
    void Assemble() {
        std::vector<std::string> lines;
        for (const Row* row : rows_) {
            lines.push_back(AssemblerLine(*row));
        }
        // Rows that binutils does not know make it fail, with a message on their line that
        // CheckAssembly expects.
        const std::vector<AssembledLine> assembled =
            AssembleLines(lines, dialect_.assemblerCpu, folder_ / "rows");
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            CheckAssembly(*rows_[i], assembled[i].bytes, assembled[i].message);
        }
    }

    void CheckAssembly(const Row& row, const std::string& bytes, const std::string& message) {
        if (Unknown(row)) {
            if (message.empty()) {
                Fail(row, "binutils now assembles it; drop it from the table of unknown rows");
            }
            return;
        }
        const std::string where = "mnem " + row.mnem + " assembles (" + dialect_.assemblerCpu +
                                  ") as \"" + AssemblerLine(row) + "\" ";
        if (!message.empty()) {
            Fail(row, where + "with the error: " + message);
            return;
        }
        const std::string expected = Filled(row.opcode);
        if (bytes == expected) {
            return;
        }
        const Alias* alias = FindAlias(row);
        std::string repeated = alias ? alias->assemblesTo : IndexedBitAlias(row);
        if (repeated.empty()) {
            repeated = LongFormAlias(row);
        }
        if (repeated.empty() || bytes != Filled(repeated)) {
            Fail(row,
                 where + "to " + bytes + ", not to the opcode " + expected +
                     (repeated.empty() ? ""
                                       : " nor to " + Filled(repeated) + ", the row it repeats"));
        }
    }

    const Dialect& dialect_;
    std::vector<const Row*> rows_;
    std::filesystem::path folder_;
    std::vector<std::string> failures_;
};

}  // namespace

std::vector<std::string> CheckRowsWithBinutils(const std::vector<Row>& rows, const CpuModel& model,
                                               const std::filesystem::path& folder) {
    std::vector<std::string> failures;
    for (const Dialect& dialect : model.dialects) {
        std::vector<const Row*> taken;
        for (const Row& row : rows) {
            const std::string problem = row.FormProblem();
            if (!problem.empty() && TakesRow(dialect.markers, row)) {
                failures.push_back(row.Name() + ": " + problem);
            } else if (TakesRow(dialect.markers, row)) {
                taken.push_back(&row);
            }
        }
        const std::vector<std::string> found = DialectChecker(dialect, taken, folder).Check();
        failures.insert(failures.end(), found.begin(), found.end());
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
