#include "refresh_catalogue.h"

#include <chrono>

#include "database_slots.h"
#include "filter_query.h"
#include "opcode_row.h"

namespace kestrine {

namespace {

FilterSet ReadFilters(CatalogueView& view) {
    FilterSet filters;
    filters.mnem = view.ReadFilterText(MnemonicFilter);
    filters.opcode = view.ReadFilterText(OpcodeFilter);
    filters.s8080 = view.ReadFilterText(Filter8080);
    return filters;
}

void ReadCurrentRow(OpcodeRow& row) {
    // Result column 0 is the table's own and never shown.
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        ColumnText(CatalogueSlot, column + 1, RowField(row, column));
    }
}

// Passes the question on only once every interval, however often it is asked: a row takes
// microseconds, a look at the keyboard may take a round trip to the display server.
class PacedStopRequest {
public:
    explicit PacedStopRequest(const StopRequest& stopRequested) : stopRequested_(stopRequested) {}

    bool operator()() {
        if (stopped_ || !stopRequested_) {
            return stopped_;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAsked_ >= kInterval) {
            lastAsked_ = now;
            stopped_ = stopRequested_();
        }
        return stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    static constexpr std::chrono::milliseconds kInterval{50};
    const StopRequest& stopRequested_;
    std::chrono::steady_clock::time_point lastAsked_ = std::chrono::steady_clock::now();
    bool stopped_ = false;
};

}  // namespace

RefreshOutcome RefreshCatalogue(CatalogueView& view, const StopRequest& stopRequested) {
    view.ClearCatalogueList();
    if (!OpenDatabaseSlot(CatalogueSlot, kCatalogueFileName)) {
        view.ShowErrorBox("Error", "Can't execute the query: " + LastDatabaseError());
        return RefreshOutcome::Finished;
    }
    PacedStopRequest stop(stopRequested);
    if (stopRequested) {
        WatchForStop(CatalogueSlot, [&stop] { return stop(); });
    }
    if (!RunQuery(CatalogueSlot, BuildFilterQuery(ReadFilters(view)))) {
        // The connection stays in its slot; the next open or the shutdown closes it. It must
        // not go on asking this refresh's question.
        WatchForStop(CatalogueSlot, nullptr);
        return stop.Stopped() ? RefreshOutcome::Stopped : RefreshOutcome::Finished;
    }
    // One row and one row text serve every row, keeping their buffers between rows.
    OpcodeRow row;
    std::string rowText;
    while (!stop() && NextRow(CatalogueSlot)) {
        ReadCurrentRow(row);
        JoinRowText(row, rowText);
        view.AppendCatalogueRow(rowText);
    }
    CloseDatabaseSlot(CatalogueSlot);
    return stop.Stopped() ? RefreshOutcome::Stopped : RefreshOutcome::Finished;
}

}  // namespace kestrine
