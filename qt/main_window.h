#pragma once

#include <QEvent>
#include <QWidget>
#include <array>
#include <vector>

#include "core/escape_key.h"
#include "core/event_loop.h"
#include "core/event_queue.h"

class QLineEdit;
class QPlainTextEdit;

namespace kestrine {

class CatalogueListView;

inline constexpr int kClientWidth = 640;
inline constexpr int kClientHeight = 480;

// The one window of the program with its seven controls, addressed by ControlId. Controls
// only append events to the queue; the event loop takes them through WaitForEvent.
class MainWindow : public QWidget, public EventLoopWindow {
public:
    MainWindow();
    ~MainWindow() override;

    // Builds the seven controls in their creation order, then the legend colour and tooltips.
    void CreateControls();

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
    void SetControlText(ControlId control, const std::string& text) override;
    int SelectedCatalogueRow() override;
    OpcodeRow ReadCatalogueRow(int row) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateCatalogueList();
    QLineEdit* CreateFilterField(ControlId id, int x);
    void CreateDetailField();
    void CreateLegend();
    void CreateResetButton();
    void SetToolTips();
    void Adopt(ControlId id, QWidget* control, int x, int y, int width, int height);

    void ReportFocusChange(QObject* watched, QEvent::Type type);
    void TrackEscapeKey(QEvent* event);
    bool MoveFocusOnTab(QEvent* event);
    // The controls that Tab visits, in creation order: enabled, visible and tab stops.
    std::vector<QWidget*> TabStops() const;

    std::array<QWidget*, kControlCount> controls_{};
    EventQueue events_;
    EscapeKeyState escapeKey_;
};

}  // namespace kestrine
