#include "catalogue_list.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace kestrine {

namespace {

// Draws a cell as a report list does: the selected row is highlighted only while the list has
// the keyboard focus, and no cell gets a focus frame of its own.
class ReportCellDelegate : public QStyledItemDelegate {
public:
    explicit ReportCellDelegate(QWidget* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        cell.state &= ~QStyle::State_HasFocus;
        if (!list_->hasFocus()) {
            cell.state &= ~QStyle::State_Selected;
        }
        QStyledItemDelegate::paint(painter, cell, index);
    }

private:
    QWidget* list_;
};

}  // namespace

CatalogueListView::CatalogueListView(EventQueue& events, QWidget* parent)
    : QTableView(parent), events_(events), model_(this) {
    setModel(&model_);
    SetUpRows();
    SetUpHeading();
    model_.SilenceWhileAnnouncing(selectionModel());
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (SelectedRow() != -1) {
            clicks_.RowSelected();
        }
        Report(ControlEventKind::SelectionChanged);
    });
}

void CatalogueListView::SetUpRows() {
    setItemDelegate(new ReportCellDelegate(this));
    setShowGrid(false);  // the grid lines are drawn after the rows, in the button-face colour
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowPitch());
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);  // only so that a drag gesture is reported; nothing is dragged
}

// Headings that neither sort nor move; the user may drag their dividers.
void CatalogueListView::SetUpHeading() {
    setSortingEnabled(false);
    QHeaderView* heading = horizontalHeader();
    heading->setSectionsClickable(false);
    heading->setSectionsMovable(false);
    heading->setHighlightSections(false);
    heading->setStretchLastSection(false);
    heading->setSectionResizeMode(QHeaderView::Interactive);
    heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CatalogueListView::InsertListColumn(const QString& heading, int width, int position) {
    const int index = model_.InsertListColumn(heading, position);
    horizontalHeader()->resizeSection(index, width);
}

int CatalogueListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int CatalogueListView::RowPitch() const {
    if (model_.rowCount() > 0) {
        return rowHeight(0);
    }
    // An empty list is ruled at the height a one-line row has in the list's font.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = QStringLiteral("Xg");
    option.features |= QStyleOptionViewItem::HasDisplay;
    return itemDelegate()->sizeHint(option, QModelIndex()).height();
}

void CatalogueListView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    PaintGridLines();
}

void CatalogueListView::PaintGridLines() {
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Button), 1));
    const int pitch = RowPitch();
    const int firstRowBottom =
        model_.rowCount() > 0 ? visualRect(model_.index(0, 0)).bottom() + 1 : pitch;
    const int width = viewport()->width();
    const int height = viewport()->height();
    // The viewport starts below the heading, so every line within it is drawn.
    for (int y : HorizontalGridLines(firstRowBottom, pitch, -1, height)) {
        painter.drawLine(0, y, width - 1, y);
    }
    std::vector<ColumnEdges> columns;
    for (int column = 0; column < model_.columnCount(); ++column) {
        const int left = columnViewportPosition(column);
        columns.push_back({left, left + columnWidth(column)});
    }
    for (int x : VerticalGridLines(columns, model_.rowCount() > 0)) {
        painter.drawLine(x, 0, x, height - 1);
    }
}

void CatalogueListView::ReportClick(ControlEventKind click) {
    for (ControlEventKind report : clicks_.AfterClick(click, SelectedRow() != -1)) {
        Report(report);
    }
}

void CatalogueListView::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton) {
        Report(ControlEventKind::LeftClick);  // the release reaches the list's own window
    }
    QTableView::mouseReleaseEvent(event);
    if (button == Qt::LeftButton) {
        ReportClick(ControlEventKind::LeftClick);
    } else if (button == Qt::RightButton) {
        ReportClick(ControlEventKind::RightClick);
    }
}

void CatalogueListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        Report(ControlEventKind::LeftDoubleClick);
    } else if (event->button() == Qt::RightButton) {
        Report(ControlEventKind::RightDoubleClick);
    }
}

void CatalogueListView::startDrag(Qt::DropActions) {
    Report(ControlEventKind::DragStart);
}

}  // namespace kestrine
