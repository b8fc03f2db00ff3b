#include "sz80_calibration.h"

#include "fixtures/fixtures.h"
#include "shared/catalogue_rows.h"
#include "shipped_catalogues.h"

namespace kestrine::catalogue_checks {

const Sz80Calibration& Z80Calibration() {
    static const Sz80Calibration calibration = [] {
        const fixtures::ScopedWorkingFolder folder;
        return CalibrateSz80(ReadRows(ShippedCatalogueIn(".").database), kSz80Seed,
                             kSz80StatesPerRow, folder.path());
    }();
    return calibration;
}

}  // namespace kestrine::catalogue_checks
