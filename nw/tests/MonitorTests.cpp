/*
 * Runs the library's agent scans against a scripted agent on a lab server: a test sets the status
 * and page replies, starts a process or a listing, and checks both what came back and what was
 * asked. The fake agent records the requests that reach it through the server's extension, while
 * the client's own road to the connections ends in a table that counts its calls, so a test can
 * tell which road was taken. A scan is opened, polled until its status says done, fetched by page
 * or by index, and closed when its process object goes. Statuses and answers must be in place
 * before the listing or fetch that meets them.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "TableServerConnections.h"
#include "nw/LibraryOptions.h"
#include "nw/StationList.h"
#include "nw/ncpe.h"
#include "nw/rpMonitor.h"
#include "nw/uConnections.h"
#include "nw/uNWError.h"
#include "nw/uNameCache.h"
#include "nwclient/Bytes.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// The reply to a status call: the done flag, the number of entries so far, and a last field left
// at 0. The count bounds what a fetch asks for.
QByteArray Status(std::uint8_t done, std::int32_t count)
{
    return nwc::ByteWriter().u8(done).i32(count).i32(0).data();
}

// The eight bytes ahead of a page's rows: the index to ask for next and the number of rows.
// Nothing ties them to the rows that follow, which lets a test claim more than it sends.
QByteArray PageHeader(std::uint32_t next, std::uint32_t rows)
{
    return nwc::ByteWriter().u32(next).u32(rows).data();
}

// A row of 53 bytes. The byte counters have 48 bits and go out as the low 32 and then the high 16.
// The request count depends on the number, 1001 for connection 1, so that rows mixed up with one
// another show.
QByteArray InfoRow(std::uint32_t number, std::uint32_t objectId)
{
    nwc::ByteWriter w;
    w.u32(number).zeros(15).u32(objectId).u16(0x0100);
    w.u32(0x89ABCDEF).u16(0x0102); // bytes read: 0x0102'89ABCDEF
    w.u32(5).u16(0);               // bytes written
    w.u32(1000 + number).u16(3).zeros(2).u16(4).zeros(2).zeros(4);
    return w.data();
}

// The four bytes after the status appear in the listed line as 10.1.2 and the connection number;
// an object id of 0 makes the line read NOT LOGGED IN.
QByteArray LineRow(std::uint32_t number, std::uint8_t status, std::uint32_t objectId)
{
    nwc::ByteWriter w;
    w.u32(number).u8(status);
    w.u8(10).u8(1).u8(2).u8(std::uint8_t(number)).zeros(8).u8(11).u8(0);
    w.u32(objectId);
    return w.data();
}

// The agent's extension ORVEK:CS3 on FS1, answered by the test: opens are recorded and get
// process 7, status calls get the statuses in turn (then the last one for ever), every other
// sub-call goes to answer. Past callGuard calls every call fails, so a fetch that would not end
// ends there.
struct FakeScanAgent
{
    QList<QByteArray> opens; // procedure code and parameters
    int closes = 0;
    QList<std::pair<std::uint32_t, QByteArray>> calls;
    // Must hold at least one status, since Serve reads the last one without removing it.
    QList<QByteArray> statuses{Status(1, 0)};
    std::function<nwc::Completion(std::uint32_t subCode, const QByteArray &data, QByteArray &reply)>
        answer;
    // Anything but 0 refuses the open, which is recorded all the same but gets no process number.
    nwc::Completion openResult = 0;
    // Status calls count towards it as well, opens and closes do not; clearing calls starts the
    // count afresh.
    int callGuard = 200;

    nwc::Completion Serve(const QByteArray &request, QByteArray &reply)
    {
        nwc::ByteReader r(request);
        switch (r.u8()) {
        case RPOpenFrame:
            opens.append(r.rest());
            if (openResult != 0)
                return openResult;
            reply = nwc::ByteWriter().i32(7).data();
            return 0;
        case RPCloseFrame:
            ++closes;
            reply = QByteArray(4, '\0');
            return 0;
        default: {
            // Read just to move past the four bytes ahead of the sub-code.
            r.i32();
            const std::uint32_t subCode = r.u32();
            const QByteArray data = r.rest();
            // Recorded before the guard and the answer, so that refused calls are seen by StartsOf
            // too.
            calls.append({subCode, data});
            if (calls.size() > callGuard)
                return nwc::cc::IoError;
            if (subCode == ScanStatusSubCall) {
                // With one status left it is repeated, so a scan that has reported done stays done
                // however often it is asked.
                reply = statuses.size() > 1 ? statuses.takeFirst() : statuses.first();
                return 0;
            }
            return answer ? answer(subCode, data, reply) : nwc::cc::IoError;
        }
        }
    }

    // A fetch's data begins with the index it asks for, of a page or of a single entry. In the
    // order asked, these show both the size of the steps and the place where a fetch gave up.
    QList<std::uint32_t> StartsOf(std::uint32_t subCode) const
    {
        QList<std::uint32_t> starts;
        for (const auto &[code, data] : calls) {
            if (code == subCode)
                starts.append(nwc::ByteReader(data).u32());
        }
        return starts;
    }
};

class MonitorTest : public LibraryTest
{
protected:
    MonitorTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // The handler refers to the fixture's agent, so a test can change statuses and answers
        // after the extension is in place.
        world.extension("FS1", "ORVEK:CS3", 1, 0, 0,
                        [this](const lab::server::RequestContext &, const QByteArray &request,
                               QByteArray &reply) { return agent.Serve(request, reply); });
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        bobId = world.idOn("FS1", "CN=BOB.O=ORVEK");
        // From here on the library's own connection calls are answered and counted by the table,
        // not by the lab server.
        stand.serverConnectionsFacet = &table;
        // An extension found on an earlier test's FS1 must not be taken for this one's.
        ClearNCPExtensionCache();
        ClearNameCache();
    }
    ~MonitorTest() override
    {
        ClearNCPExtensionCache();
        ClearNameCache();
    }

    // Rows from..count-1 of a scan of count connections, page by page as asked.
    void AnswerRows(std::uint32_t count, std::uint32_t subCode,
                    const std::function<QByteArray(std::uint32_t)> &row)
    {
        agent.statuses = {Status(1, std::int32_t(count))};
        // Captured by value: the row function handed in is a temporary of the caller and is gone
        // by the time the agent answers.
        agent.answer = [=](std::uint32_t sub, const QByteArray &data, QByteArray &reply) {
            if (sub != subCode)
                return nwc::Completion(nwc::cc::IoError);
            nwc::ByteReader r(data);
            const std::uint32_t start = r.u32();
            const std::uint32_t size = r.u32();
            // Cuts the last page to what is left: of 45 rows, start 40 and size 20 give 5 rows and
            // the next index 45. The start must not lie beyond the count, as the difference is
            // unsigned.
            const std::uint32_t rows = std::min(size, count - start);
            reply = PageHeader(start + rows, rows);
            for (std::uint32_t i = start; i < start + rows; ++i)
                reply += row(i);
            return nwc::Completion(0);
        };
    }

    FakeScanAgent agent;
    nwc::ConnRef fs1 = 0;
    nwc::ObjectId bobId = 0;
    TableServerConnections table;
    StandInClient stand{world.client(), 1 << 20};
    // Declared after stand, and stand after table, because members go in reverse order: the
    // earlier client interface is back before stand goes, and stand goes before the table it
    // points to.
    ClientInterfaceScope standScope{stand};

private:
    ScopedSet restoreScanActive{SetRP_ScanActive, true};
    ScopedSet restoreScanOpen{SetRP_ScanOpen, true};
    ScopedSet restoreAddresses{SetShowAddresses, true};
};

} // namespace

// With the options off nothing reaches the agent; texts of 500 characters or more together do
// not open; what an open sends, byte for byte.
TEST_F(MonitorTest, OpensAndTheirParameters)
{
    {
        ScopedSet off{SetRP_ScanOpen, false};
        TScanOpenFilesProcess files(fs1, "SYS:", QStringLiteral("*.*"), true, true);
        EXPECT_FALSE(files.IsOpen());
    }
    {
        ScopedSet off{SetRP_ScanActive, false};
        TScanActiveConnsProcess conns(fs1, QString(), true, &NameCache());
        EXPECT_FALSE(conns.IsOpen());
    }
    EXPECT_TRUE(agent.opens.isEmpty());

    // 300 and 200 characters reach the limit of 500 and are refused; 299 and 200 below stay one
    // short of it. The scan of connections reaches the limit with its filter alone.
    const QByteArray dir300(300, 'D');
    const QString masks200(200, u'M');
    EXPECT_FALSE(TScanOpenFilesProcess(fs1, dir300, masks200, false, false).IsOpen());
    EXPECT_FALSE(TScanActiveConnsProcess(fs1, QString(500, u'F'), false, nullptr).IsOpen());
    EXPECT_TRUE(agent.opens.isEmpty());

    const QByteArray dir299(299, 'D');
    // The process is a temporary, so its close goes out at the end of this statement.
    EXPECT_TRUE(TScanOpenFilesProcess(fs1, dir299, masks200, true, false).IsOpen());
    ASSERT_EQ(agent.opens.size(), 1);
    const QByteArray params = agent.opens.at(0).mid(4);
    EXPECT_EQ(nwc::ByteReader(agent.opens.at(0)).u32(), ProcScanOpenFiles);
    // The 14 bytes besides the texts are two flags, a two-byte length for each text and eight
    // zeros. The procedure code was cut off by mid(4).
    EXPECT_EQ(params.size(), 299 + 200 + 14);
    EXPECT_EQ(
        params,
        nwc::ByteWriter().u8(1).u8(0).text16(dir299).text16(QByteArray(200, 'M')).zeros(8).data());

    {
        ScopedSet context{SetNameContext, QByteArray("O=ORVEK")};
        EXPECT_TRUE(TScanActiveConnsProcess(fs1, QStringLiteral("B*"), true, nullptr).IsOpen());
    }
    ASSERT_EQ(agent.opens.size(), 2);
    EXPECT_EQ(agent.opens.at(1), nwc::ByteWriter()
                                     .u32(ProcScanActiveConns)
                                     .u8(1)
                                     .text16("B*")
                                     .text16("O=ORVEK")
                                     .u8(0)
                                     .data());
    // One close for each open that succeeded; a process that did not open sends none.
    EXPECT_EQ(agent.closes, 2);
}

// 45 connections come in pages of 20, 20 and 5 rows; every field of a row is read; nobody
// logged in reads "NOT LOGGED IN".
TEST_F(MonitorTest, ConnectionRowsInPages)
{
    AnswerRows(45, ScanConnRowsSubCall,
               [&](std::uint32_t i) { return InfoRow(i + 1, i % 2 == 0 ? bobId : 0); });
    TScanActiveConnsProcess process(fs1, QString(), false, &NameCache());
    ASSERT_TRUE(process.IsOpen());
    QList<TConnInfoRec> rows;
    process.GetConnections(rows);
    // The third page gives 45 as its next index, which is the count, so there is no fourth
    // request.
    EXPECT_EQ(agent.StartsOf(ScanConnRowsSubCall), (QList<std::uint32_t>{0, 20, 40}));
    ASSERT_EQ(rows.size(), 45);
    const TConnInfoRec &first = rows.at(0);
    EXPECT_EQ(first.ConnNumber, 1u);
    EXPECT_EQ(first.ObjectId, bobId);
    EXPECT_EQ(first.ObjectType, 0x0100);
    // The high part 0x0102 stands 32 bits above the low part 0x89ABCDEF.
    EXPECT_EQ(first.BytesRead, 0x010289ABCDEFull);
    EXPECT_EQ(first.BytesWritten, 5u);
    EXPECT_EQ(first.Requests, 1001u);
    EXPECT_EQ(first.InactiveMinutes, 3);
    EXPECT_EQ(first.OpenFiles, 4);
    EXPECT_EQ(first.UserName, QStringLiteral("BOB.ORVEK"));
    EXPECT_EQ(rows.at(1).UserName, QStringLiteral("NOT LOGGED IN"));
    EXPECT_EQ(rows.at(44).ConnNumber, 45u);
}

// Pages the agent gets wrong: more rows claimed than asked for or than the reply holds, a next
// index that does not move on. What is really there is kept, and the fetch ends; short of the
// count it is no whole list.
TEST_F(MonitorTest, PagesThatClaimMoreThanTheyHoldOrDoNotMoveOn)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray(std::uint32_t start)> page;
        int rows;
        QList<std::uint32_t> starts;
        bool failed;
    };
    const auto rows = [](std::uint32_t start, std::uint32_t n) -> QByteArray {
        QByteArray r;
        for (std::uint32_t i = 0; i < n; ++i)
            r += InfoRow(start + i, 0);
        return r;
    };
    // To be whole, a fetch needs both its index and its rows to reach the count of 40. With 3 rows
    // a page the index goes 0, 20, 40, but 6 rows are too few. A claim of 500 is cut to the 20
    // asked for, and two such pages are whole. A page without rows ends the fetch although its
    // index moves on, and 7 bytes are too short for the header of 8.
    const Case cases[] = {
        {"claims 20, holds 3",
         [&](std::uint32_t s) -> QByteArray { return PageHeader(s + 20, 20) + rows(s, 3); },
         6,
         {0, 20},
         true},
        {"claims 500",
         [&](std::uint32_t s) -> QByteArray { return PageHeader(s + 20, 500) + rows(s, 20); },
         40,
         {0, 20},
         false},
        {"half a row",
         [&](std::uint32_t s) -> QByteArray {
             // One full row and 20 of the next one's 53 bytes: the cut row is dropped, so 20 pages
             // in steps of 2 bring 20 rows instead of 40.
             return PageHeader(s + 2, 2) + rows(s, 1) + InfoRow(0, 0).left(20);
         },
         20,
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38},
         true},
        {"same page again",
         [&](std::uint32_t) -> QByteArray { return PageHeader(0, 20) + rows(0, 20); },
         20,
         {0},
         true},
        {"back to the start",
         [&](std::uint32_t s) -> QByteArray {
             // The second page points back to 0. Its rows are kept, which makes 40, and still the
             // fetch fails, because the index did not reach the end.
             return PageHeader(s == 0 ? 20 : 0, 20) + rows(s, 20);
         },
         40,
         {0, 20},
         true},
        {"no rows",
         [&](std::uint32_t s) -> QByteArray { return PageHeader(s + 1, 0); },
         0,
         {0},
         true},
        {"shorter than its counts",
         [&](std::uint32_t) { return QByteArray(7, '\0'); },
         0,
         {0},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        agent.calls.clear();
        agent.statuses = {Status(1, 40)};
        agent.answer = [&](std::uint32_t, const QByteArray &data, QByteArray &reply) {
            reply = c.page(nwc::ByteReader(data).u32());
            return nwc::Completion(0);
        };
        TScanActiveConnsProcess process(fs1, QString(), false, &NameCache());
        QList<TConnInfoRec> got;
        EXPECT_EQ(process.GetConnections(got), !c.failed);
        EXPECT_EQ(got.size(), c.rows);
        EXPECT_EQ(agent.StartsOf(ScanConnRowsSubCall), c.starts);
        // No call returns an error in these cases: the code comes from the library's own check of
        // the pages.
        EXPECT_EQ(process.LastError() != 0, c.failed);
    }
}

// User names come as ids of pages of sub-call 7 named through the cache, or, from an agent
// whose first page says next index 0, by index from sub-call 2.
TEST_F(MonitorTest, UserNames)
{
    const nwc::ObjectId admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
    agent.statuses = {Status(1, 3)};
    agent.answer = [&](std::uint32_t sub, const QByteArray &, QByteArray &reply) {
        if (sub != ScanUserIdsSubCall)
            return nwc::Completion(nwc::cc::IoError);
        // The id without a name stands between two that have one, so it must go from both lists,
        // or names and ids would no longer pair up.
        reply = PageHeader(3, 3) + nwc::ByteWriter().u32(bobId).u32(0x7777777).u32(admin).data();
        return nwc::Completion(0);
    };
    QStringList names;
    QList<std::uint32_t> ids;
    TScanActiveConnsProcess(fs1, QString(), false, &NameCache()).GetUserNames(names, ids);
    EXPECT_EQ(names, (QStringList{"BOB.ORVEK", "ADMIN.ORVEK"})); // an id without a name is left out
    EXPECT_EQ(ids, (QList<std::uint32_t>{bobId, admin}));

    agent.calls.clear();
    agent.answer = [&](std::uint32_t sub, const QByteArray &data, QByteArray &reply) {
        if (sub == ScanUserIdsSubCall) {
            reply = PageHeader(0, 0);
            return nwc::Completion(0);
        }
        const std::uint32_t index = nwc::ByteReader(data).u32();
        if (sub != ScanUserNameSubCall || index >= 2)
            return nwc::Completion(nwc::cc::IoError);
        // Id and name arrive together here, so 100 and 101 need no entry in the name cache.
        reply = nwc::ByteWriter().u32(100 + index).zeroTerminated(index ? "ZED" : "AMY").data();
        return nwc::Completion(0);
    };
    names.clear();
    ids.clear();
    TScanActiveConnsProcess(fs1, QString(), false, &NameCache()).GetUserNames(names, ids);
    EXPECT_EQ(names, (QStringList{"AMY", "ZED"})); // the third index fails: kept what came
    EXPECT_EQ(ids, (QList<std::uint32_t>{100, 101}));
    EXPECT_EQ(agent.StartsOf(ScanUserIdsSubCall), QList<std::uint32_t>{0});
    // Three requests for two names: the count is 3, and the refused index 2 is recorded too.
    EXPECT_EQ(agent.StartsOf(ScanUserNameSubCall), (QList<std::uint32_t>{0, 1, 2}));
}

// The listings on the agent's road: polled every 250 ms until done, lines with the marker the
// status byte gives, nothing asked of the client.
TEST_F(MonitorTest, ListingThroughTheAgent)
{
    AnswerRows(3, ScanConnLinesSubCall, [&](std::uint32_t i) {
        // Status 0 gives marker 1, while 1 and 0x81 both give marker 0.
        const std::uint8_t status[] = {0, 1, 0x81};
        return LineRow(i + 1, status[i], i == 1 ? 0 : bobId);
    });
    // Has to come after AnswerRows, which sets a single done status. The two that are not done
    // cost one sleep each; the third ends the polling with the count of 3.
    agent.statuses = {Status(0, 1), Status(0, 2), Status(1, 3)};
    TConnLines lines;
    ListConnections(world.handle(fs1), lines);
    QStringList texts;
    QList<int> markers;
    for (const TConnLine &line : lines) {
        texts.append(line.Text);
        markers.append(line.Marker);
    }
    EXPECT_EQ(texts, (QStringList{"  1: BOB.ORVEK - 10.1.2.1 ", "  2: NOT LOGGED IN - 10.1.2.2 ",
                                  "  3: BOB.ORVEK - 10.1.2.3 "}));
    EXPECT_EQ(markers, (QList<int>{1, 0, 0}));
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250),
                                                              std::chrono::milliseconds(250)}));
    EXPECT_EQ(table.informationCalls, 0);
    EXPECT_EQ(agent.closes, 1);
}

// A stop ends the polling, and nothing is fetched: the listing is a stopped one; a TNWException
// while polling fails the listing, the list holding what it held, without the client's road; a
// process that does not open sends the listing the client's way.
TEST_F(MonitorTest, StopsFailuresAndFallingBack)
{
    AnswerRows(2, ScanUserIdsSubCall,
               [&](std::uint32_t) { return nwc::ByteWriter().u32(bobId).data(); });
    // The scan never reports done, so it is the stop that ends the polling. Two rows stand ready,
    // and an empty list shows that they were not fetched.
    agent.statuses = {Status(0, 2)};
    std::atomic<bool> stop{true};
    TNamedObjects users;
    EXPECT_EQ(ListLoggedInUsers(world.handle(fs1), users, false, &stop), TWalkResult::Stopped());
    EXPECT_TRUE(users.isEmpty());
    EXPECT_TRUE(agent.StartsOf(ScanUserIdsSubCall).isEmpty());
    // The stop is looked at before the first wait.
    EXPECT_TRUE(sleeps.empty());

    // An entry from before shows that a failed listing leaves the list alone, neither emptied nor
    // partly filled.
    users = {{QStringLiteral("EARLIER"), 1}};
    agent.calls.clear();
    {
        // The status is still not done, so the listing has to wait, and its first wait raises. The
        // recording sleeper is back at the end of the block.
        ScopedSet failingSleep{SetSleeper, [](std::chrono::milliseconds) {
                                   throw TNWException(QStringLiteral("lost"), 0x88FF);
                               }};
        EXPECT_EQ(ListLoggedInUsers(world.handle(fs1), users, false), TWalkResult::Failed(0x88FF));
    }
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.at(0).Name, QStringLiteral("EARLIER"));
    EXPECT_TRUE(agent.StartsOf(ScanUserIdsSubCall).isEmpty());
    EXPECT_EQ(table.informationCalls, 0);

    // Refuses the open itself, which, unlike a fault while polling, sends the listing to the
    // table; the one connection set there is what it has to find.
    agent.openResult = nwc::cc::NoConsoleRights;
    table.maxConnections = 1;
    table.connections[1].info.objectId = bobId;
    users.clear();
    EXPECT_TRUE(ListLoggedInUsers(world.handle(fs1), users, false).Whole());
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(table.informationCalls, 2);
}

// The open-files scan: paths by index up to the count, converted from the OEM code page, the
// first failure ending the fetch.
TEST_F(MonitorTest, OpenFilePaths)
{
    agent.statuses = {Status(1, 3)};
    agent.answer = [&](std::uint32_t sub, const QByteArray &data, QByteArray &reply) {
        const std::uint32_t index = nwc::ByteReader(data).u32();
        // Directories fail from index 1 on although the count is 3, so the one that came first is
        // kept, while the files run up to the count.
        if (sub == ScanDirsSubCall && index > 0)
            return nwc::Completion(nwc::cc::IoError);
        // Byte 0x81 is the small u umlaut in the OEM code page and U+00FC once converted. The path
        // ends at the first of the zeros, and none of them may get into the text.
        reply = QByteArray(sub == ScanFilesSubCall ? "SYS:F\x81R" : "SYS:DIR") +
                QByteArray::number(index) + QByteArray(10, '\0');
        return nwc::Completion(0);
    };
    TScanOpenFilesProcess process(fs1, QByteArray(), QStringLiteral("*.*"), false, true);
    ASSERT_TRUE(process.IsOpen());
    QStringList files, dirs;
    process.GetFiles(files);
    process.GetDirectories(dirs);
    EXPECT_EQ(files, (QStringList{QStringLiteral("SYS:F\u00FCR0"), QStringLiteral("SYS:F\u00FCR1"),
                                  QStringLiteral("SYS:F\u00FCR2")}));
    EXPECT_EQ(dirs, QStringList{"SYS:DIR0"});
}
