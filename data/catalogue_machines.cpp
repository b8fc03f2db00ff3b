#include "catalogue_machines.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "contention/contention_notation.h"

namespace make_catalogue {
namespace {

bool EveryRow(const Row&) {
    return true;
}

bool NoRow(const Row&) {
    return false;
}

bool AllButHd64180(const Row& row) {
    return !IsHd64180(row);
}

bool AllButUndocumented(const Row& row) {
    return !IsUndocumented(row);
}

// The R800's own rows (its multiplier) carry R800 clocks already; every other kept row takes
// its clocks from the counts table.
bool NeedsR800Count(const Row& row) {
    return !IsHd64180(row) && !row.description.ends_with("; an R800 (MSX turbo R) instruction.");
}

void AsWritten(Row&) {}

// The opcode fetches (M1 cycles) of one instruction. The first byte is always fetched as an
// opcode, and after a prefix (CB, ED, DD, FD) the next byte is too. In DD CB d op and FD CB d op
// that is the CB: the displacement and the last byte are read as data, so no row has more than two.
int CountM1Cycles(std::string_view opcode) {
    const std::string_view first = opcode.substr(0, 2);
    const bool prefix = first == "CB" || first == "ED" || first == "DD" || first == "FD";
    return prefix ? 2 : 1;
}

// An MSX inserts one wait state into every M1 cycle; both numbers of N/M grow by the same
// amount, since both outcomes fetch the same opcode bytes.
void AddM1WaitStates(Row& row) {
    const int waitStates = CountM1Cycles(row.opcode);
    std::string cyc;
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
        end = row.cyc.find('/', start);
        cyc += (cyc.empty() ? "" : "/") +
               std::to_string(std::stoi(row.cyc.substr(start, end - start)) + waitStates);
    }
    row.cyc = cyc;
}

// The 48K's and 128K's ULA contends every cycle, internal ones included: the pattern as written.
std::string UlaPattern(const kestrine::contention::ContentionPattern& pattern) {
    return pattern.text;
}

// The SM83 has Z, N, H and C; `#` marks the places of P/V and S, which it lacks, so that nobody
// reads them as unaffected.
constexpr std::string_view kSm83FlagAlphabet = "-01*#";

// The z80 rows' `+` rows already carry HD64180 clocks, the Z180's own.
constexpr Machine kMachines[] = {
    {"z80", EveryRow, AsWritten, NoRow, 4},
    {"msx", AllButHd64180, AddM1WaitStates, NoRow, 4},
    {"next", AllButHd64180, AsWritten, NoRow, 4},
    {"cpc", AllButHd64180, AsWritten, EveryRow, 4},  // counts in NOPs (microseconds)
    {"z180", AllButUndocumented, AsWritten, AllButHd64180, 4},
    // A mode-suffix byte before DD CB d op, or a 24-bit immediate, makes up to six bytes.
    {"ez80", EveryRow, AsWritten, NoRow, 6},
    // The eZ80 in Z80 mode: its own source, kept as written; the name picks the mode's checks.
    {"ez80-z80", EveryRow, AsWritten, NoRow, 6},
    // The ZX Spectrum: cyc in T-states as written, the contention pattern after the description.
    {"spectrum", AllButHd64180, AsWritten, NoRow, 4, UlaPattern},
    {"spectrum-plus3", AllButHd64180, AsWritten, NoRow, 4,
     kestrine::contention::FoldInternalCycles},
    // For emulator authors: each Z80 row's F bits 5 and 3, WZ and Q after the description.
    {"z80-internals", AllButHd64180, AsWritten, NoRow, 4, nullptr, true},
    // The Game Boy's SM83, a processor of its own: its rows in M-cycles as written, RGBDS's
    // bracketed mnemonics also in the parentheses of older documents.
    {"gameboy", EveryRow, AsWritten, NoRow, 3, nullptr, false, kSm83FlagAlphabet, true},
    // The MSX turbo R's R800: its clocks and flags from the counts table, its multiplier's rows
    // as written.
    {"turbor", AllButHd64180, AsWritten, NeedsR800Count, 4},
};

bool Refuse(const std::string& place, const std::string& reason) {
    std::cerr << place << ": " << reason << '\n';
    return false;
}

// The kept row of each opcode, or null where none or more than one has it.
std::map<std::string, Row*> KeptRowOfOpcode(Sources& sources) {
    std::map<std::string, Row*> keptRowOf;
    for (Row& row : sources.rows) {
        const auto [place, fresh] = keptRowOf.emplace(row.opcode, &row);
        place->second = fresh ? &row : nullptr;
    }
    return keptRowOf;
}

// The one kept row of a table's line for `opcode`; prints the refusal and gives null otherwise.
Row* KeptRowOfLine(const std::map<std::string, Row*>& keptRowOf, const std::string& opcode,
                   const std::string& place, const Machine& machine) {
    const auto row = keptRowOf.find(opcode);
    if (row == keptRowOf.end() || !row->second) {
        Refuse(place, "opcode " + opcode +
                          (row == keptRowOf.end() ? " has no" : " has more than one") +
                          " row among the rows that the " + machine.name + " catalogue keeps");
        return nullptr;
    }
    return row->second;
}

// Gives each kept row the cells of its counts line, and its note after the description; then
// asks for the lines the machine needs.
bool ApplyCounts(const Machine& machine, Sources& sources) {
    const std::map<std::string, Row*> keptRowOf = KeptRowOfOpcode(sources);
    for (const CountLine& count : sources.counts) {
        Row* row = KeptRowOfLine(keptRowOf, count.opcode, count.place, machine);
        if (!row) {
            return false;
        }
        row->cyc = count.cyc;
        row->flags = count.flags.empty() ? row->flags : count.flags;
        row->description += count.note.empty() ? "" : " " + count.note;
    }
    for (const Row& row : sources.rows) {
        if (machine.needsCount(row) && !sources.placeOfCount.contains(row.opcode)) {
            return Refuse(row.place, "row " + row.opcode + " " + row.mnem +
                                         " has no line in a counts table, which the " +
                                         machine.name + " catalogue needs for it");
        }
    }
    return true;
}

// "13/8": the T-states of each outcome, as cyc writes them.
std::string TStatesOfOutcomes(const kestrine::contention::ContentionPattern& pattern) {
    std::string joined;
    for (const kestrine::contention::PatternOutcome& outcome : pattern.outcomes) {
        joined += (joined.empty() ? "" : "/") + std::to_string(outcome.TStates());
    }
    return joined;
}

// Refuses the first kept row that a table the machine needs has no line for.
bool EveryRowHasALine(const std::vector<Row>& rows,
                      const std::map<std::string, std::string>& placeOfLine, const char* table,
                      const Machine& machine) {
    for (const Row& row : rows) {
        if (!placeOfLine.contains(row.opcode)) {
            return Refuse(row.place, "row " + row.opcode + " " + row.mnem + " has no line in " +
                                         table + " table, which the " + machine.name +
                                         " catalogue needs for it");
        }
    }
    return true;
}

// Ends the description of each kept row with its contention pattern on the machine, and asks for
// a line for every kept row. The description's own full stop gives way to the pattern.
bool ApplyContention(const Machine& machine, Sources& sources) {
    if (!machine.contention && !sources.contention.empty()) {
        return Refuse(sources.contention.front().place,
                      "the " + std::string(machine.name) + " catalogue takes no contention table");
    }
    const std::map<std::string, Row*> keptRowOf = KeptRowOfOpcode(sources);
    for (const ContentionLine& line : sources.contention) {
        Row* row = KeptRowOfLine(keptRowOf, line.opcode, line.place, machine);
        if (!row) {
            return false;
        }
        const kestrine::contention::ContentionPattern pattern =
            kestrine::contention::ParseContentionPattern(line.pattern).pattern;
        const std::string sums = TStatesOfOutcomes(pattern);
        if (sums != row->cyc) {
            return Refuse(line.place, "contention of " + line.opcode + " takes " + sums +
                                          " T-states, its row's cyc is " + row->cyc);
        }
        if (row->description.ends_with('.')) {
            row->description.pop_back();
        }
        row->description +=
            std::string(kestrine::contention::kDescriptionMarker) + machine.contention(pattern);
    }
    return !machine.contention ||
           EveryRowHasALine(sources.rows, sources.placeOfContention, "a contention", machine);
}

// The clauses of a row's hidden state, in the order the notation fixes: "; F53 res; WZ -; Q F",
// then the repeating round's and the parts' where the line has them.
std::string HiddenStateClauses(const HiddenStateLine& line) {
    std::string clauses = "; F53 " + line.f53 + "; WZ " + line.wz + "; Q " + line.q;
    if (!line.repeating.empty()) {
        clauses += "; repeat: " + line.repeating;
    }
    if (!line.parts.empty()) {
        clauses += "; " + line.parts;
    }
    return clauses;
}

// Ends the description of each kept row with its hidden state, in place of its full stop, and
// asks for a line for every kept row.
bool ApplyHiddenState(const Machine& machine, Sources& sources) {
    if (!machine.hiddenState && !sources.hiddenState.empty()) {
        return Refuse(
            sources.hiddenState.front().place,
            "the " + std::string(machine.name) + " catalogue takes no hidden-state table");
    }
    const std::map<std::string, Row*> keptRowOf = KeptRowOfOpcode(sources);
    for (const HiddenStateLine& line : sources.hiddenState) {
        Row* row = KeptRowOfLine(keptRowOf, line.opcode, line.place, machine);
        if (!row) {
            return false;
        }
        if (row->description.ends_with('.')) {
            row->description.pop_back();
        }
        row->description += HiddenStateClauses(line) + ".";
    }
    return !machine.hiddenState ||
           EveryRowHasALine(sources.rows, sources.placeOfHiddenState, "a hidden-state", machine);
}

std::string Parenthesised(std::string mnem) {
    std::replace(mnem.begin(), mnem.end(), '[', '(');
    std::replace(mnem.begin(), mnem.end(), ']', ')');
    return mnem;
}

// The row of `main` written as `spelling`: the same cells, the marker of the main row, and a
// description that first names the main spelling.
Row Spelled(const Row& main, const std::string& spelling, const std::string& place) {
    Row spelled = main;
    const std::string_view bare = WithoutMarker(main.mnem);
    spelled.mnem = spelling + main.mnem.substr(bare.size());
    spelled.description = "Another spelling of " + std::string(bare) + ". " + main.description;
    spelled.place = place;
    return spelled;
}

// The rows that the spellings tables and, on a machine that wants them, the brackets of the
// kept rows make: each spelling, and each bracketed mnemonic in parentheses. Null when a line
// names an opcode that no kept row has.
std::optional<std::vector<Row>> SpelledRows(const Machine& machine, Sources& sources) {
    std::vector<Row> spelled;
    const auto addTwin = [&machine, &spelled](const Row& row) {
        if (machine.parenthesisedSpellings && row.mnem.find('[') != std::string::npos) {
            spelled.push_back(row);
            spelled.back().mnem = Parenthesised(row.mnem);
        }
    };
    for (const Row& row : sources.rows) {
        addTwin(Spelled(row, std::string(WithoutMarker(row.mnem)), row.place));
    }
    const std::map<std::string, Row*> keptRowOf = KeptRowOfOpcode(sources);
    for (const SpellingLine& line : sources.spellings) {
        const Row* row = KeptRowOfLine(keptRowOf, line.opcode, line.place, machine);
        if (!row) {
            return std::nullopt;
        }
        const Row spelling = Spelled(*row, line.spelling, line.place);
        spelled.push_back(spelling);
        addTwin(spelling);
    }
    return spelled;
}

// Adds the rows of the other spellings; refuses a spelling that its opcode already has.
bool ApplySpellings(const Machine& machine, Sources& sources) {
    std::optional<std::vector<Row>> spelled = SpelledRows(machine, sources);
    if (!spelled) {
        return false;
    }
    std::map<std::pair<std::string, std::string>, std::string> placeOf;
    const auto firstOfItsName = [&placeOf](const Row& row) {
        return placeOf.emplace(std::make_pair(row.opcode, std::string(WithoutMarker(row.mnem))),
                               row.place);
    };
    for (const Row& row : sources.rows) {
        firstOfItsName(row);
    }
    for (Row& row : *spelled) {
        const auto [earlier, fresh] = firstOfItsName(row);
        if (!fresh) {
            return Refuse(row.place, "spelling " + row.mnem + " of " + row.opcode +
                                         " is already the mnemonic of a row, from " +
                                         earlier->second);
        }
        sources.rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

const Machine* MachineNamed(std::string_view name) {
    for (const Machine& machine : kMachines) {
        if (machine.name == name) {
            return &machine;
        }
    }
    return nullptr;
}

std::string MachineNames(std::string_view separator) {
    std::string names;
    for (const Machine& machine : kMachines) {
        names += (names.empty() ? "" : std::string(separator)) + machine.name;
    }
    return names;
}

bool AdaptToMachine(const Machine& machine, Sources& sources) {
    std::erase_if(sources.rows, [&machine](const Row& row) { return !machine.keeps(row); });
    for (Row& row : sources.rows) {
        machine.adapt(row);
    }
    return ApplyCounts(machine, sources) && ApplyContention(machine, sources) &&
           ApplyHiddenState(machine, sources) && ApplySpellings(machine, sources);
}

}  // namespace make_catalogue
