// The remote console against the lab's agent, end to end: the control connects to FS1, lists
// its screens and shows the System Console with its prompt; a command typed into it is carried
// out by the server (a module loaded, seen through the client's module list), whose new screen
// the control lists and shows when chosen. The agent's process as the library speaks to it,
// against an agent of the test's own: what the server's answer of its active screen comes to.
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uServ.h"
#include "nwclient/Bytes.h"
#include "rconsole/RCon.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>
#include <mutex>

using namespace rconsole;
using namespace std::chrono_literals;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

struct TConsoleWorld
{
    TConsoleWorld()
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw").server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5RC.NLM")
            .loadModule("FS1", "ZP5RC.NLM")
            .moduleFile("FS1", "CONLOG.NLM");
        ref = world.login("FS1", Admin, "pw");
    }
    ~TConsoleWorld() { nw::ClearNCPExtensionCache(); }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    nw::ScopedSet privileges{nw::SetConsolePrivileges, true};
    nwc::ConnRef ref = 0;
};

QString RowText(const TRCon &Con, int Row)
{
    QString text;
    for (std::uint16_t cell : Con.Grid().RowCells(Row).first(80))
        text += QChar(CellChar(cell) == 0 ? ' ' : CellChar(cell));
    return text.trimmed();
}

QString ScreenText(const TRCon &Con)
{
    QStringList rows;
    for (int row = 1; row <= 25; ++row)
        rows << RowText(Con, row);
    return rows.join(u'\n');
}

QStringList Names(const TRCon &Con)
{
    QStringList names;
    for (const TScreenName &screen : Con.ScreenNames())
        names << QString::fromLatin1(screen.Name);
    return names;
}

bool ModuleLoaded(nwc::ConnRef Ref, const QByteArray &Name)
{
    QList<QPair<QByteArray, std::uint32_t>> modules;
    nw::GetLoadedModuleNames(Ref, modules);
    for (const auto &module : std::as_const(modules)) {
        if (module.first.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TEST(RConLab, ATypedCommandRunsOnTheServerAndItsScreenIsShown)
{
    TConsoleWorld w;
    TRCon con;
    con.SetAutoActivate(true);
    con.SetConnection(w.ref);
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] { return !con.ScreenNames().isEmpty() && ScreenText(con).contains("FS1:"); }, 20s))
        << ScreenText(con).toStdString();
    EXPECT_EQ(Names(con).value(0), "System Console");
    EXPECT_FALSE(Names(con).contains("Logger Screen"));
    EXPECT_EQ(con.SelectedScreen(), 0);

    // Keys go out one a request, five waiting at most: type as fast as they leave.
    for (const char ch : QByteArray("LOAD CONLOG\r")) {
        ASSERT_TRUE(nw::ServeHandOversUntil(
            [&] { return con.Thread().PendingKeys() < TRConThread::MaxKeys; }, 20s));
        con.SendKey(std::uint8_t(ch));
    }
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return ModuleLoaded(w.ref, "CONLOG.NLM"); }, 20s))
        << ScreenText(con).toStdString();
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return Names(con).contains("Logger Screen"); }, 20s));
    EXPECT_TRUE(ScreenText(con).contains("LOAD CONLOG") || ScreenText(con).contains("CONLOG"))
        << ScreenText(con).toStdString();

    const int logger = int(Names(con).indexOf("Logger Screen"));
    con.SelectScreen(logger);
    ASSERT_TRUE(nw::ServeHandOversUntil(
        [&] { return con.Thread().CurrentScreen() == logger && con.ActiveScreen() == logger; },
        20s));
    // The logger shows the console's lines, each after the time it was shown.
    EXPECT_TRUE(ScreenText(con).contains(
        QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d  Loading module CONLOG.NLM"))))
        << ScreenText(con).toStdString();
}

// FS1 with an agent of the test's own on the remote console's extension: it opens process 7,
// names three screens and answers the active screen as the test sets it; it writes down the
// sub-calls it gets. The agent is called from whichever thread asks.
struct TScriptedConsole
{
    TScriptedConsole()
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw").server("FS1", 5, 0, "ORVEK");
        world.extension("FS1", RC_Extension, 3, 0, 1,
                        [this](const lab::server::RequestContext &, const QByteArray &frame,
                               QByteArray &reply) -> nwc::Completion {
                            std::lock_guard guard(lock);
                            nwc::ByteReader in(frame);
                            const std::uint8_t kind = in.u8();
                            if (kind == nw::RPOpenFrame) {
                                reply = nwc::ByteWriter().i32(7).data();
                                return nwc::cc::Success;
                            }
                            if (kind != nw::RPCallFrame) {
                                reply = QByteArray(4, '\0');
                                return nwc::cc::Success;
                            }
                            in.i32();
                            const std::uint32_t call = in.u32();
                            calls.append(call);
                            if (call == RC_GetActive) {
                                reply = active;
                                return activeAnswer;
                            }
                            if (call == RC_GetScreenName) {
                                const std::uint32_t index = in.u32();
                                if (index >= 3)
                                    return nwc::cc::NoMoreOrHardware;
                                reply = "Screen " + QByteArray::number(index);
                                reply.append(QByteArray(RC_NameSize - reply.size(), '\0'));
                                return nwc::cc::Success;
                            }
                            return nwc::cc::Success;
                        });
        ref = world.login("FS1", Admin, "pw");
        nw::ClearNCPExtensionCache();
    }
    ~TScriptedConsole() { nw::ClearNCPExtensionCache(); }

    QList<std::uint32_t> Calls()
    {
        std::lock_guard guard(lock);
        return calls;
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    nw::ScopedSet privileges{nw::SetConsolePrivileges, true};
    nwc::ConnRef ref = 0;
    std::mutex lock; // guards what follows
    QByteArray active;
    nwc::Completion activeAnswer = nwc::cc::Success;
    QList<std::uint32_t> calls;
};

// The server's active screen as the agent answers it: an index the status word can carry, or no
// screen at all (-1, or more than 13 bits hold); a request that fails, or a reply too short to
// read, counts as screen 0.
TEST(RConProcess, TheActiveScreenIsAnIndexNoneOrZeroForAFailure)
{
    TScriptedConsole w;
    const auto Le32 = [](std::uint32_t value) { return nwc::ByteWriter().u32(value).data(); };
    const struct
    {
        const char *name;
        QByteArray reply;
        nwc::Completion answer;
        int expected;
    } cases[] = {
        {"screen 2", Le32(2), 0, 2},
        {"the highest index", Le32(RC_ActiveMask), 0, int(RC_ActiveMask)},
        {"past the highest index", Le32(RC_ActiveMask + 1), 0, -1},
        {"none", Le32(0xFFFFFFFF), 0, -1},
        {"a refusal", Le32(2), nwc::cc::NoMoreOrHardware, 0},
        {"a short reply", QByteArray(2, '\2'), 0, 0},
    };
    TRConProcess process(w.ref);
    ASSERT_TRUE(process.IsOpen());
    for (const auto &c : cases) {
        {
            std::lock_guard guard(w.lock);
            w.active = c.reply;
            w.activeAnswer = c.answer;
        }
        EXPECT_EQ(process.GetActiveScreen(), c.expected) << c.name;
    }
}

// A server that shows no screen as active has none polled: the names are listed and the user
// picks one.
TEST(RConProcess, NoActiveScreenMeansNoScreenIsPolled)
{
    TScriptedConsole w;
    w.active = nwc::ByteWriter().u32(0xFFFFFFFF).data();
    auto process = std::make_unique<TRConProcess>(w.ref);
    process->CloseProcess(); // the first round opens it, as after a change of server
    TRConThread thread(std::move(process));
    thread.SetOnDisplay([](QByteArray &, std::size_t) { return TScreenDecode::Ok; });
    thread.Cycle();
    thread.Cycle();
    EXPECT_EQ(thread.ScreenNames().size(), 3);
    EXPECT_EQ(thread.ActiveScreen(), -1);
    EXPECT_EQ(thread.CurrentScreen(), -1);
    EXPECT_FALSE(w.Calls().contains(RC_GetScreen));
}

} // namespace
