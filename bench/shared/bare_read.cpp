#include "bare_read.h"

#include <sqlite3.h>

namespace kestrine::bench {

long BareRead() {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_open_v2("z80s.db", &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(connection, "select * from z80", -1, &statement, nullptr);
    long rows = 0;
    // Summed into a volatile so that no read can be left out.
    volatile long bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 1; column <= 7; ++column) {
            if (sqlite3_column_text(statement, column) != nullptr) {
                bytes = bytes + sqlite3_column_bytes(statement, column);
            }
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

}  // namespace kestrine::bench
