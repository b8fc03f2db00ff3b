// The ZX Spectrum catalogues: spectrum/z80s.db ends each description with the row's contention
// pattern on the 48K's and 128K's ULA, taken from Fuse's Z80 core (data/zx_contention.tsv). Here
// the patterns are held to a second source, the comp.sys.sinclair FAQ's contended-memory table,
// family by family, and the +2A/+3 catalogue to cells of the FAQ's column for that machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shared/catalogue_rows.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::string_view kContentionMark = "; contention ";

// One row of the FAQ's table: the instructions it names (as regular expressions over our bare
// mnemonics, in the opcode table it belongs to) and its breakdown as the FAQ writes it: `ii+n`
// for the index register, `ss` for the pair in brackets, `[...]` for the cycles of the taken or
// repeating outcome only, `(write)` on some writes. The FAQ's "x 5" and "×5" are written "x5".
struct FaqRow {
    const char* table;  // "" unprefixed, "CB", "ED", "DD" (IX or IY with a displacement)
    const char* mnemonics;
    const char* breakdown;
};

// The FAQ's families (faqwiki.zxnet.co.uk, "Contended memory"; data/README.md says which copy).
const FaqRow kFaqTable[] = {
    {"",
     "NOP|LD [ABCDEHL],[ABCDEHL]|(ADD|ADC|SBC) A,[ABCDEHL]|(SUB|AND|XOR|OR|CP) [ABCDEHL]|"
     "(INC|DEC) [ABCDEHL]|EXX|EX AF,AF'|EX DE,HL|DAA|CPL|CCF|SCF|DI|EI|RLA|RRA|RLCA|RRCA|"
     "JP \\(HL\\)|HALT",
     "pc:4"},
    {"CB", "(RLC|RRC|RL|RR|SLA|SRA|SLL|SRL) [ABCDEHL]|(BIT|SET|RES) [0-7],[ABCDEHL]",
     "pc:4,pc+1:4"},
    {"ED", "NEG|IM [012]", "pc:4,pc+1:4"},
    {"ED", "LD (A,I|A,R|I,A|R,A)", "pc:4,pc+1:4,ir:1"},
    {"", "(INC|DEC) (BC|DE|HL|SP)|LD SP,HL", "pc:4,ir:1 x2"},
    {"", "ADD HL,(BC|DE|HL|SP)", "pc:4,ir:1 x7"},
    {"ED", "(ADC|SBC) HL,(BC|DE|HL|SP)", "pc:4,pc+1:4,ir:1 x7"},
    {"", "LD [ABCDEHL],n|(ADD|ADC|SBC) A,n|(SUB|AND|XOR|OR|CP) n", "pc:4,pc+1:3"},
    {"", "LD [ABCDEHL],\\((BC|DE|HL)\\)|LD \\((BC|DE|HL)\\),[ABCDEHL]", "pc:4,ss:3"},
    {"", "(ADD|ADC|SBC) A,\\(HL\\)|(SUB|AND|XOR|OR|CP) \\(HL\\)", "pc:4,hl:3"},
    {"DD",
     "LD [ABCDEHL],\\(ii\\)|LD \\(ii\\),[ABCDEHL]|(ADD|ADC|SBC) A,\\(ii\\)|"
     "(SUB|AND|XOR|OR|CP) \\(ii\\)",
     "pc:4,pc+1:4,pc+2:3,pc+2:1 x5,ii+n:3"},
    {"CB", "BIT [0-7],\\(HL\\)", "pc:4,pc+1:4,hl:3,hl:1"},
    {"DDCB", "BIT [0-7],\\(ii\\)", "pc:4,pc+1:4,pc+2:3,pc+3:3,pc+3:1 x2,ii+n:3,ii+n:1"},
    {"", "LD (BC|DE|HL|SP),nn|JP nn|JP (NZ|Z|NC|C|PO|PE|P|M),nn", "pc:4,pc+1:3,pc+2:3"},
    {"", "LD \\(HL\\),n", "pc:4,pc+1:3,hl:3"},
    {"DD", "LD \\(ii\\),n", "pc:4,pc+1:4,pc+2:3,pc+3:3,pc+3:1 x2,ii+n:3"},
    {"", "LD A,\\(nn\\)|LD \\(nn\\),A", "pc:4,pc+1:3,pc+2:3,nn:3"},
    {"", "LD HL,\\(nn\\)|LD \\(nn\\),HL", "pc:4,pc+1:3,pc+2:3,nn:3,nn+1:3"},
    {"ED", "LD (BC|DE|HL|SP),\\(nn\\)|LD \\(nn\\),(BC|DE|HL|SP)",
     "pc:4,pc+1:4,pc+2:3,pc+3:3,nn:3,nn+1:3"},
    {"", "(INC|DEC) \\(HL\\)", "pc:4,hl:3,hl:1,hl(write):3"},
    {"CB", "(SET|RES) [0-7],\\(HL\\)|(RLC|RRC|RL|RR|SLA|SRA|SLL|SRL) \\(HL\\)",
     "pc:4,pc+1:4,hl:3,hl:1,hl(write):3"},
    {"DD", "(INC|DEC) \\(ii\\)", "pc:4,pc+1:4,pc+2:3,pc+2:1 x5,ii+n:3,ii+n:1,ii+n(write):3"},
    {"DDCB", "((SET|RES) [0-7],|(RLC|RRC|RL|RR|SLA|SRA|SLL|SRL) )\\(ii\\)(,[ABCDEHL])?",
     "pc:4,pc+1:4,pc+2:3,pc+3:3,pc+3:1 x2,ii+n:3,ii+n:1,ii+n(write):3"},
    {"", "POP (BC|DE|HL|AF)|RET", "pc:4,sp:3,sp+1:3"},
    {"ED", "RETI|RETN", "pc:4,pc+1:4,sp:3,sp+1:3"},
    {"", "RET (NZ|Z|NC|C|PO|PE|P|M)", "pc:4,ir:1,[sp:3,sp+1:3]"},
    {"", "PUSH (BC|DE|HL|AF)|RST [0-3][08]H", "pc:4,ir:1,sp-1:3,sp-2:3"},
    {"", "CALL ((NZ|Z|NC|C|PO|PE|P|M),)?nn", "pc:4,pc+1:3,pc+2:3,[pc+2:1,sp-1:3,sp-2:3]"},
    {"", "JR ((NZ|Z|NC|C),)?e", "pc:4,pc+1:3,[pc+1:1 x5]"},
    {"", "DJNZ e", "pc:4,ir:1,pc+1:3,[pc+1:1 x5]"},
    {"ED", "RLD|RRD", "pc:4,pc+1:4,hl:3,hl:1 x4,hl(write):3"},
    {"", "IN A,\\(n\\)|OUT \\(n\\),A", "pc:4,pc+1:3,IO"},
    {"ED", "IN [ABCDEHLF],\\(C\\)|OUT \\(C\\),[ABCDEHL0]", "pc:4,pc+1:4,IO"},
    {"", "EX \\(SP\\),HL", "pc:4,sp:3,sp+1:3,sp+1:1,sp+1(write):3,sp(write):3,sp(write):1 x2"},
    {"ED", "LDIR?|LDDR?", "pc:4,pc+1:4,hl:3,de:3,de:1 x2,[de:1 x5]"},
    {"ED", "CPIR?|CPDR?", "pc:4,pc+1:4,hl:3,hl:1 x5,[hl:1 x5]"},
    {"ED", "INIR?|INDR?", "pc:4,pc+1:4,ir:1,IO,hl:3,[hl:1 x5]"},
    {"ED", "OUTI|OTIR|OUTD|OTDR", "pc:4,pc+1:4,ir:1,hl:3,IO,[bc:1 x5]"},
};

// Where the catalogue and the FAQ part, after the spelling is brought together: none. The
// FAQ's spelling differences are data/README.md's ("The FAQ's table against the catalogue").
const std::set<std::string> kDisagreements = {};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::string PatternOf(const Row& row) {
    const std::size_t mark = row.description.rfind(kContentionMark);
    return mark == std::string::npos ? "" : row.description.substr(mark + kContentionMark.size());
}

// The opcode table of a row as the FAQ's families are grouped; DD and FD rows without a
// displacement are "DDFD", which the FAQ gives as an unprefixed instruction behind a prefix.
std::string TableOf(const Row& row) {
    const std::vector<std::string> tokens = row.OpcodeTokens();
    const std::string& first = tokens.front();
    if (first == "CB" || first == "ED") {
        return first;
    }
    if (first == "DD" || first == "FD") {
        return tokens[1] == "CB"                           ? "DDCB"
               : row.mnem.find("+d)") != std::string::npos ? "DD"
                                                           : "DDFD";
    }
    return "";
}

int TStates(const std::string& outcome) {
    int sum = 0;
    std::smatch cycle;
    const std::regex kCycle("([a-z0-9+()-]+:([0-9]+)( x([0-9]+))?|IO)(,|$)");
    for (auto at = outcome.cbegin(); std::regex_search(at, outcome.cend(), cycle, kCycle);
         at = cycle[0].second) {
        sum += cycle[1] == "IO"
                   ? 4
                   : std::stoi(cycle[2]) * (cycle[4].matched ? std::stoi(cycle[4]) : 1);
    }
    return sum;
}

// The FAQ's breakdown as this catalogue spells the row's pattern: the taken or repeating outcome
// with the bracketed cycles, the other without, and one outcome where the row has one (the one
// whose T-states are the row's). The FAQ marks some writes only, so no `(write)` is compared.
std::string AsCatalogueSpells(std::string breakdown, const Row& row) {
    const bool iy = row.opcode.starts_with("FD");
    breakdown = Replaced(breakdown, "ii+n", iy ? "iy+d" : "ix+d");
    std::smatch pair;
    if (std::regex_search(row.mnem, pair, std::regex("\\((BC|DE|HL)\\)"))) {
        std::string name = pair[1];
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        breakdown = Replaced(breakdown, "ss:", name + ":");
    }
    breakdown = Replaced(breakdown, "(write)", "");
    const std::string taken = Replaced(Replaced(breakdown, "[", ""), "]", "");
    const std::string other = std::regex_replace(breakdown, std::regex(",\\[[^\\]]*\\]"), "");
    if (taken == other) {
        return taken;
    }
    if (row.CycleCounts().size() == 2) {
        return taken + " / " + other;
    }
    return TStates(taken) == row.CycleCounts().front() ? taken : other;
}

// The FAQ gives a DD or FD prefix in front of an unprefixed instruction as one more opcode fetch:
// pc:4 first, and every other cycle on pc one address on.
std::string BehindAPrefix(const std::string& pattern) {
    std::string shifted;
    const std::regex kPc("pc(\\+([0-9]))?:");
    std::smatch match;
    std::string rest = pattern;
    while (std::regex_search(rest, match, kPc)) {
        const int offset = match[2].matched ? std::stoi(match[2]) : 0;
        shifted += match.prefix().str() + "pc+" + std::to_string(offset + 1) + ":";
        rest = match.suffix();
    }
    return "pc:4," + shifted + rest;
}

// The FAQ's breakdowns that name the row: one if the table has the row, none or two otherwise.
std::vector<std::string> FaqBreakdownsOf(const Row& row) {
    std::string table = TableOf(row);
    std::string mnemonic = row.Bare();
    if (table == "DD" || table == "DDCB") {
        mnemonic = std::regex_replace(mnemonic, std::regex("\\(I[XY]\\+d\\)"), "(ii)");
    }
    if (table == "DDFD") {  // IXH is read as H, IXL as L, IX as HL
        mnemonic = std::regex_replace(mnemonic, std::regex("I[XY]([HL])"), "$1");
        mnemonic = std::regex_replace(mnemonic, std::regex("I[XY]"), "HL");
    }
    std::vector<std::string> breakdowns;
    for (const FaqRow& faq : kFaqTable) {
        if (faq.table == (table == "DDFD" ? "" : table) &&
            std::regex_match(mnemonic, std::regex(faq.mnemonics))) {
            const std::string spelled = AsCatalogueSpells(faq.breakdown, row);
            breakdowns.push_back(table == "DDFD" ? BehindAPrefix(spelled) : spelled);
        }
    }
    return breakdowns;
}

const std::vector<Row>& SpectrumRows() {
    static const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("spectrum").database);
    return rows;
}

TEST(SpectrumCatalogue, EveryPatternAgreesWithTheFaqsFamily) {
    ASSERT_FALSE(SpectrumRows().empty());
    std::set<std::string> disagreeing;
    for (const Row& row : SpectrumRows()) {
        SCOPED_TRACE(row.Name());
        const std::vector<std::string> breakdowns = FaqBreakdownsOf(row);
        ASSERT_EQ(breakdowns.size(), 1u) << "the FAQ's table should name the row once";
        const std::string pattern = Replaced(PatternOf(row), "(write)", "");
        if (pattern != breakdowns.front()) {
            disagreeing.insert(row.opcode);
            EXPECT_TRUE(kDisagreements.contains(row.opcode))
                << "catalogue " << pattern << ", FAQ " << breakdowns.front();
        }
    }
    EXPECT_EQ(disagreeing, kDisagreements);
}

// Cells of the FAQ's column for the +2A and +3, whose gate array contends memory cycles only,
// in this catalogue's spelling: where the FAQ leaves an internal cycle bare (`[5]`, `[1,...]`)
// the catalogue adds it to the memory cycle before it, which is the same wait. data/README.md
// lists each cell that the FAQ writes otherwise.
TEST(SpectrumPlus3Catalogue, AgreesWithTheFaqsCellsForTheGateArray) {
    const std::pair<const char*, const char*> published[] = {
        {"34", "pc:4,hl:4,hl:3"},
        {"C5", "pc:5,sp-1:3,sp-2:3"},
        {"ED 57", "pc:4,pc+1:5"},
        {"03", "pc:6"},
        {"09", "pc:11"},
        {"ED 4A", "pc:4,pc+1:11"},
        {"DD 7E d", "pc:4,pc+1:4,pc+2:8,ix+d:3"},
        {"CB 46", "pc:4,pc+1:4,hl:4"},
        {"CB 06", "pc:4,pc+1:4,hl:4,hl:3"},
        {"FD CB d 46", "pc:4,pc+1:4,pc+2:3,pc+3:5,iy+d:4"},
        {"DD CB d 06", "pc:4,pc+1:4,pc+2:3,pc+3:5,ix+d:4,ix+d:3"},
        {"DD 36 d n", "pc:4,pc+1:4,pc+2:3,pc+3:5,ix+d:3"},
        {"DD 34 d", "pc:4,pc+1:4,pc+2:8,ix+d:4,ix+d:3"},
        {"C0", "pc:5,sp:3,sp+1:3 / pc:5"},
        {"CD n n", "pc:4,pc+1:3,pc+2:4,sp-1:3,sp-2:3"},
        {"18 e", "pc:4,pc+1:8"},
        {"10 e", "pc:5,pc+1:8 / pc:5,pc+1:3"},
        {"ED 67", "pc:4,pc+1:4,hl:7,hl:3"},
        {"E3", "pc:4,sp:3,sp+1:4,sp+1:3,sp:5"},
        {"ED B0", "pc:4,pc+1:4,hl:3,de:10 / pc:4,pc+1:4,hl:3,de:5"},
        {"ED B1", "pc:4,pc+1:4,hl:13 / pc:4,pc+1:4,hl:8"},
        {"ED B2", "pc:4,pc+1:5,IO,hl:8 / pc:4,pc+1:5,IO,hl:3"},
        {"ED B3", "pc:4,pc+1:5,hl:3,IO,bc:1 x5 / pc:4,pc+1:5,hl:3,IO"},
        {"ED 79", "pc:4,pc+1:4,IO"},
    };
    const std::vector<Row> rows = ReadRows(ShippedCatalogueIn("spectrum-plus3").database);
    for (const auto& [opcode, pattern] : published) {
        const auto row = std::find_if(rows.begin(), rows.end(), [opcode = opcode](const Row& r) {
            return r.opcode == opcode;
        });
        ASSERT_NE(row, rows.end()) << opcode;
        EXPECT_EQ(Replaced(PatternOf(*row), "(write)", ""), pattern) << row->Name();
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
