// Writes the small hand-made databases that seed the refresh fuzzer:
//   make_refresh_seeds fuzz/corpus/refresh_fuzzer
// Each file exercises a different part of the file format on 512-byte pages, so the seeds stay
// a few kilobytes each.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"

namespace {

namespace fs = std::filesystem;

const std::string kTable = std::string(kestrine::fixtures::kCatalogueTable) + ";";
const char* const kRows =
    "insert into z80 values (1, 'LD A,B', '4', '1', '------', '78', 'A = B', 'MOV A,B');"
    "insert into z80 values (2, 'EX AF,AF''*', 4, 1.5, NULL, x'08', 'two\nlines', NULL);"
    "insert into z80 values (3, 'DJNZ e*', '13/8', '2', '------', '10 e', "
    "  printf('%.1200c', 'd'), NULL);";

struct Seed {
    const char* name;
    std::string sql;
};

bool Write(const fs::path& file, const std::string& sql) {
    fs::remove(file);
    sqlite3* connection = nullptr;
    char* error = nullptr;
    const bool done = sqlite3_open(file.c_str(), &connection) == SQLITE_OK &&
                      sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!done) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error : sqlite3_errmsg(connection));
    }
    sqlite3_free(error);
    sqlite3_close(connection);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string small = "pragma page_size=512;";
    const Seed seeds[] = {
        {"catalogue.db", small + kTable + kRows},
        {"wal.db", small + "pragma journal_mode=wal;" + kTable + kRows},
        {"utf16.db", small + "pragma encoding='UTF-16le';" + kTable + kRows},
        {"indexed.db",
         small + kTable + kRows +
             "create index byMnem on z80(mnem);"
             "with recursive n(i) as (select 4 union all select i + 1 from n where i < 60) "
             "insert into z80 select i, printf('LD %d', i), '7', '2', '------', "
             "printf('%02X', i), 'row', NULL from n;"},
        {"freed_pages.db",
         small + "pragma auto_vacuum=incremental;" + kTable + kRows +
             "with recursive n(i) as (select 4 union all select i + 1 from n where i < 12) "
             "insert into z80 select i, 'X', '', '', '', '', printf('%.300c', 'x'), '' from n;"
             "delete from z80 where id > 3;"},
        {"three_columns.db", small + "create table z80(id, mnem, cyc);"
                                     "insert into z80 values (1, 'NOP', '4');"},
        {"twelve_columns.db",
         small + "create table z80(a, mnem, c, d, e, opcode, g, s8080, i, j, k, l);"
                 "insert into z80 values (1, 'NOP', 2, 3, 4, '00', 6, 'NOP', 9, 10, 11, 12);"},
        {"view.db", small + "create table t(a, b, c);"
                            "insert into t values ('HALT', '76', 'HLT');"
                            "create view z80 as select 0, a, 4, 1, '------', b, 'halt', c from t;"},
        {"without_rowid.db",
         small + "create table z80(id primary key, mnem, cyc, bytes, flags, opcode, description, "
                 "s8080) without rowid;"
                 "insert into z80 values (1, 'NOP', '4', '1', '------', '00', 'nothing', 'NOP');"},
        {"no_z80.db", small + "create table other(a); insert into other values (1);"},
    };
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    for (const Seed& seed : seeds) {
        if (!Write(folder / seed.name, seed.sql)) {
            return 1;
        }
    }
    return 0;
}
