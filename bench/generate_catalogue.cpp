// Writes a generated catalogue for the whole-process measures and prints the UTF-8 size of its
// rows' seven texts in bytes:
//   generate_catalogue SHIPPED TARGET ROWS          the shipped rows over and over
//   generate_catalogue --huge-cells TARGET ROWS BYTES  descriptions of BYTES letters each
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/shared/generated_catalogue.h"

namespace {

long long TextBytes(const char* file) {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    long long bytes = -1;
    sqlite3_open_v2(file, &connection, SQLITE_OPEN_READONLY, nullptr);
    // A value's text length in bytes is the length of its text cast to a blob; NULL counts 0.
    const char* sql =
        "select sum(coalesce(length(cast(cast(mnem as text) as blob)), 0)"
        " + coalesce(length(cast(cast(cyc as text) as blob)), 0)"
        " + coalesce(length(cast(cast(bytes as text) as blob)), 0)"
        " + coalesce(length(cast(cast(flags as text) as blob)), 0)"
        " + coalesce(length(cast(cast(opcode as text) as blob)), 0)"
        " + coalesce(length(cast(cast(description as text) as blob)), 0)"
        " + coalesce(length(cast(cast(s8080 as text) as blob)), 0)) from z80";
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        bytes = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool hugeCells = argc == 5 && std::string_view(argv[1]) == "--huge-cells";
    if (argc != 4 && !hugeCells) {
        std::fprintf(stderr,
                     "usage: generate_catalogue SHIPPED TARGET ROWS\n"
                     "       generate_catalogue --huge-cells TARGET ROWS BYTES\n");
        return 2;
    }
    const bool generated =
        hugeCells ? kestrine::bench::GenerateHugeCellCatalogue(argv[2], std::atoi(argv[3]),
                                                               std::atoll(argv[4]))
                  : kestrine::bench::GenerateCatalogue(argv[1], argv[2], std::atoi(argv[3]));
    if (!generated) {
        return 1;
    }
    std::printf("%lld\n", TextBytes(argv[2]));
    return 0;
}
