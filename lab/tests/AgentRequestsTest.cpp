// Requests through the client's NcpExtensions facet: who answers them, with what context, how
// much of a reply the caller takes, and the instrumentation every facet call goes through.
#include "AgentTestUtil.h"
#include "lab/network/Network.h"
#include "lab/server/ConnTable.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

// FS1 and FS2, ADMIN logged in to FS1, FS2 attached only; TEST:ECHO on FS1 answers what it
// got, or as many bytes as a request of "LEN" plus a u16 asks for, and records what it saw.
struct EchoWorld : LabWorld
{
    EchoWorld()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        server("FS2", 4, 11, "ORVEK", "O=ORVEK");
        echo = extension("FS1", "TEST:ECHO", 1, 2, 3,
                         [this](const lab::server::RequestContext &c, const QByteArray &request,
                                QByteArray &reply) {
                             seen = c;
                             ++served;
                             if (request.startsWith("LEN") && request.size() == 5)
                                 reply = QByteArray(nwc::ByteReader(request.mid(3)).u16(), 'x');
                             else
                                 reply = request;
                             return Success;
                         });
        fs1Ref = login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        fs1 = handle(fs1Ref);
        fs2 = handle(attach("FS2"));
        calls().resetCounts();
    }

    nwc::Completion send(nwc::ConnHandle h, std::uint32_t id, const QByteArray &request,
                         std::uint16_t capacity, QByteArray &reply)
    {
        return client().ncpExtensions().request(h, id, request, capacity, reply);
    }

    std::uint32_t echo = 0;
    nwc::ConnRef fs1Ref = 0;
    nwc::ConnHandle fs1 = 0;
    nwc::ConnHandle fs2 = 0;
    lab::server::RequestContext seen;
    int served = 0;
};

QByteArray lengthRequest(std::uint16_t length)
{
    return nwc::ByteWriter().bytes("LEN").u16(length).data();
}

TEST(LabNcpRequests, ReachTheHandlerWithWhatTheServerKnowsOfTheConnection)
{
    EchoWorld w;
    nwc::NcpExtensionInfo info;
    ASSERT_EQ(w.client().ncpExtensions().getExtensionInfoByName(w.fs1, "TEST:ECHO", info), Success);
    EXPECT_EQ(info.id, w.echo);
    EXPECT_EQ((std::array{info.majorVersion, info.minorVersion, info.revision}),
              (std::array<std::uint8_t, 3>{1, 2, 3}));

    QByteArray reply;
    ASSERT_EQ(w.send(w.fs1, w.echo, "hello", 16, reply), Success);
    EXPECT_EQ(reply, QByteArray("hello"));
    EXPECT_EQ(w.seen.server, QStringLiteral("FS1"));
    EXPECT_EQ(w.seen.extensionId, w.echo);
    EXPECT_EQ(w.seen.extensionName, QByteArray("TEST:ECHO"));
    const lab::server::ServerConnection mine = w.lab().serverConnections("FS1").first();
    EXPECT_EQ(w.seen.connectionNumber, mine.number);
    EXPECT_EQ(w.seen.userId, w.idOn("FS1", "CN=ADMIN.O=ORVEK"));
    EXPECT_EQ(w.seen.lab, &w.lab());
}

struct Capacity
{
    std::uint16_t replyLength;
    std::uint16_t capacity;
    std::uint16_t received;
};

void PrintTo(const Capacity &c, std::ostream *os)
{
    *os << c.replyLength << "_into_" << c.capacity;
}

class LabNcpReplyCapacity : public testing::TestWithParam<Capacity>
{
};

// The caller's room bounds the reply: a longer one arrives cut to it, and the request succeeds.
TEST_P(LabNcpReplyCapacity, AReplyLongerThanTheCallerTakesIsCutToItsRoom)
{
    EchoWorld w;
    const Capacity &c = GetParam();
    QByteArray reply("stale");
    EXPECT_EQ(w.send(w.fs1, w.echo, lengthRequest(c.replyLength), c.capacity, reply), Success);
    EXPECT_EQ(reply, QByteArray(c.received, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LabNcpReplyCapacity,
                         testing::Values(Capacity{0, 0, 0}, Capacity{1, 0, 0}, Capacity{4, 4, 4},
                                         Capacity{5, 4, 4}, Capacity{3, 4, 3},
                                         Capacity{600, 65535, 600}, Capacity{65535, 65535, 65535}));

TEST(LabNcpRequests, GoOnlyToTheExtensionsOfTheHandlesServer)
{
    EchoWorld w;
    QByteArray reply;
    EXPECT_EQ(w.send(w.fs2, w.echo, "x", 16, reply), NoSuchExtension);
    EXPECT_EQ(w.send(w.fs1, w.echo + 1000, "x", 16, reply), NoSuchExtension);
    EXPECT_EQ(w.send(0x7777, w.echo, "x", 16, reply), InvalidConnection);
    EXPECT_EQ(w.served, 0);
    EXPECT_TRUE(reply.isEmpty());
}

TEST(LabNcpRequests, AnExtensionNothingServesInThisProgramAnswersAnError)
{
    EchoWorld w;
    // Another program on the same lab sees the extension, but its handler lives in this one.
    auto otherLab = lab::network::open(w.folder());
    lab::client::LabClient other(*otherLab);
    nwc::ConnHandle h = 0;
    ASSERT_EQ(other.connections().openConnByReference(w.fs1Ref, nwc::OpenStateOpen, 0, h), Success);
    QByteArray reply;
    EXPECT_EQ(other.ncpExtensions().request(h, w.echo, "x", 16, reply), lab::agents::Unserved);
    EXPECT_EQ(w.served, 0);
}

// A logout by another program between two requests of this one: the next request carries no
// user any more, however recently this program routed one.
TEST(LabNcpRequests, CarryTheUserAsTheLabHasItNow)
{
    EchoWorld w;
    QByteArray reply;
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_EQ(w.send(w.fs1, w.echo, "x", 16, reply), Success);
        ASSERT_EQ(w.seen.userId, w.idOn("FS1", "CN=ADMIN.O=ORVEK"));
    }
    auto otherLab = lab::network::open(w.folder());
    otherLab->store().write([&](lab::db::Database &db) {
        lab::server::conntable::logout(db, *lab::server::conntable::find(db, w.fs1Ref));
    });
    ASSERT_EQ(w.send(w.fs1, w.echo, "x", 16, reply), Success);
    EXPECT_EQ(w.seen.userId, 0u);
    EXPECT_EQ(w.served, 3);
}

TEST(LabNcpRequests, AreCountedFailedAndRefusedByTheInstrumentation)
{
    EchoWorld w;
    nwc::NcpExtensionInfo info;
    QByteArray reply;
    w.calls().failOn("request", ServerBusy, 2);
    w.calls().failOn("getExtensionInfoByName", IoError);
    EXPECT_EQ(w.client().ncpExtensions().getExtensionInfoByName(w.fs1, "TEST:ECHO", info), IoError);
    EXPECT_EQ(w.send(w.fs1, w.echo, "1", 16, reply), Success);
    EXPECT_EQ(w.send(w.fs1, w.echo, "2", 16, reply), ServerBusy);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(w.send(w.fs1, w.echo, "3", 16, reply), Success);
    EXPECT_EQ(w.served, 2);
    EXPECT_EQ(w.calls().count("request"), 3);
    EXPECT_EQ(w.calls().count("getExtensionInfoByName"), 1);
}

TEST(LabNcpRequests, AFailedRequestLeavesNoReplyBehind)
{
    EchoWorld w;
    const std::uint32_t failing =
        w.extension("FS1", "TEST:FAIL", 1, 0, 0,
                    [](const lab::server::RequestContext &, const QByteArray &, QByteArray &reply) {
                        reply = "half an answer";
                        return NoSuchObject;
                    });
    QByteArray reply("stale");
    EXPECT_EQ(w.send(w.fs1, failing, "x", 64, reply), NoSuchObject);
    EXPECT_TRUE(reply.isEmpty());
}

} // namespace
