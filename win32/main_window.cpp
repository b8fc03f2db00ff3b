#include "main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "core/control_groups.h"
#include "core/layout.h"
#include "core/list_rules.h"
#include "core/window_geometry.h"
#include "wide_text.h"

namespace kestrine::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"KestrineMainWindow";
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Commands of the two-entry keyboard table; above every ControlId.
constexpr WORD kTabForward = 0x100;
constexpr WORD kTabBackward = 0x101;
constexpr WORD kFromAccelerator = 1;

bool RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(instance, kWindowClass, &windowClass)) {
        return true;
    }
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

// Moves the window to the centre of the primary screen without resizing or activating it.
void Centre(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    const WindowPosition position =
        CentredPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                        outer.right - outer.left, outer.bottom - outer.top);
    SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HACCEL CreateTabKeys() {
    ACCEL keys[] = {{FVIRTKEY, VK_TAB, kTabForward}, {FVIRTKEY | FSHIFT, VK_TAB, kTabBackward}};
    return CreateAcceleratorTableW(keys, 2);
}

// Centre and right alignment together, as asked; the Edit control settles what that means.
// Wine's Edit control lays a centred or right-aligned line out in a time that grows with the
// square of its length (a description of a million characters took minutes), a left-aligned
// one in linear time: a long text is shown left-aligned.

DWORD DetailStyle(bool leftAligned) {
    const DWORD alignment = leftAligned ? ES_LEFT : ES_CENTER | ES_RIGHT;
    return WS_GROUP | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
           ES_AUTOHSCROLL | alignment;
}

// While the program itself changes a control, whatever the control raises is discarded.
using ProgramChange = EventQueue::DiscardScope;

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

std::unique_ptr<MainWindow> MainWindow::Open(HINSTANCE instance) {
    std::unique_ptr<MainWindow> main(new MainWindow(instance));
    if (!RegisterWindowClass(instance, WindowProcedure)) {
        return nullptr;
    }
    RECT outer{0, 0, layout::kClientWidth, layout::kClientHeight};
    AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
    const std::wstring title = ToWide(layout::kWindowTitle);
    // The procedure learns of its object from the creation parameter.
    CreateWindowExW(0, kWindowClass, title.c_str(), kWindowStyle, 0, 0, outer.right - outer.left,
                    outer.bottom - outer.top, nullptr, nullptr, instance, main.get());
    if (main->window_ == nullptr) {
        return nullptr;
    }
    // Without its key table the window would let Tab reach the fields: no window at all.
    main->tabKeys_ = CreateTabKeys();
    if (main->tabKeys_ == nullptr) {
        return nullptr;
    }
    Centre(main->window_);
    ShowWindow(main->window_, SW_SHOWNORMAL);
    return main;
}

MainWindow::~MainWindow() {
    if (toolTips_ != nullptr) {
        DestroyWindow(toolTips_);
    }
    if (window_ != nullptr) {
        DestroyWindow(window_);  // the controls go with it
    }
    if (tabKeys_ != nullptr) {
        DestroyAcceleratorTable(tabKeys_);
    }
}

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        self->list_.reset();
        self->controls_ = {};
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The loop decides; the window stays until the program shuts down.
            events_.Append({WindowEventType::CloseRequest});
            return 0;
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            return 0;
        case WM_NOTIFY: {
            const auto& notification = *reinterpret_cast<const NMHDR*>(lParam);
            if (list_ != nullptr && notification.hwndFrom == list_->Handle()) {
                return list_->OnNotify(notification);
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
            return ColourLegend(wParam, lParam);
        case WM_ACTIVATE:
            return OnActivate(wParam, lParam);
        case WM_SYSCOLORCHANGE:
            // Only top-level windows hear of it; the list and the tooltip window keep colours
            // of their own.
            if (list_ != nullptr) {
                SendMessageW(list_->Handle(), WM_SYSCOLORCHANGE, wParam, lParam);
            }
            if (toolTips_ != nullptr) {
                SendMessageW(toolTips_, WM_SYSCOLORCHANGE, wParam, lParam);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const WORD code = HIWORD(wParam);
    const WORD id = LOWORD(wParam);
    if (lParam == 0) {
        if (code == kFromAccelerator && (id == kTabForward || id == kTabBackward)) {
            MoveFocus(id == kTabForward);
        }
        return;
    }
    const auto control = static_cast<ControlId>(id);
    if (reinterpret_cast<HWND>(lParam) != Control(control)) {
        return;
    }
    if (InGroup(kEditFields, control)) {
        events_.Append(MakeControlEvent(control, code == EN_CHANGE ? ControlEventKind::TextChanged
                                                                   : ControlEventKind::OtherKind));
    } else if (control == ResetButton && code == BN_CLICKED) {
        events_.Append(MakeControlEvent(ResetButton, ControlEventKind::Pressed));
    }
}

LRESULT MainWindow::OnActivate(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focused = GetFocus();
        focusToRestore_ = IsOurControl(focused) ? focused : nullptr;
        return 0;
    }
    if (focusToRestore_ != nullptr && IsWindow(focusToRestore_)) {
        SetFocus(focusToRestore_);
        return 0;
    }
    // No control had the focus: the window keeps it itself, so that none gets it unasked.
    return DefWindowProcW(window_, WM_ACTIVATE, wParam, lParam);
}

LRESULT MainWindow::ColourLegend(WPARAM wParam, LPARAM lParam) {
    const auto dc = reinterpret_cast<HDC>(wParam);
    const auto control = reinterpret_cast<HWND>(lParam);
    // By identifier: the legend asks already while it is being created, before its handle is
    // known here.
    if (GetDlgCtrlID(control) != LegendLabel || GetParent(control) != window_) {
        return DefWindowProcW(window_, WM_CTLCOLORSTATIC, wParam, lParam);
    }
    SetTextColor(dc, RGB(layout::kLegendRed, layout::kLegendGreen, layout::kLegendBlue));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK MainWindow::EditProcedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* main = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto control = static_cast<ControlId>(GetDlgCtrlID(window));
    if (message == WM_SETFOCUS) {
        main->events_.Append(MakeControlEvent(control, ControlEventKind::FocusGained));
    } else if (message == WM_KILLFOCUS) {
        main->events_.Append(MakeControlEvent(control, ControlEventKind::FocusLost));
    }
    return CallWindowProcW(main->editProcedure_, window, message, wParam, lParam);
}

HWND MainWindow::CreateControl(ControlId id, DWORD extendedStyle, const wchar_t* windowClass,
                               const std::string& text, DWORD style) {
    const layout::ControlPlace& place = layout::PlaceOf(id);
    const std::wstring wideText = ToWide(text);
    HWND control =
        CreateWindowExW(extendedStyle, windowClass, wideText.c_str(), WS_CHILD | WS_VISIBLE | style,
                        place.x, place.y, place.width, place.height, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (control != nullptr) {
        SendMessageW(control, WM_SETFONT,
                     reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    controls_[id] = control;
    return control;
}

void MainWindow::CreateMainControls() {
    CreateCatalogueList();
    constexpr DWORD kFilterStyle = WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | ES_UPPERCASE;
    for (ControlId field : kFilterFields) {
        CreateEditField(field, kFilterStyle);
    }
    CreateEditField(DetailField, DetailStyle(false));
    CreateControl(LegendLabel, 0, L"Static", layout::kLegendText, WS_GROUP | SS_LEFT | SS_NOPREFIX);
    CreateControl(ResetButton, 0, L"Button", layout::kResetCaption,
                  WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON);
    CreateToolTips();
}

void MainWindow::CreateCatalogueList() {
    HWND list = CreateControl(CatalogueList, WS_EX_CLIENTEDGE, WC_LISTVIEWW, "",
                              WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHAREIMAGELISTS);
    if (list == nullptr) {
        return;
    }
    list_ = std::make_unique<CatalogueListView>(list, events_);
    for (const layout::ListColumn& column : layout::kListColumns) {
        list_->InsertColumn(column.heading, column.width, column.position);
    }
}

void MainWindow::CreateEditField(ControlId id, DWORD style) {
    if (HWND field = CreateControl(id, WS_EX_CLIENTEDGE, L"Edit", "", style)) {
        // A plain subclass, as for the list; every field has the same procedure of its own.
        SetWindowLongPtrW(field, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        editProcedure_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProcedure)));
    }
}

void MainWindow::CreateToolTips() {
    toolTips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    if (toolTips_ == nullptr) {
        return;
    }
    for (const layout::ToolTip& tip : layout::kToolTips) {
        SetToolTip(tip.control, tip.text);
    }
}

// A control as a tool of the tooltip window: the whole control, named by its handle.
TTTOOLINFOW MainWindow::ToolOf(HWND control) const {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    return tool;
}

void MainWindow::SetToolTip(ControlId id, const char* tip) {
    HWND control = Control(id);
    if (toolTips_ == nullptr || control == nullptr) {
        return;
    }
    std::wstring text = ToWide(tip);
    TTTOOLINFOW tool = ToolOf(control);
    tool.lpszText = text.data();
    // Setting a control's tip again replaces the earlier one.
    SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The alignment of an Edit control is fixed when it is made: the field is made anew in its
// place, with its identifier, font, tooltip and, if it had it, the focus.
void MainWindow::AlignDetailField(bool leftAligned) {
    HWND old = Control(DetailField);
    if (old == nullptr || detailLeftAligned_ == leftAligned) {
        return;
    }
    detailLeftAligned_ = leftAligned;
    const bool focused = GetFocus() == old;
    TTTOOLINFOW tool = ToolOf(old);
    SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    DestroyWindow(old);
    CreateEditField(DetailField, DetailStyle(leftAligned));
    SetToolTip(DetailField, layout::ToolTipOf(DetailField));
    if (focusToRestore_ == old) {
        focusToRestore_ = Control(DetailField);
    }
    if (focused) {
        SetFocus(Control(DetailField));
    }
}

HWND MainWindow::Control(ControlId control) const {
    return control >= 0 && control < kControlCount ? controls_[control] : nullptr;
}

bool MainWindow::IsOurControl(HWND window) const {
    return window != nullptr &&
           std::find(controls_.begin(), controls_.end(), window) != controls_.end();
}

void MainWindow::MoveFocus(bool forward) {
    const HWND focused = GetFocus();
    const auto hasFocus = [this, focused](ControlId id) {
        return focused != nullptr && Control(id) == focused;
    };
    const auto takesFocus = [this](ControlId id) {
        HWND control = Control(id);
        return control != nullptr && IsWindowEnabled(control) && IsWindowVisible(control) &&
               (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0;
    };
    if (const auto next = NextFocusControl(hasFocus, takesFocus, forward)) {
        SetFocus(Control(*next));
    }
}

void MainWindow::ClearCatalogueList() {
    if (list_ == nullptr) {
        return;
    }
    // The list shows the new rows when the loop next waits for a message, as it would anyway;
    // holding its drawing until then spares a scroll bar update per appended row, which under
    // wine costs milliseconds each.
    list_->HoldDrawing();
    list_->Clear();
}

void MainWindow::AppendCatalogueRow(const std::string& rowText) {
    if (list_ != nullptr) {
        const ProgramChange change(events_);
        list_->AppendRow(rowText);
    }
}

std::string MainWindow::ReadFilterText(ControlId filter) {
    return WindowText(Control(filter));
}

void MainWindow::ShowErrorBox(const std::string& title, const std::string& text) {
    const std::wstring wideTitle = ToWide(title);
    const std::wstring wideText = ToWide(text);
    HWND owner = GetForegroundWindow() == window_ ? window_ : nullptr;
    // The box comes during a refresh, and its own message loop repaints the windows behind it.
    ResumeListDrawing();
    MessageBoxW(owner, wideText.c_str(), wideTitle.c_str(), MB_OK);
}

WindowEvent MainWindow::WaitForEvent() {
    if (std::optional<WindowEvent> oldest = events_.TakeOldest()) {
        return *oldest;
    }
    ResumeListDrawing();
    MSG message{};
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        // Someone asked the thread to quit: treat it as a close request.
        return {WindowEventType::CloseRequest};
    }
    TrackEscapeKey(message);
    if (!TakeTabKey(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return {};
}

// Escape's own messages; an auto-repeat (the key was already down) is no fresh press.
void MainWindow::TrackEscapeKey(const MSG& message) {
    if (message.wParam != VK_ESCAPE) {
        return;
    }
    if (message.message == WM_KEYDOWN && (message.lParam & (1L << 30)) == 0) {
        escapeKey_.KeyPressed();
    } else if (message.message == WM_KEYUP) {
        escapeKey_.KeyReleased();
    }
}

void MainWindow::ResumeListDrawing() {
    if (list_ != nullptr) {
        list_->ResumeDrawing();
    }
}

// Tab and Shift+Tab, taken by the two-entry key table while the window is active, become the
// table's commands to the window and never reach the focused control.
bool MainWindow::TakeTabKey(MSG& message) {
    return window_ != nullptr && GetActiveWindow() == window_ &&
           TranslateAcceleratorW(window_, tabKeys_, &message) != 0;
}

std::int16_t MainWindow::PollEscapeKey() {
    // Only the down bit: wine sets the pressed-since bit on every auto-repeat of a held key too.
    escapeKey_.KeyFound((GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0);
    return escapeKey_.Poll();
}

void MainWindow::SetControlText(ControlId control, const std::string& text) {
    HWND window = Control(control);
    if (window == nullptr) {
        return;
    }
    const ProgramChange change(events_);
    const std::wstring wide = ToWide(text);
    if (control == DetailField) {
        AlignDetailField(wide.size() > static_cast<std::size_t>(layout::kLongDetailText));
    }
    SetWindowTextW(Control(control), wide.c_str());
}

int MainWindow::SelectedCatalogueRow() {
    return list_ != nullptr ? list_->SelectedRow() : -1;
}

OpcodeRow MainWindow::ReadCatalogueRow(int row) {
    return list_ != nullptr ? list_->ReadRow(row) : OpcodeRow{};
}

}  // namespace kestrine::win32
