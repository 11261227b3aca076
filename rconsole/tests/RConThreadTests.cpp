// The remote console's poll, round by round against a scripted agent: what a (re)connection
// asks and in which order, what the status bits of a packet lead to, how typed keys ride on the
// requests, how long each round waits, and how a failing agent is dropped and taken up again.
// The control on top of it: the screen it keeps showing when the list changes.
#include "lab/agents/ScreenEncoder.h"
#include "nw/ExThreads.h"
#include "rconsole/RCon.h"
#include "rconsole/RConThread.h"

#include <QtCore/QStringList>
#include <deque>
#include <gtest/gtest.h>

using namespace rconsole;
using namespace std::chrono_literals;

namespace {

// An agent that answers from a script and writes down what it was asked.
class TFakeAgent final : public IRConTransport
{
public:
    struct TState
    {
        bool CanOpen = true;
        bool Open = false;
        nwc::ConnRef Ref = 0;
        QList<QByteArray> Names{"System Console", "Monitor", "Logger"};
        int Active = 0;
        bool ActiveFails = false;
        bool NamesFail = false;
        bool ScreenFails = false;
        // Packets handed out in turn; an empty-handed request gets a packet without an image.
        std::deque<QByteArray> Packets;
        QStringList Log;
    };

    explicit TFakeAgent(std::shared_ptr<TState> State) : S(std::move(State)) {}

    nwc::ConnRef ConnRef() const override { return S->Ref; }
    void Reconnect(nwc::ConnRef Ref) override
    {
        if (Ref != 0)
            S->Ref = Ref;
        S->Open = S->CanOpen && S->Ref != 0;
        S->Log << QStringLiteral("open %1 %2").arg(S->Ref).arg(S->Open ? "ok" : "failed");
    }
    bool IsOpen() const override { return S->Open; }
    void CloseProcess() override
    {
        if (S->Open)
            S->Log << QStringLiteral("close");
        S->Open = false;
    }
    bool GetScreen(int Screen, std::uint16_t Key, bool AutoActivate, QByteArray &Packet) override
    {
        S->Log << QStringLiteral("screen %1 key %2 auto %3")
                      .arg(Screen)
                      .arg(Key, 0, 16)
                      .arg(AutoActivate ? 1 : 0);
        if (!S->Open || S->ScreenFails)
            return false;
        if (S->Packets.empty()) {
            Packet = lab::agents::ScreenEncoder::noImage(0xFFFF, 0);
        } else {
            Packet = S->Packets.front();
            S->Packets.pop_front();
        }
        return true;
    }
    void GetScreenList(TScreenNames &List) override
    {
        S->Log << QStringLiteral("names");
        List.clear();
        if (!S->Open || S->NamesFail)
            return;
        for (const QByteArray &name : std::as_const(S->Names))
            List.append({name, false});
    }
    void ActivateScreen() override { S->Log << QStringLiteral("activate"); }
    int GetActiveScreen() override
    {
        S->Log << QStringLiteral("active");
        return S->Open && !S->ActiveFails ? S->Active : 0;
    }

    std::shared_ptr<TState> S;
};

// A packet without an image carrying a status word.
QByteArray StatusPacket(std::uint16_t Status)
{
    return lab::agents::ScreenEncoder::noImage(0xFFFF, Status);
}

// A packet that draws a character on an otherwise blank screen.
QByteArray ImagePacket(char Ch, std::uint16_t Status = 0)
{
    lab::agents::ScreenImage image{};
    image.fill(0x0720);
    image[0] = std::uint16_t(std::uint8_t(Ch) | 0x0700);
    lab::agents::ScreenEncoder encoder;
    return encoder.encode(image, 0x0101, Status);
}

// The thread with its hand-overs written down; rounds are driven by hand on this thread.
struct TPoll
{
    std::shared_ptr<TFakeAgent::TState> Agent = std::make_shared<TFakeAgent::TState>();
    TRConThread Thread{std::make_unique<TFakeAgent>(Agent)};
    QStringList Events;
    int Displays = 0;
    TScreenDecode Display = TScreenDecode::Ok; // what applying each packet comes to

    TPoll()
    {
        Thread.OnClear = [this] { Events << QStringLiteral("clear"); };
        Thread.OnListChanged = [this] {
            Events << QStringLiteral("list %1").arg(Thread.ScreenNames().size());
        };
        Thread.OnActiveChanged = [this](int Index) {
            Events << QStringLiteral("active %1").arg(Index);
        };
        Thread.SetOnDisplay([this](QByteArray &, std::size_t) {
            ++Displays;
            return Display;
        });
        Thread.OnDisplayFailed = [this](TScreenDecode Failure) {
            Events << QStringLiteral("failed %1").arg(int(Failure));
        };
    }

    // Takes the connection without starting the system thread, as the rounds run here.
    void Connect(nwc::ConnRef Ref)
    {
        Agent->Ref = Ref;
        Agent->Open = false;
    }
};

TEST(RConPoll, AConnectionTakesTheServersActiveScreenAndItsNames)
{
    TPoll p;
    p.Connect(7);
    p.Agent->Active = 2;
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::IdleWait);
    EXPECT_EQ(p.Agent->Log, (QStringList{"open 7 ok", "active", "names", "screen 2 key 0 auto 0"}));
    EXPECT_EQ(p.Events, (QStringList{"clear", "list 3"}));
    EXPECT_EQ(p.Thread.RequestedScreen(), 2);
    EXPECT_EQ(p.Thread.CurrentScreen(), 2);
    EXPECT_EQ(p.Thread.ActiveScreen(), 2);
    ASSERT_EQ(p.Thread.ScreenNames().size(), 3);
    EXPECT_TRUE(p.Thread.ScreenNames()[2].Active);
    EXPECT_FALSE(p.Thread.ScreenNames()[0].Active);
    EXPECT_EQ(p.Displays, 1);

    // A failing active-screen request counts as screen 0.
    TPoll q;
    q.Connect(7);
    q.Agent->Active = 2;
    q.Agent->ActiveFails = true;
    q.Thread.Cycle();
    EXPECT_EQ(q.Thread.ActiveScreen(), 0);
    EXPECT_EQ(q.Thread.CurrentScreen(), 0);
}

TEST(RConPoll, StatusBitsOfAPacket)
{
    const struct Case
    {
        const char *Name;
        std::uint16_t Status;
        bool AutoActivate;
        int Viewing;
        QStringList Events;
        int Active;
    } Cases[] = {
        {"nothing to report", 0, false, 0, {}, 0},
        {"list changed", 0x8000, false, 0, {"list 3"}, 0},
        {"the active screen as known", 0x4000, false, 0, {}, 0},
        {"another active screen", 0x4002, false, 0, {"active 2"}, 2},
        {"both", 0xC001, false, 0, {"list 3", "active 1"}, 1},
        {"auto activate, viewing another screen", 0, true, 2, {"active 2"}, 2},
        {"auto activate, viewing the active one", 0, true, 0, {}, 0},
    };
    for (const Case &c : Cases) {
        TPoll p;
        p.Connect(7);
        p.Thread.Cycle();
        if (c.Viewing != 0) {
            p.Thread.SetRequestedScreen(c.Viewing);
            p.Thread.Cycle();
        }
        p.Thread.SetAutoActivate(c.AutoActivate);
        p.Events.clear();
        p.Agent->Log.clear();
        p.Agent->Packets.push_back(StatusPacket(c.Status));
        p.Thread.Cycle();
        EXPECT_EQ(p.Events, c.Events) << c.Name;
        EXPECT_EQ(p.Thread.ActiveScreen(), c.Active) << c.Name;
        // The active screen is asked again only when the known one is not in the new list.
        EXPECT_FALSE(p.Agent->Log.contains("active")) << c.Name;
    }

    // A reloaded list that no longer holds the known active screen asks for it again.
    TPoll p;
    p.Connect(7);
    p.Agent->Active = 2;
    p.Thread.Cycle();
    p.Agent->Names = {"System Console"};
    p.Agent->Active = 0;
    p.Agent->Log.clear();
    p.Agent->Packets.push_back(StatusPacket(0x8000));
    p.Thread.Cycle();
    EXPECT_EQ(p.Agent->Log, (QStringList{"screen 2 key 0 auto 0", "names", "active"}));
    EXPECT_EQ(p.Thread.ActiveScreen(), 0);
}

TEST(RConPoll, KeysRideOneARequestAndTheSixthIsDropped)
{
    TPoll p;
    p.Connect(7);
    p.Thread.Cycle();
    p.Agent->Log.clear();
    for (std::uint16_t key : {0x41, 0x42, 0x43, 0x3B00, 0x0D, 0x44})
        p.Thread.AddKey(key);
    EXPECT_EQ(p.Thread.PendingKeys(), TRConThread::MaxKeys);
    // Each round takes a key at least.
    for (int round = 0; round < 6 && p.Thread.PendingKeys() > 0; ++round)
        p.Thread.Cycle();
    ASSERT_EQ(p.Thread.PendingKeys(), 0);
    p.Thread.Cycle();
    EXPECT_EQ(p.Agent->Log, (QStringList{"screen 0 key 41 auto 0", "screen 0 key 42 auto 0",
                                         "screen 0 key 43 auto 0", "screen 0 key 3b00 auto 0",
                                         "screen 0 key d auto 0", "screen 0 key 0 auto 0"}));
}

// Keys typed while the console was out of reach were meant for the console that went; the
// process opened again starts with none.
TEST(RConPoll, KeysWaitingAtAReconnectAreDropped)
{
    TPoll p;
    p.Connect(7);
    p.Thread.Cycle();
    p.Agent->ScreenFails = true;
    p.Thread.Cycle();
    ASSERT_FALSE(p.Agent->Open);
    for (std::uint16_t key : {0x43, 0x4C, 0x53, 0x0D})
        p.Thread.AddKey(key);
    p.Agent->ScreenFails = false;
    p.Agent->Log.clear();
    p.Thread.Cycle();
    EXPECT_EQ(p.Agent->Log, (QStringList{"open 7 ok", "active", "names", "screen 0 key 0 auto 0"}));
    EXPECT_EQ(p.Thread.PendingKeys(), 0u);
}

TEST(RConPoll, ARoundWaitsLessAfterAPacketThatChangedSomething)
{
    TPoll p;
    p.Connect(7);
    p.Agent->Packets.push_back(ImagePacket('A'));
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::BusyWait);
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::IdleWait) << "nothing new";
    p.Agent->ScreenFails = true;
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::IdleWait) << "a failure";
}

TEST(RConPoll, AFailingAgentIsDroppedAndTakenUpAgain)
{
    // A screen request that fails closes the process and empties the list; the next round
    // opens it again and shows the server's active screen.
    TPoll p;
    p.Connect(7);
    p.Thread.Cycle();
    p.Agent->ScreenFails = true;
    p.Agent->Log.clear();
    p.Events.clear();
    p.Thread.Cycle();
    EXPECT_EQ(p.Agent->Log, (QStringList{"screen 0 key 0 auto 0", "close", "names", "active"}));
    EXPECT_EQ(p.Events, (QStringList{"list 0"}));
    EXPECT_TRUE(p.Thread.ScreenNames().isEmpty());
    p.Agent->ScreenFails = false;
    p.Agent->Active = 1;
    p.Agent->Log.clear();
    p.Thread.Cycle();
    EXPECT_EQ(p.Agent->Log, (QStringList{"open 7 ok", "active", "names", "screen 1 key 0 auto 0"}));

    // An agent that cannot be reached is asked again after a whole idle round, never at once.
    TPoll gone;
    gone.Connect(7);
    gone.Agent->CanOpen = false;
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(gone.Thread.Cycle(), TRConThread::IdleWait) << round;
    EXPECT_EQ(gone.Agent->Log, (QStringList{"open 7 failed", "open 7 failed", "open 7 failed"}));

    // An open process that lists no screen is closed and tried again, rather than left polling
    // nothing until another server is chosen.
    TPoll mute;
    mute.Connect(7);
    mute.Agent->NamesFail = true;
    mute.Thread.SetOnDisplay([&](QByteArray &, std::size_t) { return TScreenDecode::Ok; });
    mute.Thread.OnListChanged = [&] { mute.Thread.SetRequestedScreen(-1); };
    mute.Thread.Cycle();
    EXPECT_FALSE(mute.Agent->Open);
    mute.Agent->NamesFail = false;
    mute.Agent->Log.clear();
    mute.Thread.Cycle();
    EXPECT_EQ(mute.Agent->Log.first(), "open 7 ok");
    EXPECT_EQ(mute.Thread.ScreenNames().size(), 3);
}

// A packet that cannot be applied is reported, says nothing of the server (its status is not
// acted on), and the screen is asked for again at once; while the packets keep failing, the
// failure is reported once and the rounds go at the idle pace.
TEST(RConPoll, APacketThatCannotBeAppliedIsReportedAndAskedForAgainAtOnce)
{
    TPoll p;
    p.Connect(7);
    p.Thread.Cycle();
    p.Events.clear();
    p.Agent->Log.clear();
    const auto Failed = QStringLiteral("failed %1").arg(int(TScreenDecode::CellRange));

    p.Display = TScreenDecode::CellRange;
    p.Agent->Packets.push_back(ImagePacket('A', 0xC001)); // the list and the active screen
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::NoWait);
    EXPECT_EQ(p.Events, QStringList{Failed});
    EXPECT_EQ(p.Thread.ActiveScreen(), 0);
    EXPECT_FALSE(p.Agent->Log.contains("names"));

    p.Agent->Packets.push_back(ImagePacket('B', 0x4002));
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::IdleWait) << "failing again";
    EXPECT_EQ(p.Events, QStringList{Failed});
    EXPECT_EQ(p.Thread.ActiveScreen(), 0);

    // A packet applied whole ends the failure: its status counts, a later one is reported.
    p.Display = TScreenDecode::Ok;
    p.Agent->Packets.push_back(ImagePacket('C', 0x4002));
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::BusyWait);
    EXPECT_EQ(p.Events, (QStringList{Failed, "active 2"}));
    p.Display = TScreenDecode::CellRange;
    p.Agent->Packets.push_back(ImagePacket('D'));
    EXPECT_EQ(p.Thread.Cycle(), TRConThread::NoWait);
    EXPECT_EQ(p.Events, (QStringList{Failed, "active 2", Failed}));
}

TEST(RConPoll, ActivationGoesWithTheNextRequest)
{
    TPoll p;
    p.Connect(7);
    p.Thread.Cycle();
    p.Agent->Log.clear();
    p.Thread.RequestActivation(1);
    p.Thread.Cycle();
    EXPECT_EQ(p.Agent->Log, (QStringList{"activate", "screen 1 key 0 auto 0"}));
    EXPECT_EQ(p.Events.last(), "clear") << "another screen starts from blank cells";
}

// The control keeps the screen it shows when a reloaded list moves it, and shows the new
// server's active screen after a change of server.
TEST(RConControl, TheScreenShownFollowsItsNameAndTheServer)
{
    auto agent = std::make_shared<TFakeAgent::TState>();
    TRCon con(nullptr, std::make_unique<TFakeAgent>(agent));
    agent->Ref = 7; // the rounds run on this thread; the system thread is never started
    con.Thread().Cycle();
    con.SelectScreen(2); // "Logger"
    con.Thread().Cycle();
    agent->Names = {"System Console", "Backup", "Monitor", "Logger"};
    agent->Packets.push_back(StatusPacket(0x8000));
    con.Thread().Cycle();
    EXPECT_EQ(con.SelectedScreen(), 3);
    EXPECT_EQ(con.Thread().RequestedScreen(), 3);

    // Its screen gone, the control shows the server's active one.
    agent->Names = {"System Console", "Monitor"};
    agent->Packets.push_back(StatusPacket(0x8000));
    con.Thread().Cycle();
    EXPECT_EQ(con.SelectedScreen(), 0);

    // Packets paint the terminal: the character, the cursor where the packet says.
    agent->Packets.push_back(ImagePacket('Z'));
    con.Thread().Cycle();
    con.Thread().Cycle();
    EXPECT_EQ(CellChar(con.Grid().Cell(1, 1)), 'Z');
    EXPECT_EQ(con.CursorX(), 1);
    EXPECT_EQ(con.CursorY(), 1);
}

// The control applies a damaged packet no further than its first bad access, does not paint it,
// and says what was wrong; the agent's next packet still brings it to the screen.
TEST(RConControl, ADamagedPacketIsReportedAndTheNextOneShown)
{
    auto agent = std::make_shared<TFakeAgent::TState>();
    TRCon con(nullptr, std::make_unique<TFakeAgent>(agent));
    QStringList reported;
    QObject::connect(&con, &TRCon::ScreenFailed, [&](const QString &Text) { reported << Text; });
    int shown = 0;
    QObject::connect(&con, &TRCon::ScreenDisplayed, [&] { ++shown; });
    agent->Ref = 7; // the rounds run on this thread
    con.Thread().Cycle();
    shown = 0;
    agent->Packets.push_back(lab::agents::ScreenEncoder::malformed(
        lab::agents::ScreenPacketFault::TableIndex, 0x0101, 0x4001));
    EXPECT_EQ(con.Thread().Cycle(), TRConThread::NoWait);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FALSE(reported.first().isEmpty());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(con.ActiveScreen(), 0);

    agent->Packets.push_back(ImagePacket('Z'));
    con.Thread().Cycle();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(CellChar(con.Grid().Cell(1, 1)), 'Z');
    EXPECT_EQ(reported.size(), 1);

    // Less than a packet's header is damaged too.
    agent->Packets.push_back(QByteArray(5, '\0'));
    EXPECT_EQ(con.Thread().Cycle(), TRConThread::NoWait);
    EXPECT_EQ(reported.size(), 2);
}

// On its own thread the poll starts with the first connection, hands every packet to the main
// thread, sends typed keys, and ends when the control goes, even with a hand-over waiting.
TEST(RConControl, ThePollRunsOnItsThreadAndEndsWithTheControl)
{
    auto agent = std::make_shared<TFakeAgent::TState>();
    // Each round brings something new, so that a hand-over is always on its way.
    for (char ch = 'A'; ch <= 'Z'; ++ch)
        agent->Packets.push_back(ImagePacket(ch));
    auto con = std::make_unique<TRCon>(nullptr, std::make_unique<TFakeAgent>(agent));
    int shown = 0;
    QObject::connect(con.get(), &TRCon::ScreenDisplayed, [&] { ++shown; });
    EXPECT_TRUE(con->Thread().Parked()) << "no connection, no thread at work";
    con->SetConnection(7);
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return shown >= 3; }, 10s));
    con->SendKey(0x41);
    ASSERT_TRUE(nw::ServeHandOversUntil([&] { return con->Thread().PendingKeys() == 0; }, 10s));
    con.reset();
    EXPECT_GE(shown, 3);
}

} // namespace
