#pragma once

#include <memory>
#include <string>

class QApplication;

namespace kestrine {

class MainWindow;

// The window toolkit for the program's life. It starts only when a display can be reached;
// otherwise Qt would abort the process on its way in.
class Toolkit {
public:
    explicit Toolkit(const char* programName);
    ~Toolkit();
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    bool IsRunning() const { return application_ != nullptr; }
    // Why the toolkit did not start; empty when it did.
    const std::string& Problem() const { return problem_; }
    void Stop();

private:
    int argc_ = 1;  // the program takes no command line
    char* argv_[2] = {};
    std::unique_ptr<QApplication> application_;
    std::string problem_;
};

// Why no window can be shown on this machine, or the empty text when one can.
std::string DisplayProblem();

// Creates, centres and shows the main window; nullptr when no window can be made.
MainWindow* OpenMainWindow(Toolkit& toolkit);

// The seven controls, the legend colour and the tooltips.
void CreateMainControls(MainWindow& window);

// Destroys the tooltips and the window, closes every database connection and ends the
// process with exit code 0.
[[noreturn]] void ShutDown(Toolkit& toolkit, MainWindow* window);

}  // namespace kestrine
