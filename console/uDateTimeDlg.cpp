/*
 * Lets the user edit a server's date and time and reports whether the time was touched. Execute
 * loads the pickers, clears the flag, runs the dialog and converts the choice back. FTimeChanged
 * is set from two sides: by the time picker's change signal, and by an event filter that catches
 * input leaving the value as it was.
 */
#include "console/uDateTimeDlg.h"

#include "console/MessageRules.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// Keys that edit the time picker's value, as against moving the caret or leaving.
bool TouchesTime(const QKeyEvent &Event)
{
    // These keys step or erase and are told by their code, since some of them carry no printable
    // text.
    switch (Event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    // Typed characters count, so "1" over an equal digit is a touch. Enter, Tab and Escape carry
    // unprintable text and arrows none, so they do not; nor do combinations with Ctrl or Alt.
    const QString text = Event.text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TDateTimeDlg::TDateTimeDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DateTimeDlg"));
    setWindowTitle(tr("Change date and time"));

    auto *group = new QGroupBox(tr("Select new date and time"), this);
    EdDate = new QDateEdit(group);
    EdDate->setObjectName(QStringLiteral("EdDate"));
    EdDate->setCalendarPopup(true);
    EdDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    EdDate->setDateRange(MinServerDate(), MaxServerDate());
    EdTime = new QTimeEdit(group);
    EdTime->setObjectName(QStringLiteral("EdTime"));
    EdTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    connect(EdTime, &QTimeEdit::timeChanged, this, [this] { FTimeChanged = true; });
    // Typing or stepping to the time shown is a change too; moving about in it is not.
    EdTime->installEventFilter(this);

    auto *form = new QFormLayout(group);
    form->addRow(tr("&Date:"), EdDate);
    form->addRow(tr("&Time:"), EdTime);

    auto *buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TDateTimeDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TDateTimeDlg::reject);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setTabOrder(EdDate, EdTime);
    setTabOrder(EdTime, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    resize(qMax(300, sizeHint().width()), sizeHint().height());
}

TDateTimeDlg::~TDateTimeDlg() = default;

bool TDateTimeDlg::Execute(std::uint8_t &Year, std::uint8_t &Month, std::uint8_t &Day,
                           std::uint8_t &Hour, std::uint8_t &Minute, std::uint8_t &Second,
                           bool &TimeChanged)
{
    // Setting the time may fire timeChanged and raise the flag, so it is cleared after both
    // pickers are loaded and before the dialog runs. The arguments are written only once OK is
    // known.
    const QDateTime shown = ServerToDateTime({Year, Month, Day, Hour, Minute, Second});
    EdDate->setDate(shown.date());
    EdTime->setTime(shown.time());
    FTimeChanged = false;
    if (exec() != QDialog::Accepted)
        return false;
    const TServerDateTime picked = DateTimeToServer(EdDate->date(), EdTime->time());
    Year = picked.Year;
    Month = picked.Month;
    Day = picked.Day;
    Hour = picked.Hour;
    Minute = picked.Minute;
    Second = picked.Second;
    TimeChanged = FTimeChanged;
    return true;
}

// Only takes note: the event goes on to the base class, so the picker still handles the key or
// wheel turn itself.
bool TDateTimeDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdTime) {
        if (event->type() == QEvent::Wheel)
            FTimeChanged = true;
        else if (event->type() == QEvent::KeyPress && TouchesTime(*static_cast<QKeyEvent *>(event)))
            FTimeChanged = true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDateTimeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fixes the window at the larger of its hint and its present size in each direction. A hint of
    // 260 by 150 against a size of 300 by 140 gives 300 by 150.
    setFixedSize(sizeHint().expandedTo(size()));
    EdDate->setFocus(Qt::OtherFocusReason);
}

} // namespace console
