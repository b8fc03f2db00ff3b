#include "sz80_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "text.h"

namespace kestrine::catalogue_checks {

namespace {

// sz80 echoes nothing of a command file, so the numbers that `expression` prints mark where a
// case's output begins, where the step's report ends and where the ports' bytes begin.
constexpr long kCaseMark = 700000000;
constexpr long kAfterStepMark = 710000000;
constexpr long kOutputsMark = 720000000;
constexpr long kMarkSpan = 10000000;

// A number as sz80's commands take it.
std::string Sz80Number(unsigned value) {
    return "0x" + Hex(value, 1);
}

std::string Quoted(const std::filesystem::path& path) {
    return "'" + std::regex_replace(path.string(), std::regex("'"), R"('\'')") + "'";
}

// `set mem SPACE ADDRESS BYTE...` for each run of consecutive addresses.
void WriteBytes(std::ostream& out, const char* space, const Sz80Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        out << "set mem " << space << ' ' << Sz80Number(bytes[i].first);
        std::size_t j = i;
        do {
            out << ' ' << Sz80Number(bytes[j].second);
            ++j;
        } while (j < bytes.size() && bytes[j].first == bytes[j - 1].first + 1);
        out << '\n';
        i = j;
    }
}

// `set mem SPACE ADDRESS 0...` for each address, so that the next case finds 00 there again.
void ClearBytes(std::ostream& out, const char* space, const std::vector<std::uint16_t>& addresses) {
    Sz80Bytes zeros;
    for (const std::uint16_t address : addresses) {
        zeros.emplace_back(address, 0);
    }
    WriteBytes(out, space, zeros);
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

// One case. Filling all 64K of memory for each case cost sz80 more than the step itself, so
// memory is filled once per file and each case clears only what the case before it set or read
// back; the ports (a byte wide in sz80's Z80 family) are cleared whole.
void WriteCase(std::ostream& out, const Sz80Case& run, const Sz80Case* previous,
               std::size_t number) {
    out << "expression " << kCaseMark + number << '\n'
        << "fill inputs 0 0xff 0\nfill outputs 0 0xff 0\n";
    if (previous != nullptr) {
        ClearBytes(out, "rom", TouchedAddresses(*previous));
    }
    for (const auto& [name, value] : run.registers) {
        out << "set mem regs16 " << name << ' ' << Sz80Number(value) << '\n';
    }
    WriteBytes(out, "rom", run.memory);
    WriteBytes(out, "inputs", run.inputs);
    out << "pc " << Sz80Number(run.pc) << "\nstep\n"
        << "expression " << kAfterStepMark + number << '\n'
        << "dump regs16 0 0xff\n";
    for (const std::uint16_t address : run.watchedMemory) {
        out << "dump rom " << Sz80Number(address) << ' ' << Sz80Number(address) << '\n';
    }
    out << "expression " << kOutputsMark + number << '\n';
    for (const std::uint8_t port : run.watchedOutputs) {
        out << "dump outputs " << Sz80Number(port) << ' ' << Sz80Number(port) << '\n';
    }
}

enum class Section { kNone, kStep, kRegisters, kOutputs };

// Reads sz80's output into the steps, section by section between the marks.
class OutputReader {
public:
    explicit OutputReader(std::vector<Sz80Step>& steps) : steps_(steps) {}

    // sscanf rather than std::regex: a run of every Z80 row prints a million lines.
    void Read(const std::string& line) {
        const char* text = line.c_str();
        long mark = 0;
        int used = 0;
        char name[32];
        unsigned address = 0, value = 0;
        if (std::sscanf(text, " %ld %n", &mark, &used) == 1 && text[used] == '\0' &&
            mark >= kCaseMark && mark < kOutputsMark + kMarkSpan) {
            Mark(mark);
        } else if (step_ == nullptr) {
            return;
        } else if (section_ == Section::kStep) {
            step_->report += line + '\n';
            ReadStop(text);
        } else if (std::sscanf(text, "0x%*x %31[A-Z0-9_]: 0b%*[01] 0x%x", name, &value) == 2) {
            step_->registers[name] = static_cast<std::uint16_t>(value);
        } else if (ReadByte(text, address, value)) {
            (section_ == Section::kOutputs ? step_->outputs : step_->memory)
                .emplace_back(static_cast<std::uint16_t>(address),
                              static_cast<std::uint8_t>(value));
        }
    }

private:
    // "0x0201    5a .", or with the label that sz80's code analysis gives an address:
    // "0x0000 .loop$0:    d5 .".
    static bool ReadByte(const char* text, unsigned& address, unsigned& value) {
        int used = 0;
        if (std::sscanf(text, "0x%x %n", &address, &used) != 1 || used == 0) {
            return false;
        }
        const char* rest = text + used;
        if (const char* blank = std::strchr(rest, ' '); blank && blank > rest && blank[-1] == ':') {
            rest = blank;
        }
        int length = 0;
        return std::sscanf(rest, " %2x%n", &value, &length) == 1 && rest[length] == ' ' &&
               length >= 2 && std::isxdigit(static_cast<unsigned char>(rest[length - 2]));
    }

    // "Stop at 0x000102: (109) stepped 11 ticks"
    void ReadStop(const char* text) {
        const char* stop = std::strstr(text, "Stop at 0x");
        const char* stepped = std::strstr(text, "stepped ");
        unsigned pc = 0;
        int ticks = 0;
        if (stop && stepped && std::sscanf(stop, "Stop at 0x%x", &pc) == 1 &&
            std::sscanf(stepped, "stepped %d ticks", &ticks) == 1) {
            step_->ran = true;
            step_->pcAfter = pc;
            step_->ticks = ticks;
        }
    }

    void Mark(long mark) {
        const std::size_t number = static_cast<std::size_t>(mark % kMarkSpan);
        step_ = number < steps_.size() ? &steps_[number] : nullptr;
        section_ = mark < kAfterStepMark ? Section::kStep
                   : mark < kOutputsMark ? Section::kRegisters
                                         : Section::kOutputs;
    }

    std::vector<Sz80Step>& steps_;
    Sz80Step* step_ = nullptr;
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
        // sz80 stops a program whose SP falls below its stack limit (F000); a case puts SP
        // anywhere. Its memory starts with whatever the process found there.
        out << "set mem cpu_0_cfg 0 0\nfill rom 0 0xffff 0\n";
        for (std::size_t i = first; i < last; ++i) {
            WriteCase(out, cases[i], i == first ? nullptr : &cases[i - 1], i);
        }
        out << "quit\n";
    }
    // -b: no colour codes in the output; stdin closed, so that sz80 ends after the file.
    const std::string command = std::string(KESTRINE_SZ80) + " -b -t " + cpuType + " -C " +
                                Quoted(commands) + " < /dev/null > " + Quoted(output) + " 2>&1";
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
        OutputReader reader(steps);
        std::ifstream in(ShardFile(folder, cpuType, starts[shard], ".out"));
        for (std::string line; std::getline(in, line);) {
            reader.Read(line);
        }
    }
    return steps;
}

}  // namespace kestrine::catalogue_checks
