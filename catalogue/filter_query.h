#pragma once

#include <string>

namespace kestrine {

// The three filter texts, each named after the column it narrows, used exactly as typed.
struct FilterSet {
    std::string mnem;
    std::string opcode;
    std::string s8080;
};

// The request for the catalogue rows whose columns begin with the non-empty filter texts.
// Each text stays inside one string literal (its apostrophes doubled), so no text can change
// the form of the statement; LIKE's % and _ keep their meaning as wildcards.
std::string BuildFilterQuery(const FilterSet& filters);

}  // namespace kestrine
