/*
 * Scans a lab directory and checks which objects reach the owner, under what names and in what
 * order. The fixture builds the tree, logs in and hooks the scanner's three events, so a pass
 * fills the lists of names, classes and errors and counts its end. Synchronous passes are complete
 * when the call returns, and a failed one throws EAbort after its error and end events. The
 * asynchronous pass needs the test to serve hand-overs before its end arrives. Failures and delays
 * are set on the lab's calls before a pass starts.
 */
#include "LibraryWorld.h"
#include "nw/ExThreads.h"
#include "nw/udsScanner.h"

#include <gtest/gtest.h>

using namespace nw;

namespace {

// Tree ACME: O=ACME with OU=SALES (two users, a printer, OU=EAST, and a crowd of users in
// OU=CROWD below it), OU=HQ and the server FS1; C=FI with O=SUOMI at the root.
class ScannerLabTest : public LibraryTest
{
protected:
    // Large enough that neither a listing nor a search delivers the container in one call, which
    // the tests below depend on.
    static constexpr int CrowdSize = 300;

    ScannerLabTest()
    {
        world.tree("ACME", "ACME")
            .user("ACME", "CN=ADMIN.O=ACME", "pw")
            .user("ACME", "CN=BOB.OU=SALES.O=ACME", "pw")
            .user("ACME", "CN=ANN.OU=SALES.O=ACME", "pw")
            .object("ACME", "CN=LASER.OU=SALES.O=ACME", "Printer")
            .container("ACME", "OU=EAST.OU=SALES.O=ACME")
            .container("ACME", "OU=HQ.O=ACME")
            .container("ACME", "O=SUOMI.C=FI")
            .object("ACME", "CN=FS1.O=ACME", "NCP Server")
            .server("FS1", 5, 0, "ACME", "O=ACME");
        // Three digits with leading zeros make alphabetical order equal to numeric order, USER000
        // to USER299, so the order of arrival can be checked by sorting.
        for (int i = 0; i < CrowdSize; ++i)
            world.user("ACME",
                       QStringLiteral("CN=USER%1.OU=CROWD.O=ACME").arg(i, 3, 10, QLatin1Char('0')),
                       "pw");
        world.login("FS1", "CN=ADMIN.O=ACME", "pw");
        scanner.SetOnObject([this](TDSScanner &, std::uint32_t flags, std::uint32_t,
                                   const QByteArray &name, const QByteArray &objectClass) {
            names.append(name);
            classes.append(objectClass);
            // Each object of these three classes must carry the container flag, in every test that
            // keeps this handler.
            if (objectClass == "Organizational Unit" || objectClass == "Organization" ||
                objectClass == "Country") {
                EXPECT_TRUE(flags & nwc::DS_CONTAINER_ENTRY) << name.toStdString();
            }
        });
        scanner.SetOnScanEnd([this](TDSScanner &) { ++ends; });
        scanner.SetOnError(
            [this](TDSScanner &, std::int32_t, const QString &text) { errors.append(text); });
        // The set-up and the login make calls of their own, so the counts start again from here.
        world.calls().resetCounts();
    }

    // Takes the list by value, so sorting leaves the order of arrival in the caller's list
    // untouched.
    QList<QByteArray> Sorted(QList<QByteArray> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    TDSScanner scanner;
    QList<QByteArray> names, classes;
    QList<QString> errors;
    int ends = 0;
};

TEST_F(ScannerLabTest, ListsAndSearchesAsTheDirectoryHoldsThem)
{
    // An empty context and [ROOT] both mean the root, and a leading dot makes no difference. An
    // empty class list sets no filter, so SALES gives users, container and printer alike. Names
    // come back with a capital first letter and the rest small, whatever case the tree was built
    // with.
    const struct
    {
        bool containersOnly;
        QByteArray context;
        QList<QByteArray> classes;
        QList<QByteArray> expected;
    } cases[] = {
        {true, "", {}, {"Acme", "Fi"}},
        {true, "[ROOT]", {}, {"Acme", "Fi"}},
        {true, ".ACME", {}, {"Crowd", "Hq", "Sales"}},
        {true, "sales.acme", {}, {"East"}},
        {true, "FI", {}, {"Suomi"}},
        {false, "SALES.ACME", {}, {"Ann", "Bob", "East", "Laser"}},
        {false, "SALES.ACME", {"User"}, {"Ann", "Bob"}},
        {false, ".SALES.ACME", {"User", "Printer"}, {"Ann", "Bob", "Laser"}},
        {false, "SALES.ACME", {"Organizational Unit"}, {"East"}},
        {false, "ACME", {"NCP Server", "Organizational Unit"}, {"Crowd", "Fs1", "Hq", "Sales"}},
        {false, "SALES.ACME", {"Queue"}, {}},
        {false, "HQ.ACME", {}, {}},
    };
    for (const auto &c : cases) {
        names.clear();
        if (c.containersOnly)
            scanner.ListContainers("ACME", c.context, false);
        else
            scanner.ScanObjects("ACME", c.context, &c.classes, false);
        // Sorted because these cases check which objects come, not their order.
        EXPECT_EQ(Sorted(names), c.expected) << c.context.toStdString() << " " << c.classes.size();
    }
    EXPECT_TRUE(errors.isEmpty());
    // The count is not reset between cases, so it proves one end for each pass, empty results
    // included.
    EXPECT_EQ(ends, int(std::size(cases)));
}

TEST_F(ScannerLabTest, AContainerLargerThanABufferComesWholeInOrder)
{
    // A null class list goes through the list call and a given one through search; both have to
    // continue across buffers.
    for (const bool search : {false, true}) {
        names.clear();
        world.calls().resetCounts();
        const QList<QByteArray> users{"User"};
        scanner.ScanObjects("ACME", "CROWD.ACME", search ? &users : nullptr, false);
        ASSERT_EQ(names.size(), CrowdSize) << search;
        EXPECT_EQ(names.first(), "User000");
        EXPECT_EQ(names.last(), "User299");
        EXPECT_EQ(Sorted(names), names);
        // Without this check the test could pass on a single buffer and prove nothing about
        // continuing.
        EXPECT_GT(world.calls().count(search ? "search" : "list"), 1) << search;
    }
}

TEST_F(ScannerLabTest, AFailureMidWayShowsTheErrorAfterTheObjectsFoundSoFar)
{
    // The first list call succeeds, so some but not all of the crowd arrives before the error.
    world.calls().failOn("list", nwc::cc::IoError, 2);
    bool aborted = false;
    try {
        scanner.ScanObjects("ACME", "CROWD.ACME", nullptr, false);
    } catch (const EAbort &) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_GT(names.size(), 0);
    EXPECT_LT(names.size(), CrowdSize);
    // Only the number is put in capitals, before it is inserted, since the rest of the text has
    // small letters. The context appears in its normalised form.
    EXPECT_EQ(
        errors,
        (QList<QString>{QStringLiteral("NDS: NWDSLIst code %1\rCX=Crowd.acme")
                            .arg(QStringLiteral("%1")
                                     .arg(std::uint32_t(nwc::cc::IoError), 8, 16, QLatin1Char('0'))
                                     .toUpper())}));
    EXPECT_EQ(ends, 1);

    // A container that does not exist fails the first call on its context.
    errors.clear();
    names.clear();
    EXPECT_THROW(scanner.ListContainers("ACME", "NOWHERE.ACME", false), EAbort);
    EXPECT_TRUE(names.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    // A negative code is printed as an unsigned 32-bit number, hence the leading F digits.
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("NDS: NWDSListContainers code FFFFF")));
    EXPECT_TRUE(errors.first().endsWith(QStringLiteral("\rCX=Nowhere.acme")));
}

TEST_F(ScannerLabTest, AStopEndsAnAsynchronousPassOverASlowWire)
{
    world.calls().setLatency("list", std::chrono::milliseconds(20));
    // Atomic because the handler runs on the scanner's thread while the test reads the count on
    // its own.
    std::atomic<int> seen{0};
    scanner.SetOnObject(
        [&](TDSScanner &s, std::uint32_t, std::uint32_t, const QByteArray &, const QByteArray &) {
            if (++seen == 10)
                s.Stop();
        });
    scanner.ScanObjects("ACME", "CROWD.ACME", nullptr, true);
    // The end is handed to the main thread, so it arrives only while the test serves hand-overs;
    // merely waiting would run out the time.
    EXPECT_TRUE(ServeHandOversUntil([&] { return ends == 1; }, std::chrono::seconds(30)));
    // Exactly ten, so the rest of the buffer already received is dropped once the stop is set.
    EXPECT_EQ(seen.load(), 10);
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
