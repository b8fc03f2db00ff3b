#pragma once

#include <windows.h>

#include <memory>

#include "main_window.h"

namespace kestrine::win32 {

// Makes the list view and tooltip classes of the common controls available.
void InitialiseToolkit();

// Creates, centres and shows the main window; nullptr when it cannot be created.
std::unique_ptr<MainWindow> OpenMainWindow(HINSTANCE instance);

// The seven controls, the legend colour and the tooltips.
void CreateMainControls(MainWindow& window);

// Destroys the tooltips and the window, closes every database connection and ends the
// process with exit code 0.
[[noreturn]] void ShutDown(std::unique_ptr<MainWindow> window);

}  // namespace kestrine::win32
