#include "sm83/sm83_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "shared/row_states.h"
#include "shared/text.h"
#include "sm83/mgba_sm83.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr int kRunsPerRow = 256;
constexpr int kMemoryImages = 8;
using Memory = std::array<std::uint8_t, 65536>;

// Z, N, H and C: their bits in F and their places in the flags cell (C N P H Z S).
struct Flag {
    char name;
    int bit;
    std::size_t place;
};
constexpr Flag kFlags[] = {{'Z', 7, 4}, {'N', 6, 1}, {'H', 5, 3}, {'C', 4, 0}};
constexpr std::size_t kAbsentPlaces[] = {2, 5};  // P/V and S

// A random byte, one in eight an edge value, so that zero results and carries come up.
std::uint8_t DrawByte(std::mt19937_64& random) {
    const std::uint64_t draw = random();
    static constexpr std::uint8_t kEdges[] = {0x00, 0x7F, 0x80, 0xFF};
    return (draw & 7) == 0 ? kEdges[(draw >> 3) & 3] : static_cast<std::uint8_t>(draw >> 8);
}

const std::vector<Memory>& MemoryImages() {
    static const std::vector<Memory> images = [] {
        std::mt19937_64 random(0x5837);
        std::vector<Memory> drawn(kMemoryImages);
        for (Memory& image : drawn) {
            std::generate(image.begin(), image.end(), [&random] { return DrawByte(random); });
        }
        return drawn;
    }();
    return images;
}

// The condition of a conditional jump, call or return ("NZ" of JR NZ,e), or empty.
std::string ConditionOf(const Mnemonic& mnemonic) {
    static const std::set<std::string> kConditions = {"NZ", "Z", "NC", "C"};
    static const std::set<std::string> kBranches = {"JR", "JP", "CALL", "RET"};
    if (kBranches.count(mnemonic.operation) == 1 && !mnemonic.operands.empty() &&
        kConditions.count(mnemonic.operands.front()) == 1) {
        return mnemonic.operands.front();
    }
    return {};
}

bool Holds(const std::string& condition, std::uint8_t f) {
    const bool zero = f & 0x80, carry = f & 0x10;
    return condition == "NZ" ? !zero : condition == "Z" ? zero : condition == "NC" ? !carry : carry;
}

// The mnemonic that a row spells: its own, or the one its description names first ("Another
// spelling of LD [HL+],A. ...").
std::string MainMnemonic(const Row& row) {
    static const std::string kSpelling = "Another spelling of ";
    if (!row.description.starts_with(kSpelling)) {
        return row.Bare();
    }
    const std::size_t end = row.description.find(". ", kSpelling.size());
    return row.description.substr(kSpelling.size(), end - kSpelling.size());
}

bool Branches(const Mnemonic& mnemonic) {
    static const std::set<std::string> kBranches = {"JR", "JP", "CALL", "RET", "RETI", "RST"};
    return kBranches.count(mnemonic.operation) == 1;
}

// One run of a row: the state, the instruction placed at PC with its operands filled.
struct Placed {
    Sm83Registers registers;
    Memory memory;
    std::vector<std::uint8_t> code;
    int image = 0;

    std::uint16_t Next() const { return static_cast<std::uint16_t>(registers.pc + code.size()); }
    std::string Describe() const {
        const Sm83Registers& r = registers;
        return "state AF=" + Hex(r.a) + Hex(r.f) + " BC=" + Hex(r.b) + Hex(r.c) +
               " DE=" + Hex(r.d) + Hex(r.e) + " HL=" + Hex(r.h) + Hex(r.l) + " SP=" + Hex(r.sp, 4) +
               " PC=" + Hex(r.pc, 4) + " code " + CodeText() + " memory image " +
               std::to_string(image);
    }
    std::string CodeText() const {
        std::string text;
        for (const std::uint8_t byte : code) {
            text += (text.empty() ? "" : " ") + Hex(byte);
        }
        return text;
    }
};

std::unique_ptr<Placed> Place(const Row& row, std::mt19937_64& random, int run) {
    auto placed = std::make_unique<Placed>();
    placed->image = run % kMemoryImages;
    placed->memory = MemoryImages()[static_cast<std::size_t>(placed->image)];
    Sm83Registers& r = placed->registers;
    for (std::uint8_t* byte : {&r.a, &r.b, &r.c, &r.d, &r.e, &r.h, &r.l}) {
        *byte = DrawByte(random);
    }
    r.f = static_cast<std::uint8_t>(random() & 0xF0);  // bits 3 to 0 of F are always 0
    r.sp = static_cast<std::uint16_t>(random());
    // Clear of the top of memory, so that the instruction's bytes never wrap around.
    r.pc = static_cast<std::uint16_t>(0x0100 + random() % 0xFE00);
    for (const std::string& token : row.OpcodeTokens()) {
        placed->code.push_back(token.size() == 2
                                   ? static_cast<std::uint8_t>(std::stoi(token, nullptr, 16))
                                   : DrawByte(random));
    }
    for (std::size_t i = 0; i < placed->code.size(); ++i) {
        placed->memory[r.pc + i] = placed->code[i];
    }
    return placed;
}

// What the runs of one row showed of one flag.
struct Sm83FlagRecord {
    bool changed = false, seenSet = false, seenReset = false;
};

// What one run shows of the effects that a row's mnemonic names.
struct Effect {
    const Placed& placed;
    const Memory& before;
    const Sm83Run& result;

    const Sm83Registers& Before() const { return placed.registers; }
    const Sm83Registers& After() const { return result.after; }
    int Byte(std::size_t index) const { return placed.code.at(index); }
    std::uint16_t Word() const { return static_cast<std::uint16_t>(Byte(1) | Byte(2) << 8); }
    std::uint16_t Offset(int base) const {
        return static_cast<std::uint16_t>(base + static_cast<std::int8_t>(Byte(1)));
    }
    std::uint16_t Stacked(unsigned address) const {
        return static_cast<std::uint16_t>(before[address & 0xFFFF] | before[(address + 1) & 0xFFFF]
                                                                         << 8);
    }
    bool Wrote(const std::vector<std::pair<unsigned, int>>& expected) const {
        return expected.size() == result.writes.size() &&
               std::equal(expected.begin(), expected.end(), result.writes.begin(),
                          [](const std::pair<unsigned, int>& e, const Sm83Write& w) {
                              return (e.first & 0xFFFF) == w.address &&
                                     (e.second & 0xFF) == w.value;
                          });
    }
    // A push of `word`: the high byte to SP-1 first, then the low byte to SP-2.
    bool Pushed(unsigned word) const {
        const unsigned sp = Before().sp;
        return Wrote({{sp - 1, static_cast<int>(word >> 8)}, {sp - 2, static_cast<int>(word)}}) &&
               After().sp == static_cast<std::uint16_t>(sp - 2);
    }
    bool Popped(unsigned word) const {
        return word == Stacked(Before().sp) &&
               After().sp == static_cast<std::uint16_t>(Before().sp + 2);
    }
};

bool SameRegisters(const Sm83Registers& a, const Sm83Registers& b) {
    return a.a == b.a && a.f == b.f && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e &&
           a.h == b.h && a.l == b.l && a.sp == b.sp && a.pc == b.pc;
}

std::uint16_t PairNamed(const Sm83Registers& r, const std::string& name) {
    const auto pair = [](int high, int low) { return static_cast<std::uint16_t>(high << 8 | low); };
    return name == "BC"   ? pair(r.b, r.c)
           : name == "DE" ? pair(r.d, r.e)
           : name == "HL" ? r.Hl()
                          : pair(r.a, r.f);
}

// The effects of the SM83's own loads and stack arithmetic and of every branch and stack
// instruction, as their descriptions state them; true for the rows that name none of these.
bool EffectHolds(const Mnemonic& mnemonic, const Placed& placed, const Memory& before,
                 const Sm83Run& result, bool taken) {
    const Effect run{placed, before, result};
    const Sm83Registers& r = run.Before();
    const Sm83Registers& after = run.After();
    const std::string& op = mnemonic.operation;
    const std::string bare = JoinMnemonic(op, mnemonic.operands);
    const std::string last = mnemonic.operands.empty() ? "" : mnemonic.operands.back();
    const auto u16 = [](int value) { return static_cast<std::uint16_t>(value); };
    if (bare == "LD [nn],SP") {
        return run.Wrote({{run.Word(), r.sp}, {run.Word() + 1u, r.sp >> 8}});
    }
    if (bare == "LDH [n],A" || bare == "LDH [C],A") {
        return run.Wrote({{0xFF00u | (bare == "LDH [n],A" ? run.Byte(1) : r.c), r.a}});
    }
    if (bare == "LDH A,[n]" || bare == "LDH A,[C]") {
        return after.a == before[0xFF00u | (bare == "LDH A,[n]" ? run.Byte(1) : r.c)];
    }
    if (bare == "LD [HL+],A" || bare == "LD [HL-],A") {
        return run.Wrote({{r.Hl(), r.a}}) && after.Hl() == u16(r.Hl() + (bare[6] == '+' ? 1 : -1));
    }
    if (bare == "LD A,[HL+]" || bare == "LD A,[HL-]") {
        return after.a == before[r.Hl()] && after.Hl() == u16(r.Hl() + (bare[8] == '+' ? 1 : -1));
    }
    if (bare == "LD HL,SP+e") {
        return after.Hl() == run.Offset(r.sp) && after.sp == r.sp;
    }
    if (bare == "ADD SP,e") {
        return after.sp == run.Offset(r.sp);
    }
    if (!taken && (op == "JR" || op == "JP" || op == "CALL" || op == "RET")) {
        return result.writes.empty() && after.sp == r.sp;  // fell through
    }
    if (op == "JR") {
        return after.pc == run.Offset(placed.Next());
    }
    if (op == "JP") {
        return after.pc == (last == "HL" ? r.Hl() : run.Word());
    }
    if (op == "CALL") {
        return after.pc == run.Word() && run.Pushed(placed.Next());
    }
    if (op == "RST") {
        return after.pc == std::stoi(last.substr(1), nullptr, 16) && run.Pushed(placed.Next());
    }
    if (op == "RET" || op == "RETI") {
        return run.Popped(after.pc);
    }
    if (op == "PUSH") {
        return run.Pushed(PairNamed(r, last));
    }
    if (op == "POP") {
        const unsigned popped = run.Stacked(r.sp) & (last == "AF" ? 0xFFF0 : 0xFFFF);
        return run.Popped(run.Stacked(r.sp)) && PairNamed(after, last) == popped;
    }
    return true;
}

class RowCheck {
public:
    RowCheck(const Row& row, std::vector<std::string>& failures)
        : row_(row), mnemonic_(SplitMnemonic(MainMnemonic(row))), failures_(failures) {
        condition_ = ConditionOf(mnemonic_);
        counts_ = row.CycleCounts();
    }

    void Run(std::uint64_t seed) {
        if (CheckForm()) {
            std::mt19937_64 random(seed ^ TextSeed(row_.opcode));
            for (int run = 0; run < kRunsPerRow && failed_.size() < 4; ++run) {
                const std::unique_ptr<Placed> placed = Place(row_, random, run);
                const Memory before = placed->memory;
                const Sm83Run result = RunOneSm83Instruction(placed->registers, placed->memory);
                CheckRun(*placed, before, result);
            }
            CheckOutcomesOccurred();
        }
    }

    // What the runs showed of Z, N, H and C, in the order of kFlags: for the allowance of a row
    // whose fixed operands make a flag constant.
    const std::array<Sm83FlagRecord, 4>& Records() const { return records_; }

private:
    bool CheckForm() {
        for (const std::size_t place : kAbsentPlaces) {
            if (row_.flags.size() == 6 && row_.flags[place] != '#') {
                Fail("flags " + row_.flags, std::string("the SM83 has no ") +
                                                (place == 2 ? "P/V" : "S") +
                                                " flag: its place must hold #");
            }
        }
        if (row_.flags.size() != 6) {
            Fail("flags " + row_.flags, "not six characters");
            return false;
        }
        if (counts_.size() != (condition_.empty() ? 1u : 2u)) {
            Fail("cyc " + row_.cyc, condition_.empty() ? "one count expected"
                                                       : "a taken and a not-taken count expected");
            return false;
        }
        return true;
    }

    void CheckRun(const Placed& placed, const Memory& before, const Sm83Run& result) {
        const bool unused = row_.Marker() == '/';
        const bool taken =
            Branches(mnemonic_) && (condition_.empty() || Holds(condition_, placed.registers.f));
        const int expected = taken || condition_.empty() ? counts_.front() : counts_.back();
        tookBranch_ |= taken;
        fellThrough_ |= !taken;
        if (result.programBytesRead != row_.bytes) {
            Fail("bytes " + std::to_string(row_.bytes),
                 "the core read " + std::to_string(result.programBytesRead) + " bytes at PC; " +
                     placed.Describe());
        }
        if (!taken && result.after.pc != placed.Next()) {
            Fail("bytes " + std::to_string(row_.bytes), "PC went to " + Hex(result.after.pc, 4) +
                                                            ", not to the next instruction; " +
                                                            placed.Describe());
        }
        if (result.mCycles != expected) {
            Fail("cyc " + row_.cyc,
                 std::string("a run that ") + (taken ? "took the branch" : "did not branch") +
                     " took " + std::to_string(result.mCycles) + " M-cycles; " + placed.Describe());
        }
        CheckHooks(result, unused, placed);
        RecordFlags(placed, result);
        CheckEffect(placed, before, result, taken);
    }

    void CheckHooks(const Sm83Run& result, bool unused, const Placed& placed) {
        const std::string& op = mnemonic_.operation;
        const std::vector<bool> switches = op == "EI" || op == "RETI" ? std::vector<bool>{true}
                                           : op == "DI"               ? std::vector<bool>{false}
                                                                      : std::vector<bool>{};
        if (result.interruptSwitches != switches) {
            Fail("effect", std::to_string(result.interruptSwitches.size()) +
                               " calls that switch IME, " +
                               (switches.empty()   ? "none expected"
                                : switches.front() ? "one that sets it expected"
                                                   : "one that resets it expected") +
                               "; " + placed.Describe());
        }
        if (result.halts != (op == "HALT") || result.stops != (op == "STOP")) {
            Fail("effect", "halts " + std::to_string(result.halts) + ", stops " +
                               std::to_string(result.stops) + "; " + placed.Describe());
        }
        if (result.illegal != unused) {
            Fail("effect", unused ? "the core ran it as an instruction; " + placed.Describe()
                                  : "the core met it as an unused opcode; " + placed.Describe());
        }
        Sm83Registers afterButPc = result.after;
        afterButPc.pc = placed.registers.pc;
        if (unused && (!result.writes.empty() || !SameRegisters(afterButPc, placed.registers))) {
            Fail("effect", "an unused byte that wrote memory or changed a register but PC; " +
                               placed.Describe());
        }
    }

    void RecordFlags(const Placed& placed, const Sm83Run& result) {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint8_t mask = static_cast<std::uint8_t>(1 << kFlags[i].bit);
            const bool was = placed.registers.f & mask, is = result.after.f & mask;
            records_[i].changed |= was != is;
            records_[i].seenSet |= is;
            records_[i].seenReset |= !is;
            const char letter = row_.flags[kFlags[i].place];
            if ((letter == '-' && was != is) || (letter == '0' && is) || (letter == '1' && !is)) {
                Fail("flags " + row_.flags, std::string(1, kFlags[i].name) + " '" + letter +
                                                "': a run left it " + (is ? "1" : "0") +
                                                " (it was " + (was ? "1" : "0") + "); " +
                                                placed.Describe());
            }
        }
        if (result.after.f & 0x0F) {
            Fail("flags " + row_.flags,
                 "bits 3 to 0 of F became " + Hex(result.after.f) + "; " + placed.Describe());
        }
    }

    void CheckEffect(const Placed& placed, const Memory& before, const Sm83Run& result,
                     bool taken) {
        if (!EffectHolds(mnemonic_, placed, before, result, taken)) {
            Fail("effect",
                 "the core did otherwise than the description says; " + placed.Describe());
        }
    }

    void CheckOutcomesOccurred() {
        if (!condition_.empty() && !(tookBranch_ && fellThrough_)) {
            Fail("cyc " + row_.cyc, "the runs did not show both outcomes");
        }
    }

    void Fail(const std::string& cell, const std::string& text) {
        // One failure for each cell: the first run that contradicts it.
        if (failed_.insert(cell).second) {
            failures_.push_back(row_.Name() + ": " + cell + ": " + text);
        }
    }

    const Row& row_;
    Mnemonic mnemonic_;
    std::string condition_;
    std::vector<int> counts_;
    std::vector<std::string>& failures_;
    std::set<std::string> failed_;
    std::array<Sm83FlagRecord, 4> records_{};
    bool tookBranch_ = false, fellThrough_ = false;
};

bool ShowsChange(const Sm83FlagRecord& record) {
    return record.changed && record.seenSet && record.seenReset;
}

}  // namespace

std::vector<std::string> CheckRowsOnMgba(const std::vector<Row>& rows, std::uint64_t seed) {
    std::vector<std::string> failures;
    // A `*` that no run showed changing stands when a row of the same operation with the same
    // letter shows it (SUB A,A always sets Z, as SUB A,B may); by operation, place and letter.
    std::map<std::pair<std::string, std::size_t>, bool> familyShows;
    std::vector<std::pair<const Row*, std::array<Sm83FlagRecord, 4>>> records;
    for (const Row& row : rows) {
        const std::string problem = row.FormProblem();
        if (!problem.empty()) {
            failures.push_back(row.Name() + ": " + problem);
            continue;
        }
        RowCheck check(row, failures);
        check.Run(seed);
        records.emplace_back(&row, check.Records());
        for (std::size_t i = 0; i < 4; ++i) {
            if (row.flags.size() == 6 && row.flags[kFlags[i].place] == '*') {
                familyShows[{SplitMnemonic(row.Bare()).operation, i}] |=
                    ShowsChange(check.Records()[i]);
            }
        }
    }
    for (const auto& [row, flagRecords] : records) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (row->flags.size() != 6 || row->flags[kFlags[i].place] != '*' ||
                ShowsChange(flagRecords[i])) {
                continue;
            }
            if (!familyShows[{SplitMnemonic(row->Bare()).operation, i}]) {
                failures.push_back(row->Name() + ": flags " + row->flags + ": " +
                                   std::string(1, kFlags[i].name) + " '*': all " +
                                   std::to_string(kRunsPerRow) + " runs show it " +
                                   (flagRecords[i].changed ? "constant" : "never changed"));
            }
        }
    }
    return failures;
}

std::vector<std::string> CheckLengthsWithMgbaDecoder(const std::vector<Row>& rows) {
    std::vector<std::string> failures;
    for (const Row& row : rows) {
        std::vector<std::uint8_t> bytes;
        for (const std::string& token : row.OpcodeTokens()) {
            bytes.push_back(token.size() == 2
                                ? static_cast<std::uint8_t>(std::stoi(token, nullptr, 16))
                                : 0x12);
        }
        bytes.resize(bytes.size() + 3, 0x00);  // the decoder may ask for more than the row has
        const Sm83Decoded decoded = DecodeWithMgba(bytes);
        if (decoded.length != row.bytes) {
            failures.push_back(row.Name() + ": bytes " + std::to_string(row.bytes) +
                               ": mGBA's decoder reads " + std::to_string(decoded.length) + " (\"" +
                               decoded.text + "\")");
        }
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
