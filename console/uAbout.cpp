/*
 * Builds the about box in code and rolls the credits inside it. The constructor lays out the
 * caption band, head, logo, links and button; after that, control arrives through events. A double
 * click on the logo goes through eventFilter to ShowCredits, which puts the roll over the head and
 * calls Play. The timer then drives Step, Step asks for a repaint, and paintEvent places the lines
 * from FOffset. When Step answers false, the timer stops and Finished hides the roll. A link click
 * reaches Follow, which closes the box before it calls the launcher.
 */
#include "console/uAbout.h"

#include "nw/Execfile.h"
#include "nw/widgets/DesktopLauncher.h"
#include "nw/widgets/NetGradient.h"

#include <QtCore/QEvent>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

// These constants are converted with fromLatin1 wherever they are used, so a character outside
// Latin-1 would come out garbled.
const char *const TAboutBox::WebAddress = "https://www.orvek.example/";
const char *const TAboutBox::MailAddress = "support@orvek.example";
const char *const TAboutBox::MailSubject = "Orvek Nodewarden";

TCreditsRoll::TCreditsRoll(QWidget *Parent) : QWidget(Parent), FLines(Lines())
{
    setObjectName(QStringLiteral("SecretPanel1"));
    FTimer.setInterval(StepInterval);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // The timer stops before Finished goes out, so a slot that calls Play again gets a running
        // timer that is not stopped behind its back.
        if (!Step()) {
            FTimer.stop();
            Q_EMIT Finished();
        }
    });
}

QStringList TCreditsRoll::Lines()
{
    // Four empty lines lead the roll and delay the first text: with 15-pixel lines it starts to
    // show at offset 61 instead of 1.
    QStringList lines(4, QString());
    lines << QStringLiteral("Nodewarden 3.0") << tr("Team") << QString();
    const struct
    {
        const char *Name;
        const char *Role;
    } team[] = {
        {"Library group", "NetWare access library"},     {"Console group", "Console, server pages"},
        {"Disk group", "Disk manager, file operations"}, {"Agent group", "Agent modules"},
        {"Lab group", "Simulated servers, tests, help"},
    };
    for (const auto &member : team)
        lines << tr(member.Name) << tr(member.Role) << QString();
    lines << tr("Built with") << QStringLiteral("Qt 6") << QStringLiteral("GoogleTest")
          << QStringLiteral("zlib") << QString();
    lines << tr("Thanks to") << tr("Every administrator who told us what was missing");
    return lines;
}

void TCreditsRoll::Play()
{
    // Play always begins at the start, also when the roll is already running; QTimer::start then
    // merely restarts the interval.
    FOffset = 0;
    update();
    FTimer.start();
}

int TCreditsRoll::RollHeight() const
{
    // Uses the same line spacing as paintEvent, so the end that Step computes matches what is
    // drawn. Changing the spacing in one place only would cut the roll short or leave it running
    // empty.
    return int(FLines.size()) * fontMetrics().lineSpacing();
}

bool TCreditsRoll::Step()
{
    ++FOffset;
    update();
    // The last line has left the top when the offset equals the text height plus the panel height.
    // For 29 lines of 15 pixels in a 60-pixel panel that is 435 + 60 = 495 steps, about 17 seconds
    // at 35 ms each.
    return FOffset < RollHeight() + height();
}

void TCreditsRoll::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    const int line = fontMetrics().lineSpacing();
    // The roll starts below the panel and moves up through it.
    int top = height() - FOffset;
    for (const QString &text : FLines) {
        // Skips rows entirely outside the panel but keeps those cut by an edge, so lines slide in
        // and out instead of popping.
        if (top + line > 0 && top < height())
            painter.drawText(QRect(0, top, width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                             text);
        top += line;
    }
}

TAboutBox::TAboutBox(const QString &VersionText, std::shared_ptr<nw::TExecLauncher> Launcher,
                     QWidget *Parent)
    : QDialog(Parent), FLauncher(Launcher ? std::move(Launcher) : nw::DesktopLauncher())
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAutoFillBackground(true);
    // Child widgets inherit this palette. The credits roll fills itself with the Window colour,
    // which is how it covers the labels beneath it with white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The band fades from black into the box's white; the caption stands in white on the dark
    // end.
    FCaption = new nw::TNetGradient(this);
    FCaption->setObjectName(QStringLiteral("Caption"));
    FCaption->SetBeginColor(Qt::black);
    FCaption->SetEndColor(Qt::white);
    FCaption->SetCaption(tr("About Orvek Nodewarden"));
    QFont bold = font();
    bold.setBold(true);
    FCaption->SetCaptionFont(bold);
    // The band is 10 pixels taller than the bold font, which leaves 5 above and below the text: a
    // font height of 16 gives a band of 26 and a text top of 5.
    const int band = QFontMetrics(bold).height() + 10;
    FCaption->SetTextTop((band - QFontMetrics(bold).height()) / 2);
    FCaption->SetTextLeft(10);
    FCaption->setFixedHeight(band);
    FCaption->setMinimumWidth(0);
    // Replaces the black WindowText inherited from the box, for the caption alone.
    QPalette light = FCaption->palette();
    light.setColor(QPalette::WindowText, Qt::white);
    FCaption->setPalette(light);
    layout->addWidget(FCaption);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(2);
    auto *body = new QGridLayout(panel);
    body->setContentsMargins(14, 12, 14, 12);
    body->setHorizontalSpacing(12);
    body->setVerticalSpacing(6);

    // The head: name, version and copyright beside the logo; the credits roll over the first two.
    auto *head = new QWidget(panel);
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(2);
    ProductName = new QLabel(QStringLiteral("Nodewarden"), head);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big(QStringLiteral("Arial"));
    big.setBold(true);
    big.setPixelSize(19);
    ProductName->setFont(big);
    Version =
        new QLabel(VersionText.isEmpty() ? QString() : tr("Version %1").arg(VersionText), head);
    Version->setObjectName(QStringLiteral("Version"));
    Copyright = new QLabel(tr("Copyright \u00a9 1998-2026 Orvek. All rights reserved."), head);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    headLayout->addWidget(ProductName);
    headLayout->addWidget(Version);
    headLayout->addWidget(Copyright);
    headLayout->addStretch(1);
    body->addWidget(head, 0, 0);

    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QIcon(QStringLiteral(":/console/kord-logo.svg")).pixmap(QSize(70, 70)));
    Image1->setToolTip(tr("Double click to see credits"));
    // QLabel has no double-click signal, so the box watches the logo's events in eventFilter.
    Image1->installEventFilter(this);
    body->addWidget(Image1, 0, 1, Qt::AlignRight | Qt::AlignTop);

    // The roll is deliberately in no layout, as ShowCredits sets its geometry by hand. It shares
    // the parent panel with the head, so the head's geometry can be used without converting
    // coordinates.
    SecretPanel1 = new TCreditsRoll(panel);
    SecretPanel1->hide();
    connect(SecretPanel1, &TCreditsRoll::Finished, SecretPanel1, &QWidget::hide);

    auto *bevel = new QFrame(panel);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    body->addWidget(bevel, 1, 0, 1, 2);

    auto *links = new QGridLayout;
    links->setHorizontalSpacing(10);
    auto *lbWeb = new QLabel(tr("Information, upgrades:"), panel);
    lbWeb->setObjectName(QStringLiteral("Label2"));
    WebLabel = MakeLink(QString::fromLatin1(WebAddress), tr("Go to web page"), WebTarget());
    WebLabel->setObjectName(QStringLiteral("WebLabel"));
    auto *lbMail = new QLabel(tr("Technical support:"), panel);
    lbMail->setObjectName(QStringLiteral("Label1"));
    MailLabel = MakeLink(QString::fromLatin1(MailAddress), tr("Send mail"), MailTarget());
    MailLabel->setObjectName(QStringLiteral("MailLabel"));
    links->addWidget(lbWeb, 0, 0);
    links->addWidget(WebLabel, 0, 1);
    links->addWidget(lbMail, 1, 0);
    links->addWidget(MailLabel, 1, 1);
    links->setColumnStretch(1, 1);
    body->addLayout(links, 2, 0, 1, 2);

    OKButton = new QPushButton(tr("Close"), panel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // The button, Escape and a followed link all end in reject, so the dialog's result does not
    // tell them apart.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    body->addLayout(buttons, 3, 0, 1, 2);
    layout->addWidget(panel, 1);

    setTabOrder(OKButton, WebLabel);
    setTabOrder(WebLabel, MailLabel);
    // Ties the dialog to its size hint: the user cannot resize it, and it follows when a label's
    // text changes its needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    OKButton->setFocus();
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::WebTarget()
{
    return QString::fromLatin1(WebAddress);
}

QString TAboutBox::MailTarget()
{
    // The subject is percent-encoded because a space may not stand in a URL: it becomes
    // Orvek%20Nodewarden. The two-argument arg fills both markers in one pass, so the %20 is not
    // taken for another marker.
    return QStringLiteral("mailto:%1?subject=%2")
        .arg(QString::fromLatin1(MailAddress),
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(MailSubject))));
}

QLabel *TAboutBox::MakeLink(const QString &Text, const QString &Hint, const QString &Target)
{
    auto *link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    // Target and text are escaped because both go into HTML; an ampersand in an address would
    // otherwise start an entity. External opening is left off, so QLabel emits linkActivated and
    // the click reaches Follow.
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; font-weight:bold; "
                                 "text-decoration:underline\">%2</a>")
                      .arg(Target.toHtmlEscaped(), Text.toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(Hint);
    connect(link, &QLabel::linkActivated, this, [this](const QString &Href) { Follow(Href); });
    return link;
}

void TAboutBox::ShowCredits()
{
    // Over the product's name and version, in the head's place.
    const QWidget *head = ProductName->parentWidget();
    // The geometry is taken at each call, since the head has its final place only after layout.
    // The roll must be raised to lie above the head.
    SecretPanel1->setGeometry(head->geometry());
    SecretPanel1->show();
    SecretPanel1->raise();
    SecretPanel1->Play();
}

bool TAboutBox::eventFilter(QObject *Watched, QEvent *Event)
{
    // Returning true consumes the double click; other events go on to the base class and then to
    // the logo as usual.
    if (Watched == Image1 && Event->type() == QEvent::MouseButtonDblClick) {
        ShowCredits();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TAboutBox::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Centred on the screen, not over the console window.
    if (const QScreen *screen = this->screen()) {
        // The frame rectangle includes the title bar, so the whole window is centred. In an
        // available area of 1920 by 1040 at the origin, a 400 by 300 frame lands at 760, 370.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TAboutBox::Follow(const QString &Target)
{
    // The box has done its work once the browser or mail program is on its way; what the
    // desktop makes of the address is not reported.
    reject();
    std::uint32_t error = 0;
    FLauncher->Open(Target, {}, {}, error);
}

} // namespace console
