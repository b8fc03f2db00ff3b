#include "disagreements.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>

namespace kestrine::catalogue_checks {

namespace {

// An opcode token: two hex digits or one of the placeholders n, d and e. No mnemonic begins
// with one, so the mnemonic starts at the first word that is none.
bool OpcodeToken(const std::string& word) {
    if (word == "n" || word == "d" || word == "e") {
        return true;
    }
    return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
           std::isxdigit(static_cast<unsigned char>(word[1])) &&
           !std::islower(static_cast<unsigned char>(word[0])) &&
           !std::islower(static_cast<unsigned char>(word[1]));
}

// Splits "opcode ED 44 NEG*" into the opcode and the mnemonic; false for any other text.
bool ReadRowName(const std::string& name, std::string& opcode, std::string& mnemonic) {
    std::istringstream words(name);
    std::string word;
    if (!(words >> word) || word != "opcode") {
        return false;
    }
    while (words >> word && OpcodeToken(word)) {
        opcode += (opcode.empty() ? "" : " ") + word;
    }
    mnemonic = word;
    std::string rest;
    std::getline(words, rest);
    mnemonic += rest;
    return !opcode.empty() && !mnemonic.empty();
}

// What the listener prints at the end of each test: the lines its checks reported.
std::vector<std::string>& PendingLines() {
    static std::vector<std::string> lines;
    return lines;
}

class EndOfTestPrinter : public testing::EmptyTestEventListener {
    // End events reach the listeners in the reverse of their order, so these lines come before
    // the test's closing line.
    void OnTestEnd(const testing::TestInfo&) override {
        if (PendingLines().empty()) {
            return;
        }
        std::printf("Cells that a check disagrees with, one a line:\n");
        for (const std::string& line : PendingLines()) {
            std::printf("  %s\n", line.c_str());
        }
        std::fflush(stdout);
        PendingLines().clear();
    }
};

const bool kPrinterAppended = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EndOfTestPrinter);
    return true;
}();

}  // namespace

std::string Disagreement::Line() const {
    std::string line = catalogue + ": ";
    if (!opcode.empty()) {
        line += "opcode " + opcode + " " + mnemonic + ": ";
    }
    if (!column.empty()) {
        line += column + (ours.empty() ? "" : " is " + ours) + ", ";
    }
    return line + tool + " says: " + theirs;
}

Disagreement ReadDisagreement(const std::string& folder, const std::string& tool,
                              const std::string& failure) {
    Disagreement found{folder == "." ? "z80s.db" : folder + "/z80s.db", tool, "", "", "", "", ""};
    std::string rest = failure.substr(0, failure.find("; state "));
    if (const std::size_t end = rest.find(": ");
        end != std::string::npos &&
        ReadRowName(rest.substr(0, end), found.opcode, found.mnemonic)) {
        rest = rest.substr(end + 2);
    } else {
        found.opcode.clear();
        found.mnemonic.clear();
    }
    if (const std::size_t end = rest.find(": ");
        end != std::string::npos && !found.opcode.empty()) {
        const std::string cell = rest.substr(0, end);
        const std::size_t blank = cell.find(' ');
        found.column = cell.substr(0, blank);
        found.ours = blank == std::string::npos ? "" : cell.substr(blank + 1);
        rest = rest.substr(end + 2);
    }
    found.theirs = rest;
    return found;
}

void ReportDisagreements(const std::string& folder, const std::string& tool,
                         const std::vector<std::string>& failures, const CallSite& where) {
    for (const std::string& failure : failures) {
        ADD_FAILURE_AT(where.file, where.line) << failure;
        PendingLines().push_back(ReadDisagreement(folder, tool, failure).Line());
    }
}

}  // namespace kestrine::catalogue_checks
