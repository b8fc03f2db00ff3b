#include "shared/sz80_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>

#include "shared/cpu_model.h"
#include "shared/flag_record.h"
#include "shared/sz80_runner.h"
#include "shared/text.h"
#include "shared/z80ex_machine.h"

namespace kestrine::catalogue_checks {

namespace {

// The flags in the catalogue's order C N P/V H Z S, as bits of F.

// The repeating instructions, which sz80 runs to their end in one step: every state gives them
// a count of 1 (BC, or B for the block I/O), so that z80ex's one round is the last one too.
bool RepeatsOnBc(const std::string& operation) {
    static const std::set<std::string> kRepeating = {"LDIR",  "LDDR",  "CPIR",  "CPDR",
                                                     "LDIRX", "LDDRX", "LDPIRX"};
    return kRepeating.count(operation) == 1;
}
bool RepeatsOnB(const std::string& operation) {
    static const std::set<std::string> kRepeating = {"INIR", "INDR",  "OTIR",
                                                     "OTDR", "OTIMR", "OTDMR"};
    return kRepeating.count(operation) == 1;
}

std::string Operation(const Row& row) {
    const std::string bare = row.Bare();
    return bare.substr(0, bare.find(' '));
}

// One run of a row: the machine state as z80ex takes it, the same state for sz80, and the
// addresses around every pointer the instruction may follow, which sz80 gets set and reads back.
struct Trial {
    MachineState state;
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> operands;  // the bytes that fill the placeholders, in order
    std::vector<std::uint16_t> watched;
    Sz80Case sz80;
};

Sz80Registers Sz80RegistersOf(const Registers& r) {
    return {{"AF", r.af},      {"BC", r.bc},      {"DE", r.de},     {"HL", r.hl},
            {"IX", r.ix},      {"IY", r.iy},      {"SP", r.sp},     {"ALT_AF", r.af2},
            {"ALT_BC", r.bc2}, {"ALT_DE", r.de2}, {"ALT_HL", r.hl2}};
}

std::vector<std::uint8_t> Code(const Row& row, std::uint64_t seed) {
    std::vector<std::uint8_t> code;
    const std::vector<std::string> tokens = row.OpcodeTokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::uint8_t byte = tokens[i].size() == 2
                                ? static_cast<std::uint8_t>(std::stoi(tokens[i], nullptr, 16))
                                : SeededByte(seed, 100 + i);
        // A jump by 0 lands where falling through does.
        code.push_back(tokens[i] == "e" && byte == 0 ? 1 : byte);
    }
    return code;
}

// The addresses that an instruction can read or write: two bytes either side of BC, DE, HL, SP,
// IX+d, IY+d and of nn, and the Z80N's pixel and pattern addresses fall among them or are not
// followed. Never the instruction's own bytes.
std::vector<std::uint16_t> Watched(const Trial& trial, const Row& row) {
    const Registers& r = trial.state.registers;
    const std::vector<std::string> tokens = row.OpcodeTokens();
    int displacement = 0;
    int word = -1;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "d") {
            displacement = static_cast<std::int8_t>(trial.code[i]);
        } else if (tokens[i] == "n" && i + 1 < tokens.size() && tokens[i + 1] == "n") {
            word = trial.code[i] | trial.code[i + 1] << 8;
        }
    }
    std::vector<int> pointers = {r.bc,
                                 r.de,
                                 r.hl,
                                 r.sp,
                                 r.ix + displacement,
                                 r.iy + displacement,
                                 (r.hl & 0xFFF8) | (r.de & 7)};
    if (word >= 0) {
        pointers.push_back(word);
    }
    std::set<std::uint16_t> addresses;
    for (const int pointer : pointers) {
        for (int offset = -2; offset <= 2; ++offset) {
            const auto address = static_cast<std::uint16_t>(pointer + offset);
            if (static_cast<std::uint16_t>(address - r.pc) >= trial.code.size()) {
                addresses.insert(address);
            }
        }
    }
    return {addresses.begin(), addresses.end()};
}

// The ports a row may read or write: each 8-bit operand, and C before and after a step of one.
std::vector<std::uint8_t> PortsOf(const Trial& trial) {
    std::set<std::uint8_t> ports;
    const int c = trial.state.registers.bc & 0xFF;
    for (const int port : {c - 1, c, c + 1}) {
        ports.insert(static_cast<std::uint8_t>(port));
    }
    ports.insert(trial.operands.begin(), trial.operands.end());
    return {ports.begin(), ports.end()};
}

// The registers of a state: seeded, with BC set so that a repeating instruction ends after one
// round, and so that the other rows meet BC = 1 and B = 1 in some states, where the block
// instructions' P/V and DJNZ take their other outcome.
Registers SeededRegisters(const Row& row, std::uint64_t seed, int number) {
    Registers r = SeededRegisterPairs(seed);
    r.sp = SeededWord(seed, 20), r.pc = SeededWord(seed, 22);
    r.i = SeededByte(seed, 24), r.r = SeededByte(seed, 25), r.im = SeededByte(seed, 26) % 3;
    r.iff1 = r.iff2 = SeededByte(seed, 27) & 1;
    if (RepeatsOnBc(Operation(row)) || (number % 4 == 2 && !RepeatsOnB(Operation(row)))) {
        r.bc = 1;
    } else if (RepeatsOnB(Operation(row))) {
        // C = 0 too: sz80 repeats the block I/O until all of BC is 0, so with B = 1 and C not
        // 0 it would never stop.
        r.bc = 0x0100;
    } else if (number % 4 == 1) {
        r.bc = static_cast<std::uint16_t>(0x0100 | (r.bc & 0xFF));
    }
    return r;
}

// The same state as sz80 takes it: the instruction, the watched bytes as z80ex reads them, and
// the ports the row may read.
Sz80Case Sz80CaseOf(const Trial& trial) {
    const Registers& r = trial.state.registers;
    Sz80Case sz80{Sz80RegistersOf(r), r.pc, trial.state.memory, {}, trial.watched, {}};
    for (const std::uint16_t address : trial.watched) {
        sz80.memory.emplace_back(address, trial.state.Memory(address));
    }
    std::sort(sz80.memory.begin(), sz80.memory.end());
    // Only the ports that the row may read: setting all 256 cost sz80 more than the step.
    for (const std::uint8_t port : PortsOf(trial)) {
        sz80.inputs.emplace_back(port, SeededByte(trial.state.seed, 0x10000 + port));
    }
    return sz80;
}

Trial MakeTrial(const Row& row, std::uint64_t seed, int number) {
    Trial trial;
    trial.state.seed = seed;
    trial.state.registers = SeededRegisters(row, seed, number);
    trial.code = Code(row, seed);
    const std::vector<std::string> tokens = row.OpcodeTokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].size() == 1) {
            trial.operands.push_back(trial.code[i]);
        }
    }
    const std::uint16_t pc = trial.state.registers.pc;
    for (std::size_t i = 0; i < trial.code.size(); ++i) {
        trial.state.memory.emplace_back(static_cast<std::uint16_t>(pc + i), trial.code[i]);
    }
    trial.watched = Watched(trial, row);
    trial.sz80 = Sz80CaseOf(trial);
    return trial;
}

// States [first, last) of a row; each state is the same whichever range makes it.
std::vector<Trial> MakeTrials(const Row& row, std::uint64_t seed, int first, int last) {
    std::vector<Trial> trials;
    std::uint64_t rowSeed = seed;
    for (const char c : row.opcode) {
        rowSeed = rowSeed * 1099511628211ULL ^ static_cast<unsigned char>(c);
    }
    for (int number = first; number < last; ++number) {
        trials.push_back(
            MakeTrial(row, rowSeed + static_cast<std::uint64_t>(number) * 7919, number));
    }
    return trials;
}

// One round of runs: states [first, last) of some of the rows taken, one trial after another.
struct Pass {
    std::vector<Trial> trials;
    std::vector<std::size_t> rowOf;  // the index of each trial's row among the rows taken
    std::vector<Sz80Step> steps;     // sz80's, one a trial, once run
};

Pass MakePass(const std::vector<const Row*>& taken, const std::vector<std::size_t>& rows,
              std::uint64_t seed, int first, int last) {
    Pass pass;
    for (const std::size_t index : rows) {
        for (Trial& trial : MakeTrials(*taken[index], seed, first, last)) {
            pass.trials.push_back(std::move(trial));
            pass.rowOf.push_back(index);
        }
    }
    return pass;
}

// False when sz80 could not be run.
bool RunPassOnSz80(Pass& pass, const std::string& cpuType, const std::filesystem::path& folder) {
    if (pass.trials.empty()) {
        return true;
    }
    std::vector<Sz80Case> cases;
    for (const Trial& trial : pass.trials) {
        cases.push_back(trial.sz80);
    }
    pass.steps = RunOnSz80(cpuType, cases, folder);
    return pass.steps.size() == cases.size();
}

std::vector<std::size_t> AllOf(const std::vector<const Row*>& taken) {
    std::vector<std::size_t> rows(taken.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = i;
    }
    return rows;
}

// The rows whose tallies (RowCalibration, RowJudge) still want runs after a first state.
template <typename Tally>
std::vector<std::size_t> StillWanting(const std::vector<Tally>& tallies) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        if (tallies[i].WantsMoreRuns()) {
            rows.push_back(i);
        }
    }
    return rows;
}

int Flag(std::uint16_t af, std::size_t flag) {
    return (af >> kFlagBits[flag]) & 1;
}

std::string StateText(const Trial& trial) {
    return "state " + trial.state.Text();
}

// What z80ex did in one trial, with the watched bytes and the ports it wrote.
struct Reference {
    Run run;
    Sz80Bytes memory;
};

// The parts of a run on which the two emulators can disagree, each with its first difference.
struct Comparison {
    std::string length, effect, ticks;
    std::array<std::string, 6> flags;
};

std::string RegisterDifference(const Registers& expected, const Sz80Step& step) {
    Sz80Registers wanted = Sz80RegistersOf(expected);
    for (const auto& [name, value] : wanted) {
        const auto found = step.registers.find(name);
        const int mask = name == "AF" ? 0xFF00 : 0xFFFF;  // F is judged flag by flag
        if (found == step.registers.end() || ((found->second ^ value) & mask) != 0) {
            return name + " sz80 " +
                   (found == step.registers.end() ? "none" : Hex(found->second, 4)) + ", z80ex " +
                   Hex(value, 4);
        }
    }
    return "";
}

// The first watched byte or written port in which sz80's step differs from z80ex's run.
std::string MemoryOrPortDifference(const Reference& reference, const Sz80Step& step) {
    for (std::size_t i = 0; i < reference.memory.size(); ++i) {
        const auto [address, byte] = reference.memory[i];
        const int shown =
            i < step.memory.size() && step.memory[i].first == address ? step.memory[i].second : -1;
        if (shown != byte) {
            return "the byte at " + Hex(address, 4) + " sz80 " +
                   (shown < 0 ? "none" : Hex(shown, 2)) + ", z80ex " + Hex(byte, 2);
        }
    }
    for (const auto& [port, byte] : reference.run.portWrites) {
        const std::uint16_t lowByte = port & 0xFF;  // sz80 decodes only the low byte
        const auto written =
            std::find_if(step.outputs.begin(), step.outputs.end(),
                         [lowByte](const auto& out) { return out.first == lowByte; });
        if (written == step.outputs.end() || written->second != byte) {
            return "port " + Hex(port & 0xFF, 2) + " written otherwise";
        }
    }
    return "";
}

Comparison Compare(const Reference& reference, const Sz80Step& step) {
    Comparison comparison;
    const Run& run = reference.run;
    if (step.pcAfter != run.after.pc) {
        comparison.length = "PC sz80 " + Hex(step.pcAfter, 4) + ", z80ex " + Hex(run.after.pc, 4);
    }
    comparison.effect = RegisterDifference(run.after, step);
    if (comparison.effect.empty()) {
        comparison.effect = MemoryOrPortDifference(reference, step);
    }
    if (step.ticks != run.tStates) {
        comparison.ticks =
            "sz80 " + std::to_string(step.ticks) + " ticks, z80ex " + std::to_string(run.tStates);
    }
    const auto flags = step.registers.count("AF") ? step.registers.at("AF") : 0;
    for (std::size_t flag = 0; flag < 6; ++flag) {
        if (Flag(flags, flag) != Flag(run.after.af, flag)) {
            comparison.flags[flag] = std::string("sz80 ") + std::to_string(Flag(flags, flag)) +
                                     ", z80ex " + std::to_string(Flag(run.after.af, flag));
        }
    }
    return comparison;
}

void SetInput(Sz80Bytes& inputs, std::uint8_t port, std::uint8_t byte) {
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const auto& input) { return input.first == port; });
    if (found == inputs.end()) {
        inputs.emplace_back(port, byte);
    } else {
        found->second = byte;
    }
}

// Every trial of every row on z80ex; what sz80 reads from a port is what z80ex read there.
std::vector<Reference> RunOnZ80ex(std::vector<Trial>& trials) {
    Z80exMachine machine;
    std::vector<Reference> references;
    for (Trial& trial : trials) {
        Reference reference{machine.Execute(trial.state), {}};
        for (const std::uint16_t address : trial.watched) {
            reference.memory.emplace_back(address, machine.MemoryAfter(address));
        }
        for (const auto& [port, byte] : reference.run.portReads) {
            SetInput(trial.sz80.inputs, static_cast<std::uint8_t>(port), byte);
        }
        for (const auto& [port, byte] : reference.run.portWrites) {
            trial.sz80.watchedOutputs.push_back(static_cast<std::uint8_t>(port));
        }
        references.push_back(std::move(reference));
    }
    return references;
}

// Tallies one row's runs, and adds them to the calibration once they are all in.
class RowCalibration {
public:
    explicit RowCalibration(const Row& row) : row_(row) {}

    void Add(const Trial& trial, const Reference& reference, const Sz80Step& step) {
        if (!step.ran) {
            Note(ran_, "sz80 did not run it: " + step.stop);
            return;
        }
        const Comparison comparison = Compare(reference, step);
        Note(length_, comparison.length, trial);
        Note(effect_, comparison.effect, trial);
        Note(ticks_, comparison.ticks, trial);
        for (std::size_t flag = 0; flag < 6; ++flag) {
            Note(flags_[flag], comparison.flags[flag], trial, kFlagNames[flag]);
        }
    }

    // A row that sz80 did not run in a state is not calibrated, whatever the other states show.
    bool WantsMoreRuns() const { return ran_; }

    // Adds the row to the calibration; returns whether each flag agreed in every run.
    std::array<bool, 6> Conclude(Sz80Calibration& calibration) const {
        calibration.disagreements.insert(calibration.disagreements.end(), notes_.begin(),
                                         notes_.end());
        std::array<bool, 6> agreed{};
        if (!ran_) {
            return agreed;
        }
        ++calibration.rowsRun;
        calibration.lengthsAgree += length_;
        calibration.effectsAgree += effect_;
        calibration.ticksAgree += ticks_;
        std::copy(flags_.begin(), flags_.end(), agreed.begin());
        return agreed;
    }

private:
    void Note(bool& agrees, const std::string& difference, const Trial& trial,
              const std::string& part = "") {
        if (!difference.empty()) {
            Note(agrees, part + (part.empty() ? "" : ": ") + difference + "; " + StateText(trial));
        }
    }
    void Note(bool& agrees, const std::string& difference) {
        if (agrees) {
            agrees = false;
            notes_.push_back(row_.Name() + ": " + difference);
        }
    }

    const Row& row_;
    std::vector<std::string> notes_;  // the first disagreement of each part, in the row's order
    bool ran_ = true, length_ = true, effect_ = true, ticks_ = true;
    std::array<bool, 6> flags_ = {true, true, true, true, true, true};
};

// Runs states [first, last) of the given rows on z80ex and sz80 into their tallies; false when
// sz80 could not be run.
bool CalibrateStates(const std::vector<const Row*>& taken, const std::vector<std::size_t>& rows,
                     std::vector<RowCalibration>& tallies, std::uint64_t seed, int first, int last,
                     const std::filesystem::path& folder) {
    Pass pass = MakePass(taken, rows, seed, first, last);
    const std::vector<Reference> references = RunOnZ80ex(pass.trials);
    if (!RunPassOnSz80(pass, "Z80", folder)) {
        return false;
    }
    for (std::size_t i = 0; i < pass.trials.size(); ++i) {
        tallies[pass.rowOf[i]].Add(pass.trials[i], references[i], pass.steps[i]);
    }
    return true;
}

// Each flag of an operation is trusted when every row of the operation agreed on it in every run.
void TrustFlags(const std::vector<const Row*>& taken, const std::vector<RowCalibration>& tallies,
                Sz80Calibration& calibration) {
    std::map<std::string, std::array<bool, 6>> operationAgrees;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::array<bool, 6> agreed = tallies[i].Conclude(calibration);
        auto [entry, fresh] = operationAgrees.try_emplace(Operation(*taken[i]), agreed);
        for (std::size_t flag = 0; !fresh && flag < 6; ++flag) {
            entry->second[flag] = entry->second[flag] && agreed[flag];
        }
    }
    for (const auto& [operation, agreed] : operationAgrees) {
        for (std::size_t flag = 0; flag < 6; ++flag) {
            if (agreed[flag]) {
                calibration.trustedFlags[flag].insert(operation);
            }
        }
    }
}

}  // namespace

Sz80Calibration CalibrateSz80(const std::vector<Row>& z80Rows, std::uint64_t seed, int statesPerRow,
                              const std::filesystem::path& folder) {
    Sz80Calibration calibration;
    std::vector<const Row*> taken;
    for (const Row& row : z80Rows) {
        if (row.Marker() != '+' && row.FormProblem().empty()) {
            taken.push_back(&row);
        }
    }
    calibration.rows = static_cast<int>(taken.size());
    std::vector<RowCalibration> tallies;
    for (const Row* row : taken) {
        tallies.emplace_back(*row);
    }
    // The first state of every row, then the other states of the rows that sz80 ran in it.
    if (!CalibrateStates(taken, AllOf(taken), tallies, seed, 0, 1, folder) ||
        !CalibrateStates(taken, StillWanting(tallies), tallies, seed, 1, statesPerRow, folder)) {
        calibration.disagreements.push_back("sz80 could not be run");
        return calibration;
    }
    TrustFlags(taken, tallies, calibration);
    return calibration;
}

std::string FlagModel(const std::string& operation) {
    static const std::map<std::string, std::string> kModels = {
        {"TST", "AND"},   {"TSTIO", "AND"}, {"TEST", "AND"},   {"IN0", "IN"},     {"OUT0", "OUT"},
        {"OTIM", "OUTI"}, {"OTDM", "OUTD"}, {"OTIMR", "OTIR"}, {"OTDMR", "OTDR"}, {"LDWS", "INC"},
    };
    const auto found = kModels.find(operation);
    return found == kModels.end() ? "" : found->second;
}

namespace {

// One run of an HD64180 or Z80N row as sz80 saw it, with the machine's parts by name.
struct StepMoment {
    const Trial& trial;
    const Sz80Step& step;

    int Before(const std::string& pair) const {
        return Sz80RegistersOf(trial.state.registers).at(pair);
    }
    // An 8-bit register or (HL) before the step.
    int Byte(const std::string& name) const {
        static const std::map<std::string, std::pair<const char*, int>> kHalves = {
            {"A", {"AF", 8}}, {"B", {"BC", 8}}, {"C", {"BC", 0}}, {"D", {"DE", 8}},
            {"E", {"DE", 0}}, {"H", {"HL", 8}}, {"L", {"HL", 0}}};
        if (name == "(HL)") {
            return trial.state.Memory(static_cast<std::uint16_t>(Before("HL")));
        }
        const auto& [pair, shift] = kHalves.at(name);
        return (Before(pair) >> shift) & 0xFF;
    }
    int Memory(int address) const {
        return trial.state.Memory(static_cast<std::uint16_t>(address));
    }
    int Input(int port) const {
        const auto& inputs = trial.sz80.inputs;
        const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const auto& input) {
            return input.first == (port & 0xFF);
        });
        return found == inputs.end() ? 0 : found->second;
    }
    // The operand bytes in order (n, n n, d).
    // 00 for an operand that the opcode does not have (a planted fault of the opcode).
    int Operand(std::size_t index) const {
        return index < trial.operands.size() ? trial.operands[index] : 0;
    }
};

// What a row leaves behind: the registers as they must read after the step (F aside), the
// bytes it writes and the ports it writes. Starts as "nothing changes".
struct Outcome {
    Sz80Registers registers;
    std::map<std::uint16_t, int> writes;
    std::map<std::uint8_t, int> outputs;

    void SetHigh(const std::string& pair, int value) {
        registers[pair] =
            static_cast<std::uint16_t>((registers[pair] & 0xFF) | (value & 0xFF) << 8);
    }
    void SetLow(const std::string& pair, int value) {
        registers[pair] = static_cast<std::uint16_t>((registers[pair] & 0xFF00) | (value & 0xFF));
    }
    void Set(const std::string& name, int value) {
        static const std::map<std::string, std::pair<const char*, bool>> kHalves = {
            {"A", {"AF", true}},  {"B", {"BC", true}}, {"C", {"BC", false}}, {"D", {"DE", true}},
            {"E", {"DE", false}}, {"H", {"HL", true}}, {"L", {"HL", false}}};
        const auto found = kHalves.find(name);
        if (found == kHalves.end()) {
            registers[name] = static_cast<std::uint16_t>(value);
        } else if (found->second.second) {
            SetHigh(found->second.first, value);
        } else {
            SetLow(found->second.first, value);
        }
    }
    void Add(const std::string& pair, int delta) {
        registers[pair] = static_cast<std::uint16_t>(registers[pair] + delta);
    }
};

using Effect = std::function<void(const StepMoment&, const std::vector<std::string>&, Outcome&)>;

// A block move of the Z80N: copies the byte unless it equals A, then steps the pointers.
Effect BlockMove(int hlStep, bool pattern) {
    return [hlStep, pattern](const StepMoment& at, const auto&, Outcome& out) {
        const int source =
            pattern ? (at.Before("HL") & 0xFFF8) | (at.Before("DE") & 7) : at.Before("HL");
        if (at.Memory(source) != at.Byte("A")) {
            out.writes[static_cast<std::uint16_t>(at.Before("DE"))] = at.Memory(source);
        }
        out.Add("HL", hlStep);
        out.Add("DE", 1);
        out.Add("BC", -1);
    };
}

Effect OutputAndStep(int step, bool countsB) {
    return [step, countsB](const StepMoment& at, const auto&, Outcome& out) {
        out.outputs[static_cast<std::uint8_t>(at.Byte("C"))] = at.Byte("(HL)");
        out.Add("HL", step);
        if (countsB) {
            out.SetLow("BC", at.Byte("C") + step);
            out.SetHigh("BC", at.Byte("B") - 1);
        }
    };
}

Effect ShiftDe(const std::function<int(int de, int count)>& shift, int countMask) {
    return [shift, countMask](const StepMoment& at, const auto&, Outcome& out) {
        out.registers["DE"] =
            static_cast<std::uint16_t>(shift(at.Before("DE"), at.Byte("B") & countMask));
    };
}

Effect AddToPair(bool immediate) {
    return [immediate](const StepMoment& at, const auto& operands, Outcome& out) {
        out.Add(operands[0], immediate ? at.Operand(0) | at.Operand(1) << 8 : at.Byte("A"));
    };
}

const Effect kNothing = [](const StepMoment&, const auto&, Outcome&) {};

void Multiply(const StepMoment& at, const std::vector<std::string>& operands, Outcome& out) {
    const int pair = at.Before(operands[0]);
    out.registers[operands[0]] = static_cast<std::uint16_t>((pair >> 8) * (pair & 0xFF));
}

void MirrorA(const StepMoment& at, const std::vector<std::string>&, Outcome& out) {
    int mirrored = 0;
    for (int bit = 0; bit < 8; ++bit) {
        mirrored |= ((at.Byte("A") >> bit) & 1) << (7 - bit);
    }
    out.Set("A", mirrored);
}

// Pushes a word: the Z80N's PUSH nn (whose opcode holds it high byte first), the eZ80's PEA.
void Push(int word, const StepMoment& at, Outcome& out) {
    const int sp = at.Before("SP") - 2;
    out.Add("SP", -2);
    out.writes[static_cast<std::uint16_t>(sp)] = word & 0xFF;
    out.writes[static_cast<std::uint16_t>(sp + 1)] = (word >> 8) & 0xFF;
}

// IX or IY of "IX+d" plus the displacement, as LEA and PEA take it.
int IndexPlusDisplacement(const StepMoment& at, const std::string& operand) {
    return at.Before(operand.substr(0, 2)) + static_cast<std::int8_t>(at.Operand(0));
}

// What the HD64180's operations (which the eZ80 has too) and the eZ80's own do.
std::map<std::string, Effect> Hd64180AndEz80Effects() {
    return {
        {"MLT", Multiply},
        {"TST", kNothing},
        {"TSTIO", kNothing},
        {"IN0",
         [](const StepMoment& at, const auto& operands, Outcome& out) {
             if (operands[0] != "F") {
                 out.Set(operands[0], at.Input(at.Operand(0)));
             }
         }},
        {"OUT0",
         [](const StepMoment& at, const auto& operands, Outcome& out) {
             out.outputs[static_cast<std::uint8_t>(at.Operand(0))] = at.Byte(operands[1]);
         }},
        {"OTIM", OutputAndStep(1, true)},
        {"OTIMR", OutputAndStep(1, true)},
        {"OTDM", OutputAndStep(-1, true)},
        {"OTDMR", OutputAndStep(-1, true)},
        {"LEA",
         [](const StepMoment& at, const auto& operands, Outcome& out) {
             out.registers[operands[0]] =
                 static_cast<std::uint16_t>(IndexPlusDisplacement(at, operands[1]));
         }},
        {"PEA", [](const StepMoment& at, const auto& operands,
                   Outcome& out) { Push(IndexPlusDisplacement(at, operands[0]), at, out); }},
    };
}

// What the Z80N's operations do.
std::map<std::string, Effect> Z80nEffects() {
    return {
        {"TEST", kNothing},
        {"OUTINB", OutputAndStep(1, false)},
        {"SWAPNIB",
         [](const StepMoment& at, const auto&, Outcome& out) {
             out.Set("A", (at.Byte("A") << 4 | at.Byte("A") >> 4) & 0xFF);
         }},
        {"MIRROR", MirrorA},
        {"BSLA", ShiftDe([](int de, int n) { return de << n; }, 31)},
        {"BSRA", ShiftDe([](int de, int n) { return static_cast<std::int16_t>(de) >> n; }, 31)},
        {"BSRL", ShiftDe([](int de, int n) { return de >> n; }, 31)},
        {"BSRF", ShiftDe([](int de, int n) { return ~(~de >> n); }, 31)},
        {"BRLC", ShiftDe([](int de, int n) { return de << n | de >> (16 - n); }, 15)},
        {"MUL",
         [](const StepMoment& at, const auto&, Outcome& out) {
             out.registers["DE"] = static_cast<std::uint16_t>(at.Byte("D") * at.Byte("E"));
         }},
        {"ADD", [](const StepMoment& at, const auto& operands,
                   Outcome& out) { AddToPair(operands[1] == "nn")(at, operands, out); }},
        {"PUSH", [](const StepMoment& at, const auto&,
                    Outcome& out) { Push(at.Operand(0) << 8 | at.Operand(1), at, out); }},
        {"LDIX", BlockMove(1, false)},
        {"LDIRX", BlockMove(1, false)},
        {"LDDX", BlockMove(-1, false)},
        {"LDDRX", BlockMove(-1, false)},
        {"LDPIRX", BlockMove(0, true)},
        {"LDWS",
         [](const StepMoment& at, const auto&, Outcome& out) {
             out.writes[static_cast<std::uint16_t>(at.Before("DE"))] = at.Byte("(HL)");
             out.SetLow("HL", at.Byte("L") + 1);
             out.SetHigh("DE", at.Byte("D") + 1);
         }},
    };
}

// What each HD64180, eZ80 and Z80N operation does, by operation word; the operands as the
// mnemonic writes them. Rows whose operation is missing are checked for their length and flags
// only.
const std::map<std::string, Effect>& Effects() {
    static const std::map<std::string, Effect> kEffects = [] {
        std::map<std::string, Effect> effects = Hd64180AndEz80Effects();
        effects.merge(Z80nEffects());
        return effects;
    }();
    return kEffects;
}

std::vector<std::string> Operands(const Row& row) {
    const std::string bare = row.Bare();
    std::vector<std::string> operands;
    if (const std::size_t blank = bare.find(' '); blank != std::string::npos) {
        std::istringstream text(bare.substr(blank + 1));
        for (std::string operand; std::getline(text, operand, ',');) {
            operands.push_back(operand);
        }
    }
    return operands;
}

// The first register (F aside) that sz80's step leaves otherwise than the outcome says.
std::string RegistersDifference(const Outcome& expected, const Sz80Step& step) {
    for (const auto& [name, value] : expected.registers) {
        const auto found = step.registers.find(name);
        const int mask = name == "AF" ? 0xFF00 : 0xFFFF;
        if (found == step.registers.end() || ((found->second ^ value) & mask)) {
            return name + " " + (found == step.registers.end() ? "none" : Hex(found->second, 4)) +
                   ", expected " + Hex(value, 4);
        }
    }
    return "";
}

// The first watched byte or port that sz80's step leaves otherwise than the outcome says.
std::string MemoryOrOutputsDifference(const Outcome& expected, const StepMoment& at) {
    for (const auto& [address, byte] : at.step.memory) {
        const auto written = expected.writes.find(address);
        const int wantedByte =
            written == expected.writes.end() ? at.Memory(address) : written->second;
        if (byte != wantedByte) {
            return "the byte at " + Hex(address, 4) + " " + Hex(byte, 2) + ", expected " +
                   Hex(wantedByte, 2);
        }
    }
    for (const auto& [port, byte] : expected.outputs) {
        const auto out = std::find_if(at.step.outputs.begin(), at.step.outputs.end(),
                                      [wanted = port](const auto& o) { return o.first == wanted; });
        if (out == at.step.outputs.end() || out->second != byte) {
            return "port " + Hex(port, 2) + " not written with " + Hex(byte, 2);
        }
    }
    return "";
}

// The first difference between the outcome that the row's operation predicts and sz80's run.
std::string EffectDifference(const Row& row, const StepMoment& at, const Sz80Judging& judging) {
    const auto effect = Effects().find(Operation(row));
    if (effect == Effects().end() ||
        (!judging.effectsOf.empty() && judging.effectsOf.count(effect->first) == 0)) {
        return "";
    }
    Outcome expected{Sz80RegistersOf(at.trial.state.registers), {}, {}};
    effect->second(at, Operands(row), expected);
    const std::string difference = RegistersDifference(expected, at.step);
    return difference.empty() ? MemoryOrOutputsDifference(expected, at) : difference;
}

// The operations whose PC after the step is not the next instruction's, whatever their length.
bool MovesPcElsewhere(const std::string& operation) {
    static const std::set<std::string> kJumps = {"JP",   "JR",   "DJNZ", "CALL", "RET",
                                                 "RETI", "RETN", "RST",  "HALT"};
    return kJumps.count(operation.substr(0, operation.find('.'))) == 1;
}

// sz80's disassembly of the instruction at PC, which `pc` prints after its warnings:
// "0x0300  ? 52          LD     D,D", where "?" says that sz80 does not know the bytes for code.
// Returns how many bytes it decodes and the word after them, or 0 and empty when it printed none.
std::pair<std::size_t, std::string> DisassemblyAtPc(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line) && line.rfind("pc ", 0) != 0) {
    }
    while (std::getline(lines, line) && line.rfind("Warning", 0) == 0) {
    }
    if (line.rfind("0x", 0) != 0) {
        return {0, ""};
    }
    std::istringstream words(line);
    std::string word;
    words >> word;  // the address
    // sz80 prints the bytes in lower case and the mnemonic in upper case.
    const auto lowerHex = [](char c) { return std::isxdigit(c) && !std::isupper(c); };
    std::size_t decoded = 0;
    while (words >> word &&
           (word == "?" || (word.size() == 2 && lowerHex(word[0]) && lowerHex(word[1])))) {
        decoded += word != "?";
    }
    return {decoded, word};
}

// Why sz80 cannot judge a row from one of its runs, or empty.
std::string Unjudgeable(const Row& row, const Sz80Step& step) {
    if (!step.ran) {
        return "sz80 does not run it";
    }
    const auto [decoded, mnemonic] = DisassemblyAtPc(step.report);
    if (mnemonic.rfind("UNKNOWN", 0) == 0) {
        return "sz80's disassembler calls it unknown";
    }
    if (decoded > 0 && decoded < row.OpcodeBytes().size()) {
        return "sz80 decodes only its first " + std::to_string(decoded) + " byte(s), as " +
               mnemonic;
    }
    return "";
}

// Checks one row's runs: length, effect, and the flags that the calibration trusts.
class RowJudge {
public:
    RowJudge(const Row& row, const Sz80Calibration& calibration, const Sz80Judging& judging)
        : row_(row), calibration_(calibration), judging_(judging) {}

    void Add(const Trial& trial, const Sz80Step& step) {
        if (!WantsMoreRuns() || SetAsideIfUnjudgeable(step)) {
            return;
        }
        if (!step.ran) {
            FailOnce("run", "sz80 does not run it: " + step.stop);
            return;
        }
        CheckLength(trial, step);
        if (const std::string difference = EffectDifference(row_, {trial, step}, judging_);
            !difference.empty()) {
            FailOnce("effect", "effect: " + difference + "; " + StateText(trial));
        }
        TallyFlags(trial, step);
    }

    // False once a run has shown that sz80 cannot judge the row (and the check was told to list
    // such rows rather than fail them).
    bool WantsMoreRuns() const { return judging_.notJudged == nullptr || unjudged_.empty(); }

    std::vector<std::string> Conclude() {
        if (!unjudged_.empty()) {
            return {};
        }
        std::string model = FlagModel(Operation(row_));
        if (model.empty() && judging_.operationsModelTheirOwnFlags) {
            model = Operation(row_);
        }
        for (std::size_t flag = 0; flag < 6 && !model.empty() && row_.flags.size() == 6; ++flag) {
            if (calibration_.trustedFlags[flag].count(model) && FlagLetterWrong(flag)) {
                failures_.push_back(row_.Name() + ": flags " + row_.flags + ", " +
                                    kFlagNames[flag] + " '" + row_.flags[flag] +
                                    "': sz80 (trusted for " + model + ") " +
                                    (changed_[flag] ? "changes it" : "never changes it"));
            }
        }
        return std::move(failures_);
    }

private:
    bool SetAsideIfUnjudgeable(const Sz80Step& step) {
        if (judging_.notJudged == nullptr) {
            return false;
        }
        unjudged_ = Unjudgeable(row_, step);
        if (!unjudged_.empty()) {
            judging_.notJudged->push_back(row_.Name() + ": " + unjudged_);
        }
        return !unjudged_.empty();
    }

    void CheckLength(const Trial& trial, const Sz80Step& step) {
        const std::uint16_t pc = trial.state.registers.pc;
        if (!MovesPcElsewhere(Operation(row_)) &&
            step.pcAfter != static_cast<std::uint16_t>(pc + row_.bytes)) {
            FailOnce("bytes", "bytes " + std::to_string(row_.bytes) + ": PC moved " +
                                  std::to_string(static_cast<std::uint16_t>(step.pcAfter - pc)) +
                                  "; " + StateText(trial));
        }
    }

    void TallyFlags(const Trial& trial, const Sz80Step& step) {
        const int before = trial.state.registers.af;
        const int after = step.registers.count("AF") ? step.registers.at("AF") : 0;
        for (std::size_t flag = 0; flag < 6; ++flag) {
            changed_[flag] |= Flag(after, flag) != Flag(before, flag);
            ones_[flag] |= Flag(after, flag) == 1;
            zeros_[flag] |= Flag(after, flag) == 0;
        }
    }

    // Whether the runs contradict the row's letter for the flag.
    bool FlagLetterWrong(std::size_t flag) const {
        const char letter = row_.flags[flag];
        return (letter == '-' && changed_[flag]) || (letter == '0' && ones_[flag]) ||
               (letter == '1' && zeros_[flag]) ||
               (std::string("*PV").find(letter) != std::string::npos && !changed_[flag]);
    }

    void FailOnce(const std::string& key, const std::string& text) {
        if (reported_.insert(key).second) {
            failures_.push_back(row_.Name() + ": " + text);
        }
    }

    const Row& row_;
    const Sz80Calibration& calibration_;
    const Sz80Judging& judging_;
    std::string unjudged_;  // why sz80 cannot judge the row, once a run has shown it
    std::set<std::string> reported_;
    std::vector<std::string> failures_;
    std::array<bool, 6> changed_{}, ones_{}, zeros_{};
};

// The rows of the kinds asked for, and a failure for each whose cells the check cannot read.
std::vector<const Row*> RowsOfKinds(const std::vector<Row>& rows, const std::string& kinds,
                                    std::vector<std::string>& failures) {
    std::vector<const Row*> taken;
    for (const Row& row : rows) {
        if (kinds.find(RowKind(row)) == std::string::npos) {
            continue;
        }
        if (const std::string problem = row.FormProblem(); !problem.empty()) {
            failures.push_back(row.Name() + ": " + problem);
        } else {
            taken.push_back(&row);
        }
    }
    return taken;
}

// Runs states [first, last) of the given rows on sz80 into their judges; false when sz80 could
// not be run.
bool JudgeStates(const std::vector<const Row*>& taken, const std::vector<std::size_t>& rows,
                 std::vector<RowJudge>& judges, std::uint64_t seed, int first, int last,
                 const std::string& cpuType, const std::filesystem::path& folder) {
    Pass pass = MakePass(taken, rows, seed, first, last);
    for (Trial& trial : pass.trials) {
        trial.sz80.watchedOutputs = PortsOf(trial);
    }
    if (!RunPassOnSz80(pass, cpuType, folder)) {
        return false;
    }
    for (std::size_t i = 0; i < pass.trials.size(); ++i) {
        judges[pass.rowOf[i]].Add(pass.trials[i], pass.steps[i]);
    }
    return true;
}

}  // namespace

std::vector<std::string> CheckRowsOnSz80(const std::vector<Row>& rows, const std::string& kinds,
                                         const std::string& cpuType,
                                         const Sz80Calibration& calibration, std::uint64_t seed,
                                         int statesPerRow, const std::filesystem::path& folder,
                                         const Sz80Judging& judging) {
    std::vector<std::string> failures;
    const std::vector<const Row*> taken = RowsOfKinds(rows, kinds, failures);
    std::vector<RowJudge> judges;
    for (const Row* row : taken) {
        judges.emplace_back(*row, calibration, judging);
    }
    // The first state of every row shows whether sz80 can judge it; only the rows it can judge
    // need the other states.
    if (!JudgeStates(taken, AllOf(taken), judges, seed, 0, 1, cpuType, folder) ||
        !JudgeStates(taken, StillWanting(judges), judges, seed, 1, statesPerRow, cpuType, folder)) {
        failures.push_back("sz80 -t " + cpuType + " could not be run");
        return failures;
    }
    for (RowJudge& judge : judges) {
        const std::vector<std::string> found = judge.Conclude();
        failures.insert(failures.end(), found.begin(), found.end());
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
