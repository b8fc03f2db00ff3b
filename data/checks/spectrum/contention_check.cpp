#include "spectrum/contention_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include "shared/row_states.h"
#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

// Where z80ex's callbacks fall in the bus cycles, measured on NOP, LD A,(HL), INC (HL), PUSH BC,
// IN A,(n) and LD BC,nn (the data tests hold the measurement): z80ex counts up to the first
// T-state of a memory read or write and calls back there, and calls an opcode fetch at the start
// of its step, so those calls fall on the cycle's first T-state. It places a port read or write
// one T-state into the I/O cycle, on its second T-state, where the Z80 asserts IORQ.
constexpr int kIoCallAfterStart = 1;

// z80ex reads the bytes after the opcode (n, nn, d, e, the last byte of DD CB d op) without
// counting T-states, wherever its count stands (BusCycle::operandRead), at or before their start.
// Such a read starts when the bus cycle before it ends: no internal T-state comes between, as in
// Zilog's machine-cycle timings, but for DJNZ, whose opcode fetch lasts 5 T-states. So a bus
// cycle's length without the internal T-states after it is all a start needs.

int BusLength(const BusCycle& cycle) {
    switch (cycle.kind) {
        case BusCycleKind::OpcodeFetch:
            return OpcodeFetchLength(cycle);
        case BusCycleKind::MemoryRead:
        case BusCycleKind::MemoryWrite:
            return 3;
        case BusCycleKind::PortRead:
        case BusCycleKind::PortWrite:
            break;
    }
    return 4;
}

// Records the bus cycles of a run, adding no wait states.
class BusRecorder : public WaitStateSource {
public:
    void StartInstruction() override { cycles.clear(); }
    int WaitStates(const BusCycle& cycle) override {
        cycles.push_back(cycle);
        return 0;
    }

    std::vector<BusCycle> cycles;
};

bool IsIo(BusCycleKind kind) {
    return kind == BusCycleKind::PortRead || kind == BusCycleKind::PortWrite;
}

// The register pair that a base names: PC, SP, HL, DE or BC; 0 for the others.
std::uint16_t PairValue(AddressBase base, const Registers& r) {
    static constexpr std::pair<AddressBase, std::uint16_t Registers::*> kPairs[] = {
        {AddressBase::Pc, &Registers::pc},
        {AddressBase::Sp, &Registers::sp},
        {AddressBase::Hl, &Registers::hl},
        {AddressBase::De, &Registers::de},
        {AddressBase::Bc, &Registers::bc}};
    for (const auto& [named, pair] : kPairs) {
        if (named == base) {
            return r.*pair;
        }
    }
    return 0;
}

// The address a pattern's base and offset name before the instruction runs; nothing when the
// instruction has no such operand (nn, d).
std::optional<std::uint16_t> AddressOf(AddressBase base, int offset, const Placed& placed,
                                       const Instruction& instruction) {
    const Registers& r = placed.state.registers;
    const auto tokens = [&](const char* token) {
        return std::count(instruction.tokens.begin(), instruction.tokens.end(), token);
    };
    int value = PairValue(base, r);
    if (base == AddressBase::Ir) {
        value = r.i << 8 | r.r;
    } else if (base == AddressBase::Nn) {
        if (tokens("n") != 2) {
            return std::nullopt;
        }
        value = placed.Operand(instruction, "n");
    } else if (base == AddressBase::IxPlusD || base == AddressBase::IyPlusD) {
        if (tokens("d") != 1) {
            return std::nullopt;
        }
        const int d = static_cast<std::int8_t>(placed.Operand(instruction, "d"));
        value = (base == AddressBase::IxPlusD ? r.ix : r.iy) + d;
    }
    return static_cast<std::uint16_t>(value + offset);
}

struct NamedAddress {
    AddressBase base;
    int offset;
};

// The addresses that an instruction's data may be at, and the names a failure gives an address.
constexpr NamedAddress kDataAddresses[] = {
    {AddressBase::Hl, 0},      {AddressBase::De, 0},      {AddressBase::Bc, 0},
    {AddressBase::Sp, 0},      {AddressBase::Sp, 1},      {AddressBase::Sp, -1},
    {AddressBase::Sp, -2},     {AddressBase::Nn, 0},      {AddressBase::Nn, 1},
    {AddressBase::IxPlusD, 0}, {AddressBase::IyPlusD, 0},
};
constexpr NamedAddress kInstructionAddresses[] = {
    {AddressBase::Pc, 0}, {AddressBase::Pc, 1}, {AddressBase::Pc, 2}, {AddressBase::Pc, 3}};

// Whether a data address lies among the instruction's bytes or near them. z80ex's untimed reads
// of those bytes are told apart by their address (BusCycle::operandRead), and an address that
// two names share would let the wrong name pass; such states are left out.
bool DataNearInstruction(const Placed& placed, const Instruction& instruction) {
    return std::any_of(std::begin(kDataAddresses), std::end(kDataAddresses), [&](auto named) {
        const auto address = AddressOf(named.base, named.offset, placed, instruction);
        return address && static_cast<std::uint16_t>(*address - placed.Start() + 8) < 16;
    });
}

// EX (SP),HL and its IX and IY forms: z80ex writes the low byte to (SP) first and the high byte
// to (SP+1) last, at the T-states where the Z80 writes the high byte first (a netlist simulation
// of the chip shows it: the write to SP+1, then the one to SP). The check reads z80ex's two
// writes in the chip's order.
const std::set<std::string> kStackWordWrittenLowByteFirst = {"E3", "DD E3", "FD E3"};

void InTheChipsOrder(const Instruction& instruction, std::vector<ObservedCycle>& cycles) {
    if (!kStackWordWrittenLowByteFirst.count(instruction.row->opcode)) {
        return;
    }
    std::vector<ObservedCycle*> writes;
    for (ObservedCycle& cycle : cycles) {
        if (cycle.kind == BusCycleKind::MemoryWrite) {
            writes.push_back(&cycle);
        }
    }
    if (writes.size() == 2) {
        std::swap(writes[0]->address, writes[1]->address);
    }
}

// A pattern's memory or I/O cycle and the T-state at which the lengths before it end.
struct ExpectedCycle {
    const PatternCycle* cycle;
    int start;
};

std::vector<ExpectedCycle> BusCyclesOf(const PatternOutcome& outcome) {
    std::vector<ExpectedCycle> expected;
    int start = 0;
    for (const PatternCycle& cycle : outcome.cycles) {
        if (cycle.use != CycleUse::Internal) {
            expected.push_back({&cycle, start});
        }
        start += cycle.length;
    }
    return expected;
}

// The first cycle of each item: an item "hl:1 x4" stands for four cycles.
std::vector<const PatternCycle*> ItemsOf(const PatternOutcome& outcome) {
    std::vector<const PatternCycle*> items;
    for (const PatternCycle& cycle : outcome.cycles) {
        if (items.empty() || items.back()->item != cycle.item) {
            items.push_back(&cycle);
        }
    }
    return items;
}

// "the outcome that falls through", as a failure names an outcome of `count`.
std::string OutcomeName(std::size_t outcome, std::size_t count) {
    if (count == 1) {
        return "the pattern";
    }
    return outcome == 0 ? "the outcome that jumps or repeats" : "the outcome that falls through";
}

std::string RunName(std::size_t outcome, std::size_t count) {
    if (count == 1) {
        return "a run";
    }
    return outcome == 0 ? "a run that jumped or repeated" : "a run that fell through";
}

// One row's failures, each named by the row and its column.
class RowFailures {
public:
    RowFailures(const Row& row, std::vector<std::string>& failures)
        : row_(row), failures_(failures) {}

    void Add(const std::string& column, const std::string& text) {
        failures_.push_back(row_.Name() + ": " + column + ": " + text);
    }
    // Each key once: the first run that shows a fault names it.
    void Once(const std::string& key, const std::string& column, const std::string& text) {
        if (keys_.insert(key).second) {
            Add(column, text);
        }
    }

private:
    const Row& row_;
    std::vector<std::string>& failures_;
    std::set<std::string> keys_;
};

// What the +2A/+3 notation does not allow in the items of an outcome, or "": an internal cycle
// is folded into the memory cycle before it, and stays a cycle of its own only after an I/O
// cycle, which has no memory cycle to join.
std::string FoldingProblem(const std::vector<const PatternCycle*>& items, std::size_t item) {
    std::size_t before = item;
    while (before > 0 && items[before - 1]->use == CycleUse::Internal) {
        --before;
    }
    if (items[item]->use != CycleUse::Internal ||
        (before > 0 && items[before - 1]->use == CycleUse::Io)) {
        return "";
    }
    return "an internal cycle, which this notation folds into the memory cycle before it";
}

// The operand that an item's address needs and the opcode lacks, or "".
std::string MissingOperand(const PatternCycle& cycle, const Instruction& instruction) {
    Placed any;
    any.code.assign(instruction.tokens.size(), 0);
    if (AddressOf(cycle.base, cycle.offset, any, instruction) || cycle.use == CycleUse::Io) {
        return "";
    }
    return cycle.base == AddressBase::Nn ? "nn" : "d";
}

// The items of one outcome against the notation's rules and the opcode's operands; false when
// an address cannot be evaluated.
bool CheckItems(const std::vector<const PatternCycle*>& items, const std::string& outcomeName,
                const Instruction& instruction, SpectrumContention contention,
                const std::string& column, RowFailures& failures) {
    bool runnable = true;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string where = "item " + std::to_string(items[k]->item) + " \"" +
                                  items[k]->text + "\" of " + outcomeName + ": ";
        const std::string folding =
            contention == SpectrumContention::kGateArray ? FoldingProblem(items, k) : "";
        if (!folding.empty()) {
            failures.Add(column, where + folding);
        }
        if (const std::string operand = MissingOperand(*items[k], instruction); !operand.empty()) {
            failures.Add(column, where + "the opcode has no " + operand);
            runnable = false;
        }
    }
    return runnable;
}

// What can be checked without running the row: one outcome for each count of cyc, each making
// that count; the notation's rules; an operand for each address. False when the runs cannot
// be compared with the pattern.
bool CheckWritten(const ContentionPattern& pattern, const Instruction& instruction,
                  SpectrumContention contention, RowFailures& failures) {
    const std::string column = "contention " + pattern.text;
    const std::vector<int> counts = instruction.row->CycleCounts();
    const std::size_t outcomes = pattern.outcomes.size();
    if (outcomes != counts.size()) {
        failures.Add(column, std::to_string(outcomes) + " outcome(s) for the " +
                                 std::to_string(counts.size()) + " count(s) of cyc " +
                                 instruction.row->cyc);
        return false;
    }
    bool runnable = true;
    for (std::size_t i = 0; i < outcomes; ++i) {
        const PatternOutcome& outcome = pattern.outcomes[i];
        if (outcome.TStates() != counts[i]) {
            failures.Add(column, OutcomeName(i, outcomes) + " makes " +
                                     std::to_string(outcome.TStates()) + " T-states; cyc " +
                                     instruction.row->cyc + " gives it " +
                                     std::to_string(counts[i]));
        }
        runnable = CheckItems(ItemsOf(outcome), OutcomeName(i, outcomes), instruction, contention,
                              column, failures) &&
                   runnable;
    }
    return runnable;
}

// Runs one row from seeded states and compares each run's bus cycles with the pattern's outcome
// that the run took.
class PatternRuns {
public:
    PatternRuns(Z80exMachine& machine, const Instruction& instruction,
                const ContentionPattern& pattern, SpectrumContention contention,
                RowFailures& failures)
        : machine_(machine),
          instruction_(instruction),
          pattern_(pattern),
          contention_(contention),
          failures_(failures),
          column_("contention " + pattern.text) {}

    void RunStates(std::uint64_t rowSeed, int states) {
        int ran = 0;
        for (int number = 0; ran < states && number < 4 * states; ++number) {
            const Placed placed = PlaceInstruction(instruction_, StateSeed(rowSeed, number));
            if (!DataNearInstruction(placed, instruction_)) {
                ++ran;
                RunOnce(placed);
            }
        }
        for (std::size_t outcome = 0; pattern_.outcomes.size() == 2 && outcome < 2; ++outcome) {
            if (runs_[outcome] == 0) {
                failures_.Add(column_, "no run took " + OutcomeName(outcome, 2));
            }
        }
    }

private:
    void RunOnce(const Placed& placed) {
        Run run;
        std::vector<ObservedCycle> observed = ObserveBusCycles(machine_, placed.state, run);
        InTheChipsOrder(instruction_, observed);
        const std::size_t count = pattern_.outcomes.size();
        const std::size_t outcome = JumpedOrRepeated(instruction_, placed, run) ? 0 : count - 1;
        ++runs_[outcome];
        const int written = pattern_.outcomes[outcome].TStates();
        if (run.tStates != written) {
            failures_.Once("total " + std::to_string(outcome), column_,
                           RunName(outcome, count) + " took " + std::to_string(run.tStates) +
                               " T-states, the cycles of " + OutcomeName(outcome, count) +
                               " make " + std::to_string(written) + "; state " +
                               placed.state.Text());
        }
        Compare(placed, observed, outcome);
    }

    // The first bus cycle in which the run and the outcome differ, once for each outcome and
    // position.
    void Compare(const Placed& placed, const std::vector<ObservedCycle>& observed,
                 std::size_t outcome) {
        const std::vector<ExpectedCycle> expected = BusCyclesOf(pattern_.outcomes[outcome]);
        for (std::size_t i = 0; i < std::max(expected.size(), observed.size()); ++i) {
            std::string problem;
            if (i >= observed.size()) {
                problem = Describe(expected[i], placed) + ": z80ex made only " +
                          std::to_string(observed.size()) + " bus cycles";
            } else if (i >= expected.size()) {
                problem = "z80ex then " + Describe(observed[i], placed) +
                          ", a bus cycle that the pattern lacks";
            } else {
                problem = CycleProblem(expected[i], observed[i], placed);
            }
            if (!problem.empty()) {
                const std::size_t count = pattern_.outcomes.size();
                failures_.Once(
                    std::to_string(outcome) + " " + std::to_string(i), column_,
                    RunName(outcome, count) + ": " + problem + "; state " + placed.state.Text());
                return;
            }
        }
    }

    std::string CycleProblem(const ExpectedCycle& expected, const ObservedCycle& observed,
                             const Placed& placed) const {
        const PatternCycle& cycle = *expected.cycle;
        const bool io = IsIo(observed.kind);
        const bool sameUse = (cycle.use == CycleUse::Io) == io;
        const bool sameAccess =
            io || (cycle.write == (observed.kind == BusCycleKind::MemoryWrite) &&
                   AddressOf(cycle.base, cycle.offset, placed, instruction_) == observed.address);
        const bool sameStart = observed.start == expected.start;
        const std::string both =
            Describe(expected, placed) + ": z80ex " + Describe(observed, placed);
        if (!sameUse || !sameAccess || !sameStart) {
            return both;
        }
        const std::string length = LengthProblem(cycle, observed.kind);
        return length.empty() ? "" : both + ", " + length;
    }

    // What the notation says of the length of a cycle that z80ex makes as `kind`, or "".
    std::string LengthProblem(const PatternCycle& cycle, BusCycleKind kind) const {
        const bool threeStates =
            kind == BusCycleKind::MemoryRead || kind == BusCycleKind::MemoryWrite;
        const int least = threeStates ? 3 : 4;
        const bool exact = contention_ == SpectrumContention::kUla;
        if (cycle.length < least || (exact && cycle.length != least)) {
            return std::string("which lasts ") + (exact ? "" : "at least ") +
                   std::to_string(least) + " T-states" +
                   (exact ? "; the T-states after it are internal cycles" : "");
        }
        return "";
    }

    // "pc+1 (1235)": the first name that the address has before the instruction; its hex alone
    // when it has none.
    std::string NameOf(std::uint16_t address, const Placed& placed) const {
        std::vector<NamedAddress> names(std::begin(kInstructionAddresses),
                                        std::end(kInstructionAddresses));
        names.insert(names.end(), std::begin(kDataAddresses), std::end(kDataAddresses));
        for (const NamedAddress& named : names) {
            if (AddressOf(named.base, named.offset, placed, instruction_) == address) {
                PatternCycle cycle;
                cycle.base = named.base;
                cycle.offset = named.offset;
                return cycle.Address() + " (" + Hex(address, 4) + ")";
            }
        }
        return Hex(address, 4);
    }

    // 'item 3 "hl(write):3", a write to hl (4000) from T-state 8'
    std::string Describe(const ExpectedCycle& expected, const Placed& placed) const {
        const PatternCycle& cycle = *expected.cycle;
        std::string text = "item " + std::to_string(cycle.item) + " \"" + cycle.text + "\", ";
        if (cycle.use == CycleUse::Io) {
            text += "an I/O cycle";
        } else {
            const auto address = AddressOf(cycle.base, cycle.offset, placed, instruction_);
            text += (cycle.write ? "a write to " : "a read of ") + NameOf(*address, placed);
        }
        return text + " from T-state " + std::to_string(expected.start);
    }

    // "wrote to de (8123) from T-state 8", "read pc+1 (1235) from T-state 4, where the bus
    // cycle before it ends"
    std::string Describe(const ObservedCycle& observed, const Placed& placed) const {
        static const std::array<const char*, 5> kVerbs = {
            "fetched an opcode at ", "read ", "wrote to ", "read port ", "wrote to port "};
        const std::string where =
            IsIo(observed.kind) ? Hex(observed.address, 4) : NameOf(observed.address, placed);
        return kVerbs[static_cast<std::size_t>(observed.kind)] + where + " from T-state " +
               std::to_string(observed.start) +
               (observed.startDerived ? ", where the bus cycle before it ends" : "");
    }

    Z80exMachine& machine_;
    const Instruction& instruction_;
    const ContentionPattern& pattern_;
    SpectrumContention contention_;
    RowFailures& failures_;
    std::string column_;
    std::array<int, 2> runs_{};
};

void CheckRow(Z80exMachine& machine, const Row& row, SpectrumContention contention,
              std::uint64_t seed, int states, std::vector<std::string>& failures) {
    RowFailures rowFailures(row, failures);
    const std::optional<std::string> text = ContentionPatternText(row.description);
    if (!text) {
        rowFailures.Add("description", "does not end with \"; contention \" and a pattern");
        return;
    }
    const PatternParse parse = ParseContentionPattern(*text);
    if (!parse.problem.empty()) {
        rowFailures.Add("contention " + *text, parse.problem);
        return;
    }
    const Instruction instruction = InstructionOf(row);
    if (CheckWritten(parse.pattern, instruction, contention, rowFailures)) {
        PatternRuns runs(machine, instruction, parse.pattern, contention, rowFailures);
        runs.RunStates(Mix(seed ^ TextSeed(row.opcode)), states);
    }
}

}  // namespace

std::vector<ObservedCycle> ObserveBusCycles(Z80exMachine& machine, const MachineState& state,
                                            Run& run) {
    BusRecorder recorder;
    machine.SetWaitStateSource(&recorder);
    run = machine.Execute(state);
    machine.SetWaitStateSource(nullptr);
    std::vector<ObservedCycle> observed;
    int busFreeAt = 0;
    for (const BusCycle& cycle : recorder.cycles) {
        int start = cycle.tState - (IsIo(cycle.kind) ? kIoCallAfterStart : 0);
        if (cycle.operandRead) {
            start = std::max(start, busFreeAt);
        }
        observed.push_back({cycle.kind, cycle.address, start, cycle.operandRead});
        busFreeAt = start + BusLength(cycle);
    }
    return observed;
}

std::vector<std::string> CheckContentionOnZ80ex(const std::vector<Row>& rows,
                                                SpectrumContention contention, std::uint64_t seed,
                                                int statesPerRow) {
    if (contention == SpectrumContention::kNone) {
        return {"the catalogue's machine has no contention patterns"};
    }
    Z80exMachine machine;
    std::vector<std::string> failures;
    for (const Row& row : rows) {
        if (row.Hd64180() || row.Z80n()) {
            failures.push_back(row.Name() + ": contention: z80ex runs no such instruction");
        } else if (const std::string problem = row.FormProblem(); !problem.empty()) {
            failures.push_back(row.Name() + ": " + problem);
        } else {
            CheckRow(machine, row, contention, seed, statesPerRow, failures);
        }
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
