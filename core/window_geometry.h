#pragma once

namespace kestrine {

struct WindowPosition {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPosition&) const = default;
};

// Where a window of the given outer size is centred on a screen; a window larger than the
// screen in one direction lands at 0 in that direction.
WindowPosition CentredPosition(int screenWidth, int screenHeight, int outerWidth, int outerHeight);

}  // namespace kestrine
