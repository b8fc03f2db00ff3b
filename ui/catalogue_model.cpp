#include "catalogue_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

namespace kestrine {

namespace {

const QEvent::Type kAnnounceRowsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

int CatalogueModel::InsertListColumn(const QString& heading, int position) {
    const int index = std::clamp(position, 0, static_cast<int>(headings_.size()));
    beginInsertColumns({}, index, index);
    headings_.insert(index, heading);
    endInsertColumns();
    return index;
}

void CatalogueModel::Clear() {
    beginResetModel();
    cellText_.clear();
    cellEnds_.clear();
    announcedRows_ = 0;
    endResetModel();
}

void CatalogueModel::AppendRowText(const std::string& rowText) {
    SplitRowText(rowText, fields_);
    const int fieldCount = static_cast<int>(fields_.size());
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        if (column < fieldCount) {
            cellText_ += fields_[column];
        }
        cellEnds_.push_back(cellText_.size());
    }
    if (!announcementPosted_) {
        announcementPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kAnnounceRowsEvent));
    }
}

void CatalogueModel::AnnouncePendingRows() {
    const int stored = StoredRows();
    if (stored > announcedRows_) {
        beginInsertRows({}, announcedRows_, stored - 1);
        announcedRows_ = stored;
        endInsertRows();
    }
}

void CatalogueModel::customEvent(QEvent* event) {
    if (event->type() == kAnnounceRowsEvent) {
        announcementPosted_ = false;
        AnnouncePendingRows();
    }
}

OpcodeRow CatalogueModel::ReadRow(int row) const {
    OpcodeRow cells;
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        RowField(cells, column) = Cell(row, column);
    }
    return cells;
}

std::string_view CatalogueModel::Cell(int row, int column) const {
    if (row < 0 || row >= StoredRows() || column < 0 || column >= kOpcodeRowFieldCount) {
        return {};
    }
    const std::size_t cell = static_cast<std::size_t>(row) * kOpcodeRowFieldCount + column;
    const std::size_t start = cell == 0 ? 0 : cellEnds_[cell - 1];
    return std::string_view(cellText_).substr(start, cellEnds_[cell] - start);
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : announcedRows_;
}

int CatalogueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const std::string_view cell = Cell(index.row(), index.column());
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headings_.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return headings_[section];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

}  // namespace kestrine
