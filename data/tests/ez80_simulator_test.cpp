// The eZ80's Z80-mode rows on sdcc-ucsim's sz80 (-t EZ80), after sz80 has been measured against
// z80ex on the plain Z80 rows: lengths, the effects of the eZ80 operations that the check
// predicts, and the flags that the calibration trusts sz80 with for the same operation. sz80
// knows no ADL mode, so the ADL-mode catalogue is not run; its ticks are not the eZ80's clocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disagreements.h"
#include "fixtures/fixtures.h"
#include "shared/catalogue_rows.h"
#include "shipped_catalogues.h"
#include "sz80_calibration.h"

namespace kestrine::catalogue_checks {
namespace {

struct Ez80Verdict {
    std::vector<std::string> failures;
    std::vector<std::string> notJudged;
};

// The eZ80's own operations whose effect the check predicts; the Z80's own run as on a Z80.
const std::set<std::string> kEz80Effects = {"MLT",  "TST",   "TSTIO", "IN0", "OUT0", "OTIM",
                                            "OTDM", "OTIMR", "OTDMR", "LEA", "PEA"};

Ez80Verdict CheckOnSz80(const std::vector<Row>& rows) {
    const fixtures::ScopedWorkingFolder folder;
    Ez80Verdict verdict;
    verdict.failures = CheckRowsOnSz80(rows, " *", "EZ80", Z80Calibration(), kSz80Seed,
                                       kSz80StatesPerRow, folder.path(),
                                       {.operationsModelTheirOwnFlags = true,
                                        .notJudged = &verdict.notJudged,
                                        .effectsOf = kEz80Effects});
    return verdict;
}

std::vector<Row> Z80ModeRows() {
    return ReadRows(ShippedCatalogueIn("ez80-z80").database);
}

// Where sz80 and a row disagree and the row stands (data/README.md says why), by the start of
// the failure's text.
const std::vector<std::string> kRowStands = {
    // The manual (IN0, UM0077): N reset, P/V the parity; sz80 leaves both as they were.
    "opcode ED 00 n IN0 B,(n)*: flags",
    // A borrow out equals the borrow in, so C never changes, yet SBC sets it.
    "opcode 9F SBC A,A: flags *1V***, C",
    "opcode ED 62 SBC HL,HL*: flags *1V***, C",
};

TEST(Sz80OnEz80Catalogue, Z80ModeRowsRunOnSz80AsTheirCellsSay) {
    const std::vector<Row> rows = Z80ModeRows();
    const Ez80Verdict verdict = CheckOnSz80(rows);
    std::vector<std::string> unexplained;
    for (const std::string& failure : verdict.failures) {
        if (std::none_of(kRowStands.begin(), kRowStands.end(),
                         [&](const auto& start) { return failure.starts_with(start); })) {
            unexplained.push_back(failure);
        }
    }
    ReportDisagreements("ez80-z80", "sz80", unexplained);
    for (const std::string& row : verdict.notJudged) {
        if (row.find("decodes only its first") == std::string::npos) {
            std::cout << row << '\n';
        }
    }
    std::map<std::string, int> reasons;
    for (const std::string& row : verdict.notJudged) {
        ++reasons[row.substr(row.rfind(": ") + 2)];
    }
    std::cout << "ez80-z80: " << rows.size() - verdict.notJudged.size() << " of " << rows.size()
              << " rows judged by sz80 -t EZ80; not judged:\n";
    for (const auto& [reason, count] : reasons) {
        std::cout << "  " << count << " rows: " << reason << '\n';
    }
    EXPECT_GT(rows.size(), 2 * verdict.notJudged.size());
}

// One planted error of each kind sz80 judges, in a copy of one Z80-mode row, and the text that
// must name it.
struct Planted {
    const char* what;
    const char* opcode;  // the row, by its opcode
    void (*plant)(Row&);
    const char* reported;
};

const Planted kPlanted[] = {
    {"length", "ED 32 d", [](Row& r) { r.bytes = 2; }, "bytes 2: PC moved 3"},
    {"effect", "ED 32 d", [](Row& r) { r.mnem = "LEA HL,IX+d*"; }, "effect: HL"},
    {"flag letter", "80", [](Row& r) { r.flags[0] = '-'; }, "C '-'"},
};

TEST(Sz80OnEz80Catalogue, ReportsAnErrorPlantedInEachKindOfCell) {
    std::vector<Row> copy;
    for (const Planted& planted : kPlanted) {
        for (const Row& row : Z80ModeRows()) {
            if (row.opcode == planted.opcode) {
                copy.push_back(row);
                planted.plant(copy.back());
            }
        }
    }
    ASSERT_EQ(copy.size(), std::size(kPlanted));
    const Ez80Verdict verdict = CheckOnSz80(copy);
    EXPECT_TRUE(verdict.notJudged.empty()) << testing::PrintToString(verdict.notJudged);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const std::string name = copy[i].Name() + ": ";
        bool reported = false;
        for (const std::string& failure : verdict.failures) {
            reported |= failure.rfind(name, 0) == 0 &&
                        failure.find(kPlanted[i].reported) != std::string::npos;
        }
        EXPECT_TRUE(reported) << kPlanted[i].what << ": "
                              << testing::PrintToString(verdict.failures);
    }
}

}  // namespace
}  // namespace kestrine::catalogue_checks
