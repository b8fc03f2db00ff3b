#include "shared/rows_check.h"

#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace kestrine::catalogue_checks {

namespace {

// Every column but id and cyc, which a machine may change, and the description, which a machine
// of its own clocks may add a note to.
auto Unchanging(const Row& row) {
    return std::tie(row.mnem, row.bytes, row.flags, row.opcode, row.s8080);
}

// z80s.db's description, or with a machine of its own clocks that description and a note after it.
bool KeepsTheDescription(const Row& row, const Row& z80Row, const CpuModel& model) {
    return row.description == z80Row.description ||
           (model.ownClocks && row.description.starts_with(z80Row.description + " "));
}

// The opcode fetches of an instruction are its bytes up to its first operand: a prefix and the
// opcode byte each, and in DD CB d op the displacement and the last byte follow as data.
int OpcodeFetches(const Row& row) {
    int fetches = 0;
    for (const std::string& token : row.OpcodeTokens()) {
        if (token.size() != 2) {
            break;  // a placeholder: n, d or e
        }
        ++fetches;
    }
    return fetches;
}

std::string ExpectedCycles(const Row& z80Row, int waitStatesPerM1) {
    std::string cycles;
    for (const int count : z80Row.CycleCounts()) {
        cycles += (cycles.empty() ? "" : "/") +
                  std::to_string(count + waitStatesPerM1 * OpcodeFetches(z80Row));
    }
    return cycles;
}

// A Spectrum catalogue ends each description with "; contention " and the row's pattern in place
// of its full stop, the internals catalogue with "; F53 " and the row's hidden state; both have
// checks of their own. The description as z80s.db would write it, or the empty text where no
// such ending ends it.
std::string DescriptionAsZ80sDbWritesIt(const Row& row, const CpuModel& model) {
    if (model.contention == SpectrumContention::kNone && !model.hiddenState) {
        return row.description;
    }
    const std::string_view ending = model.hiddenState ? "; F53 " : "; contention ";
    const std::size_t mark =
        model.hiddenState ? row.description.find(ending) : row.description.rfind(ending);
    if (mark == std::string::npos || mark + ending.size() == row.description.size()) {
        return "";
    }
    return row.description.substr(0, mark) + '.';
}

// The kept row against the row of z80s.db that it takes over.
std::string KeptRowProblem(const Row& row, const Row& z80Row, const CpuModel& model) {
    if (!TakesRow(model.z80RowsKept, z80Row)) {
        return std::string("a row of z80s.db of kind '") + RowKind(z80Row) +
               "', which this machine does not keep";
    }
    Row written = row;
    written.description = DescriptionAsZ80sDbWritesIt(row, model);
    if (written.description.empty()) {
        return model.hiddenState
                   ? "the description does not end with \"; F53 \" and the hidden state"
                   : "the description does not end with \"; contention \" and a pattern";
    }
    if (model.ownFlags) {
        written.flags = z80Row.flags;  // the machine's own tests check its flags
    }
    if (Unchanging(written) != Unchanging(z80Row) || !KeepsTheDescription(written, z80Row, model)) {
        return "a column besides cyc differs from z80s.db's row";
    }
    if (model.ownClocks && RowKind(z80Row) != '+') {
        return "";
    }
    // The CPC's counts come from its own table, in microseconds; the execution check proves
    // them. Here only their form: the outcomes of z80s.db's row, one count or two.
    if (model.cpcGateArray) {
        return row.CycleCounts().size() == z80Row.CycleCounts().size()
                   ? ""
                   : "cyc " + row.cyc + ": not as many counts as z80s.db's " + z80Row.cyc;
    }
    const std::string cycles = ExpectedCycles(z80Row, model.waitStatesPerM1);
    if (row.cyc != cycles) {
        return "cyc " + row.cyc + ": z80s.db's count " + z80Row.cyc +
               (model.waitStatesPerM1 == 0
                    ? ""
                    : " and the wait states of the opcode fetches make " + cycles);
    }
    return "";
}

}  // namespace

std::vector<std::string> CheckDisplayOrder(const std::vector<Row>& rowsById) {
    if (rowsById.empty()) {
        return {"no rows"};
    }
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < rowsById.size(); ++i) {
        const Row& row = rowsById[i];
        if (row.id != static_cast<std::int64_t>(i + 1)) {
            failures.push_back(row.Name() + ": id " + std::to_string(row.id) + " at place " +
                               std::to_string(i + 1) + "; the ids must count 1, 2, 3 ...");
            return failures;
        }
        const Row* before = i > 0 ? &rowsById[i - 1] : nullptr;
        if (before &&
            std::pair(before->Bare(), before->opcode) >= std::pair(row.Bare(), row.opcode)) {
            failures.push_back(row.Name() + ": id " + std::to_string(row.id) + " comes after " +
                               before->Name());
        }
    }
    return failures;
}

std::vector<std::string> CheckZ80RowsKept(const std::vector<Row>& rows,
                                          const std::vector<Row>& z80Rows, const CpuModel& model) {
    std::set<std::string> missing;
    std::map<std::string, const Row*> z80RowsByName;
    for (const Row& z80Row : z80Rows) {
        z80RowsByName.emplace(z80Row.Name(), &z80Row);
        if (TakesRow(model.z80RowsKept, z80Row)) {
            missing.insert(z80Row.Name());
        }
    }
    std::vector<std::string> failures;
    for (const Row& row : rows) {
        if (TakesRow(model.ownRows, row)) {
            continue;  // the machine's own rows have checks of their own
        }
        const auto z80Row = z80RowsByName.find(row.Name());
        std::string problem;
        if (z80Row == z80RowsByName.end()) {
            problem = "neither a row of z80s.db nor one of this machine's own";
        } else if (missing.erase(row.Name()) == 0 && TakesRow(model.z80RowsKept, *z80Row->second)) {
            problem = "twice in the catalogue";
        } else {
            problem = KeptRowProblem(row, *z80Row->second, model);
        }
        if (!problem.empty()) {
            failures.push_back(row.Name() + ": " + problem);
        }
    }
    for (const std::string& name : missing) {
        failures.push_back(name + ": a row of z80s.db that the catalogue does not hold");
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
