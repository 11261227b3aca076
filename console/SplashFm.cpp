#include "console/SplashFm.h"

#include "console/ConsoleImages.h"
#include "nw/NwClient.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace console {

namespace {

QPointer<TSplash> gSplash;

constexpr int SplashWidth = 540;
constexpr int SplashHeight = 320;
constexpr int PanelHeight = 52;
// How often the closing splash looks at the tick count.
constexpr int DuePoll = 50;

// Points of the network drawn faintly over the background, as fractions of the picture; they
// keep to the right and clear of the title.
constexpr QPointF NetPoints[] = {{0.58, 0.08}, {0.74, 0.18}, {0.86, 0.07}, {0.96, 0.28},
                                 {0.81, 0.40}, {0.93, 0.58}, {0.77, 0.68}, {0.64, 0.88},
                                 {0.98, 0.82}, {0.87, 0.86}};
constexpr int NetLinks[][2] = {{0, 1}, {1, 2}, {2, 3}, {1, 4}, {3, 4}, {4, 5}, {4, 6},
                               {6, 7}, {3, 5}, {5, 8}, {5, 9}, {6, 9}, {7, 9}};

} // namespace

TSplash::TSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FStartTime(nw::TickCount())
{
    setObjectName(QStringLiteral("Splash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(SplashWidth, SplashHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Panel1 =
        new QLabel(tr("Advanced monitoring, management,  configuration tool for NetWare"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setGeometry(1, height() - PanelHeight - 1, width() - 2, PanelHeight);
    QPalette panel = Panel1->palette();
    panel.setColor(QPalette::WindowText, QColor(0x31, 0x36, 0x3b));
    Panel1->setPalette(panel);
    QFont panelFont = Panel1->font();
    panelFont.setPointSizeF(panelFont.pointSizeF() + 0.5);
    Panel1->setFont(panelFont);

    lblBETA = new QLabel(tr("Release Candidate"), this);
    lblBETA->setObjectName(QStringLiteral("lblBETA"));
    lblBETA->setStyleSheet(QStringLiteral("color: #fdbc4b; font-weight: bold;"));
    lblBETA->adjustSize();
    lblBETA->move(width() - lblBETA->width() - 16, 14);
    lblBETA->hide();

    connect(&FDueTimer, &QTimer::timeout, this, &TSplash::CheckDue);
    gSplash = this;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorShown = true;
}

TSplash::~TSplash()
{
    if (FCursorShown)
        QApplication::restoreOverrideCursor();
    if (gSplash == this)
        gSplash = nullptr;
    if (FMainWindow) {
        FMainWindow->setEnabled(true);
        // A splash that goes before its time still lets the window's start go on, once the
        // splash is gone for good.
        if (FThen)
            QTimer::singleShot(0, FMainWindow, std::move(FThen));
    }
}

TSplash *TSplash::Current()
{
    return gSplash;
}

void TSplash::HideCurrent()
{
    if (gSplash)
        gSplash->hide();
}

void TSplash::CloseSplash(QWidget *MainWindow, std::function<void()> Then)
{
    TSplash *splash = gSplash;
    if (!splash) {
        if (Then)
            Then();
        return;
    }
    if (splash->FClosing)
        return;
    splash->FClosing = true;
    splash->FThen = std::move(Then);
    if (splash->FCursorShown) {
        QApplication::restoreOverrideCursor();
        splash->FCursorShown = false;
    }
    splash->FMainWindow = MainWindow;
    // The main window takes no input while the splash still covers it.
    if (MainWindow)
        MainWindow->setEnabled(false);
    splash->CheckDue();
    if (gSplash == splash)
        splash->FDueTimer.start(DuePoll);
}

void TSplash::CheckDue()
{
    if (!FClosing)
        return;
    if (nw::TickCount() - FStartTime >= MinimumShowTime)
        Finish();
}

void TSplash::Finish()
{
    FDueTimer.stop();
    gSplash = nullptr;
    // Gone from the screen before the window's start goes on: a box it shows must not come up
    // under a splash that stays in front.
    close();
    const QPointer<QWidget> window = FMainWindow;
    FMainWindow = nullptr;
    std::function<void()> then = std::move(FThen);
    FThen = nullptr;
    if (!window)
        return;
    window->setEnabled(true);
    if (then)
        then();
}

void TSplash::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The splash stays in front until the main window sends it away; a modal box that comes
    // up meanwhile (the prompt when no server is attached) must not be hidden behind it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        gSplash == this) {
        if (QApplication::activeModalWidget())
            hide();
        else
            raise();
    }
}

void TSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();

    QLinearGradient back(r.topLeft(), r.bottomRight());
    back.setColorAt(0.0, QColor(0x0e, 0x2a, 0x43));
    back.setColorAt(0.6, QColor(0x17, 0x4f, 0x7a));
    back.setColorAt(1.0, QColor(0x1d, 0x6f, 0xa5));
    p.fillRect(r, back);

    const qreal netHeight = r.height() - PanelHeight;
    auto at = [&](int i) {
        return QPointF(NetPoints[i].x() * r.width(), NetPoints[i].y() * netHeight);
    };
    p.setPen(QPen(QColor(255, 255, 255, 38), 1.2));
    for (const auto &link : NetLinks)
        p.drawLine(at(link[0]), at(link[1]));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    for (int i = 0; i < int(std::size(NetPoints)); ++i)
        p.drawEllipse(at(i), 3.5, 3.5);

    const int logo = 104;
    const QRect logoRect(40, int(netHeight - logo) / 2, logo, logo);
    p.drawPixmap(logoRect, LogoPixmap(int(logo * devicePixelRatioF())));

    const int textLeft = logoRect.right() + 28;
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() + 1);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    small.setCapitalization(QFont::AllUppercase);
    QFont title = font();
    title.setPointSizeF(font().pointSizeF() * 2.6);
    title.setBold(true);
    QFont sub = font();
    sub.setPointSizeF(font().pointSizeF() + 1);

    const QFontMetrics titleMetrics(title);
    const int titleBaseline = int(netHeight / 2) + titleMetrics.ascent() / 2 - 4;
    p.setPen(QColor(255, 255, 255, 170));
    p.setFont(small);
    p.drawText(textLeft + 2, titleBaseline - titleMetrics.ascent() - 6, tr("Orvek"));
    p.setPen(Qt::white);
    p.setFont(title);
    p.drawText(textLeft, titleBaseline, tr("Nodewarden"));
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(sub);
    p.drawText(textLeft + 2, titleBaseline + QFontMetrics(sub).height() + 8,
               tr("Version %1 for Linux").arg(QStringLiteral("3.0")));

    // The silver panel under the picture.
    const QRectF panel(r.left(), r.bottom() - PanelHeight - 1, r.width(), PanelHeight + 1);
    QLinearGradient silver(panel.topLeft(), panel.bottomLeft());
    silver.setColorAt(0.0, QColor(0xf4, 0xf5, 0xf6));
    silver.setColorAt(1.0, QColor(0xcf, 0xd3, 0xd6));
    p.fillRect(panel, silver);
    p.setPen(QColor(0x9d, 0xa3, 0xa8));
    p.drawLine(panel.topLeft(), panel.topRight());

    // The frame around the whole window.
    p.setPen(QPen(QColor(0x0a, 0x1e, 0x30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace console
