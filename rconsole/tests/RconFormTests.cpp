// The remote console window: the options and how they hold together, stepping through the
// screens, the menu of NDS trees; the about box and where its addresses lead; the window on a
// lab world, with the server's screens from a scripted agent: the server it starts on, the agent
// it installs, the keys it keeps and those it sends, the screen list, the stored options, and
// how it looks.

#include "lab/agents/ScreenEncoder.h"
#include "lab/agents/Std3Agent.h"
#include "lab/server/Module.h"
#include "nw/ExThreads.h"
#include "nw/Execfile.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWConnRefBox.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"
#include "platform/widgets/HelpWindow.h"
#include "rconsole/RCon.h"
#include "rconsole/RconAbout.h"
#include "rconsole/uRcon.h"
#include "rconsole/uRconRules.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace rconsole;
using namespace std::chrono_literals;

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

// The server's side of the remote console as a script: its screens, its active one, the status
// words of the packets to come, and the keys it received. The polling thread calls it, the test
// reads and changes it, both under its lock.
struct TAgentScript
{
    std::mutex Lock;
    QList<QByteArray> Names{"System Console", "Monitor", "Logger"};
    int Active = 0;
    std::deque<std::uint16_t> Statuses;
    std::deque<QByteArray> Packets; // handed out before any "no image" packet
    std::vector<std::uint16_t> Keys;
    QList<nwc::ConnRef> Opened; // each process opened, by connection
    int LastScreen = -1;
    nwc::ConnRef Ref = 0;
    bool Open = false;
};

class TScriptedAgent final : public IRConTransport
{
public:
    explicit TScriptedAgent(std::shared_ptr<TAgentScript> Script) : S(std::move(Script)) {}

    nwc::ConnRef ConnRef() const override
    {
        std::lock_guard Guard(S->Lock);
        return S->Ref;
    }
    void Reconnect(nwc::ConnRef Ref) override
    {
        std::lock_guard Guard(S->Lock);
        if (Ref != 0)
            S->Ref = Ref;
        S->Open = S->Ref != 0;
        if (S->Open)
            S->Opened.append(S->Ref);
    }
    bool IsOpen() const override
    {
        std::lock_guard Guard(S->Lock);
        return S->Open;
    }
    void CloseProcess() override
    {
        std::lock_guard Guard(S->Lock);
        S->Open = false;
    }
    bool GetScreen(int Screen, std::uint16_t Key, bool, QByteArray &Packet) override
    {
        std::lock_guard Guard(S->Lock);
        if (!S->Open)
            return false;
        S->LastScreen = Screen;
        if (Key != 0)
            S->Keys.push_back(Key);
        std::uint16_t Status = 0;
        if (!S->Statuses.empty()) {
            Status = S->Statuses.front();
            S->Statuses.pop_front();
        }
        if (!S->Packets.empty()) {
            Packet = S->Packets.front();
            S->Packets.pop_front();
        } else {
            Packet = lab::agents::ScreenEncoder::noImage(0xFFFF, Status);
        }
        return true;
    }
    void GetScreenList(TScreenNames &List) override
    {
        std::lock_guard Guard(S->Lock);
        List.clear();
        if (S->Open)
            for (const QByteArray &Name : std::as_const(S->Names))
                List.append({Name, false});
    }
    void ActivateScreen() override {}
    int GetActiveScreen() override
    {
        std::lock_guard Guard(S->Lock);
        return S->Active;
    }

private:
    std::shared_ptr<TAgentScript> S;
};

// An environment variable set for the life of the object.
class TScopedEnv
{
public:
    TScopedEnv(const char *Name, const QString &Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FSaved(qgetenv(Name))
    {
        qputenv(Name, Value.toLocal8Bit());
    }
    ~TScopedEnv()
    {
        if (FHad)
            qputenv(FName, FSaved);
        else
            qunsetenv(FName);
    }
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    const char *FName;
    bool FHad;
    QByteArray FSaved;
};

// Three NDS servers of version 5, FS2 the primary connection, FS1 attached after it, FS3 in the
// tree but not attached, their SYS volumes the administrator's; a registry and a program folder of
// the test's own, the console module beside the program; the library's waits, message boxes and
// help recorded.
class RconWindow : public ::testing::Test
{
protected:
    RconWindow()
    {
        QIcon::setThemeName(QStringLiteral("breeze"));
        World.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS2", 5, 0, "ORVEK", "O=ORVEK")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .server("FS3", 5, 0, "ORVEK", "O=ORVEK");
        // The administrator may put the console module into SYS:SYSTEM.
        for (const char *Server : {"FS1", "FS2", "FS3"})
            World.dir(Server, "SYS:SYSTEM")
                .trustee(Server, "SYS:", "CN=ADMIN.O=ORVEK", nwc::TR_ALL);
        Fs2 = World.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
        Fs1 = World.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        QFile Module(QDir(ProgramDir.path()).filePath(QLatin1String(lab::agents::Rc3FileName)));
        if (!Module.open(QIODevice::WriteOnly) ||
            Module.write(lab::server::moduleImage(QLatin1String(lab::agents::Rc3FileName))) < 0)
            throw std::runtime_error("cannot write the console module beside the program");
        nw::ClearNCPExtensionCache();
    }
    ~RconWindow() override
    {
        Form.reset();
        nw::ClearNCPExtensionCache();
        QGuiApplication::setApplicationDisplayName(DisplayName);
    }

    TRConForm &Show(const QString &Argument = {})
    {
        Form = std::make_unique<TRConForm>(Argument, Launcher,
                                           std::make_unique<TScriptedAgent>(Agent));
        Form->show();
        QApplication::setActiveWindow(Form.get());
        QApplication::processEvents();
        return *Form;
    }
    const TRConFormControls &Ctl() const { return Form->Controls(); }
    // The screens listed, once the agent's names have reached the window.
    bool Listed(int Count = 3)
    {
        return nw::ServeHandOversUntil([&] { return Ctl().ScrList->count() == Count; }, 10s);
    }
    std::vector<std::uint16_t> Received()
    {
        std::lock_guard Guard(Agent->Lock);
        return Agent->Keys;
    }
    QStringList Attached() const
    {
        QStringList Names;
        for (int i = 0; i < Ctl().Connections->count(); ++i)
            Names.append(Ctl().Connections->itemText(i));
        Names.sort();
        return Names;
    }

    testsupport::LabWorld World;
    nw::ClientInterfaceScope Scope{World.client()};
    nwc::ConnRef Fs1 = 0;
    nwc::ConnRef Fs2 = 0;
    QTemporaryDir ConfigDir;
    QTemporaryDir ProgramDir;
    TScopedEnv Config{"NODEWARDEN_CONFIG", ConfigDir.path()};
    TScopedEnv Program{"NODEWARDEN_PROGRAM_DIR", ProgramDir.path()};
    std::shared_ptr<TAgentScript> Agent = std::make_shared<TAgentScript>();
    std::shared_ptr<TRecordingLauncher> Launcher = std::make_shared<TRecordingLauncher>();
    QStringList Boxes;
    QList<int> HelpShown;
    const QString DisplayName = QGuiApplication::applicationDisplayName();

private:
    nw::ScopedSet FNameContext{nw::SetNameContext, nw::NameContext()};
    nw::ScopedSet FPreferredTree{nw::SetPreferredTree, nw::PreferredTree()};
    nw::ScopedSet FSleeper{nw::SetSleeper, [](std::chrono::milliseconds) {}};
    platform::ScopedSet FMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            Boxes.append(Text);
            return platform::MessageAnswer::Ok;
        }};
    platform::ScopedSet FHelp{platform::setHelpHandler,
                              [this](const QString &, int Context) { HelpShown.append(Context); }};

protected:
    std::unique_ptr<TRConForm> Form;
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

bool ModuleLoaded(testsupport::LabWorld &World, const char *Server)
{
    for (const lab::server::modules::Module &M : World.moduleTable(QLatin1String(Server)))
        if (M.fileName == QLatin1String(lab::agents::Rc3FileName))
            return true;
    return false;
}

// The index of the marked screen of the list; -1 for none.
int MarkedScreen(const nw::TOrvekComboBox &List)
{
    for (int i = 0; i < List.count(); ++i)
        if (List.itemData(i, TRConForm::ActiveScreenRole).toBool())
            return i;
    return -1;
}

TEST_F(RconWindow, TheServerArgumentChoosesAnAttachedServerElseThePrimary)
{
    const struct
    {
        const char *Argument;
        const char *Shown;
    } Cases[] = {{" fs1 ", "FS1"}, {"", "FS2"}, {"NOSUCH", "FS2"}, {"FS3", "FS2"}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Argument);
        Show(QString::fromLatin1(Case.Argument));
        EXPECT_EQ(Ctl().Connections->currentText(), Case.Shown);
        EXPECT_EQ(Ctl().ConnectTo->currentText(), Case.Shown);
        EXPECT_EQ(Ctl().TermWin->ConnRef(), qstrcmp(Case.Shown, "FS1") == 0 ? Fs1 : Fs2);
        EXPECT_TRUE(Ctl().TermWin->hasFocus());
        // A server named but not attached is not attached by the start.
        EXPECT_EQ(Attached(), (QStringList{"FS1", "FS2"}));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    }
}

TEST_F(RconWindow, AChosenServerGetsTheConsoleModuleAndOnlyAnotherServerReconnects)
{
    Show("FS1");
    EXPECT_TRUE(ModuleLoaded(World, "FS1"));
    EXPECT_FALSE(ModuleLoaded(World, "FS2"));
    ASSERT_TRUE(Listed());

    // The same server again: its module is looked at, its screens stay.
    Form->SelectServer(QStringLiteral("fs1"));
    EXPECT_EQ(Ctl().ScrList->count(), 3);
    EXPECT_EQ(Ctl().TermWin->ConnRef(), Fs1);

    Form->SelectServer(QStringLiteral("FS2"));
    EXPECT_EQ(Ctl().TermWin->ConnRef(), Fs2);
    EXPECT_TRUE(ModuleLoaded(World, "FS2"));
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] {
            std::lock_guard Guard(Agent->Lock);
            return Agent->Opened.size() == 2;
        },
        10s));
    std::lock_guard Guard(Agent->Lock);
    EXPECT_EQ(Agent->Opened, (QList<nwc::ConnRef>{Fs1, Fs2}));
}

TEST_F(RconWindow, TheWindowKeepsAltF1F3AndF4AndTheServerGetsEveryOtherKey)
{
    Show("FS1");
    ASSERT_TRUE(Listed());
    QWidget *Terminal = Ctl().TermWin;
    const struct
    {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        std::vector<std::uint16_t> Sent;
        nw::TOrvekComboBox *Dropped; // the list the key drops down; none: the key stays
    } Cases[] = {
        {"F1", Qt::Key_F1, Qt::NoModifier, {0x3B00}, nullptr},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, {0x09}, nullptr},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {0x0D}, nullptr},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {0x1B}, nullptr},
        {"Left", Qt::Key_Left, Qt::NoModifier, {0x4B00}, nullptr},
        {"Alt+F2", Qt::Key_F2, Qt::AltModifier, {0x6900}, nullptr},
        {"Alt+F1", Qt::Key_F1, Qt::AltModifier, {}, Ctl().ScrList},
        {"Alt+F3", Qt::Key_F3, Qt::AltModifier, {}, Ctl().ConnectTo},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Terminal->setFocus();
        ASSERT_TRUE(Terminal->hasFocus());
        {
            std::lock_guard Guard(Agent->Lock);
            Agent->Keys.clear();
        }
        QTest::keyClick(Terminal, Qt::Key(Case.Key), Case.Modifiers);
        if (Case.Dropped) {
            EXPECT_TRUE(Case.Dropped->view()->isVisible());
            EXPECT_TRUE(Case.Dropped->view()->hasFocus());
            Case.Dropped->hidePopup();
            QApplication::processEvents();
            QApplication::setActiveWindow(Form.get());
            Terminal->setFocus();
        }
        EXPECT_TRUE(Terminal->hasFocus());
        // A key typed after it marks where the case's keys end.
        QTest::keyClick(Terminal, 'z');
        ASSERT_TRUE(nw::ServeHandOversUntil(
            [&] { return !Received().empty() && Received().back() == 'z'; }, 10s));
        std::vector<std::uint16_t> Sent = Received();
        Sent.pop_back();
        EXPECT_EQ(Sent, Case.Sent);
    }
    EXPECT_TRUE(HelpShown.isEmpty()) << "F1 is the server's";

    QTest::keyClick(Terminal, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Ctl().TermWin->Thread().PendingKeys(), 0u);
}

TEST_F(RconWindow, TheScreenListShowsTheServersScreensAndStepsRound)
{
    {
        std::lock_guard Guard(Agent->Lock);
        Agent->Active = 1;
    }
    Show("FS1");
    ASSERT_TRUE(Listed());
    nw::TOrvekComboBox &List = *Ctl().ScrList;
    EXPECT_EQ(List.itemText(0), "System Console");
    EXPECT_EQ(List.itemText(2), "Logger");
    EXPECT_EQ(List.currentIndex(), 1);
    EXPECT_EQ(MarkedScreen(List), 1);
    EXPECT_EQ(Form->windowTitle(), "FS1 - Monitor");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "FS1 - Monitor");
    EXPECT_TRUE(Ctl().spbLeft->isEnabled());

    const auto Polled = [&](int Screen) {
        return nw::ServeHandOversUntil(
            [&] {
                std::lock_guard Guard(Agent->Lock);
                return Agent->LastScreen == Screen;
            },
            10s);
    };
    const struct
    {
        QToolButton *Button;
        int Shown;
        const char *Caption;
    } Steps[] = {
        {Ctl().spbRight, 2, "FS1 - Logger"},
        {Ctl().spbRight, 0, "FS1 - System Console"},
        {Ctl().spbLeft, 2, "FS1 - Logger"},
        {Ctl().spbLeft, 1, "FS1 - Monitor"},
    };
    for (const auto &Step : Steps) {
        Step.Button->click();
        EXPECT_EQ(List.currentIndex(), Step.Shown);
        EXPECT_EQ(Form->windowTitle(), Step.Caption);
        EXPECT_TRUE(Polled(Step.Shown)) << Step.Caption;
    }

    // Synchronized, the window follows the server to its new active screen.
    {
        std::lock_guard Guard(Agent->Lock);
        Agent->Statuses.push_back(RC_ActiveKnown | 2);
    }
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return List.currentIndex() == 2; }, 10s));
    EXPECT_EQ(MarkedScreen(List), 2);
    EXPECT_TRUE(Polled(2));

    // Not synchronized, nor making the viewed screen active, only the mark moves.
    Ctl().pm_Synchronize->trigger();
    Ctl().pm_AutoActivate->trigger();
    ASSERT_FALSE(Ctl().TermWin->AutoActivate());
    {
        std::lock_guard Guard(Agent->Lock);
        Agent->Statuses.push_back(RC_ActiveKnown | 0);
    }
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return MarkedScreen(List) == 0; }, 10s));
    EXPECT_EQ(List.currentIndex(), 2);
}

TEST_F(RconWindow, StoredOptionsComeBackAndAreKeptWhenTheWindowCloses)
{
    QFont Large = TWCrt::DefaultFont();
    Large.setPixelSize(20);
    {
        platform::FormState State(QStringLiteral("Remote Console"));
        State.writeBool(QStringLiteral("pm_Synchronize.Checked"), true);
        State.writeBool(QStringLiteral("pm_AutoActivate.Checked"), false);
        State.writeString(QStringLiteral("TermWin.Font"), Large.toString());
    }
    Show("FS1");
    EXPECT_TRUE(Ctl().pm_Synchronize->isChecked());
    EXPECT_TRUE(Ctl().pm_AutoActivate->isChecked());
    EXPECT_FALSE(Ctl().pm_AutoActivate->isEnabled());
    EXPECT_TRUE(Ctl().TermWin->AutoActivate());
    EXPECT_EQ(Ctl().TermWin->font().pixelSize(), 20);
    // The window grows with the screen's font.
    EXPECT_TRUE(Form->rect().contains(Ctl().TermWin->geometry()));
    EXPECT_EQ(Form->size(), Form->sizeHint());

    Ctl().pm_Synchronize->trigger();
    EXPECT_TRUE(Ctl().pm_AutoActivate->isEnabled());
    Ctl().pm_AutoActivate->trigger();
    EXPECT_FALSE(Ctl().TermWin->AutoActivate());
    Form->close();
    platform::FormState State(QStringLiteral("Remote Console"));
    EXPECT_FALSE(State.readBool(QStringLiteral("pm_Synchronize.Checked"), true));
    EXPECT_FALSE(State.readBool(QStringLiteral("pm_AutoActivate.Checked"), true));
    EXPECT_EQ(State.readString(QStringLiteral("TermWin.Font")), Large.toString());
}

TEST_F(RconWindow, TheTreeMenuListsTheKnownTreesAndTheAttachedOnes)
{
    World.tree("ACME", "O=ACME").server("AC1", 5, 0, "ACME", "O=ACME");
    Show("FS1");
    Q_EMIT Ctl().NDSTreePopUp->aboutToShow();
    QStringList Captions;
    for (QAction *Item : Ctl().NDSTreePopUp->actions()) {
        Captions.append(Item->text());
        EXPECT_EQ(Item->toolTip(), Item->text());
    }
    EXPECT_EQ(Captions, (QStringList{"ACME", "ORVEK"}));
    Ctl().NDSTreePopUp->actions().front()->trigger();
    EXPECT_EQ(Form->ShownServerTree(), "ACME");
}

TEST_F(RconWindow, ATypedServerIsAttachedAndShownAndOneThatCannotBeIsReported)
{
    Show("FS1");
    nw::TOrvekComboBox &Box = *Ctl().ConnectTo;
    Box.setFocus();
    Box.setEditText(QStringLiteral("fs3"));
    QTest::keyClick(Box.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Ctl().Connections->currentText(), "FS3");
    EXPECT_EQ(Box.currentText(), "FS3");
    EXPECT_EQ(Attached(), (QStringList{"FS1", "FS2", "FS3"}));
    EXPECT_NE(Ctl().TermWin->ConnRef(), Fs1);
    EXPECT_TRUE(ModuleLoaded(World, "FS3"));
    EXPECT_GE(Box.findText(QStringLiteral("FS3")), 0) << "kept in the history";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();

    Box.setFocus();
    Box.setEditText(QStringLiteral("NOSUCH"));
    QTest::keyClick(Box.lineEdit(), Qt::Key_Return);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can't connect to server: NOSUCH")) << Boxes[0].toStdString();
    EXPECT_TRUE(Box.currentText().isEmpty());
    EXPECT_EQ(Ctl().Connections->currentText(), "FS3");
}

TEST_F(RconWindow, AnotherWindowStartsOnTheSameServerWithTheOptionsOfThisOne)
{
    Show("FS1");
    Ctl().pm_Synchronize->trigger();
    Ctl().pm_OpenAnother->trigger();
    ASSERT_EQ(Launcher->Started.size(), 1u);
    EXPECT_EQ(Launcher->Started[0].Program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(Launcher->Started[0].Arguments, QStringList{"FS1"});
    EXPECT_FALSE(platform::FormState(QStringLiteral("Remote Console"))
                     .readBool(QStringLiteral("pm_Synchronize.Checked"), true));

    Ctl().sbp_Help->click();
    EXPECT_EQ(HelpShown, QList<int>{TRConForm::HelpContext});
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
