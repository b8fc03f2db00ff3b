#include "filter_query.h"

#include <string_view>

namespace kestrine {

namespace {

std::string DoubleApostrophes(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (char character : text) {
        quoted += character;
        if (character == '\'') {
            quoted += '\'';
        }
    }
    return quoted;
}

void AppendCondition(std::string& condition, std::string_view fragment, std::string_view text) {
    const std::string quoted = DoubleApostrophes(text);
    if (quoted.empty()) {
        return;
    }
    if (!condition.empty()) {
        condition += " and ";
    }
    condition += fragment;
    condition += quoted;
    condition += "%'";
}

}  // namespace

std::string BuildFilterQuery(const FilterSet& filters) {
    std::string request = "select * from z80";
    std::string condition;
    // Every fragment opens with a blank, so "where" and "and" are followed by two.
    AppendCondition(condition, " mnem like '", filters.mnem);
    AppendCondition(condition, " opcode like '", filters.opcode);
    AppendCondition(condition, " s8080 like '", filters.s8080);
    if (!condition.empty()) {
        request += " where ";
        request += condition;
    }
    return request;
}

}  // namespace kestrine
