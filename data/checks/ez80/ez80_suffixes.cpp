#include "ez80/ez80_suffixes.h"

#include <map>
#include <regex>
#include <set>

#include "shared/text.h"

namespace kestrine::catalogue_checks {

namespace {

// The four full suffixes and the prefix byte each assembles to. The second letter pair says how
// wide an immediate or address is: IS two bytes, IL three.
struct FullSuffix {
    const char* name;
    const char* prefix;
};
constexpr FullSuffix kFullSuffixes[] = {{"SIS", "40"}, {"LIS", "49"}, {"SIL", "52"}, {"LIL", "5B"}};

// How a written suffix completes in each mode (the manual's table of suffix completion by the
// assembler); a full suffix completes to itself.
struct Completion {
    const char* written;
    const char* adl;
    const char* z80;
};
constexpr Completion kCompletions[] = {
    {"S", "SIL", "SIS"},   {"L", "LIL", "LIS"},   {"IS", "LIS", "SIS"},  {"IL", "LIL", "SIL"},
    {"SIS", "SIS", "SIS"}, {"LIS", "LIS", "LIS"}, {"SIL", "SIL", "SIL"}, {"LIL", "LIL", "LIL"},
};

// Which full suffixes an instruction takes in each mode, from the eZ80 manual's instruction
// tables and its tables of persistent memory-mode changes. `instructions` is matched against the
// whole mnemonic without its suffix and marker, a word immediate or address written nn in either
// mode; the first entry that matches decides, and an instruction no entry matches takes none.
struct SuffixRule {
    const char* instructions;
    const char* adl;
    const char* z80;
};
constexpr const char* kData = "SIL LIL";     // .S and .L, completed by ADL mode
constexpr const char* kDataZ80 = "SIS LIS";  // .S and .L, completed by Z80 mode
constexpr SuffixRule kRules[] = {
    // JP Mmn and JP cc,Mmn: .SIS and .LIL in both modes; .LIS and .SIL are illegal. The one that
    // is not the mode's own jumps and changes the mode (ADL reset to 0, or set to 1).
    {R"(JP ((NZ|Z|NC|C|PO|PE|P|M),)?nn)", "SIS LIL", "SIS LIL"},
    // JP (rr): written .S and .L, which each mode completes as for any instruction.
    {R"(JP \((HL|IX|IY)\))", kData, kDataZ80},
    // CALL: written .IS and .IL; the call pushes the caller's mode byte onto SPL.
    {R"(CALL ((NZ|Z|NC|C|PO|PE|P|M),)?nn)", "LIS LIL", "SIS SIL"},
    // RST: written .S and .L.
    {R"(RST [0-3][08]H)", kData, kDataZ80},
    // The returns: .L only (the manual calls RET.S invalid); they pop the mode byte.
    {R"(RET( (NZ|Z|NC|C|PO|PE|P|M))?|RETI|RETN)", "LIL", "LIS"},
    // Loads with a word immediate or address: every full suffix.
    {R"(LD [^ ]*\bnn\b.*)", "SIS LIS SIL LIL", "SIS LIS SIL LIL"},
    // The data suffixes .S and .L, on the forms whose data or address width they change.
    {R"((ADC|ADD|SUB|SBC|AND|XOR|OR|CP) A,\((HL|IX\+d|IY\+d)\)|TST A,\(HL\))", kData, kDataZ80},
    {R"((ADC|ADD|SBC) HL,(BC|DE|HL|SP)|ADD IX,(BC|DE|IX|SP)|ADD IY,(BC|DE|IY|SP))", kData,
     kDataZ80},
    {R"((BIT|RES|SET) [0-7],\((HL|IX\+d|IY\+d)\))", kData, kDataZ80},
    {R"((RLC|RRC|RL|RR|SLA|SRA|SRL) \((HL|IX\+d|IY\+d)\)|RLD|RRD)", kData, kDataZ80},
    {R"((INC|DEC) (\((HL|IX\+d|IY\+d)\)|IX|IY))", kData, kDataZ80},
    {R"(EX \(SP\),(HL|IX|IY)|EX DE,HL)", kData, kDataZ80},
    {R"(LD [^,]+,\((HL|IX\+d|IY\+d|BC|DE)\)|LD \((HL|IX\+d|IY\+d|BC|DE)\),[^,]+)", kData, kDataZ80},
    {R"(LD (HL,I|I,HL|SP,(HL|IX|IY)))", kData, kDataZ80},
    {R"((LEA|PEA|PUSH|POP) .*)", kData, kDataZ80},
    {R"((LD|CP)[ID]R?|(IN|OT)[ID]R|INI|IND|OUT[ID]|(INI|IND|OUTI|OUTD)2|(IN|OT)[ID]2R)", kData,
     kDataZ80},
    {R"((IN|OT)[ID]MR?|(IN|OT)[ID]RX)", kData, kDataZ80},
};

// One row read for the check: its instruction and what its suffix and prefix say.
struct SuffixedForm {
    std::string instruction;  // the mnemonic without suffix and marker, word operand as nn
    std::string written;      // the suffix as the row writes it, empty for none
    std::string prefix;       // the mode prefix byte, empty for none
    std::string rest;         // the opcode after the prefix
};

SuffixedForm ReadForm(const Row& row) {
    static const std::regex kMnemonic(R"(([A-Z0-9]+)(\.([A-Z]+))?( (.*))?)");
    static const std::regex kWord(R"(\bmmn\b)");
    SuffixedForm form;
    std::smatch match;
    const std::string bare = row.Bare();
    if (std::regex_match(bare, match, kMnemonic)) {
        form.instruction = match[1].str() + (match[5].matched ? " " + match[5].str() : "");
        form.instruction = std::regex_replace(form.instruction, kWord, "nn");
        form.written = match[3];
    } else {
        form.instruction = bare;
    }
    const std::vector<std::string> tokens = Words(row.opcode);
    for (const FullSuffix& full : kFullSuffixes) {
        if (!tokens.empty() && tokens.front() == full.prefix) {
            form.prefix = full.prefix;
        }
    }
    form.rest = form.prefix.empty() ? row.opcode : row.opcode.substr(3);
    return form;
}

// The full suffixes the instruction takes in the mode.
std::set<std::string> LegalSuffixes(const std::string& instruction, Ez80Mode mode) {
    static const std::vector<std::regex> kPatterns = [] {
        std::vector<std::regex> patterns;
        for (const SuffixRule& rule : kRules) {
            patterns.emplace_back(rule.instructions);
        }
        return patterns;
    }();
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
        const SuffixRule& rule = kRules[i];
        if (std::regex_match(instruction, kPatterns[i])) {
            const std::vector<std::string> names =
                Words(mode == Ez80Mode::kAdl ? rule.adl : rule.z80);
            return {names.begin(), names.end()};
        }
    }
    return {};
}

std::string Completed(const std::string& written, Ez80Mode mode) {
    for (const Completion& completion : kCompletions) {
        if (written == completion.written) {
            return mode == Ez80Mode::kAdl ? completion.adl : completion.z80;
        }
    }
    return {};
}

std::string PrefixOf(const std::string& full) {
    for (const FullSuffix& suffix : kFullSuffixes) {
        if (full == suffix.name) {
            return suffix.prefix;
        }
    }
    return {};
}

// The opcode with its word immediate (a run of two or three n) made as wide as the suffix says:
// two bytes for .xIS, three for .xIL. A word placeholder becomes "W" when `width` is 0, which
// makes the key under which a form and its suffixed forms meet.
std::string WithWordWidth(const std::string& opcode, int width) {
    static const std::regex kWordBytes(R"(\bn n( n)?\b)");
    const char* word = width == 0 ? "W" : width == 2 ? "n n" : "n n n";
    return std::regex_replace(opcode, kWordBytes, word);
}

int WidthOf(const std::string& full) {
    return full.ends_with("IL") ? 3 : 2;
}

const char* ModeName(Ez80Mode mode) {
    return mode == Ez80Mode::kAdl ? "ADL mode" : "Z80 mode";
}

// The suffixes in the order of their prefix bytes.
std::string Listed(const std::set<std::string>& suffixes) {
    std::string list;
    for (const FullSuffix& suffix : kFullSuffixes) {
        if (suffixes.contains(suffix.name)) {
            list += (list.empty() ? "." : " .") + std::string(suffix.name);
        }
    }
    return list.empty() ? "none" : list;
}

// The fault of one suffixed row, or the empty text.
std::string CheckSuffixedRow(const Row& row, const SuffixedForm& form, Ez80Mode mode) {
    const std::string name = row.Name() + ": ";
    if (form.written.empty() || form.prefix.empty()) {
        return name + (form.written.empty() ? "a mode prefix without a suffix in the mnemonic"
                                            : "a suffix without a mode prefix in the opcode");
    }
    const std::string full = Completed(form.written, mode);
    if (full.empty()) {
        return name + "." + form.written + " is no eZ80 suffix";
    }
    const std::set<std::string> legal = LegalSuffixes(form.instruction, mode);
    if (!legal.contains(full)) {
        const std::string inFull = form.written == full ? "" : " (in full ." + full + ")";
        return name + "." + form.written + inFull + " is not a suffix that " + form.instruction +
               " takes in " + ModeName(mode) + " (it takes " + Listed(legal) + ")";
    }
    if (form.prefix != PrefixOf(full)) {
        return name + "." + full + " assembles to the prefix " + PrefixOf(full) + ", not " +
               form.prefix;
    }
    if (WithWordWidth(form.rest, WidthOf(full)) != form.rest) {
        return name + "." + full + " fetches a " + std::to_string(WidthOf(full)) +
               "-byte immediate or address";
    }
    return {};
}

}  // namespace

std::vector<std::string> CheckEz80Suffixes(const std::vector<Row>& rows, Ez80Mode mode) {
    std::vector<std::string> failures;
    std::set<std::pair<std::string, std::string>> suffixedForms;  // prefix, keyed rest
    std::vector<std::pair<const Row*, SuffixedForm>> plainRows;
    for (const Row& row : rows) {
        const SuffixedForm form = ReadForm(row);
        if (form.written.empty() && form.prefix.empty()) {
            plainRows.emplace_back(&row, form);
            continue;
        }
        suffixedForms.emplace(form.prefix, WithWordWidth(form.rest, 0));
        if (std::string fault = CheckSuffixedRow(row, form, mode); !fault.empty()) {
            failures.push_back(fault);
        }
    }
    for (const auto& [row, form] : plainRows) {
        for (const std::string& full : LegalSuffixes(form.instruction, mode)) {
            if (!suffixedForms.contains({PrefixOf(full), WithWordWidth(form.rest, 0)})) {
                failures.push_back(row->Name() + ": no row for its ." + full + " form (" +
                                   PrefixOf(full) + " " + WithWordWidth(form.rest, WidthOf(full)) +
                                   "), which the manual gives it in " + ModeName(mode));
            }
        }
    }
    return failures;
}

}  // namespace kestrine::catalogue_checks
