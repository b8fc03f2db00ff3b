#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include "catalogue/database_slots.h"
#include "catalogue/refresh_catalogue.h"
#include "fixtures/fixtures.h"
#include "qt/catalogue_list.h"
#include "qt/main_window.h"

using namespace kestrine;

// The loop over the real widgets and a real catalogue file in a temporary working folder.
class EventLoopWidgetsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<fixtures::ScopedWorkingFolder> folder_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QSignalSpy> refreshes_;

    QLineEdit* Field(ControlId id) { return qobject_cast<QLineEdit*>(window_->Control(id)); }
    QPlainTextEdit* Detail() {
        return qobject_cast<QPlainTextEdit*>(window_->Control(DetailField));
    }
    int Rows() { return window_->List()->model()->rowCount(); }
    void RunUntilIdle() {
        window_->Events().Append({WindowEventType::CloseRequest});
        RunEventLoop(*window_);
        QCoreApplication::processEvents();  // lets the view catch up with the last refresh
    }
    QWidget* Focused() { return QApplication::focusWidget(); }

private slots:
    void init() {
        folder_ = std::make_unique<fixtures::ScopedWorkingFolder>();
        QVERIFY(fixtures::MakeCatalogue(
            "z80s.db", {"'LD A,B', '4', '1', '------', '78', 'A = B', 'MOV A,B'",
                        "'LD A,C', '4', '1', '------', '79', 'A = C', 'MOV A,C'",
                        "'LD A,(IX+d)*', '19', '3', '------', 'DD 7E d', 'A = (IX+d)', NULL",
                        "'NOP', '4', '1', '------', '00', 'nothing', 'NOP'"}));
        window_ = std::make_unique<MainWindow>();
        window_->show();
        window_->activateWindow();
        window_->CreateMainControls();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        RefreshCatalogue(*window_);
        QCoreApplication::processEvents();
        QCOMPARE(Rows(), 4);
        refreshes_ =
            std::make_unique<QSignalSpy>(window_->List()->model(), &QAbstractItemModel::modelReset);
    }
    void cleanup() {
        refreshes_.reset();
        window_.reset();
        CloseAllDatabaseSlots();
        folder_.reset();
    }

    void typingRefreshesAtEveryKeystroke() {
        QTest::keyClicks(Field(MnemonicFilter), "ld a,");
        RunUntilIdle();
        QCOMPARE(refreshes_->count(), 5);
        QCOMPARE(Rows(), 3);
        QTest::keyClicks(Field(OpcodeFilter), "dd");
        RunUntilIdle();
        QCOMPARE(Rows(), 1);
        QCOMPARE(window_->ReadCatalogueRow(0).mnem, "LD A,(IX+d)*");
        QTest::keyClick(Field(OpcodeFilter), Qt::Key_Backspace);
        QTest::keyClick(Field(OpcodeFilter), Qt::Key_Backspace);
        QTest::keyClicks(Field(Filter8080), "%");
        RunUntilIdle();
        QCOMPARE(Rows(), 2);  // NULL 8080 texts never match
    }

    void resetEmptiesTheFiltersWithOneRefresh() {
        QTest::keyClicks(Field(MnemonicFilter), "n");
        QTest::keyClicks(Field(Filter8080), "n");
        RunUntilIdle();
        QCOMPARE(Rows(), 1);
        window_->SetControlText(DetailField, "kept");
        refreshes_->clear();
        QTest::mouseClick(window_->Control(ResetButton), Qt::LeftButton);
        RunUntilIdle();
        QCOMPARE(refreshes_->count(), 1);
        QCOMPARE(Rows(), 4);
        for (ControlId id : {MnemonicFilter, OpcodeFilter, Filter8080}) {
            QCOMPARE(Field(id)->text(), QString());
        }
        QCOMPARE(Detail()->toPlainText(), QStringLiteral("kept"));

        refreshes_->clear();
        QTest::mouseClick(window_->Control(ResetButton), Qt::LeftButton);
        RunUntilIdle();
        QCOMPARE(refreshes_->count(), 1);  // also when the fields were empty
    }

    void clickFillsTheDetailOfTheSelectedRow() {
        auto* list = window_->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(2, 0)).center());
        RunUntilIdle();
        const std::string expected = ComposeDetailText(window_->ReadCatalogueRow(2));
        QCOMPARE(expected,
                 "LD A,(IX+d)* cyc:19,flags(CNPHZS):------,opcode(3 bytes):DD 7E d,"
                 "8080 mnem:\r\n,description:A = (IX+d)");
        QCOMPARE(Detail()->toPlainText(), QString::fromStdString(expected).replace(
                                              QStringLiteral("\r\n"), QStringLiteral("\n")));

        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClicks(Field(MnemonicFilter), "n");
        RunUntilIdle();
        QCOMPARE(window_->SelectedCatalogueRow(), -1);
        QVERIFY2(Detail()->toPlainText().startsWith("LD A,(IX+d)*"),
                 "arrow keys and refreshes leave the detail alone");
    }

    void noControlHasTheFocusAtStart() {
        for (int id = 0; id < kControlCount; ++id) {
            QVERIFY(!window_->Control(static_cast<ControlId>(id))->hasFocus());
        }
    }

    void tabCyclesTheSixTabStopsBothWays() {
        const std::vector<ControlId> order = {CatalogueList, MnemonicFilter, OpcodeFilter,
                                              Filter8080,    DetailField,    ResetButton};
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        for (std::size_t step = 0; step <= order.size(); ++step) {
            QCOMPARE(Focused(), window_->Control(order[step % order.size()]));
            QTest::keyClick(Focused(), Qt::Key_Tab);
        }
        // Now on MnemonicFilter: go back across the wrap.
        for (int expected : {0, 5, 4}) {
            QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Focused(), window_->Control(order[expected]));
        }
        QCOMPARE(Focused(), window_->Control(DetailField));
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), window_->Control(ResetButton));
        QCOMPARE(Detail()->toPlainText(), QString());  // Tab inserts nothing
    }

    void shiftTabWithoutFocusGoesToTheLastControl() {
        QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), window_->Control(ResetButton));
    }

    void focusComesBackWhenTheWindowIsActivatedAgain() {
        Field(OpcodeFilter)->setFocus();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QCOMPARE(Focused(), window_->Control(OpcodeFilter));
    }

    void escapeEndsTheLoopWithoutTheKeystrokeBeforeIt() {
        QTest::keyClicks(Field(MnemonicFilter), "n");
        QTest::keyClick(Field(MnemonicFilter), Qt::Key_Escape);
        RunEventLoop(*window_);  // returns by itself: nothing queued a close request
        QCOMPARE(refreshes_->count(), 0);
        QCOMPARE(Rows(), 4);
    }

    // Offscreen there is no X server whose keyboard a refresh could ask: the polls during a
    // refresh read the state that the key events left, by the same rule.
    void pollDuringARefreshReadsTheKeyEventsOffscreen() {
        QCOMPARE(window_->PollEscapeKeyWhileBusy(), std::int16_t{0});
        QTest::keyPress(Field(MnemonicFilter), Qt::Key_Escape);
        QCOMPARE(window_->PollEscapeKeyWhileBusy(), EscapeKeyState::kFreshPress);
        QCOMPARE(window_->PollEscapeKeyWhileBusy(), EscapeKeyState::kDownBit);
        QTest::keyRelease(Field(MnemonicFilter), Qt::Key_Escape);
        QCOMPARE(window_->PollEscapeKeyWhileBusy(), std::int16_t{0});
    }
};

QTEST_MAIN(EventLoopWidgetsTest)
#include "event_loop_widgets_test.moc"
