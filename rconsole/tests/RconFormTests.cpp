// The remote console window: the options and how they hold together, stepping through the
// screens, the menu of NDS trees; the about box and where its addresses lead.

#include "nw/Execfile.h"
#include "platform/widgets/HelpWindow.h"
#include "rconsole/RconAbout.h"
#include "rconsole/uRconRules.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace rconsole;

namespace {

// Records what the window would start or open, and starts and opens nothing.
class TRecordingLauncher final : public nw::TExecLauncher
{
public:
    bool Start(const nw::TExecStart &Start, std::uint32_t &) override
    {
        Started.push_back(Start);
        return true;
    }
    bool Open(const QString &Target, const QStringList &, const QString &, std::uint32_t &) override
    {
        Opened.append(Target);
        return true;
    }
    void WaitForEnd(nw::TWaitStyle) override {}

    std::vector<nw::TExecStart> Started;
    QStringList Opened;
};

TEST(RconOptions, SynchronizeHoldsAutoActivateOnAndAClickSaysWhenToActivate)
{
    enum TClick { Auto, Sync };
    const struct
    {
        const char *Name;
        bool RestoredSync, RestoredAuto;
        std::vector<TClick> Clicks;
        std::vector<bool> Activates; // per click
        bool Sync, Auto, AutoEnabled;
    } Cases[] = {
        {"a new installation", true, true, {}, {}, true, true, false},
        // Ticked Synchronize keeps Auto activate ticked, whatever was stored.
        {"restored with Synchronize alone", true, false, {}, {}, true, true, false},
        {"restored with neither", false, false, {}, {}, false, false, true},
        {"Auto activate is locked while synchronizing",
         true,
         true,
         {Auto},
         {false},
         true,
         true,
         false},
        // Turning Synchronize off leaves auto activation as its item shows it: on.
        {"Synchronize off", true, true, {Sync}, {false}, false, true, true},
        {"then Auto activate off", true, true, {Sync, Auto}, {false, false}, false, false, true},
        {"Auto activate on again activates", false, false, {Auto}, {true}, false, true, true},
        {"Synchronize on ticks Auto activate and activates",
         false,
         false,
         {Sync},
         {true},
         true,
         true,
         false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TRConOptions Options;
        Options.Restore(C.RestoredSync, C.RestoredAuto);
        std::vector<bool> Activates;
        for (const TClick Click : C.Clicks)
            Activates.push_back(Click == Auto ? Options.ToggleAutoActivate()
                                              : Options.ToggleSynchronize());
        EXPECT_EQ(Activates, C.Activates);
        EXPECT_EQ(Options.SynchronizeChecked(), C.Sync);
        EXPECT_EQ(Options.AutoActivateChecked(), C.Auto);
        EXPECT_EQ(Options.AutoActivate(), C.Auto);
        EXPECT_EQ(Options.AutoActivateEnabled(), C.AutoEnabled);
        EXPECT_EQ(Options.FollowsActiveScreen(), C.Sync && C.Auto);
    }
}

TEST(RconScreens, PreviousAndNextGoRoundAtTheEnds)
{
    const struct
    {
        int Current, Count, Previous, Next;
    } Cases[] = {
        {0, 4, 3, 1}, {3, 4, 2, 0}, {1, 4, 0, 2}, {-1, 4, 3, 0}, {0, 1, 0, 0}, {-1, 0, -1, -1},
    };
    for (const auto &C : Cases) {
        EXPECT_EQ(PreviousScreen(C.Current, C.Count), C.Previous) << C.Current << "/" << C.Count;
        EXPECT_EQ(NextScreen(C.Current, C.Count), C.Next) << C.Current << "/" << C.Count;
    }
}

TEST(RconTreeMenu, TreesAreListedOnceSortedAndLongNamesCut)
{
    EXPECT_EQ(TreeMenuTrees({"Orvek", "SALES_TREE"}, {"ORVEK", "ACME", ""}),
              (QStringList{"ACME", "ORVEK", "SALES_TREE"}));

    const QString Sixty(60, u'T');
    EXPECT_EQ(TreeMenuCaption(Sixty), Sixty);
    EXPECT_EQ(TreeMenuCaption(Sixty + "X"), Sixty + "...");
    EXPECT_EQ(TreeMenuCaption(Sixty + QString(10, u'X')), Sixty + "...");
}

TEST(RconAbout, EachAddressClosesTheBoxAndGoesToTheDesktop)
{
    const QString Version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    const struct
    {
        const char *Name;
        QLabel &(TAboutBox::*Link)() const;
        const char *Target;
    } Cases[] = {
        {"web", &TAboutBox::WebLabel, "https://www.orvek.example/"},
        {"mail", &TAboutBox::MailLabel, "mailto:support@orvek.example?subject=Orvek%20Nodewarden"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Launcher = std::make_shared<TRecordingLauncher>();
        TAboutBox About(Launcher);
        About.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&About));
        EXPECT_EQ(About.VersionLabel().text(), QStringLiteral("Version 3.0"));
        EXPECT_TRUE(About.CloseButton().isDefault());
        QLabel &Link = (About.*C.Link)();
        EXPECT_EQ(Link.cursor().shape(), Qt::PointingHandCursor);
        // The address is the label's text, at its left edge.
        QTest::mouseClick(&Link, Qt::LeftButton, {}, QPoint(4, Link.height() / 2));
        EXPECT_FALSE(About.isVisible());
        EXPECT_EQ(Launcher->Opened, QStringList{QString::fromLatin1(C.Target)});
    }
    QCoreApplication::setApplicationVersion(Version);
}

TEST(RconHelp, TheWindowsContextsHaveTheirPagesAndEveryLinkLeadsToOne)
{
    platform::HelpWindow Window;
    const std::pair<int, const char *> Cases[] = {
        {0, "Pelto Help"}, {100076, "The Pelto window"}, {100052, "The console screen"}};
    for (const auto &[Context, Title] : Cases) {
        Window.showTopic(Context);
        EXPECT_EQ(Window.pageTitle().toStdString(), Title) << Context;
    }
    const QRegularExpression Link(QStringLiteral("href=\"([^\"#]+)"));
    for (const char *Page : {"index.html", "100076.html", "100052.html"}) {
        QFile File(QStringLiteral(":/help/") + QLatin1String(Page));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Page;
        const QString Source = QString::fromUtf8(File.readAll());
        for (auto It = Link.globalMatch(Source); It.hasNext();) {
            const QString Target = It.next().captured(1);
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + Target))
                << Page << " -> " << Target.toStdString();
        }
    }
}

} // namespace
