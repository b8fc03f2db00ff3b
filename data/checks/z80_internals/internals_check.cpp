#include "z80_internals/internals_check.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "shared/row_states.h"
#include "shared/text.h"
#include "shared/z80ex_machine.h"
#include "z80_internals/hidden_state.h"

namespace kestrine::catalogue_checks {

namespace {

constexpr int kF53 = 0x28;  // F bits 5 and 3
constexpr int kH = 0x10, kP = 0x04;
constexpr std::uint8_t kLdAFromNn = 0x3A;  // LD A,(nn): sets WZ to nn+1, writes no flag
constexpr std::uint8_t kOrA = 0xB7;        // OR A: writes the flags, A unchanged
constexpr std::string_view kQRule = "A|(F&~Q)";
const std::string kInterruptClause = "NMOS: P/V 0 if an interrupt is accepted at its end";

// The operations whose result is A.
const std::set<std::string> kOnAccumulator = {"ADD", "ADC", "SUB", "SBC", "AND",  "XOR",
                                              "OR",  "NEG", "CPL", "DAA", "RLCA", "RRCA",
                                              "RLA", "RRA", "RLD", "RRD", "LD"};

// One state's runs: the LD A,(nn) that sets WZ, then the row's instruction.
struct Trial {
    Placed placed;  // the instruction, at the state's PC
    MachineState prepared;
    Registers before;  // as the instruction found them
    int wzBefore = 0;
    int q = 0;  // F where the instruction before wrote the flags, else 0
    Run run;
    bool repeated = false;
};

// Where a formula's +1 carries into bit 11 (`carry`), or its -1 borrows from it: the low eleven
// bits of a word at 7FF, or at 800.
std::uint16_t AtEdge(std::uint16_t word, bool carry) {
    return static_cast<std::uint16_t>((word & 0xF800) | (carry ? 0x7FF : 0x800));
}

// Moves a state's registers and operands to the edge, so that the formulas that differ by a
// carry into bit 11 (nn and nn+1, BC+1 and BC-1, IX+d and IX) differ in what the probe reads.
void PutAtEdge(Placed& placed, const Instruction& instruction, bool carry) {
    Registers& r = placed.state.registers;
    for (std::uint16_t* pair : {&r.bc, &r.de, &r.hl, &r.ix, &r.iy}) {
        *pair = AtEdge(*pair, carry);
    }
    int nBytes = 0;
    for (std::size_t i = 0; i < instruction.tokens.size(); ++i) {
        std::uint8_t& byte = placed.code[i];
        const std::string& token = instruction.tokens[i];
        if (token == "n") {
            // nn's low byte, then its high byte's low three bits; a lone n at FF or 00.
            const bool low = nBytes++ == 0;
            byte = low ? (carry ? 0xFF : 0x00)
                       : static_cast<std::uint8_t>((byte & 0xF8) | (carry ? 0x07 : 0x00));
        } else if (token == "d") {
            // From 7FF a positive displacement crosses bit 11; from 800 a negative one.
            byte = carry ? static_cast<std::uint8_t>((byte & 0x7F) | 1) : (byte | 0x80);
        } else {
            continue;
        }
        placed.state.memory.emplace_back(static_cast<std::uint16_t>(placed.Start() + i), byte);
    }
}

// The state with an LD A,(nn) before the instruction, reading A's own value: WZ is nn+1, and
// nothing else changes but R. With `orA`, an OR A follows it, which writes the flags.
MachineState Prepared(const Placed& placed, int number, bool orA, int& wzBefore) {
    MachineState state = placed.state;
    const std::uint16_t start = placed.Start();
    std::uint16_t nn = SeededWord(state.seed, 400);
    if (number % 8 == 0 || number % 8 == 4) {
        nn = static_cast<std::uint16_t>(AtEdge(nn, number % 8 == 4) - 1);
    }
    if (static_cast<std::uint16_t>(nn - start + 16) < 32) {
        nn ^= 0x8000;
    }
    const std::uint16_t at = static_cast<std::uint16_t>(start - (orA ? 4 : 3));
    if (orA) {
        state.memory.emplace_back(static_cast<std::uint16_t>(start - 1), kOrA);
    }
    state.memory.emplace_back(at, kLdAFromNn);
    state.memory.emplace_back(static_cast<std::uint16_t>(at + 1), nn & 0xFF);
    state.memory.emplace_back(static_cast<std::uint16_t>(at + 2), nn >> 8);
    state.memory.emplace_back(nn, state.registers.af >> 8);
    state.registers.pc = at;
    wzBefore = static_cast<std::uint16_t>(nn + 1);
    return state;
}

Trial RunTrial(Z80exMachine& machine, const Instruction& instruction, std::uint64_t rowSeed,
               int number, bool orA = false) {
    Trial trial;
    trial.placed = PlaceInstruction(instruction, StateSeed(rowSeed, number));
    if (number % 8 == 0 || number % 8 == 4) {
        PutAtEdge(trial.placed, instruction, number % 8 == 0);
    }
    trial.prepared = Prepared(trial.placed, number, orA, trial.wzBefore);
    trial.before = machine.Execute(trial.prepared).after;
    if (orA) {
        trial.before = machine.Continue().after;
        trial.q = trial.before.af & 0xFF;
    }
    trial.run = machine.Continue();
    trial.repeated = JumpedOrRepeated(instruction, trial.placed, trial.run);
    return trial;
}

std::optional<int> RegisterByte(const std::string& name, const Registers& r) {
    const struct {
        const char* name;
        int value;
    } kRegisters[] = {{"A", r.af >> 8},   {"B", r.bc >> 8},    {"C", r.bc & 0xFF},
                      {"D", r.de >> 8},   {"E", r.de & 0xFF},  {"H", r.hl >> 8},
                      {"L", r.hl & 0xFF}, {"IXH", r.ix >> 8},  {"IXL", r.ix & 0xFF},
                      {"IYH", r.iy >> 8}, {"IYL", r.iy & 0xFF}};
    for (const auto& known : kRegisters) {
        if (name == known.name) {
            return known.value;
        }
    }
    return std::nullopt;
}

int Displacement(const Instruction& instruction, const Trial& trial) {
    return static_cast<std::int8_t>(trial.placed.Operand(instruction, "d"));
}

WzOperands OperandsOf(const Instruction& instruction, const Trial& trial) {
    const Registers& r = trial.before;
    const MachineState& memory = trial.prepared;
    WzOperands o;
    o.a = r.af >> 8, o.b = r.bc >> 8, o.c = r.bc & 0xFF;
    o.bc = r.bc, o.de = r.de, o.hl = r.hl, o.ix = r.ix, o.iy = r.iy;
    o.nn = o.n = trial.placed.Operand(instruction, "n");
    o.d = Displacement(instruction, trial);
    o.pc = trial.placed.Start();
    o.wz = trial.wzBefore;
    o.stackWord = memory.Memory(r.sp) | memory.Memory(static_cast<std::uint16_t>(r.sp + 1)) << 8;
    return o;
}

// The WZ that the row's claim gives for the run.
int ClaimedWz(const std::string& wz, const Instruction& instruction, const Trial& trial) {
    if (wz == "-") {
        return trial.wzBefore;
    }
    if (wz == "target" || (wz == "target/-" && trial.repeated)) {
        return trial.run.after.pc;
    }
    if (wz == "target/-") {
        return trial.wzBefore;
    }
    return EvaluateWz(wz, OperandsOf(instruction, trial));
}

// The byte the operation produces: A for the operations on the accumulator, the port's byte for
// IN F,(C), else the byte written to memory or the register the mnemonic names first.
int ResultByte(const Instruction& instruction, const Trial& trial) {
    const Registers& after = trial.run.after;
    if (kOnAccumulator.count(instruction.operation) &&
        (instruction.operands.size() < 2 || instruction.operands[0] == "A")) {
        return after.af >> 8;
    }
    if (instruction.operation == "IN" && instruction.operands[0] == "F") {
        return trial.run.portReads.front().second;
    }
    if (!trial.run.writes.empty()) {
        return trial.run.writes.back().second;
    }
    return instruction.operands.empty() ? after.af >> 8
                                        : RegisterByte(instruction.operands[0], after).value_or(0);
}

// The byte whose bits 5 and 3 the claim `source` says F takes, in bits 5 and 3.
int ClaimedF53(const std::string& source, const HiddenState& state, const Instruction& instruction,
               const Trial& trial) {
    const Registers& before = trial.before;
    const Registers& after = trial.run.after;
    const MachineState& memory = trial.prepared;
    const int a = before.af >> 8;
    const auto bits1And3 = [](int value) { return (value & 0x02) << 4 | (value & 0x08); };
    if (source == "-") {
        return before.af;
    }
    if (source == "res") {
        return ResultByte(instruction, trial);
    }
    if (const std::optional<int> value = RegisterByte(source, after)) {
        return *value;
    }
    if (source == "n") {
        return trial.placed.Operand(instruction, "n");
    }
    if (source == "(HL)") {
        return memory.Memory(before.hl);
    }
    if (source == "(IX+d)" || source == "(IY+d)") {
        const int base = source[2] == 'X' ? before.ix : before.iy;
        return memory.Memory(static_cast<std::uint16_t>(base + Displacement(instruction, trial)));
    }
    if (source == "WZh") {
        return ClaimedWz(state.wz, instruction, trial) >> 8;
    }
    if (source == kQRule) {
        return a | (before.af & ~trial.q);
    }
    if (source == "(A+t) bits 1,3") {
        return bits1And3(a + trial.run.writes.front().second);
    }
    if (source == "(A-t-H) bits 1,3") {
        return bits1And3(a - memory.Memory(before.hl) - ((after.af & kH) >> 4));
    }
    if (source == "F'") {
        return before.af2;
    }
    return memory.Memory(before.sp);  // (SP), the F that POP AF loads
}

bool OddParity(int value) {
    return __builtin_parity(static_cast<unsigned>(value) & 0xFF) != 0;
}

// The H and P/V that a repeating round of INIR, INDR, OTIR or OTDR leaves: the last round's rule
// (the byte moved plus C±1 or the new L; P/V the parity of that sum's low bits xor B), then
// changed by the carry, N and the decremented B.
int RepeatingBlockIoHAndP(const Instruction& instruction, const Trial& trial) {
    const bool in = instruction.operation[0] == 'I';
    const bool increments = instruction.operation.find('I', 1) != std::string::npos;
    const int moved = in ? trial.run.portReads.front().second : trial.run.portWrites.front().second;
    const int c = trial.before.bc & 0xFF;
    const int added = in ? (c + (increments ? 1 : -1)) & 0xFF : trial.run.after.hl & 0xFF;
    const int b = trial.run.after.bc >> 8;
    const bool carry = moved + added > 255;
    const bool n = moved & 0x80;
    const bool parity = !OddParity(((moved + added) & 7) ^ b);
    int h = 0;
    bool flip = OddParity(b & 7);
    if (carry && n) {
        h = (b & 0x0F) == 0 ? kH : 0;
        flip = OddParity((b - 1) & 7);
    } else if (carry) {
        h = (b & 0x0F) == 0x0F ? kH : 0;
        flip = OddParity((b + 1) & 7);
    }
    return h | ((parity != flip) ? kP : 0);
}

std::string Hex4(int value) {
    return Hex(static_cast<unsigned>(value) & 0xFFFF, 4);
}

// What one row's runs contradict, each claim's first contradiction.
class RowClaims {
public:
    explicit RowClaims(const Row& row) : row_(row) {}

    void Hold(const std::string& claim, bool held, const std::string& what, const Trial& trial) {
        if (!held && failures_.emplace(claim, what).second) {
            order_.push_back(claim);
            states_.emplace(claim, trial.prepared.Text());
        }
    }
    void Report(const std::string& claim, const std::string& what) {
        if (failures_.emplace(claim, what).second) {
            order_.push_back(claim);
        }
    }
    void AppendTo(std::vector<std::string>& failures) const {
        for (const std::string& claim : order_) {
            const auto state = states_.find(claim);
            failures.push_back(row_.Name() + ": " + claim + ": " + failures_.at(claim) +
                               (state == states_.end() ? "" : "; state " + state->second));
        }
    }

private:
    const Row& row_;
    std::map<std::string, std::string> failures_;
    std::map<std::string, std::string> states_;
    std::vector<std::string> order_;
};

std::string F53Text(int f) {
    return Hex(static_cast<unsigned>(f & kF53));
}

void HoldF53(RowClaims& claims, const HiddenState& state, const Instruction& instruction,
             const Trial& trial) {
    const bool repeating = trial.repeated && !state.repeating.empty();
    const int claimed =
        repeating ? trial.placed.Start() >> 8 : ClaimedF53(state.f53, state, instruction, trial);
    const int shown = trial.run.after.af;
    const std::string qBefore = state.f53 != kQRule ? "" : trial.q == 0 ? " with Q 0" : " with Q F";
    claims.Hold(repeating ? "repeat F53 PCh" : "F53 " + state.f53 + qBefore,
                (claimed & kF53) == (shown & kF53),
                std::string(repeating ? "a repeating round" : "a run") + " left F bits 5,3 at " +
                    F53Text(shown) + ", the claim gives " + F53Text(claimed),
                trial);
    if (repeating && state.repeating.ends_with(kBlockIoRepeatRule)) {
        const int hAndP = RepeatingBlockIoHAndP(instruction, trial);
        claims.Hold("repeat H, P/V", (shown & (kH | kP)) == hAndP,
                    "a repeating round left H, P/V at " + Hex(shown & (kH | kP)) +
                        ", the rule gives " + Hex(static_cast<unsigned>(hAndP)),
                    trial);
    }
}

// Runs BIT 0,(HL) where the instruction ended: it copies WZ's bits 13 and 11 into F's 5 and 3.
void HoldWz(RowClaims& claims, Z80exMachine& machine, const HiddenState& state,
            const Instruction& instruction, const Trial& trial) {
    if (trial.run.halted) {
        return;  // z80ex keeps PC on the HALT, and would not run the probe
    }
    const bool repeating = trial.repeated && !state.repeating.empty();
    const int claimed =
        repeating ? trial.placed.Start() + 1 : ClaimedWz(state.wz, instruction, trial);
    const std::uint16_t pc = trial.run.after.pc;
    const Run probe = machine.Continue({{pc, 0xCB}, {static_cast<std::uint16_t>(pc + 1), 0x46}});
    const int shown = probe.after.af & kF53;
    const auto bits13And11 = [](int f53) {
        return std::to_string(f53 >> 5 & 1) + "," + std::to_string(f53 >> 3 & 1);
    };
    claims.Hold(repeating ? "repeat WZ PC+1" : "WZ " + state.wz, (claimed >> 8 & kF53) == shown,
                "the probe read WZ bits 13,11 as " + bits13And11(shown) + ", the claim gives " +
                    Hex4(claimed) + " (" + bits13And11(claimed >> 8) + ")",
                trial);
}

// The NMOS parts' differences that z80ex, an NMOS Z80, shows: the byte that OUT (C),0 writes
// ("NMOS writes 00"), and what an interrupt accepted at the end of LD A,I or LD A,R leaves in
// P/V ("NMOS: P/V 0 if ..."; any other "NMOS: P/V" claim is taken to keep IFF2).
void HoldParts(RowClaims& claims, Z80exMachine& machine, const HiddenState& state,
               const Instruction& instruction, std::uint64_t rowSeed, int statesPerRow) {
    constexpr std::string_view kWrites = "NMOS writes ";
    if (state.parts.starts_with(kWrites)) {
        const std::string claimed = state.parts.substr(kWrites.size(), 2);
        const Trial trial = RunTrial(machine, instruction, rowSeed, 1);
        const std::string written =
            trial.run.portWrites.empty() ? "nothing" : Hex(trial.run.portWrites[0].second);
        claims.Hold("parts: NMOS writes " + claimed, written == claimed, "z80ex wrote " + written,
                    trial);
    }
    if (!state.parts.starts_with("NMOS: P/V")) {
        return;
    }
    const bool resets = state.parts.starts_with(kInterruptClause);
    const std::string claim = "parts: " + state.parts.substr(0, state.parts.find(','));
    int accepted = 0;
    for (int number = 0; number < statesPerRow; ++number) {
        const Trial trial = RunTrial(machine, instruction, rowSeed, number);
        Registers after;
        if (machine.AcceptInterrupt(after)) {
            ++accepted;
            const bool pv = after.af & kP;
            claims.Hold(claim, pv == (!resets && trial.run.after.iff2),
                        std::string("z80ex left P/V ") + (pv ? "1" : "0") +
                            " when it accepted an interrupt",
                        trial);
        }
    }
    if (accepted == 0) {
        claims.Report(claim, "no run accepted an interrupt");
    }
}

// Q F says that the instruction writes the flags: some run changes F. Q 0 says that it does not,
// and then no run may change F, but for EX AF,AF' and POP AF, which load F without computing
// it and leave Q 0 (their F53 names the F loaded).
void HoldWritesFlags(RowClaims& claims, const HiddenState& state, bool changedF) {
    const bool loadsF = state.f53 == "F'" || state.f53 == "(SP)";
    if (state.writesFlags && !changedF) {
        claims.Report("Q F", "no run changed F");
    } else if (!state.writesFlags && changedF && !loadsF) {
        claims.Report("Q 0", "a run changed F");
    }
}

void CheckRow(const Row& row, const HiddenState& state, std::uint64_t seed, int statesPerRow,
              Z80exMachine& machine, std::vector<std::string>& failures) {
    const Instruction instruction = InstructionOf(row);
    const std::uint64_t rowSeed = TextSeed(row.opcode) ^ seed;
    RowClaims claims(row);
    bool repeated = false;
    bool changedF = false;
    for (int number = 0; number < statesPerRow; ++number) {
        const Trial trial = RunTrial(machine, instruction, rowSeed, number);
        repeated = repeated || trial.repeated;
        changedF = changedF || (trial.run.after.af & 0xFF) != (trial.before.af & 0xFF);
        HoldF53(claims, state, instruction, trial);
        HoldWz(claims, machine, state, instruction, trial);
    }
    if (!state.repeating.empty() && !repeated) {
        claims.Report("repeat " + state.repeating, "no run repeated");
    }
    HoldWritesFlags(claims, state, changedF);
    // SCF and CCF read Q: after OR A as well, which leaves Q F.
    for (int number = 0; state.f53 == kQRule && number < statesPerRow; ++number) {
        HoldF53(claims, state, instruction, RunTrial(machine, instruction, rowSeed, number, true));
    }
    HoldParts(claims, machine, state, instruction, rowSeed, statesPerRow);
    claims.AppendTo(failures);
}

}  // namespace

std::vector<std::string> CheckHiddenStateOnZ80ex(const std::vector<Row>& rows, std::uint64_t seed,
                                                 int statesPerRow) {
    std::vector<std::string> failures;
    Z80exMachine machine;
    for (const Row& row : rows) {
        if (row.Hd64180()) {
            continue;
        }
        std::string problem = row.FormProblem();
        std::optional<HiddenState> state;
        if (problem.empty()) {
            state = ReadHiddenState(row.description, problem);
        }
        if (!state) {
            failures.push_back(row.Name() + ": the hidden state: " + problem);
            continue;
        }
        CheckRow(row, *state, seed, statesPerRow, machine, failures);
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
