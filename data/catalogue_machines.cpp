#include "catalogue_machines.h"

#include <iostream>
#include <iterator>
#include <map>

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
};

bool Refuse(const std::string& place, const std::string& reason) {
    std::cerr << place << ": " << reason << '\n';
    return false;
}

// Gives each kept row the cells of its counts line, and its note after the description; then
// asks for the lines the machine needs.
bool ApplyCounts(const Machine& machine, Sources& sources) {
    std::multimap<std::string, Row*> keptRowOf;
    for (Row& row : sources.rows) {
        keptRowOf.emplace(row.opcode, &row);
    }
    for (const CountLine& count : sources.counts) {
        const auto [first, last] = keptRowOf.equal_range(count.opcode);
        if (std::distance(first, last) != 1) {
            return Refuse(count.place, "opcode " + count.opcode +
                                           (first == last ? " has no" : " has more than one") +
                                           " row among the rows that the " + machine.name +
                                           " catalogue keeps");
        }
        Row& row = *first->second;
        row.cyc = count.cyc;
        row.flags = count.flags.empty() ? row.flags : count.flags;
        row.description += count.note.empty() ? "" : " " + count.note;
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
    return ApplyCounts(machine, sources);
}

}  // namespace make_catalogue
