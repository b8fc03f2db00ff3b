#pragma once

#include <windows.h>

namespace kestrine::bench {

// The floor that the Windows refresh is measured against: a bare top-level window holding a
// plain report list of the same seven columns, with the same styles, and nothing else: no
// subclassing, no custom drawing, no event queue.
class BareListWindow {
public:
    BareListWindow();
    ~BareListWindow();
    BareListWindow(const BareListWindow&) = delete;
    BareListWindow& operator=(const BareListWindow&) = delete;

    HWND List() const { return list_; }
    // Reads z80s.db in the working folder as the refresh does ("select * from z80", columns 1
    // to 7 as UTF-8) and puts every row into the list with the messages the refresh sends:
    // drawing held, every row deleted, each row inserted with its first cell and the other six
    // set one by one, drawing resumed. Gives the number of rows.
    long Fill();

private:
    HWND window_ = nullptr;
    HWND list_ = nullptr;
};

}  // namespace kestrine::bench
