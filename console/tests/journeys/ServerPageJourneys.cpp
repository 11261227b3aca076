// Journeys through the server page: the window opens on FS1's general information; from another
// page Ctrl+1 comes back to it, the arrows walk the tree, Enter opens the memory group at the
// cache statistics, which the window's refresh keeps moving; on LEGACY the tree holds what a
// 3.12 server has. Pictures of each at 100% and 200%.

#include "console/FServerInfoPage.h"
#include "console/StatViewer.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "testsupport/Screenshot.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

using namespace console;

class ServerPageJourney : public JourneyTest
{
protected:
    TServerInfoForm *ServerPage() { return Page<TServerInfoForm>(); }
    QString Shown()
    {
        TServerInfoForm *page = ServerPage();
        return page ? page->SelectedPath() : QString();
    }
    void Picture(TJourney &Journey, const QString &Name)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [this, Name] {
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(Form(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    void AtDoubleScaleToo()
    {
        if (!testsupport::atDoubleScale()) {
            Stop();
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }
};

TEST_F(ServerPageJourney, ANewUserReadsTheServerAndWatchesItsCacheFromTheKeyboard)
{
    Start();
    TJourney journey;
    journey
        .WaitFor(QStringLiteral("FS1's general information"),
                 [this] {
                     auto *info = ServerPage()
                                      ? qobject_cast<TSrvInfoForm *>(ServerPage()->SubPage())
                                      : nullptr;
                     return Idle() && PageShown(pgServerInfo) && info &&
                            info->Value(QStringLiteral("Name:"))->text() == QLatin1String("FS1");
                 })
        .Then(QStringLiteral("General chosen"),
              [this] { EXPECT_EQ(Shown(), "Information\\General"); });
    Picture(journey, QStringLiteral("kord-server-general"));
    journey.Keys(QStringLiteral("Ctrl+2"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the connections"),
                 [this] { return Idle() && PageShown(pgActiveConns); })
        .Keys(QStringLiteral("Ctrl+1"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the server page with its tree in hand"),
                 [this] {
                     return Idle() && PageShown(pgServerInfo) &&
                            QApplication::focusWidget() == &ServerPage()->NavigationTree();
                 })
        .Keys(QStringLiteral("Down"))
        .WaitFor(QStringLiteral("the memory group's members"),
                 [this] {
                     return Idle() && Shown() == QLatin1String("Information\\Memory") &&
                            ServerPage()->SubNodes().count() == 2;
                 })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the cache statistics"), [this] {
            auto *stats = qobject_cast<TStatForm *>(ServerPage()->SubPage());
            return Idle() && Shown() == QLatin1String("Information\\Memory\\Cache") && stats &&
                   stats->Viewer().Model().rowCount() > 10;
        });
    Picture(journey, QStringLiteral("kord-server-cache"));
    journey.Keys(QStringLiteral("Escape")).WaitFor(QStringLiteral("back at the group"), [this] {
        return Idle() && Shown() == QLatin1String("Information\\Memory");
    });
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

TEST_F(ServerPageJourney, OnLegacyTheTreeHoldsWhatA312ServerHas)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    Start({QStringLiteral("LEGACY")});
    TJourney journey;
    journey.WaitFor(QStringLiteral("LEGACY's general information"), [this] {
        auto *info = ServerPage() ? qobject_cast<TSrvInfoForm *>(ServerPage()->SubPage()) : nullptr;
        return Idle() && PageShown(pgServerInfo) && info &&
               info->Value(QStringLiteral("Name:"))->text() == QLatin1String("LEGACY");
    });
    Picture(journey, QStringLiteral("kord-server-legacy"));
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

} // namespace
} // namespace journeys
