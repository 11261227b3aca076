/*
 * Shows one tip at a time and remembers between runs which one came last. FCurrTip is restored in
 * the constructor, moved on by NextTip whenever the program shows the window or the user asks, and
 * saved through the keeper. The restore has to come before the first showing, which would
 * otherwise step on from the wrong tip. LoadTip fills the text area for the tips and for the
 * new-features page alike.
 */
#include "console/uTotd.h"

#include "console/AboutRules.h"
#include "nw/widgets/NetGradient.h"
#include "platform/FormState.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QFile>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// Restoring and saving share this name; a changed one would no longer find the stored position,
// and FCurrTip would start at -1.
const char *const CurrTipName = "CurrTip";

} // namespace

TfTipOfTheDay::TfTipOfTheDay(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fTipOfTheDay"));
    setWindowTitle(tr("Welcome to Orvek Nodewarden"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *caption = new nw::TNetGradient(this);
    caption->setObjectName(QStringLiteral("Caption"));
    caption->SetBeginColor(Qt::black);
    caption->SetEndColor(palette().color(QPalette::Window));
    caption->SetCaption(tr("Tip of the day"));
    QFont bold = font();
    bold.setBold(true);
    caption->SetCaptionFont(bold);
    // The 10 extra pixels are split evenly above and below: for a font 16 high the band is 26, and
    // the text starts at (26 - 16) / 2 = 5.
    const int band = QFontMetrics(bold).height() + 10;
    caption->SetTextTop((band - QFontMetrics(bold).height()) / 2);
    caption->SetTextLeft(10);
    caption->setFixedHeight(band);
    caption->setMinimumWidth(0);
    QPalette light = caption->palette();
    light.setColor(QPalette::WindowText, Qt::white);
    caption->setPalette(light);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAutoFillBackground(true);
    // Background and text colours are set together, so that a dark desktop theme cannot leave
    // light text on the white panel. Window paints the frame and Base the text browser inside it.
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    white.setColor(QPalette::Text, Qt::black);
    panel->setPalette(white);

    auto *iBulb = new QLabel(panel);
    iBulb->setObjectName(QStringLiteral("iBulb"));
    iBulb->setPixmap(QIcon::fromTheme(QStringLiteral("help-hint"),
                                      style()->standardIcon(QStyle::SP_MessageBoxInformation))
                         .pixmap(QSize(33, 33)));
    iBulb->setFixedSize(33, 33);
    iBulb->setAlignment(Qt::AlignCenter);
    lTitle = new QLabel(tr("Oops..."), panel);
    lTitle->setObjectName(QStringLiteral("lTitle"));
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    lTitle->setFont(titleFont);
    lTip = new QTextBrowser(panel);
    lTip->setObjectName(QStringLiteral("lTip"));
    lTip->setFrameShape(QFrame::NoFrame);
    lTip->setOpenLinks(false);
    lTip->setFocusPolicy(Qt::NoFocus);
    lTip->setTextInteractionFlags(Qt::NoTextInteraction);
    lTip->setPlainText(tr("Sorry. No hints available. \n\nYou can disable this window."));
    lTip->setMinimumSize(300, 150);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(iBulb);
    titleRow->addWidget(lTitle, 1);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(titleRow);
    panelLayout->addWidget(lTip, 1);

    WhatsNewBtn = new QPushButton(tr("&What's new..."), this);
    WhatsNewBtn->setObjectName(QStringLiteral("WhatsNewBtn"));
    // Without auto-default, Return on this button still goes to Close, the dialog's default
    // button.
    WhatsNewBtn->setAutoDefault(false);
    connect(WhatsNewBtn, &QPushButton::clicked, this, &TfTipOfTheDay::ShowWhatsNew);
    bNext = new QPushButton(tr("&Next tip..."), this);
    bNext->setObjectName(QStringLiteral("bNext"));
    bNext->setAutoDefault(false);
    connect(bNext, &QPushButton::clicked, this, &TfTipOfTheDay::NextTip);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel2"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bClose = new QPushButton(tr("Close"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    bClose->setDefault(true);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    cbShowTipsOnStartup =
        new QCheckBox(tr("&Show this window next time you start the program"), this);
    cbShowTipsOnStartup->setObjectName(QStringLiteral("cbShowTipsOnStartup"));
    cbShowTipsOnStartup->setChecked(true);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(WhatsNewBtn);
    buttons->addWidget(bNext);
    buttons->addWidget(bevel);
    buttons->addWidget(bClose);
    buttons->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(panel, 1);
    middle->addLayout(buttons);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(10, 10, 10, 10);
    inner->addLayout(middle, 1);
    inner->addWidget(cbShowTipsOnStartup);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addLayout(inner, 1);
    // Tab starts at Close, which showEvent focuses, and runs up the button column before it
    // reaches the check box.
    setTabOrder(bClose, bNext);
    setTabOrder(bNext, WhatsNewBtn);
    setTabOrder(WhatsNewBtn, cbShowTipsOnStartup);
    // 480 by 280 is the least size; longer translations or a larger font can make the size hint
    // exceed it.
    resize(qMax(480, sizeHint().width()), qMax(280, sizeHint().height()));

    // The hint shown last comes back from the store now, before the first showing steps on.
    FState = new platform::FormStateKeeper(this, Section());
    // showEvent centres the window each time, so a stored position would be overridden anyway.
    FState->setKeepsGeometry(false);
    FState->onRestore([this](platform::FormState &State) {
        FCurrTip = State.readInteger(QString::fromLatin1(CurrTipName), -1);
    });
    FState->onSave([this](platform::FormState &State) {
        State.writeInteger(QString::fromLatin1(CurrTipName), FCurrTip);
    });
    FState->restore();
}

TfTipOfTheDay::~TfTipOfTheDay()
{
    // A dialog never hidden (closed while the program ends) still keeps where the ring stands.
    FState->save();
    // The keeper would save again when the widget underneath hides, after this part is gone.
    delete FState;
}

// The console:: prefix is needed: inside the class the plain name means this method, which takes
// no argument.
void TfTipOfTheDay::NextTip()
{
    FCurrTip = console::NextTip(FCurrTip);
    lTitle->setText(tr("Do you know..."));
    LoadTip(FCurrTip);
}

// FCurrTip is left alone, so Next tip goes on from where the user was: after tip 4 and this page
// it asks for console::NextTip(4).
void TfTipOfTheDay::ShowWhatsNew()
{
    lTitle->setText(tr("New features..."));
    LoadTip(NewFeaturesTip);
}

// The callers set the title first. If the resource cannot be opened the text is cleared, so that
// the previous tip does not stay under the new title.
void TfTipOfTheDay::LoadTip(int Index)
{
    QFile file(TipResource(Index));
    if (!file.open(QIODevice::ReadOnly)) {
        lTip->clear();
        return;
    }
    lTip->setHtml(QString::fromUtf8(file.readAll()));
}

void TfTipOfTheDay::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Centres the whole frame, title bar included, in the area free of task bars: a 500 by 300
    // frame in 1920 by 1040 starting at 0,0 gets its corner at 710,370.
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // stepping on then would change the tip under the reader.
    if (!Event->spontaneous())
        NextTip();
    bClose->setFocus(Qt::OtherFocusReason);
}

} // namespace console
