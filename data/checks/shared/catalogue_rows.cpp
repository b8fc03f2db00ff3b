#include "shared/catalogue_rows.h"

#include <sqlite3.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "shared/text.h"

namespace kestrine::catalogue_checks {

char Row::Marker() const {
    const char last = mnem.empty() ? '\0' : mnem.back();
    return last == '*' || last == '/' || last == '+' ? last : '\0';
}

std::string Row::Bare() const {
    return Marker() ? mnem.substr(0, mnem.size() - 1) : mnem;
}

bool Row::Z80n() const {
    static constexpr std::string_view kClosing = "; a Z80N (ZX Spectrum Next) instruction.";
    return description.size() > kClosing.size() && description.ends_with(kClosing);
}

bool Row::R800() const {
    static constexpr std::string_view kClosing = "; an R800 (MSX turbo R) instruction.";
    return description.size() > kClosing.size() && description.ends_with(kClosing);
}

std::vector<int> Row::CycleCounts() const {
    std::vector<int> counts;
    for (const std::string& count : SplitAt(cyc, '/')) {
        counts.push_back(std::stoi(count));
    }
    return counts;
}

std::vector<std::string> Row::OpcodeTokens() const {
    return Words(opcode);
}

std::vector<std::uint8_t> Row::OpcodeBytes() const {
    return HexBytes(opcode);
}

std::string Row::FormProblem() const {
    static const std::regex kCycles("[0-9]+(/[0-9]+)?");
    static const std::regex kToken("[0-9A-F]{2}|[nde]");
    if (!std::regex_match(cyc, kCycles)) {
        return "cyc " + cyc + ": not one count or two";
    }
    const std::vector<std::string> tokens = OpcodeTokens();
    for (const std::string& token : tokens) {
        if (!std::regex_match(token, kToken)) {
            return "opcode: " + token + " is neither a hex byte nor a placeholder";
        }
    }
    return tokens.empty() ? "opcode: empty" : "";
}

namespace {

// Columns beyond the result's last one read as the empty text.
std::string Text(sqlite3_stmt* statement, int column) {
    if (column >= sqlite3_column_count(statement)) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

Row ReadRow(sqlite3_stmt* statement) {
    Row row;
    row.id = sqlite3_column_int64(statement, 0);
    row.mnem = Text(statement, 1);
    row.cyc = Text(statement, 2);
    const int columns = sqlite3_column_count(statement);
    if (columns == 8) {
        row.bytesType = sqlite3_column_type(statement, 3);
        row.bytes = sqlite3_column_int64(statement, 3);
    }
    row.flags = Text(statement, 4);
    row.opcode = Text(statement, 5);
    row.description = Text(statement, 6);
    if (columns == 8 && sqlite3_column_type(statement, 7) != SQLITE_NULL) {
        row.s8080 = Text(statement, 7);
    }
    return row;
}

}  // namespace

std::vector<Row> ReadRows(const std::string& databasePath, const std::string& request) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::string failure;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        failure = "cannot open " + databasePath;
    } else if (sqlite3_prepare_v2(db, request.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        failure = request + ": " + sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            rows.push_back(ReadRow(statement));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return rows;
}

std::vector<SourceLine> ReadSource(const std::string& sourcePath) {
    std::ifstream source(sourcePath);
    if (!source) {
        throw std::runtime_error("cannot open " + sourcePath);
    }
    std::vector<SourceLine> lines;
    bool header = true;
    int number = 0;
    for (std::string line; std::getline(source, line);) {
        ++number;
        if (!line.empty() && line.front() != '#' && !std::exchange(header, false)) {
            lines.push_back({number, SplitAt(line, '\t')});
        }
    }
    return lines;
}

}  // namespace kestrine::catalogue_checks
