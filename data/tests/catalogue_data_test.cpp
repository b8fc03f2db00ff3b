// Checks the shipped z80s.db against what the Z80, the HD64180 and the 8080 make of each
// row's opcode bytes, and against how a Z80 programmer filters it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/filter_query.h"
#include "shared/catalogue_rows.h"
#include "shared/z80_decoder.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

// Runs a request on the shipped catalogue.
std::vector<Row> Query(const std::string& request) {
    return ReadRows(ShippedCatalogueIn(".").database, request);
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

// How each family's description reads, the operands it must name in braces. The roles are the
// decoder's: "dst" and "src" give the direction of a move.
struct Wording {
    const char* family;
    const char* text;
};

const Wording kWordings[] = {
    {"LD", "Copy {src} into {dst}."},
    {"LD n", "Load {dst} with the immediate byte n."},
    {"LD nn", "Load {dst} with the immediate word nn."},
    {"LD (nn),rr", "Store {src} in the word at (nn): low byte at nn, high byte at nn+1."},
    {"LD rr,(nn)", "Load {dst} from the word at (nn): low byte from nn, high byte from nn+1."},
    {"LD (nn),rr long",
     "Store {src} in the word at (nn): low byte at nn, high byte at nn+1; the long form of "
     "{alias}."},
    {"LD rr,(nn) long",
     "Load {dst} from the word at (nn): low byte from nn, high byte from nn+1; the long form of "
     "{alias}."},
    {"LD I,A", "Copy {src} into {dst}, the interrupt vector register."},
    {"LD R,A", "Copy {src} into {dst}, the memory refresh register."},
    {"LD A,IR", "Copy {src} into {dst}; P/V takes the interrupt enable flip-flop IFF2."},
    {"EX (SP)", "Exchange {dst} with the word on top of the stack."},
    {"PUSH", "Push {src} onto the stack."},
    {"POP", "Pop the word on top of the stack into {dst}."},
    {"POP AF", "Pop the word on top of the stack into {dst}; the flags come from the stack."},
    {"INC", "Add 1 to {dst}."},
    {"DEC", "Subtract 1 from {dst}."},
    {"INC rr", "Add 1 to {dst}; no flags change."},
    {"DEC rr", "Subtract 1 from {dst}; no flags change."},
    {"ADD", "Add {src} to {dst}."},
    {"ADC", "Add {src} and the carry to {dst}."},
    {"SUB", "Subtract {src} from {dst}."},
    {"SBC", "Subtract {src} and the carry from {dst}."},
    {"AND", "AND {dst} with {src}."},
    {"XOR", "Exclusive-OR {dst} with {src}."},
    {"OR", "OR {dst} with {src}."},
    {"CP", "Compare {dst} with {src}: the flags as for a subtraction, A unchanged."},
    {"TST", "AND A with {src} to set the flags; A unchanged."},
    {"MLT", "Multiply the two bytes of {dst}, unsigned; the 16-bit product goes to {dst}."},
    {"RLC", "Rotate {dst} left; bit 7 goes to the carry and to bit 0."},
    {"RRC", "Rotate {dst} right; bit 0 goes to the carry and to bit 7."},
    {"RL", "Rotate {dst} left through the carry."},
    {"RR", "Rotate {dst} right through the carry."},
    {"SLA", "Shift {dst} left; bit 7 goes to the carry, bit 0 becomes 0."},
    {"SRA", "Shift {dst} right; bit 0 goes to the carry, bit 7 keeps its value."},
    {"SLL", "Shift {dst} left; bit 7 goes to the carry, bit 0 becomes 1."},
    {"SRL", "Shift {dst} right; bit 0 goes to the carry, bit 7 becomes 0."},
    {"BIT", "Test bit {bit} of {src}: Z is set when the bit is 0."},
    {"RES", "Reset bit {bit} of {dst} to 0."},
    {"SET", "Set bit {bit} of {dst} to 1."},
    {"JR cc", "Jump relative by e if {cc}."},
    {"JP cc", "Jump to nn if {cc}."},
    {"CALL cc", "Call the subroutine at nn if {cc}."},
    {"RET cc", "Return from a subroutine if {cc}."},
    {"JP (rr)", "Jump to the address in {src}."},
    {"RST", "Call the subroutine at address {address}."},
    {"IN", "Read port {port} into {dst} (upper address lines: {lines})."},
    {"IN A,(n)", "Read port {port} into {dst} (upper address lines: {lines}); no flags change."},
    {"IN F",
     "Read port {port} (upper address lines: {lines}) and set the flags from the byte, which is "
     "then dropped."},
    {"OUT", "Write {src} to port {port} (upper address lines: {lines})."},
    {"OUT 0",
     "Write {src} to port {port} (upper address lines: {lines}); a CMOS Z80 writes FFH instead."},
    {"TSTIO",
     "AND the byte from port {port} (upper address lines: {lines}) with the immediate byte n to "
     "set the flags; A unchanged."},
    {"INI",
     "Read port {port} into the byte at (HL) (upper address lines: {lines}), increment HL, "
     "decrement B."},
    {"IND",
     "Read port {port} into the byte at (HL) (upper address lines: {lines}), decrement HL, "
     "decrement B."},
    {"INIR",
     "Read port {port} into the byte at (HL) (upper address lines: {lines}), increment HL, "
     "decrement B; repeat until B is 0."},
    {"INDR",
     "Read port {port} into the byte at (HL) (upper address lines: {lines}), decrement HL, "
     "decrement B; repeat until B is 0."},
    {"OUTI",
     "Decrement B, write the byte at (HL) to port {port} (upper address lines: {lines}, already "
     "decremented), increment HL."},
    {"OUTD",
     "Decrement B, write the byte at (HL) to port {port} (upper address lines: {lines}, already "
     "decremented), decrement HL."},
    {"OTIR",
     "Decrement B, write the byte at (HL) to port {port} (upper address lines: {lines}, already "
     "decremented), increment HL; repeat until B is 0."},
    {"OTDR",
     "Decrement B, write the byte at (HL) to port {port} (upper address lines: {lines}, already "
     "decremented), decrement HL; repeat until B is 0."},
    {"OTIM",
     "Write the byte at (HL) to port {port} (upper address lines: {lines}), increment HL and C, "
     "decrement B."},
    {"OTDM",
     "Write the byte at (HL) to port {port} (upper address lines: {lines}), decrement HL, C and "
     "B."},
    {"OTIMR",
     "Write the byte at (HL) to port {port} (upper address lines: {lines}), increment HL and C, "
     "decrement B; repeat until B is 0."},
    {"OTDMR",
     "Write the byte at (HL) to port {port} (upper address lines: {lines}), decrement HL, C and "
     "B; repeat until B is 0."},
};

// Clauses that close a description, before its full stop, when the row has the role.
const Wording kClosingClauses[] = {
    {"copy", "; {copy} receives a copy of the result"},
    {"repeats", "; the same as the documented {repeats}"},
    {"z80", "; on a Z80 the same opcode is {z80}"},
    {"hd64180", "; on the HD64180 the same opcode is {hd64180}"},
};

// An operand as a description says it: memory operands as "the byte at (HL)", conditions in words.
std::string Spoken(const std::string& role, const std::string& operand) {
    static const std::map<std::string, std::string> kConditions = {
        {"NZ", "the zero flag is reset"},    {"Z", "the zero flag is set"},
        {"NC", "the carry flag is reset"},   {"C", "the carry flag is set"},
        {"PO", "parity is odd (P/V reset)"}, {"PE", "parity is even (P/V set)"},
        {"P", "the sign is plus (S reset)"}, {"M", "the sign is minus (S set)"}};
    if (role == "cc") {
        return kConditions.at(operand);
    }
    if (role == "dst" || role == "src") {
        if (operand.front() == '(') {
            return "the byte at " + operand;
        }
        if (operand == "n") {
            return "the immediate byte n";
        }
    }
    return operand;
}

// A wording as a regular expression with one group per braced role, and those roles in order.
std::pair<std::string, std::vector<std::string>> Pattern(std::string_view wording) {
    static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern;
    std::vector<std::string> roles;
    for (std::size_t open = wording.find('{'); open != std::string_view::npos;
         open = wording.find('{')) {
        const std::size_t close = wording.find('}', open);
        pattern += std::regex_replace(std::string(wording.substr(0, open)), kSpecial, R"(\$&)");
        pattern += "(.+?)";
        roles.emplace_back(wording.substr(open + 1, close - open - 1));
        wording.remove_prefix(close + 1);
    }
    pattern += std::regex_replace(std::string(wording), kSpecial, R"(\$&)");
    return {pattern, roles};
}

TEST(CatalogueFile, EveryDescriptionNamesTheOperandsItsOpcodeEncodes) {
    for (const Row& row : AllRows()) {
        Decoded decoded = DecodeRow(row);
        if (!decoded.valid) {
            continue;  // named by the mnemonic test
        }
        const std::string where = "opcode " + row.opcode + " " + row.mnem + ": ";
        // An opcode that means one thing on the Z80 and another on the HD64180 names both.
        const Decoded z80 = DecodeZ80(row.OpcodeBytes());
        const Decoded hd64180 = DecodeHd64180(row.OpcodeBytes());
        if (z80.valid && hd64180.valid) {
            decoded.roles[row.Hd64180() ? "z80" : "hd64180"] =
                row.Hd64180() ? z80.mnem : hd64180.mnem;
        }
        const auto wording =
            std::find_if(std::begin(kWordings), std::end(kWordings),
                         [&](const Wording& w) { return w.family == decoded.family; });
        // A family of fixed wording is free text; only its closing clauses are checked.
        std::string text = wording == std::end(kWordings) ? "{*}." : wording->text;
        text.pop_back();
        for (const Wording& clause : kClosingClauses) {
            if (decoded.roles.count(clause.family) == 1) {
                text += clause.text;
            }
        }
        auto [pattern, roles] = Pattern(text + ".");
        std::set<std::string> unnamed;
        for (const auto& [role, operand] : decoded.roles) {
            unnamed.insert(role);
        }
        std::smatch match;
        if (!std::regex_match(row.description, match, std::regex(pattern))) {
            ADD_FAILURE() << where << "the description \"" << row.description
                          << "\" does not read \"" << text << ".\"";
            continue;
        }
        for (std::size_t i = 0; i < roles.size(); ++i) {
            if (roles[i] == "*") {
                continue;
            }
            if (decoded.roles.count(roles[i]) == 0) {
                ADD_FAILURE() << where << "the wording of family " << decoded.family << " names "
                              << roles[i] << ", which the opcode does not give";
                continue;
            }
            unnamed.erase(roles[i]);
            const std::string expected = Spoken(roles[i], decoded.roles.at(roles[i]));
            if (match[i + 1] != expected) {
                ADD_FAILURE() << where << "the description names " << roles[i] << " \""
                              << match[i + 1] << "\", the opcode encodes \"" << expected << "\"";
            }
        }
        for (const std::string& role : unnamed) {
            ADD_FAILURE() << where << "the wording of family " << decoded.family
                          << " does not name its " << role << " " << decoded.roles.at(role);
        }
    }
}

// The source keeps the tables in the order that data/README.md promises, each in opcode order,
// so that a group reads against a manual's table.
TEST(CatalogueSource, KeepsEachTableTogetherAndInOpcodeOrder) {
    const std::vector<std::pair<std::vector<std::uint8_t>, bool>> tables = {
        {{}, false},     {{0xCB}, false}, {{0xED}, false},       {{0xED}, true},
        {{0xDD}, false}, {{0xFD}, false}, {{0xDD, 0xCB}, false}, {{0xFD, 0xCB}, false}};
    std::pair<std::size_t, int> previous(0, -1);
    std::string previousOpcode = "the start";
    for (const SourceLine& line : ReadSource(ShippedCatalogueIn(".").sources.front())) {
        ASSERT_GE(line.fields.size(), 5u) << "line " << line.number;
        Row row;
        row.mnem = line.fields[0];
        row.opcode = line.fields[4];
        std::vector<std::uint8_t> prefix = row.OpcodeBytes();
        const int op = prefix.back();
        prefix.pop_back();
        const auto table =
            std::find(tables.begin(), tables.end(), std::pair(prefix, row.Hd64180()));
        ASSERT_NE(table, tables.end()) << "line " << line.number << ": " << row.opcode;
        const std::pair<std::size_t, int> here(table - tables.begin(), op);
        EXPECT_LT(previous, here) << "line " << line.number << ": " << row.opcode << " " << row.mnem
                                  << " comes after " << previousOpcode;
        previous = here;
        previousOpcode = row.opcode;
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
}  // namespace kestrine::catalogue_checks
