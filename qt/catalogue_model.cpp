#include "catalogue_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "core/list_rules.h"

namespace kestrine {

namespace {

const QEvent::Type kAnnounceRowsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A cell is painted on one line, and eliding lays out all the text it is given: a megabyte
// takes seconds and hundreds of megabytes. No column shows more than this many bytes of text,
// so the view is given this much of a longer cell.
constexpr std::size_t kShownCellBytes = 4096;

// The start of a cell, cut before a character that the cut would split.
std::string_view ShownPart(std::string_view cell) {
    if (cell.size() <= kShownCellBytes) {
        return cell;
    }
    std::size_t end = kShownCellBytes;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(cell[end]) & 0xC0) == 0x80; ++back) {
        --end;  // a UTF-8 continuation byte: the character began before the cut
    }
    return cell.substr(0, end);
}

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
    chunks_.clear();
    rows_.clear();
    announcedRows_ = 0;
    endResetModel();
}

std::string& CatalogueModel::ChunkWithRoom(std::size_t bytes) {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
        chunks_.emplace_back().reserve(std::max(kChunkBytes, bytes));
    }
    return chunks_.back();
}

void CatalogueModel::AppendRowText(const std::string& rowText) {
    CutRowIntoCells(rowText, fields_);
    std::size_t rowBytes = kOpcodeRowFieldCount;
    for (std::string_view field : fields_) {
        rowBytes += field.size();
    }
    std::string& chunk = ChunkWithRoom(rowBytes);
    rows_.push_back(
        {static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size())});
    for (std::string_view field : fields_) {
        chunk += field;
        chunk += '\n';
    }
    if (!announcementPosted_) {
        announcementPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kAnnounceRowsEvent));
    }
}

void CatalogueModel::AnnouncePendingRows() {
    const int stored = StoredRows();
    if (stored > announcedRows_) {
        const QSignalBlocker silence(silencedWhileAnnouncing_);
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
    const StoredRow& stored = rows_[row];
    const std::string_view chunk = chunks_[stored.chunk];
    std::size_t start = stored.start;
    for (int before = 0; before < column; ++before) {
        start = chunk.find('\n', start) + 1;
    }
    return chunk.substr(start, chunk.find('\n', start) - start);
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
    const std::string_view shown = ShownPart(cell);
    QString text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    if (shown.size() < cell.size()) {
        text += QChar(0x2026);  // an ellipsis, should the column be wider than the part shown
    }
    return text;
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
