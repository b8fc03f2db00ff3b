#include <windows.h>

#include "catalogue/refresh_catalogue.h"
#include "core/event_loop.h"
#include "win32/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace kestrine::win32;
    InitialiseToolkit();
    std::unique_ptr<MainWindow> window = OpenMainWindow(instance);
    if (window != nullptr) {
        CreateMainControls(*window);
        kestrine::RefreshCatalogue(*window);
        kestrine::RunEventLoop(*window);
    }
    ShutDown(std::move(window));
}
