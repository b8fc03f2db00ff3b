#include "list_rules.h"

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

}  // namespace kestrine
