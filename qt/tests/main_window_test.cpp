#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "catalogue/database_slots.h"
#include "catalogue/refresh_catalogue.h"
#include "fixtures/fixtures.h"
#include "qt/catalogue_list.h"
#include "qt/main_window.h"

using namespace kestrine;
using Kind = ControlEventKind;

Q_DECLARE_METATYPE(kestrine::ControlId)

namespace {

std::vector<WindowEvent> TakeAll(EventQueue& queue) {
    std::vector<WindowEvent> events;
    while (auto event = queue.TakeOldest()) {
        events.push_back(*event);
    }
    return events;
}

int CountOf(const std::vector<WindowEvent>& events, ControlId control, Kind kind) {
    return static_cast<int>(
        std::count(events.begin(), events.end(), MakeControlEvent(control, kind)));
}

const std::string kRowLdAB = "LD A,B\n4\n1\n------\n78\nA = B\nMOV A,B\n";
const std::string kRowLdAC = "LD A,C\n4\n1\n------\n79\nA = C\nMOV A,C\n";
const std::string kRowNop = "NOP\n4\n1\n------\n00\nnothing\nNOP\n";

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> window_;

    QLineEdit* Field(ControlId id) { return qobject_cast<QLineEdit*>(window_->Control(id)); }
    QPlainTextEdit* Detail() {
        return qobject_cast<QPlainTextEdit*>(window_->Control(DetailField));
    }
    CatalogueListView* List() { return window_->List(); }
    void FillList() {
        for (const std::string& row : {kRowLdAB, kRowLdAC, kRowNop}) {
            window_->AppendCatalogueRow(row);
        }
        QCoreApplication::processEvents();  // the view hears of new rows from the event loop
    }
    QPoint RowCentre(int row) {
        return List()->visualRect(List()->model()->index(row, 1)).center();
    }

private slots:
    void init() {
        window_ = std::make_unique<MainWindow>();
        window_->show();
        window_->activateWindow();
        window_->CreateMainControls();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        window_->Events().Clear();
    }
    void cleanup() { window_.reset(); }

    void windowIsFixedAt640By480() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("Kestrine 0.9"));
        QCOMPARE(window_->size(), QSize(640, 480));
        QCOMPARE(window_->minimumSize(), QSize(640, 480));
        QCOMPARE(window_->maximumSize(), QSize(640, 480));
        const Qt::WindowFlags flags = window_->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(window_->windowIcon().availableSizes().value(0), QSize(32, 32));
    }

    void controlPlaces_data() {
        QTest::addColumn<ControlId>("control");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("list") << CatalogueList << QRect(0, 0, 640, 400) << QString();
        QTest::newRow("mnemonic") << MnemonicFilter << QRect(0, 400, 100, 20)
                                  << "Filter for seek mnemonics";
        QTest::newRow("opcode") << OpcodeFilter << QRect(120, 400, 100, 20) << "Filter for op-code";
        QTest::newRow("8080") << Filter8080 << QRect(240, 400, 100, 20) << "Filter for 8080";
        QTest::newRow("detail") << DetailField << QRect(0, 420, 640, 60) << "info";
        QTest::newRow("legend") << LegendLabel << QRect(360, 400, 280, 20) << QString();
        QTest::newRow("reset") << ResetButton << QRect(340, 400, 20, 20) << "Reset Filter";
    }
    void controlPlaces() {
        QFETCH(ControlId, control);
        QFETCH(QRect, place);
        QFETCH(QString, toolTip);
        QWidget* widget = window_->Control(control);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget(), window_.get());
        QCOMPARE(widget->geometry(), place);
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->toolTip(), toolTip);
    }

    void initialTexts() {
        auto* legend = qobject_cast<QLabel*>(window_->Control(LegendLabel));
        QCOMPARE(legend->text(), QStringLiteral(" *Z80 only, /illegal Z80 +HD64180"));
        QCOMPARE(legend->textFormat(), Qt::PlainText);
        QCOMPARE(qobject_cast<QPushButton*>(window_->Control(ResetButton))->text(), "x");
        for (ControlId id : {MnemonicFilter, OpcodeFilter, Filter8080}) {
            QCOMPARE(Field(id)->text(), QString());
        }
        QCOMPARE(Detail()->toPlainText(), QString());
        QCOMPARE(Detail()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void columnsInOrderWith8080Last() {
        const QStringList headings = {"Mnem",    "cyc",         "bytes", "flags",
                                      "op-code", "description", "8080"};
        const QList<int> widths = {100, 80, 80, 80, 100, 80, 90};
        QCOMPARE(List()->model()->columnCount(), 7);
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(List()->model()->headerData(column, Qt::Horizontal).toString(),
                     headings[column]);
            QCOMPARE(List()->columnWidth(column), widths[column]);
        }
        QVERIFY(!List()->horizontalHeader()->sectionsClickable());
        QVERIFY(!List()->horizontalHeader()->sectionsMovable());
        QCOMPARE(List()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(List()->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void rowTextsAreCutIntoCells_data() {
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("seven fields")
            << QString::fromStdString(kRowLdAB)
            << QStringList{"LD A,B", "4", "1", "------", "78", "A = B", "MOV A,B"};
        QTest::newRow("nine fields keep the first seven")
            << "1\n2\n3\n4\n5\n6\n7\n8\n9\n"
            << QStringList{"1", "2", "3", "4", "5", "6", "7"};
        QTest::newRow("three fields, one empty") << "A\n\nC\n"
                                                 << QStringList{"A", "", "C", "", "", "", ""};
    }
    void rowTextsAreCutIntoCells() {
        QFETCH(QString, rowText);
        QFETCH(QStringList, cells);
        window_->AppendCatalogueRow(rowText.toStdString());
        QCoreApplication::processEvents();
        const OpcodeRow read = window_->ReadCatalogueRow(0);
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(QString::fromStdString(RowField(read, column)), cells[column]);
            QCOMPARE(List()->model()->index(0, column).data().toString(), cells[column]);
        }
        QCOMPARE(window_->ReadCatalogueRow(1), OpcodeRow{});
        QCOMPARE(window_->ReadCatalogueRow(-1), OpcodeRow{});
    }

    void longCellIsCutOnScreenButReadBackWhole() {
        const std::string description(5000, 'w');
        window_->AppendCatalogueRow("NOP\n4\n1\n------\n00\n" + description + "\nNOP\n");
        QCoreApplication::processEvents();
        QCOMPARE(window_->ReadCatalogueRow(0).description, description);
        const QModelIndex cell = List()->model()->index(0, 5);
        QVERIFY(List()->visualRect(cell).width() < 100);
        QCOMPARE(List()->textElideMode(), Qt::ElideRight);
    }

    // A megabyte without a blank: Qt's usual eliding and wrapping would each hold the window
    // for seconds to minutes over it.
    void hugeTextsStayWholeButAreLaidOutCheaply() {
        const std::string description(1'000'000, 'w');
        QString accents(3000, QChar(0xE9));  // two bytes each in UTF-8
        const std::string mnem = "a" + accents.toStdString();
        window_->AppendCatalogueRow(mnem + "\n4\n1\n------\n00\n" + description + "\nNOP\n");
        QCoreApplication::processEvents();
        const OpcodeRow read = window_->ReadCatalogueRow(0);
        QVERIFY(read.description == description);
        QVERIFY(read.mnem == mnem);

        // The list is given as much as a column can show, cut between characters, and an
        // ellipsis.
        const QString shownDescription = List()->model()->index(0, 5).data().toString();
        QVERIFY(shownDescription.size() < 10000);
        QCOMPARE(shownDescription, QString(shownDescription.size() - 1, 'w') + QChar(0x2026));
        const QString shownMnem = List()->model()->index(0, 0).data().toString();
        QCOMPARE(shownMnem, "a" + accents.left(shownMnem.size() - 2) + QChar(0x2026));
        List()->viewport()->grab();

        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(0));
        ShowSelectedDetail(*window_);
        QVERIFY(Detail()->toPlainText().endsWith(",description:" +
                                                 QString::fromStdString(description)));
        QCOMPARE(Detail()->wordWrapMode(), QTextOption::WrapAnywhere);
        Detail()->grab();

        // A short text wraps at word boundaries again; a megabyte that the user pastes is laid
        // out the cheap way too.
        window_->SetControlText(DetailField, "short");
        QCOMPARE(Detail()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        Detail()->setFocus();
        Detail()->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QString::fromStdString(description));
        Detail()->paste();
        QCOMPARE(Detail()->toPlainText().size(), 1'000'005);
        QCOMPARE(Detail()->wordWrapMode(), QTextOption::WrapAnywhere);
        Detail()->grab();
    }

    void typedLettersBecomeCapitals() {
        QTest::keyClicks(Field(MnemonicFilter), "ld");
        QCOMPARE(Field(MnemonicFilter)->text(), QStringLiteral("LD"));
        QCOMPARE(window_->ReadFilterText(MnemonicFilter), "LD");
        const auto events = TakeAll(window_->Events());
        QCOMPARE(CountOf(events, MnemonicFilter, Kind::TextChanged), 2);

        Field(OpcodeFilter)->insert(QStringLiteral("dd cb"));  // as a paste does
        QCOMPARE(window_->ReadFilterText(OpcodeFilter), "DD CB");
        Field(Filter8080)->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("mov a,"));
        Field(Filter8080)->paste();
        QCOMPARE(window_->ReadFilterText(Filter8080), "MOV A,");
    }

    // Each character becomes its own single capital, so the text keeps its length and the
    // cursor its place: ß and ﬁ have capitals of two letters, and stay as they are.
    void capitalsKeepTheCursorWhereTheUserTyped_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("after");
        QTest::newRow("sharp s, then a") << "" << 0 << "ßa" << false << "ßA";
        QTest::newRow("ligature fi, then x") << "" << 0 << "ﬁx" << false << "ﬁX";
        QTest::newRow("e acute") << "" << 0 << "é" << false << "É";
        QTest::newRow("pasted into the middle") << "LD A" << 2 << "ßéﬁ,b" << true << "LDßÉﬁ,B A";
        // Deseret small long i, U+10428, two UTF-16 units like its capital U+10400.
        QTest::newRow("pasted beyond 16 bits") << "A" << 1 << QString::fromUcs4(U"\U00010428x")
                                               << true << QString::fromUcs4(U"A\U00010400X");
    }
    void capitalsKeepTheCursorWhereTheUserTyped() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, after);
        QLineEdit* field = Field(MnemonicFilter);
        field->setFocus();
        field->setText(before);
        field->setCursorPosition(cursor);
        if (pasted) {
            QApplication::clipboard()->setText(input);
            field->paste();
        } else {
            for (char32_t character : input.toUcs4()) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                                QString::fromUcs4(&character, 1));
                QApplication::sendEvent(field, &press);
            }
        }
        QCOMPARE(field->text(), after);
        QCOMPARE(field->cursorPosition(), cursor + input.size());
    }

    void programChangesRaiseNoEvents() {
        QTest::keyClicks(Field(MnemonicFilter), "l");
        List()->setFocus();
        window_->Events().Clear();
        FillList();  // into an empty list that has the focus
        QCOMPARE(TakeAll(window_->Events()), std::vector<WindowEvent>{});
        List()->selectionModel()->select(
            List()->model()->index(1, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window_->Events().Clear();
        for (ControlId id : {MnemonicFilter, OpcodeFilter, Filter8080, DetailField}) {
            window_->SetControlText(id, "LD");
            window_->SetControlText(id, "LD");
            window_->SetControlText(id, "");
        }
        window_->AppendCatalogueRow(kRowNop);
        QCoreApplication::processEvents();
        QCOMPARE(TakeAll(window_->Events()), std::vector<WindowEvent>{});
        QCOMPARE(window_->SelectedCatalogueRow(), 1);
    }

    void detailFieldBreaksLinesAndTakesTyping() {
        window_->SetControlText(DetailField, "first\r\nsecond");
        QCOMPARE(Detail()->document()->blockCount(), 2);
        QCOMPARE(Detail()->toPlainText(), QStringLiteral("first\nsecond"));
    }

    void aTypedCharacterIsReportedAlikeInEveryEditField() {
        for (ControlId id : {MnemonicFilter, OpcodeFilter, Filter8080, DetailField}) {
            window_->Control(id)->setFocus();
            window_->Events().Clear();
            QTest::keyClicks(window_->Control(id), "x");
            QCOMPARE(TakeAll(window_->Events()),
                     (std::vector<WindowEvent>{MakeControlEvent(id, Kind::OtherKind),
                                               MakeControlEvent(id, Kind::TextChanged)}));
        }
    }

    void clearingEmptiesTheSelectionButNotTheDetail() {
        FillList();
        window_->SetControlText(DetailField, "shown before");
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(2));
        QCOMPARE(window_->SelectedCatalogueRow(), 2);
        window_->ClearCatalogueList();
        QCOMPARE(window_->SelectedCatalogueRow(), -1);
        QCOMPARE(window_->ReadCatalogueRow(0), OpcodeRow{});
        QCOMPARE(Detail()->toPlainText(), QStringLiteral("shown before"));
    }

    void clickOnARowSelectsItAndReportsLeftClick() {
        FillList();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(1));
        QCOMPARE(window_->SelectedCatalogueRow(), 1);
        // The press selects; the release reaches the list's own window, then the list reports
        // the click on a selected row.
        QCOMPARE(TakeAll(window_->Events()),
                 (std::vector<WindowEvent>{MakeControlEvent(CatalogueList, Kind::SelectionChanged),
                                           MakeControlEvent(CatalogueList, Kind::LeftClick),
                                           MakeControlEvent(CatalogueList, Kind::LeftClick)}));
    }

    void clicksBesideTheRowsFollowTheClickRules() {
        FillList();
        const QPoint below(300, 300);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, below);
        auto events = TakeAll(window_->Events());
        QCOMPARE(events, (std::vector<WindowEvent>{
                             MakeControlEvent(CatalogueList, Kind::LeftClick),
                             MakeControlEvent(CatalogueList, Kind::SelectionChanged)}));
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, below);
        events = TakeAll(window_->Events());
        QCOMPARE(events,
                 (std::vector<WindowEvent>{MakeControlEvent(
                     CatalogueList,
                     Kind::RightClick)}));  // the missing selection was reported once already
    }

    void doubleClicksAreReportedAsTheirOwnKind() {
        FillList();
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(1));
        QCOMPARE(CountOf(TakeAll(window_->Events()), CatalogueList, Kind::LeftDoubleClick), 1);
        QTest::mouseDClick(List()->viewport(), Qt::RightButton, {}, RowCentre(1));
        QCOMPARE(CountOf(TakeAll(window_->Events()), CatalogueList, Kind::RightDoubleClick), 1);
    }

    void arrowKeysChangeTheSelectionWithoutClicks() {
        FillList();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(0));
        window_->Events().Clear();
        QTest::keyClick(List(), Qt::Key_Down);
        QTest::keyClick(List(), Qt::Key_Down);
        QCOMPARE(window_->SelectedCatalogueRow(), 2);
        const auto events = TakeAll(window_->Events());
        QCOMPARE(CountOf(events, CatalogueList, Kind::LeftClick), 0);
        QCOMPARE(CountOf(events, CatalogueList, Kind::SelectionChanged), 2);
    }

    void spaceOnTheButtonPressesItOnce() {
        auto* button = window_->Control(ResetButton);
        button->setFocus();
        QCOMPARE(TakeAll(window_->Events()), std::vector<WindowEvent>{});
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(TakeAll(window_->Events()),
                 std::vector<WindowEvent>{MakeControlEvent(ResetButton, Kind::Pressed)});
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(TakeAll(window_->Events()),
                 std::vector<WindowEvent>{MakeControlEvent(ResetButton, Kind::Pressed)});
    }

    void filterFocusIsReported() {
        Field(OpcodeFilter)->setFocus();
        Field(Filter8080)->setFocus();
        QCOMPARE(TakeAll(window_->Events()),
                 (std::vector<WindowEvent>{MakeControlEvent(OpcodeFilter, Kind::FocusGained),
                                           MakeControlEvent(OpcodeFilter, Kind::FocusLost),
                                           MakeControlEvent(Filter8080, Kind::FocusGained)}));
    }

    void closeIsQueuedAndTheWindowStays() {
        QVERIFY(!window_->close());
        QVERIFY(window_->isVisible());
        QCOMPARE(TakeAll(window_->Events()),
                 std::vector<WindowEvent>{WindowEvent{WindowEventType::CloseRequest}});
    }

    void legendIsMagentaOnTheWindowBackground() {
        const QImage image = window_->grab().toImage();
        const QColor background = window_->palette().color(QPalette::Button);
        QCOMPARE(image.pixelColor(362, 401), background);  // the leading blank
        int magenta = 0;
        for (int x = 360; x < 640; ++x) {
            for (int y = 400; y < 420; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel == QColor(255, 0, 255)) {
                    ++magenta;
                } else if (pixel.red() != pixel.blue()) {
                    QFAIL(qPrintable(QString("stray colour at %1,%2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY(magenta > 50);
        QCOMPARE(image.pixelColor(110, 410), background);  // the gaps of the filter row
        QCOMPARE(image.pixelColor(230, 410), background);
    }

    void gridLinesRuleRowsAndTheEmptySpaceBelow() {
        FillList();
        List()->clearFocus();
        QCoreApplication::processEvents();
        const QImage image = List()->viewport()->grab().toImage();
        const QColor line = window_->palette().color(QPalette::Button);
        // Every row, and every row position below the last, ends in a line one pixel above its
        // lower edge: the first row starts at the top of the viewport.
        const int pitch = List()->rowHeight(0);
        QCOMPARE(List()->rowViewportPosition(0), 0);
        QCOMPARE(List()->rowViewportPosition(1), pitch);
        QVERIFY(image.height() > 10 * pitch);                  // well past the three rows
        const int x = List()->columnViewportPosition(6) + 40;  // an empty part of "8080"
        for (int y = 3 * pitch; y < image.height(); ++y) {     // below the rows: only grid lines
            QCOMPARE(image.pixelColor(x, y) == line, y % pitch == pitch - 1);
        }
        for (int row = 0; row < 3; ++row) {  // under the rows' text, at the column's far end
            const int lastPixel = List()->rowViewportPosition(row) + pitch - 1;
            QCOMPARE(image.pixelColor(x, lastPixel), line);
        }
        for (int column = 1; column < 7; ++column) {
            const int columnX = List()->columnViewportPosition(column) - 1;
            QCOMPARE(image.pixelColor(columnX, image.height() - 2), line);
        }
        const int rightEdge = List()->columnViewportPosition(6) + List()->columnWidth(6) - 1;
        QCOMPARE(image.pixelColor(rightEdge, image.height() - 2), line);
    }

    void errorBoxShowsTitleTextAndOneButton() {
        QString title, text;
        int buttons = 0;
        QMessageBox::Icon icon = QMessageBox::Critical;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        window_->ShowErrorBox("Error", "Can't execute the query: ");
        QCOMPARE(title, QStringLiteral("Error"));
        QCOMPARE(text, QStringLiteral("Can't execute the query: "));
        QCOMPARE(buttons, 1);
        QCOMPARE(icon, QMessageBox::NoIcon);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
