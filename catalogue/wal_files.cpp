#include "wal_files.h"

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

namespace kestrine {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(file, ignored));
}

// A log that nobody has written to is empty: SQLite writes its header with the first commit.
bool EmptyLog(const fs::path& wal) {
    std::error_code error;
    const auto size = fs::file_size(wal, error);
    return !error && size == 0;
}

#ifndef _WIN32
// SQLite's unix locking: an open connection keeps a read lock on the lock bytes of the
// database file (from the pending byte, 0x40000000, over the reserved byte and the 510 shared
// bytes) and, once it has read in WAL mode, on the dead-man switch, byte 128 of the -shm.
constexpr off_t kDatabaseLockStart = 0x40000000;
constexpr off_t kDatabaseLockLength = 2 + 510;
constexpr off_t kShmDeadManSwitch = 128;

// Whether another process holds a lock on that range: F_GETLK asks without locking, and
// works through a read-only descriptor.
bool LockedByAnyone(const fs::path& file, off_t start, off_t length) {
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return false;  // a file that cannot be opened is held by nobody through this name
    }
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    const bool locked = fcntl(descriptor, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    close(descriptor);
    return locked;
}

bool NoConnectionHolds(const WalFiles& files) {
    return !LockedByAnyone(files.database, kDatabaseLockStart, kDatabaseLockLength) &&
           !LockedByAnyone(files.shm, kShmDeadManSwitch, 1);
}
#else
// SQLite on Windows opens its files sharing reading and writing but not deletion, and holds
// them open while a connection lives: an open that shares nothing fails while anyone has the
// file open.
bool OpenByAnyone(const fs::path& file) {
    const int descriptor = _wsopen(file.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW);
    if (descriptor < 0) {
        return errno == EACCES;  // a sharing violation; a missing file is held by nobody
    }
    _close(descriptor);
    return false;
}

bool NoConnectionHolds(const WalFiles& files) {
    return !OpenByAnyone(files.database) && !OpenByAnyone(files.shm);
}
#endif

}  // namespace

WalFiles NoteWalFiles(sqlite3* connection) {
    WalFiles files;
    const char* database = sqlite3_db_filename(connection, "main");
    if (database == nullptr || *database == '\0') {
        return files;
    }
    files.database = database;
    files.wal = sqlite3_filename_wal(database);
    files.shm = std::string(database) + "-shm";
    files.walStoodBefore = Exists(files.wal);
    files.shmStoodBefore = Exists(files.shm);
    return files;
}

void AllowCleanCloseOfOwnEmptyLog(sqlite3* connection, const WalFiles& files) {
    if (files.database.empty() || files.walStoodBefore || files.shmStoodBefore ||
        !EmptyLog(files.wal)) {
        return;
    }
    sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

void RemoveWalFilesLeftBehind(const WalFiles& files) {
    const bool ownShm = !files.shmStoodBefore && Exists(files.shm);
    const bool ownEmptyWal = !files.walStoodBefore && EmptyLog(files.wal);
    if (files.database.empty() || (!ownShm && !ownEmptyWal) || !NoConnectionHolds(files)) {
        return;
    }
    // The index first, then the log, as SQLite removes them; whoever opens the database next
    // builds a new index from whatever log stands.
    std::error_code ignored;
    if (ownShm) {
        fs::remove(files.shm, ignored);
    }
    if (ownEmptyWal) {
        fs::remove(files.wal, ignored);
    }
}

}  // namespace kestrine
