#pragma once
// What the remote console window's tests share: a lab world of three NDS servers behind the
// library, the server's side of the remote console as a script, a registry and a program folder
// of the test's own, the library's waits, boxes and help recorded, and the window itself.

#include "lab/agents/Rc3Agent.h"
#include "lab/agents/ScreenEncoder.h"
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
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rconsole::testing {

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
    QList<nwc::ConnRef> Opened;  // each process opened, by connection
    QList<nwc::ConnRef> Without; // connections to servers without the agent: no process opens
    int LastScreen = -1;
    int Requests = 0; // screen requests answered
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
        S->Open = S->Ref != 0 && !S->Without.contains(S->Ref);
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
        ++S->Requests;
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

// Row (from 1) of the terminal as text.
inline QString ScreenRow(const TWCrt &Terminal, int Row)
{
    QString Text;
    for (int Column = 1; Column <= Terminal.Columns(); ++Column)
        Text.append(QLatin1Char(char(CellChar(Terminal.Grid().Cell(Column, Row)))));
    return Text;
}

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
            .server("FS3", 5, 0, "ORVEK", "O=ORVEK")
            .container("ORVEK", "OU=SALES.O=ORVEK")
            .object("ORVEK", "CN=FS1.O=ORVEK", "NCP Server")
            .object("ORVEK", "CN=FS2.OU=SALES.O=ORVEK", "NCP Server")
            .object("ORVEK", "CN=FS3.O=ORVEK", "NCP Server");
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

    // The window, its terminal on the scripted agent or, with Through::LabAgent, on the agent's
    // process as the program has it.
    enum class Through { ScriptedAgent, LabAgent };
    TRConForm &Show(const QString &Argument = {}, Through Road = Through::ScriptedAgent)
    {
        std::unique_ptr<IRConTransport> Transport;
        if (Road == Through::ScriptedAgent)
            Transport = std::make_unique<TScriptedAgent>(Agent);
        Form = std::make_unique<TRConForm>(Argument, Launcher, std::move(Transport));
        Form->show();
        QApplication::setActiveWindow(Form.get());
        QApplication::processEvents();
        return *Form;
    }
    const TRConFormControls &Ctl() const { return Form->Controls(); }

    // FS1 as a server starts: its operating system and console logger loaded, MONITOR.NLM in
    // SYS:SYSTEM.
    void StartFs1()
    {
        for (const auto &[File, Description] :
             {std::pair{"SERVER.NLM", "NetWare Server Operating System"},
              std::pair{"CONLOG.NLM", "System Console Logger"},
              std::pair{"MONITOR.NLM", "NetWare Console Monitor"}}) {
            lab::server::ModuleHeader Header;
            Header.name = QLatin1String(File);
            Header.description = QLatin1String(Description);
            Header.majorVersion = 5;
            Header.minorVersion = 23;
            Header.date = QDate(1999, 9, 3);
            World.module("FS1", Header.name, Header);
        }
        World.loadAtConsole("FS1", "SERVER").loadAtConsole("FS1", "CONLOG");
    }
    // Whether the terminal shows Text on one of its rows, once the screen has come.
    bool Shows(const QString &Text)
    {
        const TRCon &Terminal = *Ctl().TermWin;
        return nw::ServeHandOversUntil(
            [&] {
                for (int Row = 1; Row <= Terminal.Rows(); ++Row)
                    if (ScreenRow(Terminal, Row).contains(Text))
                        return true;
                return false;
            },
            std::chrono::seconds(10));
    }
    // Types Line and Enter into the terminal as a person types, a key at a time: the terminal
    // holds no more than five keys that wait to be sent. False when a key was not sent.
    bool TypeLine(const char *Line)
    {
        TRCon &Terminal = *Ctl().TermWin;
        Terminal.setFocus();
        const auto Sent = [&] {
            return nw::ServeHandOversUntil([&] { return Terminal.Thread().PendingKeys() == 0; },
                                           std::chrono::seconds(10));
        };
        for (const char *Ch = Line; *Ch != '\0'; ++Ch) {
            QTest::keyClick(&Terminal, *Ch);
            if (!Sent())
                return false;
        }
        QTest::keyClick(&Terminal, Qt::Key_Return);
        return Sent();
    }
    // Chooses Options > Font and hands the dialog to Act once it is up (Act closes it). False
    // when no font dialog came.
    bool AnswerFontDialog(const std::function<void(QFontDialog &)> &Act)
    {
        bool Met = false;
        QTimer Watch;
        Watch.setInterval(10);
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            QWidget *Modal = QApplication::activeModalWidget();
            if (!Modal)
                return;
            Watch.stop();
            if (auto *Dialog = qobject_cast<QFontDialog *>(Modal)) {
                Met = true;
                Act(*Dialog);
            } else {
                Modal->close();
            }
        });
        Watch.start();
        Ctl().pm_Font->trigger();
        return Met;
    }
    // The screens listed, once the agent's names have reached the window.
    bool Listed(int Count = 3)
    {
        return nw::ServeHandOversUntil([&] { return Ctl().ScrList->count() == Count; },
                                       std::chrono::seconds(10));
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

inline bool ModuleLoaded(testsupport::LabWorld &World, const char *Server)
{
    for (const lab::server::modules::Module &M : World.moduleTable(QLatin1String(Server)))
        if (M.fileName == QLatin1String(lab::agents::Rc3FileName))
            return true;
    return false;
}

// The index of the marked screen of the list; -1 for none.
inline int MarkedScreen(const nw::TOrvekComboBox &List)
{
    for (int i = 0; i < List.count(); ++i)
        if (List.itemData(i, TRConForm::ActiveScreenRole).toBool())
            return i;
    return -1;
}

// FS1's System Console after its start, the prompt waiting.
inline QByteArray SystemConsolePacket()
{
    lab::agents::ScreenImage Image;
    Image.fill(std::uint16_t(' ' | 0x07 << 8));
    const char *Lines[] = {
        "FS1:mount all",
        "Mounting volume SYS",
        "Mounting volume DATA",
        "13-12-2026  9:12:04 am:    SERVER-5.0-4631",
        "     Volume DATA mounted: 1.9 GB free of 4 GB.",
        "FS1:load zp5cs",
        "Loading module ZP5CS.NLM",
        "  Orvek console services agent",
        "  Version 3.00",
        "FS1:load zp5rc",
        "Loading module ZP5RC.NLM",
        "  Orvek remote console agent",
        "  Version 3.00",
        "FS1:",
    };
    std::size_t Row = lab::agents::ScreenRows - std::size(Lines);
    for (const char *Line : Lines) {
        for (std::size_t Column = 0; Line[Column] != '\0'; ++Column)
            Image[Row * lab::agents::ScreenColumns + Column] =
                std::uint16_t(std::uint8_t(Line[Column]) | 0x07 << 8);
        ++Row;
    }
    lab::agents::ScreenEncoder Encoder;
    return Encoder.encode(Image, std::uint16_t(4 | 24 << 8), 0);
}

} // namespace rconsole::testing
