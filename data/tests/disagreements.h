#pragma once

#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// The file and line of a call, taken where it stands as a default argument: the caller's place,
// so that a failure is reported at the test that asked. (std::source_location does the same, but
// clang 14 with libstdc++ 12 lacks it.)
struct CallSite {
    const char* file;
    int line;

    static constexpr CallSite Here(const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE()) {
        return {file, line};
    }
};

// A catalogue cell that a check disagrees with, read from the check's failure text, which names
// the row, then the cell with our value, then what the tool showed, and last the machine state
// that shows it: "opcode DD 7E d LD A,(IX+d)*: cyc 18: a run took 19 T-states; state ...".
struct Disagreement {
    std::string catalogue;         // the file, as data/ builds it: "z80s.db", "msx/z80s.db"
    std::string tool;              // the program that disagrees: z80ex, binutils, sz80, ...
    std::string opcode, mnemonic;  // empty when the text names no row
    std::string column, ours;      // "cyc", "18"; empty when the text names no cell
    std::string theirs;            // what the tool showed, without the machine state

    // "msx/z80s.db: opcode DD 7E d LD A,(IX+d)*: cyc is 18, z80ex says: a run took ...".
    std::string Line() const;
};

// `folder` is the catalogue's folder in the list of catalogues, "." for z80s.db.
Disagreement ReadDisagreement(const std::string& folder, const std::string& tool,
                              const std::string& failure);

// Fails the running test once for each failure text, as the check wrote it (with the state that
// shows it) and at the caller's line, and lists the disagreements, one line each, at the end of
// the test's output.
void ReportDisagreements(const std::string& folder, const std::string& tool,
                         const std::vector<std::string>& failures,
                         const CallSite& where = CallSite::Here());

}  // namespace kestrine::catalogue_checks
