// The Server menu's SET parameter commands on the default lab network: the parameters saved to a
// command file and the file run on the server again, the bindery context changed from the
// tree of the server's containers, kept in AUTOEXEC.NCF, or refused by the server, and the
// server commands offered by the server's version and the user's rights.

#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uSetBindCtxDlg.h"
#include "nw/NwClient.h"
#include "nw/uSetCmd.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <functional>
#include <memory>

namespace {

using console::testing::WhenShown;

using namespace console;
using console::testing::MainWorldTest;

class MainFormSetCommands : public MainWorldTest
{
protected:
    QAction *Action(const char *Name)
    {
        return form->findChild<QAction *>(QString::fromLatin1(Name));
    }

    // The parameter's value text on the current server now.
    QString ServerValue(const QString &Name)
    {
        nw::TCmdList all(true);
        nw::ReadSetCommands(form->GetCurrentConnRef(), QString(), all);
        const int at = all.IndexOf(Name);
        return at < 0 ? QStringLiteral("<none>") : all.Object(at)->ValueText;
    }

    void SetServerValue(const QString &Name, const QString &Text)
    {
        nw::TCmdList all(true);
        nw::ReadSetCommands(form->GetCurrentConnRef(), QString(), all);
        const int at = all.IndexOf(Name);
        ASSERT_GE(at, 0) << Name.toStdString();
        all.Object(at)->SetValueText(Text);
        ASSERT_TRUE(all.Object(at)->WriteToServer(form->GetCurrentConnRef()));
    }

    // FS1's AUTOEXEC.NCF as the server keeps it, read past the client.
    QByteArray Autoexec()
    {
        QFile file(QDir(world.volumeFolder("FS1", "SYS")).filePath("SYSTEM/AUTOEXEC.NCF"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir files;
};

TEST_F(MainFormSetCommands, SaveWritesTheParametersAndLoadRunsThemAgain)
{
    Show();
    Select("FS1");
    ASSERT_TRUE(Action("mm_ParametersSave"));
    EXPECT_EQ(Action("mm_ParametersSave")->statusTip(), "Save server parameters to file");
    EXPECT_EQ(Action("mm_ParametersLoad")->statusTip(), "Load server parameters from file");
    const QString path = QDir(files.path()).filePath("FS1.NCF");
    const QString buffers = ServerValue("Maximum Packet Receive Buffers");
    const QString logouts = ServerValue("Console Display Watchdog Logouts");

    QString offered;
    WhenShown<QFileDialog>([&](QFileDialog &Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Save current server parameters");
        offered = QFileInfo(Dialog.selectedFiles().value(0)).fileName();
        Dialog.selectFile(path);
        static_cast<QDialog &>(Dialog).accept();
    });
    Action("mm_ParametersSave")->trigger();
    EXPECT_EQ(offered, "FS1.NCF");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    ASSERT_GT(lines.size(), 100);
    EXPECT_TRUE(lines.contains("SET Maximum Packet Receive Buffers = " + buffers));
    EXPECT_TRUE(lines.contains("SET Console Display Watchdog Logouts = " + logouts));

    SetServerValue("Maximum Packet Receive Buffers", buffers == "900" ? "901" : "900");
    SetServerValue("Console Display Watchdog Logouts", logouts == "ON" ? "OFF" : "ON");
    ASSERT_NE(ServerValue("Maximum Packet Receive Buffers"), buffers);

    // The load dialog offers the file saved last.
    QString loadOffered;
    WhenShown<QFileDialog>([&](QFileDialog &Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Load server parameters");
        loadOffered = Dialog.selectedFiles().value(0);
        static_cast<QDialog &>(Dialog).accept();
    });
    Action("mm_ParametersLoad")->trigger();
    EXPECT_EQ(loadOffered, path);
    EXPECT_EQ(ServerValue("Maximum Packet Receive Buffers"), buffers);
    EXPECT_EQ(ServerValue("Console Display Watchdog Logouts"), logouts);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFormSetCommands, TheBinderyContextIsChangedAndKeptInAutoexec)
{
    Show();
    Select("FS1");
    const QByteArray autoexecBefore = Autoexec();
    QString current;
    WhenShown<TSetBindCtxDlg>([&](TSetBindCtxDlg &Dialog) {
        current = Dialog.Text();
        Dialog.NWObjects->findItems("LAB", Qt::MatchFixedString | Qt::MatchRecursive)
            .value(0)
            ->setCheckState(0, Qt::Checked);
        Dialog.OKBtn->click();
    });
    Action("mm_SetBinderyContext")->trigger();
    const QString changed = current + "Lab.Orvek;";
    EXPECT_EQ(ServerValue("Bindery Context"), changed);
    EXPECT_TRUE(
        Autoexec().contains(QByteArray("Set Bindery Context = " + changed.toLatin1() + "\r\n")))
        << Autoexec().toStdString();
    EXPECT_NE(Autoexec(), autoexecBefore);
    EXPECT_TRUE(boxes.empty());

    // Cancelled: nothing changes, nothing is said.
    WhenShown<TSetBindCtxDlg>([](TSetBindCtxDlg &Dialog) { Dialog.CancelBtn->click(); });
    Action("mm_SetBinderyContext")->trigger();
    EXPECT_EQ(ServerValue("Bindery Context"), changed);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFormSetCommands, ARefusedBinderyContextIsShownAndNotKept)
{
    Show();
    Select("FS1");
    const QString before = ServerValue("Bindery Context");
    const QByteArray autoexecBefore = Autoexec();
    world.calls().failOn("setSetValueString", nwc::cc::InvalidParameter);
    WhenShown<TSetBindCtxDlg>([](TSetBindCtxDlg &Dialog) {
        Dialog.NWObjects->findItems("LAB", Qt::MatchFixedString | Qt::MatchRecursive)
            .value(0)
            ->setCheckState(0, Qt::Checked);
        Dialog.OKBtn->click();
    });
    Action("mm_SetBinderyContext")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, platform::MessageKind::Error);
    EXPECT_TRUE(boxes[0].Text.startsWith("The server refused the bindery context"));
    EXPECT_EQ(ServerValue("Bindery Context"), before);
    EXPECT_EQ(Autoexec(), autoexecBefore);
}

TEST_F(MainFormSetCommands, ServerCommandsNeedVersion402AndConsoleRights)
{
    Show();
    struct TCase
    {
        const char *Server;
        const char *Supervisor; // logged in as it first; none: as the lab left it
        bool Enabled;
    };
    const TCase cases[] = {
        {"FS1", nullptr, true},
        {"LEGACY", "SUPERVISOR", false}, // 3.12 with console rights: still before 4.02
        {"FS1", nullptr, true},
    };
    auto *server = form->findChild<QMenu *>("mm_Server");
    ASSERT_TRUE(server);
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Server) + (c.Supervisor ? " as supervisor" : ""));
        if (c.Supervisor)
            world.login(c.Server, c.Supervisor, "nodewarden");
        Select(c.Server);
        ASSERT_EQ(form->GetCurrentServerName(), c.Server);
        // Opening the menu changes nothing.
        Q_EMIT server->aboutToShow();
        for (const char *name :
             {"mm_LoadNLMorNCF", "mm_UnloadNLM", "mm_ParametersLoad", "mm_SetBinderyContext"}) {
            QAction *action = Action(name);
            ASSERT_TRUE(action) << name;
            // The items of the Parameters submenu are reached through it.
            const bool reachable =
                action->isEnabled() &&
                (QByteArray(name) != "mm_ParametersLoad" ||
                 form->findChild<QMenu *>("mm_Parameters")->menuAction()->isEnabled());
            EXPECT_EQ(reachable, c.Enabled) << name;
        }
    }
    // The shortcuts of disabled commands open nothing on the old server; a dialog that opens
    // all the same is closed again, so that the test can say so.
    Select("LEGACY");
    QStringList opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened << modal->windowTitle();
            modal->close();
        }
    });
    closer.start(20);
    for (const Qt::Key key : {Qt::Key_L, Qt::Key_U}) {
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form.get(), key, Qt::ControlModifier);
    }
    closer.stop();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u'|').toStdString();
    EXPECT_TRUE(boxes.empty());
}

} // namespace
