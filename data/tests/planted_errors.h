#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "shared/catalogue_rows.h"

namespace kestrine::catalogue_checks {

// The rows that `row` (an SQL condition) selects in a copy of `database`, made in `folder` with
// `update` applied: an error planted where a check must find it. No rows when the update fails.
inline std::vector<Row> PlantedRows(const std::string& database,
                                    const std::filesystem::path& folder, const std::string& update,
                                    const std::string& row) {
    const std::filesystem::path copy = folder / "planted.db";
    std::filesystem::copy_file(database, copy, std::filesystem::copy_options::overwrite_existing);
    if (!fixtures::ExecuteOnFile(copy, {update})) {
        return {};
    }
    return ReadRows(fixtures::Utf8Path(copy), "select * from z80 where " + row);
}

// Success when one of a check's failures holds `expected`.
inline testing::AssertionResult Reports(const std::vector<std::string>& failures,
                                        const std::string& expected) {
    if (std::any_of(failures.begin(), failures.end(), [&](const std::string& text) {
            return text.find(expected) != std::string::npos;
        })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected: " << expected << "\nreported:\n"
                                       << testing::PrintToString(failures);
}

}  // namespace kestrine::catalogue_checks
