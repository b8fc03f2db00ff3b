#include "r800/r800_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "r800/openmsx_r800.h"
#include "shared/flag_record.h"
#include "shared/row_states.h"
#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

constexpr std::uint16_t kStart = 0x8082;  // the instruction; the NOPs before it at 8080

// An address for data, a stack or a jump target that stays clear of the code's page, of page 0's
// R800 start and of FFFFh, the sub-slot register, which a write would turn into a slot change;
// and at least 4 bytes from a 256-byte boundary, which no word access or stack push then
// crosses (a crossing costs the R800 a clock that the catalogue's counts leave out).
std::uint16_t SafeAddress(std::uint16_t word) {
    std::uint16_t address = static_cast<std::uint16_t>(0x0200 + word % 0xF600);
    if (address >= 0x7E00 && address < 0x8300) {
        address = static_cast<std::uint16_t>(address + 0x0500);
    }
    return static_cast<std::uint16_t>((address & 0xFF00) | (4 + (address & 0xFF) % 0xF8));
}

// A port that no device of the bench answers to: not the slot select (A8h-ABh), the S1990 and
// the timer (E4h-E7h) or the mapper (FCh-FFh). Inputs read the E6h timer instead, whose bytes
// change from run to run.
std::uint8_t OutputPort(std::uint8_t port) {
    const bool device =
        (port >= 0xA8 && port <= 0xAB) || (port >= 0xE4 && port <= 0xE7) || port >= 0xFC;
    return device ? static_cast<std::uint8_t>(port ^ 0x10) : port;
}

bool Reads(const std::string& operation) {
    static const std::set<std::string> kInputs = {"IN", "INI", "INIR", "IND", "INDR"};
    return kInputs.contains(operation);
}

bool IsIo(const std::string& operation) {
    static const std::set<std::string> kOutputs = {"OUT", "OUTI", "OTIR", "OUTD", "OTDR"};
    return Reads(operation) || kOutputs.contains(operation);
}

std::optional<int> RegisterValue(const std::string& name, const Registers& r) {
    const std::map<std::string, int> values = {
        {"A", r.af >> 8},    {"B", r.bc >> 8},   {"C", r.bc & 0xFF},   {"D", r.de >> 8},
        {"E", r.de & 0xFF},  {"H", r.hl >> 8},   {"L", r.hl & 0xFF},   {"BC", r.bc},
        {"DE", r.de},        {"HL", r.hl},       {"SP", r.sp},         {"IX", r.ix},
        {"IY", r.iy},        {"IXH", r.ix >> 8}, {"IXL", r.ix & 0xFF}, {"IYH", r.iy >> 8},
        {"IYL", r.iy & 0xFF}};
    const auto value = values.find(name);
    return value == values.end() ? std::nullopt : std::optional<int>(value->second);
}

// One seeded run of a row: the case for openMSX and what the check needs to read its run.
struct PlacedCase {
    R800Case run;
    std::uint8_t byteAtHl = 0;
    std::uint16_t indexed = 0;  // IX+d or IY+d
};

std::uint8_t Byte(std::uint64_t seed, std::uint64_t key) {
    return SeededByte(seed, key);
}

// The registers of a state: every pointer a safe address, C a port that the instruction may use,
// and B = 1 or BC = 1 in a quarter of the states each, so that DJNZ falls through and the block
// instructions end.
Registers SeededRegisters(const Instruction& instruction, std::uint64_t seed) {
    Registers r = SeededRegisterPairs(seed);
    r.hl = SafeAddress(r.hl), r.de = SafeAddress(r.de), r.sp = SafeAddress(SeededWord(seed, 26));
    r.ix = SafeAddress(r.ix), r.iy = SafeAddress(r.iy);
    r.i = Byte(seed, 20), r.r = Byte(seed, 21), r.im = Byte(seed, 22) % 3;
    r.iff1 = Byte(seed, 23) & 1, r.iff2 = Byte(seed, 24) & 1;
    r.pc = kStart;
    const std::uint8_t port =
        Reads(instruction.operation) ? 0xE6 | (Byte(seed, 27) & 1) : OutputPort(r.bc & 0xFF);
    // BC is an address too (LD A,(BC)): its high byte stays off the code's page.
    const std::uint8_t high = static_cast<std::uint8_t>(r.bc >> 8);
    r.bc = static_cast<std::uint16_t>((high == (kStart >> 8) ? high ^ 0x40 : high) << 8 | port);
    if (seed % 4 == 1) {
        r.bc = static_cast<std::uint16_t>(0x0100 | port);
    } else if (seed % 4 == 2) {
        r.bc = 1;
    }
    return r;
}

// The instruction's bytes with its placeholders filled: nn the safe `word`, the port of IN and
// OUT as for C, e a jump of 8 to 56 bytes either way (its target stays in the code's page, clear
// of its bytes), d any displacement, which `displacement` receives.
std::vector<std::uint8_t> OperandsFilled(const Instruction& instruction, std::uint64_t seed,
                                         std::uint16_t word, std::int8_t& displacement) {
    std::vector<std::uint8_t> code;
    const std::vector<std::string>& tokens = instruction.tokens;
    const std::string& operation = instruction.operation;
    bool lowByteDone = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        std::uint8_t byte = Byte(seed, 40 + i);
        if (token == "n" && i + 1 < tokens.size() && tokens[i + 1] == "n") {
            byte = static_cast<std::uint8_t>(word);
            lowByteDone = true;
        } else if (token == "n" && lowByteDone) {
            byte = static_cast<std::uint8_t>(word >> 8);
        } else if (token == "n" && (operation == "IN" || operation == "OUT")) {
            byte = operation == "IN" ? 0xE6 | (byte & 1) : OutputPort(byte);
        } else if (token == "e") {
            const int distance = 8 + byte % 49;
            byte = static_cast<std::uint8_t>(Byte(seed, 50) & 1 ? distance : -distance);
        } else if (token == "d") {
            displacement = static_cast<std::int8_t>(byte);
        } else if (token.size() == 2) {
            byte = static_cast<std::uint8_t>(std::stoi(token, nullptr, 16));
        }
        code.push_back(byte);
    }
    return code;
}

PlacedCase Place(const Instruction& instruction, std::uint64_t seed) {
    PlacedCase placed;
    Registers& r = placed.run.registers;
    r = SeededRegisters(instruction, seed);
    const std::uint16_t word = SafeAddress(SeededWord(seed, 30));
    std::int8_t displacement = 0;
    placed.run.code = OperandsFilled(instruction, seed, word, displacement);
    const bool usesIy = instruction.tokens[0] == "FD";
    placed.indexed = static_cast<std::uint16_t>((usesIy ? r.iy : r.ix) + displacement);
    // Data where the instruction may read it, a safe return address on top of the stack, and
    // the byte at (HL), equal to A in a quarter of the states so that CPIR and CPDR find it.
    Bytes& memory = placed.run.memory;
    const auto at = [](int address) { return static_cast<std::uint16_t>(address); };
    for (const std::uint16_t address :
         {at(r.hl + 1), r.de, r.bc, placed.indexed, word, at(word + 1), at(r.sp - 2), at(r.sp - 1),
          at(r.sp + 2), at(r.sp + 3)}) {
        if (address >= 0x0100 && (address >> 8) != (kStart >> 8) && address < 0xFF00) {
            memory.emplace_back(address, Byte(seed, 60 + memory.size()));
        }
    }
    const std::uint16_t target = SafeAddress(SeededWord(seed, 80));
    memory.emplace_back(r.sp, static_cast<std::uint8_t>(target));
    memory.emplace_back(at(r.sp + 1), static_cast<std::uint8_t>(target >> 8));
    placed.byteAtHl = seed % 4 == 3 ? static_cast<std::uint8_t>(r.af >> 8) : Byte(seed, 90);
    memory.emplace_back(r.hl, placed.byteAtHl);
    placed.run.watched = {r.hl, placed.indexed};
    placed.run.startsOnOddClock = seed & 8;
    return placed;
}

class RowJudge {
public:
    explicit RowJudge(const Row& row) : row_(row), instruction_(InstructionOf(row)) {}

    const Instruction& instruction() const { return instruction_; }
    const std::array<FlagConstancy, 6>& flags() const { return flags_; }
    std::vector<std::string>& failures() { return failures_; }

    void Judge(const PlacedCase& placed, const R800Run& run) {
        const Registers& before = placed.run.registers;
        const bool taken = run.after.pc != static_cast<std::uint16_t>(kStart + row_.bytes) ||
                           run.after.sp != before.sp;
        JudgeClocks(placed, run, taken);
        // A row of one count that jumps lands elsewhere in each run; the others move by their
        // length.
        if (!taken || (!instruction_.TwoOutcomes() && run.after.sp == before.sp)) {
            offsets_.insert(static_cast<std::uint16_t>(run.after.pc - kStart));
        }
        if (!(taken && run.after.pc == kStart)) {
            RecordFlags(placed, run);
        }
        JudgeEffect(placed, run);
    }

    void Conclude() {
        if (instruction_.TwoOutcomes() && (outcomeRuns_[0] == 0 || outcomeRuns_[1] == 0)) {
            Fail("cyc " + row_.cyc,
                 outcomeRuns_[0] == 0 ? "no run jumped or repeated" : "no run fell through");
        }
        for (int outcome = 0; outcome < 2; ++outcome) {
            if (outcomeRuns_[outcome] > 0 && timedRuns_[outcome] == 0) {
                Fail("cyc " + row_.cyc, "every run met a refresh");
            } else if (timedRuns_[outcome] > 0) {
                JudgeOutcome(outcome,
                             outcome == 0 ? instruction_.cycles : instruction_.otherCycles);
            }
        }
        if (IsIo(instruction_.operation) && !fullIoCount_ && failures_.empty()) {
            Fail("cyc " + row_.cyc, "every run took one clock less, the aligned count");
        }
        if (!instruction_.TwoOutcomes() && offsets_.size() == 1 &&
            *offsets_.begin() != row_.bytes) {
            Fail("bytes " + std::to_string(row_.bytes),
                 "PC moved " + std::to_string(*offsets_.begin()) + " in every run");
        }
    }

private:
    void Fail(const std::string& column, const std::string& text) {
        if (reported_.insert(column + text.substr(0, 40)).second) {
            failures_.push_back(row_.Name() + ": " + column + ": " + text);
        }
    }

    int OpcodeFetches() const {
        const std::string& first = instruction_.tokens[0];
        return first == "CB" || first == "ED" || first == "DD" || first == "FD" ? 2 : 1;
    }

    void JudgeClocks(const PlacedCase& placed, const R800Run& run, bool taken) {
        const std::string& operation = instruction_.operation;
        const int outcome = taken || !instruction_.TwoOutcomes() ? 0 : 1;
        ++outcomeRuns_[outcome];
        // A CALL or RST stalls the next instruction one clock unless that is a RET or a
        // one-byte POP; the NOP after it pays that clock.
        const bool stalls = operation == "RST" || (operation == "CALL" && taken);
        const int measured = run.clocksWithNextNop - 1 - (stalls ? 1 : 0);
        // A refresh steps R once more and takes about 26 clocks (LD R,A sets R itself); one
        // right after the NOP before the instruction forces a page break on its first fetch.
        const bool refreshed =
            run.leadClocks > 1 || (operation == "LD" && instruction_.operands[0] == "R"
                                       ? measured >= 20
                                       : run.refreshSteps > OpcodeFetches() + 1);
        if (refreshed) {
            return;
        }
        ++timedRuns_[outcome];
        fewest_[outcome] = std::min(fewest_[outcome], measured);
        most_[outcome] = std::max(most_[outcome], measured);
        if (measured == fewest_[outcome]) {
            fewestState_[outcome] = placed.run.registers.Text();
        }
    }

    // Every run of an outcome takes its count; an I/O row takes it where the port access starts
    // on an odd clock and one less where on an even one, and some run of the row (of either
    // outcome) must show the count itself.
    void JudgeOutcome(int outcome, int expected) {
        const bool io = IsIo(instruction_.operation);
        const int fewest = fewest_[outcome], most = most_[outcome];
        const bool fits = io ? fewest >= expected - 1 && most <= expected
                             : fewest == expected && most == expected;
        fullIoCount_ = fullIoCount_ || (io && most == expected);
        if (!fits) {
            const std::string what = !instruction_.TwoOutcomes() ? "the runs"
                                     : outcome == 0 ? "the runs that jumped or repeated"
                                                    : "the runs that fell through";
            Fail("cyc " + row_.cyc, what + " took " + std::to_string(fewest) +
                                        (most != fewest ? " to " + std::to_string(most) : "") +
                                        " clocks; state " + fewestState_[outcome]);
        }
    }

    void RecordFlags(const PlacedCase& placed, const R800Run& run) {
        for (std::size_t flag = 0; flag < 6; ++flag) {
            const auto state = [&] { return placed.run.registers.Text(); };
            flags_[flag].Take(FlagOf(placed.run.registers.af, flag), FlagOf(run.after.af, flag),
                              state);
        }
    }

    // The register that an indexed rotate, shift, RES or SET names after (IX+d) or (IY+d), which
    // receives a copy of the result: its value after the run, or nothing for another row.
    std::optional<int> RegisterCopy(const Registers& after) const {
        const auto& operands = instruction_.operands;
        const bool indexedBitTable =
            instruction_.tokens.size() == 4 && instruction_.tokens[1] == "CB";
        if (!indexedBitTable || operands.size() < 2 ||
            !operands[operands.size() - 2].starts_with("(I")) {
            return std::nullopt;
        }
        return RegisterValue(operands.back(), after);
    }

    // The effects that the R800's rows state in words where it differs from a Z80, and those of
    // its multiplier.
    void JudgeEffect(const PlacedCase& placed, const R800Run& run) {
        const Registers& before = placed.run.registers;
        const Registers& after = run.after;
        const std::string& operation = instruction_.operation;
        const auto& operands = instruction_.operands;
        std::string broken;
        if (operation == "MULUB") {
            const int product = (before.af >> 8) * *RegisterValue(operands[1], before);
            if (after.hl != product) {
                broken = "HL is " + Hex(after.hl, 4) + ", not A times " + operands[1];
            }
        } else if (operation == "MULUW") {
            const std::uint32_t product =
                static_cast<std::uint32_t>(before.hl) * *RegisterValue(operands[1], before);
            if ((static_cast<std::uint32_t>(after.de) << 16 | after.hl) != product) {
                broken = "DE:HL is not HL times " + operands[1];
            }
        } else if (operation == "SLL" && instruction_.tokens[0] == "CB") {
            const bool memory = operands[0] == "(HL)";
            const int value = memory ? placed.byteAtHl : *RegisterValue(operands[0], before);
            const int result = memory ? run.watched[0] : *RegisterValue(operands[0], after);
            if (result != ((value << 1) & 0xFF)) {
                broken = "it shifts " + Hex(value) + " into " + Hex(result) + ", not as SLA";
            }
        } else if (operation == "SLL") {
            Registers unchanged = after;
            unchanged.af = static_cast<std::uint16_t>((after.af & 0xFF00) | (before.af & 0xFF));
            unchanged.pc = before.pc, unchanged.r = before.r;
            const auto written =
                std::find_if(placed.run.memory.rbegin(), placed.run.memory.rend(),
                             [&placed](const auto& set) { return set.first == placed.indexed; });
            if (unchanged != before ||
                (written != placed.run.memory.rend() && run.watched[1] != written->second)) {
                broken = "it writes a register or memory";
            } else if (FlagOf(after.af, 0) != before.af >> 15) {
                broken = "the carry is not bit 7 of A";
            }
        } else if (const std::optional<int> copy = RegisterCopy(after);
                   copy && *copy != run.watched[1]) {
            broken = operands.back() + " is " + Hex(*copy) + ", not a copy of the result " +
                     Hex(run.watched[1]);
        } else if (operation == "NEG" && (after.af >> 8) != ((0x100 - (before.af >> 8)) & 0xFF)) {
            broken = "A is not negated";
        } else if ((operation == "RETN" || operation == "RETI") && after.iff1 != before.iff2) {
            broken = "IFF1 does not take IFF2";
        } else if (operation == "IM" &&
                   operands != std::vector<std::string>{std::to_string(after.im)}) {
            broken = "it selects mode " + std::to_string(after.im);
        }
        if (!broken.empty()) {
            Fail("effect", broken + "; state " + before.Text() + ", after " + after.Text());
        }
    }

    const Row& row_;
    Instruction instruction_;
    std::array<FlagConstancy, 6> flags_;
    std::vector<std::string> failures_;
    std::set<std::string> reported_;
    std::array<int, 2> outcomeRuns_{}, timedRuns_{};
    std::array<int, 2> fewest_{999, 999}, most_{};
    bool fullIoCount_ = false;
    std::array<std::string, 2> fewestState_;
    std::set<int> offsets_;
};

// The operation and the flag letters: rows that share them set the flags alike, and together
// show a changing letter change where one row's fixed operands keep it constant (XOR A).
std::string Family(const RowJudge& judge) {
    return judge.instruction().operation + " " + judge.instruction().row->flags;
}

void JudgeFlags(std::vector<RowJudge>& judges, std::vector<std::string>& failures) {
    std::map<std::string, std::array<bool, 6>> familyChanged;
    for (const RowJudge& judge : judges) {
        auto& changed = familyChanged[Family(judge)];
        for (std::size_t flag = 0; flag < 6; ++flag) {
            changed[flag] = changed[flag] || !judge.flags()[flag].kept;
        }
    }
    for (RowJudge& judge : judges) {
        const Row& row = *judge.instruction().row;
        for (std::size_t flag = 0; flag < 6 && row.flags.size() == 6; ++flag) {
            const FlagConstancy& record = judge.flags()[flag];
            const char letter = row.flags[flag];
            std::string wrong = record.Contradiction(letter);
            if (std::string_view("*VPI").find(letter) != std::string_view::npos && record.kept &&
                !familyChanged[Family(judge)][flag]) {
                wrong = "no run of a row of " + Family(judge) + " changes it";
            }
            if (!wrong.empty()) {
                failures.push_back(row.Name() + ": flags " + row.flags + ", " + kFlagNames[flag] +
                                   " '" + letter + "': " + wrong);
            }
        }
    }
}

}  // namespace

std::vector<std::string> CheckRowsOnOpenMsxR800(const std::vector<Row>& rows, std::uint64_t seed,
                                                int statesPerRow,
                                                const std::filesystem::path& benchFolder,
                                                const std::filesystem::path& workFolder) {
    std::vector<std::string> failures;
    std::vector<RowJudge> judges;
    std::vector<PlacedCase> placed;
    std::vector<std::size_t> judgeOfCase;
    for (const Row& row : rows) {
        if (const std::string problem = row.FormProblem(); !problem.empty()) {
            failures.push_back(row.Name() + ": " + problem);
            continue;
        }
        if (row.Bare() == "HALT") {
            continue;  // it waits for an interrupt, which the bench never raises
        }
        judges.emplace_back(row);
        for (int number = 0; number < statesPerRow; ++number) {
            placed.push_back(Place(judges.back().instruction(),
                                   StateSeed(Mix(seed ^ TextSeed(row.opcode)), number)));
            judgeOfCase.push_back(judges.size() - 1);
        }
    }
    std::vector<R800Case> cases;
    for (const PlacedCase& p : placed) {
        cases.push_back(p.run);
    }
    const std::vector<R800Run> runs = RunOnOpenMsxR800(cases, benchFolder, workFolder);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        judges[judgeOfCase[i]].Judge(placed[i], runs[i]);
    }
    for (RowJudge& judge : judges) {
        judge.Conclude();
        failures.insert(failures.end(), judge.failures().begin(), judge.failures().end());
    }
    JudgeFlags(judges, failures);
    return failures;
}

}  // namespace kestrine::catalogue_checks
