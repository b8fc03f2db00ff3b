#include "contention_patterns.h"

#include <algorithm>
#include <array>

namespace make_catalogue {
namespace {

constexpr std::array<std::string_view, 16> kAddresses = {
    "pc",   "pc+1", "pc+2", "pc+3", "hl",   "de", "bc",   "sp",
    "sp+1", "sp-1", "sp-2", "nn",   "nn+1", "ir", "ix+d", "iy+d"};
constexpr std::string_view kWrite = "(write)";
constexpr std::string_view kOutcomeSeparator = " / ";
constexpr int kIoTStates = 4;

struct Cycle {
    std::string address;  // with "(write)" for a write; empty for an I/O cycle
    int tStates = 0;      // of one cycle
    int times = 1;        // K of `addr:1 xK`

    bool Io() const { return address.empty(); }
    bool Internal() const { return !Io() && tStates == 1 && !address.ends_with(kWrite); }
};

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + separator.size();
    }
}

// A count of one to three digits without a leading zero, or 0 for anything else.
int CountIn(std::string_view text) {
    if (text.empty() || text.size() > 3 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::stoi(std::string(text));
}

bool IsAddress(std::string_view address) {
    if (address.ends_with(kWrite)) {
        address.remove_suffix(kWrite.size());
    }
    return std::find(kAddresses.begin(), kAddresses.end(), address) != kAddresses.end();
}

// The cycle that `text` writes, or a cycle of 0 T-states when it is malformed.
Cycle ParseCycle(std::string_view text) {
    if (text == "IO") {
        return {"", kIoTStates, 1};
    }
    const std::size_t colon = text.find(':');
    const std::size_t repeat = text.find(" x");
    if (colon == std::string_view::npos || !IsAddress(text.substr(0, colon))) {
        return {};
    }
    Cycle cycle{std::string(text.substr(0, colon)),
                CountIn(text.substr(colon + 1, repeat - colon - 1)), 1};
    if (repeat != std::string_view::npos) {
        cycle.times = CountIn(text.substr(repeat + 2));
        if (!cycle.Internal() || cycle.times < 2) {
            return {};  // only internal cycles repeat, and at least twice
        }
    }
    return cycle;
}

std::string Spelled(const Cycle& cycle) {
    if (cycle.Io()) {
        return "IO";
    }
    return cycle.address + ':' + std::to_string(cycle.tStates) +
           (cycle.times > 1 ? " x" + std::to_string(cycle.times) : "");
}

}  // namespace

std::string CheckPattern(const std::string& pattern) {
    const std::vector<std::string_view> outcomes = SplitAt(pattern, kOutcomeSeparator);
    if (outcomes.size() > 2) {
        return "contention '" + pattern + "' has more than two outcomes";
    }
    for (const std::string_view outcome : outcomes) {
        for (const std::string_view text : SplitAt(outcome, ",")) {
            if (ParseCycle(text).tStates == 0) {
                return "contention '" + pattern + "': '" + std::string(text) +
                       "' is not a cycle addr:N, addr(write):N, addr:1 xK or IO";
            }
        }
    }
    return {};
}

std::vector<int> TStatesOfOutcomes(std::string_view pattern) {
    std::vector<int> sums;
    for (const std::string_view outcome : SplitAt(pattern, kOutcomeSeparator)) {
        int sum = 0;
        for (const std::string_view text : SplitAt(outcome, ",")) {
            const Cycle cycle = ParseCycle(text);
            sum += cycle.tStates * cycle.times;
        }
        sums.push_back(sum);
    }
    return sums;
}

std::string FoldInternalCycles(std::string_view pattern) {
    std::string folded;
    for (const std::string_view outcome : SplitAt(pattern, kOutcomeSeparator)) {
        std::vector<Cycle> cycles;
        for (const std::string_view text : SplitAt(outcome, ",")) {
            const Cycle cycle = ParseCycle(text);
            if (cycle.Internal() && !cycles.empty() && !cycles.back().Io() &&
                !cycles.back().Internal()) {
                cycles.back().tStates += cycle.tStates * cycle.times;
            } else {
                cycles.push_back(cycle);
            }
        }
        std::string spelled;
        for (const Cycle& cycle : cycles) {
            spelled += (spelled.empty() ? "" : ",") + Spelled(cycle);
        }
        folded += (folded.empty() ? "" : std::string(kOutcomeSeparator)) + spelled;
    }
    return folded;
}

}  // namespace make_catalogue
