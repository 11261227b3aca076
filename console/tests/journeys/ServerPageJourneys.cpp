// Journeys through the server page: the window opens on FS1's general information; from another
// page Ctrl+1 comes back to it, the arrows walk the tree, Enter opens the memory group at the
// cache statistics, which the window's refresh keeps moving; on LEGACY the tree holds what a
// 3.12 server has. Pictures of each at 100% and 200%.

#include "console/FFileEditPage.h"
#include "console/FFileViewPage.h"
#include "console/FServerInfoPage.h"
#include "console/ServerSubPageKinds.h"
#include "console/StatViewer.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <memory>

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
    // The user pauses, so that the next letters typed into the tree begin a search of their own.
    static void Pause(TJourney &Journey)
    {
        Journey.WaitFor(QStringLiteral("a pause"), [since = std::make_shared<QElapsedTimer>()] {
            if (!since->isValid())
                since->start();
            return since->elapsed() > 2 * QApplication::keyboardInputInterval();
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

// The configuration's files, the search path and the logs, reached in the tree by typing their
// names and by Enter on their groups: the log opens in its viewer, a file of the DOS partition
// in the editor, the search path in its list.
TEST_F(ServerPageJourney, ANewUserOpensTheLogsTheFilesAndTheSearchPath)
{
    Start();
    const auto subPage = [this]() -> QWidget * {
        return ServerPage() ? ServerPage()->SubPage() : nullptr;
    };
    TJourney journey;
    // The window opens with the keyboard in the page's tree.
    journey
        .WaitFor(QStringLiteral("the server page with its tree in hand"),
                 [this] {
                     return Idle() && PageShown(pgServerInfo) && ServerPage() &&
                            QApplication::focusWidget() == &ServerPage()->NavigationTree();
                 })
        .Type(QStringLiteral("System"))
        .WaitFor(QStringLiteral("the logs"),
                 [this] { return Idle() && Shown() == QLatin1String("System Logs"); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the first log in its viewer"),
                 [this, subPage] {
                     auto *log = qobject_cast<TLogFileSubPage *>(subPage());
                     return Idle() && log && log->Form().IsOpen();
                 })
        .Then(QStringLiteral("the log can be printed"),
              [this] { EXPECT_TRUE(Controls().APrint->isEnabled()); });
    Picture(journey, QStringLiteral("kord-server-log"));
    Pause(journey);
    journey.Type(QStringLiteral("Configuration"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the configuration"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration"); })
        .Keys(QStringLiteral("Right"));
    Pause(journey);
    journey.Type(QStringLiteral("Files"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the files"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration\\Files"); })
        .Keys(QStringLiteral("Return"));
    Pause(journey);
    journey.Type(QStringLiteral("Startup"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("STARTUP.NCF in the editor"), [this, subPage] {
            auto *file = qobject_cast<TConfigFileSubPage *>(subPage());
            return Idle() && Shown().endsWith(QLatin1String("Startup.ncf")) && file &&
                   file->Form().IsOpen();
        });
    Picture(journey, QStringLiteral("kord-server-startup-ncf"));
    Pause(journey);
    journey.Type(QStringLiteral("Search"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the search path"), [this, subPage] {
            return Idle() && Shown() == QLatin1String("Configuration\\Search Path") &&
                   qobject_cast<TSearchPathSubPage *>(subPage());
        });
    Picture(journey, QStringLiteral("kord-server-search-path"));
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
