#include "list_rules.h"

#include "catalogue/opcode_row.h"
#include "layout.h"

namespace kestrine {

std::vector<int> HorizontalGridLines(int firstRowBottom, int rowHeight, int topLimit,
                                     int clientHeight) {
    std::vector<int> lines;
    if (rowHeight <= 0) {
        return lines;
    }
    // The first line below the limit on the grid that passes through row 0's lower edge.
    int y = firstRowBottom - 1;
    if (y <= topLimit) {
        y += ((topLimit - y) / rowHeight + 1) * rowHeight;
    } else {
        y -= ((y - topLimit - 1) / rowHeight) * rowHeight;
    }
    for (; y < clientHeight; y += rowHeight) {
        lines.push_back(y);
    }
    return lines;
}

std::vector<int> VerticalGridLines(const std::vector<ColumnEdges>& columns, bool hasRows) {
    std::vector<int> lines;
    for (std::size_t column = 1; column < columns.size(); ++column) {
        if (columns[column].right > columns[column].left) {
            lines.push_back(columns[column].left - 1);
        }
    }
    if (hasRows && !columns.empty()) {
        lines.push_back(columns.back().right - 1);
    }
    return lines;
}

void CutRowIntoCells(std::string_view rowText, std::vector<std::string_view>& cells) {
    SplitRowText(rowText, cells);
    cells.resize(kOpcodeRowFieldCount);
}

std::vector<ControlEventKind> ListClicks::AfterClick(ControlEventKind click, bool rowSelected) {
    std::vector<ControlEventKind> reports;
    if (!rowSelected && !noSelectionReported_) {
        noSelectionReported_ = true;
        reports.push_back(ControlEventKind::SelectionChanged);
    }
    if (rowSelected || click == ControlEventKind::RightClick) {
        reports.push_back(click);
    }
    return reports;
}

int NextTabStop(const std::vector<bool>& isStop, int current, bool forward) {
    const int count = static_cast<int>(isStop.size());
    const int step = forward ? 1 : count - 1;
    // Without a focused control, start just outside the ends so that the first step lands on
    // the first (or last) control.
    int index = current >= 0 && current < count ? current : (forward ? count - 1 : 0);
    for (int tried = 0; tried < count; ++tried) {
        index = (index + step) % count;
        if (isStop[index]) {
            return index;
        }
    }
    return -1;
}

std::optional<ControlId> NextFocusControl(const std::function<bool(ControlId)>& hasFocus,
                                          const std::function<bool(ControlId)>& takesFocus,
                                          bool forward) {
    std::vector<bool> isStop;
    int current = -1;
    for (const layout::ControlPlace& place : layout::kControlPlaces) {
        if (hasFocus(place.control)) {
            current = static_cast<int>(isStop.size());
        }
        isStop.push_back(takesFocus(place.control));
    }
    const int next = NextTabStop(isStop, current, forward);
    if (next == -1) {
        return std::nullopt;
    }
    return layout::kControlPlaces[next].control;
}

}  // namespace kestrine
