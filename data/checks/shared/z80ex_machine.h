#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct _z80_cpu_context;

namespace kestrine::catalogue_checks {

struct Registers {
    std::uint16_t af = 0, bc = 0, de = 0, hl = 0;
    std::uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;  // the alternate set
    std::uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
    std::uint8_t i = 0, r = 0, im = 0;
    bool iff1 = false, iff2 = false;

    bool operator==(const Registers&) const = default;
    // "AF=1234 BC=... IFF1=1 IFF2=0 IM=2", the way a failure shows a state.
    std::string Text() const;
};

using Bytes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;  // address (or port), byte

// A machine state: the registers, and memory and ports that read as a function of a seed
// except for the bytes set here (the instruction, forced values).
struct MachineState {
    Registers registers;
    std::uint64_t seed = 0;
    Bytes memory;

    std::uint8_t Memory(std::uint16_t address) const;
    std::string Text() const;  // the registers and the seed
};

// One bus cycle as z80ex reports it to a callback.
enum class BusCycleKind { OpcodeFetch, MemoryRead, MemoryWrite, PortRead, PortWrite };
struct BusCycle {
    BusCycleKind kind;
    // The T-state of the instruction at which z80ex made the call, counting its prefixes' steps
    // and the wait states added so far.
    int tState;
    std::uint8_t value;         // the byte read or written
    std::uint16_t address = 0;  // the memory address or the port
    // A read of one of the instruction's own bytes after its opcode fetches (n, nn, d, e, the
    // last byte of DD CB d op), which z80ex makes without counting T-states: tState is where its
    // count stood, at or before the start of the bus cycle.
    bool operandRead = false;
};

// How many T-states an opcode fetch lasts: 4, but 5 for DJNZ's (Zilog's manual: "5, 3, 5"),
// whose displacement is read after that fifth one. Only an instruction's first fetch is DJNZ: 10
// behind CB is RL B.
int OpcodeFetchLength(const BusCycle& fetch);

// A machine's circuitry that holds the Z80's /WAIT line: the wait states it adds to each bus
// cycle of an instruction.
class WaitStateSource {
public:
    virtual ~WaitStateSource() = default;
    virtual void StartInstruction() = 0;
    virtual int WaitStates(const BusCycle& cycle) = 0;
};

// What one instruction did.
struct Run {
    int tStates = 0;     // wait states from a WaitStateSource included
    int waitStates = 0;  // those wait states alone
    int m1Fetches = 0;   // reads with M1 active: opcode and prefix fetches
    bool halted = false;
    Registers after;
    Bytes writes;      // memory writes in order
    Bytes portReads;   // port, byte read
    Bytes portWrites;  // port, byte written
};

// Debian's z80ex, driven one whole instruction at a time over a MachineState. Memory that the
// state does not set reads as a seeded pseudo-random byte, with the edge values 00, 7F, 80 and
// FF more often than chance; so does every port, anew at each read.
class Z80exMachine {
public:
    Z80exMachine();
    ~Z80exMachine();
    Z80exMachine(const Z80exMachine&) = delete;
    Z80exMachine& operator=(const Z80exMachine&) = delete;

    // Runs the instruction at the state's PC: the prefixes and the opcode, to its end (one round
    // of a repeating instruction).
    Run Execute(const MachineState& state);

    // Runs the next instruction from where the last Execute or Continue left the processor, over
    // the memory those runs left, with `patches` written over it first (a probe put at PC).
    Run Continue(const Bytes& patches = {});

    // Raises a maskable interrupt where the last run ended: whether the processor accepted it, and
    // its registers once it has (F as the acceptance leaves it).
    bool AcceptInterrupt(Registers& after);

    // Wait states that a machine adds to every later Execute; nullptr for none.
    void SetWaitStateSource(WaitStateSource* source) { waitStates_ = source; }

    // The byte at an address after the last Execute or Continue.
    std::uint8_t MemoryAfter(std::uint16_t address) const;

    // Called by z80ex's callbacks.
    std::uint8_t ReadMemory(std::uint16_t address, bool m1);
    void WriteMemory(std::uint16_t address, std::uint8_t value);
    std::uint8_t ReadPort(std::uint16_t port);
    void WritePort(std::uint16_t port, std::uint8_t value);

private:
    Run FinishRun();
    void AddWaitStates(BusCycleKind kind, std::uint16_t address, std::uint8_t value);

    _z80_cpu_context* cpu_;
    WaitStateSource* waitStates_ = nullptr;
    const MachineState* state_ = nullptr;
    Bytes earlierWrites_;  // of the runs before the last one since Execute, and the patches
    Run run_;
};

// The bit mix behind every seeded draw of the checks (splitmix64's finaliser): each input bit
// changes about half of the output bits.
std::uint64_t Mix(std::uint64_t value);

// A byte drawn from a seed and a key: one in eight is one of 00, 7F, 80 and FF.
std::uint8_t SeededByte(std::uint64_t seed, std::uint64_t key);

// A word of two such bytes, the high one drawn with `key`, the low one with `key + 1`.
std::uint16_t SeededWord(std::uint64_t seed, std::uint64_t key);

// AF, BC, DE, HL, their alternates, IX and IY drawn from a seed (keys 0 to 19); the rest 0.
Registers SeededRegisterPairs(std::uint64_t seed);

}  // namespace kestrine::catalogue_checks
