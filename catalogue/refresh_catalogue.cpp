#include "refresh_catalogue.h"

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

OpcodeRow ReadCurrentRow() {
    OpcodeRow row;
    // Result column 0 is the table's own and never shown.
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        RowField(row, column) = ColumnText(CatalogueSlot, column + 1);
    }
    return row;
}

}  // namespace

void RefreshCatalogue(CatalogueView& view) {
    view.ClearCatalogueList();
    if (!OpenDatabaseSlot(CatalogueSlot, kCatalogueFileName)) {
        view.ShowErrorBox("Error", "Can't execute the query: " + LastDatabaseError());
        return;
    }
    if (!RunQuery(CatalogueSlot, BuildFilterQuery(ReadFilters(view)))) {
        // The connection stays in its slot; the next open or the shutdown closes it.
        return;
    }
    while (NextRow(CatalogueSlot)) {
        view.AppendCatalogueRow(JoinRowText(ReadCurrentRow()));
    }
    CloseDatabaseSlot(CatalogueSlot);
}

}  // namespace kestrine
