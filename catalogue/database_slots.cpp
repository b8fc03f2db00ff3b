#include "database_slots.h"

#include <sqlite3.h>

#include <map>
#include <utility>

#include "wal_files.h"

namespace kestrine {

namespace {

struct Slot {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    // Column values exist only while the last step gave a row.
    bool onRow = false;
    WalFiles walFiles;
    std::function<bool()> stopRequested;
};

constexpr int kBusyTimeoutMs = 20000;
// Some tens of microseconds of SQLite's work between two questions.
constexpr int kInstructionsPerStopQuestion = 1000;

std::map<int, Slot>& Slots() {
    static std::map<int, Slot> slots;
    return slots;
}

std::string& LastError() {
    static std::string lastError;
    return lastError;
}

Slot* FindOpenSlot(int slot) {
    auto found = Slots().find(slot);
    return found == Slots().end() ? nullptr : &found->second;
}

void FinalizeStatement(Slot& open) {
    sqlite3_finalize(open.statement);
    open.statement = nullptr;
    open.onRow = false;
}

}  // namespace

bool OpenDatabaseSlot(int slot, const std::string& fileName) {
    CloseDatabaseSlot(slot);
    LastError().clear();
    if (fileName.empty()) {
        return false;
    }
    sqlite3* connection = nullptr;
    // READWRITE alone: a missing file must not be created.
    const int result =
        sqlite3_open_v2(fileName.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands out a handle even when the open fails; it only needs closing.
        sqlite3_close(connection);
        return false;
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    // The last connection to close would otherwise copy a write-ahead log into the file: the
    // catalogue's bytes would change though Kestrine never writes.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Slots()[slot] = Slot{connection, nullptr, false, NoteWalFiles(connection), nullptr};
    return true;
}

bool RunQuery(int slot, const std::string& sql) {
    Slot* open = FindOpenSlot(slot);
    if (open == nullptr) {
        return false;
    }
    FinalizeStatement(*open);
    LastError().clear();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(open->connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        LastError() = sqlite3_errmsg(open->connection);
        sqlite3_finalize(statement);
        return false;
    }
    open->statement = statement;
    return true;
}

bool NextRow(int slot) {
    Slot* open = FindOpenSlot(slot);
    if (open == nullptr || open->statement == nullptr) {
        return false;
    }
    open->onRow = sqlite3_step(open->statement) == SQLITE_ROW;
    return open->onRow;
}

void WatchForStop(int slot, std::function<bool()> stopRequested) {
    Slot* open = FindOpenSlot(slot);
    if (open == nullptr) {
        return;
    }
    open->stopRequested = std::move(stopRequested);
    if (!open->stopRequested) {
        sqlite3_progress_handler(open->connection, 0, nullptr, nullptr);
        return;
    }
    // The slot stays where it is in the map while it is open, so its address may serve as the
    // handler's argument.
    sqlite3_progress_handler(
        open->connection, kInstructionsPerStopQuestion,
        [](void* slot) { return static_cast<Slot*>(slot)->stopRequested() ? 1 : 0; }, open);
}

std::string ColumnText(int slot, int column) {
    std::string text;
    ColumnText(slot, column, text);
    return text;
}

void ColumnText(int slot, int column, std::string& text) {
    text.clear();
    const Slot* open = FindOpenSlot(slot);
    if (open == nullptr || !open->onRow || column < 0 ||
        column >= sqlite3_column_count(open->statement)) {
        return;
    }
    // Text first, then its length: the byte count refers to the converted text.
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(open->statement, column));
    if (value != nullptr) {  // NULL reads as the empty text
        text.assign(value, sqlite3_column_bytes(open->statement, column));
    }
}

std::string LastDatabaseError() {
    return LastError();
}

void CloseDatabaseSlot(int slot) {
    auto found = Slots().find(slot);
    if (found == Slots().end()) {
        return;
    }
    FinalizeStatement(found->second);
    const WalFiles walFiles = found->second.walFiles;
    AllowCleanCloseOfOwnEmptyLog(found->second.connection, walFiles);
    sqlite3_close(found->second.connection);
    Slots().erase(found);
    // With another connection of this process still open, SQLite's locks must not be disturbed.
    if (Slots().empty()) {
        RemoveWalFilesLeftBehind(walFiles);
    }
}

void CloseAllDatabaseSlots() {
    while (!Slots().empty()) {
        CloseDatabaseSlot(Slots().begin()->first);
    }
}

int OpenDatabaseSlotCount() {
    return static_cast<int>(Slots().size());
}

}  // namespace kestrine
