// The eZ80 catalogues' sources, ADL mode and Z80 mode, through binutils' eZ80 assembler and
// disassembler in the mode of each.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "disagreements.h"
#include "ez80/ez80_check.h"
#include "ez80/ez80_suffixes.h"
#include "planted_errors.h"
#include "shared/binutils_check.h"
#include "shared/catalogue_rows.h"
#include "shared/cpu_model.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

// The two catalogues of the list, by folder; IndependentTools puts every row of each through
// binutils in its mode.
struct Ez80Catalogue {
    const char* folder;
    CpuModel model;
    Ez80Mode mode;

    std::string Database() const { return ShippedCatalogueIn(folder).database; }
    std::vector<Row> Rows() const { return ReadRows(Database()); }
};

const Ez80Catalogue kModes[] = {
    {"ez80", Ez80Adl(), Ez80Mode::kAdl},
    {"ez80-z80", Ez80Z80(), Ez80Mode::kZ80},
};

std::filesystem::path ScratchFolder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("kestrine_ez80_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        joined += line + "\n";
    }
    return joined;
}

// binutils decodes more than the manual lists: any suffix on any instruction, and the Z80's
// undocumented forms, which its assembler refuses or flags. Anything else is a missing row.
TEST(Ez80Catalogue, EveryFormBinutilsDecodesIsARowOrAccountedFor) {
    for (const Ez80Catalogue& mode : kModes) {
        const FormsBeyondCatalogue found =
            FindFormsBeyondCatalogue(mode.Rows(), mode.model.dialects.front(),
                                     ScratchFolder(std::string("sweep_") + mode.folder));
        ReportDisagreements(mode.folder, "binutils", found.failures);
        EXPECT_GT(found.suffixed, 0) << mode.folder;
        EXPECT_GT(found.repeats, 0) << mode.folder;
        EXPECT_GT(found.refused, 0) << mode.folder;
        std::cout << mode.folder << ": binutils decodes " << found.suffixed
                  << " suffixed forms the manual does not list, " << found.repeats
                  << " repeats of rows and " << found.refused
                  << " forms its assembler refuses or flags as undocumented\n";
    }
}

// binutils takes any suffix, so our table of the manual's suffixes judges which ones are rows.
TEST(Ez80Catalogue, EverySuffixedFormIsOneTheManualAllowsAndNoneIsMissing) {
    for (const Ez80Catalogue& catalogue : kModes) {
        const std::vector<std::string> failures =
            CheckEz80Suffixes(catalogue.Rows(), catalogue.mode);
        EXPECT_TRUE(failures.empty()) << catalogue.folder << ":\n" << Joined(failures);
    }
}

// Each source row says where its clock count comes from: a page or table of the manual, or the
// rule of one clock a byte, so that the least certain counts can be found and read again.
TEST(Ez80Catalogue, EverySourceRowNamesWhereItsClocksComeFrom) {
    const std::regex kClockSource(
        R"(UM0077 (p\. [0-9]+|pp\. [0-9]+-[0-9]+|Table [0-9]+, p\. [0-9]+)|rule: one clock a byte)");
    for (const Ez80Catalogue& catalogue : kModes) {
        for (const std::string& source : ShippedCatalogueIn(catalogue.folder).sources) {
            for (const SourceLine& line : ReadSource(source)) {
                EXPECT_TRUE(line.fields.size() == 8 &&
                            std::regex_match(line.fields.back(), kClockSource))
                    << source << ":" << line.number << ": no page, table or rule for the clocks";
            }
        }
    }
}

// Each error of a suffix, planted in a copy of a shipped catalogue, and what must name it.
struct PlantedSuffix {
    const char* what;
    int catalogue;  // index into kModes
    const char* change;
    const char* reported;
};

const PlantedSuffix kPlantedSuffixes[] = {
    {"a suffix JP does not take", 0,
     "update z80 set mnem = 'JP.LIS nn*', opcode = '49 C3 n n' where opcode = '40 C3 n n'",
     "JP.LIS nn*: .LIS is not a suffix that JP nn takes in ADL mode (it takes .SIS .LIL)"},
    {"the invalid RET.S", 0,
     "update z80 set mnem = 'RET.S*', opcode = '52 C9' where opcode = '5B C9'",
     "RET.S*: .S (in full .SIL) is not a suffix that RET takes in ADL mode (it takes .LIL)"},
    {"the jump into ADL mode left out", 1, "delete from z80 where opcode = '5B C3 n n n'",
     "opcode C3 n n JP nn: no row for its .LIL form (5B C3 n n n), which the manual gives it in "
     "Z80 mode"},
    {"JP (HL) with a suffix the partial-suffix table does not make", 0,
     "update z80 set mnem = 'JP.SIS (HL)*', opcode = '40 E9' where opcode = '52 E9'",
     "JP.SIS (HL)*: .SIS is not a suffix that JP (HL) takes in ADL mode (it takes .SIL .LIL)"},
    {"a prefix byte of another suffix", 1, "update z80 set opcode = '52 8E' where opcode = '49 8E'",
     "ADC.L A,(HL)*: .LIS assembles to the prefix 49, not 52"},
    {"an immediate of the wrong width", 0,
     "update z80 set opcode = '40 C3 n n n', bytes = 5 where opcode = '40 C3 n n'",
     "JP.SIS nn*: .SIS fetches a 2-byte immediate or address"},
};

TEST(Ez80Catalogue, ReportsASuffixErrorPlantedInACopy) {
    for (const PlantedSuffix& planted : kPlantedSuffixes) {
        const Ez80Catalogue& catalogue = kModes[planted.catalogue];
        const std::vector<Row> rows =
            PlantedRows(catalogue.Database(), ScratchFolder("planted_suffix"), planted.change, "1");
        ASSERT_FALSE(rows.empty()) << planted.what;
        EXPECT_TRUE(Reports(CheckEz80Suffixes(rows, catalogue.mode), planted.reported))
            << planted.what;
    }
}

// One planted error of each kind, in a copy of one row, and the text that must name it.
struct Planted {
    const char* what;
    int mode;            // index into kModes
    const char* opcode;  // the row, by its opcode
    void (*plant)(Row&);
    const char* reported;
};

const Planted kPlanted[] = {
    {"mode prefix byte", 0, "52 8E", [](Row& r) { r.opcode = "49 8E"; }, "mnem ADC.S A,(HL)"},
    {"suffix in the mnemonic", 0, "40 21 n n", [](Row& r) { r.mnem = "LD.LIS HL,nn*"; },
     "mnem LD.LIS HL,nn*"},
    {"24-bit immediate cut to 16 bits", 0, "21 n n n",
     [](Row& r) {
         r.opcode = "21 n n";
         r.bytes = 3;
     },
     "disassembles"},
    {"length", 1, "5B 21 n n n", [](Row& r) { r.bytes = 4; }, "bytes 4"},
    {"opcode byte of an eZ80 instruction", 1, "ED 02 d", [](Row& r) { r.opcode = "ED 03 d"; },
     "mnem LEA BC,IX+d*"},
    {"register in the mnemonic", 1, "ED 4C", [](Row& r) { r.mnem = "MLT DE*"; }, "mnem MLT DE*"},
};

TEST(Ez80Catalogue, ReportsAnErrorPlantedInEachKindOfCell) {
    for (const Planted& planted : kPlanted) {
        const Ez80Catalogue& mode = kModes[planted.mode];
        std::vector<Row> copy;
        for (const Row& row : mode.Rows()) {
            if (row.opcode == planted.opcode) {
                copy.push_back(row);
            }
        }
        ASSERT_EQ(copy.size(), 1u) << planted.what;
        const std::vector<std::string> clean =
            CheckRowsWithBinutils(copy, mode.model, ScratchFolder("clean"));
        EXPECT_TRUE(clean.empty()) << planted.what << ":\n" << Joined(clean);
        planted.plant(copy.front());
        const std::string failures =
            Joined(CheckRowsWithBinutils(copy, mode.model, ScratchFolder("planted")));
        EXPECT_NE(failures.find(planted.reported), std::string::npos)
            << planted.what << ": " << failures;
    }
}

// A catalogue without one of its rows: the sweep names the form binutils knows.
TEST(Ez80Catalogue, ReportsARowLeftOut) {
    std::vector<Row> rows = kModes[0].Rows();
    std::erase_if(rows, [](const Row& row) { return row.opcode == "ED 65 d"; });
    const FormsBeyondCatalogue found =
        FindFormsBeyondCatalogue(rows, kModes[0].model.dialects.front(), ScratchFolder("left_out"));
    ASSERT_EQ(found.failures.size(), 1u) << Joined(found.failures);
    EXPECT_NE(found.failures.front().find("pea ix+"), std::string::npos) << found.failures.front();
}

}  // namespace
}  // namespace kestrine::catalogue_checks
