#include "catalogue_list.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "wide_text.h"

namespace kestrine::win32 {

namespace {

// A rectangle of `child` in the client coordinates of `parent`.
RECT MapRect(HWND child, HWND parent, RECT rect) {
    MapWindowPoints(child, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

CatalogueListView::CatalogueListView(HWND list, EventQueue& events) : list_(list), events_(events) {
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // A plain subclass: comctl32's subclass chain makes every message to the list dearer, and
    // filling the list sends seven messages a row.
    SetWindowLongPtrW(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    listProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProcedure)));
    emptyListRowHeight_ = MeasureOneLineRow();
}

// The list tells a row's height only for a row it holds: one empty row is put in and taken out
// again, before the list reports to anyone. Its font is set by then.
int CatalogueListView::MeasureOneLineRow() const {
    LVITEMW item{};
    item.iItem = INT_MAX;
    const auto row = SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (row < 0) {
        return 0;
    }
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&bounds));
    SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    return bounds.bottom - bounds.top;
}

LRESULT CALLBACK CatalogueListView::ListProcedure(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    auto* self = reinterpret_cast<CatalogueListView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The release reaches the list's own window before the list handles it, whatever is
    // selected; the list's own mouse tracking decides which releases get this far.
    if (message == WM_LBUTTONUP) {
        self->Report(ControlEventKind::LeftClick);
    }
    return CallWindowProcW(self->listProcedure_, window, message, wParam, lParam);
}

void CatalogueListView::InsertColumn(const std::string& heading, int width, int position) {
    std::wstring text = ToWide(heading);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = text.data();
    SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(position),
                 reinterpret_cast<LPARAM>(&column));
}

void CatalogueListView::Clear() {
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
}

void CatalogueListView::HoldDrawing() {
    if (!drawingHeld_) {
        drawingHeld_ = true;
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    }
}

void CatalogueListView::ResumeDrawing() {
    if (!drawingHeld_) {
        return;
    }
    drawingHeld_ = false;
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    // The rows changed, the heading and the frame did not.
    RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_NOCHILDREN);
}

int CatalogueListView::RowCount() const {
    return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
}

void CatalogueListView::AppendRow(const std::string& rowText) {
    CutRowIntoCells(rowText, cells_);
    std::wstring text = ToWide(cells_[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = INT_MAX;  // past the last row: the list appends
    item.pszText = text.data();
    const int row =
        static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) {
        return;
    }
    for (int cell = 1; cell < kOpcodeRowFieldCount; ++cell) {
        text = ToWide(cells_[static_cast<std::size_t>(cell)]);
        item.iSubItem = cell;
        item.pszText = text.data();
        SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
    }
}

int CatalogueListView::SelectedRow() const {
    return static_cast<int>(
        SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string CatalogueListView::CellText(int row, int column) const {
    // The list tells no cell's length: grow the buffer until the text fits with room to spare.
    std::wstring buffer(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const auto copied = static_cast<std::size_t>(SendMessageW(
            list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (copied + 1 < buffer.size()) {
            buffer.resize(copied);
            return ToUtf8(buffer);
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

OpcodeRow CatalogueListView::ReadRow(int row) const {
    OpcodeRow cells;
    if (row < 0 || row >= RowCount()) {
        return cells;
    }
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        RowField(cells, column) = CellText(row, column);
    }
    return cells;
}

LRESULT CatalogueListView::OnNotify(const NMHDR& notification) {
    switch (notification.code) {
        case NM_CLICK:
            ReportClick(ControlEventKind::LeftClick);
            break;
        case NM_RCLICK:
            ReportClick(ControlEventKind::RightClick);
            break;
        case NM_DBLCLK:
            Report(ControlEventKind::LeftDoubleClick);
            break;
        case NM_RDBLCLK:
            Report(ControlEventKind::RightDoubleClick);
            break;
        case LVN_ITEMCHANGED:
            ReportStateChange(reinterpret_cast<const NMLISTVIEW&>(notification));
            break;
        case LVN_BEGINDRAG:
            Report(ControlEventKind::DragStart);
            break;
        case NM_CUSTOMDRAW:
            return OnCustomDraw(reinterpret_cast<const NMLVCUSTOMDRAW&>(notification));
        case LVN_DELETEALLITEMS:
            return TRUE;  // no LVN_DELETEITEM for each row: there is no per-row data to free
        default:
            break;
    }
    return 0;
}

void CatalogueListView::ReportClick(ControlEventKind kind) {
    for (ControlEventKind report : clicks_.AfterClick(kind, SelectedRow() != -1)) {
        Report(report);
    }
}

void CatalogueListView::ReportStateChange(const NMLISTVIEW& change) {
    if ((change.uChanged & LVIF_STATE) == 0) {
        return;
    }
    if (change.uNewState & LVIS_SELECTED) {
        clicks_.RowSelected();
    }
    if ((change.uNewState | change.uOldState) & LVIS_SELECTED) {
        Report(ControlEventKind::SelectionChanged);
    }
}

LRESULT CatalogueListView::OnCustomDraw(const NMLVCUSTOMDRAW& draw) const {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYPOSTPAINT;
    }
    if (draw.nmcd.dwDrawStage == CDDS_POSTPAINT) {
        PaintGridLines(draw.nmcd.hdc);
    }
    return CDRF_DODEFAULT;
}

// The grid's pitch is the height of row 0 and its first line lies at row 0's lower edge; an
// empty list is ruled as if a one-line row lay below the heading.
CatalogueListView::Ruling CatalogueListView::RulingBelow(int headerBottom) const {
    if (RowCount() == 0) {
        return {headerBottom + emptyListRowHeight_, emptyListRowHeight_};
    }
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    return {row.bottom, row.bottom - row.top};
}

void CatalogueListView::PaintGridLines(HDC dc) const {
    RECT client{};
    GetClientRect(list_, &client);
    const auto header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    RECT headerRect{};
    GetClientRect(header, &headerRect);
    const int headerBottom = MapRect(header, list_, headerRect).bottom;
    const Ruling ruling = RulingBelow(headerBottom);

    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const auto line = [dc](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    for (int y :
         HorizontalGridLines(ruling.firstRowBottom, ruling.pitch, headerBottom, client.bottom)) {
        line(0, y, client.right, y);
    }
    std::vector<ColumnEdges> columns;
    const int columnCount = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int column = 0; column < columnCount; ++column) {
        RECT cell{};
        SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&cell));
        const RECT edges = MapRect(header, list_, cell);
        columns.push_back({edges.left, edges.right});
    }
    for (int x : VerticalGridLines(columns, RowCount() > 0)) {
        line(x, headerBottom, x, client.bottom);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

}  // namespace kestrine::win32
