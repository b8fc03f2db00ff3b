#include <windows.h>

#include "core/event_loop.h"
#include "win32/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace kestrine::win32;
    // The working folder is wherever the user keeps catalogues, downloads included: a DLL
    // there, or beside the program, must never be loaded in place of the system's own.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    InitialiseToolkit();
    std::unique_ptr<MainWindow> window = OpenMainWindow(instance);
    if (window != nullptr) {
        CreateMainControls(*window);
        if (kestrine::RefreshUnlessEscaped(*window)) {
            kestrine::RunEventLoop(*window);
        }
    }
    ShutDown(std::move(window));
}
