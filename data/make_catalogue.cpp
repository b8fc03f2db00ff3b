// make_catalogue [--machine z80|msx|next] SOURCE... OUTPUT: turns the catalogue's text sources
// (data/z80.tsv, and data/z80n.tsv for the Spectrum Next) into the SQLite file the program reads.
// A malformed source line stops the tool with "file:line: reason" and nothing is written; good
// sources replace OUTPUT in one rename, so a reader never meets a half-written catalogue.
//
// The machine picks the rows and their timing: z80 keeps every row as written; msx and next
// leave out the HD64180 rows, and msx adds the wait state that an MSX inserts into every M1
// cycle to each clock count.

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kHeader = "mnem\tcyc\tbytes\tflags\topcode\tdescription\ts8080";
constexpr std::string_view kMarkers = "*/+";
constexpr std::string_view kFlagAlphabet = "-01*VPI?";

struct Row {
    std::string mnem;
    std::string cyc;
    int bytes = 0;
    std::string flags;
    std::string opcode;
    std::string description;
    std::optional<std::string> s8080;  // an empty field: the 8080 has no such instruction
    int line = 0;
};

std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool IsCount(std::string_view text) {
    return !text.empty() && text.size() <= 3 && text.front() != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutMarker(std::string_view mnem) {
    if (!mnem.empty() && kMarkers.find(mnem.back()) != std::string_view::npos) {
        mnem.remove_suffix(1);
    }
    return mnem;
}

bool IsHd64180(const Row& row) {
    return row.mnem.back() == '+';
}

enum class Machine { kZ80, kMsx, kNext };

std::optional<Machine> MachineNamed(std::string_view name) {
    if (name == "z80") {
        return Machine::kZ80;
    }
    if (name == "msx") {
        return Machine::kMsx;
    }
    if (name == "next") {
        return Machine::kNext;
    }
    return std::nullopt;
}

// The opcode fetches (M1 cycles) of one instruction. The first byte is always fetched as an
// opcode, and after a prefix (CB, ED, DD, FD) the next byte is too. In DD CB d op and FD CB d op
// that is the CB: the displacement and the last byte are read as data, so no row has more than two.
int CountM1Cycles(std::string_view opcode) {
    const std::string_view first = opcode.substr(0, 2);
    const bool prefix = first == "CB" || first == "ED" || first == "DD" || first == "FD";
    return prefix ? 2 : 1;
}

// Adds the wait states to each number of N or N/M (both outcomes fetch the same opcode bytes).
std::string WithWaitStates(const std::string& cyc, int waitStates) {
    std::string result;
    for (const std::string& count : SplitAt(cyc, '/')) {
        result += (result.empty() ? "" : "/") + std::to_string(std::stoi(count) + waitStates);
    }
    return result;
}

// The rows that run on the machine, with its clock counts.
void AdaptToMachine(Machine machine, std::vector<Row>& rows) {
    if (machine == Machine::kZ80) {
        return;
    }
    std::erase_if(rows, IsHd64180);
    if (machine == Machine::kMsx) {
        for (Row& row : rows) {
            row.cyc = WithWaitStates(row.cyc, CountM1Cycles(row.opcode));
        }
    }
}

// The reason why a mnemonic is malformed, or the empty text.
std::string CheckMnemonic(std::string_view mnem) {
    if (mnem.empty()) {
        return "empty mnemonic";
    }
    for (char c : mnem) {
        if (c < ' ' || c > '~') {
            return "mnemonic holds a character outside printable ASCII";
        }
    }
    const std::string_view bare = WithoutMarker(mnem);
    if (bare.empty() || bare.front() == ' ' || bare.back() == ' ') {
        return "mnemonic begins or ends with a blank";
    }
    if (kMarkers.find(bare.back()) != std::string_view::npos) {
        return "mnemonic ends with two markers";
    }
    if (bare.find("  ") != std::string_view::npos || bare.find(", ") != std::string_view::npos) {
        return "mnemonic has a doubled blank or a blank after a comma";
    }
    return {};
}

// Taken/not-taken and repeat/last are written N/M.
bool IsCycles(std::string_view cyc) {
    const std::vector<std::string> parts = SplitAt(cyc, '/');
    return parts.size() <= 2 &&
           std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return IsCount(p); });
}

bool IsFlags(std::string_view flags) {
    return flags.size() == 6 && std::all_of(flags.begin(), flags.end(), [](char c) {
               return kFlagAlphabet.find(c) != std::string_view::npos;
           });
}

// Opcode bytes in upper-case hex, operand bytes as n, d or e, one blank between tokens.
std::string CheckOpcode(std::string_view opcode, int bytes) {
    const std::vector<std::string> tokens = SplitAt(opcode, ' ');
    for (const std::string& token : tokens) {
        const bool hex = token.size() == 2 && IsUpperHex(token[0]) && IsUpperHex(token[1]);
        const bool placeholder = token == "n" || token == "d" || token == "e";
        if (!hex && !placeholder) {
            return "opcode token '" + token + "' is neither two upper-case hex digits nor n, d, e";
        }
    }
    if (tokens.front().size() != 2) {
        return "opcode does not begin with an opcode byte";
    }
    if (static_cast<int>(tokens.size()) != bytes) {
        return "opcode has " + std::to_string(tokens.size()) + " bytes, the bytes field says " +
               std::to_string(bytes);
    }
    return {};
}

constexpr int kFieldCount = 7;
constexpr const char* kFieldNames[kFieldCount] = {"mnem",   "cyc",         "bytes", "flags",
                                                  "opcode", "description", "s8080"};

// The program cuts a row into its cells at every line feed, so a value that held one would
// push the later cells of its row one column on; a carriage return would break the detail
// text's lines. No value may hold either.
std::string CheckNoLineBreak(const std::vector<std::string>& fields) {
    for (int column = 0; column < kFieldCount; ++column) {
        if (fields[column].find_first_of("\r\n") != std::string::npos) {
            return std::string(kFieldNames[column]) +
                   " holds a line break: no value may hold a line feed or a carriage return";
        }
    }
    return {};
}

// The reason why a data line is malformed, or the empty text; fills `row` when it is not.
std::string ParseRow(std::string_view line, Row& row) {
    const std::vector<std::string> fields = SplitAt(line, '\t');
    if (fields.size() != kFieldCount) {
        return "expected 7 tab-separated fields, found " + std::to_string(fields.size());
    }
    if (std::string reason = CheckNoLineBreak(fields); !reason.empty()) {
        return reason;
    }
    for (const std::string& field : fields) {
        if (!field.empty() && (field.front() == ' ' || field.back() == ' ')) {
            return "field '" + field + "' begins or ends with a blank";
        }
    }
    row.mnem = fields[0];
    if (std::string reason = CheckMnemonic(row.mnem); !reason.empty()) {
        return reason;
    }
    row.cyc = fields[1];
    if (!IsCycles(row.cyc)) {
        return "cycles '" + row.cyc + "' are not N or N/M";
    }
    if (fields[2].size() != 1 || fields[2][0] < '1' || fields[2][0] > '4') {
        return "bytes '" + fields[2] + "' is not a length from 1 to 4";
    }
    row.bytes = fields[2][0] - '0';
    row.flags = fields[3];
    if (!IsFlags(row.flags)) {
        return "flags '" + row.flags + "' are not six characters of " + std::string(kFlagAlphabet);
    }
    row.opcode = fields[4];
    if (std::string reason = CheckOpcode(row.opcode, row.bytes); !reason.empty()) {
        return reason;
    }
    row.description = fields[5];
    if (row.description.empty()) {
        return "empty description";
    }
    if (!fields[6].empty()) {
        row.s8080 = fields[6];
    }
    return {};
}

bool IsComment(std::string_view line) {
    return line.empty() || line.front() == '#';
}

// A data line short of fields that the next line completes: one row with a line feed inside a
// value. The reason, naming the line it goes on to, or the empty text.
std::string CheckValueOverLineBreak(const std::vector<std::string>& lines, std::size_t index) {
    const auto tabs = [](std::string_view line) {
        return std::count(line.begin(), line.end(), '\t');
    };
    if (index + 1 >= lines.size() || IsComment(lines[index + 1]) ||
        tabs(lines[index]) + tabs(lines[index + 1]) != kFieldCount - 1) {
        return {};
    }
    return "a value goes on over a line break to line " + std::to_string(index + 2) +
           ": no value may hold a line feed or a carriage return";
}

// Where each opcode was first seen, as "file:line". Z80 and HD64180 rows may share an opcode
// (ED 4C is NEG on one and MLT BC on the other), so the key tells them apart.
using OpcodePlaces = std::map<std::pair<bool, std::string>, std::string>;

// Reads and checks one whole source; on the first fault prints "file:line: reason".
bool ReadSource(const std::string& path, OpcodePlaces& firstPlaceOfOpcode, std::vector<Row>& rows) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    auto fail = [&path](std::size_t number, const std::string& reason) {
        std::cerr << path << ':' << number << ": " << reason << '\n';
        return false;
    };
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    bool headerSeen = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const std::size_t number = index + 1;
        if (IsComment(line)) {
            continue;
        }
        if (line.back() == '\r') {
            return fail(number,
                        "line ends with a carriage return (the source uses line feeds only)");
        }
        if (!headerSeen) {
            if (line != kHeader) {
                return fail(number, "the first line that is not a comment must be the header '" +
                                        std::string(kHeader) + "' (tab-separated)");
            }
            headerSeen = true;
            continue;
        }
        if (std::string reason = CheckValueOverLineBreak(lines, index); !reason.empty()) {
            return fail(number, reason);
        }
        Row row;
        row.line = static_cast<int>(number);
        if (std::string reason = ParseRow(line, row); !reason.empty()) {
            return fail(number, reason);
        }
        const std::string place = path + ':' + std::to_string(number);
        const auto [earlier, fresh] =
            firstPlaceOfOpcode.emplace(std::make_pair(IsHd64180(row), row.opcode), place);
        if (!fresh) {
            return fail(number, "opcode " + row.opcode + " already on " + earlier->second);
        }
        rows.push_back(std::move(row));
    }
    if (!headerSeen) {
        return fail(1, "no header line");
    }
    return true;
}

// Display order: by mnemonic without its marker, then by opcode.
void SortForDisplay(std::vector<Row>& rows) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const std::string_view left = WithoutMarker(a.mnem);
        const std::string_view right = WithoutMarker(b.mnem);
        return left != right ? left < right : a.opcode < b.opcode;
    });
}

// Writes every row into a fresh database at `path`. Gives the error text, or the empty text.
std::string WriteDatabase(const std::string& path, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::string error;
    auto run = [&db, &error](const char* sql) {
        if (error.empty() && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
        }
    };
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
    }
    // The file is a private temporary that is dropped on failure: no journal is needed.
    run("pragma journal_mode = off");
    run("create table z80(id INTEGER PRIMARY KEY, mnem TEXT NOT NULL, cyc TEXT NOT NULL, "
        "bytes INTEGER NOT NULL, flags TEXT NOT NULL, opcode TEXT NOT NULL, "
        "description TEXT NOT NULL, s8080 TEXT)");
    run("begin");
    if (error.empty() &&
        sqlite3_prepare_v2(db, "insert into z80 values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1,
                           &insert, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
    }
    for (std::size_t i = 0; error.empty() && i < rows.size(); ++i) {
        const Row& row = rows[i];
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
        sqlite3_bind_text(insert, 2, row.mnem.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, row.cyc.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 4, row.bytes);
        sqlite3_bind_text(insert, 5, row.flags.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, row.opcode.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, row.description.c_str(), -1, SQLITE_STATIC);
        if (row.s8080) {
            sqlite3_bind_text(insert, 8, row.s8080->c_str(), -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(insert, 8);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            error = sqlite3_errmsg(db);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    run("commit");
    if (sqlite3_close(db) != SQLITE_OK && error.empty()) {
        error = "the database could not be closed";
    }
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    Machine machine = Machine::kZ80;
    if (arguments.size() >= 2 && arguments[0] == "--machine") {
        const std::optional<Machine> named = MachineNamed(arguments[1]);
        if (!named) {
            std::cerr << "make_catalogue: no machine '" << arguments[1] << "' (z80, msx, next)\n";
            return 2;
        }
        machine = *named;
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() < 2) {
        std::cerr << "usage: make_catalogue [--machine z80|msx|next] SOURCE.tsv... OUTPUT.db\n";
        return 2;
    }
    const std::string output = arguments.back();
    arguments.pop_back();

    std::vector<Row> rows;
    OpcodePlaces firstPlaceOfOpcode;
    for (const std::string& source : arguments) {
        if (!ReadSource(source, firstPlaceOfOpcode, rows)) {
            return 1;
        }
    }
    AdaptToMachine(machine, rows);
    SortForDisplay(rows);

    // The temporary sits beside the output so that the final rename stays on one file system.
    std::string temporary = output + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        std::cerr << output << ": cannot create a temporary file beside it\n";
        return 1;
    }
    // mkstemp makes the file private; the catalogue is meant to be read by anyone.
    fchmod(descriptor, 0644);
    close(descriptor);
    std::string error = WriteDatabase(temporary, rows);
    std::error_code renameError;
    if (error.empty()) {
        std::filesystem::rename(temporary, output, renameError);
        if (renameError) {
            error = renameError.message();
        }
    }
    if (!error.empty()) {
        std::remove(temporary.c_str());
        std::cerr << output << ": " << error << '\n';
        return 1;
    }
    return 0;
}
