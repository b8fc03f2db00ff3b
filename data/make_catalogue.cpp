// make_catalogue [--machine NAME] SOURCE... OUTPUT: turns the catalogue's text sources into the
// SQLite file the program reads. A source is rows of instructions (data/z80.tsv, and
// data/z80n.tsv for the Spectrum Next, data/r800-multiplier.tsv for the turbo R), a counts table,
// which gives the cells that rows take on one machine, a contention table, which gives each row's
// contention pattern on the ZX Spectrum, a hidden-state table, which gives each row's F bits 5
// and 3, WZ and Q, or a spellings table, which gives other spellings of rows' mnemonics; its
// header line tells which. A source of rows may add a last column, `source`, which names where
// each row's clock count comes from; it is not written into OUTPUT. A malformed source line stops
// the tool with "file:line: reason" and nothing is written; good sources replace OUTPUT in one
// rename, so a reader never meets a half-written catalogue.
//
// The machine (catalogue_machines.cpp) picks the rows and their timing: z80 keeps every row as
// written, msx adds the wait state of each M1 cycle, cpc, z180 and turbor take their counts from a
// counts table, ez80 allows instructions of up to six bytes, spectrum and spectrum-plus3 end each
// description with the row's contention pattern, z80-internals with its hidden state, and
// gameboy (the SM83, another processor) takes `#` for the flags it lacks and adds each bracketed
// mnemonic in parentheses.

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_machines.h"
#include "catalogue_sources.h"

namespace make_catalogue {
namespace {

struct Arguments {
    const Machine* machine = MachineNamed("z80");
    std::vector<std::string> sources;
    std::string output;
};

void PrintUsage() {
    std::cerr << "usage: make_catalogue [--machine " << MachineNames("|")
              << "] SOURCE.tsv... OUTPUT.db\n"
                 "  a SOURCE holds rows (header '"
              << RowsHeader()
              << "', optionally with a last column 'source'),\n  a counts table (header '"
              << CountsHeader(false) << "' or '" << CountsHeader(true)
              << "'),\n  a contention table (header '" << ContentionHeader()
              << "'),\n  a hidden-state table (header '" << HiddenStateHeader()
              << "') or a spellings table (header '" << SpellingsHeader() << "'), tab-separated\n";
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    Arguments arguments;
    if (words.size() >= 2 && words[0] == "--machine") {
        arguments.machine = MachineNamed(words[1]);
        if (!arguments.machine) {
            std::cerr << "make_catalogue: no machine '" << words[1] << "' (" << MachineNames(", ")
                      << ")\n";
            return std::nullopt;
        }
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.size() < 2) {
        PrintUsage();
        return std::nullopt;
    }
    arguments.output = words.back();
    words.pop_back();
    arguments.sources = std::move(words);
    return arguments;
}

// Display order: by mnemonic without its marker, then by opcode.
void SortForDisplay(std::vector<Row>& rows) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const std::string_view left = WithoutMarker(a.mnem);
        const std::string_view right = WithoutMarker(b.mnem);
        return left != right ? left < right : a.opcode < b.opcode;
    });
}

// Each of these gives the error text, or the empty text.
std::string Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? "" : sqlite3_errmsg(db);
}

std::string InsertRows(sqlite3* db, const std::vector<Row>& rows) {
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "insert into z80 values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1,
                           &insert, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    std::string error;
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
    return error;
}

// Writes every row into the empty database file at `path`.
std::string WriteDatabase(const std::string& path, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
    }
    // The file is a private temporary that is dropped on failure: no journal is needed.
    for (const char* sql : {"pragma journal_mode = off",
                            "create table z80(id INTEGER PRIMARY KEY, mnem TEXT NOT NULL, "
                            "cyc TEXT NOT NULL, bytes INTEGER NOT NULL, flags TEXT NOT NULL, "
                            "opcode TEXT NOT NULL, description TEXT NOT NULL, s8080 TEXT)",
                            "begin"}) {
        error = error.empty() ? Execute(db, sql) : error;
    }
    error = error.empty() ? InsertRows(db, rows) : error;
    error = error.empty() ? Execute(db, "commit") : error;
    if (sqlite3_close(db) != SQLITE_OK && error.empty()) {
        error = "the database could not be closed";
    }
    return error;
}

// Writes the rows into a temporary beside `output` and renames it into place.
bool ReplaceOutput(const std::string& output, const std::vector<Row>& rows) {
    // The temporary sits beside the output so that the rename stays on one file system.
    std::string temporary = output + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        std::cerr << output << ": cannot create a temporary file beside it\n";
        return false;
    }
    // mkstemp makes the file private; the catalogue is meant to be read by anyone.
    fchmod(descriptor, 0644);
    close(descriptor);
    std::string error = WriteDatabase(temporary, rows);
    std::error_code renameError;
    if (error.empty()) {
        std::filesystem::rename(temporary, output, renameError);
        error = renameError ? renameError.message() : "";
    }
    if (!error.empty()) {
        std::remove(temporary.c_str());
        std::cerr << output << ": " << error << '\n';
        return false;
    }
    return true;
}

}  // namespace
}  // namespace make_catalogue

int main(int argc, char** argv) {
    using namespace make_catalogue;
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        return 2;
    }
    Sources sources;
    for (const std::string& source : arguments->sources) {
        const RowLimits limits{arguments->machine->longestInstruction,
                               arguments->machine->flagAlphabet};
        if (!ReadSource(source, limits, sources)) {
            return 1;
        }
    }
    if (!AdaptToMachine(*arguments->machine, sources)) {
        return 1;
    }
    SortForDisplay(sources.rows);
    return ReplaceOutput(arguments->output, sources.rows) ? 0 : 1;
}
