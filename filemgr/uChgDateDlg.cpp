/*
 * Edits one packed DOS date-time in a modal dialog that ends in OK, Clear or Cancel. Execute fills
 * the pickers, lets ApplyPlacement choose the window's form, runs the modal loop and passes the
 * button and picker values to ChangeDateAnswer, which decides whether the caller's value changes.
 * The anchor widget is the shared state: with one, the window is frameless, draws its own caption
 * and edge and is placed by the anchor; without one it is an ordinary centred dialog. SetAnchor
 * and SetTimeShown therefore belong before Execute.
 */
#include "filemgr/uChgDateDlg.h"

#include "nw/widgets/ExLabel.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTimeEdit>

namespace filemgr {

TChangeDateDlg::TChangeDateDlg(QWidget *Parent)
    : QDialog(Parent), FCaption(new QLabel(this)), FPath(new nw::TExLabel(this)),
      FDate(new QDateEdit(this)), FTime(new QTimeEdit(this)),
      FClear(new QPushButton(tr("Clear..."), this))
{
    setObjectName(QStringLiteral("ChangeDateDlg"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });
    // The tool window has no frame of the window system to carry its caption: it draws one.
    FCaption->setObjectName(QStringLiteral("ToolCaption"));
    // A label does not paint its Window colour unless told to fill its background; without this
    // the highlight colour set below would not show.
    FCaption->setAutoFillBackground(true);
    FCaption->setMargin(3);
    QPalette caption = FCaption->palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Highlight));
    caption.setColor(QPalette::WindowText, caption.color(QPalette::HighlightedText));
    FCaption->setPalette(caption);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    FCaption->hide();

    FPath->setObjectName(QStringLiteral("f_Path"));
    FPath->SetPathEllipsis(true);
    // A long path is cut in the middle rather than widening the dialog.
    FPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FDate->setObjectName(QStringLiteral("f_date"));
    FDate->setCalendarPopup(true);
    // The edit holds its value within this range, so a day outside it cannot be read back from the
    // picker.
    FDate->setDateRange(FirstDosDay(), LastDosDay());
    FTime->setObjectName(QStringLiteral("f_Time"));
    FTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    FClear->setObjectName(QStringLiteral("ClearBtn"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ends exec() with 5, distinct from Rejected (0) and Accepted (1), so Execute can tell the
    // three buttons apart.
    connect(FClear, &QPushButton::clicked, this, [this] { done(ClearResult); });

    auto *pickers = new QHBoxLayout;
    pickers->addWidget(FDate, 1);
    pickers->addWidget(FTime, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(FClear);
    auto *body = new QVBoxLayout;
    body->addWidget(FPath);
    body->addLayout(pickers);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    // Room for the edge the tool window draws round itself.
    layout->setContentsMargins(1, 1, 1, 1);
    // No gap and almost no outer margin, so the caption strip spans the window; the style's margin
    // is given to the body layout below.
    layout->setSpacing(0);
    layout->addWidget(FCaption);
    layout->addLayout(body);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    body->setContentsMargins(margin, margin, margin, margin);
    setTabOrder(FDate, FTime);
    setTabOrder(FTime, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, FClear);
}

void TChangeDateDlg::SetAnchor(QObject *Sender)
{
    // The cast yields null for a null sender or a non-widget such as a QAction, which selects the
    // centred form. The QPointer also turns null if the anchor is destroyed.
    FAnchor = qobject_cast<QWidget *>(Sender);
}

void TChangeDateDlg::SetTimeShown(bool Shown)
{
    // Kept as a flag because Execute needs it after exec() returns, when the closed dialog makes
    // isVisible() false for its children.
    FTimeShown = Shown;
    // The date picker then takes the time picker's place.
    FTime->setVisible(Shown);
}

bool TChangeDateDlg::Execute(std::uint32_t &DateTime, const QString &Caption, const QString &Path)
{
    setWindowTitle(Caption);
    FCaption->setText(Caption);
    FPath->setText(Path);
    // Read once, so that the pickers' defaults and the later comparison use the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = DateTime != 0 ? DosDateOf(DateTime) : now.date();
    const QTime time = DateTime != 0 ? DosTimeOf(DateTime) : now.time();
    // A nonzero value can still decode to an impossible day or time. Each half falls back by
    // itself, so a bad date does not discard a good time.
    FDate->setDate(date.isValid() ? date : now.date());
    FTime->setTime(time.isValid() ? time : now.time());
    // Must precede exec(): changing the window flags hides a window that is already showing.
    ApplyPlacement();
    const int result = exec();
    // Anything other than 5 or Accepted counts as Cancel, including Escape and closing the window.
    const TChangeDateButton button = result == ClearResult         ? TChangeDateButton::Clear
                                     : result == QDialog::Accepted ? TChangeDateButton::Ok
                                                                   : TChangeDateButton::Cancel;
    const TChangeDateAnswer answer =
        ChangeDateAnswer(button, DateTime, FDate->date(), FTime->time(), FTimeShown, now);
    // Without a change the caller's variable is left untouched.
    if (answer.Changed)
        DateTime = answer.DateTime;
    return answer.Changed;
}

void TChangeDateDlg::ApplyPlacement()
{
    const bool anchored = FAnchor != nullptr;
    // Anchored, the window system's frame goes with its caption, so that the dialog cannot
    // be dragged away from the control it belongs to.
    setWindowFlags(anchored ? Qt::Tool | Qt::FramelessWindowHint : Qt::Dialog);
    FCaption->setVisible(anchored);
    FPath->setVisible(!anchored);
    // Anchored, the dialog is shorter by the path line; its width holds a path of some length.
    layout()->activate();
    // Taken after the visibility changes and the layout's activation, so that the height counts
    // only the rows now shown.
    const QSize hint = layout()->sizeHint();
    // The path label's Ignored policy adds nothing to the hinted width, so fifty letters' width is
    // the floor: with an x of 7 pixels and a hint of 300, the width is 350. The fixed size also
    // prevents resizing.
    setFixedSize(std::max(hint.width(), fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50),
                 hint.height());
}

void TChangeDateDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FDate->setFocus(Qt::OtherFocusReason);
    if (FAnchor) {
        // AnchoredPosition works with screen rectangles, so the anchor's corner is mapped from
        // widget to global coordinates first.
        const QRect anchor(FAnchor->mapToGlobal(QPoint(0, 0)), FAnchor->size());
        const QScreen *screen =
            FAnchor->screen() ? FAnchor->screen() : QGuiApplication::primaryScreen();
        move(AnchoredPosition(anchor, frameGeometry().size(), screen->availableGeometry()));
    } else if (const QScreen *screen = this->screen()) {
        // move() takes the top left corner, so half the dialog's size is subtracted: on a 1920 by
        // 1080 area at the origin, a 400 by 120 dialog goes to (760, 480).
        move(screen->availableGeometry().center() - rect().center());
    }
}

} // namespace filemgr

namespace filemgr {

void TChangeDateDlg::paintEvent(QPaintEvent *Event)
{
    QDialog::paintEvent(Event);
    if (!FAnchor)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline extends one pixel past the rectangle's width and height; shrinking both
    // by one keeps the right and bottom edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace filemgr
