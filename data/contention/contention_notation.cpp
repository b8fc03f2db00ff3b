#include "contention/contention_notation.h"

#include <cctype>
#include <string_view>

namespace kestrine::contention {

namespace {

constexpr std::string_view kWrite = "(write)";
constexpr std::string_view kIo = "IO";
constexpr std::string_view kRepeat = " x";
constexpr std::string_view kOutcomeSeparator = " / ";

struct NamedBase {
    std::string_view name;
    AddressBase base;
};

// ix+d and iy+d stand for the row's own index register plus its displacement d.
constexpr NamedBase kBases[] = {
    {"ix+d", AddressBase::IxPlusD}, {"iy+d", AddressBase::IyPlusD}, {"pc", AddressBase::Pc},
    {"sp", AddressBase::Sp},        {"hl", AddressBase::Hl},        {"de", AddressBase::De},
    {"bc", AddressBase::Bc},        {"nn", AddressBase::Nn},        {"ir", AddressBase::Ir},
};

// A whole number in decimal digits without a leading zero, at most `limit`; nothing otherwise.
std::optional<int> WholeNumber(std::string_view text, int limit) {
    if (text.empty() || text.size() > 3 || text[0] == '0') {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value <= limit ? std::optional<int>(value) : std::nullopt;
}

// Reads "pc", "pc+1", "sp-2", "ix+d" into the cycle's base and offset; false for anything else.
bool ReadAddress(std::string_view text, PatternCycle& cycle) {
    for (const NamedBase& named : kBases) {
        if (!text.starts_with(named.name)) {
            continue;
        }
        cycle.base = named.base;
        const std::string_view offset = text.substr(named.name.size());
        if (offset.empty()) {
            return true;
        }
        const std::optional<int> amount = WholeNumber(offset.substr(1), 255);
        if ((offset[0] != '+' && offset[0] != '-') || !amount) {
            return false;
        }
        cycle.offset = offset[0] == '+' ? *amount : -*amount;
        return true;
    }
    return false;
}

// What the length says the cycle is, or why it is none: 1 an internal cycle, 3 or more a memory
// cycle.
std::string ReadLength(std::string_view text, PatternCycle& cycle) {
    const std::optional<int> length = WholeNumber(text, 99);
    if (!length || *length == 0) {
        return "the length \"" + std::string(text) + "\" is not a whole number of T-states";
    }
    cycle.length = *length;
    if (*length == 2) {
        return "a cycle of 2 T-states is neither internal (1) nor a memory cycle (3 or more)";
    }
    cycle.use = *length == 1 ? CycleUse::Internal : CycleUse::Memory;
    if (cycle.use == CycleUse::Internal && cycle.write) {
        return "an internal cycle writes nothing";
    }
    if (cycle.use == CycleUse::Memory && cycle.base == AddressBase::Ir) {
        return "ir (the refresh address) is on the bus only in internal cycles";
    }
    return "";
}

// The one cycle that an item without ` xK` stands for, or why it is none.
std::string ReadCycle(std::string_view text, PatternCycle& cycle) {
    const std::size_t colon = text.find(':');
    std::string_view address = text.substr(0, colon);
    if (address == kIo) {
        cycle.use = CycleUse::Io;
        cycle.length = 4;
        return colon == std::string_view::npos ? "" : "IO takes no length: it lasts 4 T-states";
    }
    if (colon == std::string_view::npos) {
        return "no ':' and length after the address";
    }
    if (address.ends_with(kWrite)) {
        cycle.write = true;
        address.remove_suffix(kWrite.size());
    }
    if (!ReadAddress(address, cycle)) {
        return "the address \"" + std::string(address) +
               "\" is none of pc, sp, hl, de, bc, nn, ir, ix+d, iy+d with an optional +k or -k";
    }
    return ReadLength(text.substr(colon + 1), cycle);
}

// Appends the cycles of one item ("hl(write):3", "pc+1:1 x5", "IO"); the reason it is none
// otherwise.
std::string ReadItem(std::string_view text, int item, std::vector<PatternCycle>& cycles) {
    PatternCycle cycle;
    cycle.item = item;
    cycle.text = std::string(text);
    int repeat = 1;
    std::string problem;
    if (const std::size_t x = text.find(kRepeat); x != std::string_view::npos) {
        const std::optional<int> count = WholeNumber(text.substr(x + kRepeat.size()), 99);
        repeat = count.value_or(0);
        problem = repeat < 2 ? "the count after \" x\" is not a whole number of 2 or more" : "";
        text = text.substr(0, x);
    }
    if (problem.empty()) {
        problem = ReadCycle(text, cycle);
    }
    if (problem.empty() && repeat > 1 && cycle.use != CycleUse::Internal) {
        problem = "\" xK\" repeats only single internal cycles (addr:1)";
    }
    if (!problem.empty()) {
        return "item " + std::to_string(item) + " \"" + cycle.text + "\": " + problem;
    }
    cycles.insert(cycles.end(), repeat, cycle);
    return "";
}

// The outcome's cycles, or the reason it is none.
std::string ReadOutcome(std::string_view text, PatternOutcome& outcome) {
    outcome.text = std::string(text);
    int item = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view itemText = text.substr(0, comma);
        ++item;
        if (itemText.empty()) {
            return "item " + std::to_string(item) + " is empty";
        }
        if (std::string problem = ReadItem(itemText, item, outcome.cycles); !problem.empty()) {
            return problem;
        }
        if (comma == std::string_view::npos) {
            return "";
        }
        text.remove_prefix(comma + 1);
    }
}

// The cycles written out again, the repeats of one internal item as `addr:1 xK`.
std::string SpelledOutcome(const std::vector<PatternCycle>& cycles) {
    std::string spelled;
    for (std::size_t first = 0; first < cycles.size();) {
        std::size_t end = first + 1;
        while (end < cycles.size() && cycles[end].use == CycleUse::Internal &&
               cycles[end].item == cycles[first].item) {
            ++end;
        }
        spelled += (spelled.empty() ? "" : ",") + cycles[first].Spelled();
        if (end - first > 1) {
            spelled += std::string(kRepeat) + std::to_string(end - first);
        }
        first = end;
    }
    return spelled;
}

}  // namespace

std::string PatternCycle::Address() const {
    if (use == CycleUse::Io) {
        return std::string(kIo);
    }
    std::string text;
    for (const NamedBase& named : kBases) {
        if (named.base == base) {
            text = std::string(named.name);
        }
    }
    if (offset != 0) {
        text += (offset > 0 ? "+" : "-") + std::to_string(offset > 0 ? offset : -offset);
    }
    return text;
}

std::string PatternCycle::Spelled() const {
    if (use == CycleUse::Io) {
        return std::string(kIo);
    }
    return Address() + (write ? std::string(kWrite) : "") + ':' + std::to_string(length);
}

int PatternOutcome::TStates() const {
    int sum = 0;
    for (const PatternCycle& cycle : cycles) {
        sum += cycle.length;
    }
    return sum;
}

std::optional<std::string> ContentionPatternText(const std::string& description) {
    const std::size_t marker = description.rfind(kDescriptionMarker);
    if (marker == std::string::npos) {
        return std::nullopt;
    }
    return description.substr(marker + kDescriptionMarker.size());
}

PatternParse ParseContentionPattern(std::string_view text) {
    PatternParse parse;
    parse.pattern.text = std::string(text);
    std::string_view rest = text;
    while (true) {
        const std::size_t separator = rest.find(kOutcomeSeparator);
        PatternOutcome outcome;
        std::string problem = ReadOutcome(rest.substr(0, separator), outcome);
        if (!problem.empty()) {
            const std::size_t number = parse.pattern.outcomes.size() + 1;
            parse.problem = parse.pattern.outcomes.empty() && separator == std::string_view::npos
                                ? problem
                                : "outcome " + std::to_string(number) + ": " + problem;
            parse.pattern.outcomes.clear();
            return parse;
        }
        parse.pattern.outcomes.push_back(std::move(outcome));
        if (separator == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(separator + kOutcomeSeparator.size());
    }
    if (parse.pattern.outcomes.size() > 2) {
        parse.problem = "more than two outcomes";
        parse.pattern.outcomes.clear();
    }
    return parse;
}

std::string FoldInternalCycles(const ContentionPattern& pattern) {
    std::string folded;
    for (const PatternOutcome& outcome : pattern.outcomes) {
        std::vector<PatternCycle> cycles;
        for (const PatternCycle& cycle : outcome.cycles) {
            if (cycle.use == CycleUse::Internal && !cycles.empty() &&
                cycles.back().use == CycleUse::Memory) {
                cycles.back().length += cycle.length;
            } else {
                cycles.push_back(cycle);
            }
        }
        folded += folded.empty() ? "" : std::string(kOutcomeSeparator);
        folded += SpelledOutcome(cycles);
    }
    return folded;
}

}  // namespace kestrine::contention
