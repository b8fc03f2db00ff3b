#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrine::catalogue_checks {

// A disagreement between a catalogue and a program or table we did not write (sz80, MAME's Z180
// table) where the other side is at fault: the start of the check's failure text, and why the
// catalogue stands (data/README.md lists them).
struct KnownFault {
    const char* failure;
    const char* why;
};

// The failures that no known fault explains, and the known faults that no longer occur, each
// as a line to report: what keeps the list the list of what the other side gets wrong.
inline std::vector<std::string> UnexplainedOrVanished(const std::vector<std::string>& failures,
                                                      const std::vector<KnownFault>& known) {
    std::vector<bool> seen(known.size());
    std::vector<std::string> problems;
    for (const std::string& failure : failures) {
        bool explained = false;
        for (std::size_t i = 0; i < known.size(); ++i) {
            if (failure.starts_with(known[i].failure)) {
                seen[i] = explained = true;
            }
        }
        if (!explained) {
            problems.push_back(failure);
        }
    }
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (!seen[i]) {
            problems.push_back(std::string("no longer fails: ") + known[i].failure + " (" +
                               known[i].why + ")");
        }
    }
    return problems;
}

// Fails on every failure that no known fault explains, and on every known fault that no longer
// occurs.
inline void ExpectOnlyKnownFaults(const std::vector<std::string>& failures,
                                  const std::vector<KnownFault>& known) {
    for (const std::string& problem : UnexplainedOrVanished(failures, known)) {
        ADD_FAILURE() << problem;
    }
}

}  // namespace kestrine::catalogue_checks
