#pragma once

#include <functional>

#include "catalogue_view.h"

namespace kestrine {

inline constexpr const char* kCatalogueFileName = "z80s.db";

// Asked every 50 ms or so while a refresh reads, between rows and while SQLite works towards
// the next one; true stops the refresh.
using StopRequest = std::function<bool()>;

enum class RefreshOutcome {
    Finished,  // every row listed, or the failure handled as always
    Stopped,   // stopRequested answered true: the list holds the rows read until then
};

// Empties the list and refills it from z80s.db in the working directory under the current
// filter texts. The only failure shown is an open failure, in the view's error box. A stopped
// refresh closes the file as a finished one does.
RefreshOutcome RefreshCatalogue(CatalogueView& view, const StopRequest& stopRequested = {});

}  // namespace kestrine
