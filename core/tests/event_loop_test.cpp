#include "core/event_loop.h"

#include <gtest/gtest.h>

#include <deque>

#include "catalogue/database_slots.h"
#include "core/escape_key.h"
#include "fixtures/fixtures.h"

namespace kestrine {
namespace {

using Calls = std::vector<std::string>;
using Kind = ControlEventKind;

struct Step {
    WindowEvent event;
    std::int16_t escapeKey = 0;  // what the poll right after this event reads
};

// A window without a toolkit: hands out a script of events and records what the loop does.
// Runs in a folder without z80s.db, so every refresh shows up as "clear" and "box".
class ScriptedWindow : public EventLoopWindow {
public:
    explicit ScriptedWindow(std::vector<Step> script) : script_(script.begin(), script.end()) {}

    Calls calls;
    int selectedRow = -1;
    std::vector<OpcodeRow> rows;
    bool ranDry = false;
    std::size_t stepsLeft() const { return script_.size(); }

    WindowEvent WaitForEvent() override {
        if (script_.empty()) {
            ranDry = true;
            nextEscape_ = 0;
            return {WindowEventType::CloseRequest};
        }
        const Step step = script_.front();
        script_.pop_front();
        nextEscape_ = step.escapeKey;
        return step.event;
    }
    std::int16_t PollEscapeKey() override { return nextEscape_; }
    void SetControlText(ControlId control, const std::string& text) override {
        calls.push_back("set " + std::to_string(control) + "=" + text);
    }
    int SelectedCatalogueRow() override { return selectedRow; }
    OpcodeRow ReadCatalogueRow(int row) override {
        calls.push_back("read row " + std::to_string(row));
        return row < static_cast<int>(rows.size()) ? rows[row] : OpcodeRow{};
    }
    void ClearCatalogueList() override {
        calls.push_back("clear");
        selectedRow = -1;
    }
    void AppendCatalogueRow(const std::string&) override { calls.push_back("append"); }
    std::string ReadFilterText(ControlId) override { return {}; }
    void ShowErrorBox(const std::string&, const std::string&) override { calls.push_back("box"); }

private:
    std::deque<Step> script_;
    std::int16_t nextEscape_ = 0;
};

class EventLoopTest : public testing::Test {
protected:
    void TearDown() override { CloseAllDatabaseSlots(); }

    fixtures::ScopedWorkingFolder folder_;
};

const Calls kRefresh = {"clear", "box"};

WindowEvent Control(ControlId control, Kind kind) {
    return MakeControlEvent(control, kind);
}

TEST_F(EventLoopTest, ReactsToEachEventAsItsControlAndKindSay) {
    const OpcodeRow row{"LD A,B", "4", "1", "------", "78", "A = B", "MOV A,B"};
    const Calls reset = {"set 1=", "set 2=", "set 4=", "clear", "box"};
    const Calls detail = {"read row 1", "set 3=" + ComposeDetailText(row)};
    struct Case {
        const char* name;
        WindowEvent event;
        Calls calls;
    } const cases[] = {
        {"reset on a press", Control(ResetButton, Kind::Pressed), reset},
        {"reset on any kind of the button", Control(ResetButton, Kind::FocusGained), reset},
        {"mnemonic typed", Control(MnemonicFilter, Kind::TextChanged), kRefresh},
        {"opcode typed", Control(OpcodeFilter, Kind::TextChanged), kRefresh},
        {"8080 typed", Control(Filter8080, Kind::TextChanged), kRefresh},
        {"filter focus", Control(MnemonicFilter, Kind::FocusGained), {}},
        {"filter other kind", Control(Filter8080, Kind::OtherKind), {}},
        {"detail typed", Control(DetailField, Kind::TextChanged), {}},
        {"legend", Control(LegendLabel, Kind::LeftClick), {}},
        {"list left click", Control(CatalogueList, Kind::LeftClick), detail},
        {"list selection change", Control(CatalogueList, Kind::SelectionChanged), {}},
        {"list right click", Control(CatalogueList, Kind::RightClick), {}},
        {"list double click", Control(CatalogueList, Kind::LeftDoubleClick), {}},
        {"other event", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWindow window({{c.event}});
        window.selectedRow = 1;
        window.rows = {OpcodeRow{}, row};
        RunEventLoop(window);
        EXPECT_EQ(window.calls, c.calls);
        EXPECT_TRUE(window.ranDry);
    }
}

TEST_F(EventLoopTest, OnlyAFreshPressWhileDownEndsTheLoop) {
    struct Case {
        const char* name;
        std::int16_t escapeKey;
        bool ends;
    } const cases[] = {
        {"down and pressed since the last poll", -32767, true},
        {"down, no new press", -32768, false},
        {"pressed and already released", 1, false},
        {"untouched", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The event taken just before the poll is not looked at when Escape ends the loop.
        ScriptedWindow window({{Control(ResetButton, Kind::Pressed), c.escapeKey},
                               {Control(MnemonicFilter, Kind::TextChanged)}});
        RunEventLoop(window);
        EXPECT_EQ(window.calls.empty(), c.ends);
        EXPECT_EQ(window.stepsLeft(), c.ends ? 1u : 0u);
    }
}

TEST_F(EventLoopTest, CloseRequestEndsTheLoopBeforeLaterEvents) {
    ScriptedWindow window(
        {{{WindowEventType::CloseRequest}}, {Control(MnemonicFilter, Kind::TextChanged)}});
    RunEventLoop(window);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.stepsLeft(), 1u);
}

TEST_F(EventLoopTest, ClickAfterARefreshFindsNoSelectionAndEmptiesTheDetail) {
    ScriptedWindow window(
        {{Control(MnemonicFilter, Kind::TextChanged)}, {Control(CatalogueList, Kind::LeftClick)}});
    window.selectedRow = 0;  // selected when the click was raised, gone once the list refilled
    RunEventLoop(window);
    EXPECT_EQ(window.calls, (Calls{"clear", "box", "set 3="}));
}

TEST(EscapeKeyState, ReadsLikeTheWindowSystemsKeyState) {
    EscapeKeyState key;
    EXPECT_EQ(key.Poll(), 0);
    key.KeyPressed();
    EXPECT_EQ(key.Poll(), -32767) << "down and freshly pressed";
    EXPECT_EQ(key.Poll(), -32768) << "still down, the press already reported";
    key.KeyReleased();
    EXPECT_EQ(key.Poll(), 0);
    key.KeyPressed();
    key.KeyReleased();
    EXPECT_EQ(key.Poll(), -32767) << "a keystroke within one pass is still seen as a press";
    EXPECT_EQ(key.Poll(), 0) << "and released after that poll";
    key.KeyPressed();
    EXPECT_EQ(key.Poll(), -32767);
    key.KeyReleased();
    key.KeyPressed();
    key.KeyReleased();
    EXPECT_EQ(key.Poll(), -32767) << "a second keystroke before the next poll";
}

}  // namespace
}  // namespace kestrine
