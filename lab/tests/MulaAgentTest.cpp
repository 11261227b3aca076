// The server's antivirus blocker and its agent MULA.NLM (ORVEK:MULA): the four requests of the
// blocker page, the state read from MULA.DAT at a load, written files checked by the state,
// the masks and the exceptions, the log and its stamp, and the reload of the parameter file.
#include "LabTestUtil.h"
#include "lab/server/Blocker.h"
#include "nwclient/Bytes.h"
#include "nwclient/MulaFile.h"
#include "nwclient/NcpExtensions.h"
#include "nwclient/WorkstationFiles.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

using namespace nwc::cc;
using labtest::OrvekServers;
namespace blocker = lab::server::blocker;
namespace mula = nwc::mula;

namespace {

// Builds the file with the library's own writer, so the agent reads the same format that the
// blocker page would save.
QByteArray paramsFile(int state, const QList<QByteArray> &masks,
                      const QList<QByteArray> &exceptions = {})
{
    mula::Params p;
    p.state = state;
    p.masks = masks;
    p.exceptions = exceptions;
    return mula::writeParams(p);
}

// FS1 with MULA.NLM and a MULA.DAT in SYS:SYSTEM, ADMIN logged in.
struct BlockerWorld : OrvekServers
{
    // Places the module and its parameter file but does not load the agent. A test calls load()
    // itself, and has to do so before it sends requests, because the extension is registered by
    // the load.
    explicit BlockerWorld(const QByteArray &params = paramsFile(0, {"*.EXE"}))
    {
        moduleFile("FS1", mula::AgentFileName);
        file("FS1", "SYS:SYSTEM\\MULA.DAT", params);
        conn = as(Admin);
    }

    void load() { loadAtConsole("FS1", "MULA"); }

    // Looks the extension up by name on each call because its id is good only while the agent is
    // loaded. When the lookup fails, that result is returned as it is, such as NoSuchExtension
    // after an unload. The default room of 4 bytes fits the stamp.
    nwc::Completion send(const QByteArray &request, QByteArray &reply, std::uint16_t room = 4)
    {
        nwc::NcpExtensionInfo info;
        const nwc::Completion rc = client().ncpExtensions().getExtensionInfoByName(
            conn, QByteArray(mula::AgentExtension), info);
        if (rc != Success)
            return rc;
        return client().ncpExtensions().request(conn, info.id, request, room, reply);
    }
    int state()
    {
        QByteArray reply;
        // The request is a single zero byte, so its length is given outright. The reply byte goes
        // through an unsigned type so that no value can be mistaken for -1, which stands for a
        // failed request.
        return send(QByteArray(1, '\0'), reply, 1) == Success && reply.size() == 1
                   ? int(std::uint8_t(reply[0]))
                   : -1;
    }
    void setState(std::uint8_t s)
    {
        QByteArray reply;
        // The state is appended as a char, so state 0 is sent as a real second byte. Written in a
        // literal, it would end the string. A failed assertion leaves this helper but not the test
        // that called it.
        ASSERT_EQ(send(QByteArray("\x01") + char(s), reply, 0), Success);
    }
    std::uint32_t stamp()
    {
        QByteArray reply;
        // A failed request gives 0, so a test that relies on the stamp checks that it is not 0.
        return send("\x02", reply) == Success ? nwc::ByteReader(reply).u32() : 0;
    }
    nwc::Completion write(const char *path, const QByteArray &contents)
    {
        return client().workstationFiles().writeFile(QString::fromLatin1(path), contents, false);
    }
    QByteArray onDisk(const char *path)
    {
        QFile f(volumeFolder("FS1", "SYS") + u'/' + QString::fromLatin1(path));
        // Reads the host's folder directly, past the client and the blocker. The marker keeps a
        // file that is not there apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList logLines()
    {
        const QByteArray log = onDisk("ETC/MULA.LOG");
        if (log == "<missing>")
            return {};
        // Each line ends in CR LF, so splitting leaves an empty piece at the end, which must not
        // count as a line.
        return QString::fromLatin1(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    nwc::ConnHandle conn = 0;
};

// The pattern has other bytes on both sides, so a check that looks only at the start of a file
// would miss it.
const QByteArray Infected = QByteArray("MZ...") + blocker::TestPattern + "...";

} // namespace

TEST(LabMulaAgent, AnswersItsFourRequestsAndStartsFromTheFilesState)
{
    BlockerWorld w(paramsFile(1, {"*.EXE"}));
    EXPECT_EQ(w.state(), -1) << "not loaded";
    w.load();
    EXPECT_EQ(w.state(), 1) << "the file's default state";
    w.setState(2);
    EXPECT_EQ(w.state(), 2);
    const std::uint32_t stamp = w.stamp();
    EXPECT_NE(stamp, 0u);

    QByteArray reply;
    // In order: no request code, an unknown code, a query with a byte too many, a set without a
    // state, a state above 2 and a reload with a byte too many. The explicit lengths keep the zero
    // bytes, which would otherwise end the string.
    for (const QByteArray &bad :
         {QByteArray(), QByteArray("\x04"), QByteArray("\x00\x00", 2), QByteArray("\x01"),
          QByteArray("\x01\x03"), QByteArray("\x03\x00", 2)})
        EXPECT_EQ(w.send(bad, reply), InvalidParameter) << bad.toHex().toStdString();
    EXPECT_EQ(w.state(), 2) << "a refused state changes nothing";

    // Unloaded, the state goes with the load; a new load starts from the file again.
    w.lab().unloadAtConsole("FS1", "MULA");
    EXPECT_EQ(w.send("\x02", reply), NoSuchExtension);
    w.load();
    // The file says 1 and the running state was 2, so 1 shows that setting the state did not write
    // it to the file.
    EXPECT_EQ(w.state(), 1);
}

// One write and its outcome. rc also decides what must be on disk: the contents on success, no
// file at all on a refusal.
struct WriteCase
{
    const char *name;
    std::uint8_t state;
    const char *path;
    QByteArray contents;
    nwc::Completion rc;
    bool logged;
};

TEST(LabMulaAgent, ChecksWrittenFilesByStateMaskAndException)
{
    const WriteCase cases[] = {
        {"disabled lets it through", 0, "\\\\FS1\\SYS\\SYSTEM\\A.EXE", Infected, Success, false},
        {"reporting logs and writes", 1, "\\\\FS1\\SYS\\SYSTEM\\A.EXE", Infected, Success, true},
        {"protecting logs and refuses", 2, "\\\\FS1\\SYS\\SYSTEM\\A.EXE", Infected,
         blocker::WriteRefused, true},
        {"the mask ignores case", 2, "\\\\FS1\\SYS\\SYSTEM\\a.exe", Infected, blocker::WriteRefused,
         true},
        {"a clean file", 2, "\\\\FS1\\SYS\\SYSTEM\\A.EXE", "MZ clean", Success, false},
        {"no protected mask matches", 2, "\\\\FS1\\SYS\\SYSTEM\\A.TXT", Infected, Success, false},
        {"a path mask", 2, "\\\\FS1\\SYS\\SYSTEM\\B.BIN", Infected, blocker::WriteRefused, true},
        {"an excepted file", 2, "\\\\FS1\\SYS\\SYSTEM\\OK.EXE", Infected, Success, false},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own world, so the log starts out empty and no file is left from the
        // case before. The state in the file is 0, and setState gives the one under test.
        BlockerWorld w(paramsFile(0, {"*.EXE", "SYS:SYSTEM\\*.BIN"}, {"SYS:SYSTEM\\OK.EXE"}));
        w.load();
        w.setState(c.state);
        const std::uint32_t before = w.stamp();
        EXPECT_EQ(w.write(c.path, c.contents), c.rc);
        // Splitting \\FS1\SYS\SYSTEM\A.EXE at the backslashes gives two empty parts, then FS1,
        // SYS, SYSTEM and A.EXE. From part 4 on that is SYSTEM\A.EXE, the path inside the volume's
        // folder.
        const QString file = QString::fromLatin1(c.path).section(u'\\', 4).replace(u'\\', u'/');
        EXPECT_EQ(w.onDisk(file.toLatin1().constData()),
                  c.rc == Success ? c.contents : QByteArray("<missing>"));
        EXPECT_EQ(w.logLines().size(), c.logged ? 1 : 0);
        // The stamp moves exactly when a line is logged, so a reader can poll it to learn of new
        // entries.
        EXPECT_EQ(w.stamp() != before, c.logged);
        // The log names the file as VOLUME:path.
        QString volumePath = QString::fromLatin1(c.path).section(u'\\', 3);
        // From part 3 on the path is SYS\SYSTEM\A.EXE. Turning its first backslash into a colon
        // gives SYS:SYSTEM\A.EXE.
        volumePath[volumePath.indexOf(u'\\')] = u':';
        if (c.logged) {
            EXPECT_TRUE(w.logLines().value(0).endsWith(volumePath, Qt::CaseInsensitive))
                << w.logLines().value(0).toStdString();
        }
    }
}

TEST(LabMulaAgent, ReloadsTheParameterFileOnRequestKeepingTheState)
{
    BlockerWorld w(paramsFile(0, {"*.COM"}));
    w.load();
    w.setState(2);
    EXPECT_EQ(w.write("\\\\FS1\\SYS\\SYSTEM\\A.EXE", Infected), Success) << "not yet protected";

    w.file("FS1", "SYS:SYSTEM\\MULA.DAT", paramsFile(0, {"*.COM", "*.EXE"}));
    EXPECT_EQ(w.write("\\\\FS1\\SYS\\SYSTEM\\B.EXE", Infected), Success)
        << "the agent holds what it read until told to reload";
    QByteArray reply;
    ASSERT_EQ(w.send("\x03", reply, 0), Success);
    // Both versions of the file say 0, so a 2 here can't have come from the reload.
    EXPECT_EQ(w.state(), 2) << "a reload keeps the running state";
    EXPECT_EQ(w.write("\\\\FS1\\SYS\\SYSTEM\\C.EXE", Infected), blocker::WriteRefused);
    // A.EXE and B.EXE were infected too but matched no mask the agent held at the time, so C.EXE
    // alone is logged.
    ASSERT_EQ(w.logLines().size(), 1);
    EXPECT_TRUE(w.logLines()[0].contains(QStringLiteral("SYS:SYSTEM\\C.EXE")))
        << w.logLines()[0].toStdString();
}

// A State line that is no number is skipped, not the end of the file: the masks after it hold.
TEST(LabMulaAgent, ABadStateLineKeepsTheMasksAfterIt)
{
    BlockerWorld w("; Default state\\n\r\nState=abc\r\n; Files protected\r\nInc=*.EXE\r\n");
    w.load();
    // The unreadable value counts as 0. The refusal below then proves that the Inc line after it
    // was read.
    EXPECT_EQ(w.state(), 0);
    w.setState(2);
    EXPECT_EQ(w.write("\\\\FS1\\SYS\\SYSTEM\\A.EXE", Infected), blocker::WriteRefused);
}
