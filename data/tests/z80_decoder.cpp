#include "z80_decoder.h"

#include <array>
#include <cstdio>

namespace kestrine::testing {

namespace {

using Names = std::array<const char*, 8>;

const Names kR = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
const std::array<const char*, 4> kRp = {"BC", "DE", "HL", "SP"};
const std::array<const char*, 4> kRp2 = {"BC", "DE", "HL", "AF"};
const Names kCc = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const Names kAlu = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
const Names kRot = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

struct Fields {
    int x, y, z, p, q;
};

Fields Split(std::uint8_t op) {
    const int y = (op >> 3) & 7;
    return {op >> 6, y, op & 7, y >> 1, y & 1};
}

std::string Hex(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// The operands of a mnemonic, cut at the first blank and then at commas.
std::vector<std::string> Operands(const std::string& mnem) {
    std::vector<std::string> operands;
    const std::size_t blank = mnem.find(' ');
    if (blank == std::string::npos) {
        return operands;
    }
    std::size_t start = blank + 1;
    for (;;) {
        const std::size_t comma = mnem.find(',', start);
        operands.push_back(mnem.substr(start, comma - start));
        if (comma == std::string::npos) {
            return operands;
        }
        start = comma + 1;
    }
}

std::string Join(const std::string& operation, const std::vector<std::string>& operands) {
    std::string mnem = operation;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        mnem += (i == 0 ? " " : ",") + operands[i];
    }
    return mnem;
}

// The operand bytes that follow the opcode byte, read off the placeholders of the mnemonic.
std::string OperandTail(const std::string& mnem) {
    std::string tail;
    for (const std::string& operand : Operands(mnem)) {
        if (operand.find("+d)") != std::string::npos) {
            tail += " d";
        }
    }
    for (const std::string& operand : Operands(mnem)) {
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

Decoded Make(const std::string& prefix, std::uint8_t op, std::string mnem, bool documented) {
    Decoded decoded;
    decoded.valid = true;
    decoded.documented = documented;
    decoded.pattern = prefix + Hex(op) + OperandTail(mnem);
    decoded.mnem = std::move(mnem);
    return decoded;
}

// The unprefixed table. Prefix bytes decode as invalid.
std::string MainMnemonic(std::uint8_t op) {
    const auto [x, y, z, p, q] = Split(op);
    char text[32];
    switch (x) {
        case 0:
            switch (z) {
                case 0: {
                    const Names first = {"NOP", "EX AF,AF'", "DJNZ e", "JR e"};
                    if (y < 4) {
                        return first[y];
                    }
                    return std::string("JR ") + kCc[y - 4] + ",e";
                }
                case 1:
                    return q == 0 ? std::string("LD ") + kRp[p] + ",nn"
                                  : std::string("ADD HL,") + kRp[p];
                case 2: {
                    const Names loads = {"LD (BC),A",  "LD A,(BC)",  "LD (DE),A", "LD A,(DE)",
                                         "LD (nn),HL", "LD HL,(nn)", "LD (nn),A", "LD A,(nn)"};
                    return loads[p * 2 + q];
                }
                case 3:
                    return std::string(q == 0 ? "INC " : "DEC ") + kRp[p];
                case 4:
                    return std::string("INC ") + kR[y];
                case 5:
                    return std::string("DEC ") + kR[y];
                case 6:
                    return std::string("LD ") + kR[y] + ",n";
                default: {
                    const Names accumulator = {"RLCA", "RRCA", "RLA", "RRA",
                                               "DAA",  "CPL",  "SCF", "CCF"};
                    return accumulator[y];
                }
            }
        case 1:
            if (y == 6 && z == 6) {
                return "HALT";
            }
            return std::string("LD ") + kR[y] + "," + kR[z];
        case 2:
            return std::string(kAlu[y]) + kR[z];
        default:
            switch (z) {
                case 0:
                    return std::string("RET ") + kCc[y];
                case 1:
                    if (q == 0) {
                        return std::string("POP ") + kRp2[p];
                    }
                    return std::array<const char*, 4>{"RET", "EXX", "JP (HL)", "LD SP,HL"}[p];
                case 2:
                    return std::string("JP ") + kCc[y] + ",nn";
                case 3: {
                    const Names assorted = {"JP nn",      "",         "OUT (n),A", "IN A,(n)",
                                            "EX (SP),HL", "EX DE,HL", "DI",        "EI"};
                    return assorted[y];  // y == 1 is the CB prefix
                }
                case 4:
                    return std::string("CALL ") + kCc[y] + ",nn";
                case 5:
                    if (q == 0) {
                        return std::string("PUSH ") + kRp2[p];
                    }
                    return p == 0 ? "CALL nn" : "";  // DD, ED and FD are prefixes
                case 6:
                    return std::string(kAlu[y]) + "n";
                default:
                    std::snprintf(text, sizeof text, "RST %02XH", y * 8);
                    return text;
            }
    }
}

Decoded DecodeCb(const std::string& prefix, std::uint8_t op, const std::string& target,
                 bool indexed) {
    const auto [x, y, z, p, q] = Split(op);
    // With an index prefix every opcode works on (IX+d); a register other than (HL) in the
    // opcode also receives a copy of the result, except for BIT, which stores nothing.
    const std::string operand = indexed ? target : kR[z];
    const std::string copy = indexed && z != 6 && x != 1 ? std::string(",") + kR[z] : "";
    const bool regular = !indexed || z == 6;
    std::string mnem;
    bool documented = regular;
    if (x == 0) {
        mnem = std::string(kRot[y]) + " " + operand + copy;
        documented = regular && y != 6;  // SLL is the hole in the shift row
    } else {
        const Names operation = {"", "BIT ", "RES ", "SET "};
        mnem = operation[x] + std::to_string(y) + "," + operand + copy;
    }
    Decoded decoded = Make(prefix, op, mnem, documented);
    if (indexed) {
        decoded.pattern = prefix + "d " + Hex(op);
    }
    return decoded;
}

Decoded DecodeEd(std::uint8_t op) {
    const auto [x, y, z, p, q] = Split(op);
    const std::string prefix = "ED ";
    if (x == 1) {
        switch (z) {
            case 0:
                return y == 6 ? Make(prefix, op, "IN F,(C)", false)
                              : Make(prefix, op, std::string("IN ") + kR[y] + ",(C)", true);
            case 1:
                return y == 6 ? Make(prefix, op, "OUT (C),0", false)
                              : Make(prefix, op, std::string("OUT (C),") + kR[y], true);
            case 2:
                return Make(prefix, op, std::string(q == 0 ? "SBC HL," : "ADC HL,") + kRp[p], true);
            case 3:
                return Make(prefix, op,
                            q == 0 ? std::string("LD (nn),") + kRp[p]
                                   : std::string("LD ") + kRp[p] + ",(nn)",
                            true);
            case 4:
                return Make(prefix, op, "NEG", y == 0);
            case 5:
                return Make(prefix, op, y == 1 ? "RETI" : "RETN", y <= 1);
            case 6: {
                // Zilog names modes for y = 0, 2 and 3; the others repeat them.
                const std::array<int, 8> mode = {0, 0, 1, 2, 0, 0, 1, 2};
                return Make(prefix, op, "IM " + std::to_string(mode[y]),
                            y == 0 || y == 2 || y == 3);
            }
            default:
                if (y >= 6) {
                    return {};
                }
                return Make(prefix, op,
                            Names{"LD I,A", "LD R,A", "LD A,I", "LD A,R", "RRD", "RLD"}[y], true);
        }
    }
    if (x == 2 && z <= 3 && y >= 4) {
        const std::array<Names, 4> block = {
            Names{"LDI", "CPI", "INI", "OUTI"}, Names{"LDD", "CPD", "IND", "OUTD"},
            Names{"LDIR", "CPIR", "INIR", "OTIR"}, Names{"LDDR", "CPDR", "INDR", "OTDR"}};
        return Make(prefix, op, block[y - 4][z], true);
    }
    return {};
}

// DD and FD put IX or IY in the place of HL: (HL) becomes (IX+d) and leaves H and L of the
// same instruction alone, HL becomes IX, and otherwise H and L become the halves IXH and IXL
// (undocumented). An instruction without any of them just ignores the prefix, as do EX DE,HL
// and EXX, which the prefix does not reach.
Decoded DecodeIndexed(std::uint8_t prefixByte, std::uint8_t op) {
    const std::string index = prefixByte == 0xDD ? "IX" : "IY";
    const std::string prefix = Hex(prefixByte) + " ";
    const std::string plain = MainMnemonic(op);
    if (plain.empty() || op == 0xEB || op == 0xD9) {
        return {};
    }
    if (op == 0xE9) {
        return Make(prefix, op, "JP (" + index + ")", true);
    }
    const std::string operation = plain.substr(0, plain.find(' '));
    std::vector<std::string> operands = Operands(plain);
    auto replace = [&operands](const std::string& from, const std::string& to) {
        bool replaced = false;
        for (std::string& operand : operands) {
            if (operand == from) {
                operand = to;
                replaced = true;
            }
        }
        return replaced;
    };
    if (replace("(HL)", "(" + index + "+d)") || replace("HL", index)) {
        return Make(prefix, op, Join(operation, operands), true);
    }
    const bool high = replace("H", index + "H");
    const bool low = replace("L", index + "L");
    if (high || low) {
        return Make(prefix, op, Join(operation, operands), false);
    }
    return {};
}

}  // namespace

Decoded DecodeZ80(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() == 1) {
        const std::string mnem = MainMnemonic(bytes[0]);
        return mnem.empty() ? Decoded{} : Make("", bytes[0], mnem, true);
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

Decoded DecodeHd64180(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != 2 || bytes[0] != 0xED) {
        return {};
    }
    const std::uint8_t op = bytes[1];
    const auto [x, y, z, p, q] = Split(op);
    const std::string prefix = "ED ";
    // The HD64180 names the register field 110 F for IN0 (only the flags are set).
    const std::string r = y == 6 && z == 0 ? "F" : kR[y];
    if (x == 0 && z == 0) {
        return Make(prefix, op, "IN0 " + r + ",(n)", true);
    }
    if (x == 0 && z == 1 && y != 6) {
        return Make(prefix, op, "OUT0 (n)," + r, true);
    }
    if (x == 0 && z == 4) {
        return Make(prefix, op, "TST " + r, true);
    }
    if (x == 1 && z == 4 && q == 1) {
        return Make(prefix, op, std::string("MLT ") + kRp[p], true);
    }
    switch (op) {
        case 0x64:
            return Make(prefix, op, "TST n", true);
        case 0x74:
            return Make(prefix, op, "TSTIO n", true);
        case 0x76:
            return Make(prefix, op, "SLP", true);
        case 0x83:
            return Make(prefix, op, "OTIM", true);
        case 0x8B:
            return Make(prefix, op, "OTDM", true);
        case 0x93:
            return Make(prefix, op, "OTIMR", true);
        case 0x9B:
            return Make(prefix, op, "OTDMR", true);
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

}  // namespace kestrine::testing
