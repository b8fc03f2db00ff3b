#include "shared/z80_decoder.h"

#include <array>
#include <string>
#include <utility>

#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

using Names = std::array<const char*, 8>;

const Names kR = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const std::array<const char*, 4> kRp = {"BC", "DE", "HL", "SP"};
const std::array<const char*, 4> kRp2 = {"BC", "DE", "HL", "AF"};
const Names kCc = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const Names kAluName = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const Names kRot = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

// Flags in the order C N P H Z S.
constexpr const char* kUnaffected = "------";
constexpr const char* kEveryFlag = "******";
constexpr const char* kIncrement = "-0V***";
constexpr const char* kDecrement = "-1V***";
constexpr const char* kShift = "*0P0**";        // CB rotations and shifts
constexpr const char* kInput = "-0P0**";        // IN r,(C), IN0: parity, not overflow
constexpr const char* kTest = "00P1**";         // AND, TST, TSTIO
constexpr const char* kBlockInput = "**P***";   // INI, OUTI, OTIM... as measured on the chip
constexpr const char* kBlockRepeat = "**P*10";  // INIR, OTIR...: they end with B = 0
const Names kAluFlags = {"*0V***", "*0V***", "*1V***", "*1V***",
                         "00P1**", "00P0**", "00P0**", "*1V***"};
const Names kAluFamily = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};

struct Fields {
    int x, y, z, p, q;
};

Fields Split(std::uint8_t op) {
    const int y = (op >> 3) & 7;
    return {op >> 6, y, op & 7, y >> 1, y & 1};
}

// The operand bytes that follow the opcode byte, read off the placeholders of the mnemonic.
std::string OperandTail(const std::string& mnem) {
    std::string tail;
    for (const std::string& operand : SplitMnemonic(mnem).operands) {
        if (operand.find("+d)") != std::string::npos) {
            tail += " d";
        }
    }
    for (const std::string& operand : SplitMnemonic(mnem).operands) {
        if (operand == "nn" || operand == "(nn)") {
            tail += " n n";
        } else if (operand == "n" || operand == "(n)") {
            tail += " n";
        } else if (operand == "e") {
            tail += " e";
        }
    }
    return tail;
}

// One entry of the instruction table: the mnemonic with its timing, flags, family and roles.
struct TableEntry {
    std::string mnem;  // empty: no instruction (a prefix, or a hole in the table)
    std::string cycles;
    std::string flags = kUnaffected;
    std::string family;
    Roles roles;
};

// An entry whose description has fixed wording: its family is its mnemonic.
TableEntry Plain(std::string mnem, std::string cycles, std::string flags = kUnaffected) {
    std::string family = mnem;
    return {std::move(mnem), std::move(cycles), std::move(flags), std::move(family), {}};
}

// A register operand costs `registerStates`, the byte at (HL) `memoryStates`.
std::string States(int field, int registerStates, int memoryStates) {
    return std::to_string(field == 6 ? memoryStates : registerStates);
}

Decoded Make(const std::string& prefix, std::uint8_t op, TableEntry instruction, bool documented) {
    Decoded decoded;
    decoded.valid = true;
    decoded.documented = documented;
    decoded.pattern = prefix + Hex(op) + OperandTail(instruction.mnem);
    decoded.mnem = std::move(instruction.mnem);
    decoded.cycles = std::move(instruction.cycles);
    decoded.flags = std::move(instruction.flags);
    decoded.family = std::move(instruction.family);
    decoded.roles = std::move(instruction.roles);
    return decoded;
}

// x = 0: relative jumps, 16-bit loads and additions, the loads through (BC), (DE) and (nn),
// INC, DEC, LD r,n and the accumulator operations.
TableEntry MainLoadsAndArithmetic(std::uint8_t op) {
    const auto [x, y, z, p, q] = Split(op);
    switch (z) {
        case 0: {
            const std::array<TableEntry, 4> first = {Plain("NOP", "4"),
                                                     Plain("EX AF,AF'", "4", kEveryFlag),
                                                     Plain("DJNZ e", "13/8"), Plain("JR e", "12")};
            if (y < 4) {
                return first[y];
            }
            return {std::string("JR ") + kCc[y - 4] + ",e",
                    "12/7",
                    kUnaffected,
                    "JR cc",
                    {{"cc", kCc[y - 4]}}};
        }
        case 1:
            if (q == 0) {
                return {std::string("LD ") + kRp[p] + ",nn",
                        "10",
                        kUnaffected,
                        "LD nn",
                        {{"dst", kRp[p]}}};
            }
            return {std::string("ADD HL,") + kRp[p],
                    "11",
                    "*0-*--",
                    "ADD",
                    {{"dst", "HL"}, {"src", kRp[p]}}};
        case 2: {
            // BC and DE address a byte through A; the pair HL and A go to and from (nn).
            const std::array<const char*, 4> address = {"(BC)", "(DE)", "(nn)", "(nn)"};
            if (p == 2) {
                return q == 0 ? TableEntry{"LD (nn),HL",
                                           "16",
                                           kUnaffected,
                                           "LD (nn),rr",
                                           {{"src", "HL"}}}
                              : TableEntry{
                                    "LD HL,(nn)", "16", kUnaffected, "LD rr,(nn)", {{"dst", "HL"}}};
            }
            const std::string cycles = p == 3 ? "13" : "7";
            if (q == 0) {
                return {std::string("LD ") + address[p] + ",A",
                        cycles,
                        kUnaffected,
                        "LD",
                        {{"dst", address[p]}, {"src", "A"}}};
            }
            return {std::string("LD A,") + address[p],
                    cycles,
                    kUnaffected,
                    "LD",
                    {{"dst", "A"}, {"src", address[p]}}};
        }
        case 3:
            return {std::string(q == 0 ? "INC " : "DEC ") + kRp[p],
                    "6",
                    kUnaffected,
                    q == 0 ? "INC rr" : "DEC rr",
                    {{"dst", kRp[p]}}};
        case 4:
            return {
                std::string("INC ") + kR[y], States(y, 4, 11), kIncrement, "INC", {{"dst", kR[y]}}};
        case 5:
            return {
                std::string("DEC ") + kR[y], States(y, 4, 11), kDecrement, "DEC", {{"dst", kR[y]}}};
        case 6:
            return {std::string("LD ") + kR[y] + ",n",
                    States(y, 7, 10),
                    kUnaffected,
                    "LD n",
                    {{"dst", kR[y]}}};
        default: {
            const Names accumulator = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};
            // CCF: H takes the old carry; DAA leaves N as the last operation set it.
            const Names flags = {"*0-0--", "*0-0--", "*0-0--", "*0-0--",
                                 "*-P***", "-1-1--", "10-0--", "*0-*--"};
            return Plain(accumulator[y], "4", flags[y]);
        }
    }
}

// x = 3: conditional returns, jumps and calls, the stack, I/O through (n), arithmetic with n
// and the restarts.
TableEntry MainControl(std::uint8_t op) {
    const auto [x, y, z, p, q] = Split(op);
    switch (z) {
        case 0:
            return {std::string("RET ") + kCc[y], "11/5", kUnaffected, "RET cc", {{"cc", kCc[y]}}};
        case 1:
            if (q == 0) {
                // POP AF replaces the flags with the byte from the stack.
                return {std::string("POP ") + kRp2[p],
                        "10",
                        p == 3 ? kEveryFlag : kUnaffected,
                        p == 3 ? "POP AF" : "POP",
                        {{"dst", kRp2[p]}}};
            }
            switch (p) {
                case 0:
                    return Plain("RET", "10");
                case 1:
                    return Plain("EXX", "4");
                case 2:
                    // No memory access despite the parentheses: PC takes HL itself.
                    return {"JP (HL)", "4", kUnaffected, "JP (rr)", {{"src", "HL"}}};
                default:
                    return {"LD SP,HL", "6", kUnaffected, "LD", {{"dst", "SP"}, {"src", "HL"}}};
            }
        case 2:
            // The target address is read either way: no shorter path when not taken.
            return {
                std::string("JP ") + kCc[y] + ",nn", "10", kUnaffected, "JP cc", {{"cc", kCc[y]}}};
        case 3:
            switch (y) {
                case 0:
                    return Plain("JP nn", "10");
                case 1:
                    return {};  // the CB prefix
                case 2:
                    return {"OUT (n),A",
                            "11",
                            kUnaffected,
                            "OUT",
                            {{"src", "A"}, {"port", "n"}, {"lines", "A"}}};
                case 3:
                    return {"IN A,(n)",
                            "11",
                            kUnaffected,
                            "IN A,(n)",
                            {{"dst", "A"}, {"port", "n"}, {"lines", "A"}}};
                case 4:
                    return {"EX (SP),HL", "19", kUnaffected, "EX (SP)", {{"dst", "HL"}}};
                case 5:
                    return Plain("EX DE,HL", "4");
                case 6:
                    return Plain("DI", "4");
                default:
                    return Plain("EI", "4");
            }
        case 4:
            return {std::string("CALL ") + kCc[y] + ",nn",
                    "17/10",
                    kUnaffected,
                    "CALL cc",
                    {{"cc", kCc[y]}}};
        case 5:
            if (q == 0) {
                return {
                    std::string("PUSH ") + kRp2[p], "11", kUnaffected, "PUSH", {{"src", kRp2[p]}}};
            }
            return p == 0 ? Plain("CALL nn", "17") : TableEntry{};  // DD, ED and FD: prefixes
        case 6:
            return {std::string(kAluName[y]) + "n",
                    "7",
                    kAluFlags[y],
                    kAluFamily[y],
                    {{"dst", "A"}, {"src", "n"}}};
        default: {
            char address[4];
            std::snprintf(address, sizeof address, "%02XH", y * 8);
            return {
                std::string("RST ") + address, "11", kUnaffected, "RST", {{"address", address}}};
        }
    }
}

// The unprefixed table. Prefix bytes have no entry.
TableEntry MainInstruction(std::uint8_t op) {
    const auto [x, y, z, p, q] = Split(op);
    switch (x) {
        case 0:
            return MainLoadsAndArithmetic(op);
        case 1:
            if (y == 6 && z == 6) {
                return Plain("HALT", "4");
            }
            return {std::string("LD ") + kR[y] + "," + kR[z],
                    y == 6 || z == 6 ? "7" : "4",
                    kUnaffected,
                    "LD",
                    {{"dst", kR[y]}, {"src", kR[z]}}};
        case 2:
            return {std::string(kAluName[y]) + kR[z],
                    States(z, 4, 7),
                    kAluFlags[y],
                    kAluFamily[y],
                    {{"dst", "A"}, {"src", kR[z]}}};
        default:
            return MainControl(op);
    }
}

Decoded DecodeCb(const std::string& prefix, std::uint8_t op, const std::string& target,
                 bool indexed) {
    const auto [x, y, z, p, q] = Split(op);
    // With an index prefix every opcode works on (IX+d); a register other than (HL) in the
    // opcode also receives a copy of the result, except for BIT, which stores nothing and so
    // repeats the documented opcode of register field 110.
    const std::string operand = indexed ? target : kR[z];
    const bool regular = !indexed || z == 6;
    TableEntry instruction;
    if (x == 1) {
        // S is bit 7 of the tested byte masked to the tested bit: set only by BIT 7.
        instruction = {"BIT " + std::to_string(y) + "," + operand,
                       indexed ? "20" : States(z, 8, 12),
                       y == 7 ? "-0*1**" : "-0*1*0",
                       "BIT",
                       {{"bit", std::to_string(y)}, {"src", operand}}};
        if (!regular) {
            instruction.roles["repeats"] = prefix + "d " + Hex((op & 0xF8) | 6);
        }
    } else {
        const std::string copy = regular ? "" : std::string(",") + kR[z];
        if (x == 0) {
            // SLL puts 1 into bit 0, so never a zero result; SRL puts 0 into bit 7, so never a
            // negative one.
            const std::string flags = y == 6 ? "*0P00*" : y == 7 ? "*0P0*0" : kShift;
            instruction = {std::string(kRot[y]) + " " + operand + copy,
                           "",
                           flags,
                           kRot[y],
                           {{"dst", operand}}};
        } else {
            const Names operation = {"", "", "RES", "SET"};
            instruction = {operation[x] + (" " + std::to_string(y)) + "," + operand + copy,
                           "",
                           kUnaffected,
                           operation[x],
                           {{"bit", std::to_string(y)}, {"dst", operand}}};
        }
        instruction.cycles = indexed ? "23" : States(z, 8, 15);
        if (!regular) {
            instruction.roles["copy"] = kR[z];
        }
    }
    const bool documented = regular && !(x == 0 && y == 6);  // SLL is the hole in the shifts
    Decoded decoded = Make(prefix, op, std::move(instruction), documented);
    if (indexed) {
        decoded.pattern = prefix + "d " + Hex(op);
    }
    return decoded;
}

TableEntry EdBlock(int y, int z) {
    const std::array<Names, 4> block = {
        Names{"LDI", "CPI", "INI", "OUTI"}, Names{"LDD", "CPD", "IND", "OUTD"},
        Names{"LDIR", "CPIR", "INIR", "OTIR"}, Names{"LDDR", "CPDR", "INDR", "OTDR"}};
    const bool repeats = y >= 6;
    const Names flags = {repeats ? "-000--" : "-0*0--", "-1****",
                         repeats ? kBlockRepeat : kBlockInput,
                         repeats ? kBlockRepeat : kBlockInput};
    TableEntry instruction = Plain(block[y - 4][z], repeats ? "21/16" : "16", flags[z]);
    if (z >= 2) {
        instruction.roles = {{"port", "(C)"}, {"lines", "B"}};
    }
    return instruction;
}

Decoded DecodeEd(std::uint8_t op) {
    const auto [x, y, z, p, q] = Split(op);
    const std::string prefix = "ED ";
    if (x == 2 && z <= 3 && y >= 4) {
        return Make(prefix, op, EdBlock(y, z), true);
    }
    if (x != 1) {
        return {};
    }
    const Roles portC = {{"port", "(C)"}, {"lines", "B"}};
    switch (z) {
        case 0: {
            if (y == 6) {
                return Make(prefix, op, {"IN F,(C)", "12", kInput, "IN F", portC}, false);
            }
            Roles roles = portC;
            roles["dst"] = kR[y];
            return Make(prefix, op,
                        {std::string("IN ") + kR[y] + ",(C)", "12", kInput, "IN", roles}, true);
        }
        case 1: {
            Roles roles = portC;
            roles["src"] = y == 6 ? "0" : kR[y];
            if (y == 6) {
                return Make(prefix, op, {"OUT (C),0", "12", kUnaffected, "OUT 0", roles}, false);
            }
            return Make(prefix, op,
                        {std::string("OUT (C),") + kR[y], "12", kUnaffected, "OUT", roles}, true);
        }
        case 2:
            return Make(prefix, op,
                        {std::string(q == 0 ? "SBC HL," : "ADC HL,") + kRp[p],
                         "15",
                         q == 0 ? "*1V***" : "*0V***",
                         q == 0 ? "SBC" : "ADC",
                         {{"dst", "HL"}, {"src", kRp[p]}}},
                        true);
        case 3: {
            // ED 63 and ED 6B repeat 22 and 2A in four bytes and 20 T-states.
            TableEntry load = q == 0 ? TableEntry{std::string("LD (nn),") + kRp[p],
                                                  "20",
                                                  kUnaffected,
                                                  "LD (nn),rr",
                                                  {{"src", kRp[p]}}}
                                     : TableEntry{std::string("LD ") + kRp[p] + ",(nn)",
                                                  "20",
                                                  kUnaffected,
                                                  "LD rr,(nn)",
                                                  {{"dst", kRp[p]}}};
            if (p == 2) {
                load.family += " long";
                load.roles["alias"] = q == 0 ? "22 n n" : "2A n n";
            }
            return Make(prefix, op, std::move(load), true);
        }
        case 4:
            return Make(prefix, op, Plain("NEG", "8", "*1V***"), y == 0);
        case 5:
            // Every one of them copies IFF2 into IFF1; only ED 4D is the RETI that
            // peripherals watch for.
            return Make(prefix, op, Plain(y == 1 ? "RETI" : "RETN", "14"), y <= 1);
        case 6: {
            // Zilog names modes for y = 0, 2 and 3; the others repeat them.
            const std::array<int, 8> mode = {0, 0, 1, 2, 0, 0, 1, 2};
            return Make(prefix, op, Plain("IM " + std::to_string(mode[y]), "8"),
                        y == 0 || y == 2 || y == 3);
        }
        default: {
            if (y >= 6) {
                return {};
            }
            const std::array<TableEntry, 6> special = {
                TableEntry{"LD I,A", "9", kUnaffected, "LD I,A", {{"dst", "I"}, {"src", "A"}}},
                TableEntry{"LD R,A", "9", kUnaffected, "LD R,A", {{"dst", "R"}, {"src", "A"}}},
                TableEntry{"LD A,I", "9", "-0I0**", "LD A,IR", {{"dst", "A"}, {"src", "I"}}},
                TableEntry{"LD A,R", "9", "-0I0**", "LD A,IR", {{"dst", "A"}, {"src", "R"}}},
                Plain("RRD", "18", kInput),
                Plain("RLD", "18", kInput)};
            return Make(prefix, op, special[y], true);
        }
    }
}

// DD and FD put IX or IY in the place of HL: (HL) becomes (IX+d) and leaves H and L of the
// same instruction alone, HL becomes IX, and otherwise H and L become the halves IXH and IXL
// (undocumented). An instruction without any of them just ignores the prefix, as do EX DE,HL
// and EXX, which the prefix does not reach. The prefix costs 4 T-states; a displacement 8
// more, 3 to read it and 5 to add it to the index, except in LD (IX+d),n, which adds while
// it reads n.
Decoded DecodeIndexed(std::uint8_t prefixByte, std::uint8_t op) {
    const std::string index = prefixByte == 0xDD ? "IX" : "IY";
    const std::string prefix = Hex(prefixByte) + " ";
    TableEntry plain = MainInstruction(op);
    if (plain.mnem.empty() || op == 0xEB || op == 0xD9) {
        return {};
    }
    Mnemonic parts = SplitMnemonic(plain.mnem);
    std::vector<std::string>& operands = parts.operands;
    auto replace = [&](const std::string& from, const std::string& to) {
        bool replaced = false;
        for (std::string& operand : operands) {
            if (operand == from) {
                operand = to;
                replaced = true;
            }
        }
        for (auto& [role, value] : plain.roles) {
            if (value == from) {
                value = to;
            }
        }
        return replaced;
    };
    const int states = std::stoi(plain.cycles);
    bool documented = true;
    if (op == 0xE9) {
        operands = {"(" + index + ")"};
        plain.roles["src"] = index;
        plain.cycles = std::to_string(states + 4);
    } else if (replace("(HL)", "(" + index + "+d)")) {
        plain.cycles = std::to_string(states + (op == 0x36 ? 9 : 12));
    } else if (replace("HL", index)) {
        plain.cycles = std::to_string(states + 4);
    } else {
        const bool high = replace("H", index + "H");
        const bool low = replace("L", index + "L");
        if (!high && !low) {
            return {};
        }
        plain.cycles = std::to_string(states + 4);
        documented = false;
    }
    plain.mnem = JoinMnemonic(parts.operation, operands);
    return Make(prefix, op, std::move(plain), documented);
}

}  // namespace

Decoded DecodeZ80(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() == 1) {
        TableEntry instruction = MainInstruction(bytes[0]);
        return instruction.mnem.empty() ? Decoded{}
                                        : Make("", bytes[0], std::move(instruction), true);
    }
    if (bytes.size() == 2 && bytes[0] == 0xCB) {
        return DecodeCb("CB ", bytes[1], "", false);
    }
    if (bytes.size() == 2 && bytes[0] == 0xED) {
        return DecodeEd(bytes[1]);
    }
    const bool indexPrefix = bytes[0] == 0xDD || bytes[0] == 0xFD;
    if (bytes.size() == 2 && indexPrefix) {
        return DecodeIndexed(bytes[0], bytes[1]);
    }
    if (bytes.size() == 3 && indexPrefix && bytes[1] == 0xCB) {
        const std::string index = bytes[0] == 0xDD ? "IX" : "IY";
        return DecodeCb(Hex(bytes[0]) + " CB ", bytes[2], "(" + index + "+d)", true);
    }
    return {};
}

// T-states from Hitachi's tables: the HD64180 fetches in 3 states where the Z80 takes 4.
Decoded DecodeHd64180(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != 2 || bytes[0] != 0xED) {
        return {};
    }
    const std::uint8_t op = bytes[1];
    const auto [x, y, z, p, q] = Split(op);
    const std::string prefix = "ED ";
    // I/O through these puts 00 on the upper address lines, not A or B.
    const Roles portN = {{"port", "n"}, {"lines", "00"}};
    const Roles portC = {{"port", "(C)"}, {"lines", "00"}};
    if (x == 0 && z == 0) {
        // Register field 110 is F: IN0 F,(n) sets the flags only.
        if (y == 6) {
            return Make(prefix, op, {"IN0 F,(n)", "12", kInput, "IN F", portN}, true);
        }
        Roles roles = portN;
        roles["dst"] = kR[y];
        return Make(prefix, op, {std::string("IN0 ") + kR[y] + ",(n)", "12", kInput, "IN", roles},
                    true);
    }
    if (x == 0 && z == 1 && y != 6) {
        Roles roles = portN;
        roles["src"] = kR[y];
        return Make(prefix, op, {std::string("OUT0 (n),") + kR[y], "13", kUnaffected, "OUT", roles},
                    true);
    }
    if (x == 0 && z == 4) {
        return Make(prefix, op,
                    {std::string("TST ") + kR[y], States(y, 7, 10), kTest, "TST", {{"src", kR[y]}}},
                    true);
    }
    if (x == 1 && z == 4 && q == 1) {
        return Make(prefix, op,
                    {std::string("MLT ") + kRp[p], "17", kUnaffected, "MLT", {{"dst", kRp[p]}}},
                    true);
    }
    const bool repeats = (op & 0x10) != 0;
    switch (op) {
        case 0x64:
            return Make(prefix, op, {"TST n", "9", kTest, "TST", {{"src", "n"}}}, true);
        case 0x74:
            return Make(prefix, op, {"TSTIO n", "12", kTest, "TSTIO", portC}, true);
        case 0x76:
            return Make(prefix, op, Plain("SLP", "8"), true);
        case 0x83:
        case 0x8B:
        case 0x93:
        case 0x9B: {
            // OTIM and OTDM set the flags from the decrement of B; the repeats end with B = 0.
            const std::string name = std::string(y & 1 ? "OTDM" : "OTIM") + (repeats ? "R" : "");
            TableEntry instruction =
                Plain(name, repeats ? "16/14" : "14", repeats ? "0*1010" : kBlockInput);
            instruction.roles = portC;
            return Make(prefix, op, std::move(instruction), true);
        }
        default:
            return {};
    }
}

std::optional<std::string> Decode8080(std::uint8_t op) {
    const Names reg = {"B", "C", "D", "E", "H", "L", "M", "A"};
    const std::array<const char*, 4> pair = {"B", "D", "H", "SP"};
    const std::array<const char*, 4> stackPair = {"B", "D", "H", "PSW"};
    const Names condition = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
    const Names alu = {"ADD", "ADC", "SUB", "SBB", "ANA", "XRA", "ORA", "CMP"};
    const Names aluImmediate = {"ADI", "ACI", "SUI", "SBI", "ANI", "XRI", "ORI", "CPI"};
    const int ddd = (op >> 3) & 7;
    const int sss = op & 7;
    const int rp = (op >> 4) & 3;
    const bool odd = (op >> 3) & 1;
    switch (op >> 6) {
        case 0:
            switch (sss) {
                case 0:
                    // Only 00 is NOP; the 8080 leaves 08, 10, ... 38 undefined.
                    return op == 0 ? std::optional<std::string>("NOP") : std::nullopt;
                case 1:
                    return odd ? std::string("DAD ") + pair[rp]
                               : std::string("LXI ") + pair[rp] + ",nn";
                case 2: {
                    const Names memory = {"STAX B",  "LDAX B",  "STAX D", "LDAX D",
                                          "SHLD nn", "LHLD nn", "STA nn", "LDA nn"};
                    return memory[ddd];
                }
                case 3:
                    return std::string(odd ? "DCX " : "INX ") + pair[rp];
                case 4:
                    return std::string("INR ") + reg[ddd];
                case 5:
                    return std::string("DCR ") + reg[ddd];
                case 6:
                    return std::string("MVI ") + reg[ddd] + ",n";
                default:
                    return Names{"RLC", "RRC", "RAL", "RAR", "DAA", "CMA", "STC", "CMC"}[ddd];
            }
        case 1:
            if (op == 0x76) {
                return "HLT";
            }
            return std::string("MOV ") + reg[ddd] + "," + reg[sss];
        case 2:
            return std::string(alu[ddd]) + " " + reg[sss];
        default:
            switch (sss) {
                case 0:
                    return std::string("R") + condition[ddd];
                case 1:
                    if (!odd) {
                        return std::string("POP ") + stackPair[rp];
                    }
                    switch (rp) {
                        case 0:
                            return "RET";
                        case 2:
                            return "PCHL";
                        case 3:
                            return "SPHL";
                        default:
                            return std::nullopt;  // D9, an alias of RET on the 8080
                    }
                case 2:
                    return std::string("J") + condition[ddd] + " nn";
                case 3: {
                    const Names assorted = {"JMP nn", "",     "OUT n", "IN n",
                                            "XTHL",   "XCHG", "DI",    "EI"};
                    if (ddd == 1) {
                        return std::nullopt;  // CB, an alias of JMP on the 8080
                    }
                    return assorted[ddd];
                }
                case 4:
                    return std::string("C") + condition[ddd] + " nn";
                case 5:
                    if (!odd) {
                        return std::string("PUSH ") + stackPair[rp];
                    }
                    // DD, ED and FD are aliases of CALL on the 8080.
                    return rp == 0 ? std::optional<std::string>("CALL nn") : std::nullopt;
                case 6:
                    return std::string(aluImmediate[ddd]) + " n";
                default:
                    return "RST " + std::to_string(ddd);
            }
    }
}

}  // namespace kestrine::catalogue_checks
