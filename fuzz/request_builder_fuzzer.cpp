// Any three filter texts make a request that SQLite reads as the one intended statement, with
// each text inside its own pattern literal, exactly as typed and followed by "%".
//
// The input is cut into the three texts by FuzzedDataProvider: a backslash followed by any
// other byte ends the first and the second text, two backslashes stand for one.

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/filter_query.h"
#include "oracle.h"

namespace {

using kestrine::fuzzing::Require;

// The patterns that LIKE met while the request ran, each with the value it was matched against.
std::vector<std::pair<std::string, std::string>>& MetPatterns() {
    static std::vector<std::pair<std::string, std::string>> met;
    return met;
}

std::string ValueText(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text == nullptr ? std::string() : std::string(text, sqlite3_value_bytes(value));
}

// Stands in for LIKE ("x like y" calls like(y, x)): records the pattern and lets every row pass,
// so that every condition of the request gets evaluated.
void RecordingLike(sqlite3_context* context, int, sqlite3_value** arguments) {
    MetPatterns().emplace_back(ValueText(arguments[1]), ValueText(arguments[0]));
    sqlite3_result_int(context, 1);
}

// One row whose filtered columns hold their own names, so a recorded value tells the column.
sqlite3* Database() {
    static sqlite3* database = [] {
        sqlite3* opened = nullptr;
        Require(sqlite3_open(":memory:", &opened) == SQLITE_OK, "an in-memory database opens");
        Require(
            sqlite3_exec(opened,
                         "create table z80(id, mnem, cyc, bytes, flags, opcode, description, "
                         "s8080);"
                         "insert into z80 values (1, 'mnem', '', '', '', 'opcode', '', 's8080')",
                         nullptr, nullptr, nullptr) == SQLITE_OK,
            "the table is made");
        Require(sqlite3_create_function(opened, "like", 2, SQLITE_UTF8, nullptr, RecordingLike,
                                        nullptr, nullptr) == SQLITE_OK,
                "LIKE can be replaced");
        return opened;
    }();
    return database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    kestrine::FilterSet filters;
    filters.mnem = input.ConsumeRandomLengthString();
    filters.opcode = input.ConsumeRandomLengthString();
    filters.s8080 = input.ConsumeRemainingBytesAsString();
    const std::pair<const char*, const std::string*> columns[] = {
        {"mnem", &filters.mnem}, {"opcode", &filters.opcode}, {"s8080", &filters.s8080}};

    const std::string request = kestrine::BuildFilterQuery(filters);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int prepared = sqlite3_prepare_v2(Database(), request.c_str(), -1, &statement, &tail);

    // The request goes to SQLite as a C string, so a NUL ends it. A NUL can only stand inside a
    // pattern literal whose closing apostrophe then never arrives (every apostrophe before it is
    // doubled): such a request must fail to prepare, never read as some other statement.
    if (request.find('\0') != std::string::npos) {
        Require(prepared != SQLITE_OK && statement == nullptr,
                "a request cut short by a NUL fails to prepare");
        return 0;
    }

    Require(prepared == SQLITE_OK && statement != nullptr, "the request prepares");
    Require(tail == request.c_str() + request.size(), "the request is one statement, no tail");
    Require(sqlite3_stmt_readonly(statement) != 0, "the request writes nothing");
    Require(sqlite3_column_count(statement) == 8, "the request selects every column of z80");

    MetPatterns().clear();
    Require(sqlite3_step(statement) == SQLITE_ROW, "the one row passes every condition");
    Require(sqlite3_step(statement) == SQLITE_DONE, "there is only one row");
    sqlite3_finalize(statement);

    std::size_t conditions = 0;
    for (const auto& [column, text] : columns) {
        std::size_t met = 0;
        for (const auto& [value, pattern] : MetPatterns()) {
            if (value == column) {
                ++met;
                Require(pattern == *text + "%", "the pattern is the filter text followed by %");
            }
        }
        Require(met == (text->empty() ? 0u : 1u),
                "each non-empty filter makes one condition on its column, an empty one none");
        conditions += met;
    }
    Require(conditions == MetPatterns().size(), "no condition beyond the filters'");
    return 0;
}
