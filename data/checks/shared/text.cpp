#include "shared/text.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace kestrine::catalogue_checks {

std::string ShellQuoted(const std::filesystem::path& path) {
    return "'" + std::regex_replace(path.string(), std::regex("'"), R"('\'')") + "'";
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::uint8_t> HexBytes(const std::string& opcode) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& token : Words(opcode)) {
        if (token.size() == 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
        }
    }
    return bytes;
}

Mnemonic SplitMnemonic(const std::string& bare) {
    const std::size_t blank = bare.find(' ');
    if (blank == std::string::npos) {
        return {bare, {}};
    }
    return {bare.substr(0, blank), SplitAt(bare.substr(blank + 1), ',')};
}

std::string JoinMnemonic(const std::string& operation, const std::vector<std::string>& operands) {
    std::string mnem = operation;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        mnem += (i == 0 ? " " : ",") + operands[i];
    }
    return mnem;
}

}  // namespace kestrine::catalogue_checks
