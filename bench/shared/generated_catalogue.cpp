#include "generated_catalogue.h"

#include <sqlite3.h>

#include <string>

namespace kestrine::bench {

namespace {

// SQLite takes file names in UTF-8 on every system.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool Attach(sqlite3* connection, const std::filesystem::path& file, const char* schema) {
    sqlite3_stmt* attach = nullptr;
    const std::string sql = std::string("attach database ?1 as ") + schema;
    bool attached = sqlite3_prepare_v2(connection, sql.c_str(), -1, &attach, nullptr) == SQLITE_OK;
    const std::string name = Utf8(file);
    attached = attached &&
               sqlite3_bind_text(attach, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
               sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    return attached;
}

// Runs the statements on a new file at `target`, with `shipped`, when given, attached as
// "shipped".
bool Execute(const std::filesystem::path& target, const std::string& sql,
             const std::filesystem::path& shipped = {}) {
    std::filesystem::remove(target);
    sqlite3* connection = nullptr;
    bool done = sqlite3_open(Utf8(target).c_str(), &connection) == SQLITE_OK &&
                (shipped.empty() || Attach(connection, shipped, "shipped"));
    done = done && sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return done;
}

}  // namespace

bool GenerateCatalogue(const std::filesystem::path& shipped, const std::filesystem::path& target,
                       int rows) {
    const std::string sql =
        "create table z80(id integer primary key, mnem, cyc, bytes, flags, opcode, description,"
        " s8080);"
        "with recursive copy(round) as (select 0 union all select round + 1 from copy"
        "  where round < " +
        std::to_string(rows) +
        " / (select count(*) from shipped.z80))"
        "insert into z80(mnem, cyc, bytes, flags, opcode, description, s8080)"
        "  select mnem, cyc, bytes, flags, opcode, description, s8080"
        "  from copy, shipped.z80 order by round, shipped.z80.id limit " +
        std::to_string(rows) + ";";
    return Execute(target, sql, shipped);
}

bool GenerateHugeCellCatalogue(const std::filesystem::path& target, int rows, long long bytes,
                               int column) {
    std::string cells[] = {"'HUGE ' || i", "'4'", "'1'", "'------'", "'00'", "'nothing'", "'NOP'"};
    // hex() of a zero blob is twice its length in zeros, turned into letters.
    cells[column] = "replace(hex(zeroblob(" + std::to_string(bytes / 2) + ")), '0', 'w')";
    std::string values;
    for (const std::string& cell : cells) {
        values += (values.empty() ? "" : ", ") + cell;
    }
    const std::string sql =
        "create table z80(id integer primary key, mnem, cyc, bytes, flags, opcode, description,"
        " s8080);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(rows) +
        ")"
        "insert into z80(mnem, cyc, bytes, flags, opcode, description, s8080) select " +
        values + " from n;";
    return Execute(target, sql);
}

}  // namespace kestrine::bench
