#pragma once

#include <functional>
#include <string>

namespace kestrine {

// A thin, never-throwing layer over the SQLite C API. Connections live in slots addressed by
// small integers, each with at most one prepared statement; the layer keeps one last error
// text. Slots live as long as the program.

inline constexpr int CatalogueSlot = 1;

// Opens fileName (UTF-8) for reading and writing, never creating it, with a busy timeout of
// 20 seconds. Closes whatever the slot held first. A failed open sets no error text.
// Closing never writes the file: a write-ahead log stays as it stands, and the log and index
// that SQLite created beside the file for reading are removed again once nobody uses them.
bool OpenDatabaseSlot(int slot, const std::string& fileName);

// Prepares sql as the slot's statement, replacing the previous one. On failure the slot has
// no statement and LastDatabaseError holds the connection's message.
bool RunQuery(int slot, const std::string& sql);

// Steps the slot's statement: true exactly when it yields a row.
bool NextRow(int slot);

// From now until the slot closes, a step asks `stopRequested` every few thousand of SQLite's
// instructions, so also while a request works long towards a row or yields none; once it
// answers true, the step ends without a row.
void WatchForStop(int slot, std::function<bool()> stopRequested);

// The current row's value at a 0-based column as text, whole even with NUL characters inside.
// NULL, a column past the end and a slot without a row read as the empty text.
std::string ColumnText(int slot, int column);
// The same into `text`, whose capacity is kept: spares an allocation per value in a loop.
void ColumnText(int slot, int column, std::string& text);

std::string LastDatabaseError();

void CloseDatabaseSlot(int slot);
void CloseAllDatabaseSlots();

// How many slots hold a connection now.
int OpenDatabaseSlotCount();

}  // namespace kestrine
