#include "shared/z80ex_machine.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

namespace kestrine::catalogue_checks {

namespace {

// Port reads draw from keys of their own, apart from memory addresses.
constexpr std::uint64_t kPortKeys = 1ULL << 32;

const Bytes::value_type* Find(const Bytes& bytes, std::uint16_t address) {
    const auto last = std::find_if(bytes.rbegin(), bytes.rend(),
                                   [&](const auto& entry) { return entry.first == address; });
    return last == bytes.rend() ? nullptr : &*last;
}

Z80EX_BYTE OnMemoryRead(Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* machine) {
    return static_cast<Z80exMachine*>(machine)->ReadMemory(address, m1 != 0);
}
void OnMemoryWrite(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* machine) {
    static_cast<Z80exMachine*>(machine)->WriteMemory(address, value);
}
Z80EX_BYTE OnPortRead(Z80EX_CONTEXT*, Z80EX_WORD port, void* machine) {
    return static_cast<Z80exMachine*>(machine)->ReadPort(port);
}
void OnPortWrite(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* machine) {
    static_cast<Z80exMachine*>(machine)->WritePort(port, value);
}
Z80EX_BYTE OnInterruptVector(Z80EX_CONTEXT*, void*) {
    return 0xFF;
}

void SetRegisters(Z80EX_CONTEXT* cpu, const Registers& r) {
    const std::array<std::pair<Z80_REG_T, int>, 17> values = {{
        {regAF, r.af},
        {regBC, r.bc},
        {regDE, r.de},
        {regHL, r.hl},
        {regAF_, r.af2},
        {regBC_, r.bc2},
        {regDE_, r.de2},
        {regHL_, r.hl2},
        {regIX, r.ix},
        {regIY, r.iy},
        {regSP, r.sp},
        {regPC, r.pc},
        {regI, r.i},
        {regR, r.r},
        {regIM, r.im},
        {regIFF1, r.iff1},
        {regIFF2, r.iff2},
    }};
    for (const auto& [reg, value] : values) {
        z80ex_set_reg(cpu, reg, static_cast<Z80EX_WORD>(value));
    }
    // R's bit 7 is kept apart from the counting bits.
    z80ex_set_reg(cpu, regR7, r.r & 0x80);
}

Registers GetRegisters(Z80EX_CONTEXT* cpu) {
    auto get = [cpu](Z80_REG_T reg) { return z80ex_get_reg(cpu, reg); };
    Registers r;
    r.af = get(regAF), r.bc = get(regBC), r.de = get(regDE), r.hl = get(regHL);
    r.af2 = get(regAF_), r.bc2 = get(regBC_), r.de2 = get(regDE_), r.hl2 = get(regHL_);
    r.ix = get(regIX), r.iy = get(regIY), r.sp = get(regSP), r.pc = get(regPC);
    r.i = static_cast<std::uint8_t>(get(regI));
    r.r = static_cast<std::uint8_t>((get(regR) & 0x7F) | (get(regR7) & 0x80));
    r.im = static_cast<std::uint8_t>(get(regIM));
    r.iff1 = get(regIFF1) != 0, r.iff2 = get(regIFF2) != 0;
    return r;
}

}  // namespace

std::uint64_t Mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

std::uint8_t SeededByte(std::uint64_t seed, std::uint64_t key) {
    const std::uint64_t bits = Mix(seed ^ Mix(key));
    const std::array<std::uint8_t, 4> edges = {0x00, 0x7F, 0x80, 0xFF};
    return (bits >> 8) % 8 == 0 ? edges[(bits >> 16) % 4] : static_cast<std::uint8_t>(bits);
}

std::uint16_t SeededWord(std::uint64_t seed, std::uint64_t key) {
    return static_cast<std::uint16_t>(SeededByte(seed, key) << 8 | SeededByte(seed, key + 1));
}

Registers SeededRegisterPairs(std::uint64_t seed) {
    Registers r;
    std::uint64_t key = 0;
    for (std::uint16_t* pair :
         {&r.af, &r.bc, &r.de, &r.hl, &r.af2, &r.bc2, &r.de2, &r.hl2, &r.ix, &r.iy}) {
        *pair = SeededWord(seed, key);
        key += 2;
    }
    return r;
}

int OpcodeFetchLength(const BusCycle& fetch) {
    constexpr std::uint8_t kDjnz = 0x10;
    return fetch.value == kDjnz && fetch.tState == 0 ? 5 : 4;
}

std::string Registers::Text() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X PC=%04X "
                  "AF'=%04X BC'=%04X DE'=%04X HL'=%04X I=%02X R=%02X IM=%d IFF1=%d IFF2=%d",
                  af, bc, de, hl, ix, iy, sp, pc, af2, bc2, de2, hl2, i, r, im, iff1, iff2);
    return text;
}

std::uint8_t MachineState::Memory(std::uint16_t address) const {
    const auto* set = Find(memory, address);
    return set ? set->second : SeededByte(seed, address);
}

std::string MachineState::Text() const {
    char text[32];
    std::snprintf(text, sizeof text, " memory seed %016llX", static_cast<unsigned long long>(seed));
    return registers.Text() + text;
}

Z80exMachine::Z80exMachine()
    : cpu_(z80ex_create(OnMemoryRead, this, OnMemoryWrite, this, OnPortRead, this, OnPortWrite,
                        this, OnInterruptVector, this)) {}

Z80exMachine::~Z80exMachine() {
    z80ex_destroy(cpu_);
}

Run Z80exMachine::Execute(const MachineState& state) {
    state_ = &state;
    earlierWrites_.clear();
    run_ = Run{};
    if (waitStates_) {
        waitStates_->StartInstruction();
    }
    // A reset ends a HALT of the previous run and drops a half-read prefix.
    z80ex_reset(cpu_);
    SetRegisters(cpu_, state.registers);
    return FinishRun();
}

Run Z80exMachine::Continue(const Bytes& patches) {
    earlierWrites_.insert(earlierWrites_.end(), run_.writes.begin(), run_.writes.end());
    earlierWrites_.insert(earlierWrites_.end(), patches.begin(), patches.end());
    run_ = Run{};
    if (waitStates_) {
        waitStates_->StartInstruction();
    }
    return FinishRun();
}

// Steps to the end of the instruction at PC: prefixes are steps of their own, and four steps are
// more than any instruction takes.
Run Z80exMachine::FinishRun() {
    for (int step = 0; step < 4; ++step) {
        run_.tStates += z80ex_step(cpu_);
        if (z80ex_last_op_type(cpu_) == 0) {
            break;
        }
    }
    run_.halted = z80ex_doing_halt(cpu_) != 0;
    run_.after = GetRegisters(cpu_);
    return run_;
}

bool Z80exMachine::AcceptInterrupt(Registers& after) {
    const bool accepted = z80ex_int(cpu_) > 0;
    after = GetRegisters(cpu_);
    return accepted;
}

std::uint8_t Z80exMachine::MemoryAfter(std::uint16_t address) const {
    const auto* written = Find(run_.writes, address);
    if (!written) {
        written = Find(earlierWrites_, address);
    }
    return written ? written->second : state_->Memory(address);
}

std::uint8_t Z80exMachine::ReadMemory(std::uint16_t address, bool m1) {
    run_.m1Fetches += m1;
    const std::uint8_t value = MemoryAfter(address);
    AddWaitStates(m1 ? BusCycleKind::OpcodeFetch : BusCycleKind::MemoryRead, address, value);
    return value;
}

void Z80exMachine::WriteMemory(std::uint16_t address, std::uint8_t value) {
    run_.writes.emplace_back(address, value);
    AddWaitStates(BusCycleKind::MemoryWrite, address, value);
}

std::uint8_t Z80exMachine::ReadPort(std::uint16_t port) {
    const std::uint8_t value =
        SeededByte(state_->seed, kPortKeys + port + (run_.portReads.size() << 16));
    run_.portReads.emplace_back(port, value);
    AddWaitStates(BusCycleKind::PortRead, port, value);
    return value;
}

void Z80exMachine::WritePort(std::uint16_t port, std::uint8_t value) {
    run_.portWrites.emplace_back(port, value);
    AddWaitStates(BusCycleKind::PortWrite, port, value);
}

// z80ex counts the wait states into the step's T-states and delays everything after them. It
// reads an instruction's bytes after the opcode by advancing PC past them, untimed, and every
// other memory operand at a T-state it waits for; a read whose address is just behind PC is the
// former (a check that relies on it keeps data addresses away from the instruction).
void Z80exMachine::AddWaitStates(BusCycleKind kind, std::uint16_t address, std::uint8_t value) {
    if (!waitStates_) {
        return;
    }
    const bool operandRead = kind == BusCycleKind::MemoryRead &&
                             z80ex_get_reg(cpu_, regPC) == static_cast<std::uint16_t>(address + 1);
    const int waits = waitStates_->WaitStates(
        {kind, run_.tStates + z80ex_op_tstate(cpu_), value, address, operandRead});
    if (waits > 0) {
        z80ex_w_states(cpu_, static_cast<unsigned>(waits));
        run_.waitStates += waits;
    }
}

}  // namespace kestrine::catalogue_checks
