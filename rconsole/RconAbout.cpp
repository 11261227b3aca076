/*
 * Builds a small dialog of fixed size with a caption band, the application's version, two links
 * and a close button. The constructor makes all the widgets as children of the dialog, so Qt
 * deletes them with it. A click on a link comes back through the label's signal to one handler,
 * which closes the dialog and passes the link's target to the launcher. The web and mail targets
 * are built by static functions from the constants.
 */
#include "rconsole/RconAbout.h"

#include "nw/Execfile.h"
#include "nw/widgets/NetGradient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace rconsole {

const char *const TAboutBox::WebAddress = "https://www.orvek.example/";
const char *const TAboutBox::MailAddress = "support@orvek.example";
const char *const TAboutBox::MailSubject = "Orvek Nodewarden";

// Launcher must not be null, since Follow calls through it without a check.
TAboutBox::TAboutBox(std::shared_ptr<nw::TExecLauncher> Launcher, QWidget *Parent)
    : QDialog(Parent), FLauncher(std::move(Launcher))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAutoFillBackground(true);
    // Black on white is set whatever the desktop's theme. Child widgets inherit this palette,
    // which is why the caption gets one of its own further down.
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    White.setColor(QPalette::WindowText, Qt::black);
    setPalette(White);

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 12);
    Layout->setSpacing(0);

    // The band fades from black into the box's white, so the name stands in white on the dark
    // end.
    FCaption = new nw::TNetGradient(this);
    FCaption->setObjectName(QStringLiteral("Caption"));
    FCaption->SetBeginColor(Qt::black);
    FCaption->SetEndColor(Qt::white);
    FCaption->SetCaption(tr("Pelto"));
    QFont Big = font();
    Big.setBold(true);
    Big.setPointSizeF(Big.pointSizeF() * 2);
    FCaption->SetCaptionFont(Big);
    // The band is 16 pixels higher than the text, so the text starts 8 pixels down with any font:
    // a text height of 30 gives a band of 46 and a top of (46 - 30) / 2 = 8.
    const int BandHeight = QFontMetrics(Big).height() + 16;
    FCaption->SetTextTop((BandHeight - QFontMetrics(Big).height()) / 2);
    FCaption->SetTextLeft(16);
    FCaption->setFixedHeight(BandHeight);
    FCaption->setMinimumWidth(0);
    QPalette Light = FCaption->palette();
    Light.setColor(QPalette::WindowText, Qt::white);
    FCaption->setPalette(Light);
    Layout->addWidget(FCaption);

    auto *Body = new QGridLayout;
    Body->setContentsMargins(16, 12, 16, 12);
    Body->setHorizontalSpacing(12);
    Body->setVerticalSpacing(6);
    FVersion = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()), this);
    FVersion->setObjectName(QStringLiteral("VersionLabel"));
    Body->addWidget(FVersion, 0, 0, 1, 2);
    // Row 1 holds no widget; its minimum height sets the version apart from the addresses.
    Body->setRowMinimumHeight(1, 8);
    Body->addWidget(new QLabel(tr("Information, upgrades:"), this), 2, 0);
    FWeb = MakeLink(QString::fromLatin1(WebAddress), tr("Go to web page"), WebTarget());
    FWeb->setObjectName(QStringLiteral("WebLabel"));
    Body->addWidget(FWeb, 2, 1);
    Body->addWidget(new QLabel(tr("Technical support:"), this), 3, 0);
    FMail = MakeLink(QString::fromLatin1(MailAddress), tr("Send mail"), MailTarget());
    FMail->setObjectName(QStringLiteral("MailLabel"));
    Body->addWidget(FMail, 3, 1);
    Body->setColumnStretch(1, 1);
    Layout->addLayout(Body);

    auto *Buttons = new QHBoxLayout;
    Buttons->setContentsMargins(16, 0, 16, 0);
    Buttons->addStretch(1);
    FClose = new QPushButton(tr("Close"), this);
    FClose->setObjectName(QStringLiteral("CloseButton"));
    FClose->setDefault(true);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    Buttons->addWidget(FClose);
    Layout->addLayout(Buttons);

    // The layout holds the dialog at its size hint, so the user cannot resize it and longer
    // translated texts still get their room.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    FClose->setFocus();
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::WebTarget()
{
    return QString::fromLatin1(WebAddress);
}

QString TAboutBox::MailTarget()
{
    // The subject is percent-encoded because a space or an ampersand would break the address: "A
    // B" becomes "A%20B".
    return QStringLiteral("mailto:%1?subject=%2")
        .arg(QString::fromLatin1(MailAddress),
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(MailSubject))));
}

QLabel *TAboutBox::MakeLink(const QString &Text, const QString &Hint, const QString &Target)
{
    auto *Link = new QLabel(this);
    Link->setTextFormat(Qt::RichText);
    // Both values are escaped, as they land inside markup. They are filled in by one call, so a
    // "%20" in the mail target is not taken for a place marker.
    Link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; font-weight:bold; "
                                 "text-decoration:underline\">%2</a>")
                      .arg(Target.toHtmlEscaped(), Text.toHtmlEscaped()));
    Link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Link->setCursor(Qt::PointingHandCursor);
    Link->setToolTip(Hint);
    // The label does not open links by itself unless told to, so each activation, by mouse or
    // keyboard, arrives here with the target as it was before escaping.
    connect(Link, &QLabel::linkActivated, this, [this](const QString &Href) { Follow(Href); });
    return Link;
}

void TAboutBox::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Centred on the screen, not over the console window.
    if (const QScreen *Screen = screen()) {
        // The frame, not just the contents, is centred in the area left free by taskbars, and
        // move() also places the frame's corner. A frame 400 wide on an area 1920 wide starts at
        // 760.
        QRect Frame = frameGeometry();
        Frame.moveCenter(Screen->availableGeometry().center());
        move(Frame.topLeft());
    }
}

void TAboutBox::Follow(const QString &Target)
{
    // The box has done its work once the browser or mail program is on its way.
    reject();
    std::uint32_t Error = 0;
    FLauncher->Open(Target, {}, {}, Error);
}

} // namespace rconsole
