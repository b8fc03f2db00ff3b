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

TEST(NextFocusControl, AsksTheToolkitAboutEachControlInCreationOrder) {
    const auto focusOn = [](std::optional<ControlId> focused) {
        return [focused](ControlId control) { return focused == control; };
    };
    const auto allBut = [](ControlId left) {
        return [left](ControlId control) { return control != LegendLabel && control != left; };
    };
    struct Case {
        const char* name;
        std::optional<ControlId> focused;
        ControlId notAStop;
        bool forward;
        std::optional<ControlId> expected;
    } const cases[] = {
        {"Tab from the list", CatalogueList, LegendLabel, true, MnemonicFilter},
        {"Tab from the 8080 filter to the detail field", Filter8080, LegendLabel, true,
         DetailField},
        {"Tab from the detail field skips the legend", DetailField, LegendLabel, true, ResetButton},
        {"a disabled control is passed over", MnemonicFilter, OpcodeFilter, true, Filter8080},
        {"Shift+Tab from the list wraps", CatalogueList, LegendLabel, false, ResetButton},
        {"no focus, Tab", std::nullopt, LegendLabel, true, CatalogueList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextFocusControl(focusOn(c.focused), allBut(c.notAStop), c.forward), c.expected);
    }
    EXPECT_EQ(NextFocusControl(
                  focusOn(std::nullopt), [](ControlId) { return false; }, true),
              std::nullopt);
}

TEST(VerticalGridLines, LeftOfEveryColumnButTheFirstAndAfterTheLastWhileThereAreRows) {
    const std::vector<ColumnEdges> columns = {{0, 100}, {100, 180}, {180, 180}, {180, 260}};
    EXPECT_EQ(VerticalGridLines(columns, true), (Lines{99, 179, 259}));
    EXPECT_EQ(VerticalGridLines(columns, false), (Lines{99, 179})) << "an empty list";
    EXPECT_EQ(VerticalGridLines({{-30, 70}}, true), (Lines{69})) << "scrolled, one column";
    EXPECT_EQ(VerticalGridLines({}, true), Lines{});
}

TEST(CutRowIntoCells, AlwaysSevenCells) {
    using Cells = std::vector<std::string_view>;
    struct Case {
        const char* name;
        std::string_view rowText;
        Cells expected;
    } const cases[] = {
        {"a whole row",
         "NOP\n4\n1\n------\n00\nx\nNOP\n",
         {"NOP", "4", "1", "------", "00", "x", "NOP"}},
        {"fields past the last column dropped",
         "a\nb\nc\nd\ne\nf\ng\nh\n",
         {"a", "b", "c", "d", "e", "f", "g"}},
        {"missing fields empty", "a\nb\n", {"a", "b", "", "", "", "", ""}},
        {"the empty text", "", {"", "", "", "", "", "", ""}},
    };
    Cells cells;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutRowIntoCells(c.rowText, cells);
        EXPECT_EQ(cells, c.expected);
    }
}

TEST(ListClicks, ALeftClickCountsOnlyWithARowSelectedAndNoSelectionIsReportedOnce) {
    using enum ControlEventKind;
    using Reports = std::vector<ControlEventKind>;
    struct Step {
        const char* name;
        bool rowSelectedBefore;  // a row was selected since the last click
        ControlEventKind click;
        bool rowSelected;
        Reports expected;
    } const steps[] = {
        {"first left click on no row", false, LeftClick, false, {SelectionChanged}},
        {"second one reports nothing", false, LeftClick, false, {}},
        {"a right click on no row still counts", false, RightClick, false, {RightClick}},
        {"a left click on a row", true, LeftClick, true, {LeftClick}},
        {"then one on no row reports the change again",
         false,
         LeftClick,
         false,
         {SelectionChanged}},
        {"a right click on a row", true, RightClick, true, {RightClick}},
        {"a right click on no row after a selection",
         false,
         RightClick,
         false,
         {SelectionChanged, RightClick}},
    };
    ListClicks clicks;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.rowSelectedBefore) {
            clicks.RowSelected();
        }
        EXPECT_EQ(clicks.AfterClick(step.click, step.rowSelected), step.expected);
    }
}

}  // namespace
}  // namespace kestrine
