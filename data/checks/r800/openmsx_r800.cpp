#include "r800/openmsx_r800.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "shared/binutils_runs.h"
#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

namespace fs = std::filesystem;

void RunShell(const std::string& command, const std::string& what) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error(what + " failed: " + command);
    }
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += Hex(byte);
    }
    return text;
}

// openMSX's "CPU regs": AF BC DE HL AF' BC' DE' HL' IX IY PC SP high byte first, then I, R, IM
// and IFF (bit 0 IFF1, bit 1 IFF2).
std::vector<std::uint8_t> RegisterBytes(const Registers& r) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t pair :
         {r.af, r.bc, r.de, r.hl, r.af2, r.bc2, r.de2, r.hl2, r.ix, r.iy, r.pc, r.sp}) {
        bytes.push_back(static_cast<std::uint8_t>(pair >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pair));
    }
    bytes.push_back(r.i);
    bytes.push_back(r.r);
    bytes.push_back(r.im);
    bytes.push_back(static_cast<std::uint8_t>(r.iff1 | r.iff2 << 1));
    return bytes;
}

Registers RegistersOf(const std::string& hex) {
    if (hex.size() != 56) {
        throw std::runtime_error("openMSX gave registers " + hex);
    }
    const auto byte = [&hex](int index) {
        return static_cast<std::uint16_t>(std::stoi(hex.substr(2 * index, 2), nullptr, 16));
    };
    const auto pair = [&byte](int index) {
        return static_cast<std::uint16_t>(byte(2 * index) << 8 | byte(2 * index + 1));
    };
    Registers r;
    std::uint16_t* pairs[] = {&r.af,  &r.bc,  &r.de, &r.hl, &r.af2, &r.bc2,
                              &r.de2, &r.hl2, &r.ix, &r.iy, &r.pc,  &r.sp};
    for (int index = 0; index < 12; ++index) {
        *pairs[index] = pair(index);
    }
    r.i = static_cast<std::uint8_t>(byte(24));
    r.r = static_cast<std::uint8_t>(byte(25));
    r.im = static_cast<std::uint8_t>(byte(26));
    r.iff1 = byte(27) & 1;
    r.iff2 = (byte(27) & 2) != 0;
    return r;
}

// The Tcl list of one case, in the order bench.tcl takes it apart.
std::string CaseText(const R800Case& c) {
    std::string memory;
    for (const auto& [address, value] : c.memory) {
        memory += " " + std::to_string(address) + " " + Hex(value);
    }
    std::string watched;
    for (const std::uint16_t address : c.watched) {
        watched += " " + std::to_string(address);
    }
    // Two NOPs before the instruction, the instruction, a NOP after it.
    std::vector<std::uint8_t> code{0x00, 0x00};
    code.insert(code.end(), c.code.begin(), c.code.end());
    code.push_back(0x00);
    return "{" + HexText(RegisterBytes(c.registers)) + " " +
           std::to_string(static_cast<std::uint16_t>(c.registers.pc - 2)) + " " + HexText(code) +
           " {" + memory + "} {" + watched + "} " + (c.startsOnOddClock ? "1" : "0") + "}";
}

// Assembles the boot ROM and lays out openMSX's user folder with the bench machine in it.
void PrepareMachine(const fs::path& benchFolder, const fs::path& home) {
    const fs::path machine = home / "share" / "machines" / "kestrine_r800";
    fs::create_directories(machine);
    fs::copy_file(benchFolder / "hardwareconfig.xml", machine / "hardwareconfig.xml",
                  fs::copy_options::overwrite_existing);
    const fs::path object = home / "boot.o";
    RunShell(std::string(KESTRINE_Z80_AS) + " -march=r800 -o " + ShellQuoted(object) + " " +
                 ShellQuoted(benchFolder / "boot.s"),
             "assembling the boot ROM");
    RunShell(std::string(KESTRINE_Z80_OBJCOPY) + " -O binary " + ShellQuoted(object) + " " +
                 ShellQuoted(machine / "boot.rom"),
             "extracting the boot ROM");
}

R800Run RunOfLine(const std::string& line, std::size_t expectedIndex, std::size_t watchedCount) {
    std::istringstream in(line);
    std::size_t index = 0;
    std::string registers, open;
    R800Run run;
    in >> index >> run.leadClocks >> run.clocksWithNextNop >> run.clocksToEnd >> run.refreshSteps >>
        registers;
    if (!in || index != expectedIndex) {
        throw std::runtime_error("openMSX's bench wrote an unexpected line: " + line);
    }
    run.after = RegistersOf(registers);
    std::string rest;
    std::getline(in, rest);
    for (const std::string& word : Words(rest)) {
        std::string digits;
        for (const char c : word) {
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                digits += c;
            }
        }
        if (!digits.empty()) {
            run.watched.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
        }
    }
    if (run.watched.size() != watchedCount) {
        throw std::runtime_error("openMSX's bench reported other bytes than asked: " + line);
    }
    return run;
}

}  // namespace

std::vector<R800Run> RunOnOpenMsxR800(const std::vector<R800Case>& cases,
                                      const fs::path& benchFolder, const fs::path& workFolder) {
    const fs::path home = workFolder / "openmsx-home";
    PrepareMachine(benchFolder, home);
    const fs::path results = workFolder / "results.txt";
    const fs::path script = workFolder / "cases.tcl";
    {
        std::ofstream out(script);
        out << "set kestrine_results {" << results.string() << "}\nset kestrine_cases {\n";
        for (const R800Case& c : cases) {
            out << CaseText(c) << "\n";
        }
        out << "}\nsource {" << (benchFolder / "bench.tcl").string() << "}\n";
    }
    // A copy of the settings: openMSX may write its settings back into the file it was given.
    const fs::path settings = workFolder / "settings.xml";
    fs::copy_file(benchFolder / "settings.xml", settings, fs::copy_options::overwrite_existing);
    const fs::path runtime = workFolder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    RunShell("OPENMSX_HOME=" + ShellQuoted(home) + " XDG_RUNTIME_DIR=" + ShellQuoted(runtime) +
                 " " + KESTRINE_OPENMSX + " -setting " + ShellQuoted(settings) +
                 " -machine kestrine_r800 -control stdio -script " + ShellQuoted(script) + " > " +
                 ShellQuoted(workFolder / "openmsx.log") + " 2>&1 < /dev/null",
             "openMSX");
    std::ifstream in(results);
    std::vector<R800Run> runs;
    std::string line;
    while (std::getline(in, line)) {
        if (runs.size() == cases.size()) {
            throw std::runtime_error("openMSX's bench wrote more lines than cases");
        }
        runs.push_back(RunOfLine(line, runs.size(), cases[runs.size()].watched.size()));
    }
    if (runs.size() != cases.size()) {
        std::ifstream log(workFolder / "openmsx.log");
        const std::string said{std::istreambuf_iterator<char>(log), {}};
        throw std::runtime_error("openMSX ran " + std::to_string(runs.size()) + " of " +
                                 std::to_string(cases.size()) + " cases; it said: " + said);
    }
    return runs;
}

}  // namespace kestrine::catalogue_checks
