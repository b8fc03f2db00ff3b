// The Amstrad CPC catalogue: cpc/z80s.db holds the Z80 rows of z80s.db with each count in
// microseconds (NOPs) from the published CPC tables (data/cpc.tsv). Every count is proved by
// running the row on z80ex with the wait states of the CPC's gate array, a model independent of
// the tables (the shipped catalogues' tests run it); here, that the check catches a wrong count.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shipped_catalogues.h"
#include "z80/emulator_check.h"

namespace kestrine::catalogue_checks {
namespace {

constexpr std::uint64_t kCpcSeed = 0xC9C;

// Counts that a table made by dividing the T-states by four and rounding would show, and a wrong
// outcome of a conditional and of a repeating instruction.
struct PlantedCount {
    const char* opcode;
    const char* cyc;
    const char* reported;
};

const PlantedCount kPlantedCounts[] = {
    {"ED 79", "3",
     "opcode ED 79 OUT (C),A*: cyc 3: a run took 15 T-states with 3 wait states from the gate "
     "array, 4 microseconds"},
    {"DD E3", "6", "opcode DD E3 EX (SP),IX*: cyc 6: a run took "},
    {"10 e", "4/2", "opcode 10 e DJNZ e*: cyc 4/2: a run that fell through took "},
    {"ED B0", "5/5", "opcode ED B0 LDIR*: cyc 5/5: a run that jumped or repeated took "},
};

TEST(CpcCatalogue, ReportsACountPlantedInACopy) {
    const fixtures::ScopedWorkingFolder folder;
    const std::filesystem::path copy = folder.path() / "planted.db";
    std::filesystem::copy_file(ShippedCatalogueIn("cpc").database, copy);
    for (const PlantedCount& planted : kPlantedCounts) {
        SCOPED_TRACE(planted.opcode);
        const std::string row = std::string("opcode = '") + planted.opcode + "'";
        ASSERT_TRUE(fixtures::ExecuteOnFile(
            copy, {std::string("update z80 set cyc = '") + planted.cyc + "' where " + row}));
        const std::vector<Row> rows =
            ReadRows(fixtures::Utf8Path(copy), "select * from z80 where " + row);
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<std::string> failures = CheckRowsOnZ80ex(rows, AmstradCpc(), kCpcSeed);
        EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [&](const auto& text) {
            return text.starts_with(planted.reported);
        })) << testing::PrintToString(failures);
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
