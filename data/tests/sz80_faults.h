#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disagreements.h"

namespace kestrine::catalogue_checks {

// A disagreement between sz80 and the catalogue where sz80 is at fault: the start of the check's
// failure text, and why the catalogue stands (data/README.md lists them).
struct Sz80Fault {
    const char* failure;
    const char* why;
};

// Reports every failure that no known fault explains as a disagreement with the catalogue in
// `folder`, and fails on every known fault that no longer occurs, so that the list stays the list
// of what sz80 gets wrong.
inline void ExpectOnlyKnownSz80Faults(const std::string& folder,
                                      const std::vector<std::string>& failures,
                                      const std::vector<Sz80Fault>& known) {
    std::vector<bool> seen(known.size());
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
    ReportDisagreements(folder, "sz80", unexplained);
    for (std::size_t i = 0; i < known.size(); ++i) {
        EXPECT_TRUE(seen[i]) << "no longer fails: " << known[i].failure << " (" << known[i].why
                             << ")";
    }
}

}  // namespace kestrine::catalogue_checks
