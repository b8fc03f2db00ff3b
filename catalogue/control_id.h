#pragma once

namespace kestrine {

// The integers that name the seven controls of the main window. They do not follow the
// screen order: the third filter field is 4 and the detail field is 3.
// They live here, below every window toolkit, because the catalogue's view reads the filter
// fields by these numbers; the front ends name all seven controls with them.
enum ControlId : int {
    CatalogueList = 0,
    MnemonicFilter = 1,
    OpcodeFilter = 2,
    DetailField = 3,
    Filter8080 = 4,
    LegendLabel = 5,
    ResetButton = 6,
};

inline constexpr int kControlCount = 7;

}  // namespace kestrine
