#include "z180/mame_z180_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace kestrine::catalogue_checks {
namespace {

constexpr std::size_t kEntriesPerLine = 16;
constexpr std::array<const char*, 6> kTableNames = {"op", "cb", "ed", "xy", "xycb", "ex"};

// Fills the sixteen entries of one line ("op", "20", "6 9 16 ...") into its table.
void ReadLine(const SourceLine& line, MameZ180Tables& tables, std::map<std::string, int>& filled) {
    if (line.fields.size() != 3) {
        throw std::runtime_error("expected table, first and clocks");
    }
    if (std::find(kTableNames.begin(), kTableNames.end(), line.fields[0]) == kTableNames.end()) {
        throw std::runtime_error("no table " + line.fields[0]);
    }
    const std::size_t first = std::stoul(line.fields[1], nullptr, 16);
    std::istringstream clocks(line.fields[2]);
    std::array<int, 256>& table = tables[line.fields[0]];
    std::size_t count = 0;
    for (int clock = 0; clocks >> clock; ++count) {
        if (first + count >= table.size()) {
            throw std::runtime_error("entries past FF");
        }
        table[first + count] = clock;
    }
    if (count != kEntriesPerLine || !clocks.eof() || first % kEntriesPerLine != 0) {
        throw std::runtime_error("not sixteen entries from a multiple of 10 hex");
    }
    filled[line.fields[0]] += static_cast<int>(count);
}

// JR cc, DJNZ, CALL cc and RET cc: MAME adds the ex entry when they branch. JP cc is not among
// them: MAME's JP_COND adds nothing.
bool UnprefixedTakenAddsEx(std::uint8_t opcode) {
    return opcode == 0x10 || (opcode & 0xE7) == 0x20 || (opcode & 0xC7) == 0xC0 ||
           (opcode & 0xC7) == 0xC4;
}

// The ex entry that an ED instruction adds when it goes round again, or none: the Z80's block
// repeats their own, OTIMR and OTDMR OTIR's.
std::optional<std::uint8_t> EdRepeatEntry(std::uint8_t opcode) {
    if ((opcode & 0xF4) == 0xB0) {
        return opcode;
    }
    if (opcode == 0x93 || opcode == 0x9B) {
        return 0xB3;
    }
    return std::nullopt;
}

std::string BaseAndExtra(int base, int extra) {
    return extra == 0 ? std::to_string(base)
                      : std::to_string(base + extra) + "/" + std::to_string(base);
}

}  // namespace

MameZ180Tables ReadMameZ180Tables(const std::string& path) {
    MameZ180Tables tables;
    std::map<std::string, int> filled;
    for (const SourceLine& line : ReadSource(path)) {
        try {
            ReadLine(line, tables, filled);
        } catch (const std::exception& error) {
            throw std::runtime_error(path + ":" + std::to_string(line.number) + ": " +
                                     error.what());
        }
    }
    for (const char* name : kTableNames) {
        if (filled[name] != 256) {
            throw std::runtime_error(path + ": table " + name + " has " +
                                     std::to_string(filled[name]) + " entries, not 256");
        }
    }
    return tables;
}

std::string MameCount(const MameZ180Tables& tables, const Row& row) {
    const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
    const auto entry = [&tables](const char* table, std::uint8_t opcode) {
        return tables.at(table)[opcode];
    };
    switch (bytes.front()) {
        case 0xCB:
            return std::to_string(entry("cb", bytes[1]));
        case 0xED: {
            const std::optional<std::uint8_t> repeat = EdRepeatEntry(bytes[1]);
            return BaseAndExtra(entry("ed", bytes[1]), repeat ? entry("ex", *repeat) : 0);
        }
        case 0xDD:
        case 0xFD:
            return std::to_string(bytes[1] == 0xCB ? entry("xy", 0xCB) + entry("xycb", bytes[2])
                                                   : entry("xy", bytes[1]));
        default:
            return BaseAndExtra(entry("op", bytes.front()), UnprefixedTakenAddsEx(bytes.front())
                                                                ? entry("ex", bytes.front())
                                                                : 0);
    }
}

std::vector<std::string> CheckCyclesAgainstMame(const std::vector<Row>& rows,
                                                const MameZ180Tables& tables) {
    std::vector<std::string> failures;
    for (const Row& row : rows) {
        const std::string mame = MameCount(tables, row);
        if (row.cyc != mame) {
            failures.push_back(row.Name() + ": cyc " + row.cyc + ", MAME " + mame);
        }
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
