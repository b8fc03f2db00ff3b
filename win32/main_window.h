#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "catalogue_list.h"
#include "core/escape_key.h"
#include "core/event_loop.h"
#include "core/event_queue.h"

namespace kestrine::win32 {

// The one window of the program and its seven controls, addressed by ControlId. The window
// procedures only append events to the queue; the event loop takes them through WaitForEvent.
class MainWindow : public EventLoopWindow {
public:
    // Creates the window centred on the primary screen and shows it; nullptr when it cannot be
    // created.
    static std::unique_ptr<MainWindow> Open(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The seven controls in creation order, the legend colour and the tooltips.
    void CreateMainControls();

    HWND Handle() const { return window_; }
    HWND Control(ControlId control) const;
    HWND ToolTips() const { return toolTips_; }
    HACCEL TabKeys() const { return tabKeys_; }
    EventQueue& Events() { return events_; }

    // CatalogueView
    void ClearCatalogueList() override;
    void AppendCatalogueRow(const std::string& rowText) override;
    std::string ReadFilterText(ControlId filter) override;
    void ShowErrorBox(const std::string& title, const std::string& text) override;

    // EventLoopWindow
    WindowEvent WaitForEvent() override;
    std::int16_t PollEscapeKey() override;
    // The window system keeps the key's state apart from the messages: no message is taken.
    std::int16_t PollEscapeKeyWhileBusy() override { return PollEscapeKey(); }
    void SetControlText(ControlId control, const std::string& text) override;
    int SelectedCatalogueRow() override;
    OpcodeRow ReadCatalogueRow(int row) override;

private:
    explicit MainWindow(HINSTANCE instance);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT ColourLegend(WPARAM wParam, LPARAM lParam);

    HWND CreateControl(ControlId id, DWORD extendedStyle, const wchar_t* windowClass,
                       const std::string& text, DWORD style);
    void CreateCatalogueList();
    void CreateEditField(ControlId id, DWORD style);
    void CreateToolTips();
    TTTOOLINFOW ToolOf(HWND control) const;
    void SetToolTip(ControlId id, const char* tip);
    void AlignDetailField(bool leftAligned);
    void MoveFocus(bool forward);
    bool TakeTabKey(MSG& message);
    void TrackEscapeKey(const MSG& message);
    void ResumeListDrawing();
    bool IsOurControl(HWND window) const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND toolTips_ = nullptr;
    HACCEL tabKeys_ = nullptr;
    WNDPROC editProcedure_ = nullptr;  // the Edit control's own
    HWND focusToRestore_ = nullptr;
    bool detailLeftAligned_ = false;
    std::array<HWND, kControlCount> controls_{};
    std::unique_ptr<CatalogueListView> list_;
    EventQueue events_;
    // Escape as its key messages and looks at the key show it: a press whose release wine took
    // in the same batch, before the loop looked, still counts, as on the Linux front end.
    EscapeKeyState escapeKey_;
};

}  // namespace kestrine::win32
