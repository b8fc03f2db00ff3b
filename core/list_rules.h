#pragma once

#include <vector>

// Rules of the opcode list that do not depend on the toolkit drawing it.
namespace kestrine {

// The y of each horizontal grid line within a client area of the given height: one pixel
// above the lower edge of every row position, at the pitch of one row, also below the last
// row. Lines at or above `topLimit` (the lower edge of the heading row) are left out.
std::vector<int> HorizontalGridLines(int firstRowBottom, int rowHeight, int topLimit,
                                     int clientHeight);

// A click, or right click, that finds no row selected reports a selection change first, but
// only the first such click since the start or since a row was last selected.
class NoSelectionClicks {
public:
    void RowSelected() { reported_ = false; }
    // True when this click must report the selection change of having no row.
    bool ReportsSelectionChange(bool rowSelected) {
        if (rowSelected || reported_) {
            return false;
        }
        reported_ = true;
        return true;
    }

private:
    bool reported_ = false;
};

// Where Tab (forward) or Shift+Tab moves the focus among the controls in creation order:
// `isStop[i]` tells whether control i takes the focus (enabled, visible, a tab stop), `current`
// is the focused control's index or -1. Wraps at either end; without a focused stop, Tab goes
// to the first stop and Shift+Tab to the last. -1 when there is no stop at all.
int NextTabStop(const std::vector<bool>& isStop, int current, bool forward);

}  // namespace kestrine
