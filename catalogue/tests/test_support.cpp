#include "test_support.h"

#include <sqlite3.h>

#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace kestrine::testing {

namespace fs = std::filesystem;

ScopedWorkingFolder::ScopedWorkingFolder() : previous_(fs::current_path()) {
    // create_directory is false when the name is taken, so the folder is ours alone.
    std::random_device seed;
    std::mt19937_64 names(seed());
    do {
        path_ = fs::temp_directory_path() / ("kestrine-" + std::to_string(names() % 1000000000));
    } while (!fs::create_directory(path_));
    fs::current_path(path_);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Windows refuses to delete a read-only file, as a test may leave one.
    for (fs::recursive_directory_iterator entry(path_, ignored), end; entry != end;
         entry.increment(ignored)) {
        fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::string Utf8Path(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool ExecuteOnFile(const fs::path& file, const std::vector<std::string>& statements) {
    sqlite3* connection = nullptr;
    bool succeeded = sqlite3_open(Utf8Path(file).c_str(), &connection) == SQLITE_OK;
    for (const std::string& statement : statements) {
        char* error = nullptr;
        if (succeeded &&
            sqlite3_exec(connection, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::cerr << file << ": " << statement << ": " << (error ? error : "") << '\n';
            succeeded = false;
        }
        sqlite3_free(error);
    }
    sqlite3_close(connection);
    return succeeded;
}

bool MakeCatalogue(const fs::path& file, const std::vector<std::string>& rowValues) {
    std::vector<std::string> statements = {
        "create table z80(id integer primary key, mnem, cyc, bytes, flags, opcode, "
        "description, s8080)"};
    for (const std::string& values : rowValues) {
        statements.push_back(
            "insert into z80(mnem, cyc, bytes, flags, opcode, description, "
            "s8080) values (" +
            values + ")");
    }
    return ExecuteOnFile(file, statements);
}

std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void RecordingView::ClearCatalogueList() {
    calls.push_back("clear");
    rows.clear();
}

void RecordingView::AppendCatalogueRow(const std::string& rowText) {
    calls.push_back("append");
    rows.push_back(rowText);
}

std::string RecordingView::ReadFilterText(ControlId filter) {
    calls.push_back("read " + std::to_string(filter));
    switch (filter) {
        case MnemonicFilter:
            return filters.mnem;
        case OpcodeFilter:
            return filters.opcode;
        case Filter8080:
            return filters.s8080;
        default:
            return {};
    }
}

void RecordingView::ShowErrorBox(const std::string& title, const std::string& text) {
    calls.push_back("box " + title + "|" + text);
}

}  // namespace kestrine::testing
