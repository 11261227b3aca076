/*
 * Drives the scanner against a client whose list and search answers each test writes itself, and
 * checks what the owner receives. A pass announces busy, fetches buffers until the iteration says
 * there are no more, hands over each object, gives back an iteration left open, reports its end
 * and clears busy. The fixture records all this in one structure, which tests reset between
 * passes. Calls without an answer of their own go on to the lab world, which serves logins,
 * contexts and the bindery. Asynchronous passes need the test to serve hand-overs until the end
 * has come.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "nw/ExThreads.h"
#include "nw/udsScanner.h"
#include "testsupport/Recorded.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Fills in the four values the scanner passes on to its owner; the rest of the entry keeps its
// defaults.
nwc::NdsListedObject Listed(const QByteArray &name, const QByteArray &baseClass,
                            std::uint32_t flags = 0, std::uint32_t subordinates = 0)
{
    nwc::NdsListedObject object;
    object.name = name;
    object.info.baseClass = baseClass;
    object.info.objectFlags = flags;
    object.info.subordinateCount = subordinates;
    return object;
}

// What a scanner handed to its owner, and on which thread.
struct Received
{
    // These four lists grow together, one entry for each object, so one index reads the same
    // object in all of them.
    QList<QByteArray> names;
    QList<QByteArray> classes;
    QList<std::uint32_t> flags;
    QList<std::uint32_t> subordinates;
    QList<QString> errors;
    QList<std::int32_t> codes;
    int ends = 0;
    // The two thread marks are set but not cleared by the handlers, so one call off the main
    // thread is enough to show until the structure is reset.
    bool objectOffMainThread = false;
    bool endOffMainThread = false;
};

// Tree ORVEK with a container SALES, a bindery server OLD with two users and a group; the
// scanner's events recorded, and the busy notices.
class ScannerTest : public LibraryTest
{
protected:
    ScannerTest()
    {
        world.tree("ORVEK", "ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .container("ORVEK", "OU=SALES.O=ORVEK")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .server("OLD", 3, 12)
            .binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw")
            .binderyObject("OLD", "ANN", nwc::ObjectTypeUser, "pw")
            .binderyObject("OLD", "STAFF", nwc::ObjectTypeGroup);
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // OLD is attached without a login; this reference is what the bindery scans are given.
        oldRef = world.attach("OLD");
        Bind(scanner);
    }

    // Hooks all three events of a scanner to the shared record. The handlers may run on the
    // scanner's thread, so tests read the record after the end has arrived.
    void Bind(TDSScanner &s)
    {
        s.SetOnObject([this](TDSScanner &, std::uint32_t flags, std::uint32_t subordinates,
                             const QByteArray &name, const QByteArray &objectClass) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                got.objectOffMainThread = true;
            got.names.append(name);
            got.classes.append(objectClass);
            got.flags.append(flags);
            got.subordinates.append(subordinates);
            // Runs after the object is recorded, so a hook that counts the names already sees the
            // current one.
            if (onObject)
                onObject();
        });
        s.SetOnScanEnd([this](TDSScanner &) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                got.endOffMainThread = true;
            ++got.ends;
        });
        s.SetOnError([this](TDSScanner &, std::int32_t code, const QString &text) {
            got.codes.append(code);
            got.errors.append(text);
        });
    }

    // Runs a synchronous pass; true when it ended by EAbort.
    bool Aborted(const std::function<void()> &pass)
    {
        // Catches EAbort alone; any other exception leaves the helper and fails the test.
        try {
            pass();
        } catch (const EAbort &) {
            return true;
        }
        return false;
    }

    StandInClient stand{world.client(), 100};
    ClientInterfaceScope standScope{stand};
    testsupport::Recorded<bool> busy; // the scanner's thread notifies
    ScopedSet restoreBusy{SetBusyNotifier, [this](bool b) { busy.push_back(b); }};
    TDSScanner scanner;
    Received got;
    std::function<void()> onObject;
    nwc::ConnRef oldRef = 0;
};

TEST(ScannerRules, NormalizeName)
{
    // The first character is raised and the rest lowered, also after a dot: sales.ORVEK gives
    // Sales.orvek. The root is the exception with its capital after the bracket, in whatever case
    // it comes.
    const struct
    {
        QByteArray in, out;
    } cases[] = {
        {"[ROOT]", "[Root]"},
        {"[root]", "[Root]"},
        {"ADMIN", "Admin"},
        {"sales.ORVEK", "Sales.orvek"},
        {"", ""},
        {"[", "["},
        {"x", "X"},
        {"\x8e\x99KK\x99", "\x8e\x94kk\x94"}, // OEM: "ÄÖKKÖ" -> "Äökkö"
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeName(c.in), c.out) << c.in.toStdString();
}

TEST(ScannerRules, ErrorText)
{
    // -601 as an unsigned 32-bit number is FFFFFDA7; a positive code is padded to eight digits
    // instead.
    EXPECT_EQ(ScanErrorText(QStringLiteral("NWDSLIst"), -601, "Sales.orvek"),
              QStringLiteral("NDS: NWDSLIst code FFFFFDA7\rCX=Sales.orvek"));
    EXPECT_EQ(ScanErrorText(QStringLiteral("NWDSSearch"), 0x8801, "[Root]"),
              QStringLiteral("NDS: NWDSSearch code 00008801\rCX=[Root]"));
}

TEST_F(ScannerTest, SearchFilterJoinsClassesWithOrAndEnds)
{
    QList<QList<nwc::NdsFilterToken>> filters;
    // Keeps the filter and ends the iteration at once, so each pass makes exactly one search and
    // leaves one filter to compare.
    stand.search = [&](const nwc::OemString &, std::uint32_t scope,
                       const QList<nwc::NdsFilterToken> &filter, std::int32_t &iteration,
                       QList<nwc::NdsListedObject> &) {
        EXPECT_EQ(scope, nwc::DS_SEARCH_SUBORDINATES);
        filters.append(filter);
        iteration = nwc::NoMoreIterations;
        return nwc::cc::Success;
    };
    const QList<QList<QByteArray>> classSets = {
        {"User"}, {"User", "Group"}, {"NCP Server", "Organizational Unit", "Country"}};
    for (const QList<QByteArray> &classes : classSets)
        scanner.ScanObjects("ORVEK", "ORVEK", &classes, false);
    ASSERT_EQ(filters.size(), 3);
    for (qsizetype set = 0; set < classSets.size(); ++set) {
        const QList<QByteArray> &classes = classSets.at(set);
        const QList<nwc::NdsFilterToken> &filter = filters.at(set);
        // Each class takes four tokens: attribute name, equals, value and a joiner. User and Group
        // make eight, with OR at index 3 and END at index 7.
        ASSERT_EQ(filter.size(), classes.size() * 4) << set;
        for (qsizetype i = 0; i < classes.size(); ++i) {
            // The tokens lie one after another in the list, so t[0] to t[3] are the group of class
            // i; the list must not change while the pointer is in use.
            const nwc::NdsFilterToken *t = &filter.at(i * 4);
            EXPECT_EQ(t[0].token, nwc::FTOK_ANAME);
            EXPECT_EQ(t[0].value, "Object Class");
            EXPECT_EQ(t[0].syntax, nwc::SYN_CLASS_NAME);
            EXPECT_EQ(t[1].token, nwc::FTOK_EQ);
            EXPECT_EQ(t[2].token, nwc::FTOK_AVAL);
            EXPECT_EQ(t[2].value, classes.at(i));
            EXPECT_EQ(t[2].syntax, nwc::SYN_CLASS_NAME);
            EXPECT_EQ(t[3].token, i + 1 < classes.size() ? nwc::FTOK_OR : nwc::FTOK_END);
        }
    }
    EXPECT_EQ(got.ends, 3);
}

TEST_F(ScannerTest, SearchNamesAreCutAtTheFirstDotAndListNamesHandedWhole)
{
    std::int32_t handedOut = 0;
    stand.search = [&](const nwc::OemString &base, std::uint32_t,
                       const QList<nwc::NdsFilterToken> &, std::int32_t &iteration,
                       QList<nwc::NdsListedObject> &result) {
        EXPECT_EQ(base, "Sales.orvek"); // the context, normalised, without its leading dot
        // Two buffers: the iteration goes on once.
        if (iteration == nwc::NoMoreIterations) {
            result = {Listed("BOB.SALES.ORVEK", "User"), Listed("ANN.SALES.ORVEK", "User")};
            iteration = handedOut = 7;
        } else {
            result = {Listed("LASER.SALES.ORVEK", "Printer", 0, 0)};
            iteration = nwc::NoMoreIterations;
        }
        return nwc::cc::Success;
    };
    const QList<QByteArray> classes{"User", "Printer"};
    scanner.ScanObjects("ORVEK", ".SALES.ORVEK", &classes, false);
    // BOB.SALES.ORVEK is cut to Bob: a search result carries its full name, and the owner wants
    // the part below the context.
    EXPECT_EQ(got.names, (QList<QByteArray>{"Bob", "Ann", "Laser"}));
    EXPECT_EQ(scanner.Context(), "Sales.orvek");
    EXPECT_EQ(handedOut, 7);
    EXPECT_TRUE(stand.closedIterations.isEmpty()); // ended by the server, nothing to give back

    // Clears what the search recorded, so the checks below see the listing alone.
    got = {};
    stand.list = [&](const nwc::OemString &object, bool containersOnly, std::int32_t &iteration,
                     QList<nwc::NdsListedObject> &result) {
        EXPECT_EQ(object, "[Root]");
        EXPECT_TRUE(containersOnly);
        // The name has a dot on purpose: cutting it as a search does would give Orvek and lose the
        // rest.
        result = {Listed("ORVEK.X", "Organization", nwc::DS_CONTAINER_ENTRY, 3)};
        iteration = nwc::NoMoreIterations;
        return nwc::cc::Success;
    };
    // An empty context is sent to the server as [Root] and reported so by Context().
    scanner.ListContainers("ORVEK", "", false);
    EXPECT_EQ(got.names, (QList<QByteArray>{"Orvek.x"}));
    EXPECT_EQ(got.flags, (QList<std::uint32_t>{nwc::DS_CONTAINER_ENTRY}));
    EXPECT_EQ(got.subordinates, (QList<std::uint32_t>{3}));
    EXPECT_EQ(scanner.Context(), "[Root]");
}

TEST_F(ScannerTest, StopEndsThePassBeforeTheNextObjectAndGivesTheIterationBack)
{
    stand.list = [&](const nwc::OemString &, bool, std::int32_t &iteration,
                     QList<nwc::NdsListedObject> &result) {
        result = {Listed("A", "User"), Listed("B", "User"), Listed("C", "User")};
        // The iteration stays open, as if more buffers waited, so stopping here leaves a handle to
        // give back.
        iteration = 42;
        return nwc::cc::Success;
    };
    // The stop is asked for while B is being handed over. C is already in the same buffer and must
    // still not arrive.
    onObject = [&] {
        if (got.names.size() == 2)
            scanner.StopScan();
    };
    // A stop is a normal end: no EAbort, one end event, and busy set and cleared once.
    EXPECT_FALSE(Aborted([&] { scanner.ScanObjects("ORVEK", "SALES.ORVEK", nullptr, false); }));
    EXPECT_EQ(got.names, (QList<QByteArray>{"A", "B"}));
    EXPECT_EQ(got.ends, 1);
    EXPECT_EQ(stand.closedIterations, (QList<std::int32_t>{42}));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // The next pass starts afresh.
    onObject = {};
    got = {};
    // One object from the new pass shows that the stop request did not carry over, since otherwise
    // nothing would be handed out.
    stand.list = [&](const nwc::OemString &, bool, std::int32_t &iteration,
                     QList<nwc::NdsListedObject> &result) {
        result = {Listed("A", "User")};
        iteration = nwc::NoMoreIterations;
        return nwc::cc::Success;
    };
    scanner.ScanObjects("ORVEK", "SALES.ORVEK", nullptr, false);
    EXPECT_EQ(got.names.size(), 1);
}

TEST_F(ScannerTest, AFailedCallGivesOneErrorThenTheEndAndAbortsASynchronousStart)
{
    // The flags choose between the three calls a pass can use, and the name is the one expected in
    // the error text.
    const struct
    {
        bool containersOnly;
        bool search;
        const char *call;
    } cases[] = {{true, false, "NWDSListContainers"},
                 {false, false, "NWDSLIst"},
                 {false, true, "NWDSSearch"}};
    for (const auto &c : cases) {
        // Everything recorded is cleared for each case, as the counts below are for a single pass.
        got = {};
        busy.clear();
        stand.closedIterations.clear();
        // The first buffer comes; the second call fails.
        const auto answer = [&](std::int32_t &iteration, QList<nwc::NdsListedObject> &result) {
            if (iteration == nwc::NoMoreIterations) {
                result = {Listed("A", "User")};
                iteration = 5;
                return nwc::cc::Success;
            }
            return nwc::cc::NdsNoSuchEntry;
        };
        stand.list = [&](const nwc::OemString &, bool, std::int32_t &iteration,
                         QList<nwc::NdsListedObject> &result) { return answer(iteration, result); };
        stand.search = [&](const nwc::OemString &, std::uint32_t,
                           const QList<nwc::NdsFilterToken> &, std::int32_t &iteration,
                           QList<nwc::NdsListedObject> &result) {
            return answer(iteration, result);
        };
        const QList<QByteArray> classes{"User"};
        const bool aborted = Aborted([&] {
            if (c.containersOnly)
                scanner.ListContainers("ORVEK", "sales.orvek", false);
            else
                scanner.ScanObjects("ORVEK", "sales.orvek", c.search ? &classes : nullptr, false);
        });
        // The order matters to an owner: the object already found is delivered, then one error,
        // then the end, and only after that does the synchronous call throw.
        EXPECT_TRUE(aborted) << c.call;
        EXPECT_EQ(got.names, (QList<QByteArray>{"A"})) << c.call;
        EXPECT_EQ(got.errors,
                  (QList<QString>{QStringLiteral("NDS: %1 code FFFFFDA7\rCX=Sales.orvek")
                                      .arg(QLatin1String(c.call))}));
        EXPECT_EQ(got.codes, (QList<std::int32_t>{nwc::cc::NdsNoSuchEntry}));
        EXPECT_EQ(got.ends, 1) << c.call;
        // The failed call left handle 5 open, and the scanner gives it back even though the pass
        // broke off.
        EXPECT_EQ(stand.closedIterations, (QList<std::int32_t>{5})) << c.call;
        EXPECT_EQ(busy, (std::vector<bool>{true, false})) << c.call;
    }
}

TEST_F(ScannerTest, AServerThatNeverEndsTheListingIsAnError)
{
    stand.list = [&](const nwc::OemString &, bool, std::int32_t &iteration,
                     QList<nwc::NdsListedObject> &result) {
        // An empty buffer with an open handle makes no progress, so following it would loop for
        // ever. The scanner reports an invalid iteration instead and still gives handle 9 back.
        result.clear(); // "more to come", but nothing comes
        iteration = 9;
        return nwc::cc::Success;
    };
    EXPECT_TRUE(Aborted([&] { scanner.ListContainers("ORVEK", "ORVEK", false); }));
    EXPECT_EQ(got.codes, (QList<std::int32_t>{nwc::cc::NdsInvalidIteration}));
    EXPECT_EQ(stand.closedIterations, (QList<std::int32_t>{9}));
    EXPECT_EQ(got.ends, 1);
}

TEST_F(ScannerTest, AContextTheRequesterCannotMakeEndsThePassSilently)
{
    // The code counts with either sign, so the scanner has to recognise both.
    for (const nwc::Completion code : {nwc::cc::NdsContextCreation, -nwc::cc::NdsContextCreation}) {
        got = {};
        // The world's counts run on across rounds; without this the zero below would depend on
        // earlier calls.
        world.calls().resetCounts();
        world.calls().failOn("createContextHandle", code);
        // Neither an error nor an abort tells the caller of this; the end event is the sole sign
        // that the pass is over.
        EXPECT_FALSE(Aborted([&] { scanner.ListContainers("ORVEK", "ORVEK", false); }));
        EXPECT_TRUE(got.errors.isEmpty());
        EXPECT_EQ(got.ends, 1);
        EXPECT_EQ(world.calls().count("list"), 0); // no listing was asked for
    }
    // Any other failure shows in the first call on the context.
    got = {};
    // This code is passed over when the context is made, and the error comes from the listing that
    // follows, so it is reported once.
    world.calls().failOn("createContextHandle", nwc::cc::NdsNoTree);
    EXPECT_TRUE(Aborted([&] { scanner.ListContainers("ORVEK", "ORVEK", false); }));
    EXPECT_EQ(got.errors.size(), 1);
    EXPECT_EQ(got.ends, 1);
}

TEST_F(ScannerTest, BinderyClassesSelectUsersAndGroups)
{
    // The empty class list is passed as a list, not as null, and lets users and groups through.
    // The directory's name for groups is User Group; plain Group matches nothing and gives an
    // empty result without an error.
    const struct
    {
        QList<QByteArray> classes;
        QList<QByteArray> names;
    } cases[] = {
        // A bindery server has its SUPERVISOR, GUEST and EVERYONE of its own.
        {{}, {"ANN", "EVERYONE", "GUEST", "JOE", "STAFF", "SUPERVISOR"}},
        {{"User"}, {"ANN", "GUEST", "JOE", "SUPERVISOR"}},
        {{"User Group"}, {"EVERYONE", "STAFF"}},
        {{"Group"}, {}}, // only "User" and "User Group" are known
    };
    for (const auto &c : cases) {
        got = {};
        scanner.ScanBindery(oldRef, false, &c.classes);
        // Both lists are sorted, so the test does not rely on the order in which the bindery
        // returns its objects.
        QList<QByteArray> sorted = got.names, expected = c.names;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << c.classes.size();
        // The bindery's object types are translated to directory class names, so an owner handles
        // both kinds of server alike.
        for (qsizetype i = 0; i < got.names.size(); ++i)
            EXPECT_EQ(got.classes.at(i), got.names.at(i) == "STAFF" || got.names.at(i) == "EVERYONE"
                                             ? QByteArray("User Group")
                                             : QByteArray("User"));
        EXPECT_EQ(got.ends, 1);
        // A bindery has no context, so the server's name takes its place, and it keeps its
        // capitals.
        EXPECT_EQ(scanner.Context(), "OLD");
    }
    // A reference that opens no handle ends the pass silently.
    got = {};
    // No abort is expected either: the call returns normally, with one end and no objects.
    scanner.ScanBindery(0x7777, false, nullptr);
    EXPECT_TRUE(got.names.isEmpty());
    EXPECT_EQ(got.ends, 1);
}

TEST_F(ScannerTest, AnAsynchronousPassHandsObjectsOverOnItsThreadAndTheEndOnTheMainThread)
{
    stand.list = [&](const nwc::OemString &, bool, std::int32_t &iteration,
                     QList<nwc::NdsListedObject> &result) {
        result = {Listed("A", "User"), Listed("B", "Group")};
        iteration = nwc::NoMoreIterations;
        return nwc::cc::Success;
    };
    // True means the thread was started; objects may already be arriving when the call returns.
    EXPECT_TRUE(scanner.ScanObjects("ORVEK", "ORVEK", nullptr, true));
    // The end event is queued for the main thread, so it is this serving that delivers it.
    EXPECT_TRUE(ServeHandOversUntil([&] { return got.ends == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(got.names, (QList<QByteArray>{"A", "B"}));
    EXPECT_TRUE(got.objectOffMainThread);
    EXPECT_FALSE(got.endOffMainThread);
    // With SyncObjects the objects come on the main thread too.
    got = {};
    // Each object now waits for the main thread, so the handlers run there and may touch what
    // belongs to it.
    scanner.SetSyncObjects(true);
    scanner.ScanObjects("ORVEK", "ORVEK", nullptr, true);
    EXPECT_TRUE(ServeHandOversUntil([&] { return got.ends == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(got.names.size(), 2);
    EXPECT_FALSE(got.objectOffMainThread);
    // The last busy notice comes from the scanner's thread and may follow the end, so the test
    // waits until both passes have given their two.
    EXPECT_TRUE(ServeHandOversUntil([&] { return busy.size() == 4; }, std::chrono::seconds(20)));
    EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ScannerTest, AStartDuringAnAsynchronousPassStopsItFirst)
{
    std::atomic<int> calls{0};
    stand.list = [&](const nwc::OemString &object, bool, std::int32_t &iteration,
                     QList<nwc::NdsListedObject> &result) {
        ++calls;
        result.clear();
        for (int i = 0; i < 50; ++i)
            result.append(Listed(object + QByteArray::number(i), "User"));
        // The first context hands out handle 1 with every buffer, so its pass can end only by
        // being stopped. The second is complete after 50 objects, numbered 0 to 49.
        iteration = object == "First.orvek" ? 1 : nwc::NoMoreIterations; // the first never ends
        return nwc::cc::Success;
    };
    // The first pass's objects are slow to take; the second start must not wait for them all.
    onObject = [&] { QThread::msleep(1); };
    scanner.ListContainers("ORVEK", "FIRST.ORVEK", true);
    scanner.ListContainers("ORVEK", "SECOND.ORVEK", true);
    // Two ends are expected because the stopped pass reports its own before the new one does.
    EXPECT_TRUE(ServeHandOversUntil([&] { return got.ends == 2; }, std::chrono::seconds(20)));
    // The last name belongs to the second pass and is its final object, so nothing of the first
    // arrives late and nothing of the second is lost.
    EXPECT_EQ(got.names.last(), "Second.orvek49");
    EXPECT_TRUE(got.names.contains("Second.orvek0"));
}

} // namespace
