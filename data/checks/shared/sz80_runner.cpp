#include "shared/sz80_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

// sz80 prints each command of the file before what the command prints, and `expression` prints
// its number alone on a line, so numbers from these ranges mark where each part of the output
// begins: the register names (once a process), then for each case its step, its registers, its
// memory and its ports. A mark is the part's base plus the case's number.
enum class Section { kNames, kStep, kRegisters, kMemory, kOutputs, kNone };
constexpr long kFirstMark = 690000000;
constexpr long kMarkSpan = 10000000;
constexpr long kEndOfMarks = kFirstMark + kMarkSpan * static_cast<long>(Section::kNone);

std::string Mark(Section section, std::size_t number = 0) {
    const long mark =
        kFirstMark + kMarkSpan * static_cast<long>(section) + static_cast<long>(number);
    return "expression " + std::to_string(mark) + '\n';
}

// A number as sz80's commands take it.
std::string Sz80Number(unsigned value) {
    return "0x" + Hex(value, 1);
}

// How many addresses from `first` on go up one by one: the length of one `fill` or `dump`.
template <typename Address>
std::size_t RunLength(const std::vector<Address>& addresses, std::size_t first) {
    std::size_t last = first + 1;
    while (last < addresses.size() && addresses[last] == addresses[last - 1] + 1) {
        ++last;
    }
    return last - first;
}

// `fill SPACE ADDRESS ADDRESS BYTE` for each byte. sz80 answers `set mem` with a dump of what it
// set, one write to its output for each field; a fill prints nothing of its own.
void WriteBytes(std::ostream& out, const char* space, const Sz80Bytes& bytes) {
    for (const auto& [address, byte] : bytes) {
        out << "fill " << space << ' ' << Sz80Number(address) << ' ' << Sz80Number(address) << ' '
            << Sz80Number(byte) << '\n';
    }
}

// `fill rom FIRST LAST 0` for each run of the addresses, so that the next case finds 00 there.
void ClearBytes(std::ostream& out, const std::vector<std::uint16_t>& addresses) {
    for (std::size_t i = 0, length = 0; i < addresses.size(); i += length) {
        length = RunLength(addresses, i);
        out << "fill rom " << Sz80Number(addresses[i]) << ' '
            << Sz80Number(static_cast<unsigned>(addresses[i] + length - 1)) << " 0\n";
    }
}

// `dump /h SPACE FIRST LAST LENGTH` for each run of the addresses: one line of hex bytes a run.
template <typename Address>
void WriteDumps(std::ostream& out, const char* space, const std::vector<Address>& addresses) {
    for (std::size_t i = 0, length = 0; i < addresses.size(); i += length) {
        length = RunLength(addresses, i);
        out << "dump /h " << space << ' ' << Sz80Number(addresses[i]) << ' '
            << Sz80Number(static_cast<unsigned>(addresses[i] + length - 1)) << ' ' << length
            << '\n';
    }
}

// The addresses that a case sets or reads back: what the next case must find at 00 again.
std::vector<std::uint16_t> TouchedAddresses(const Sz80Case& run) {
    std::vector<std::uint16_t> addresses(run.watchedMemory);
    for (const auto& [address, byte] : run.memory) {
        addresses.push_back(address);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

// The machine before the step. Filling all 64K of memory for each case cost sz80 more than the
// step itself, so memory is filled once per file and each case clears only what the case before
// it set or read back; the ports (a byte wide in sz80's Z80 family) are cleared whole. A register
// is set by `expression`, which prints the one number, where `set mem regs16` prints each of the
// register's binary digits with a write of its own.
void WriteSetUp(std::ostream& out, const Sz80Case& run, const Sz80Case* previous) {
    out << "fill inputs 0 0xff 0\nfill outputs 0 0xff 0\n";
    if (previous != nullptr) {
        ClearBytes(out, TouchedAddresses(*previous));
    }
    for (const auto& [name, value] : run.registers) {
        out << "expression " << name << '=' << Sz80Number(value) << '\n';
    }
    WriteBytes(out, "rom", run.memory);
    WriteBytes(out, "inputs", run.inputs);
}

// One case: the machine, the step, and what it left, each part after its mark. The registers
// come as one line of hex words, in the order of the names read at the start.
void WriteCase(std::ostream& out, const Sz80Case& run, const Sz80Case* previous,
               std::size_t number) {
    out << Mark(Section::kStep, number);
    WriteSetUp(out, run, previous);
    out << "pc " << Sz80Number(run.pc) << "\nstep\n"
        << Mark(Section::kRegisters, number) << "dump /h regs16 0 0xff 256\n"
        << Mark(Section::kMemory, number);
    WriteDumps(out, "rom", run.watchedMemory);
    out << Mark(Section::kOutputs, number);
    WriteDumps(out, "outputs", run.watchedOutputs);
}

// The start of a command file. sz80 stops a program whose SP falls below its stack limit (F000),
// and a case puts SP anywhere. Its memory starts with whatever the process found there. Its code
// analysis would label and disassemble each byte that a case sets, which nothing here reads.
// The named dump of the registers gives the order of the hex words in each case's dump.
void WriteStart(std::ostream& out) {
    out << "set option analyzer false\nset mem cpu_0_cfg 0 0\nfill rom 0 0xffff 0\n"
        << Mark(Section::kNames) << "dump regs16 0 0xff\n";
}

// Reads sz80's output into the steps, section by section between the marks.
// sscanf rather than std::regex: a run of every Z80 row prints a million lines.
class OutputReader {
public:
    OutputReader(const std::vector<Sz80Case>& cases, std::vector<Sz80Step>& steps)
        : cases_(cases), steps_(steps) {}

    void Read(const std::string& line) {
        const char* text = line.c_str();
        if (ReadMark(text) || (step_ == nullptr && section_ != Section::kNames)) {
            return;
        }
        switch (section_) {
            case Section::kNames:
                ReadName(text);
                break;
            case Section::kStep:
                step_->report += line + '\n';
                ReadStop(text);
                break;
            case Section::kRegisters:
                ReadRegisters(text);
                break;
            case Section::kMemory:
                ReadDump(text, case_->watchedMemory, step_->memory);
                break;
            case Section::kOutputs:
                ReadDump(text, case_->watchedOutputs, step_->outputs);
                break;
            case Section::kNone:
                break;
        }
    }

private:
    // A line that is one of the marks' numbers and nothing else.
    bool ReadMark(const char* text) {
        long mark = 0;
        int used = 0;
        if (std::sscanf(text, " %ld %n", &mark, &used) != 1 || text[used] != '\0' ||
            mark < kFirstMark || mark >= kEndOfMarks) {
            return false;
        }
        const auto number = static_cast<std::size_t>(mark % kMarkSpan);
        section_ = static_cast<Section>((mark - kFirstMark) / kMarkSpan);
        step_ = number < steps_.size() ? &steps_[number] : nullptr;
        case_ = number < cases_.size() ? &cases_[number] : nullptr;
        return true;
    }

    // "0x7 ALT_AF:         0b0000000000000000 0x0000 '..'     0"
    void ReadName(const char* text) {
        unsigned index = 0;
        char name[32];
        if (std::sscanf(text, "0x%x %31[A-Z0-9_]:", &index, name) == 2 && index < 256) {
            names_.resize(std::max<std::size_t>(names_.size(), index + 1));
            names_[index] = name;
        }
    }

    // "0x0 5a00 0000 0000 4000 0000 0000 0000 0000 0000 0000 0000 .Z.....@..............": a
    // word for each name from the first address on, then the words as text.
    void ReadRegisters(const char* text) {
        unsigned index = 0;
        int used = 0;
        if (std::sscanf(text, "0x%x%n", &index, &used) != 1) {
            return;
        }
        for (const char* rest = text + used; index < names_.size(); ++index) {
            unsigned value = 0;
            if (std::sscanf(rest, " %4x%n", &value, &used) != 1 || used != 5) {
                return;
            }
            step_->registers[names_[index]] = static_cast<std::uint16_t>(value);
            rest += used;
        }
    }

    // "0x7f55 99 a5 f8 ce ed .....": the bytes of the next run of the watched addresses, then
    // the bytes as text (which can look like more bytes, so only the run's length is read).
    template <typename Address>
    static void ReadDump(const char* text, const std::vector<Address>& watched, Sz80Bytes& read) {
        unsigned address = 0;
        int used = 0;
        if (read.size() >= watched.size() || std::sscanf(text, "0x%x%n", &address, &used) != 1 ||
            address != watched[read.size()]) {
            return;
        }
        const char* rest = text + used;
        for (std::size_t left = RunLength(watched, read.size()); left > 0; --left) {
            unsigned byte = 0;
            if (std::sscanf(rest, " %2x%n", &byte, &used) != 1 || used != 3) {
                return;
            }
            read.emplace_back(watched[read.size()], static_cast<std::uint8_t>(byte));
            rest += used;
        }
    }

    // "Stop at 0x000102: (109) stepped 11 ticks"; any other stop is the reason it did not run.
    void ReadStop(const char* text) {
        const char* stop = std::strstr(text, "Stop at 0x");
        const char* stepped = std::strstr(text, "stepped ");
        if (stop) {
            step_->stop = stop;
        }
        unsigned pc = 0;
        int ticks = 0;
        if (stop && stepped && std::sscanf(stop, "Stop at 0x%x", &pc) == 1 &&
            std::sscanf(stepped, "stepped %d ticks", &ticks) == 1) {
            step_->ran = true;
            step_->pcAfter = pc;
            step_->ticks = ticks;
        }
    }

    const std::vector<Sz80Case>& cases_;
    std::vector<Sz80Step>& steps_;
    std::vector<std::string> names_;  // sz80's name of each register, by its place in regs16
    Sz80Step* step_ = nullptr;
    const Sz80Case* case_ = nullptr;
    Section section_ = Section::kNone;
};

std::filesystem::path ShardFile(const std::filesystem::path& folder, const std::string& cpuType,
                                std::size_t first, const char* extension) {
    return folder / ("sz80-" + cpuType + "-" + std::to_string(first) + extension);
}

// One sz80 process over the cases [first, last), numbered from `first`, with its command and
// output files in `folder`; false when it could not be run.
bool RunShard(const std::string& cpuType, const std::vector<Sz80Case>& cases, std::size_t first,
              std::size_t last, const std::filesystem::path& folder) {
    const std::filesystem::path commands = ShardFile(folder, cpuType, first, ".cmd");
    const std::filesystem::path output = ShardFile(folder, cpuType, first, ".out");
    {
        std::ofstream out(commands);
        WriteStart(out);
        for (std::size_t i = first; i < last; ++i) {
            WriteCase(out, cases[i], i == first ? nullptr : &cases[i - 1], i);
        }
        out << "quit\n";
    }
    // -b: no colour codes in the output; stdin closed, so that sz80 ends after the file.
    const std::string command = std::string(KESTRINE_SZ80) + " -b -t " + cpuType + " -C " +
                                ShellQuoted(commands) + " < /dev/null > " + ShellQuoted(output) +
                                " 2>&1";
    return std::system(command.c_str()) == 0;
}

// How many sz80 processes share the cases: one a processor, each with enough cases that its
// start (some milliseconds) does not count.
std::size_t ShardCount(std::size_t cases) {
    constexpr std::size_t kCasesPerShard = 500;
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cases / kCasesPerShard, 1, processors);
}

}  // namespace

std::vector<Sz80Step> RunOnSz80(const std::string& cpuType, const std::vector<Sz80Case>& cases,
                                const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::size_t shards = ShardCount(cases.size());
    std::vector<std::size_t> starts;
    for (std::size_t shard = 0; shard <= shards; ++shard) {
        starts.push_back(cases.size() * shard / shards);
    }
    std::vector<char> ran(shards);
    std::vector<std::thread> threads;
    for (std::size_t shard = 0; shard < shards; ++shard) {
        threads.emplace_back([&, shard] {
            ran[shard] = RunShard(cpuType, cases, starts[shard], starts[shard + 1], folder);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (std::find(ran.begin(), ran.end(), 0) != ran.end()) {
        return {};
    }
    std::vector<Sz80Step> steps(cases.size());
    for (std::size_t shard = 0; shard < shards; ++shard) {
        OutputReader reader(cases, steps);
        std::ifstream in(ShardFile(folder, cpuType, starts[shard], ".out"));
        for (std::string line; std::getline(in, line);) {
            reader.Read(line);
        }
    }
    return steps;
}

}  // namespace kestrine::catalogue_checks
