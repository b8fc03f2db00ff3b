#include "catalogue_sources.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>

#include "contention/contention_notation.h"

namespace make_catalogue {
namespace {

constexpr std::string_view kMarkers = "*/+";

// Every check gives the reason why a value is malformed, or the empty text.
using Check = std::function<std::string(const std::string&)>;

struct Field {
    const char* name;
    Check check;
};

std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool IsCount(std::string_view text) {
    return !text.empty() && text.size() <= 3 && text.front() != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string CheckMnemonic(const std::string& mnem) {
    if (mnem.empty()) {
        return "empty mnemonic";
    }
    if (!std::all_of(mnem.begin(), mnem.end(), [](char c) { return c >= ' ' && c <= '~'; })) {
        return "mnemonic holds a character outside printable ASCII";
    }
    const std::string_view bare = WithoutMarker(mnem);
    if (bare.empty() || bare.front() == ' ' || bare.back() == ' ') {
        return "mnemonic begins or ends with a blank";
    }
    if (kMarkers.find(bare.back()) != std::string_view::npos) {
        return "mnemonic ends with two markers";
    }
    if (bare.find("  ") != std::string_view::npos || bare.find(", ") != std::string_view::npos) {
        return "mnemonic has a doubled blank or a blank after a comma";
    }
    return {};
}

// Taken/not-taken and repeat/last are written N/M.
std::string CheckCycles(const std::string& cyc) {
    const std::vector<std::string> parts = SplitAt(cyc, '/');
    if (parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), IsCount)) {
        return {};
    }
    return "cycles '" + cyc + "' are not N or N/M";
}

Check LengthUpTo(int longestInstruction) {
    return [longestInstruction](const std::string& bytes) -> std::string {
        if (bytes.size() == 1 && bytes[0] >= '1' && bytes[0] - '0' <= longestInstruction) {
            return {};
        }
        return "bytes '" + bytes + "' is not a length from 1 to " +
               std::to_string(longestInstruction);
    };
}

Check FlagsOf(std::string_view alphabet) {
    return [alphabet](const std::string& flags) -> std::string {
        if (flags.size() == 6 && std::all_of(flags.begin(), flags.end(), [alphabet](char c) {
                return alphabet.find(c) != std::string_view::npos;
            })) {
            return {};
        }
        return "flags '" + flags + "' are not six characters of " + std::string(alphabet);
    };
}

std::string CheckFlagsOrNone(const std::string& flags) {
    return flags.empty() ? std::string() : FlagsOf(kFlagAlphabet)(flags);
}

// Opcode bytes in upper-case hex, operand bytes as n, d or e, one blank between tokens.
std::string CheckOpcode(const std::string& opcode) {
    const std::vector<std::string> tokens = SplitAt(opcode, ' ');
    for (const std::string& token : tokens) {
        const bool hex = token.size() == 2 && IsUpperHex(token[0]) && IsUpperHex(token[1]);
        const bool placeholder = token == "n" || token == "d" || token == "e";
        if (!hex && !placeholder) {
            return "opcode token '" + token + "' is neither two upper-case hex digits nor n, d, e";
        }
    }
    if (tokens.front().size() != 2) {
        return "opcode does not begin with an opcode byte";
    }
    return {};
}

std::string CheckDescription(const std::string& description) {
    return description.empty() ? "empty description" : "";
}

std::string AnyText(const std::string&) {
    return {};
}

std::string CheckClockSource(const std::string& source) {
    return source.empty() ? "empty source: name where the row's clock count comes from" : "";
}

// A row's fields in the order of the header and of the table's columns. A source may add a last
// column, `source`, naming where each row's clock count comes from: it is for the people who
// edit the source and is not written into the catalogue.
std::vector<Field> RowFields(const RowLimits& limits, bool withClockSource = false) {
    std::vector<Field> fields = {{"mnem", CheckMnemonic},
                                 {"cyc", CheckCycles},
                                 {"bytes", LengthUpTo(limits.longestInstruction)},
                                 {"flags", FlagsOf(limits.flagAlphabet)},
                                 {"opcode", CheckOpcode},
                                 {"description", CheckDescription},
                                 {"s8080", AnyText}};
    if (withClockSource) {
        fields.push_back({"source", CheckClockSource});
    }
    return fields;
}

std::vector<Field> CountFields(bool withNote) {
    std::vector<Field> fields = {
        {"opcode", CheckOpcode}, {"cyc", CheckCycles}, {"flags", CheckFlagsOrNone}};
    if (withNote) {
        fields.push_back({"note", AnyText});
    }
    return fields;
}

std::string CheckPattern(const std::string& pattern) {
    const std::string problem = kestrine::contention::ParseContentionPattern(pattern).problem;
    return problem.empty() ? "" : "contention '" + pattern + "': " + problem;
}

std::vector<Field> ContentionFields() {
    return {{"opcode", CheckOpcode}, {"contention", CheckPattern}};
}

// A fact joins the description as a clause of its own, so it may hold no "; ", the clauses'
// separator.
std::string CheckFact(const std::string& fact, const char* name, bool optional) {
    if (fact.empty()) {
        return optional ? "" : std::string("empty ") + name;
    }
    return fact.find("; ") == std::string::npos
               ? ""
               : std::string(name) + " '" + fact + "' holds \"; \", which separates the clauses";
}

std::vector<Field> HiddenStateFields() {
    return {
        {"opcode", CheckOpcode},
        {"f53", [](const std::string& fact) { return CheckFact(fact, "f53", false); }},
        {"wz", [](const std::string& fact) { return CheckFact(fact, "wz", false); }},
        {"q",
         [](const std::string& q) {
             return q == "F" || q == "0" ? "" : "q '" + q + "' is neither F nor 0";
         }},
        {"repeating", [](const std::string& fact) { return CheckFact(fact, "repeating", true); }},
        {"parts", [](const std::string& fact) { return CheckFact(fact, "parts", true); }},
        {"source", [](const std::string& source) {
             return source.empty() ? "empty source: name the documents behind the line" : "";
         }}};
}

std::vector<Field> SpellingFields() {
    return {{"opcode", CheckOpcode}, {"spelling", CheckMnemonic}};
}

std::string Header(const std::vector<Field>& fields) {
    std::string header;
    for (const Field& field : fields) {
        header += (header.empty() ? "" : "\t") + std::string(field.name);
    }
    return header;
}

// The reason why a line's values do not fit `fields`, or the empty text.
std::string CheckValues(const std::vector<std::string>& values, const std::vector<Field>& fields) {
    if (values.size() != fields.size()) {
        return "expected " + std::to_string(fields.size()) + " tab-separated fields, found " +
               std::to_string(values.size());
    }
    for (std::size_t column = 0; column < fields.size(); ++column) {
        const std::string& value = values[column];
        // The program cuts a row into its cells at every line feed, so a value that held one
        // would push the later cells of its row one column on; a carriage return would break
        // the detail text's lines.
        if (value.find_first_of("\r\n") != std::string::npos) {
            return std::string(fields[column].name) +
                   " holds a line break: no value may hold a line feed or a carriage return";
        }
        if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
            return std::string(fields[column].name) + " '" + value +
                   "' begins or ends with a blank";
        }
        if (std::string reason = fields[column].check(value); !reason.empty()) {
            return reason;
        }
    }
    return {};
}

std::string AddRow(const std::string& line, const std::string& place,
                   const std::vector<Field>& fields, Sources& sources) {
    std::vector<std::string> values = SplitAt(line, '\t');
    if (std::string reason = CheckValues(values, fields); !reason.empty()) {
        return reason;
    }
    Row row{values[0], values[1], values[2][0] - '0', values[3],
            values[4], values[5], std::nullopt,       place};
    if (!values[6].empty()) {
        row.s8080 = values[6];
    }
    const std::size_t tokens = SplitAt(row.opcode, ' ').size();
    if (static_cast<int>(tokens) != row.bytes) {
        return "opcode has " + std::to_string(tokens) + " bytes, the bytes field says " + values[2];
    }
    const auto [earlier, fresh] =
        sources.placeOfRow.emplace(std::make_pair(IsHd64180(row), row.opcode), place);
    if (!fresh) {
        return "opcode " + row.opcode + " already on " + earlier->second;
    }
    sources.rows.push_back(std::move(row));
    return {};
}

// Records where a table first gives `opcode`; the reason why it may not, or the empty text.
std::string FirstLineOf(const std::string& opcode, const std::string& place,
                        std::map<std::string, std::string>& placeOfLine) {
    const auto [earlier, fresh] = placeOfLine.emplace(opcode, place);
    return fresh ? "" : "opcode " + opcode + " already given on " + earlier->second;
}

std::string AddCount(const std::string& line, const std::string& place,
                     const std::vector<Field>& fields, Sources& sources) {
    std::vector<std::string> values = SplitAt(line, '\t');
    std::string reason = CheckValues(values, fields);
    reason = reason.empty() ? FirstLineOf(values[0], place, sources.placeOfCount) : reason;
    if (reason.empty()) {
        values.resize(4);  // a table without notes: no note
        sources.counts.push_back({values[0], values[1], values[2], values[3], place});
    }
    return reason;
}

std::string AddContention(const std::string& line, const std::string& place, Sources& sources) {
    const std::vector<std::string> values = SplitAt(line, '\t');
    std::string reason = CheckValues(values, ContentionFields());
    reason = reason.empty() ? FirstLineOf(values[0], place, sources.placeOfContention) : reason;
    if (reason.empty()) {
        sources.contention.push_back({values[0], values[1], place});
    }
    return reason;
}

std::string AddHiddenState(const std::string& line, const std::string& place, Sources& sources) {
    const std::vector<std::string> values = SplitAt(line, '\t');
    std::string reason = CheckValues(values, HiddenStateFields());
    reason = reason.empty() ? FirstLineOf(values[0], place, sources.placeOfHiddenState) : reason;
    if (reason.empty()) {
        sources.hiddenState.push_back(
            {values[0], values[1], values[2], values[3], values[4], values[5], place});
    }
    return reason;
}

bool IsComment(std::string_view line) {
    return line.empty() || line.front() == '#';
}

// A data line short of fields that the next line completes: one row with a line feed inside a
// value. The reason, naming the line it goes on to, or the empty text.
std::string CheckValueOverLineBreak(const std::vector<std::string>& lines, std::size_t index,
                                    std::size_t fieldCount) {
    const auto tabs = [](std::string_view line) {
        return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    };
    if (index + 1 >= lines.size() || IsComment(lines[index + 1]) ||
        tabs(lines[index]) + tabs(lines[index + 1]) != fieldCount - 1) {
        return {};
    }
    return "a value goes on over a line break to line " + std::to_string(index + 2) +
           ": no value may hold a line feed or a carriage return";
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    return lines;
}

enum class Table { kRows, kCounts, kContention, kHiddenState, kSpellings };

struct SourceKind {
    std::vector<Field> fields;
    Table table = Table::kRows;
};

// A source's header says which kind of source it is: rows, a counts table, a contention table or
// a spellings table.
std::optional<SourceKind> KindOfHeader(const std::string& header, const RowLimits& limits) {
    for (SourceKind kind : {SourceKind{RowFields(limits, false), Table::kRows},
                            SourceKind{RowFields(limits, true), Table::kRows},
                            SourceKind{CountFields(false), Table::kCounts},
                            SourceKind{CountFields(true), Table::kCounts},
                            SourceKind{ContentionFields(), Table::kContention},
                            SourceKind{HiddenStateFields(), Table::kHiddenState},
                            SourceKind{SpellingFields(), Table::kSpellings}}) {
        if (header == Header(kind.fields)) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string NotAHeader(const RowLimits& limits) {
    return "the first line that is not a comment must be the header of rows '" +
           Header(RowFields(limits)) +
           "' (with an optional last column 'source'), of a counts table '" +
           Header(CountFields(false)) + "' or '" + Header(CountFields(true)) +
           "', of a contention table '" + Header(ContentionFields()) +
           "', of a hidden-state table '" + Header(HiddenStateFields()) +
           "' or of a spellings table '" + Header(SpellingFields()) + "' (tab-separated)";
}

std::string AddSpelling(const std::string& line, const std::string& place, Sources& sources) {
    const std::vector<std::string> values = SplitAt(line, '\t');
    std::string reason = CheckValues(values, SpellingFields());
    if (reason.empty() && WithoutMarker(values[1]).size() != values[1].size()) {
        reason = "spelling '" + values[1] + "' ends with a marker: it takes its row's";
    }
    if (reason.empty()) {
        const auto [earlier, fresh] =
            sources.placeOfSpelling.emplace(std::make_pair(values[0], values[1]), place);
        reason = fresh ? ""
                       : "spelling " + values[1] + " of " + values[0] + " already given on " +
                             earlier->second;
    }
    if (reason.empty()) {
        sources.spellings.push_back({values[0], values[1], place});
    }
    return reason;
}

std::string AddLine(const std::string& line, const std::string& place, const SourceKind& kind,
                    Sources& sources) {
    switch (kind.table) {
        case Table::kCounts:
            return AddCount(line, place, kind.fields, sources);
        case Table::kContention:
            return AddContention(line, place, sources);
        case Table::kHiddenState:
            return AddHiddenState(line, place, sources);
        case Table::kSpellings:
            return AddSpelling(line, place, sources);
        case Table::kRows:
            break;
    }
    return AddRow(line, place, kind.fields, sources);
}

}  // namespace

bool IsHd64180(const Row& row) {
    return row.mnem.back() == '+';
}

bool IsUndocumented(const Row& row) {
    return row.mnem.back() == '/';
}

std::string_view WithoutMarker(std::string_view mnem) {
    if (!mnem.empty() && kMarkers.find(mnem.back()) != std::string_view::npos) {
        mnem.remove_suffix(1);
    }
    return mnem;
}

std::string RowsHeader() {
    return Header(RowFields(RowLimits{1, kFlagAlphabet}));
}

std::string CountsHeader(bool withNote) {
    return Header(CountFields(withNote));
}

std::string ContentionHeader() {
    return Header(ContentionFields());
}

std::string HiddenStateHeader() {
    return Header(HiddenStateFields());
}

std::string SpellingsHeader() {
    return Header(SpellingFields());
}

bool ReadSource(const std::string& path, const RowLimits& limits, Sources& sources) {
    const std::optional<std::vector<std::string>> lines = ReadLines(path);
    if (!lines) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    auto fail = [&path](std::size_t number, const std::string& reason) {
        std::cerr << path << ':' << number << ": " << reason << '\n';
        return false;
    };
    std::optional<SourceKind> kind;  // known once the header has been read
    for (std::size_t index = 0; index < lines->size(); ++index) {
        const std::string& line = (*lines)[index];
        if (IsComment(line)) {
            continue;
        }
        std::string reason;
        if (line.back() == '\r') {
            reason = "line ends with a carriage return (the source uses line feeds only)";
        } else if (!kind) {
            kind = KindOfHeader(line, limits);
            reason = kind ? "" : NotAHeader(limits);
        } else {
            reason = CheckValueOverLineBreak(*lines, index, kind->fields.size());
            if (reason.empty()) {
                const std::string place = path + ':' + std::to_string(index + 1);
                reason = AddLine(line, place, *kind, sources);
            }
        }
        if (!reason.empty()) {
            return fail(index + 1, reason);
        }
    }
    return kind ? true : fail(1, "no header line");
}

}  // namespace make_catalogue
