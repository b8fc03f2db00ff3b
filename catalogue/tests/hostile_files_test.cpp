// Whatever stands at z80s.db in the working folder, a refresh either lists rows, shows the one
// error box, or lists nothing silently, and one that would never end stops when asked; and the
// refresh and the end of the program leave the file and the folder as they found them, except
// where SQLite itself undoes the transaction of a writer that died.

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>
#ifdef _WIN32
#include <future>
#include <thread>
#endif

#include "catalogue/database_slots.h"
#include "catalogue/refresh_catalogue.h"
#include "fixtures/fixtures.h"

namespace kestrine {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;
using Entries = std::set<std::string>;

constexpr const char* kBoxCall = "box Error|Can't execute the query: ";

using fixtures::kCatalogueTable;
const char* const kInsertNop =
    "insert into z80 values (1, 'NOP', '4', '1', '------', '00', 'x', 'NOP')";
const char* const kNopRow = "NOP\n4\n1\n------\n00\nx\nNOP\n";

// --- Making the files ---------------------------------------------------------------------

void WriteBytes(const std::string& bytes) {
    std::ofstream("z80s.db", std::ios::binary) << bytes;
}

void MakeNopCatalogue() {
    fixtures::ExecuteOnFile("z80s.db", {kCatalogueTable, kInsertNop});
}

void MakeNopCatalogueInWalMode() {
    fixtures::ExecuteOnFile("z80s.db", {kCatalogueTable, kInsertNop, "pragma journal_mode=wal"});
}

void MakeWalCatalogueWithPopulatedLog();

#ifndef _WIN32
void MakeNamedPipe() {
    mkfifo("z80s.db", 0644);
}
#else
void MakeNamedPipe() {
    GTEST_SKIP() << "Windows keeps named pipes out of the file system (\\\\.\\pipe\\): "
                    "none can stand at z80s.db";
}
#endif

void MakeLinkToAMissingFile() {
    // Windows lets only privileged users make symbolic links, and mingw's C++ library makes none.
    std::error_code error;
    fs::create_symlink("elsewhere.db", "z80s.db", error);
    if (error) {
        GTEST_SKIP() << "cannot make a symbolic link here: " << error.message();
    }
}

#ifndef _WIN32
// Runs `work` in a child process that ends without closing anything, as a writer that crashed
// would: whatever SQLite keeps beside the database then stays behind.
void InAWriterThatDies(void (*work)(sqlite3*)) {
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* connection = nullptr;
        if (sqlite3_open("z80s.db", &connection) != SQLITE_OK) {
            _exit(1);
        }
        work(connection);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Execute(sqlite3* connection, const char* sql) {
    if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        _exit(2);
    }
}
#else
// Windows has no fork. The writer works on a file of its own instead, and a copy of that file
// and of what SQLite keeps beside it, taken while the writer is still open, is what a crash
// would leave: SQLite's rollback and WAL recovery ask no more of them.
void InAWriterThatDies(void (*work)(sqlite3*)) {
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open("writer.db", &connection), SQLITE_OK);
    work(connection);
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"}) {
        if (fs::exists("writer.db" + suffix)) {
            fs::copy_file("writer.db" + suffix, "z80s.db" + suffix);
        }
    }
    sqlite3_close(connection);
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"}) {
        fs::remove("writer.db" + suffix);
    }
}

void Execute(sqlite3* connection, const char* sql) {
    if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(connection);
    }
}
#endif

const char* const kHaltRow = "HALT\n4\n1\n------\n76\ny\nHLT\n";

// NOP in the file, HALT committed to the log only: a writer that ended without closing leaves
// -wal and -shm as a database editor holds them while it has the file open.
void MakeWalCatalogueWithPopulatedLog() {
    InAWriterThatDies([](sqlite3* connection) {
        Execute(connection, kCatalogueTable);
        Execute(connection, kInsertNop);
        Execute(connection, "pragma journal_mode=wal");
        Execute(connection,
                "insert into z80 values (2, 'HALT', '4', '1', '------', '76', 'y', 'HLT')");
    });
}

// 300 rows on 512-byte pages, so the table spans dozens of leaf pages.
constexpr int kLongTableRows = 300;

void MakeLongCatalogue() {
    fixtures::ExecuteOnFile(
        "z80s.db", {"pragma page_size=512", kCatalogueTable,
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                    "insert into z80 select i, printf('LD %03d', i), '7', '2', '------', "
                    "printf('%02X', i % 256), printf('row %03d of a long table', i), NULL from n"});
}

Rows LongCatalogueRows() {
    Rows rows;
    for (int i = 1; i <= kLongTableRows; ++i) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "LD %03d\n7\n2\n------\n%02X\nrow %03d of a long table\n\n", i, i % 256, i);
        rows.push_back(text);
    }
    return rows;
}

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;

Rows TenMegabyteRow() {
    return {"BIG\n\n\n\n\n" + std::string(kTenMegabytes, 'x') + "\n\n"};
}

// --- Write protection that holds against root ---------------------------------------------

#ifndef _WIN32

// Root ignores permission bits, so the test makes the path immutable (the attribute that
// chattr +i sets), which binds root as well. Other users get the permission bits instead.
class WriteProtection {
public:
    explicit WriteProtection(const fs::path& path) : path_(path) {
        if (SetImmutable(true)) {
            immutable_ = true;
        } else if (geteuid() != 0) {
            fs::permissions(
                path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            byPermissions_ = true;
        }
    }
    ~WriteProtection() {
        if (immutable_) {
            SetImmutable(false);
        } else if (byPermissions_) {
            fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
        }
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    bool holds() const { return immutable_ || byPermissions_; }
    const char* WhyNot() const {
        return "cannot write-protect against root here: the file system refuses the immutable "
               "attribute";
    }

private:
    bool SetImmutable(bool on) {
        const int descriptor = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (descriptor < 0) {
            return false;
        }
        int flags = 0;
        bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(descriptor);
        return done;
    }

    fs::path path_;
    bool immutable_ = false;
    bool byPermissions_ = false;
};
#else
// Windows: the read-only attribute, which is what fs::permissions sets there, and which binds
// administrators too. On a folder Windows ignores it for the files inside, so a folder cannot
// be protected this way.
class WriteProtection {
public:
    explicit WriteProtection(const fs::path& path) : path_(path), file_(fs::is_regular_file(path)) {
        if (file_) {
            fs::permissions(path_, kWrite, fs::perm_options::remove);
            holds_ = !std::ofstream(path_, std::ios::binary | std::ios::in | std::ios::out);
            if (!holds_) {
                fs::permissions(path_, kWrite, fs::perm_options::add);
            }
        }
    }
    ~WriteProtection() {
        if (holds_) {
            fs::permissions(path_, kWrite, fs::perm_options::add);
        }
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    bool holds() const { return holds_; }
    const char* WhyNot() const {
        return file_ ? "the read-only attribute does not hold here: the file still opens for "
                       "writing (as under wine run by root)"
                     : "a folder's read-only attribute does not keep Windows from making files "
                       "in it";
    }

private:
    static constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::path path_;
    bool file_;
    bool holds_ = false;
};
#endif

// --- The table ----------------------------------------------------------------------------

enum class Protect { kNothing, kFile, kFolder };
// kTheRowsOverAndOver: `rows` repeated, as many times as the refresh had time for.
enum class Listing { kExactly, kAStrictPrefix, kTheRowsOverAndOver };
enum class Bytes { kUnchanged, kRolledBackBySQLite };

struct HostileFile {
    const char* name;
    void (*make)();
    Protect protect = Protect::kNothing;
    Rows rows = {};
    Rows (*rowsMadeBy)() = nullptr;  // for rows too long to spell out; replaces `rows`
    Listing listing = Listing::kExactly;
    bool box = false;
    int connectionsLeft = 0;        // 1 when the request failed to prepare
    Entries entriesAfter = {};      // the folder's names once the program ends; empty: as before
    Entries entriesWhileOpen = {};  // while that connection stays open; empty: as after the end
    Bytes bytes = Bytes::kUnchanged;
    bool neverEnds = false;  // the refresh is asked to stop, and must; no other is asked
};

void PrintTo(const HostileFile& file, std::ostream* out) {
    *out << file.name;
}

const HostileFile kHostileFiles[] = {
    // Open failures, the only failures the user is shown.
    {.name = "FolderNamedLikeTheFile",
     .make = [] { fs::create_directory("z80s.db"); },
     .box = true},
    // SQLite declines a named pipe rather than wait on it for bytes that never come.
    {.name = "NamedPipe", .make = MakeNamedPipe, .box = true},
    // A link to a missing file is a missing file: nothing is created at its target.
    {.name = "LinkToAMissingFile", .make = MakeLinkToAMissingFile, .box = true},

    // Files that open but cannot be read: the request fails to prepare, silently.
    {.name = "OnePageOfZeroBytes",
     .make = [] { WriteBytes(std::string(4096, '\0')); },
     .connectionsLeft = 1},
    {.name = "RandomBytes",
     .make =
         [] {
             std::mt19937 generator(7);
             std::string bytes(8192, '\0');
             for (char& byte : bytes) {
                 byte = static_cast<char>(generator());
             }
             WriteBytes(bytes);
         },
     .connectionsLeft = 1},
    // SQLite compares the page count in the header with the file's size before it reads the
    // schema, so a cut file fails at once rather than part-way through the rows.
    {.name = "TruncatedInTheMiddle",
     .make =
         [] {
             MakeLongCatalogue();
             fs::resize_file("z80s.db", fs::file_size("z80s.db") / 2);
         },
     .connectionsLeft = 1},
    // SQLite refuses "create table z80()", so the schema is edited by hand.
    {.name = "TableZ80WithNoColumns",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db",
                                     {"create table z80(a)", "pragma writable_schema=on",
                                      "update sqlite_schema set sql = 'CREATE TABLE z80()' "
                                      "where name = 'z80'"});
         },
     .connectionsLeft = 1},
    // Reading a WAL file makes SQLite create -wal and -shm beside it; the connection that the
    // failed request keeps open keeps them until the next refresh or the end of the program.
    {.name = "WalFileWithoutZ80",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db", {"create table t(a)", "pragma journal_mode=wal"});
         },
     .connectionsLeft = 1,
     .entriesWhileOpen = {"z80s.db", "z80s.db-shm", "z80s.db-wal"}},
    // A WAL reader needs the -shm file; where the folder forbids creating it, SQLite cannot
    // read at all, though the file itself is writable.
    {.name = "WalWithoutLogInWriteProtectedFolder",
     .make = MakeNopCatalogueInWalMode,
     .protect = Protect::kFolder,
     .connectionsLeft = 1},

    // A damaged page part-way through the table: the step that meets it fails, the rows read
    // before it stay, and the file is closed.
    {.name = "DamagedPageInTheTable",
     .make =
         [] {
             MakeLongCatalogue();
             const auto pages = fs::file_size("z80s.db") / 512;
             std::fstream file("z80s.db", std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(static_cast<std::streamoff>(pages / 2 * 512));
             file << std::string(512, '\0');
         },
     .rowsMadeBy = LongCatalogueRows,
     .listing = Listing::kAStrictPrefix},

    // A view without end, as a recursive query makes it: it stops when asked, whether it
    // yields rows all the while or works for ever towards its first.
    {.name = "EndlessView",
     .make = [] { fixtures::ExecuteOnFile("z80s.db", {fixtures::kEndlessView}); },
     .rows = {fixtures::kEndlessViewRow},
     .listing = Listing::kTheRowsOverAndOver,
     .neverEnds = true},
    {.name = "EndlessViewWithoutRows",
     .make = [] { fixtures::ExecuteOnFile("z80s.db", {fixtures::kEndlessViewWithoutRows}); },
     .neverEnds = true},

    // Odd tables and values that list.
    {.name = "TableZ80IsAView",
     .make =
         [] {
             fixtures::ExecuteOnFile(
                 "z80s.db",
                 {"create table opcodes(a, b, c)",
                  "insert into opcodes values ('HALT', '76', 'HLT')",
                  "create view z80 as select 0, a, 4, 1, '------', b, 'halt', c from opcodes"});
         },
     .rows = {"HALT\n4\n1\n------\n76\nhalt\nHLT\n"}},
    {.name = "OneColumn",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db",
                                     {"create table z80(id)", "insert into z80 values (1)"});
         },
     .rows = {"\n\n\n\n\n\n\n"}},
    {.name = "SevenColumns",
     .make =
         [] {
             fixtures::ExecuteOnFile(
                 "z80s.db", {"create table z80(id, mnem, cyc, bytes, flags, opcode, description)",
                             "insert into z80 values (1, 'NOP', '4', '1', '------', '00', 'x')"});
         },
     .rows = {"NOP\n4\n1\n------\n00\nx\n\n"}},
    {.name = "TwelveColumns",
     .make =
         [] {
             fixtures::ExecuteOnFile(
                 "z80s.db", {"create table z80(id, mnem, cyc, bytes, flags, opcode, description, "
                             "s8080, i, j, k, l)",
                             "insert into z80 values (1, 'NOP', '4', '1', '------', '00', 'x', "
                             "'NOP', 'i', 'j', 'k', 'l')"});
         },
     .rows = {kNopRow}},
    {.name = "TenMegabyteText",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db",
                                     {kCatalogueTable,
                                      "insert into z80(mnem, description) values ('BIG', "
                                      "replace(hex(zeroblob(5242880)), '0', 'x'))"});
         },
     .rowsMadeBy = TenMegabyteRow},
    {.name = "InvalidUtf8",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db", {kCatalogueTable,
                                                 "insert into z80(mnem, description) values "
                                                 "(cast(x'C3FF80' as text), cast(x'ED' as text))"});
         },
     .rows = {"\xC3\xFF\x80\n\n\n\n\n\xED\n\n"}},
    {.name = "NulInsideAText",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db",
                                     {kCatalogueTable,
                                      "insert into z80(mnem, opcode) values "
                                      "(cast(x'4C4400' as text), cast(x'0041' as text))"});
         },
     .rows = {std::string("LD\0\n\n\n\n\0A\n\n\n", 12)}},
    // SQLite converts the file's UTF-16 to UTF-8 for reading.
    {.name = "Utf16Database",
     .make =
         [] {
             fixtures::ExecuteOnFile("z80s.db", {"pragma encoding='UTF-16le'", kCatalogueTable,
                                                 "insert into z80(mnem) values ('LD Ä,ω')"});
         },
     .rows = {"LD Ä,ω\n\n\n\n\n\n\n"}},
    // WAL catalogues. SQLite makes -wal and -shm for reading and removes them again when the
    // file is closed. A log that stood before holds rows the file does not: they are listed,
    // and the log stays as it is rather than being copied into the file.
    {.name = "WalWithoutLog", .make = MakeNopCatalogueInWalMode, .rows = {kNopRow}},
    {.name = "WalWithPopulatedLog",
     .make = MakeWalCatalogueWithPopulatedLog,
     .rows = {kNopRow, kHaltRow}},
    // The files beside it are writable, so only closing could have written them.
    {.name = "WalWithPopulatedLogInWriteProtectedFolder",
     .make = MakeWalCatalogueWithPopulatedLog,
     .protect = Protect::kFolder,
     .rows = {kNopRow, kHaltRow}},
    // SQLite builds a new index from the log; it is removed again, the log stays.
    {.name = "WalWithPopulatedLogWithoutIndex",
     .make =
         [] {
             MakeWalCatalogueWithPopulatedLog();
             fs::remove("z80s.db-shm");
         },
     .rows = {kNopRow, kHaltRow}},

    // Write protection.
    {.name = "WriteProtectedFile",
     .make = MakeNopCatalogue,
     .protect = Protect::kFile,
     .rows = {kNopRow}},
    {.name = "FileInWriteProtectedFolder",
     .make = MakeNopCatalogue,
     .protect = Protect::kFolder,
     .rows = {kNopRow}},
    // SQLite cannot take its exclusive lock through a read-only handle, so it leaves the -wal
    // and -shm that it had to create; Kestrine removes them once nobody holds them.
    {.name = "WriteProtectedWalFile",
     .make = MakeNopCatalogueInWalMode,
     .protect = Protect::kFile,
     .rows = {kNopRow}},

    // A writer died mid-transaction, its changes spilled into the file. A hot journal is
    // SQLite's own recovery: it rolls the file back from the journal before anyone reads, so
    // the file's bytes change, but not what it holds, and the journal is gone.
    {.name = "JournalLeftByAWriterThatDied",
     .make =
         [] {
             InAWriterThatDies([](sqlite3* connection) {
                 Execute(connection, kCatalogueTable);
                 Execute(connection, kInsertNop);
                 // A one-page cache makes the open transaction spill into the file itself.
                 Execute(connection, "pragma cache_size=1");
                 Execute(connection, "begin");
                 Execute(connection,
                         "with recursive n(i) as (select 2 union all select i + 1 from n "
                         "where i < 300) insert into z80(id, mnem, description) "
                         "select i, 'UNCOMMITTED', hex(randomblob(100)) from n");
             });
         },
     .rows = {kNopRow},
     .entriesAfter = {"z80s.db"},
     .bytes = Bytes::kRolledBackBySQLite},
};

// --- Checks -------------------------------------------------------------------------------

Entries FolderEntries(const fs::path& folder) {
    Entries names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::map<std::string, std::string> FileContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            contents[entry.path().filename().string()] = fixtures::ReadFileBytes(entry.path());
        }
    }
    return contents;
}

// Rows as readable text, long ones shortened, so that a failure stays readable.
std::string Shown(const Rows& rows) {
    std::string shown = std::to_string(rows.size()) + " rows";
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i) {
        shown += "\n  ";
        const std::string& row = rows[i];
        for (std::size_t at = 0; at < row.size() && at < 80; ++at) {
            const auto byte = static_cast<unsigned char>(row[at]);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, byte == '\n' ? "\\n" : "\\x%02X", byte);
            shown += (byte >= 0x20 && byte < 0x7F) ? std::string(1, row[at]) : escaped;
        }
        if (row.size() > 80) {
            shown += "... (" + std::to_string(row.size()) + " bytes)";
        }
    }
    return shown;
}

class HostileFileTest : public testing::TestWithParam<HostileFile> {
protected:
    void TearDown() override { CloseAllDatabaseSlots(); }

    fixtures::ScopedWorkingFolder folder_;
    std::optional<WriteProtection> protection_;  // lifted before the folder goes
};

// Every file that stood in the folder before still has its bytes. The -shm is SQLite's
// shared memory between connections, no part of the database: every reader writes its read
// marks into it.
void ExpectBytesKept(const std::map<std::string, std::string>& contentsBefore, const char* when) {
    for (const auto& [name, bytes] : contentsBefore) {
        if (!name.ends_with("-shm") && fs::exists(name)) {
            EXPECT_TRUE(fixtures::ReadFileBytes(name) == bytes) << name << " was written " << when;
        }
    }
}

TEST_P(HostileFileTest, RefreshKeepsToItsOutcome) {
    const HostileFile& file = GetParam();
    file.make();
    if (IsSkipped()) {
        return;
    }
    if (file.protect != Protect::kNothing) {
        protection_.emplace(file.protect == Protect::kFile ? folder_.path() / "z80s.db"
                                                           : folder_.path());
        if (!protection_->holds()) {
            GTEST_SKIP() << protection_->WhyNot();
        }
    }
    const Entries entriesBefore = FolderEntries(folder_.path());
    const auto contentsBefore = FileContents(folder_.path());
    const Entries entriesAfter = file.entriesAfter.empty() ? entriesBefore : file.entriesAfter;
    const Entries entriesWhileOpen =
        file.entriesWhileOpen.empty() ? entriesAfter : file.entriesWhileOpen;

    fixtures::RecordingView view;
    view.filters = {"", "", ""};
    // Answers yes at the second question: the refresh has worked a while by then.
    int questions = 0;
    const StopRequest stopAtTheSecondQuestion = [&questions] { return ++questions == 2; };
    const RefreshOutcome outcome =
        RefreshCatalogue(view, file.neverEnds ? stopAtTheSecondQuestion : StopRequest());
    EXPECT_EQ(outcome == RefreshOutcome::Stopped, file.neverEnds);

    const bool boxShown =
        std::find(view.calls.begin(), view.calls.end(), kBoxCall) != view.calls.end();
    EXPECT_EQ(boxShown, file.box);
    const Rows expected = file.rowsMadeBy != nullptr ? file.rowsMadeBy() : file.rows;
    if (file.listing == Listing::kExactly) {
        EXPECT_TRUE(view.rows == expected)
            << "listed: " << Shown(view.rows) << "\nexpected: " << Shown(expected);
    } else if (file.listing == Listing::kAStrictPrefix) {
        EXPECT_TRUE(!view.rows.empty() && view.rows.size() < expected.size() &&
                    std::equal(view.rows.begin(), view.rows.end(), expected.begin()))
            << "listed: " << Shown(view.rows) << "\nnot a strict prefix of " << Shown(expected);
    } else {
        bool repeated = !view.rows.empty();
        for (std::size_t at = 0; repeated && at < view.rows.size(); ++at) {
            repeated = view.rows[at] == expected[at % expected.size()];
        }
        EXPECT_TRUE(repeated) << "listed: " << Shown(view.rows) << "\nnot " << Shown(expected)
                              << " over and over";
    }
    EXPECT_EQ(OpenDatabaseSlotCount(), file.connectionsLeft);
    EXPECT_EQ(FolderEntries(folder_.path()),
              file.connectionsLeft > 0 ? entriesWhileOpen : entriesAfter);
    if (file.bytes == Bytes::kUnchanged) {
        ExpectBytesKept(contentsBefore, "by the refresh");
    }

    // Whatever the first refresh met, the next one meets the same; an endless one stops again.
    const Rows firstRows = view.rows;
    questions = 0;
    RefreshCatalogue(view, file.neverEnds ? stopAtTheSecondQuestion : StopRequest());
    if (!file.neverEnds) {
        EXPECT_TRUE(view.rows == firstRows) << "again: " << Shown(view.rows);
    }
    EXPECT_EQ(questions, file.neverEnds ? 2 : 0);
    EXPECT_EQ(OpenDatabaseSlotCount(), file.connectionsLeft);

    // The end of the program closes whatever is still open.
    CloseAllDatabaseSlots();
    EXPECT_EQ(FolderEntries(folder_.path()), entriesAfter) << "once the program ended";
    if (file.bytes == Bytes::kUnchanged) {
        ExpectBytesKept(contentsBefore, "by the end of the program");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, testing::ValuesIn(kHostileFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Locks held by another process --------------------------------------------------------

#ifndef _WIN32
// A child process with a connection of its own to z80s.db, holding what `sql` takes from the
// moment Start() returns until `seconds` have passed: by default an exclusive lock that blocks
// readers. The child is forked before Start() and opens the file only then, so fork it before
// this process opens the file: a child must not inherit SQLite's view of a file that the
// parent has open, or it believes it holds locks that it never takes.
class LockingProcess {
public:
    explicit LockingProcess(int seconds, const char* sql = "begin exclusive") {
        int go[2];
        int ready[2];
        if (pipe(go) != 0 || pipe(ready) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(go[1]);
            close(ready[0]);
            char signal = 0;
            if (read(go[0], &signal, 1) != 1) {
                _exit(0);  // never started
            }
            sqlite3* connection = nullptr;
            if (sqlite3_open("z80s.db", &connection) != SQLITE_OK ||
                sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
                _exit(1);
            }
            if (write(ready[1], "x", 1) != 1) {
                _exit(1);
            }
            sleep(seconds);
            sqlite3_exec(connection, "commit", nullptr, nullptr, nullptr);
            sqlite3_close(connection);
            _exit(0);
        }
        close(go[0]);
        close(ready[1]);
        go_ = go[1];
        ready_ = ready[0];
    }
    ~LockingProcess() {
        if (go_ >= 0) {
            close(go_);
            close(ready_);
        }
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    // True once the child holds what it took.
    bool Start() {
        char signal = 0;
        return child_ > 0 && write(go_, "x", 1) == 1 && read(ready_, &signal, 1) == 1;
    }

    // Waits for the child to let go and end; true when it ended normally.
    bool Finish() {
        int status = 0;
        const bool ended = waitpid(child_, &status, 0) == child_;
        child_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t child_ = -1;
    int go_ = -1;
    int ready_ = -1;
};
#else
// Windows has no fork: a second connection in another thread holds the lock, which keeps this
// process's own connection waiting just as another process would.
class LockingProcess {
public:
    explicit LockingProcess(int seconds, const char* sql = "begin exclusive")
        : seconds_(seconds), sql_(sql) {}
    ~LockingProcess() {
        if (holder_.joinable()) {
            release_.set_value();
            holder_.join();
        }
    }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    // True once the thread holds what it took.
    bool Start() {
        std::promise<bool> ready;
        std::future<bool> locked = ready.get_future();
        holder_ = std::thread([this, ready = std::move(ready)]() mutable {
            sqlite3* connection = nullptr;
            const bool locked =
                sqlite3_open("z80s.db", &connection) == SQLITE_OK &&
                sqlite3_exec(connection, sql_, nullptr, nullptr, nullptr) == SQLITE_OK;
            ready.set_value(locked);
            if (locked) {
                release_.get_future().wait_for(std::chrono::seconds(seconds_));
                sqlite3_exec(connection, "commit", nullptr, nullptr, nullptr);
            }
            sqlite3_close(connection);
        });
        return locked.get();
    }

    // Waits for the thread to let go and end.
    bool Finish() {
        holder_.join();
        return true;
    }

private:
    int seconds_;
    const char* sql_;
    std::promise<void> release_;
    std::thread holder_;
};
#endif

class LockedFileTest : public testing::Test {
protected:
    void SetUp() override {
        fixtures::MakeCatalogue("z80s.db", {"'NOP', '4', '1', '------', '00', 'x', 'NOP'",
                                            "'HALT', '4', '1', '------', '76', 'y', 'HLT'"});
    }
    void TearDown() override { CloseAllDatabaseSlots(); }

    double SecondsToRefresh() {
        const auto start = std::chrono::steady_clock::now();
        RefreshCatalogue(view_);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    fixtures::ScopedWorkingFolder folder_;
    fixtures::RecordingView view_;
};

TEST_F(LockedFileTest, WaitsWhileAnotherProcessHoldsTheLock) {
    const std::string bytes = fixtures::ReadFileBytes("z80s.db");
    LockingProcess other(1);
    ASSERT_TRUE(other.Start());
    const double seconds = SecondsToRefresh();
    EXPECT_TRUE(other.Finish());
    EXPECT_EQ(view_.rows.size(), 2u) << "the refresh gave up instead of waiting";
    EXPECT_GE(seconds, 0.5) << "the refresh did not wait for the lock";
    EXPECT_EQ(OpenDatabaseSlotCount(), 0);
    EXPECT_EQ(fixtures::ReadFileBytes("z80s.db"), bytes);
    EXPECT_EQ(FolderEntries(folder_.path()), (Entries{"z80s.db"}));
}

// SQLite's busy handler adds up the waits it asked the VFS for instead of reading a clock. A
// default VFS whose sleep returns at once therefore runs the whole busy timeout in moments and
// still tells how long the refresh would have waited.
class InstantSleepVfs {
public:
    InstantSleepVfs() : base_(sqlite3_vfs_find(nullptr)), vfs_(*base_) {
        vfs_.zName = "kestrine-instant-sleep";
        vfs_.xSleep = [](sqlite3_vfs*, int microseconds) {
            requestedMicroseconds_ += microseconds;
            return microseconds;
        };
        requestedMicroseconds_ = 0;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~InstantSleepVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    InstantSleepVfs(const InstantSleepVfs&) = delete;
    InstantSleepVfs& operator=(const InstantSleepVfs&) = delete;

    static long long requestedMicroseconds() { return requestedMicroseconds_; }

private:
    // The base VFS keeps its own state in pAppData, so the copy shares it and the count lives
    // here.
    static inline long long requestedMicroseconds_ = 0;
    sqlite3_vfs* base_;
    sqlite3_vfs vfs_;
};

TEST_F(LockedFileTest, GivesUpSilentlyAfterTheBusyTimeout) {
    const std::string bytes = fixtures::ReadFileBytes("z80s.db");
    LockingProcess other(30);
    ASSERT_TRUE(other.Start());
    const InstantSleepVfs instantSleep;
    RefreshCatalogue(view_);
    EXPECT_EQ(InstantSleepVfs::requestedMicroseconds(), 20'000'000) << "the busy timeout";
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), kBoxCall), 0);
    EXPECT_EQ(OpenDatabaseSlotCount(), 1) << "the request failed to prepare";
    CloseAllDatabaseSlots();
    EXPECT_EQ(fixtures::ReadFileBytes("z80s.db"), bytes);
}

// --- Log files that another process shares ----------------------------------------------

// The -wal and -shm that SQLite made for Kestrine's read are removed on close only when no one
// else holds them: a process that began to read meanwhile goes on using them.
class SharedLogTest : public testing::TestWithParam<Protect> {
protected:
    void TearDown() override { CloseAllDatabaseSlots(); }

    fixtures::ScopedWorkingFolder folder_;
    std::optional<WriteProtection> protection_;  // lifted before the folder goes
};

TEST_P(SharedLogTest, OwnLogStaysWhileAnotherProcessReadsThroughIt) {
    MakeNopCatalogueInWalMode();
    if (GetParam() == Protect::kFile) {
        protection_.emplace(folder_.path() / "z80s.db");
        if (!protection_->holds()) {
            GTEST_SKIP() << "cannot write-protect against root here";
        }
    }
    LockingProcess reader(30, "select count(*) from z80");
    ASSERT_TRUE(OpenDatabaseSlot(CatalogueSlot, "z80s.db"));
    ASSERT_TRUE(RunQuery(CatalogueSlot, "select * from z80"));
    ASSERT_TRUE(NextRow(CatalogueSlot));
    const Entries withLog = {"z80s.db", "z80s.db-shm", "z80s.db-wal"};
    ASSERT_EQ(FolderEntries(folder_.path()), withLog);

    ASSERT_TRUE(reader.Start());
    CloseDatabaseSlot(CatalogueSlot);
    EXPECT_EQ(FolderEntries(folder_.path()), withLog);
}

INSTANTIATE_TEST_SUITE_P(Files, SharedLogTest, testing::Values(Protect::kNothing, Protect::kFile),
                         [](const auto& info) {
                             return info.param == Protect::kFile ? "WriteProtectedFile"
                                                                 : "WritableFile";
                         });

}  // namespace
}  // namespace kestrine
