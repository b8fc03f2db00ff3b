// The eZ80 catalogues' sources, ADL mode and Z80 mode, through binutils' eZ80 assembler and
// disassembler in the mode of each.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "binutils_check.h"
#include "catalogue_rows.h"
#include "cpu_model.h"
#include "disagreements.h"
#include "ez80_check.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {
namespace {

// The two catalogues of the list, by folder; IndependentTools puts every row of each through
// binutils in its mode.
struct Ez80Mode {
    const char* folder;
    CpuModel model;

    std::vector<Row> Rows() const { return ReadRows(ShippedCatalogueIn(folder).database); }
};

const Ez80Mode kModes[] = {
    {"ez80", Ez80Adl()},
    {"ez80-z80", Ez80Z80()},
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
    for (const Ez80Mode& mode : kModes) {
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
        const Ez80Mode& mode = kModes[planted.mode];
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
