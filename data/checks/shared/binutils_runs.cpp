#include "shared/binutils_runs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrine::catalogue_checks {

namespace {

std::filesystem::path WithSuffix(const std::filesystem::path& stem, const char* suffix) {
    return std::filesystem::path(stem) += suffix;
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string TrimmedRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// objdump's lines of instructions: "  1a:\tdd cb 15 46 \tbit 0,(ix+21)".
std::map<std::size_t, DisassembledLine> DisassembledLines(const std::string& listing) {
    const std::regex line(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)$)");
    std::map<std::size_t, DisassembledLine> byAddress;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            byAddress[std::stoul(match[1], nullptr, 16)] = {
                static_cast<std::size_t>(match[2].length()) / 3, TrimmedRight(match[3])};
        }
    }
    return byAddress;
}

}  // namespace

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::size_t, std::string> TextsByLineNumber(const std::string& text,
                                                     const std::regex& line) {
    std::map<std::size_t, std::string> texts;
    std::istringstream lines(text);
    for (std::string current; std::getline(lines, current);) {
        std::smatch match;
        if (std::regex_match(current, match, line)) {
            texts[std::stoul(match[1])] = TrimmedRight(match[2]);
        }
    }
    return texts;
}

Disassembly DisassembleInStep(const std::vector<std::vector<std::uint8_t>>& opcodes,
                              const std::vector<std::uint8_t>& padding, const std::string& machine,
                              const std::filesystem::path& stem) {
    Disassembly disassembly;
    std::vector<std::uint8_t> blob;
    for (const std::vector<std::uint8_t>& opcode : opcodes) {
        disassembly.addresses.push_back(blob.size());
        blob.insert(blob.end(), opcode.begin(), opcode.end());
        blob.insert(blob.end(), padding.begin(), padding.end());
    }
    const std::filesystem::path input = WithSuffix(stem, ".bin");
    const std::filesystem::path output = WithSuffix(stem, ".dis");
    WriteBytes(input, blob);
    disassembly.command = std::string(KESTRINE_Z80_OBJDUMP) + " -D -z -b binary -m " + machine +
                          " " + ShellQuoted(input) + " > " + ShellQuoted(output);
    disassembly.ran = std::system(disassembly.command.c_str()) == 0;
    if (disassembly.ran) {
        disassembly.byAddress = DisassembledLines(ReadText(output));
    }
    return disassembly;
}

std::vector<AssembledLine> AssembleLines(const std::vector<std::string>& lines,
                                         const std::string& cpu,
                                         const std::filesystem::path& stem) {
    const std::filesystem::path source = WithSuffix(stem, ".s");
    const std::filesystem::path listing = WithSuffix(stem, ".lst");
    const std::filesystem::path errors = WithSuffix(stem, ".err");
    {
        std::ofstream out(source);
        for (const std::string& line : lines) {
            out << '\t' << line << '\n';
        }
    }
    [[maybe_unused]] const int status =
        std::system((std::string(KESTRINE_Z80_AS) + " -march=" + cpu +
                     " -a=" + ShellQuoted(listing) + " -o " + ShellQuoted(WithSuffix(stem, ".o")) +
                     " " + ShellQuoted(source) + " 2> " + ShellQuoted(errors))
                        .c_str());
    // "  12 0004 DD 36 15 5A \tld (ix+0x15),0x5A": the line number, its address and its bytes.
    const std::map<std::size_t, std::string> bytesByLine = TextsByLineNumber(
        ReadText(listing), std::regex(R"(^\s*([0-9]+) [0-9a-f?]{4} ((?:[0-9A-F]{2} ?)+)\s*\t.*$)"));
    const std::map<std::size_t, std::string> messageByLine =
        TextsByLineNumber(ReadText(errors), std::regex(R"(^[^:]*:([0-9]+): (.*)$)"));
    std::vector<AssembledLine> assembled(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto bytes = bytesByLine.find(i + 1);
        const auto message = messageByLine.find(i + 1);
        assembled[i].bytes = bytes == bytesByLine.end() ? "" : bytes->second;
        assembled[i].message = message == messageByLine.end() ? "" : message->second;
    }
    return assembled;
}

}  // namespace kestrine::catalogue_checks
