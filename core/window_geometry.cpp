#include "window_geometry.h"

#include <algorithm>

namespace kestrine {

WindowPosition CentredPosition(int screenWidth, int screenHeight, int outerWidth, int outerHeight) {
    return {(screenWidth - std::min(screenWidth, outerWidth)) / 2,
            (screenHeight - std::min(screenHeight, outerHeight)) / 2};
}

}  // namespace kestrine
