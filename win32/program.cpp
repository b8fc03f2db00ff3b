#include "program.h"

#include <commctrl.h>

#include "catalogue/database_slots.h"

namespace kestrine::win32 {

void InitialiseToolkit() {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&classes);
}

std::unique_ptr<MainWindow> OpenMainWindow(HINSTANCE instance) {
    return MainWindow::Open(instance);
}

void CreateMainControls(MainWindow& window) {
    window.CreateMainControls();
}

void ShutDown(std::unique_ptr<MainWindow> window) {
    window.reset();  // the tooltips first, then the window with its controls
    CloseAllDatabaseSlots();
    ExitProcess(0);
}

}  // namespace kestrine::win32
