// The console extender's agent FESKO.NLM: the console lines it takes while loaded ("!play",
// "!encode", "!decode"), a script played at the console as its keyboard would type it, with
// its delays on the lab's clock, and a script that would start itself again.
#include "lab/agents/FeskoAgent.h"

#include "lab/db/Sqlite.h"
#include "lab/db/Store.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/Lab.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "nwclient/FeskoScript.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace {

using testsupport::LabWorld;

// Each test builds a fresh world with one server, FS1, puts script files in its SYS:SYSTEM and
// feeds console lines through a command file. The outcome is then judged from outside: by the
// modules loaded, the lines on the console, or the bytes left on disk. A test that wants the agent
// to act has to load FESKO.NLM before it calls Run.
struct FeskoWorld : LabWorld
{
    FeskoWorld()
    {
        tree("ORVEK", "O=ORVEK");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        dir("FS1", "SYS:SYSTEM");
        moduleFile("FS1", "FESKO.NLM");
        // MONITOR.NLM is made available but not loaded, so finding it loaded later shows that a
        // script's LOAD MONITOR was carried out.
        lab::server::ModuleHeader monitor;
        monitor.name = QStringLiteral("MONITOR.NLM");
        monitor.description = QStringLiteral("Monitor");
        module("FS1", QStringLiteral("MONITOR.NLM"), monitor);
    }
    void Script(const QString &Name, const QByteArray &Bytes)
    {
        file("FS1", QStringLiteral("SYS:SYSTEM\\") + Name, Bytes);
    }
    QByteArray Read(const QString &Name)
    {
        // Reads the volume's folder on disk directly; the marker for a file that does not open
        // keeps it distinct from an empty one.
        QFile f(QDir(volumeFolder("FS1", "SYS")).filePath(QStringLiteral("SYSTEM/") + Name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs console lines as the workstation's temporary command file does.
    void Run(const QByteArray &Lines)
    {
        // Every call overwrites the same command file. A failed ASSERT_EQ leaves only this
        // function, so the calling test still goes on.
        Script(QStringLiteral("KORD_TMP.NCF"), Lines);
        ASSERT_EQ(lab().runNcf(QStringLiteral("FS1"), QStringLiteral("KORD_TMP")),
                  nwc::cc::Success);
    }
    bool Loaded(const QString &Name)
    {
        for (const auto &m : lab().loadedModules(QStringLiteral("FS1")))
            if (m.fileName == Name)
                return true;
        return false;
    }
    QList<lab::server::console::ConsoleLine> Lines()
    {
        return lab().store().read([](lab::db::Database &db) {
            // The dereference relies on the constructor having made FS1.
            const auto server = lab::server::servers::find(db, QStringLiteral("FS1"));
            return lab::server::console::lastConsoleLines(db, *server, 1000);
        });
    }
    QStringList Texts()
    {
        QStringList texts;
        for (const auto &line : Lines())
            texts << line.text;
        return texts;
    }
};

TEST(FeskoAgent, PlaysAScriptAtTheConsoleWithItsDelaysOnTheLabClock)
{
    FeskoWorld w;
    w.loadModule("FS1", "FESKO.NLM");
    // Enter is given once on a line of its own and once right after the text; \90 is the delay
    // measured below.
    w.Script(QStringLiteral("START.ZSC"), "\\@System Console\r\n\r\nLOAD MONITOR\r\n\\Enter\r\n"
                                          "\\90\r\nVERSION\\Enter\r\n");
    // Taken before the run, because playing the script moves this clock.
    const QDateTime before = w.clock().now();
    w.Run("!play START.ZSC\r\n");
    EXPECT_TRUE(w.Loaded(QStringLiteral("MONITOR.NLM")));
    // The line typed after the delay shows at the time the delay brought the keys to.
    const auto lines = w.Lines();
    qsizetype typed = -1;
    // Without a break the last match wins; typed stays -1 if there is none, which the assertion
    // must catch before it is used as an index.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].text.contains(QStringLiteral("VERSION")))
            typed = i;
    ASSERT_NE(typed, -1) << w.Texts().join(u'|').toStdString();
    EXPECT_GE(before.secsTo(lines[typed].time), 90);
}

TEST(FeskoAgent, TakesItsLinesOnlyWhileLoaded)
{
    FeskoWorld w;
    w.Script(QStringLiteral("START.ZSC"), "LOAD MONITOR\r\n\\Enter\r\n");
    w.Run("!play START.ZSC\r\n");
    EXPECT_FALSE(w.Loaded(QStringLiteral("MONITOR.NLM")));
    // The line still reaches the console as text, and Run still expects success, though no agent
    // takes it.
    EXPECT_TRUE(w.Texts().contains(QStringLiteral("!play START.ZSC")));
}

TEST(FeskoAgent, EncodesAndDecodesScriptsAndPlaysEncodedOnes)
{
    FeskoWorld w;
    w.loadModule("FS1", "FESKO.NLM");
    const QByteArray script("LOAD MONITOR\r\n\\Enter\r\n");
    w.Script(QStringLiteral("S.ZSC"), script);
    w.Run("!encode SYS:SYSTEM\\S.ZSC\r\n");
    EXPECT_TRUE(nwc::fesko::isEncoded(w.Read(QStringLiteral("S.ZSC"))));
    w.Run("!encode SYS:SYSTEM\\S.ZSC\r\n"); // encoded already: as it was
    // A single decode gives back the original, so the second !encode added no further layer.
    EXPECT_EQ(nwc::fesko::decodeScript(w.Read(QStringLiteral("S.ZSC"))), script);
    // The file is still encoded at this point, so MONITOR.NLM being loaded shows that the encoded
    // form plays.
    w.Run("!play S.ZSC\r\n");
    EXPECT_TRUE(w.Loaded(QStringLiteral("MONITOR.NLM")));
    w.Run("!decode SYS:SYSTEM\\S.ZSC\r\n");
    EXPECT_EQ(w.Read(QStringLiteral("S.ZSC")), script);
}

TEST(FeskoAgent, TellsWhatItCannotDo)
{
    FeskoWorld w;
    w.loadModule("FS1", "FESKO.NLM");
    // A script that would play itself at the console plays once.
    w.Script(QStringLiteral("SELF.ZSC"),
             "!play SELF.ZSC\\Enter\r\n\\Up\r\n\\Nokey\r\n\\@Nowhere\r\n");
    // SELF.ZSC accounts for the first three messages below, the missing NONE.ZSC and the DATA:
    // path for one each.
    w.Run("!play SELF.ZSC\r\n!play NONE.ZSC\r\n!encode DATA:X.ZSC\r\n");
    const QStringList texts = w.Texts();
    for (const char *told :
         {"FESKO: a script is playing already", "FESKO: unknown key Nokey",
          "FESKO: there is no screen Nowhere", "FESKO: cannot open script NONE.ZSC",
          "FESKO: cannot open script DATA:X.ZSC"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(told)))
            << told << " in " << texts.join(u'|').toStdString();
}

} // namespace
