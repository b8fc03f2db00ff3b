#include "opcode_row.h"

#include <cstdio>
#include <cstdlib>

namespace kestrine {

namespace {

template <typename Row>
auto& FieldOf(Row& row, int column) {
    switch (column) {
        case 0:
            return row.mnem;
        case 1:
            return row.cyc;
        case 2:
            return row.bytes;
        case 3:
            return row.flags;
        case 4:
            return row.opcode;
        case 5:
            return row.description;
        case 6:
            return row.s8080;
    }
    // Handing out another field would hide the caller's mistake in the wrong cell.
    std::fprintf(stderr, "RowField: column %d is not one of the seven\n", column);
    std::abort();
}

}  // namespace

const std::string& RowField(const OpcodeRow& row, int column) {
    return FieldOf(row, column);
}

std::string& RowField(OpcodeRow& row, int column) {
    return FieldOf(row, column);
}

std::string JoinRowText(const OpcodeRow& row) {
    std::string text;
    JoinRowText(row, text);
    return text;
}

void JoinRowText(const OpcodeRow& row, std::string& text) {
    text.clear();
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        text += RowField(row, column);
        text += '\n';
    }
}

std::vector<std::string_view> SplitRowText(std::string_view rowText) {
    std::vector<std::string_view> fields;
    fields.reserve(kOpcodeRowFieldCount);
    SplitRowText(rowText, fields);
    return fields;
}

void SplitRowText(std::string_view rowText, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (std::size_t lineFeed = rowText.find('\n'); lineFeed != std::string_view::npos;
         lineFeed = rowText.find('\n', start)) {
        fields.push_back(rowText.substr(start, lineFeed - start));
        start = lineFeed + 1;
    }
    // A trailing line feed ends the last field; it does not open another one. A text without
    // any line feed, even the empty one, is a single field.
    if (start < rowText.size() || fields.empty()) {
        fields.push_back(rowText.substr(start));
    }
}

std::string ComposeDetailText(const OpcodeRow& row) {
    std::string text;
    text += row.mnem;
    text += " cyc:";
    text += row.cyc;
    text += ",flags(CNPHZS):";
    text += row.flags;
    text += ",opcode(";
    text += row.bytes;
    text += " bytes):";
    text += row.opcode;
    text += ",8080 mnem:";
    text += row.s8080;
    text += "\r\n,description:";
    text += row.description;
    return text;
}

}  // namespace kestrine
