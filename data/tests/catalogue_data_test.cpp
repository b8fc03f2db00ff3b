// Checks the shipped z80s.db against what the Z80, the HD64180 and the 8080 make of each
// row's opcode bytes, and against how a Z80 programmer filters it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/filter_query.h"
#include "z80_decoder.h"

namespace kestrine::testing {
namespace {

struct Row {
    std::int64_t id = 0;
    std::string mnem;
    std::string cyc;
    int bytesType = 0;  // SQLite's storage class of `bytes`
    std::int64_t bytes = 0;
    std::string flags;
    std::string opcode;
    std::string description;
    std::optional<std::string> s8080;

    char Marker() const {
        const char last = mnem.empty() ? '\0' : mnem.back();
        return last == '*' || last == '/' || last == '+' ? last : '\0';
    }
    std::string Bare() const { return Marker() ? mnem.substr(0, mnem.size() - 1) : mnem; }
    bool Hd64180() const { return Marker() == '+'; }

    // The hex bytes of the opcode, without the operand placeholders.
    std::vector<std::uint8_t> OpcodeBytes() const {
        std::vector<std::uint8_t> bytes;
        std::istringstream tokens(opcode);
        std::string token;
        while (tokens >> token) {
            if (token.size() == 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
            }
        }
        return bytes;
    }
    std::size_t TokenCount() const {
        std::istringstream tokens(opcode);
        return static_cast<std::size_t>(std::distance(std::istream_iterator<std::string>(tokens),
                                                      std::istream_iterator<std::string>()));
    }
};

// Columns beyond the result's last one read as the empty text.
std::string Text(sqlite3_stmt* statement, int column) {
    if (column >= sqlite3_column_count(statement)) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Runs a request on the shipped catalogue and reads its rows in the column order of the table.
std::vector<Row> Query(const std::string& request) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(KESTRINE_CATALOGUE_DB, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << KESTRINE_CATALOGUE_DB;
    } else if (sqlite3_prepare_v2(db, request.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << request << ": " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            row.id = sqlite3_column_int64(statement, 0);
            row.mnem = Text(statement, 1);
            row.cyc = Text(statement, 2);
            const int columns = sqlite3_column_count(statement);
            if (columns == 8) {
                row.bytesType = sqlite3_column_type(statement, 3);
                row.bytes = sqlite3_column_int64(statement, 3);
            }
            row.flags = Text(statement, 4);
            row.opcode = Text(statement, 5);
            row.description = Text(statement, 6);
            if (columns == 8 && sqlite3_column_type(statement, 7) != SQLITE_NULL) {
                row.s8080 = Text(statement, 7);
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

const std::vector<Row>& AllRows() {
    static const std::vector<Row> rows = Query("select * from z80");
    return rows;
}

Decoded DecodeRow(const Row& row) {
    return row.Hd64180() ? DecodeHd64180(row.OpcodeBytes()) : DecodeZ80(row.OpcodeBytes());
}

TEST(CatalogueFile, HasTheAgreedColumnsInOrder) {
    std::vector<std::string> names;
    for (const Row& column : Query("select cid, name from pragma_table_info('z80')")) {
        names.push_back(column.mnem);  // result column 1 holds the name
    }
    EXPECT_EQ(names, (std::vector<std::string>{"id", "mnem", "cyc", "bytes", "flags", "opcode",
                                               "description", "s8080"}));
}

TEST(CatalogueFile, IdsGiveTheDisplayOrder) {
    const std::vector<Row> rows = Query("select * from z80 order by id");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].id, static_cast<std::int64_t>(i + 1));
        if (i > 0) {
            const Row& before = rows[i - 1];
            EXPECT_LT(std::make_pair(before.Bare(), before.opcode),
                      std::make_pair(rows[i].Bare(), rows[i].opcode))
                << "id " << rows[i].id << " " << rows[i].mnem << " comes after " << before.mnem;
        }
    }
}

TEST(CatalogueFile, EveryMnemonicIsWhatTheOpcodeDecodesTo) {
    for (const Row& row : AllRows()) {
        const Decoded decoded = DecodeRow(row);
        if (!decoded.valid) {
            ADD_FAILURE() << "opcode " << row.opcode << ": does nothing of its own on the "
                          << (row.Hd64180() ? "HD64180" : "Z80") << ", yet the row says "
                          << row.mnem;
            continue;
        }
        EXPECT_EQ(row.Bare(), decoded.mnem) << "opcode " << row.opcode << ": mnemonic";
        EXPECT_EQ(row.opcode, decoded.pattern) << "opcode " << row.opcode << ": operand bytes";
    }
}

TEST(CatalogueFile, EveryCycleCountAndFlagIsWhatTheOpcodeDecodesTo) {
    for (const Row& row : AllRows()) {
        const Decoded decoded = DecodeRow(row);
        if (!decoded.valid) {
            continue;  // named by the mnemonic test
        }
        if (row.cyc != decoded.cycles) {
            ADD_FAILURE() << "opcode " << row.opcode << " " << row.mnem << ": cyc is " << row.cyc
                          << ", the opcode gives " << decoded.cycles;
        }
        if (row.flags != decoded.flags) {
            ADD_FAILURE() << "opcode " << row.opcode << " " << row.mnem << ": flags are "
                          << row.flags << ", the opcode gives " << decoded.flags;
        }
    }
}

TEST(CatalogueFile, UnmarkedRowsCarryTheMnemonicThe8080GivesTheirOpcode) {
    for (const Row& row : AllRows()) {
        const std::vector<std::uint8_t> bytes = row.OpcodeBytes();
        const std::optional<std::string> intel =
            bytes.size() == 1 ? Decode8080(bytes[0]) : std::nullopt;
        if (row.Marker() == '\0') {
            EXPECT_EQ(row.s8080, intel) << "opcode " << row.opcode << ": 8080 mnemonic";
        } else if (bytes.size() == 1) {
            EXPECT_FALSE(intel) << "opcode " << row.opcode << ": " << row.mnem
                                << " is marked Z80 only, yet the 8080 has " << *intel;
        }
    }
}

TEST(CatalogueFile, FieldsHaveTheAgreedForm) {
    const std::regex cycles("[1-9][0-9]*(/[1-9][0-9]*)?");
    const std::string_view flagAlphabet = "-01*VPI?";
    std::map<std::pair<bool, std::string>, std::string> seen;
    for (const Row& row : AllRows()) {
        SCOPED_TRACE("opcode " + row.opcode + " " + row.mnem);
        EXPECT_EQ(row.bytesType, SQLITE_INTEGER) << "bytes";
        EXPECT_EQ(static_cast<std::size_t>(row.bytes), row.TokenCount()) << "bytes";
        EXPECT_TRUE(std::regex_match(row.cyc, cycles)) << "cyc " << row.cyc;
        EXPECT_EQ(row.flags.size(), 6u) << "flags " << row.flags;
        EXPECT_TRUE(
            std::all_of(row.flags.begin(), row.flags.end(),
                        [&](char c) { return flagAlphabet.find(c) != std::string_view::npos; }))
            << "flags " << row.flags;
        EXPECT_FALSE(row.description.empty()) << "description";
        EXPECT_NE(row.s8080, std::optional<std::string>("")) << "s8080 must be NULL, not empty";
        const auto [earlier, fresh] =
            seen.emplace(std::make_pair(row.Hd64180(), row.opcode), row.mnem);
        EXPECT_TRUE(fresh) << "opcode shared with " << earlier->second;
    }
}

TEST(CatalogueFile, MarkersAgreeWithTheData) {
    for (const Row& row : AllRows()) {
        SCOPED_TRACE("opcode " + row.opcode + " " + row.mnem);
        EXPECT_EQ(row.Marker() == '\0', row.s8080.has_value()) << "no marker exactly with s8080";
        const Decoded z80 = DecodeZ80(row.OpcodeBytes());
        switch (row.Marker()) {
            case '+':
                EXPECT_TRUE(DecodeHd64180(row.OpcodeBytes()).valid) << "not an HD64180 addition";
                EXPECT_FALSE(z80.valid && z80.documented) << "a documented Z80 opcode";
                break;
            case '/':
                EXPECT_TRUE(z80.valid && !z80.documented) << "'/' on a documented opcode";
                break;
            default:
                EXPECT_TRUE(z80.valid && z80.documented) << "an undocumented opcode without '/'";
                break;
        }
    }
}

// The cells where an instruction breaks the pattern of its family, or where published tables
// most often go wrong, as the manuals and the measurements on the chip give them: written out by
// hand, so that a slip in the derivation above does not pass with the same slip in the data.
struct Trap {
    const char* opcode;
    const char* mnem;
    const char* cyc;
    const char* flags;
    const char* why;
};

TEST(CatalogueFile, KeepsTheUsualTrapsRight) {
    const Trap traps[] = {
        {"F1", "POP AF", "10", "******", "POP AF replaces every flag, unlike the other POPs"},
        {"08", "EX AF,AF'*", "4", "******", "the flags come from F'"},
        {"03", "INC BC", "6", "------", "16-bit INC changes no flag"},
        {"04", "INC B", "4", "-0V***", "INC keeps the carry; P/V is overflow"},
        {"3F", "CCF", "4", "*0-*--", "H takes the old carry"},
        {"ED 57", "LD A,I*", "9", "-0I0**", "P/V receives IFF2"},
        {"ED 78", "IN A,(C)*", "12", "-0P0**", "IN r,(C): parity, carry kept"},
        {"DB n", "IN A,(n)", "11", "------", "IN A,(n) changes no flag"},
        {"ED 70", "IN F,(C)/", "12", "-0P0**", "IN F,(C) sets the flags only"},
        {"ED 71", "OUT (C),0/", "12", "------", "OUT (C),0 changes no flag"},
        {"ED A2", "INI*", "16", "**P***", "block input changes C and N after all"},
        {"ED AB", "OUTD*", "16", "**P***", "block output changes C and N after all"},
        {"ED B3", "OTIR*", "21/16", "**P*10", "a repeat ends with B = 0"},
        {"ED B0", "LDIR*", "21/16", "-000--", "LDIR ends with BC = 0"},
        {"CA n n", "JP Z,nn", "10", "------", "JP cc,nn takes 10 whether it jumps or not"},
        {"E9", "JP (HL)", "4", "------", "JP (HL) reads no memory despite the parentheses"},
        {"DD 36 d n", "LD (IX+d),n*", "19", "------", "d is added to IX while n is read"},
        {"CB 7E", "BIT 7,(HL)*", "12", "-0*1**", "BIT 7 copies the tested bit into S"},
        {"DD CB d 76", "BIT 6,(IX+d)*", "20", "-0*1*0", "BIT 0 to BIT 6 leave S reset"},
        {"ED 93", "OTIMR+", "16/14", "0*1010", "HD64180 T-states, repeat/last"},
    };
    for (const Trap& trap : traps) {
        SCOPED_TRACE(std::string("opcode ") + trap.opcode + ": " + trap.why);
        const auto row = std::find_if(AllRows().begin(), AllRows().end(), [&](const Row& r) {
            return r.opcode == trap.opcode && r.mnem == trap.mnem;
        });
        ASSERT_NE(row, AllRows().end()) << "no row " << trap.mnem;
        EXPECT_EQ(row->cyc, trap.cyc) << "cyc";
        EXPECT_EQ(row->flags, trap.flags) << "flags";
    }
}

// Every opcode of a table that the decoder calls an instruction has its row, and no row
// holds an opcode that the decoder calls nothing.
struct Table {
    const char* name;
    std::vector<std::uint8_t> prefix;
    bool hd64180;
    std::size_t expected;  // the number of rows; 0 when only the decoder decides
};

TEST(CatalogueFile, CoversEveryOpcodeOfEachTable) {
    const Table tables[] = {
        {"unprefixed", {}, false, 252},
        {"CB", {0xCB}, false, 256},
        {"ED", {0xED}, false, 0},
        {"ED on the HD64180", {0xED}, true, 0},
        {"DD", {0xDD}, false, 0},
        {"FD", {0xFD}, false, 0},
        {"DD CB", {0xDD, 0xCB}, false, 256},
        {"FD CB", {0xFD, 0xCB}, false, 256},
    };
    std::size_t covered = 0;
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        std::set<std::uint8_t> present;
        for (const Row& row : AllRows()) {
            std::vector<std::uint8_t> bytes = row.OpcodeBytes();
            const std::uint8_t last = bytes.back();
            bytes.pop_back();
            if (bytes == table.prefix && row.Hd64180() == table.hd64180) {
                present.insert(last);
            }
        }
        std::size_t instructions = 0;
        for (int op = 0; op < 256; ++op) {
            std::vector<std::uint8_t> bytes = table.prefix;
            bytes.push_back(static_cast<std::uint8_t>(op));
            const bool instruction =
                (table.hd64180 ? DecodeHd64180(bytes) : DecodeZ80(bytes)).valid;
            instructions += instruction;
            EXPECT_EQ(present.count(static_cast<std::uint8_t>(op)) == 1, instruction)
                << "opcode byte " << std::hex << op
                << (instruction ? " missing" : " should be no row");
        }
        if (table.expected != 0) {
            EXPECT_EQ(present.size(), table.expected);
        }
        covered += present.size();
        std::cout << "[ info     ] " << table.name << ": " << present.size() << " of "
                  << instructions << " instructions\n";
    }
    EXPECT_EQ(covered, AllRows().size()) << "rows outside the seven tables";
}

// Filtering through the request the program itself builds, as a Z80 programmer expects it.
struct FilterCase {
    const char* name;
    FilterSet filters;
    std::function<bool(const Row&)> expected;  // which rows the filter should list
};

const std::set<std::string> kLoadsIntoA = {
    "78", "79",     "7A",    "7B",    "7C",    "7D",    "7E",      "7F",    "3E n",  "0A",
    "1A", "3A n n", "ED 57", "ED 5F", "DD 7C", "DD 7D", "DD 7E d", "FD 7C", "FD 7D", "FD 7E d"};

bool IsIndexBitInstruction(const Row& row, const std::string& target) {
    const std::string bare = row.Bare();
    const std::string operation = bare.substr(0, bare.find(' '));
    const std::set<std::string> bitOperations = {"RLC", "RRC", "RL",  "RR",  "SLA", "SRA",
                                                 "SLL", "SRL", "BIT", "RES", "SET"};
    return bitOperations.count(operation) == 1 && bare.find(target) != std::string::npos;
}

TEST(CatalogueFile, FiltersListWhatAZ80ProgrammerExpects) {
    EXPECT_EQ(BuildFilterQuery({"LD A,", "", ""}), "select * from z80 where  mnem like 'LD A,%'");
    const FilterCase cases[] = {
        {"every load into A",
         {"LD A,", "", ""},
         [](const Row& row) { return kLoadsIntoA.count(row.opcode) == 1; }},
        {"DD CB lists the IX bit instructions",
         {"", "DD CB", ""},
         [](const Row& row) { return IsIndexBitInstruction(row, "(IX+d)"); }},
        {"FD CB lists the IY bit instructions",
         {"", "FD CB", ""},
         [](const Row& row) { return IsIndexBitInstruction(row, "(IY+d)"); }},
        {"% on the 8080 field lists the 8080-compatible rows",
         {"", "", "%"},
         [](const Row& row) { return row.Marker() == '\0'; }},
        {"JP on the 8080 field finds jump if positive",
         {"", "", "JP "},
         [](const Row& row) { return row.opcode == "F2 n n"; }},
    };
    for (const FilterCase& filterCase : cases) {
        SCOPED_TRACE(filterCase.name);
        std::set<std::string> listed;
        for (const Row& row : Query(BuildFilterQuery(filterCase.filters))) {
            listed.insert(row.opcode + " " + row.mnem);
        }
        std::set<std::string> expected;
        for (const Row& row : AllRows()) {
            if (filterCase.expected(row)) {
                expected.insert(row.opcode + " " + row.mnem);
            }
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(listed, expected);
    }
}

}  // namespace
}  // namespace kestrine::testing
