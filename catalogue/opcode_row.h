#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrine {

// One catalogue entry as the rest of the program handles it: the seven texts of result
// columns 1 to 7, shown in list columns 0 to 6, in this order.
struct OpcodeRow {
    std::string mnem;
    std::string cyc;
    std::string bytes;
    std::string flags;
    std::string opcode;
    std::string description;
    std::string s8080;

    bool operator==(const OpcodeRow&) const = default;
};

inline constexpr int kOpcodeRowFieldCount = 7;

// The field at list column `column`, which must be 0 to 6: any other column ends the process.
const std::string& RowField(const OpcodeRow& row, int column);
std::string& RowField(OpcodeRow& row, int column);

// The seven texts, each followed by one line feed. Nothing is escaped.
std::string JoinRowText(const OpcodeRow& row);
// The same into `text`, whose capacity is kept for the next row.
void JoinRowText(const OpcodeRow& row, std::string& text);

// Cuts a row text at every line feed; the text after the last line feed is one more field
// only when it is not empty. The empty text is one empty field. The views point into rowText.
std::vector<std::string_view> SplitRowText(std::string_view rowText);
// The same into `fields`, whose capacity is kept for the next row.
void SplitRowText(std::string_view rowText, std::vector<std::string_view>& fields);

// The two-line text shown for a clicked row, the lines separated by "\r\n".
std::string ComposeDetailText(const OpcodeRow& row);

}  // namespace kestrine
