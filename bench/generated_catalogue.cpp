#include "generated_catalogue.h"

#include <sqlite3.h>

#include <string>

namespace kestrine::bench {

namespace {

bool Execute(const std::filesystem::path& target, const std::string& sql) {
    std::filesystem::remove(target);
    sqlite3* connection = nullptr;
    if (sqlite3_open(target.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        return false;
    }
    const bool done = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return done;
}

}  // namespace

bool GenerateCatalogue(const std::filesystem::path& shipped, const std::filesystem::path& target,
                       int rows) {
    const std::string sql =
        "attach database '" + shipped.string() +
        "' as shipped;"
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
    return Execute(target, sql);
}

bool GenerateHugeCellCatalogue(const std::filesystem::path& target, int rows, long long bytes) {
    // hex() of a zero blob is twice its length in zeros, turned into letters.
    const std::string sql =
        "create table z80(id integer primary key, mnem, cyc, bytes, flags, opcode, description,"
        " s8080);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(rows) +
        ")"
        "insert into z80(mnem, cyc, bytes, flags, opcode, description, s8080)"
        "  select 'HUGE ' || i, '4', '1', '------', '00',"
        "  replace(hex(zeroblob(" +
        std::to_string(bytes / 2) + ")), '0', 'w'), 'NOP' from n;";
    return Execute(target, sql);
}

}  // namespace kestrine::bench
