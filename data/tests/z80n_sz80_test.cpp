// The Next catalogue's Z80N rows on sdcc-ucsim's sz80 (-t Z80N), the one execution check that
// they have: z80ex knows no Z80N.

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "known_faults.h"
#include "shared/catalogue_rows.h"
#include "shipped_catalogues.h"
#include "sz80_calibration.h"

namespace kestrine::catalogue_checks {
namespace {

// Where sz80 -t Z80N disagrees with the Z80N rows, which follow the Next's documentation.
const std::vector<KnownFault> kZ80nFaults = {
    {"opcode ED A4 LDIX*: effect: the byte at",
     "sz80 skips the copy when the byte differs from A; the Next copies it unless it equals A"},
    {"opcode ED AC LDDX*: effect: the byte at", "as LDIX"},
    {"opcode ED B4 LDIRX*: effect: the byte at", "as LDIX"},
    {"opcode ED BC LDDRX*: effect: the byte at", "as LDIX"},
    {"opcode ED 90 OUTINB*: effect: port", "sz80 writes the byte to another port than (C)"},
};

TEST(Sz80OnNextCatalogue, Z80nRowsRunAsTheirCellsSay) {
    const fixtures::ScopedWorkingFolder folder;
    ExpectOnlyKnownFaults(
        "next", "sz80",
        CheckRowsOnSz80(ReadRows(ShippedCatalogueIn("next").database), "N", "Z80N",
                        Z80Calibration(), kSz80Seed, kSz80StatesPerRow, folder.path()),
        kZ80nFaults);
}

}  // namespace
}  // namespace kestrine::catalogue_checks
