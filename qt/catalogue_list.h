#pragma once

#include <QTableView>

#include "catalogue_model.h"
#include "core/event_queue.h"
#include "core/list_rules.h"

namespace kestrine {

// The report list: single full-row selection, fixed row order, headings that do not sort or
// move, one-pixel grid lines, and the clicks reported the way the event loop expects them.
class CatalogueListView : public QTableView {
public:
    CatalogueListView(EventQueue& events, QWidget* parent);

    CatalogueModel& Model() { return model_; }
    // Inserts a column at the position asked for, clamped to the end, with its width.
    void InsertListColumn(const QString& heading, int width, int position);
    int SelectedRow() const;
    // The height of one row; in an empty list, the height a one-line row would have.
    int RowPitch() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void SetUpRows();
    void SetUpHeading();
    void Report(ControlEventKind kind) { events_.Append(MakeControlEvent(CatalogueList, kind)); }
    // Before a click is reported: the first click that finds no row selected reports the
    // selection change of having none.
    void ReportClick(ControlEventKind click);
    void PaintGridLines();

    EventQueue& events_;
    CatalogueModel model_;
    ListClicks clicks_;
};

}  // namespace kestrine
