#include "z80/emulator_check.h"

#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "cpc/cpc_gate_array.h"
#include "shared/flag_record.h"
#include "shared/row_states.h"
#include "shared/text.h"
#include "shared/z80ex_machine.h"

namespace kestrine::catalogue_checks {

namespace {

constexpr std::string_view kChangingLetters = "*VPI?";
const std::set<std::string> kArithmetic = {"ADD", "ADC", "SUB", "SBC", "CP"};
// The operations that name only their source operand and leave the result in A.
const std::set<std::string> kOnAccumulator = {"AND", "XOR", "OR", "SUB", "CP"};

bool Parity(int value) {
    return __builtin_parity(static_cast<unsigned>(value) & 0xFF) == 0;
}

// Registers and memory as one moment of a run shows them.
struct Moment {
    const Registers& registers;
    std::function<std::uint8_t(std::uint16_t)> memory;
    const Placed& placed;
    const Instruction& instruction;
};

struct Value {
    int value;
    int width;
};

std::optional<Value> RegisterValue(const std::string& name, const Registers& r) {
    struct Named {
        const char* name;
        std::uint16_t Registers::*pair;
        int shift;  // 0 for the low byte, 8 for the high byte
        int width;
    };
    static const Named kRegisters[] = {
        {"AF", &Registers::af, 0, 16}, {"BC", &Registers::bc, 0, 16},
        {"DE", &Registers::de, 0, 16}, {"HL", &Registers::hl, 0, 16},
        {"SP", &Registers::sp, 0, 16}, {"IX", &Registers::ix, 0, 16},
        {"IY", &Registers::iy, 0, 16}, {"A", &Registers::af, 8, 8},
        {"B", &Registers::bc, 8, 8},   {"C", &Registers::bc, 0, 8},
        {"D", &Registers::de, 8, 8},   {"E", &Registers::de, 0, 8},
        {"H", &Registers::hl, 8, 8},   {"L", &Registers::hl, 0, 8},
        {"IXH", &Registers::ix, 8, 8}, {"IXL", &Registers::ix, 0, 8},
        {"IYH", &Registers::iy, 8, 8}, {"IYL", &Registers::iy, 0, 8}};
    if (name == "I" || name == "R") {
        return Value{name == "I" ? r.i : r.r, 8};
    }
    for (const Named& named : kRegisters) {
        if (name == named.name) {
            const int mask = named.width == 16 ? 0xFFFF : 0xFF;
            return Value{(r.*named.pair >> named.shift) & mask, named.width};
        }
    }
    return std::nullopt;
}

// The value of an operand as the mnemonic writes it, at one moment of a run.
std::optional<Value> OperandValue(const std::string& operand, const Moment& at) {
    const Registers& r = at.registers;
    if (operand == "n") {
        return Value{at.placed.Operand(at.instruction, "n"), 8};
    }
    if (operand.size() > 2 && operand.front() == '(' && operand.back() == ')') {
        const std::string inside = operand.substr(1, operand.size() - 2);
        std::optional<int> address;
        if (inside == "nn") {
            address = at.placed.Operand(at.instruction, "n");
        } else if (inside == "IX+d" || inside == "IY+d") {
            const int displacement =
                static_cast<std::int8_t>(at.placed.Operand(at.instruction, "d"));
            address = (inside[1] == 'X' ? r.ix : r.iy) + displacement;
        } else if (const auto pair = RegisterValue(inside, r); pair && pair->width == 16) {
            address = pair->value;
        }
        if (!address) {
            return std::nullopt;
        }
        return Value{at.memory(static_cast<std::uint16_t>(*address)), 8};
    }
    return RegisterValue(operand, r);
}

// Whether the operation overflows as signed numbers; nothing for an operation without overflow.
std::optional<bool> Overflows(const Instruction& instruction, const Moment& before) {
    const std::string& operation = instruction.operation;
    const std::vector<std::string>& operands = instruction.operands;
    const int carry = before.registers.af & 1;
    std::optional<Value> destination, source;
    bool subtracts = false;
    int carryIn = 0;
    if (operation == "NEG") {
        destination = Value{0, 8};
        source = OperandValue("A", before);
        subtracts = true;
    } else if ((operation == "INC" || operation == "DEC") && operands.size() == 1) {
        destination = OperandValue(operands[0], before);
        source = Value{1, 8};
        subtracts = operation == "DEC";
    } else if (kArithmetic.count(operation) && !operands.empty()) {
        // SUB and CP name only the source; A is the destination.
        destination = OperandValue(operands.size() == 2 ? operands[0] : "A", before);
        source = OperandValue(operands.back(), before);
        subtracts = operation == "SUB" || operation == "SBC" || operation == "CP";
        carryIn = operation == "ADC" || operation == "SBC" ? carry : 0;
    }
    if (!destination || !source) {
        return std::nullopt;
    }
    const int width = destination->width;
    auto signedValue = [width](int value) {
        return value >= (1 << (width - 1)) ? value - (1 << width) : value;
    };
    const int a = signedValue(destination->value);
    const int b = signedValue(source->value);
    const int exact = subtracts ? a - b - carryIn : a + b + carryIn;
    return exact < -(1 << (width - 1)) || exact >= (1 << (width - 1));
}

// The result whose parity a 'P' cell shows: what the instruction writes to its first operand,
// A for the accumulator operations, the byte read for IN F,(C).
std::optional<int> Result(const Instruction& instruction, const Moment& after, const Run& run) {
    if (instruction.operation == "IN" && !instruction.operands.empty() &&
        instruction.operands[0] == "F") {
        return run.portReads.empty() ? std::nullopt
                                     : std::optional<int>(run.portReads.back().second);
    }
    const std::string operand =
        instruction.operands.empty() || kOnAccumulator.count(instruction.operation)
            ? "A"
            : instruction.operands[0];
    const auto value = OperandValue(operand, after);
    return value ? std::optional<int>(value->value) : std::nullopt;
}

bool IsBlockIo(const std::string& operation) {
    static const std::set<std::string> kBlockIo = {"INI",  "IND",  "INIR", "INDR",
                                                   "OUTI", "OUTD", "OTIR", "OTDR"};
    return kBlockIo.count(operation) == 1;
}

// The flags of INI, OUTI and their relatives as measured on the chip: Z and S from B after the
// decrement, N from bit 7 of the byte moved, H and C from the carry out of the byte plus the low
// byte of C+1 or C-1 (input) or of the new L (output), P/V the parity of that sum's low three
// bits xor B. In C N P/V H Z S order.
std::optional<std::array<int, 6>> BlockIoFlags(const Instruction& instruction,
                                               const Registers& before, const Run& run) {
    const std::string& operation = instruction.operation;
    const bool input = operation.rfind("IN", 0) == 0;
    const Bytes& moved = input ? run.portReads : run.portWrites;
    if (moved.empty()) {
        return std::nullopt;
    }
    const int byte = moved.front().second;
    const bool increments =
        operation == "INI" || operation == "INIR" || operation == "OUTI" || operation == "OTIR";
    const int addend =
        input ? ((before.bc & 0xFF) + (increments ? 1 : -1)) & 0xFF : run.after.hl & 0xFF;
    const int sum = byte + addend;
    const int b = run.after.bc >> 8;
    const int carry = sum > 0xFF;
    return std::array<int, 6>{carry, byte >> 7, Parity((sum & 7) ^ b), carry, b == 0, b >> 7};
}

// What the runs showed of one flag, with the first state that broke each constancy.
struct FlagRecord : FlagConstancy {
    int runs = 0;
    std::string ruleBroken;  // the first run that broke the P/V letter's rule or the block I/O rule

    std::string Shown() const {
        return kept ? "never changed" : zero ? "always 0" : one ? "always 1" : "changed";
    }
};

struct RowReport {
    const Row* row;
    std::string shape;  // the mnemonic with its data operands left open: "XOR x", "BIT 7,x"
    std::array<FlagRecord, 6> flags;
    std::vector<std::string> failures;
};

// The mnemonic with each operand that holds data (a register, a memory operand, an immediate
// value) written x, and the numbers (bit numbers, modes, restart addresses) kept: the rows that
// do the same to other data share it.
std::string Shape(const Instruction& instruction) {
    std::vector<std::string> shown;
    for (const std::string& operand : instruction.operands) {
        shown.push_back(std::isdigit(static_cast<unsigned char>(operand[0])) ? operand : "x");
    }
    return JoinMnemonic(instruction.operation, shown);
}

class RowChecker {
public:
    RowChecker(Z80exMachine& machine, const Row& row, const CpuModel& model)
        : machine_(machine), instruction_(InstructionOf(row)), model_(model) {
        report_.row = &row;
        report_.shape = Shape(instruction_);
    }

    RowReport Check(std::uint64_t seed, int states) {
        for (int number = 0; number < states; ++number) {
            const Placed placed = PlaceInstruction(instruction_, StateSeed(seed, number));
            RunOnce(placed);
        }
        Conclude();
        return std::move(report_);
    }

private:
    void Fail(const std::string& column, const std::string& text) {
        report_.failures.push_back(report_.row->Name() + ": " + column + ": " + text);
    }
    // Each message once per row and column: the first state shows it.
    void FailOnce(const std::string& key, const std::string& column, const std::string& text) {
        if (reported_.insert(key).second) {
            Fail(column, text);
        }
    }

    void RunOnce(const Placed& placed) {
        const Run run = machine_.Execute(placed.state);
        const bool taken = JumpedOrRepeated(instruction_, placed, run);
        CheckCycles(placed, run, taken);
        if (!taken && !run.halted) {
            offsets_.insert(static_cast<std::uint16_t>(run.after.pc - placed.Start()));
        }
        // A repeating instruction's flags are those of its last round.
        if (!(taken && run.after.pc == placed.Start())) {
            RecordFlags(placed, run);
        }
        CheckEffect(placed, run);
    }

    // What the machine adds to the run: " and 2 wait states for its 2 opcode fetches" on an MSX,
    // " with 3 wait states from the gate array, 4 microseconds" on a CPC.
    std::string WaitText(const Run& run) const {
        if (model_.cpcGateArray) {
            return " with " + std::to_string(run.waitStates) +
                   " wait states from the gate array, " +
                   std::to_string(CpcGateArray::Microseconds(run.tStates)) + " microseconds";
        }
        if (model_.waitStatesPerM1 == 0) {
            return "";
        }
        return " and " + std::to_string(model_.waitStatesPerM1 * run.m1Fetches) +
               " wait states for its " + std::to_string(run.m1Fetches) + " opcode fetches";
    }

    // The run's count in the catalogue's unit: T-states, with the wait states of a machine that
    // stretches every opcode fetch (the reads that z80ex makes with M1 active), or the CPC's
    // microseconds.
    int Measured(const Run& run) const {
        if (model_.cpcGateArray) {
            return CpcGateArray::Microseconds(run.tStates);
        }
        return run.tStates + model_.waitStatesPerM1 * run.m1Fetches;
    }

    void CheckCycles(const Placed& placed, const Run& run, bool taken) {
        (taken ? takenRuns_ : otherRuns_) += 1;
        const int expected =
            taken || !instruction_.TwoOutcomes() ? instruction_.cycles : instruction_.otherCycles;
        if (Measured(run) != expected) {
            const std::string outcome = !instruction_.TwoOutcomes() ? "a run"
                                        : taken ? "a run that jumped or repeated"
                                                : "a run that fell through";
            FailOnce("cyc" + std::to_string(taken), "cyc " + report_.row->cyc,
                     outcome + " took " + std::to_string(run.tStates) + " T-states" +
                         WaitText(run) + "; state " + placed.state.Text());
        }
    }

    void RecordFlags(const Placed& placed, const Run& run) {
        const Registers& before = placed.state.registers;
        const Moment atStart{before, [&](std::uint16_t a) { return placed.state.Memory(a); },
                             placed, instruction_};
        const Moment atEnd{run.after, [&](std::uint16_t a) { return machine_.MemoryAfter(a); },
                           placed, instruction_};
        const std::optional<std::array<int, 6>> blockIo =
            IsBlockIo(instruction_.operation) ? BlockIoFlags(instruction_, before, run)
                                              : std::nullopt;
        if (blockIo && report_.row->flags.size() == 6 && report_.row->flags[2] != 'P') {
            FailOnce("block P/V", "flags " + report_.row->flags,
                     "the block I/O rule makes P/V a parity, 'P'");
        }
        // The state's text only when a run breaks something: making it for every run is slow.
        const auto state = [&placed] { return placed.state.Text(); };
        for (std::size_t flag = 0; flag < 6; ++flag) {
            FlagRecord& record = report_.flags[flag];
            ++record.runs;
            const int is = FlagOf(run.after.af, flag);
            record.Take(FlagOf(before.af, flag), is, state);
            std::optional<int> expected;
            std::string rule;
            if (blockIo) {
                expected = (*blockIo)[flag];
                rule = "the block I/O rule";
            } else if (flag == 2) {
                std::tie(expected, rule) = PvRule(atStart, atEnd, run);
            }
            if (expected && *expected != is && record.ruleBroken.empty()) {
                record.ruleBroken = rule + " gives " + std::to_string(*expected) +
                                    ", the run shows " + std::to_string(is) + "; state " + state();
            }
        }
    }

    // What the P/V letter says the flag holds in this run, and the rule's name.
    std::pair<std::optional<int>, std::string> PvRule(const Moment& before, const Moment& after,
                                                      const Run& run) {
        switch (instruction_.row->flags.size() == 6 ? instruction_.row->flags[2] : '\0') {
            case 'V': {
                const std::optional<bool> overflow = Overflows(instruction_, before);
                if (!overflow) {
                    FailOnce("V", "flags P/V 'V'",
                             "no signed overflow is defined for " + instruction_.operation);
                }
                return {overflow, "the signed overflow of the operation"};
            }
            case 'P': {
                const std::optional<int> result = Result(instruction_, after, run);
                if (!result) {
                    FailOnce("P", "flags P/V 'P'", "no result to take the parity of");
                    return {std::nullopt, ""};
                }
                return {Parity(*result), "the parity of the result " + Hex(*result)};
            }
            case 'I':
                return {before.registers.iff2, "IFF2"};
            default:
                return {std::nullopt, ""};
        }
    }

    // The effects that the catalogue states in words for opcodes that no disassembler decodes
    // (the ED duplicates, the undocumented BIT forms); checked on every row of those families.
    void CheckEffect(const Placed& placed, const Run& run) {
        const Registers& before = placed.state.registers;
        const std::string& operation = instruction_.operation;
        std::string broken;
        if (operation == "NEG" && (run.after.af >> 8) != ((0x100 - (before.af >> 8)) & 0xFF)) {
            broken = "A is not negated";
        } else if (operation == "RETN" || operation == "RETI") {
            const int top = placed.state.Memory(before.sp) |
                            placed.state.Memory(static_cast<std::uint16_t>(before.sp + 1)) << 8;
            if (run.after.pc != top || run.after.sp != static_cast<std::uint16_t>(before.sp + 2) ||
                run.after.iff1 != before.iff2) {
                broken = "it does not return with IFF1 taking IFF2";
            }
        } else if (operation == "IM" &&
                   instruction_.operands !=
                       std::vector<std::string>{std::to_string(run.after.im)}) {
            broken = "it selects mode " + std::to_string(run.after.im);
        } else if (operation == "BIT") {
            Registers unchanged = run.after;
            unchanged.af = static_cast<std::uint16_t>((run.after.af & 0xFF00) | (before.af & 0xFF));
            unchanged.pc = before.pc;
            unchanged.r = before.r;
            if (unchanged != before || !run.writes.empty()) {
                broken = "it writes a register or memory";
            }
        }
        if (!broken.empty()) {
            FailOnce("effect", "effect",
                     broken + "; state " + placed.state.Text() + ", after " + run.after.Text());
        }
    }

    void Conclude() {
        if (instruction_.TwoOutcomes() && (takenRuns_ == 0 || otherRuns_ == 0)) {
            Fail("cyc " + report_.row->cyc,
                 takenRuns_ == 0 ? "no run jumped or repeated" : "no run fell through to PC+bytes");
        }
        // A row whose PC moves by a different distance in each run jumps; the others move by
        // their length.
        if (!instruction_.TwoOutcomes() && offsets_.size() == 1 &&
            *offsets_.begin() != report_.row->bytes) {
            Fail("bytes " + std::to_string(report_.row->bytes),
                 "PC moved " + std::to_string(*offsets_.begin()) + " in every run");
        }
    }

    Z80exMachine& machine_;
    Instruction instruction_;
    const CpuModel& model_;
    RowReport report_;
    std::set<std::string> reported_;
    int takenRuns_ = 0;
    int otherRuns_ = 0;
    std::set<int> offsets_;
};

// Each flag cell against what the runs showed. A changing letter on a flag that this row's fixed
// operands keep constant (XOR A always sets Z) stays right as long as a row of the same shape and
// the same flags on other data (XOR B, XOR n) shows the flag change. Only together do they meet
// the rarer results: OR B finds a zero result once in about a thousand runs.
void JudgeFlags(const std::vector<RowReport>& reports, std::vector<std::string>& failures) {
    std::map<std::pair<std::string, std::string>, std::array<bool, 6>> familyChanges;
    for (const RowReport& report : reports) {
        auto& changes = familyChanges[{report.shape, report.row->flags}];
        for (std::size_t flag = 0; flag < 6; ++flag) {
            changes[flag] = changes[flag] || !report.flags[flag].Constant();
        }
    }
    for (const RowReport& report : reports) {
        const std::string& letters = report.row->flags;
        if (letters.size() != 6) {
            failures.push_back(report.row->Name() + ": flags " + letters + ": not six letters");
            continue;
        }
        const auto& familyChanged = familyChanges.at({report.shape, letters});
        for (std::size_t flag = 0; flag < 6; ++flag) {
            const FlagRecord& record = report.flags[flag];
            const char letter = letters[flag];
            const std::string where = report.row->Name() + ": flags " + letters + ", " +
                                      kFlagNames[flag] + " '" + letter + "': ";
            std::string wrong = record.Contradiction(letter);
            if (kChangingLetters.find(letter) != std::string_view::npos && record.Constant() &&
                !familyChanged[flag]) {
                wrong = "all " + std::to_string(record.runs) + " runs show it " + record.Shown() +
                        ", as in every row of " + report.shape + " with these flags";
            } else if (kChangingLetters.find(letter) == std::string_view::npos &&
                       std::string_view("-01").find(letter) == std::string_view::npos) {
                wrong = "not a flag letter";
            }
            if (wrong.empty() && !record.ruleBroken.empty()) {
                wrong = record.ruleBroken;
            }
            if (!wrong.empty()) {
                failures.push_back(where + wrong);
            }
        }
    }
}

}  // namespace

std::vector<std::string> CheckRowsOnZ80ex(const std::vector<Row>& rows, const CpuModel& model,
                                          std::uint64_t seed, int statesPerRow) {
    Z80exMachine machine;
    CpcGateArray gateArray;
    if (model.cpcGateArray) {
        machine.SetWaitStateSource(&gateArray);
    }
    std::vector<RowReport> reports;
    std::vector<std::string> failures;
    for (const Row& row : rows) {
        if (!TakesRow(model.emulatedMarkers, row)) {
            continue;
        }
        if (const std::string problem = row.FormProblem(); !problem.empty()) {
            failures.push_back(row.Name() + ": " + problem);
            continue;
        }
        RowChecker checker(machine, row, model);
        reports.push_back(checker.Check(Mix(seed ^ TextSeed(row.opcode)), statesPerRow));
        failures.insert(failures.end(), reports.back().failures.begin(),
                        reports.back().failures.end());
    }
    JudgeFlags(reports, failures);
    return failures;
}

}  // namespace kestrine::catalogue_checks
