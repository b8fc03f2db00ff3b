#include <cstdio>

#include "core/event_loop.h"
#include "qt/main_window.h"
#include "qt/program.h"

int main(int, char* argv[]) {
    using namespace kestrine;
    Toolkit toolkit(argv[0]);
    MainWindow* window = OpenMainWindow(toolkit);
    if (window == nullptr) {
        std::fprintf(stderr, "kestrine: %s\n", toolkit.Problem().c_str());
    } else {
        CreateMainControls(*window);
        if (RefreshUnlessEscaped(*window)) {
            RunEventLoop(*window);
        }
    }
    ShutDown(toolkit, window);
}
