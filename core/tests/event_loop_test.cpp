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
// Runs in a folder without z80s.db, so every refresh shows up as "clear" and "box", unless the
// test puts a catalogue there. The appended rows are counted, not recorded.
class ScriptedWindow : public EventLoopWindow {
public:
    explicit ScriptedWindow(std::vector<Step> script) : script_(script.begin(), script.end()) {}

    Calls calls;
    int appended = 0;
    // What the polls during a refresh read, one after the other; then 0.
    std::deque<std::int16_t> escapeKeyWhileBusy;
    int busyPolls = 0;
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
    std::int16_t PollEscapeKeyWhileBusy() override {
        ++busyPolls;
        if (escapeKeyWhileBusy.empty()) {
            return 0;
        }
        const std::int16_t state = escapeKeyWhileBusy.front();
        escapeKeyWhileBusy.pop_front();
        return state;
    }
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
    void AppendCatalogueRow(const std::string&) override { ++appended; }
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

// The states that do not end the loop, then the one that does, as polls during a refresh read
// them. The endless views never end on their own: only the last poll can end the loop.
const std::deque<std::int16_t> kEscapeHeldAtTheFourthPoll = {0, 1, -32768, -32767};

TEST_F(EventLoopTest, EscapeDuringARefreshStopsItAndEndsTheLoop) {
    const std::vector<Step> typed = {{Control(MnemonicFilter, Kind::TextChanged)},
                                     {Control(OpcodeFilter, Kind::TextChanged)}};
    const std::vector<Step> reset = {{Control(ResetButton, Kind::Pressed)},
                                     {Control(OpcodeFilter, Kind::TextChanged)}};
    struct Case {
        const char* name;
        const char* view;
        std::vector<Step> script;  // empty: the program's first refresh
        bool rows;
    } const cases[] = {
        {"first refresh, endless rows", fixtures::kEndlessView, {}, true},
        {"typed, endless rows", fixtures::kEndlessView, typed, true},
        {"reset, endless rows", fixtures::kEndlessView, reset, true},
        {"first refresh, no row ever", fixtures::kEndlessViewWithoutRows, {}, false},
        {"typed, no row ever", fixtures::kEndlessViewWithoutRows, typed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::ExecuteOnFile("z80s.db", {c.view}));
        const std::string bytes = fixtures::ReadFileBytes("z80s.db");
        ScriptedWindow window(c.script);
        window.escapeKeyWhileBusy = kEscapeHeldAtTheFourthPoll;
        if (c.script.empty()) {
            EXPECT_FALSE(RefreshUnlessEscaped(window));
        } else {
            RunEventLoop(window);
            EXPECT_EQ(window.stepsLeft(), 1u) << "the loop went on after the refresh";
        }
        EXPECT_EQ(window.busyPolls, 4);
        EXPECT_EQ(window.appended > 0, c.rows);
        EXPECT_EQ(OpenDatabaseSlotCount(), 0);
        EXPECT_EQ(fixtures::ReadFileBytes("z80s.db"), bytes);
        std::filesystem::remove("z80s.db");
    }
}

// A view that keeps SQLite busy for a while between rows, so that the polls are asked both
// between rows and while SQLite works towards the next one.
TEST_F(EventLoopTest, RefreshThatEscapeDoesNotStopListsEveryRow) {
    ASSERT_TRUE(fixtures::ExecuteOnFile(
        "z80s.db", {"create view z80 as with recursive r(i) as (select 1 union all select i + 1 "
                    "from r where i < 1000000) select i, 'NOP', '4', '1', '------', '00', 'x', "
                    "'NOP' from r where i % 10000 = 0"}));
    ScriptedWindow window({});
    window.escapeKeyWhileBusy = {0, 1, -32768};
    EXPECT_TRUE(RefreshUnlessEscaped(window));
    EXPECT_EQ(window.appended, 100);
    EXPECT_GT(window.busyPolls, 0) << "the refresh was too short to poll: make the view longer";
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

// Looks at the key itself, while its events wait unread, feed the same state.
TEST(EscapeKeyState, LooksAtTheKeyFeedTheSameState) {
    EscapeKeyState key;
    key.KeyFound(false);
    EXPECT_EQ(key.Poll(), 0);
    key.KeyFound(true);
    EXPECT_EQ(key.Poll(), -32767) << "found down after up: a fresh press";
    key.KeyFound(true);
    EXPECT_EQ(key.Poll(), -32768) << "still down: no new press";
    key.KeyFound(false);
    EXPECT_EQ(key.Poll(), 0);
    key.KeyPressed();
    key.KeyReleased();
    key.KeyFound(true);
    EXPECT_EQ(key.Poll(), -32767) << "down again after a keystroke not yet polled";
    EXPECT_EQ(key.Poll(), -32768) << "and still down after that poll";
}

// A key already down when the program first looks was pressed before it started: held, no
// press, until it goes up and down again or a key-down message says it was pressed.
TEST(EscapeKeyState, AKeyDownAtTheFirstLookIsHeldNotPressed) {
    EscapeKeyState held;
    held.KeyFound(true);
    EXPECT_EQ(held.Poll(), -32768);
    held.KeyFound(true);
    EXPECT_EQ(held.Poll(), -32768) << "still held";
    held.KeyFound(false);
    EXPECT_EQ(held.Poll(), 0);
    held.KeyFound(true);
    EXPECT_EQ(held.Poll(), -32767) << "up, then down: a press";

    EscapeKeyState message;
    message.KeyPressed();
    message.KeyFound(true);
    EXPECT_EQ(message.Poll(), -32767) << "a key-down message before the first look";
}

// A held key's auto-repeat, taken as a release and a press, keeps it down with no new press,
// and does not undo a press not yet polled.
TEST(EscapeKeyState, ARepeatKeepsTheKeyDownWithoutAPress) {
    EscapeKeyState key;
    key.KeyFound(true);
    key.KeyReleased();
    key.KeyRepeated();
    EXPECT_EQ(key.Poll(), -32768);
    key.KeyPressed();
    key.KeyReleased();
    key.KeyRepeated();
    EXPECT_EQ(key.Poll(), -32767);
    EXPECT_EQ(key.Poll(), -32768) << "still held after that poll";
}

}  // namespace
}  // namespace kestrine
