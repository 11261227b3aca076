// What the connections page decides without a display: the details' texts, the rate charts,
// station keys, view gating, header, clearing and finding.
#include "console/ConnsPageRules.h"
#include "nw/uConnections.h"
#include "nwclient/CompletionCodes.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

// The suffix on the first factor keeps the whole product in 64 bits, so 5 * GB comes out as
// 5,368,709,120 instead of overflowing an int.
constexpr std::uint64_t GB = 1024ull * 1024 * 1024;

// --- Details ---------------------------------------------------------------------------------

TEST(ConnsPageRules, FiguresAndTimesAsTheDetailsShowThem)
{
    // 999 is the last value without a separator and 1000 the first with one. The other two lie
    // above 32 bits, up to the largest 48-bit value; the 1 is widened before the shift because
    // shifting an int by 48 is undefined.
    const std::pair<std::uint64_t, const char *> counts[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {5 * GB, "5,368,709,120"},
        {(std::uint64_t(1) << 48) - 1, "281,474,976,710,655"},
    };
    for (const auto &[value, text] : counts)
        EXPECT_EQ(FormatCount(value), QString::fromLatin1(text)) << value;

    // The day comes before the month, and one-digit parts are padded to two: 4 March gives 04-03.
    EXPECT_EQ(LoginTimeText(QDateTime(QDate(2001, 3, 4), QTime(5, 6, 7))),
              QStringLiteral("04-03-2001 05:06:07"));

    // Types without a name fall back to four upper-case hexadecimal digits: 1 gives 0001 and 0x1A
    // gives 001A. The named ones are keyed by their decimal value, so 11 is NCPIP.
    const std::pair<int, const char *> services[] = {
        {0, "INTERNAL"}, {2, "NCP"},    {3, "NLM"},  {4, "AFP"},     {5, "FTAM"},
        {6, "ANCP"},     {11, "NCPIP"}, {1, "0001"}, {0x1A, "001A"},
    };
    for (const auto &[type, text] : services)
        EXPECT_EQ(ServiceTypeText(type), QString::fromLatin1(text)) << type;

    // The element at index 12 carries the service type when it is set, here 11. The second address
    // leaves that element zero but has other bytes filled, which gives 2, and an address of zeros
    // gives 0. A first argument of 0 gives 0 even for the address that would otherwise answer 11.
    nwc::NetAddress ip{10, 1, 2, 3};
    ip[12] = 11;
    nwc::NetAddress ipx{0, 0, 0xAB, 0xCD, 0, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x40, 0x03};
    const nwc::NetAddress none{};
    EXPECT_EQ(ServiceTypeOfAddress(7, ip), 11);
    EXPECT_EQ(ServiceTypeOfAddress(7, ipx), 2);
    EXPECT_EQ(ServiceTypeOfAddress(7, none), 0);
    EXPECT_EQ(ServiceTypeOfAddress(0, ip), 0);
}

TEST(ConnsPageRules, DetailTextsOfALoggedInAndANotLoggedInConnection)
{
    nwc::ConnectionInformation info;
    info.objectId = 0x1234;
    // The login time is handed over in UTC and shown in local time. Building it from a local time
    // and converting it keeps the expected text the same in whatever time zone the test runs.
    info.loginTime = QDateTime(QDate(2001, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toUTC();
    nwc::ConnectionUsage usage;
    usage.openFiles = 3;
    usage.bytesRead = 5 * GB;
    // One more than 2 to the power of 32: a figure cut to 32 bits would show as 1 instead of
    // 4,294,967,297.
    usage.bytesWritten = 4 * GB + 1;
    usage.requests = 1234567;
    // The last two arguments are the service type, shown as NCPIP, and the record lock count. The
    // open files come from the usage figures instead.
    TConnDetailTexts texts = DetailTexts(QStringLiteral("BOB"), info, usage, 11, 2);
    EXPECT_EQ(texts.User, QStringLiteral("BOB"));
    EXPECT_EQ(texts.Status, QStringLiteral("Logged in:"));
    EXPECT_EQ(texts.Logged, QStringLiteral("04-03-2001 05:06:07"));
    EXPECT_EQ(texts.Type, QStringLiteral("NCPIP"));
    EXPECT_EQ(texts.OpenFiles, QStringLiteral("3"));
    EXPECT_EQ(texts.RecordLocks, QStringLiteral("2"));
    EXPECT_EQ(texts.BytesRead, QStringLiteral("5,368,709,120"));
    EXPECT_EQ(texts.BytesWritten, QStringLiteral("4,294,967,297"));
    EXPECT_EQ(texts.Requests, QStringLiteral("1,234,567"));

    // With default information and no name the login line says so and the status is a bare
    // exclamation mark. The usage figures are still the earlier ones, so they do not decide
    // whether a connection counts as logged in.
    texts = DetailTexts(QString(), nwc::ConnectionInformation{}, usage, 2, 0);
    EXPECT_EQ(texts.Status, QStringLiteral("!"));
    EXPECT_EQ(texts.Logged, QStringLiteral("Not logged in"));
}

TEST(ConnsPageRules, AFailedUserQuerySaysWhy)
{
    // Exists matters for BadStationNumber alone: the connection is there but unlicensed when it is
    // true, and the plain code is reported when it is false. 0x897D means unlicensed either way,
    // missing console rights give no text at all, and other codes are shown in hexadecimal.
    struct TCase
    {
        nwc::Completion Code;
        bool Exists;
        const char *Text;
    } cases[] = {
        {0x897D, true, "Not a licensed connection"},
        {0x897D, false, "Not a licensed connection"},
        {nwc::cc::BadStationNumber, true, "Not a licensed connection"},
        {nwc::cc::BadStationNumber, false, "Error: 89FD"},
        {nwc::cc::NoConsoleRights, true, ""},
        {0x8801, true, "Error: 8801"},
    };
    // The code is printed in hexadecimal so that a failed case reads like the text it was compared
    // with.
    for (const TCase &c : cases)
        EXPECT_EQ(QueryFailureText(c.Code, c.Exists), QString::fromLatin1(c.Text))
            << std::hex << c.Code << " " << c.Exists;
}

// --- Rate charts -----------------------------------------------------------------------------

TEST(ConnsPageRules, ChartsStepPerRealSecondAndStartOverForAnotherConnection)
{
    TRateChart chart;
    // A reading is the connection number, the time in seconds, and the bytes read, bytes written
    // and requests so far. The first one only sets the base to measure from, so Take returns false
    // and there is no rate, while the point lists are already full length and hold zeros.
    EXPECT_FALSE(chart.Take(5, 100.0, {1000, 2000, 10}));
    EXPECT_EQ(chart.Number(), 5);
    EXPECT_EQ(chart.BytePoints(), std::vector<double>(TRateChart::Points, 0.0));
    EXPECT_FALSE(chart.ByteRate());

    // Two seconds later: 3000 more bytes read and written and 40 more requests.
    ASSERT_TRUE(chart.Take(5, 102.0, {2000, 4000, 50}));
    // The rate is the sum of both byte counters' growth over the time: (1000 + 2000) / 2 gives
    // 1500, and 40 requests / 2 gives 20. The rates can be dereferenced because the ASSERT before
    // them ends the test when no step was made.
    EXPECT_DOUBLE_EQ(*chart.ByteRate(), 1500.0);
    EXPECT_DOUBLE_EQ(*chart.RequestRate(), 20.0);
    EXPECT_DOUBLE_EQ(chart.BytePoints().back(), 1500.0);
    EXPECT_DOUBLE_EQ(chart.RequestPoints().back(), 20.0);
    // Two seconds passed but only one point was added: a step is one point however long the
    // interval was.
    EXPECT_DOUBLE_EQ(chart.BytePoints()[TRateChart::Points - 2], 0.0);
    // One second and 10 requests later the earlier 20 moves one place to the left and 10 is put at
    // the end.
    ASSERT_TRUE(chart.Take(5, 103.0, {2000, 4000, 60}));
    EXPECT_DOUBLE_EQ(chart.RequestPoints()[TRateChart::Points - 2], 20.0);
    EXPECT_DOUBLE_EQ(chart.RequestPoints().back(), 10.0);

    // No time passed: no point, and the next step spans the whole interval.
    EXPECT_FALSE(chart.Take(5, 103.0, {2000, 4000, 70}));
    // The refused reading must not become the new base. From 60 requests at 103 to 80 at 105 the
    // rate is 20 / 2 = 10; measured from the refused 70 it would be 5.
    ASSERT_TRUE(chart.Take(5, 105.0, {2000, 4000, 80}));
    EXPECT_DOUBLE_EQ(*chart.RequestRate(), 10.0);

    // Another connection starts both charts over.
    EXPECT_FALSE(chart.Take(6, 106.0, {9, 9, 9}));
    // The change of number alone is enough to start over, without a call to Reset. The lists keep
    // their length and only their points go back to zero.
    EXPECT_EQ(chart.Number(), 6);
    EXPECT_EQ(chart.RequestPoints(), std::vector<double>(TRateChart::Points, 0.0));
    EXPECT_EQ(chart.BytePoints().size(), std::size_t(TRateChart::Points));
    EXPECT_FALSE(chart.RequestRate());
}

TEST(ConnsPageRules, AFailedQueryLeavesNoStaleCountersBehind)
{
    TRateChart chart;
    chart.Take(5, 100.0, {1000, 1000, 10});
    chart.Take(5, 101.0, {2000, 2000, 20});
    // The query fails for connection 7, which then logs in and answers: its first reading must
    // not be measured against connection 5's counters or time.
    chart.Reset();
    // After a reset the number is -1, which stands for no connection, so the next reading counts
    // as that of a new one whatever its number.
    EXPECT_EQ(chart.Number(), -1);
    EXPECT_FALSE(chart.Take(7, 500.0, {100, 100, 1}));
    EXPECT_FALSE(chart.RequestRate());
    EXPECT_EQ(chart.RequestPoints(), std::vector<double>(TRateChart::Points, 0.0));
    // The same number failing and answering again starts over too.
    chart.Reset();
    EXPECT_FALSE(chart.Take(7, 501.0, {200, 200, 2}));

    // Counters that went down (the number was given to a new station) start over as well.
    ASSERT_TRUE(chart.Take(7, 502.0, {300, 300, 3}));
    // Both byte counters fall from 300 to 10 within one second. Taken as a step this would draw
    // (20 - 600) / 1 = -580 bytes per second, so the reading becomes a new base instead and no
    // point goes below zero.
    EXPECT_FALSE(chart.Take(7, 503.0, {10, 10, 1}));
    EXPECT_FALSE(chart.ByteRate());
    for (double point : chart.BytePoints())
        EXPECT_GE(point, 0.0);
}

// --- Station descriptions --------------------------------------------------------------------

TEST(ConnsPageRules, StationKeyIsTheAddressAfterTheLastSeparator)
{
    // The separator is a hyphen with blanks around it, so JEAN-PAUL is not split, and the last one
    // counts when a name holds another. The bracketed description has to be left out first, or the
    // hyphen in [Front - desk] would be taken. Without a separator the key starts after the
    // number's colon, which must be the first colon because an address may contain one too. A node
    // without an address gives an empty key.
    const std::pair<const char *, const char *> cases[] = {
        {"  7: BOB - 10.1.2.3 ", "10.1.2.3"},
        {"  7: JEAN-PAUL - 10.1.2.3 ", "10.1.2.3"},
        {"  7: A - B - 10.1.2.3 ", "10.1.2.3"},
        {"  7: BOB - 0000ABCD:00001B2C3D4E ", "0000ABCD:00001B2C3D4E"},
        {"  7: BOB - 10.1.2.3  [Front desk]", "10.1.2.3"},
        {"  7: 10.1.2.3  [Front - desk]", "10.1.2.3"},
        {"  7: 0000ABCD:00001B2C3D4E ", "0000ABCD:00001B2C3D4E"},
        {"  7: BOB - No address available", ""},
        {"  7: No address available", ""},
    };
    for (const auto &[text, key] : cases)
        EXPECT_EQ(StationKey(QString::fromLatin1(text)), QString::fromLatin1(key)) << text;
}

TEST(ConnsPageRules, TheNodeTextCarriesTheNewDescriptionOnly)
{
    // Node texts end in one blank and the description brings another, hence the two blanks before
    // the bracket. An old description is replaced, not added to, and an empty one leaves exactly
    // the text of a node that was never described.
    struct TCase
    {
        const char *Text, *Description, *Result;
    } cases[] = {
        {"  7: BOB - 10.1.2.3 ", "Desk", "  7: BOB - 10.1.2.3  [Desk]"},
        {"  7: BOB - 10.1.2.3  [Old]", "New", "  7: BOB - 10.1.2.3  [New]"},
        {"  7: BOB - 10.1.2.3  [Old]", "", "  7: BOB - 10.1.2.3 "},
        {"  7: BOB - 10.1.2.3 ", "", "  7: BOB - 10.1.2.3 "},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(NodeTextWithDescription(QString::fromLatin1(c.Text),
                                          QString::fromLatin1(c.Description)),
                  QString::fromLatin1(c.Result))
            << c.Text;
    // The rebuilt text gives the same key again.
    EXPECT_EQ(StationKey(NodeTextWithDescription(QStringLiteral("  7: BOB - 10.1.2.3 "),
                                                 QStringLiteral("Desk"))),
              QStringLiteral("10.1.2.3"));
}

// --- Views and header ------------------------------------------------------------------------

TEST(ConnsPageRules, GridViewsNeed402AndConsoleRights)
{
    // Both conditions have to hold; either one missing closes the grid views.
    EXPECT_TRUE(GridViewsAllowed(true, true));
    EXPECT_FALSE(GridViewsAllowed(false, true));
    EXPECT_FALSE(GridViewsAllowed(true, false));
    // The two trees open whatever the server allows. A saved grid view opens only where it is
    // allowed and otherwise falls back to the connection tree, as do -1 and ConnsViewCount, which
    // are no views, even when grids are allowed.
    const struct
    {
        int Saved;
        bool Allowed;
        int Opens;
    } cases[] = {
        {cvConnTree, false, cvConnTree},
        {cvUserTree, false, cvUserTree},
        {cvUsageStats, false, cvConnTree},
        {cvConnActivity, false, cvConnTree},
        {cvUsageStats, true, cvUsageStats},
        {cvConnActivity, true, cvConnActivity},
        {-1, true, cvConnTree},
        {ConnsViewCount, true, cvConnTree},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ViewToOpen(c.Saved, c.Allowed), c.Opens) << c.Saved << " " << c.Allowed;
}

TEST(ConnsPageRules, HeaderTexts)
{
    // The first flag chooses users over connections, and for connections the second chooses
    // between active and licensed. The leading blanks belong to the text, and a count of zero is
    // still shown.
    EXPECT_EQ(TreeHeaderText(true, true, 3), QStringLiteral("     Active users (3)"));
    EXPECT_EQ(TreeHeaderText(false, true, 12), QStringLiteral("     Active connections (12)"));
    EXPECT_EQ(TreeHeaderText(false, false, 0), QStringLiteral("     Licensed connections (0)"));
    EXPECT_EQ(GridHeaderText(true), QStringLiteral("     Connection activity"));
    EXPECT_EQ(GridHeaderText(false), QStringLiteral("     Connection utilization"));
    EXPECT_EQ(ReadingHeaderText(), QStringLiteral("     Reading..."));
}

// --- Clearing --------------------------------------------------------------------------------

TEST(ConnsPageRules, ClearingAsksAndReports)
{
    // The node kind picks the question, because clearing a user node ends all of that user's
    // connections. The node text follows on its own line unchanged, leading blanks included.
    EXPECT_EQ(ClearConfirmText(QStringLiteral("BOB.ORVEK"), nw::tkUser),
              QStringLiteral("Are you sure you want to clear all connections of user:\nBOB.ORVEK"));
    EXPECT_EQ(ClearConfirmText(QStringLiteral("  7: BOB"), nw::tkConnection),
              QStringLiteral("Do you want to clear connection:\n  7: BOB"));

    // Zero is a valid answer with its own text and is not a failure; a negative count is one.
    EXPECT_EQ(ClearInactiveResult(3).Text, QStringLiteral("Server cleared 3 connections"));
    EXPECT_FALSE(ClearInactiveResult(3).Failed);
    EXPECT_EQ(ClearInactiveResult(0).Text, QStringLiteral("No connection to clear"));
    EXPECT_FALSE(ClearInactiveResult(0).Failed);
    // The agent could not be asked: a failure, never the empty result.
    EXPECT_TRUE(ClearInactiveResult(-1).Failed);
    EXPECT_NE(ClearInactiveResult(-1).Text, QStringLiteral("No connection to clear"));
}

// --- Painting and finding --------------------------------------------------------------------

TEST(ConnsPageRules, TreeColours)
{
    // A marker greys a connection when it is 1 or BadStationNumber, but not when it is 0 or
    // NoConsoleRights. User and file nodes ignore it, and so does a connection node whose text
    // does not start with a number.
    const struct
    {
        const char *Text;
        // Own is compared with the number at the start of the text: 5 matches the ADMIN node,
        // which gets its colour only while Highlight is set.
        int Image, Marker, Own;
        bool Highlight;
        TConnNodeColor Color;
    } cases[] = {
        {"  3: BOB - 10.1.2.3 ", nw::tkConnection, 0, 5, true, TConnNodeColor::Normal},
        {"  3: NOT LOGGED IN", nw::tkConnection, 1, 5, true, TConnNodeColor::Grey},
        {"  3: BOB", nw::tkConnection, nwc::cc::BadStationNumber, 5, true, TConnNodeColor::Grey},
        {"  3: BOB", nw::tkConnection, nwc::cc::NoConsoleRights, 5, true, TConnNodeColor::Normal},
        {"  5: ADMIN", nw::tkConnection, 0, 5, true, TConnNodeColor::CurrentConn},
        {"  5: ADMIN", nw::tkConnection, 0, 5, false, TConnNodeColor::Normal},
        {"BOB", nw::tkUser, 1, 5, true, TConnNodeColor::Normal},
        {"SYS:A.TXT - 1", nw::tkFile, 1, 5, true, TConnNodeColor::Normal},
        {"x: BOB", nw::tkConnection, 1, 5, true, TConnNodeColor::Normal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnNodeColor(QString::fromLatin1(c.Text), c.Image, c.Marker, c.Own, c.Highlight),
                  c.Color)
            << c.Text;
}

TEST(ConnsPageRules, FindStartsAfterTheSelectionAndDoesNotWrap)
{
    // A match may be anywhere in the text, so BOB is also found in BOBBY at index 3.
    const QStringList texts = {"1: BOB", "SYS:A", "2: EVE", "3: BOBBY"};
    const struct
    {
        // With Next false the selection is ignored. With Next true the search starts one node
        // after it: from 0, BOB is found at 3, and from 2, only index 3 is looked at, so EVE is
        // not found again. A selection of -1 or the last node starts at index 0.
        int Selected;
        const char *Text;
        bool Next;
        int Found;
    } cases[] = {
        {-1, "BOB", false, 0}, {2, "BOB", false, 0}, // Find starts at the first node
        {0, "BOB", true, 3},   {3, "BOB", true, 0},  // the last node: from the first again
        {-1, "EVE", true, 2},  {3, "EVE", true, 2},   {2, "EVE", true, -1}, // no wrap after it
        {1, "ZED", true, -1},  {1, "ZED", false, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindInOrder(texts, c.Selected, QString::fromLatin1(c.Text), c.Next), c.Found)
            << c.Selected << " " << c.Text << " " << c.Next;
}

} // namespace
