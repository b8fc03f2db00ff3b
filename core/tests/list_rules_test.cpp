#include "core/list_rules.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using Lines = std::vector<int>;

TEST(HorizontalGridLines, OnePixelAboveEveryRowEdgeBelowTheHeading) {
    struct Case {
        const char* name;
        int firstRowBottom, rowHeight, topLimit, clientHeight;
        Lines expected;
    } const cases[] = {
        {"rows under a heading of 20", 37, 17, 20, 90, {36, 53, 70, 87}},
        {"no heading", 20, 20, -1, 70, {19, 39, 59}},
        {"scrolled: row 0 far above", -35, 20, -1, 50, {4, 24, 44}},
        {"row 0 scrolled under the heading", 15, 17, 20, 60, {31, 48}},
        {"a line on the heading's edge is left out", 21, 20, 20, 60, {40}},
        {"line exactly at the last pixel row", 10, 10, -1, 30, {9, 19, 29}},
        {"no pitch, no lines", 20, 0, -1, 70, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HorizontalGridLines(c.firstRowBottom, c.rowHeight, c.topLimit, c.clientHeight),
                  c.expected);
    }
}

TEST(NextTabStop, VisitsTheStopsInCreationOrderAndWraps) {
    // list, three filters, detail, legend (no stop), reset
    const std::vector<bool> stops = {true, true, true, true, true, false, true};
    struct Case {
        const char* name;
        int current;
        bool forward;
        int expected;
    } const cases[] = {
        {"no focus, Tab: the first", -1, true, 0},
        {"no focus, Shift+Tab: the last", -1, false, 6},
        {"Tab from the detail skips the legend", 4, true, 6},
        {"Tab from the reset button wraps to the list", 6, true, 0},
        {"Shift+Tab from the list wraps to the reset button", 0, false, 6},
        {"Shift+Tab from the reset button skips the legend", 6, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextTabStop(stops, c.current, c.forward), c.expected);
    }
    EXPECT_EQ(NextTabStop({false, false}, -1, true), -1);
    EXPECT_EQ(NextTabStop({false, true}, 1, true), 1);  // the only stop keeps the focus
}

TEST(NoSelectionClicks, OnlyTheFirstClickWithoutASelectionReportsIt) {
    NoSelectionClicks clicks;
    EXPECT_TRUE(clicks.ReportsSelectionChange(false));
    EXPECT_FALSE(clicks.ReportsSelectionChange(false));
    EXPECT_FALSE(clicks.ReportsSelectionChange(true));
    EXPECT_FALSE(clicks.ReportsSelectionChange(false));  // no row was selected in between
    clicks.RowSelected();
    EXPECT_TRUE(clicks.ReportsSelectionChange(false));
}

}  // namespace
}  // namespace kestrine
