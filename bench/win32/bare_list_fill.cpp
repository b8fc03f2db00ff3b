#include "bare_list_fill.h"

#include <commctrl.h>
#include <sqlite3.h>

#include <climits>
#include <string>

#include "core/layout.h"

namespace kestrine::bench {

namespace {

constexpr wchar_t kBareClass[] = L"KestrineBareListWindow";

// Into a buffer that keeps its capacity from cell to cell, as the list needs UTF-16.
wchar_t* Widen(const unsigned char* text, int bytes, std::wstring& buffer) {
    const auto utf8 = reinterpret_cast<const char*>(text);
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, nullptr, 0);
    buffer.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, buffer.data(), length);
    return buffer.data();
}

}  // namespace

BareListWindow::BareListWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kBareClass;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, kBareClass, L"bare list", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0,
                              0, layout::kClientWidth, layout::kClientHeight, nullptr, nullptr,
                              instance, nullptr);
    const layout::ControlPlace& place = layout::PlaceOf(CatalogueList);
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, place.x, place.y,
                            place.width, place.height, window_, nullptr, instance, nullptr);
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 TRUE);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    std::wstring heading;
    for (const layout::ListColumn& column : layout::kListColumns) {
        LVCOLUMNW format{};
        format.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        format.cx = column.width;
        heading.assign(column.heading,
                       column.heading + std::char_traits<char>::length(column.heading));
        format.pszText = heading.data();
        SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column.position),
                     reinterpret_cast<LPARAM>(&format));
    }
}

BareListWindow::~BareListWindow() {
    DestroyWindow(window_);
}

long BareListWindow::Fill() {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_open_v2("z80s.db", &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(connection, "select * from z80", -1, &statement, nullptr);
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    long rows = 0;
    std::wstring cell;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = INT_MAX;
        item.pszText =
            Widen(sqlite3_column_text(statement, 1), sqlite3_column_bytes(statement, 1), cell);
        const auto row = SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int column = 2; column <= 7; ++column) {
            item.iSubItem = column - 1;
            item.pszText = Widen(sqlite3_column_text(statement, column),
                                 sqlite3_column_bytes(statement, column), cell);
            SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&item));
        }
        ++rows;
    }
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_NOCHILDREN);
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

}  // namespace kestrine::bench
