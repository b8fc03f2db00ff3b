#include "catalogue_model.h"

#include <algorithm>

namespace kestrine {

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
    endResetModel();
}

void CatalogueModel::AppendRowText(const std::string& rowText) {
    const int row = rowCount();
    const auto fields = SplitRowText(rowText);
    beginInsertRows({}, row, row);
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        if (column < static_cast<int>(fields.size())) {
            cellText_ += fields[column];
        }
        cellEnds_.push_back(cellText_.size());
    }
    endInsertRows();
}

OpcodeRow CatalogueModel::ReadRow(int row) const {
    OpcodeRow cells;
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        RowField(cells, column) = Cell(row, column);
    }
    return cells;
}

std::string_view CatalogueModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kOpcodeRowFieldCount) {
        return {};
    }
    const std::size_t cell = static_cast<std::size_t>(row) * kOpcodeRowFieldCount + column;
    const std::size_t start = cell == 0 ? 0 : cellEnds_[cell - 1];
    return std::string_view(cellText_).substr(start, cellEnds_[cell] - start);
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cellEnds_.size() / kOpcodeRowFieldCount);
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
