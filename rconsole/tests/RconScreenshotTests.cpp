// Pictures of the remote console for a person to look at, taken on a real display (Xvfb) when
// the build has one, at 100% and 200%: the window on FS1's System Console, its screen list, server
// box, options, tree and terminal menus dropped down, the font dialog, the window on a server
// without the agent, and the about box; and the window on a lab server's own agent: the System
// Console after a few commands, and the monitor.

#include "rconsole/tests/RconWorld.h"

using namespace rconsole;
using namespace rconsole::testing;
using namespace std::chrono_literals;

namespace {

TEST_F(RconWindow, AtHundredAndTwoHundredPercent)
{
    const bool Doubled = testsupport::atDoubleScale();
    const QString Suffix = Doubled ? QStringLiteral("@200") : QString();
    {
        std::lock_guard Guard(Agent->Lock);
        Agent->Names = {"System Console", "Monitor Screen", "Logger Screen",
                        "Remote Console Connection"};
        Agent->Packets.push_back(SystemConsolePacket());
    }
    World.tree("SALES", "O=SALES").server("SALES1", 5, 0, "SALES", "O=SALES");
    TRConForm &Window = Show("FS1");
    ASSERT_TRUE(Listed(4));
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] { return CellChar(Ctl().TermWin->Grid().Cell(1, 25)) == 'F'; }, 10s));
    const auto Take = [&](QWidget &Widget, const QList<QWidget *> &Popups, const char *Name) {
        QApplication::processEvents();
        const QString Shot =
            testsupport::saveScreenshot(Widget, Popups, QLatin1String(Name) + Suffix);
        EXPECT_FALSE(Shot.isEmpty()) << Name;
    };
    Take(Window, {}, "pelto-fs1");

    const auto Dropped = [&](nw::TOrvekComboBox &Box, const char *Name) {
        Box.showPopup();
        Take(Window, {Box.view()->window()}, Name);
        Box.hidePopup();
        QApplication::processEvents();
        QApplication::setActiveWindow(&Window);
    };
    Dropped(*Ctl().ScrList, "pelto-screens");
    Ctl().ConnectTo->setEditText(QStringLiteral("FS1"));
    Dropped(*Ctl().ConnectTo, "pelto-servers");

    const auto Menu = [&](QMenu &Popup, QWidget &Below, const char *Name) {
        Popup.popup(Below.mapToGlobal(QPoint(0, Below.height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Popup));
        Take(Window, {&Popup}, Name);
        Popup.hide();
        QApplication::processEvents();
        QApplication::setActiveWindow(&Window);
    };
    Menu(*Ctl().OptPopUp, *Ctl().sbp_Options, "pelto-options");
    Menu(*Ctl().NDSTreePopUp, *Ctl().sbt_Servers, "pelto-trees");
    Menu(*Ctl().PopupMenu1, *Ctl().ScrList, "pelto-terminal-menu");

    // The font dialog opens on the terminal's face and size.
    EXPECT_TRUE(AnswerFontDialog([&](QFontDialog &Dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
        Take(Dialog, {}, "pelto-font");
        Dialog.reject();
    }));
    QApplication::setActiveWindow(&Window);

    World.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    const nwc::ConnRef Old = World.login("OLD", "JOE", "pw");
    {
        std::lock_guard Guard(Agent->Lock);
        Agent->Without = {Old};
    }
    Window.SelectServer(QStringLiteral("OLD"));
    Take(Window, {}, "pelto-no-agent");

    // The program's version, as the program gives it.
    const QString Version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    TAboutBox About(Launcher, &Window);
    QCoreApplication::setApplicationVersion(Version);
    About.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&About));
    Take(About, {}, "pelto-about");
    About.close();

    if (!Doubled) {
        const QString Failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(Failed.isEmpty()) << Failed.toStdString();
    }
}

TEST_F(RconWindow, OnALabServerAtHundredAndTwoHundredPercent)
{
    const bool Doubled = testsupport::atDoubleScale();
    const QString Suffix = Doubled ? QStringLiteral("@200") : QString();
    StartFs1();
    TRConForm &Window = Show("FS1", Through::LabAgent);
    ASSERT_TRUE(Listed(2));
    ASSERT_TRUE(Shows("FS1:"));
    ASSERT_TRUE(TypeLine("modules"));
    ASSERT_TRUE(TypeLine("load monitor"));
    ASSERT_TRUE(Listed(3));
    ASSERT_TRUE(Shows("Loading module MONITOR.NLM"));
    EXPECT_FALSE(testsupport::saveScreenshot(Window, "pelto-lab-console" + Suffix).isEmpty());

    // Before the first screen, the last: the monitor.
    Ctl().spbLeft->click();
    ASSERT_TRUE(Shows("Server up time:"));
    EXPECT_FALSE(testsupport::saveScreenshot(Window, "pelto-lab-monitor" + Suffix).isEmpty());

    if (!Doubled) {
        const QString Failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(Failed.isEmpty()) << Failed.toStdString();
    }
}

} // namespace
