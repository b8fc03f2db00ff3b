#include "ez80/ez80_check.h"

#include "shared/text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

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

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// objdump's text of each instruction at the start of an opcode of the sweep, by opcode.
std::map<std::string, std::string> Decode(const std::vector<std::string>& opcodes,
                                          const Dialect& dialect,
                                          const std::filesystem::path& folder) {
    std::vector<std::uint8_t> blob;
    std::map<std::size_t, std::string> opcodeAt;
    for (const std::string& opcode : opcodes) {
        opcodeAt[blob.size()] = opcode;
        for (const std::string& token : Words(opcode)) {
            blob.push_back(token == "d" ? 0x15
                                        : static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
        }
        // Operand bytes, then NOPs that keep the next opcode in step.
        blob.insert(blob.end(), {0x66, 0x77, 0x11, 0, 0, 0, 0, 0, 0});
    }
    const std::filesystem::path input = folder / "sweep.bin";
    const std::filesystem::path output = folder / "sweep.dis";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()),
               static_cast<std::streamsize>(blob.size()));
    std::map<std::string, std::string> decoded;
    const std::string command = std::string(KESTRINE_Z80_OBJDUMP) + " -D -z -b binary -m " +
                                dialect.disassemblerMachine + " '" + input.string() + "' > '" +
                                output.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return decoded;  // nothing decoded: the sweep then finds every form missing
    }
    const std::regex line(R"(^\s*([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(.*)$)");
    std::istringstream lines(ReadWhole(output));
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            const auto opcode = opcodeAt.find(std::stoul(match[1], nullptr, 16));
            if (opcode != opcodeAt.end() && match[2].str().rfind("defb", 0) != 0) {
                decoded[opcode->second] = match[2];
            }
        }
    }
    return decoded;
}

// Of each text, whether the assembler of `dialect` takes it without complaint.
std::vector<bool> AssemblesCleanly(const std::vector<std::string>& texts, const Dialect& dialect,
                                   const std::filesystem::path& folder) {
    const std::filesystem::path source = folder / "beyond.s";
    const std::filesystem::path errors = folder / "beyond.err";
    {
        std::ofstream out(source);
        for (const std::string& text : texts) {
            out << '\t' << text << '\n';
        }
    }
    // The forms it refuses make it fail; its messages name their lines.
    [[maybe_unused]] const int status =
        std::system((std::string(KESTRINE_Z80_AS) + " -march=" + dialect.assemblerCpu + " -o '" +
                     (folder / "beyond.o").string() + "' '" + source.string() + "' 2> '" +
                     errors.string() + "'")
                        .c_str());
    std::vector<bool> clean(texts.size(), true);
    const std::regex message(R"(^[^:]*:([0-9]+): (Error|Warning): .*$)");
    std::istringstream lines(ReadWhole(errors));
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, message)) {
            clean[std::stoul(match[1]) - 1] = false;
        }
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
