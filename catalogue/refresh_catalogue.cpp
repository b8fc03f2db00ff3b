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

void ReadCurrentRow(OpcodeRow& row) {
    // Result column 0 is the table's own and never shown.
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        ColumnText(CatalogueSlot, column + 1, RowField(row, column));
    }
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
    // One row and one row text serve every row, keeping their buffers between rows.
    OpcodeRow row;
    std::string rowText;
    while (NextRow(CatalogueSlot)) {
        ReadCurrentRow(row);
        JoinRowText(row, rowText);
        view.AppendCatalogueRow(rowText);
    }
    CloseDatabaseSlot(CatalogueSlot);
}

}  // namespace kestrine
