#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/control_id.h"
#include "window_event.h"

// Rules of the opcode list that do not depend on the toolkit drawing it.
namespace kestrine {

// The y of each horizontal grid line within a client area of the given height: one pixel
// above the lower edge of every row position, at the pitch of one row, also below the last
// row. Lines at or above `topLimit` (the lower edge of the heading row) are left out.
std::vector<int> HorizontalGridLines(int firstRowBottom, int rowHeight, int topLimit,
                                     int clientHeight);

// Where one column of the list lies, in the coordinates the lines are drawn in; `right` is
// one past its last pixel.
struct ColumnEdges {
    int left;
    int right;
};

// The x of each vertical grid line: one pixel left of every column but the first that has a
// width, and, while the list holds rows, on the last pixel of the last column.
std::vector<int> VerticalGridLines(const std::vector<ColumnEdges>& columns, bool hasRows);

// Cuts a row text into exactly the list's seven cells: fields past the last column are
// dropped, columns without a field stay empty. `cells` keeps its buffer between rows.
void CutRowIntoCells(std::string_view rowText, std::vector<std::string_view>& cells);

// A left click counts only when it leaves a row selected; a right click always counts. A click
// that finds no row selected reports a selection change first, but only the first such click
// since the start or since a row was last selected.
class ListClicks {
public:
    void RowSelected() { noSelectionReported_ = false; }
    // What a click (LeftClick or RightClick) reports once the list has taken it, in order.
    std::vector<ControlEventKind> AfterClick(ControlEventKind click, bool rowSelected);

private:
    bool noSelectionReported_ = false;
};

// Where Tab (forward) or Shift+Tab moves the focus among the controls in creation order:
// `isStop[i]` tells whether control i takes the focus (enabled, visible, a tab stop), `current`
// is the focused control's index or -1. Wraps at either end; without a focused stop, Tab goes
// to the first stop and Shift+Tab to the last. -1 when there is no stop at all.
int NextTabStop(const std::vector<bool>& isStop, int current, bool forward);

// The same over the window's controls in creation order: the control that Tab (forward) or
// Shift+Tab moves the focus to, if any. `hasFocus` and `takesFocus` ask the toolkit about one
// control; a control that takes the focus is enabled, visible and a tab stop.
std::optional<ControlId> NextFocusControl(const std::function<bool(ControlId)>& hasFocus,
                                          const std::function<bool(ControlId)>& takesFocus,
                                          bool forward);

}  // namespace kestrine
