// Row texts: seven texts without line feeds come back whole from their joined text, and any
// text at all is cut into exactly the fields that its line feeds delimit.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/opcode_row.h"
#include "oracle.h"

namespace {

using kestrine::fuzzing::Require;

std::size_t LineFeeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void CheckCutting(std::string_view text) {
    const auto fields = kestrine::SplitRowText(text);
    const bool endsWithLineFeed = !text.empty() && text.back() == '\n';
    Require(fields.size() <= LineFeeds(text) + 1, "no more fields than line feeds plus one");
    Require(fields.size() == LineFeeds(text) + (endsWithLineFeed ? 0 : 1),
            "a final line feed opens no field; any other text after the last one is a field");

    std::string rejoined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Require(fields[i].data() >= text.data() &&
                    fields[i].data() + fields[i].size() <= text.data() + text.size(),
                "every field lies inside the text");
        Require(LineFeeds(fields[i]) == 0, "no field holds a line feed");
        rejoined += fields[i];
        if (i + 1 < fields.size() || endsWithLineFeed) {
            rejoined += '\n';
        }
    }
    Require(rejoined == text, "the fields and the line feeds between them make up the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    CheckCutting(whole);

    // Seven texts from the same bytes (a backslash followed by another byte ends each of the
    // first six), their line feeds taken out.
    FuzzedDataProvider input(data, size);
    kestrine::OpcodeRow row;
    for (int column = 0; column < kestrine::kOpcodeRowFieldCount; ++column) {
        std::string text = column + 1 < kestrine::kOpcodeRowFieldCount
                               ? input.ConsumeRandomLengthString()
                               : input.ConsumeRemainingBytesAsString();
        std::erase(text, '\n');
        kestrine::RowField(row, column) = text;
    }
    const std::string rowText = kestrine::JoinRowText(row);
    CheckCutting(rowText);
    const auto fields = kestrine::SplitRowText(rowText);
    Require(fields.size() == kestrine::kOpcodeRowFieldCount, "a joined row cuts into seven fields");
    for (int column = 0; column < kestrine::kOpcodeRowFieldCount; ++column) {
        Require(fields[column] == kestrine::RowField(row, column),
                "each field comes back as it went in");
    }
    return 0;
}
