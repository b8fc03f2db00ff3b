#include "core/window_geometry.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(CentredPosition, CentresAndDropsTheRemainder) {
    struct Case {
        const char* name;
        int screenWidth, screenHeight, outerWidth, outerHeight;
        WindowPosition expected;
    } const cases[] = {
        {"framed window on 1024x768", 1024, 768, 646, 509, {189, 129}},
        {"exact fit", 640, 480, 640, 480, {0, 0}},
        {"odd remainder dropped", 1025, 769, 640, 480, {192, 144}},
        {"wider than the screen", 600, 768, 646, 509, {0, 129}},
        {"taller than the screen", 1024, 400, 646, 509, {189, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CentredPosition(c.screenWidth, c.screenHeight, c.outerWidth, c.outerHeight),
                  c.expected);
    }
}

}  // namespace
}  // namespace kestrine
