#include "sm83/mgba_sm83.h"

extern "C" {
#include <mgba/internal/sm83/decoder.h>
#include <mgba/internal/sm83/sm83.h>
}

#include <climits>
#include <cstddef>

namespace kestrine::catalogue_checks {
namespace {

// The core calls back with itself only; the component it takes as its master leads back to the
// bus, which holds the component first.
struct Bus {
    mCPUComponent component{};
    std::array<std::uint8_t, 65536>* memory = nullptr;
    Sm83Run* run = nullptr;
};

Bus& BusOf(SM83Core* cpu) {
    return *reinterpret_cast<Bus*>(cpu->master);
}

std::uint8_t ProgramRead(SM83Core* cpu, std::uint16_t address) {
    ++BusOf(cpu).run->programBytesRead;
    return (*BusOf(cpu).memory)[address];
}

std::uint8_t DataRead(SM83Core* cpu, std::uint16_t address) {
    return (*BusOf(cpu).memory)[address];
}

void DataWrite(SM83Core* cpu, std::uint16_t address, std::int8_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    (*BusOf(cpu).memory)[address] = byte;
    BusOf(cpu).run->writes.push_back({address, byte});
}

int NoSegment(SM83Core*, std::uint16_t) {
    return 0;
}

// With no active region the core reads every byte through the callbacks above.
void NoActiveRegion(SM83Core*, std::uint16_t) {}

void Nothing(SM83Core*) {}

void SwitchInterrupts(SM83Core* cpu, bool enable) {
    BusOf(cpu).run->interruptSwitches.push_back(enable);
}

std::uint16_t NoVector(SM83Core*) {
    return 0;
}

void Halt(SM83Core* cpu) {
    ++BusOf(cpu).run->halts;
}

void Stop(SM83Core* cpu) {
    ++BusOf(cpu).run->stops;
}

void Illegal(SM83Core* cpu) {
    ++BusOf(cpu).run->illegal;
}

void NoInit(void*, mCPUComponent*) {}

Sm83Registers RegistersOf(const SM83Core& core) {
    return {core.a, core.f.packed, core.b, core.c,  core.d,
            core.e, core.h,        core.l, core.sp, core.pc};
}

void SetRegisters(SM83Core& core, const Sm83Registers& registers) {
    core.a = registers.a;
    core.f.packed = registers.f;
    core.b = registers.b;
    core.c = registers.c;
    core.d = registers.d;
    core.e = registers.e;
    core.h = registers.h;
    core.l = registers.l;
    core.sp = registers.sp;
    core.pc = registers.pc;
}

// An instruction longer than this has run away (a HALT that the core keeps repeating).
constexpr int kMostMCycles = 16;

}  // namespace

Sm83Run RunOneSm83Instruction(const Sm83Registers& registers,
                              std::array<std::uint8_t, 65536>& memory) {
    Sm83Run run;
    Bus bus;
    bus.component.init = NoInit;
    bus.memory = &memory;
    bus.run = &run;
    SM83Core core{};
    core.memory = {ProgramRead, DataRead, DataWrite, NoSegment, nullptr, 0, 0, NoActiveRegion};
    core.irqh = {Nothing, Nothing, SwitchInterrupts, NoVector, Halt, Stop, Illegal};
    SM83SetComponents(&core, &bus.component, 0, nullptr);
    SM83Init(&core);
    SM83Reset(&core);
    // No event is ever due, so the core never hands over to an interrupt controller.
    core.nextEvent = INT_MAX;
    SetRegisters(core, registers);
    run.before = RegistersOf(core);
    // One tick is one M-cycle; the instruction ends when the core is about to fetch again.
    do {
        SM83Tick(&core);
        ++run.mCycles;
    } while (core.executionState != SM83_CORE_FETCH && run.mCycles < kMostMCycles);
    run.after = RegistersOf(core);
    return run;
}

Sm83Decoded DecodeWithMgba(const std::vector<std::uint8_t>& bytes) {
    SM83InstructionInfo info{};
    Sm83Decoded decoded;
    // As mGBA's debugger reads an instruction: one byte, and as many more as each byte asks for.
    for (std::size_t remaining = 1;
         remaining > 0 && decoded.length < static_cast<int>(bytes.size()); --remaining) {
        remaining += SM83Decode(bytes[static_cast<std::size_t>(decoded.length)], &info);
        ++decoded.length;
    }
    char text[64] = {};
    SM83Disassemble(&info, 0, text, sizeof text);
    decoded.text = text;
    return decoded;
}

}  // namespace kestrine::catalogue_checks
