#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The program holds its texts in UTF-8; the window system speaks UTF-16.
namespace kestrine::win32 {

std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
// The whole text of a window, however long.
std::string WindowText(HWND window);

}  // namespace kestrine::win32
