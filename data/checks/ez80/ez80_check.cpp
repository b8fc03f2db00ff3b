#include "ez80/ez80_check.h"

#include <cstdio>
#include <map>
#include <set>

#include "shared/binutils_runs.h"
#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

constexpr const char* kModePrefixes[] = {"40", "49", "52", "5B"};

bool IsModePrefix(const std::string& hex) {
    for (const char* prefix : kModePrefixes) {
        if (hex == prefix) {
            return true;
        }
    }
    return false;
}

// Every opcode the sweep decodes, as its hex bytes without operands, "d" standing for the
// displacement inside DD CB d op.
std::vector<std::string> SweepOpcodes() {
    char hex[4];
    std::vector<std::string> bare;
    for (int code = 0; code < 256; ++code) {
        std::snprintf(hex, sizeof hex, "%02X", code);
        if (std::string(hex) != "CB" && std::string(hex) != "ED" && std::string(hex) != "DD" &&
            std::string(hex) != "FD" && !IsModePrefix(hex)) {
            bare.push_back(hex);
        }
        bare.push_back(std::string("CB ") + hex);
        bare.push_back(std::string("ED ") + hex);
        for (const char* index : {"DD", "FD"}) {
            bare.push_back(std::string(index) + " CB d " + hex);
            if (std::string(hex) != "CB") {
                bare.push_back(std::string(index) + " " + hex);
            }
        }
    }
    std::vector<std::string> all = bare;
    for (const char* prefix : kModePrefixes) {
        for (const std::string& opcode : bare) {
            all.push_back(std::string(prefix) + " " + opcode);
        }
    }
    return all;
}

// The opcode text without its operand placeholders, "DD CB 06" for "DD CB d 06".
std::string Key(const std::string& opcode) {
    std::string key;
    for (const std::string& token : Words(opcode)) {
        if (token.size() == 2) {
            key += (key.empty() ? "" : " ") + token;
        }
    }
    return key;
}

// The bytes of a sweep opcode, "d" as 15h.
std::vector<std::uint8_t> SweepBytes(const std::string& opcode) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& token : Words(opcode)) {
        bytes.push_back(token == "d" ? 0x15
                                     : static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
    }
    return bytes;
}

// objdump's text of each instruction at the start of an opcode of the sweep, by opcode.
std::map<std::string, std::string> Decode(const std::vector<std::string>& opcodes,
                                          const Dialect& dialect,
                                          const std::filesystem::path& folder) {
    std::vector<std::vector<std::uint8_t>> opcodeBytes;
    for (const std::string& opcode : opcodes) {
        opcodeBytes.push_back(SweepBytes(opcode));
    }
    // Operand bytes, then NOPs that keep the next opcode in step.
    const Disassembly disassembly =
        DisassembleInStep(opcodeBytes, {0x66, 0x77, 0x11, 0, 0, 0, 0, 0, 0},
                          dialect.disassemblerMachine, folder / "sweep");
    std::map<std::string, std::string> decoded;
    if (!disassembly.ran) {
        return decoded;  // nothing decoded: the sweep then finds every form missing
    }
    for (std::size_t i = 0; i < opcodes.size(); ++i) {
        const auto line = disassembly.byAddress.find(disassembly.addresses[i]);
        if (line != disassembly.byAddress.end() && line->second.text.rfind("defb", 0) != 0) {
            decoded[opcodes[i]] = line->second.text;
        }
    }
    return decoded;
}

// Of each text, whether the assembler of `dialect` takes it without complaint: no error and no
// warning names its line.
std::vector<bool> AssemblesCleanly(const std::vector<std::string>& texts, const Dialect& dialect,
                                   const std::filesystem::path& folder) {
    const std::vector<AssembledLine> assembled =
        AssembleLines(texts, dialect.assemblerCpu, folder / "beyond");
    std::vector<bool> clean(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        clean[i] = assembled[i].message.empty();
    }
    return clean;
}

}  // namespace

FormsBeyondCatalogue FindFormsBeyondCatalogue(const std::vector<Row>& rows, const Dialect& dialect,
                                              const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::set<std::string> keys;
    for (const Row& row : rows) {
        keys.insert(Key(row.opcode));
    }
    FormsBeyondCatalogue found;
    const std::map<std::string, std::string> decoded = Decode(SweepOpcodes(), dialect, folder);
    // What the rows' own opcodes disassemble to: an opcode beyond the rows that reads the same
    // repeats one of them (the undocumented BIT n,(IX+d) with another register field).
    std::set<std::string> rowTexts;
    for (const auto& [opcode, text] : decoded) {
        if (keys.contains(Key(opcode))) {
            rowTexts.insert(text);
        }
    }
    std::vector<std::string> unprefixed;
    std::vector<std::string> unprefixedTexts;
    for (const auto& [opcode, text] : decoded) {
        if (keys.contains(Key(opcode))) {
            continue;
        }
        if (IsModePrefix(opcode.substr(0, 2))) {
            ++found.suffixed;
        } else if (rowTexts.contains(text)) {
            ++found.repeats;
        } else {
            unprefixed.push_back(opcode);
            unprefixedTexts.push_back(text);
        }
    }
    const std::vector<bool> clean = AssemblesCleanly(unprefixedTexts, dialect, folder);
    for (std::size_t i = 0; i < unprefixed.size(); ++i) {
        if (clean[i]) {
            found.failures.push_back(unprefixed[i] + ": binutils (" + dialect.assemblerCpu +
                                     ") assembles \"" + unprefixedTexts[i] +
                                     "\" and the catalogue has no row for it");
        } else {
            ++found.refused;
        }
    }
    return found;
}

}  // namespace kestrine::catalogue_checks
