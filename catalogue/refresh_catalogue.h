#pragma once

#include "catalogue_view.h"

namespace kestrine {

inline constexpr const char* kCatalogueFileName = "z80s.db";

// Empties the list and refills it from z80s.db in the working directory under the current
// filter texts. The only failure shown is an open failure, in the view's error box.
void RefreshCatalogue(CatalogueView& view);

}  // namespace kestrine
