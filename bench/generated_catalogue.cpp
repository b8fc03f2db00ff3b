#include "generated_catalogue.h"

#include <sqlite3.h>

#include <string>

namespace kestrine::bench {

bool GenerateCatalogue(const std::filesystem::path& shipped, const std::filesystem::path& target,
                       int rows) {
    std::filesystem::remove(target);
    sqlite3* connection = nullptr;
    if (sqlite3_open(target.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        return false;
    }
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
    const bool generated =
        sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return generated;
}

}  // namespace kestrine::bench
