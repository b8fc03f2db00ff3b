#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "disagreements.h"

namespace kestrine::catalogue_checks {

// A disagreement between a catalogue and a program or table we did not write (sz80, MAME's Z180
// table) where the other side is at fault: the start of the check's failure text, and why the
// catalogue stands (data/README.md lists them).
struct KnownFault {
    const char* failure;
    const char* why;
};

// The failures that no known fault explains.
inline std::vector<std::string> Unexplained(const std::vector<std::string>& failures,
                                            const std::vector<KnownFault>& known,
                                            std::vector<bool>& seen) {
    std::vector<std::string> unexplained;
    for (const std::string& failure : failures) {
        bool explained = false;
        for (std::size_t i = 0; i < known.size(); ++i) {
            if (failure.starts_with(known[i].failure)) {
                seen[i] = explained = true;
            }
        }
        if (!explained) {
            unexplained.push_back(failure);
        }
    }
    return unexplained;
}

// The known faults that no longer occur, each as a line to report.
inline std::vector<std::string> Vanished(const std::vector<KnownFault>& known,
                                         const std::vector<bool>& seen) {
    std::vector<std::string> vanished;
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (!seen[i]) {
            vanished.push_back(std::string("no longer fails: ") + known[i].failure + " (" +
                               known[i].why + ")");
        }
    }
    return vanished;
}

// The failures that no known fault explains, and the known faults that no longer occur, each
// as a line to report: what keeps the list the list of what the other side gets wrong.
inline std::vector<std::string> UnexplainedOrVanished(const std::vector<std::string>& failures,
                                                      const std::vector<KnownFault>& known) {
    std::vector<bool> seen(known.size());
    std::vector<std::string> problems = Unexplained(failures, known, seen);
    for (std::string& line : Vanished(known, seen)) {
        problems.push_back(std::move(line));
    }
    return problems;
}

// Reports every failure that no known fault explains as a disagreement of `tool` with the
// catalogue in `folder`, and fails on every known fault that no longer occurs; both at the line
// of the test that asked.
inline void ExpectOnlyKnownFaults(const std::string& folder, const std::string& tool,
                                  const std::vector<std::string>& failures,
                                  const std::vector<KnownFault>& known,
                                  const CallSite& where = CallSite::Here()) {
    std::vector<bool> seen(known.size());
    ReportDisagreements(folder, tool, Unexplained(failures, known, seen), where);
    for (const std::string& line : Vanished(known, seen)) {
        ADD_FAILURE_AT(where.file, where.line) << line;
    }
}

}  // namespace kestrine::catalogue_checks
