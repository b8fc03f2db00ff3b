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

bool AttachShipped(sqlite3* connection, const std::filesystem::path& shipped) {
    sqlite3_stmt* attach = nullptr;
    bool attached = sqlite3_prepare_v2(connection, "attach database ?1 as shipped", -1, &attach,
                                       nullptr) == SQLITE_OK;
    const std::string name = Utf8(shipped);
    attached = attached &&
               sqlite3_bind_text(attach, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
               sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    return attached;
}

}  // namespace

bool GenerateCatalogue(const std::filesystem::path& shipped, const std::filesystem::path& target,
                       int rows) {
    std::filesystem::remove(target);
    sqlite3* connection = nullptr;
    if (sqlite3_open(Utf8(target).c_str(), &connection) != SQLITE_OK ||
        !AttachShipped(connection, shipped)) {
        sqlite3_close(connection);
        return false;
    }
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
    const bool generated =
        sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return generated;
}

}  // namespace kestrine::bench
