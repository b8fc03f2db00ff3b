#pragma once

#include <filesystem>

struct sqlite3;

namespace kestrine {

// The write-ahead log and its shared-memory index that SQLite keeps beside a database in WAL
// mode, and whether each stood there when the connection was opened. SQLite creates both at
// the first read of a WAL database; Kestrine must leave the folder as it found it.
struct WalFiles {
    std::filesystem::path database;
    std::filesystem::path wal;
    std::filesystem::path shm;
    bool walStoodBefore = false;
    bool shmStoodBefore = false;
};

// Right after a successful open, before anything is read: SQLite opens neither file until then.
WalFiles NoteWalFiles(sqlite3* connection);

// Before sqlite3_close on a connection that SQLite was told not to checkpoint on close: when
// both files are the connection's own and the log is still empty, SQLite may close as it
// normally does. It then checkpoints nothing and removes both files under its exclusive lock,
// if this is the last connection to the database.
void AllowCleanCloseOfOwnEmptyLog(sqlite3* connection, const WalFiles& files);

// After sqlite3_close: removes what the connection created and SQLite left behind (it cannot
// take its exclusive lock through a read-only handle), once no connection of any process holds
// the database or its index open. A log that holds anything stays. Only call it when this
// process has no other connection to the database: closing a descriptor of a file drops
// every POSIX lock that the process holds on it, SQLite's included.
void RemoveWalFilesLeftBehind(const WalFiles& files);

}  // namespace kestrine
