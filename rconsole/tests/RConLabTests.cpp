// The remote console against the lab's agent, end to end: the control connects to FS1, lists
// its screens and shows the System Console with its prompt; a command typed into it is carried
// out by the server (a module loaded, seen through the client's module list), whose new screen
// the control lists and shows when chosen.
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uServ.h"
#include "rconsole/RCon.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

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

} // namespace
