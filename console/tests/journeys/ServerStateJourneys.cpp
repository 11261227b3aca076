// Journeys through the server's own commands: from FS1 the Server menu's Console starts Pelto,
// the console's own remote console, on FS1; on LEGACY, as its SUPERVISOR, the Commands submenu
// downs the server after its question, the server leaves the server list, and once it is started
// again at its own keyboard (the lab's machine room, labctl, on the lab the console holds open)
// it is opened anew from the server box. Pictures at 100% and 200%.

#include "console/tests/journeys/JourneyWorld.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/Execfile.h"
#include "nw/widgets/ComboBox98.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <csignal>
#include <memory>

namespace journeys {
namespace {

using namespace console;

// Drives the console by keys and clicks against the simulated lab and checks both sides after each
// change. The helpers and the test queue steps on a TJourney, and Run() plays them in order, so
// the lambdas must hold by value whatever doesn't outlive the call that queued them. Up() asks the
// lab whether a server runs, while Listed() asks the console's own connection list; the test waits
// until the two agree before it goes on. LEGACY must be down and gone from the console before
// labctl starts it again and a fresh login lets it be reopened.
class ServerStateJourney : public JourneyTest
{
protected:
    // Name is captured by value because the step runs after this call has returned. The suffix
    // keeps the two scales apart: "kord-server-legacy-down" at 100% becomes
    // "kord-server-legacy-down@200" in the second run.
    void Picture(TJourney &Journey, const QString &Name)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [this, Name] {
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(Form(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    // Walks the open menu by object name, so neither the caption nor the position of an item
    // matters. Return on an item with a submenu opens it, and that submenu is then the active
    // popup for the next call.
    static void ChooseItem(TJourney &Journey, const QString &Item)
    {
        Journey
            .Step(
                QStringLiteral("down to ") + Item,
                [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
                [Item] {
                    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    // A menu may open with nothing highlighted, so a null activeAction() counts as
                    // not there yet. The limit of 20 presses ends the loop even if no item has
                    // that name.
                    for (int i = 0; i < 20 && (!menu->activeAction() ||
                                               menu->activeAction()->objectName() != Item);
                         ++i)
                        PressKeys(QStringLiteral("Down"));
                })
            .Keys(QStringLiteral("Return"));
    }
    bool Listed(const QString &Server) { return Controls().Connections->HasServer(Server); }
    // A name the lab doesn't know gives false, the same answer as a server that is down.
    bool Up(const QString &Server)
    {
        for (const lab::server::ServerInfo &s : world.lab().servers())
            if (s.name == Server)
                return s.up;
        return false;
    }
};

TEST_F(ServerStateJourney, ANewUserOpensTheConsoleDownsLegacyAndSeesItComeBack)
{
    // Pelto travels beside kord.
    const QString pelto = QDir(kordFolder.Path()).filePath(QStringLiteral("pelto"));
    // The link must not exist yet, since QFile::link fails rather than replace a file.
    ASSERT_TRUE(QFile::link(QStringLiteral(NW_PELTO_PROGRAM), pelto));
    world.login(QStringLiteral("LEGACY"), QStringLiteral("SUPERVISOR"),
                QString::fromLatin1(lab::network::DefaultAdminPassword));
    Start();
    // Shared between the form, which starts programs through it, and the steps below, which read
    // the process id from it.
    auto launcher = std::make_shared<nw::TProcessLauncher>();
    Form().SetLauncher(launcher);
    TJourney journey;
    journey.WaitFor(QStringLiteral("FS1 open"), [this] {
        return Idle() && Form().GetCurrentServerName() == QLatin1String("FS1");
    });
    journey.Keys(QStringLiteral("Ctrl+R"))
        .WaitFor(QStringLiteral("Pelto started on FS1"),
                 [launcher] {
                     // The id is 0 until something has been started; after that the process must
                     // have its own entry under /proc.
                     return launcher->ProcessId() != 0 &&
                            QFileInfo::exists(
                                QStringLiteral("/proc/%1").arg(launcher->ProcessId()));
                 })
        .Then(QStringLiteral("Pelto is the program started, and it is closed again"), [launcher,
                                                                                       pelto] {
            // /proc/<pid>/exe points to the file being executed with links already resolved, so
            // this names the real program and not the link made above.
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(launcher->ProcessId()))
                                    .symLinkTarget();
            EXPECT_EQ(QFileInfo(exe).fileName(), QStringLiteral("pelto"));
            ::kill(pid_t(launcher->ProcessId()), SIGTERM);
        });
    OpenServer(journey, QStringLiteral("LEGACY"));
    Picture(journey, QStringLiteral("kord-server-legacy-before-down"));
    journey.Keys(QStringLiteral("Alt+S"), [this] { return Idle(); });
    // Two levels: the first call opens the Commands submenu, the second picks the command inside
    // it.
    ChooseItem(journey, QStringLiteral("mm_ServerCommands"));
    ChooseItem(journey, QStringLiteral("mm_ServerDown"));
    journey.WaitFor(QStringLiteral("the question"), [] {
        return BoxText().contains(QStringLiteral("Are you sure you want to down the server?"));
    });
    journey.Click(QStringLiteral("Yes"), []() -> QWidget * {
        auto *box = ActiveModal<QMessageBox>();
        return box ? box->button(QMessageBox::Yes) : nullptr;
    });
    journey
        .WaitFor(QStringLiteral("LEGACY gone, another server current"),
                 [this] {
                     // The lab, the connection list, the current server and the server box change
                     // separately. Waiting for all of them keeps the next picture from showing a
                     // half-updated window, such as a box still reading LEGACY.
                     return Idle() && !Up(QStringLiteral("LEGACY")) &&
                            !Listed(QStringLiteral("LEGACY")) &&
                            !Form().GetCurrentServerName().isEmpty() &&
                            Form().GetCurrentServerName() != QLatin1String("LEGACY") &&
                            Controls().ConnectTo->currentText() == Form().GetCurrentServerName();
                 })
        .Then(QStringLiteral("its stations cleared"),
              [this] { EXPECT_TRUE(world.stations(QStringLiteral("LEGACY")).isEmpty()); });
    Picture(journey, QStringLiteral("kord-server-legacy-down"));
    journey.Then(
        QStringLiteral("LEGACY started at its keyboard, by the lab's machine room"), [this] {
            QProcess labctl;
            // A separate process works on the same lab folder, so the start reaches the console
            // from outside, through the lab it shares.
            labctl.start(QStringLiteral(NW_LABCTL_PROGRAM),
                         {QStringLiteral("--lab"), world.lab().folder(), QStringLiteral("start"),
                          QStringLiteral("LEGACY")});
            // Allows up to 60 seconds. A failed ASSERT leaves only this lambda, so the login below
            // is skipped as well.
            ASSERT_TRUE(labctl.waitForFinished(60000));
            EXPECT_EQ(labctl.exitCode(), 0) << labctl.readAllStandardError().toStdString();
            // trimmed() drops the line end. Errors come on the other channel, so they can't
            // disturb this comparison.
            EXPECT_EQ(labctl.readAllStandardOutput().trimmed(), "LEGACY started");
            EXPECT_TRUE(Up(QStringLiteral("LEGACY"))) << "the console's lab sees it up at once";
            // Its connections went with it: the supervisor logs in anew.
            world.login(QStringLiteral("LEGACY"), QStringLiteral("SUPERVISOR"),
                        QString::fromLatin1(lab::network::DefaultAdminPassword));
        });
    OpenServer(journey, QStringLiteral("LEGACY"));
    Picture(journey, QStringLiteral("kord-server-legacy-back"));
    journey.WaitFor(QStringLiteral("LEGACY back"), [this] {
        return Idle() && Up(QStringLiteral("LEGACY")) && Listed(QStringLiteral("LEGACY"));
    });
    EXPECT_TRUE(journey.Run());
    // The second run executes this same test, where atDoubleScale() is true, so it doesn't start a
    // third. Stop() ends this run's console first. An empty result means success; otherwise it
    // holds the text to report.
    if (!testsupport::atDoubleScale()) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace journeys
