// The catalogue's text sources as make_catalogue reads them: files of rows, one instruction a
// line; counts tables, which give the cells that some of those rows take on one machine;
// contention tables, which give each row's contention pattern on the ZX Spectrum; and spellings
// tables, which give other spellings of some rows' mnemonics.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace make_catalogue {

struct Row {
    std::string mnem;
    std::string cyc;
    int bytes = 0;
    std::string flags;
    std::string opcode;
    std::string description;
    std::optional<std::string> s8080;  // an empty field: the 8080 has no such instruction
    std::string place;                 // "file:line", for the refusals that come after reading
};

// One line of a counts table: the cells that the row of `opcode` takes on the machine.
struct CountLine {
    std::string opcode;
    std::string cyc;
    std::string flags;  // empty: the row keeps its own
    std::string note;   // empty, or a sentence that the row's description takes on at its end
    std::string place;
};

// One line of a contention table: the pattern of the row of `opcode`, which the machine writes at
// the end of the row's description.
struct ContentionLine {
    std::string opcode;
    std::string pattern;
    std::string place;
};

// One line of a hidden-state table: where F bits 5 and 3 come from after the row of `opcode`,
// what WZ holds, whether it writes the flags (Q), what a repeating round leaves, and where the
// makers' parts differ; the machine writes them at the end of the row's description.
struct HiddenStateLine {
    std::string opcode;
    std::string f53;
    std::string wz;
    std::string q;
    std::string repeating;  // empty but for the repeating block instructions
    std::string parts;      // empty, or where NMOS, CMOS or other makers' parts differ
    std::string place;
};

// One line of a spellings table: another way of writing the mnemonic of the row of `opcode`,
// which the machine adds as a row of its own.
struct SpellingLine {
    std::string opcode;
    std::string spelling;
    std::string place;
};

// What a row of a source may hold beyond the common form: how long an instruction may be, and
// the characters of its flags.
struct RowLimits {
    int longestInstruction = 4;
    std::string_view flagAlphabet;
};

// The flag characters of the Z80 family; a processor without some of the flags adds a mark for
// them.
inline constexpr std::string_view kFlagAlphabet = "-01*VPI?";

struct Sources {
    std::vector<Row> rows;
    std::vector<CountLine> counts;  // in the order read, so that the first fault is named first
    // Where each opcode was first seen. Z80 and HD64180 rows may share an opcode (ED 4C is NEG
    // on one and MLT BC on the other), so the key tells them apart.
    std::map<std::pair<bool, std::string>, std::string> placeOfRow;
    std::map<std::string, std::string> placeOfCount;
    std::vector<ContentionLine> contention;  // in the order read
    std::map<std::string, std::string> placeOfContention;
    std::vector<HiddenStateLine> hiddenState;  // in the order read
    std::map<std::string, std::string> placeOfHiddenState;
    std::vector<SpellingLine> spellings;  // in the order read
    std::map<std::pair<std::string, std::string>, std::string> placeOfSpelling;
};

bool IsHd64180(const Row& row);
bool IsUndocumented(const Row& row);
std::string_view WithoutMarker(std::string_view mnem);

// The headers, fields separated by tabs; a source's header tells its kind. A source of rows may
// add a last column `source` (where each row's clock count comes from), which is checked and not
// kept; a counts table may have a fourth column, a note for the row's description. A
// hidden-state table's last column `source` names the documents behind its line.
std::string RowsHeader();
std::string CountsHeader(bool withNote);
std::string ContentionHeader();
std::string HiddenStateHeader();
std::string SpellingsHeader();

// Reads and checks one source of any kind into `sources`; on the first fault prints
// "file:line: reason" and gives false. A row keeps within `limits`.
bool ReadSource(const std::string& path, const RowLimits& limits, Sources& sources);

}  // namespace make_catalogue
