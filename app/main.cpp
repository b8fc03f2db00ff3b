#include <cstdio>

#include "catalogue/refresh_catalogue.h"
#include "ui/main_window.h"
#include "ui/program.h"

int main(int, char* argv[]) {
    using namespace kestrine;
    Toolkit toolkit(argv[0]);
    MainWindow* window = OpenMainWindow(toolkit);
    if (window == nullptr) {
        std::fprintf(stderr, "kestrine: %s\n", toolkit.Problem().c_str());
    } else {
        CreateMainControls(*window);
        RefreshCatalogue(*window);
        RunEventLoop(*window);
    }
    ShutDown(toolkit, window);
}
