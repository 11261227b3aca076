/*
 * Checks the mask and tick-text functions with tables: a test lists inputs beside the result
 * expected, runs the function on one row at a time and names a failing row by its input. The tests
 * go from small to large: words in a text, lists of masks, one name against one mask, then file
 * names and whole paths against lists. Renaming by mask and the conversion between ticks and text
 * stand by themselves. The functions take plain values, with no server or client behind them, so
 * the tests need no fixture and no order among themselves.
 */
#include "nw/uMasks.h"
#include "nw/uNWError.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>
#include <limits>

using namespace nw;

namespace {

// Decodes UTF-8, so that a table can write a letter outside ASCII as its bytes: "\xC3\xA4" becomes
// the one character U+00E4.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList List(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(S(text));
    return list;
}

// "M1.X;M2.X;...;Mn.X": far longer than 255 characters for a few hundred masks.
QString NumberedMasks(int count)
{
    // A count of 300 gives 9 masks of 4 characters, 90 of 5 and 201 of 6, with 299 separators
    // between them: 1991 characters.
    QStringList masks;
    for (int i = 1; i <= count; ++i)
        masks.append(QStringLiteral("M%1.X").arg(i));
    return masks.join(u';');
}

} // namespace

// A run of delimiters is one gap and gives no empty word, at the ends either. The delimiters are a
// set of single characters, so a colon and a backslash each split SYS:PUBLIC\X, and an empty set
// leaves the text as one word.
TEST(WordCount, CountsRunsBetweenAnyNumberOfDelimiters)
{
    struct Case
    {
        const char *s;
        const char *delims;
        int count;
    } cases[] = {
        {"", " ,", 0},
        {" ,, ", " ,", 0},
        {"one", " ,", 1},
        {" one, two ,,three ", " ,", 3},
        {"one,two", " ", 1},
        {"a;b;c", "", 1},
        {"SYS:PUBLIC\\X", ":\\", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WordCount(S(c.s), S(c.delims)), c.count) << c.s;
}

// Positions count from 1, which leaves 0 to say that there is no such word. The leading space of "
// one, two ,,three " is position 1, so the words start at 2, 7 and 13. A number below 1 or past
// the last word is no error: it gives 0 and an empty word.
TEST(WordPosition, FindsTheNthWordAndExtractWordCopiesIt)
{
    struct Case
    {
        int n;
        const char *s;
        int position;
        const char *word;
    } cases[] = {
        {1, " one, two ,,three ", 2, "one"},
        {2, " one, two ,,three ", 7, "two"},
        {3, " one, two ,,three ", 13, "three"},
        {4, " one, two ,,three ", 0, ""},
        {0, " one, two ,,three ", 0, ""},
        {-1, " one, two ,,three ", 0, ""},
        {1, "", 0, ""},
        {1, ",,,", 0, ""},
        {1, "x", 1, "x"},
        {2, "a,b", 3, "b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WordPosition(c.n, S(c.s), QStringLiteral(" ,")), c.position) << c.n << c.s;
        EXPECT_EQ(ExtractWord(c.n, S(c.s), QStringLiteral(" ,")), S(c.word)) << c.n << c.s;
    }
}

TEST(WordPosition, HandlesTextsLongerThan255Characters)
{
    const QString text = NumberedMasks(300);
    ASSERT_GT(text.size(), 1000);
    EXPECT_EQ(WordCount(text, QStringLiteral(";")), 300);
    // lastIndexOf counts from 0 and finds the last separator at 1984; one step leads to the mask
    // after it and one more to counting from 1, so 1986.
    EXPECT_EQ(WordPosition(300, text, QStringLiteral(";")), text.lastIndexOf(u';') + 2);
    EXPECT_EQ(ExtractWord(300, text, QStringLiteral(";")), QStringLiteral("M300.X"));
    EXPECT_EQ(ExtractWord(301, text, QStringLiteral(";")), QString());
}

// The fallback goes by the text and not by the resulting list: a blank text gives *.* unless
// allowEmpty is set, while ",;" has separators but no mask and gives an empty list even without
// allowEmpty. Spaces inside a mask and repeated masks stay.
TEST(MaskList, SplitsTrimsAndFallsBackToAllFiles)
{
    struct Case
    {
        const char *masks;
        bool allowEmpty;
        QStringList list;
    } cases[] = {
        {"   ", false, List({"*.*"})},
        {"", false, List({"*.*"})},
        {"", true, {}},
        {"  \t ", true, {}},
        {"*.NLM; *.NCF,,*.CFG", false, List({"*.NLM", "*.NCF", "*.CFG"})},
        {"*.NLM,   ;*.NCF", false, List({"*.NLM", "*.NCF"})},
        {" A B ;A B", true, List({"A B", "A B"})},
        {",;", false, {}},
        {"SYS:PUBLIC\\*.EXE", true, List({"SYS:PUBLIC\\*.EXE"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MakeMaskList(S(c.masks), c.allowEmpty), c.list) << c.masks;
}

TEST(MaskList, KeepsEveryMaskOfALongText)
{
    const QStringList list = MakeMaskList(NumberedMasks(300), false);
    ASSERT_EQ(list.size(), 300);
    EXPECT_EQ(list.first(), QStringLiteral("M1.X"));
    EXPECT_EQ(list.last(), QStringLiteral("M300.X"));
    // No mask but the last fits this name, so a match shows that the list is walked to its end.
    EXPECT_TRUE(MatchesMasks(QStringLiteral("m300.x"), NumberedMasks(300)));
}

// For AXBX and *X?Y the '*' first takes A, then Y fails on the last X. The '*' next takes AXB, the
// mask's X meets the last X, and the name ends with the mask at '?', which is a match. ABCABC
// against *AB?D fails because the name ends at the literal D. A small and a capital umlaut differ,
// as case is ignored for A to Z alone.
TEST(WildcardMatch, MatchesLikeAGlobWithoutCaseForAToZ)
{
    struct Case
    {
        const char *name;
        const char *mask;
        bool match;
    } cases[] = {
        // An empty mask, "*" and "*.*" match everything, even names without a dot.
        {"", "", true},
        {"", "*", true},
        {"", "*.*", true},
        {"README", "*.*", true},
        {"X", "", true},
        // Otherwise an empty name matches nothing.
        {"", "?", false},
        {"", "A*", false},
        {"abc", "ABC", true},
        {"ABC", "a?c", true},
        {"ABC", "AB", false},
        {"AB", "ABC", false},
        // A name that ends where the mask stands at a wildcard matches, whatever follows.
        {"AB", "AB*", true},
        {"AB", "AB*X", true},
        {"AB", "AB?", true},
        {"REPORT", "REPORT?.TXT", true},
        {"REPORT.TXT", "REPORT?.TXT", false},
        {"AB", "ABX?", false},
        // ... and where a '*' earlier on can take more of the name to get there.
        {"AXBX", "*X?Y", true},
        {"AXBY", "*X?Z", false},
        // The '*' is not bound to the first '.', and a later '?' is a wildcard.
        {"A.B.TXT", "*.TXT", true},
        {"A.B.TXT", "*.B", false},
        {"AB", "*?", true},
        {"A", "*?", true},
        {"ABCABD", "*ABD", true},
        {"ABCABX", "*AB?", true},
        {"ABCABC", "*AB?D", false},
        {"abc", "A*C", true},
        {"A.TXT", "?.TXT", true},
        {"AB.TXT", "?.TXT", false},
        {"X.NLM", "*.NCF", false},
        {"[A]", "[a]", true},
        {"\xC3\xA4", "\xC3\x84", false},
        {"\xC3\xA4", "\xC3\xA4", true},
        {"PUBLIC\\SUB\\", "*\\", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WildcardMatch(S(c.name), S(c.mask)), c.match) << c.name << " / " << c.mask;
}

// The rule for empty names looks at the whole name and not at its file part: "" matches even an
// empty list, but SYS: fails *.NLM. The mask SYS: has an empty file part, and an empty mask fits
// any name.
TEST(MaskMatching, ComparesFileParts)
{
    struct Case
    {
        QStringList masks;
        const char *fileName;
        bool match;
    } cases[] = {
        {List({"*.NLM"}), "", true},
        {{}, "", true},
        {{}, "CLIB.NLM", false},
        {List({"*.NLM", "*.NCF"}), "SYS:SYSTEM\\AUTOEXEC.NCF", true},
        {List({"*.NLM"}), "CLIB.NCF", false},
        // Directory parts on either side are ignored.
        {List({"SYS:PUBLIC\\*.EXE"}), "VOL1:APPS\\X.EXE", true},
        {List({"SYS:"}), "VOL1:X.EXE", true},
        {List({"*.NLM"}), "SYS:", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesMaskList(c.masks, S(c.fileName)), c.match) << c.fileName;

    EXPECT_TRUE(MatchesMasks(QStringLiteral("X.NLM"), QStringLiteral("*.NCF; *.nlm")));
    // A blank mask text turns into *.* and matches, unlike an empty list, which refuses a name
    // such as CLIB.NLM.
    EXPECT_TRUE(MatchesMasks(QStringLiteral("X"), QStringLiteral("   ")));
    EXPECT_FALSE(MatchesMasks(QStringLiteral("X.TXT"), QStringLiteral("*.NCF; *.NLM")));
}

// The parts joined again give the path, but for a backslash right after the volume: it is dropped,
// so that SYS:\PUBLIC\X and SYS:PUBLIC\X split alike. Without a volume a leading backslash stays
// in the directory.
TEST(SplitMaskPath, SeparatesVolumeDirectoryAndName)
{
    struct Case
    {
        const char *path;
        const char *volume;
        const char *dir;
        const char *name;
    } cases[] = {
        {"SYS:PUBLIC\\X", "SYS:", "PUBLIC\\", "X"},
        {"SYS:\\PUBLIC\\X", "SYS:", "PUBLIC\\", "X"},
        {"PUBLIC\\X", "", "PUBLIC\\", "X"},
        {"SYS:X", "SYS:", "", "X"},
        {"X", "", "", "X"},
        {"*.NLM", "", "", "*.NLM"},
        {"", "", "", ""},
        {"SYS:PUBLIC\\SUB\\X.EXE", "SYS:", "PUBLIC\\SUB\\", "X.EXE"},
        {"FS1/SYS:PUBLIC\\X", "FS1/SYS:", "PUBLIC\\", "X"},
        {"SYS:", "SYS:", "", ""},
        {"SYS:PUBLIC\\", "SYS:", "PUBLIC\\", ""},
        // A directory alone is a directory, with no name.
        {"PUBLIC\\", "", "PUBLIC\\", ""},
        {"PUBLIC\\SUB\\", "", "PUBLIC\\SUB\\", ""},
        {"\\", "", "\\", ""},
        {"\\X", "", "\\", "X"},
        // A ':' in front is no volume.
        {":\\X", "", ":\\", "X"},
    };
    for (const Case &c : cases) {
        // Filled beforehand, so that a part the function leaves untouched shows up instead of
        // passing for an empty one.
        QString volume = QStringLiteral("stale");
        QString dir = QStringLiteral("stale");
        QString name = QStringLiteral("stale");
        SplitMaskPath(S(c.path), volume, dir, name);
        EXPECT_EQ(volume, S(c.volume)) << c.path;
        EXPECT_EQ(dir, S(c.dir)) << c.path;
        EXPECT_EQ(name, S(c.name)) << c.path;
    }
}

TEST(MaskPathMatching, MatchesEachPartOfPathAndMask)
{
    struct Case
    {
        QStringList masks;
        const char *path;
        bool match;
    } cases[] = {
        {{}, "", true},
        {List({"X"}), "", true},
        {{}, "SYS:X", false},
        // A mask of a name alone matches it in any directory.
        {List({"*.NLM"}), "SYS:SYSTEM\\CLIB.NLM", true},
        {List({"*.NLM"}), "SYS:CLIB.NLM", true},
        {List({"*.NLM"}), "CLIB.NLM", true},
        {List({"*.NLM"}), "SYS:SYSTEM\\CLIB.NCF", false},
        {List({"SYS:PUBLIC\\*.EXE"}), "SYS:\\PUBLIC\\NLIST.EXE", true},
        {List({"SYS:\\PUBLIC\\*.EXE"}), "SYS:PUBLIC\\NLIST.EXE", true},
        {List({"sys:public\\*"}), "SYS:PUBLIC\\X", true},
        {List({"SYS:PUBLIC\\*.EXE"}), "VOL1:PUBLIC\\NLIST.EXE", false},
        {List({"SYS:PUBLIC\\*.EXE"}), "SYS:PUBLIC\\SUB\\NLIST.EXE", false},
        {List({"SYS:PUBLIC\\*.EXE"}), "NLIST.EXE", false},
        {List({"SYS:*\\*.EXE"}), "SYS:PUBLIC\\SUB\\NLIST.EXE", true},
        {List({"SYS:*.EXE"}), "SYS:PUBLIC\\NLIST.EXE", true},
        {List({"*.TXT", "SYS:*.NLM"}), "SYS:SYSTEM\\CLIB.NLM", true},
        // A mask of a directory alone matches every name in it.
        {List({"PUBLIC\\"}), "PUBLIC\\NLIST.EXE", true},
        {List({"PUBLIC\\"}), "APPS\\NLIST.EXE", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesPathMaskList(c.masks, S(c.path)), c.match) << c.path;

    EXPECT_TRUE(MatchesPathMasks(QStringLiteral("SYS:SYSTEM\\CLIB.NLM"),
                                 QStringLiteral("*.NCF; SYS:SYSTEM\\*.NLM")));
    EXPECT_TRUE(MatchesPathMasks(QStringLiteral("SYS:SYSTEM\\CLIB.NLM"), QString()));
    EXPECT_FALSE(MatchesPathMasks(QStringLiteral("SYS:ETC\\CLIB.NLM"),
                                  QStringLiteral("*.NCF; SYS:SYSTEM\\*.NLM")));
}

TEST(RenameMask, BuildsTheTargetName)
{
    struct Case
    {
        const char *name;
        const char *mask;
        const char *target;
    } cases[] = {
        {"REPORT.TXT", "*.BAK", "REPORT.BAK"},
        {"A.TXT", "?.DOC", "A.DOC"},
        {"AB", "???.TXT", "AB"},
        {"ABC", "X*", "XBC"},
        {"REPORT.TXT", "*.*", "REPORT.TXT"},
        {"REPORT.TXT", "*", "REPORT.TXT"},
        {"REPORT.TXT", "", "REPORT.TXT"},
        {"", "*.BAK", ""},
        // The '*' ends at the first '.', compared exactly.
        {"A.B.TXT", "*.BAK", "A.BAK"},
        {"report.txt", "*.BAK", "report.BAK"},
        // A name without the character after the '*' gets it and the literal text after it.
        {"README", "*.BAK", "README.BAK"},
        {"AB", "*X.TXT", "ABX.TXT"},
        // Once the name is used up, the mask's text up to its next wildcard is still added.
        {"AB", "AB.TXT", "AB.TXT"},
        {"AB", "?B?X", "AB"},
        {"ABCDEF", "??X*", "ABXDEF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplyRenameMask(S(c.name), S(c.mask)), S(c.target)) << c.name << " / " << c.mask;
}

// A day is 1572912 ticks, an hour 65538 and a second about 18.2. Tenths are cut off, not rounded:
// 2 ticks are just over a tenth, while 1 tick is about half of one and reads "0". The largest
// value is 1365 days (2147024880) and 7 hours (458766), with 1 tick left that is too little to
// show.
TEST(TicksToText, WritesDaysHoursMinutesAndSecondsToATenth)
{
    struct Case
    {
        std::int32_t ticks;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-5, "0"},
        {std::numeric_limits<std::int32_t>::min(), "0"},
        {1, "0"},
        {2, "0.1 Sec "},
        {17, "0.9 Sec "},
        {18, "1 Sec "},
        {20, "1.1 Sec "},
        {137, "7.5 Sec "},
        // 59 s and 18 ticks carry into a minute, 59 min into an hour, 23 h into a day.
        {1092, "1 Min "},
        {65537, "1 Hours "},
        {65538, "1 Hours "},
        {66630, "1 Hours 1 Min "},
        {1572911, "1 Days "},
        {1572912, "1 Days "},
        {1572912 + 18, "1 Days 1 Sec "},
        {3348036, "2 Days 3 Hours 5 Min 7.5 Sec "},
        {std::numeric_limits<std::int32_t>::max(), "1365 Days 7 Hours "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TicksToText(c.ticks), S(c.text)) << c.ticks;
}

TEST(TicksFromText, ReadsWhatTicksToTextWrites)
{
    // Tenths are written truncated and read back rounded, so some texts come back a tick or
    // two lower than the ticks they were written from.
    struct Case
    {
        std::int32_t ticks;
        // 17 ticks are written as 0.9 Sec, and 9 tenths of 1.82 ticks are 16.38, read as 16. 20
        // ticks come back whole: 1.1 Sec is 18 and 2.
        std::int32_t readBack;
    } cases[] = {
        {0, 0},
        {17, 16},
        {18, 18},
        {20, 20},
        {137, 136},
        {1092, 1092},
        {65538, 65538},
        {1572912, 1572912},
        {3348036, 3348036},
        {std::numeric_limits<std::int32_t>::max(), 2147483646},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextToTicks(TicksToText(c.ticks)), c.readBack) << c.ticks;
}

// The digits after the point are a number of tenths, not a fraction: 0.25 Sec means 25 tenths, 25
// x 1.82 = 45.5 ticks, and goes to the even 46. A unit without a number counts as 0.
TEST(TicksFromText, ReadsUnitsInAnyCaseAndRoundsHalvesToEven)
{
    struct Case
    {
        const char *text;
        std::int32_t ticks;
    } cases[] = {
        {"5 Min", 5462},   // 5461.5
        {"15 Min", 16384}, // 16384.5
        {"0.25 Sec", 46},  // tenths: 45.5
        {"0.75 Sec", 136}, // tenths: 136.5
        {"1.5 sec", 27},   // 18.205 + 9
        {"2 days 1 min", 3146916},
        // Only tenths of seconds count.
        {"1.5 Days", 1572912},
        {"  3  Hours ", 196614},
        {"Sec", 0},
        {"0", 0},
        {"-1 Sec", -18},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextToTicks(S(c.text)), c.ticks) << c.text;
}

// The range holds for the sum: 1365 Days and 8 Hours fit one by one, but 2147024880 + 524304 is
// above 2147483647.
TEST(TicksFromText, RaisesOnMalformedNumbersAndIntervalsBeyond32Bits)
{
    const char *bad[] = {
        "1x Sec",
        "abc Days",
        "1.x Sec",
        "- Min",
        "1 2 Hours",
        "99999999999 Sec",
        "123456789012345678901234567890 Sec",
        "1366 Days",
        "1365 Days 8 Hours",
        "-1366 Days",
    };
    for (const char *text : bad)
        EXPECT_THROW(TextToTicks(S(text)), Exception) << text;

    // EXPECT_THROW does not look at the message, so the exception is caught here to see that it
    // quotes the text. The comma is not taken for a decimal point.
    try {
        TextToTicks(QStringLiteral("7,5 Sec"));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("7,5 Sec"))) << e.what();
    }
    // One below the 32-bit limit, which shows that the range check does not refuse too early.
    EXPECT_EQ(TextToTicks(QStringLiteral("1365 Days 7 Hours")), 2147483646);
}
