#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>

#include "catalogue_list.h"
#include "core/control_groups.h"
#include "core/layout.h"
#include "core/list_rules.h"

namespace kestrine {

namespace {

// Each character becomes its own single capital, as the upper-case edit of Windows does,
// so the text keeps its length and the cursor its place. A full mapping would turn ß into SS
// and ﬁ into FI behind the cursor's back; those two stay as they are.
void CapitalizeEachCharacter(QString& text) {
    qsizetype at = 0;
    while (at < text.size()) {
        const bool pair =
            text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        const char32_t character =
            pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
        const char32_t capital = QChar::toUpper(character);
        // A capital that took another number of UTF-16 units would move the cursor too.
        if (QChar::requiresSurrogates(capital) == pair) {
            if (pair) {
                text[at] = QChar(QChar::highSurrogate(capital));
                text[at + 1] = QChar(QChar::lowSurrogate(capital));
            } else {
                text[at] = QChar(static_cast<char16_t>(capital));
            }
        }
        at += pair ? 2 : 1;
    }
}

// Turns every letter typed or pasted into the field into a capital.
class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        CapitalizeEachCharacter(input);
        return Acceptable;
    }
};

const char* ControlName(ControlId id) {
    static constexpr const char* kNames[kControlCount] = {
        "CatalogueList", "MnemonicFilter", "OpcodeFilter", "DetailField",
        "Filter8080",    "LegendLabel",    "ResetButton"};
    return kNames[id];
}

// Qt's usual wrapping, at a word boundary or else anywhere, takes time that grows with the
// square of the longest word: a megabyte without a blank would hold the window for minutes.
// A long text wraps anywhere, in time that grows with its length alone.
using layout::kLongDetailText;

// Sets the wrapping for a text of that many characters, before the field lays it out.
void WrapCheaplyWhenLong(QPlainTextEdit* detail, qsizetype characters) {
    const QTextOption::WrapMode wrap = characters > kLongDetailText
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (detail->wordWrapMode() != wrap) {
        detail->setWordWrapMode(wrap);
    }
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MainWindow::MainWindow() {
    setWindowTitle(QString::fromUtf8(layout::kWindowTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    setWindowIcon(QIcon(QStringLiteral(":/kestrine/kestrine.xpm")));
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    // The window itself holds the focus until the user picks a control: Qt would otherwise
    // hand it to the first control when the window is activated.
    setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::CreateMainControls() {
    CreateCatalogueList();
    for (ControlId field : kFilterFields) {
        CreateFilterField(field);
    }
    CreateDetailField();
    CreateLegend();
    CreateResetButton();
    SetToolTips();
}

void MainWindow::PlaceControl(ControlId id, QWidget* control) {
    const layout::ControlPlace& place = layout::PlaceOf(id);
    control->setObjectName(QString::fromLatin1(ControlName(id)));
    if (const char* name = layout::kAccessibleNames[id]) {
        control->setAccessibleName(QString::fromLatin1(name));
    }
    control->setGeometry(place.x, place.y, place.width, place.height);
    control->show();
    controls_[id] = control;
}

void MainWindow::ReportEdit(ControlId id) {
    events_.Append(MakeControlEvent(id, ControlEventKind::OtherKind));  // about to change
    events_.Append(MakeControlEvent(id, ControlEventKind::TextChanged));
}

void MainWindow::CreateCatalogueList() {
    auto* list = new CatalogueListView(events_, this);
    PlaceControl(CatalogueList, list);
    for (const layout::ListColumn& column : layout::kListColumns) {
        list->InsertListColumn(QString::fromLatin1(column.heading), column.width, column.position);
    }
}

void MainWindow::CreateFilterField(ControlId id) {
    auto* field = new QLineEdit(this);
    field->setValidator(new CapitalsValidator(field));
    PlaceControl(id, field);
    connect(field, &QLineEdit::textEdited, this, [this, id] { ReportEdit(id); });
}

void MainWindow::CreateDetailField() {
    auto* detail = new QPlainTextEdit(this);
    detail->setTabChangesFocus(true);
    detail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    PlaceControl(DetailField, detail);
    connect(detail, &QPlainTextEdit::textChanged, this, [this] { ReportEdit(DetailField); });
    // The document reports a user's edit before it lays the new text out. Only ever towards
    // the cheap wrapping: setting a text empties the document first, and reports that too.
    connect(detail->document(), &QTextDocument::contentsChange, detail, [detail] {
        const int characters = detail->document()->characterCount();
        if (characters > kLongDetailText) {
            WrapCheaplyWhenLong(detail, characters);
        }
    });
}

void MainWindow::CreateLegend() {
    auto* legend = new QLabel(QString::fromLatin1(layout::kLegendText), this);
    legend->setTextFormat(Qt::PlainText);
    legend->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    legend->setFocusPolicy(Qt::NoFocus);
    PlaceControl(LegendLabel, legend);
    QPalette legendColour = legend->palette();
    legendColour.setColor(QPalette::WindowText,
                          QColor(layout::kLegendRed, layout::kLegendGreen, layout::kLegendBlue));
    legend->setPalette(legendColour);
}

void MainWindow::CreateResetButton() {
    auto* button = new QPushButton(QString::fromLatin1(layout::kResetCaption), this);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    PlaceControl(ResetButton, button);
    connect(button, &QPushButton::clicked, this,
            [this] { events_.Append(MakeControlEvent(ResetButton, ControlEventKind::Pressed)); });
}

void MainWindow::SetToolTips() {
    for (const layout::ToolTip& tip : layout::kToolTips) {
        if (QWidget* widget = Control(tip.control)) {
            widget->setToolTip(QString::fromLatin1(tip.text));
        }
    }
}

QWidget* MainWindow::Control(ControlId control) const {
    return control >= 0 && control < kControlCount ? controls_[control] : nullptr;
}

CatalogueListView* MainWindow::List() const {
    return static_cast<CatalogueListView*>(controls_[CatalogueList]);
}

void MainWindow::ClearCatalogueList() {
    if (List() != nullptr) {
        List()->Model().Clear();
    }
}

void MainWindow::AppendCatalogueRow(const std::string& rowText) {
    if (List() != nullptr) {
        List()->Model().AppendRowText(rowText);
    }
}

std::string MainWindow::ReadFilterText(ControlId filter) {
    if (auto* field = qobject_cast<QLineEdit*>(Control(filter))) {
        return field->text().toStdString();
    }
    return {};
}

void MainWindow::ShowErrorBox(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), FromUtf8(text), QMessageBox::Ok,
                    isActiveWindow() ? this : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

WindowEvent MainWindow::WaitForEvent() {
    if (std::optional<WindowEvent> oldest = events_.TakeOldest()) {
        return *oldest;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {};
}

std::int16_t MainWindow::PollEscapeKeyWhileBusy() {
    // A press found here ends the program at this very poll, so the key events that Qt has
    // not read yet, which stay queued, never count it twice.
    if (const std::optional<bool> down = serverEscapeKey_.IsDown()) {
        escapeKey_.KeyFound(*down);
    }
    return escapeKey_.Poll();
}

void MainWindow::SetControlText(ControlId control, const std::string& text) {
    QWidget* widget = Control(control);
    if (widget == nullptr) {
        return;
    }
    const QSignalBlocker blocker(widget);
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->setText(FromUtf8(text));
    } else if (auto* detail = qobject_cast<QPlainTextEdit*>(widget)) {
        // The field breaks lines at a line feed alone.
        const QString shown = FromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Neither the old nor the new text may meet the costly wrapping if it is long: the
        // field lays out again at each change of either. Setting a text lays it out before the
        // document reports the change.
        WrapCheaplyWhenLong(
            detail, std::max<qsizetype>(detail->document()->characterCount(), shown.size()));
        detail->setPlainText(shown);
        WrapCheaplyWhenLong(detail, shown.size());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(FromUtf8(text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(FromUtf8(text));
    }
}

int MainWindow::SelectedCatalogueRow() {
    return List() != nullptr ? List()->SelectedRow() : -1;
}

OpcodeRow MainWindow::ReadCatalogueRow(int row) {
    return List() != nullptr ? List()->Model().ReadRow(row) : OpcodeRow{};
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The loop decides; the window stays until the program shuts down.
    event->ignore();
    events_.Append({WindowEventType::CloseRequest});
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            TrackEscapeKey(event);
            return MoveFocusOnTab(event);
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            ReportFocusChange(watched, event->type());
            return false;
        default:
            return false;
    }
}

void MainWindow::TrackEscapeKey(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) {
        return;
    }
    // X repeats a held key as a release and a press with the same time. Qt marks both as
    // auto-repeat only when the press is already queued as it takes the release; otherwise the
    // pair arrives as a keystroke of its own, which a held Escape never is.
    if (event->type() == QEvent::KeyPress) {
        if (key->timestamp() == lastEscapeRelease_) {
            escapeKey_.KeyRepeated();
        } else {
            escapeKey_.KeyPressed();
        }
    } else {
        lastEscapeRelease_ = key->timestamp();
        escapeKey_.KeyReleased();
    }
}

bool MainWindow::MoveFocusOnTab(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() != QEvent::KeyPress || !isActiveWindow()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
    const bool backward = key->key() == Qt::Key_Backtab && modifiers == Qt::ShiftModifier;
    if (!forward && !backward) {
        return false;
    }
    const auto hasFocus = [this](ControlId id) {
        const QWidget* control = Control(id);
        return control != nullptr && control->hasFocus();
    };
    const auto takesFocus = [this](ControlId id) {
        const QWidget* control = Control(id);
        return control != nullptr && control->isEnabled() && control->isVisible() &&
               (control->focusPolicy() & Qt::TabFocus) != 0;
    };
    if (const auto next = NextFocusControl(hasFocus, takesFocus, forward)) {
        Control(*next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;  // Tab never reaches the focused control
}

void MainWindow::ReportFocusChange(QObject* watched, QEvent::Type type) {
    for (ControlId id : kEditFields) {
        if (watched == Control(id)) {
            events_.Append(MakeControlEvent(id, type == QEvent::FocusIn
                                                    ? ControlEventKind::FocusGained
                                                    : ControlEventKind::FocusLost));
        }
    }
}

}  // namespace kestrine
