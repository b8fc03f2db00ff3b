#include "z80_internals/hidden_state.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace kestrine::catalogue_checks {

namespace {

// Where F bits 5 and 3 may come from: unchanged, the result, an operand or register as the
// mnemonic names it, WZ's high byte, SCF's and CCF's rule, the block instructions' sums, the
// loaded F of EX AF,AF' and POP AF.
bool KnownF53Source(const std::string& source) {
    static const std::array<std::string_view, 23> kSources = {"-",
                                                              "res",
                                                              "A",
                                                              "B",
                                                              "C",
                                                              "D",
                                                              "E",
                                                              "H",
                                                              "L",
                                                              "IXH",
                                                              "IXL",
                                                              "IYH",
                                                              "IYL",
                                                              "n",
                                                              "WZh",
                                                              "F'",
                                                              "(SP)",
                                                              "(HL)",
                                                              "(IX+d)",
                                                              "(IY+d)",
                                                              "A|(F&~Q)",
                                                              "(A+t) bits 1,3",
                                                              "(A-t-H) bits 1,3"};
    for (const std::string_view known : kSources) {
        if (source == known) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Clauses(const std::string& text) {
    std::vector<std::string> clauses;
    std::size_t start = 0;
    for (std::size_t end = text.find("; "); end != std::string::npos;
         start = end + 2, end = text.find("; ", start)) {
        clauses.push_back(text.substr(start, end - start));
    }
    clauses.push_back(text.substr(start));
    return clauses;
}

// A value that the clause `key` gives, or nothing when the clause is another.
std::optional<std::string> After(const std::string& clause, std::string_view key) {
    if (!clause.starts_with(key)) {
        return std::nullopt;
    }
    return clause.substr(key.size());
}

std::string WzProblem(const std::string& wz) {
    if (wz == "-" || wz == "target" || wz == "target/-") {
        return "";
    }
    return WzFormulaProblem(wz);
}

// A small reader of WZ formulas: expression := word (('+' | '-') word)*, word := atom (':' atom)?,
// atom := name | number | '(' expression ')'.
class Formula {
public:
    Formula(std::string_view text, const WzOperands* operands) : text_(text), operands_(operands) {}

    // The value, or nothing with problem() set.
    std::optional<int> Read() {
        const std::optional<int> value = Expression();
        if (value && at_ != text_.size()) {
            return Fail("unexpected '" + std::string(text_.substr(at_)) + "'");
        }
        return value;
    }
    const std::string& problem() const { return problem_; }

private:
    std::optional<int> Fail(const std::string& reason) {
        if (problem_.empty()) {
            problem_ = reason;
        }
        return std::nullopt;
    }

    std::optional<int> Expression() {
        std::optional<int> value = Word();
        while (value && at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
            const bool plus = text_[at_++] == '+';
            const std::optional<int> term = Word();
            if (!term) {
                return std::nullopt;
            }
            value = plus ? *value + *term : *value - *term;
        }
        return value;
    }

    std::optional<int> Word() {
        const std::optional<int> high = Atom();
        if (!high || at_ >= text_.size() || text_[at_] != ':') {
            return high;
        }
        ++at_;
        const std::optional<int> low = Atom();
        if (!low) {
            return std::nullopt;
        }
        return (*high & 0xFF) << 8 | (*low & 0xFF);
    }

    std::optional<int> Atom() {
        if (text_.substr(at_).starts_with("(SP)")) {
            at_ += 4;
            return Operand("(SP)");
        }
        if (at_ < text_.size() && text_[at_] == '(') {
            ++at_;
            const std::optional<int> value = Expression();
            if (value && (at_ >= text_.size() || text_[at_] != ')')) {
                return Fail("a '(' without its ')'");
            }
            ++at_;
            return value;
        }
        std::size_t end = at_;
        while (end < text_.size() && std::isalnum(static_cast<unsigned char>(text_[end]))) {
            ++end;
        }
        const std::string name(text_.substr(at_, end - at_));
        at_ = end;
        if (name.empty()) {
            return Fail("a name or number missing");
        }
        if (std::isdigit(static_cast<unsigned char>(name.front()))) {
            for (const char c : name) {
                if (!std::isdigit(static_cast<unsigned char>(c))) {
                    return Fail("'" + name + "' is no number");
                }
            }
            return std::stoi(name);
        }
        return Operand(name);
    }

    std::optional<int> Operand(const std::string& name) {
        const WzOperands none;
        const WzOperands& o = operands_ ? *operands_ : none;
        const struct {
            const char* name;
            int value;
        } kNames[] = {{"A", o.a},   {"B", o.b},   {"C", o.c},   {"BC", o.bc},         {"DE", o.de},
                      {"HL", o.hl}, {"IX", o.ix}, {"IY", o.iy}, {"nn", o.nn},         {"n", o.n},
                      {"d", o.d},   {"PC", o.pc}, {"WZ", o.wz}, {"(SP)", o.stackWord}};
        for (const auto& known : kNames) {
            if (name == known.name) {
                return known.value;
            }
        }
        return Fail("'" + name + "' is no name of the notation");
    }

    std::string_view text_;
    const WzOperands* operands_;
    std::size_t at_ = 0;
    std::string problem_;
};

// The facts after the plain description, in their fixed order; the reason why not, or empty.
std::string ReadClauses(const std::vector<std::string>& clauses, HiddenState& state) {
    if (clauses.size() < 3) {
        return "the clauses F53, WZ and Q are not all there";
    }
    const std::optional<std::string> f53 = After(clauses[0], "F53 ");
    const std::optional<std::string> wz = After(clauses[1], "WZ ");
    const std::optional<std::string> q = After(clauses[2], "Q ");
    if (!f53 || !wz || !q) {
        return "the clauses are not F53, WZ and Q in that order: \"" + clauses[0] + "; " +
               clauses[1] + "; " + clauses[2] + "\"";
    }
    if (!KnownF53Source(*f53)) {
        return "F53 '" + *f53 + "' is no source of bits 5 and 3 of the notation";
    }
    if (const std::string problem = WzProblem(*wz); !problem.empty()) {
        return "WZ '" + *wz + "': " + problem;
    }
    if (*q != "F" && *q != "0") {
        return "Q '" + *q + "' is neither F nor 0";
    }
    state.f53 = *f53, state.wz = *wz, state.writesFlags = *q == "F";
    std::size_t next = 3;
    if (next < clauses.size() && clauses[next].starts_with("repeat: ")) {
        state.repeating = clauses[next++].substr(8);
        const std::string plain = "F53 PCh, WZ PC+1";
        if (state.repeating != plain &&
            state.repeating != plain + ", " + std::string(kBlockIoRepeatRule)) {
            return "repeat '" + state.repeating + "' is no repeating round of the notation";
        }
    }
    if (next < clauses.size()) {
        state.parts = clauses[next++];
    }
    if (next < clauses.size()) {
        return "a clause after the parts: \"" + clauses[next] + "\"";
    }
    return "";
}

}  // namespace

std::optional<HiddenState> ReadHiddenState(const std::string& description, std::string& problem) {
    const std::size_t start = description.find("; F53 ");
    if (start == std::string::npos || !description.ends_with('.')) {
        problem = "no hidden state (\"; F53 ...\" up to the full stop) ends the description";
        return std::nullopt;
    }
    HiddenState state;
    state.plain = description.substr(0, start) + '.';
    const std::string facts = description.substr(start + 2, description.size() - start - 3);
    problem = ReadClauses(Clauses(facts), state);
    if (!problem.empty()) {
        return std::nullopt;
    }
    return state;
}

std::string WzFormulaProblem(const std::string& formula) {
    Formula reader(formula, nullptr);
    reader.Read();
    return reader.problem();
}

std::uint16_t EvaluateWz(const std::string& formula, const WzOperands& operands) {
    Formula reader(formula, &operands);
    return static_cast<std::uint16_t>(reader.Read().value_or(0));
}

}  // namespace kestrine::catalogue_checks
