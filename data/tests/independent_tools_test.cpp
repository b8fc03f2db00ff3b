// The catalogue against programs that we did not write: every Z80 row executed on Debian's
// z80ex emulator, every opcode through binutils' Z80 assembler and disassembler. A catalogue is
// a file and a processor model, so the same checks run on every catalogue that data/ builds, and
// so do the two that any catalogue must pass: its ids give the display order, and it holds the
// rows of z80s.db that its machine keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disagreements.h"
#include "fixtures/fixtures.h"
#include "planted_errors.h"
#include "shared/binutils_check.h"
#include "shared/catalogue_rows.h"
#include "shared/rows_check.h"
#include "shipped_catalogues.h"
#include "z80/emulator_check.h"

namespace kestrine::catalogue_checks {
namespace {

// Seeded, so that a failure reproduces; the state in its message reproduces it alone.
constexpr std::uint64_t kToolsSeed = 0x5A17;

struct Catalogue {
    ShippedCatalogue shipped;
    CpuModel model;

    friend void PrintTo(const Catalogue& catalogue, std::ostream* out) {
        *out << catalogue.shipped.database;
    }
};

// Every catalogue of the list with its machine's model; a machine without one fails here, so
// that no catalogue is shipped unchecked.
std::vector<Catalogue> ShippedCataloguesWithTheirModels() {
    std::vector<Catalogue> catalogues;
    for (const ShippedCatalogue& shipped : kShippedCatalogues) {
        const std::optional<CpuModel> model = CpuModelOf(shipped.machine);
        if (!model) {
            ADD_FAILURE() << shipped.database << ": no processor model for the machine "
                          << shipped.machine;
            continue;
        }
        catalogues.push_back({shipped, *model});
    }
    return catalogues;
}

// A test name of letters, digits and underscores: "plain" for the catalogue in ".".
std::string TestNameOf(const ShippedCatalogue& catalogue) {
    std::string name = catalogue.folder == "." ? "plain" : catalogue.folder;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class IndependentTools : public testing::TestWithParam<Catalogue> {};

TEST_P(IndependentTools, EveryZ80RowRunsOnZ80exAsItsCellsSay) {
    const std::vector<Row> rows = ReadRows(GetParam().shipped.database);
    ASSERT_FALSE(rows.empty());
    ReportDisagreements(GetParam().shipped.folder, "z80ex",
                        CheckRowsOnZ80ex(rows, GetParam().model, kToolsSeed));
}

TEST_P(IndependentTools, EveryOpcodeAndMnemonicAgreeWithBinutils) {
    const std::vector<Row> rows = ReadRows(GetParam().shipped.database);
    ASSERT_FALSE(rows.empty());
    const fixtures::ScopedWorkingFolder folder;
    ReportDisagreements(GetParam().shipped.folder, "binutils",
                        CheckRowsWithBinutils(rows, GetParam().model, folder.path()));
}

// One error planted in each kind of cell of a copy of the shipped catalogue, and the check that
// must report it. Each case reads only its own row, so that the copy's check stays short.
struct PlantedError {
    const char* name;
    const char* update;  // applied to the copy
    const char* row;     // the condition that reads its row
    bool onEmulator;     // z80ex, or else binutils
    const char* reported;
};

const PlantedError kPlantedErrors[] = {
    {"cycle count", "update z80 set cyc = '18' where opcode = 'DD 7E d'", "opcode = 'DD 7E d'",
     true, "opcode DD 7E d LD A,(IX+d)*: cyc 18: a run took 19 T-states"},
    {"taken count", "update z80 set cyc = '13/7' where opcode = '10 e'", "opcode = '10 e'", true,
     "opcode 10 e DJNZ e*: cyc 13/7: a run that fell through took 8 T-states"},
    {"flag letter", "update z80 set flags = '*0V***' where opcode = '04'", "opcode = '04'", true,
     "opcode 04 INC B: flags *0V***, C '*': all 256 runs show it never changed"},
    {"P/V letter", "update z80 set flags = '*0P***' where opcode = '80'", "opcode = '80'", true,
     "opcode 80 ADD A,B: flags *0P***, P/V 'P': the parity of the result"},
    {"effect of a duplicate", "update z80 set mnem = 'IM 2/' where opcode = 'ED 4E'",
     "opcode = 'ED 4E'", true, "opcode ED 4E IM 2/: effect: it selects mode 0"},
    {"cycle count that is no number", "update z80 set cyc = 'four' where opcode = '00'",
     "opcode = '00'", true, "opcode 00 NOP: cyc four: not one count or two"},
    {"opcode byte", "update z80 set opcode = '42' where opcode = '41'", "mnem = 'LD B,C'", false,
     "opcode 42 LD B,C: mnem LD B,C: 42 disassembles to \"ld b,d\""},
    {"mnemonic", "update z80 set mnem = 'LD B,E' where opcode = '41'", "opcode = '41'", false,
     "opcode 41 LD B,E: mnem LD B,E: 41 disassembles to \"ld b,c\""},
    {"alias", "update z80 set mnem = 'NEG/' where opcode = 'ED 45'", "opcode = 'ED 45'", false,
     "opcode ED 45 NEG/: mnem NEG/ assembles (z80+full) as \"NEG\" to ED 44, not to the opcode "
     "ED 45"},
};

TEST(IndependentTools, ReportAnErrorPlantedInEachKindOfCell) {
    const fixtures::ScopedWorkingFolder folder;
    for (const PlantedError& planted : kPlantedErrors) {
        SCOPED_TRACE(planted.name);
        const std::vector<Row> rows = PlantedRows(ShippedCatalogueIn(".").database, folder.path(),
                                                  planted.update, planted.row);
        ASSERT_EQ(rows.size(), 1u);
        const std::vector<std::string> failures =
            planted.onEmulator ? CheckRowsOnZ80ex(rows, Z80WithHd64180(), kToolsSeed)
                               : CheckRowsWithBinutils(rows, Z80WithHd64180(), folder.path());
        EXPECT_TRUE(Reports(failures, planted.reported));
    }
}

// The MSX count of an indexed bit operation: two opcode fetches (DD, CB), not four.
TEST(IndependentTools, ReportAWrongMsxWaitStateCount) {
    const fixtures::ScopedWorkingFolder folder;
    const std::filesystem::path copy = folder.path() / "planted.db";
    std::filesystem::copy_file(ShippedCatalogueIn("msx").database, copy);
    ASSERT_TRUE(
        fixtures::ExecuteOnFile(copy, {"update z80 set cyc = '27' where opcode = 'DD CB d 06'"}));
    const std::vector<Row> rows =
        ReadRows(fixtures::Utf8Path(copy), "select * from z80 where opcode = 'DD CB d 06'");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string> failures = CheckRowsOnZ80ex(rows, MsxZ80(), kToolsSeed);
    ASSERT_FALSE(failures.empty());
    EXPECT_TRUE(failures.front().starts_with(
        "opcode DD CB d 06 RLC (IX+d)*: cyc 27: a run took 23 T-states and 2 wait states for its "
        "2 opcode fetches"))
        << failures.front();
}

class EveryCatalogue : public testing::TestWithParam<Catalogue> {};

TEST_P(EveryCatalogue, IdsGiveTheDisplayOrder) {
    ReportDisagreements(
        GetParam().shipped.folder, "the display order",
        CheckDisplayOrder(ReadRows(GetParam().shipped.database, "select * from z80 order by id")));
}

TEST_P(EveryCatalogue, HoldsTheZ80RowsItsMachineKeeps) {
    const std::vector<Row> z80Rows = ReadRows(ShippedCatalogueIn(".").database);
    ASSERT_FALSE(z80Rows.empty());
    ReportDisagreements(
        GetParam().shipped.folder, "z80s.db with the machine's rule",
        CheckZ80RowsKept(ReadRows(GetParam().shipped.database), z80Rows, GetParam().model));
}

std::string NameOf(const testing::TestParamInfo<Catalogue>& info) {
    return TestNameOf(info.param.shipped);
}

INSTANTIATE_TEST_SUITE_P(Shipped, IndependentTools,
                         testing::ValuesIn(ShippedCataloguesWithTheirModels()), NameOf);
INSTANTIATE_TEST_SUITE_P(Shipped, EveryCatalogue,
                         testing::ValuesIn(ShippedCataloguesWithTheirModels()), NameOf);

}  // namespace
}  // namespace kestrine::catalogue_checks
