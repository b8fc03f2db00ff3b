#include "catalogue_machines.h"

#include <iostream>
#include <map>

#include "contention_patterns.h"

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
std::string UlaPattern(std::string_view pattern) {
    return std::string(pattern);
}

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
    {"spectrum-plus3", AllButHd64180, AsWritten, NoRow, 4, FoldInternalCycles},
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

std::string SlashJoined(const std::vector<int>& counts) {
    std::string joined;
    for (const int count : counts) {
        joined += (joined.empty() ? "" : "/") + std::to_string(count);
    }
    return joined;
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
        const std::string sums = SlashJoined(TStatesOfOutcomes(line.pattern));
        if (sums != row->cyc) {
            return Refuse(line.place, "contention of " + line.opcode + " takes " + sums +
                                          " T-states, its row's cyc is " + row->cyc);
        }
        if (row->description.ends_with('.')) {
            row->description.pop_back();
        }
        row->description += "; contention " + machine.contention(line.pattern);
    }
    for (const Row& row : sources.rows) {
        if (machine.contention && !sources.placeOfContention.contains(row.opcode)) {
            return Refuse(row.place, "row " + row.opcode + " " + row.mnem +
                                         " has no line in a contention table, which the " +
                                         machine.name + " catalogue needs for it");
        }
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
    return ApplyCounts(machine, sources) && ApplyContention(machine, sources);
}

}  // namespace make_catalogue
