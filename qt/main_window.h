#pragma once

#include <QEvent>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "core/escape_key.h"
#include "core/event_loop.h"
#include "core/event_queue.h"
#include "server_escape_key.h"

class QLineEdit;
class QPlainTextEdit;

namespace kestrine {

class CatalogueListView;

// The one window of the program with its seven controls, addressed by ControlId. Controls
// only append events to the queue; the event loop takes them through WaitForEvent.
class MainWindow : public QWidget, public EventLoopWindow {
public:
    MainWindow();
    ~MainWindow() override;

    // Builds the seven controls in their creation order, then the legend colour and tooltips.
    void CreateMainControls();

    QWidget* Control(ControlId control) const;
    CatalogueListView* List() const;
    EventQueue& Events() { return events_; }

    // CatalogueView
    void ClearCatalogueList() override;
    void AppendCatalogueRow(const std::string& rowText) override;
    std::string ReadFilterText(ControlId filter) override;
    void ShowErrorBox(const std::string& title, const std::string& text) override;

    // EventLoopWindow
    WindowEvent WaitForEvent() override;
    std::int16_t PollEscapeKey() override { return escapeKey_.Poll(); }
    std::int16_t PollEscapeKeyWhileBusy() override;
    void SetControlText(ControlId control, const std::string& text) override;
    int SelectedCatalogueRow() override;
    OpcodeRow ReadCatalogueRow(int row) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateCatalogueList();
    void CreateFilterField(ControlId id);
    void CreateDetailField();
    void CreateLegend();
    void CreateResetButton();
    void SetToolTips();
    // Names the control, puts it at its place in the layout, shows it and registers it under id.
    void PlaceControl(ControlId id, QWidget* control);
    // The program's one way of reporting a user's edit: a notice that the text is about to
    // change, then the change.
    void ReportEdit(ControlId id);

    void ReportFocusChange(QObject* watched, QEvent::Type type);
    void TrackEscapeKey(QEvent* event);
    bool MoveFocusOnTab(QEvent* event);

    std::array<QWidget*, kControlCount> controls_{};
    EventQueue events_;
    EscapeKeyState escapeKey_;
    std::optional<quint64> lastEscapeRelease_;  // the window system's time of the last release
    ServerEscapeKey serverEscapeKey_;
};

}  // namespace kestrine
