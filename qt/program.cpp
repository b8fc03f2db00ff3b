#include "program.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <QStyleFactory>
#include <QToolTip>
#include <cstdlib>

#include "catalogue/database_slots.h"
#include "core/window_geometry.h"
#include "main_window.h"

namespace kestrine {

namespace {

bool UsesX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform == nullptr || *platform == '\0' || std::string(platform).starts_with("xcb");
}

void CentreOnPrimaryScreen(QWidget& window) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = window.frameGeometry();
    const WindowPosition position =
        CentredPosition(screen.width(), screen.height(), outer.width(), outer.height());
    window.move(screen.x() + position.x, screen.y() + position.y);
}

}  // namespace

std::string DisplayProblem() {
    if (!UsesX11()) {
        return {};  // another platform plugin was chosen on purpose; it reports for itself
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "no display: DISPLAY is not set";
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return failed ? std::string("cannot connect to the display ") + display : std::string();
}

Toolkit::Toolkit(const char* programName) {
    problem_ = DisplayProblem();
    if (!problem_.empty()) {
        return;
    }
    argv_[0] = const_cast<char*>(programName);
    application_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

Toolkit::~Toolkit() = default;

void Toolkit::Stop() {
    application_.reset();
}

MainWindow* OpenMainWindow(Toolkit& toolkit) {
    if (!toolkit.IsRunning()) {
        return nullptr;
    }
    auto* window = new MainWindow();
    CentreOnPrimaryScreen(*window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CreateMainControls(MainWindow& window) {
    window.CreateMainControls();
}

void ShutDown(Toolkit& toolkit, MainWindow* window) {
    if (toolkit.IsRunning()) {
        QToolTip::hideText();
    }
    delete window;  // its controls and their queued events go with it
    CloseAllDatabaseSlots();
    toolkit.Stop();
    std::exit(0);
}

}  // namespace kestrine
