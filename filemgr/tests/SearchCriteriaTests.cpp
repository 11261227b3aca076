// The search sheet's rules: the form packed into the search record, the parameter files read
// back, the result files written; and on a lab world a search packed from the form finds the
// same files by the agent and by the walk, and its saved results load back whole.
#include "AgentWorld.h"
#include "filemgr/SearchCriteria.h"
#include "nw/LibraryOptions.h"
#include "nw/uNWError.h"
#include "nw/uSearchResultsFileList.h"
#include "nw/uVol.h"
#include "testsupport/Wait.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace filemgr;
using namespace std::chrono_literals;

namespace {

// The last day of a month, so that counting back whole months can run past the end of a shorter
// one: one month before 31 March 2024 is 29 February.
const QDateTime Now(QDate(2024, 3, 31), QTime(14, 30));

// Packs a date as the search record holds it: years since 1980 from bit 9 up, the month in bits 5
// to 8, the day in bits 0 to 4. 10 March 2024 gives (44 << 9) + (3 << 5) + 10 = 22634. The year
// must be 1980 or later, and the time of day has no place in the value.
std::uint32_t Word(int y, int m, int d)
{
    return std::uint32_t(((y - 1980) << 9) | (m << 5) | d);
}

TSearchFormState Advanced()
{
    TSearchFormState s;
    s.Advanced = true;
    return s;
}

// The form numbers its relations differently from the record: in this table form relation 4 (older
// than) becomes 1, while 5 (newer than) and 2 (after a date) both become 2. The kind goes over
// unchanged, except that -1 turns into NoDateTest.
TEST(SearchCriteriaTest, DatesAndPeriods)
{
    const struct
    {
        const char *what;
        // kind and rel are the form's selections; nDays and period give the distance back from
        // Now, where period 0 counts days, 1 weeks and 2 months. Three weeks are 21 days, so 31
        // March leads to 10 March.
        int kind, rel, nDays, period;
        std::uint8_t dateKind, dateRel;
        std::uint32_t from;
    } cases[] = {
        {"no kind", -1, 4, 3, 1, nw::NoDateTest, 0, 0},
        {"older 3 weeks", 0, 4, 3, 1, 0, 1, Word(2024, 3, 10)},
        {"newer 2 months", 1, 5, 2, 2, 1, 2, Word(2024, 1, 31)},
        {"older 1 month, day clamped", 3, 4, 1, 2, 3, 1, Word(2024, 2, 29)},
        {"newer 10 days", 2, 5, 10, 0, 2, 2, Word(2024, 3, 21)},
        {"after a date", 0, 2, 0, 0, 0, 2, Word(2023, 6, 1)},
    };
    for (const auto &c : cases) {
        TSearchFormState s = Advanced();
        s.FileDateType = c.kind;
        s.FileDateRelation = c.rel;
        s.NDays = c.nDays;
        s.PeriodType = c.period;
        // Set for all rows, though only "after a date" may use it: relations 4 and 5 must take
        // their date from NDays instead.
        s.DateFrom = QDateTime(QDate(2023, 6, 1), QTime(9, 0));
        const nw::TSearchCtrl ctrl = PackSearchCtrl(s, "SYS:", Now, {});
        EXPECT_EQ(ctrl.DateKind, c.dateKind) << c.what;
        if (c.dateKind != nw::NoDateTest) {
            EXPECT_EQ(ctrl.DateRel, c.dateRel) << c.what;
            EXPECT_EQ(ctrl.DateFrom, c.from) << c.what;
            EXPECT_EQ(ctrl.DateTo, 0u) << c.what;
        }
    }
    TSearchFormState between = Advanced();
    between.FileDateType = 0;
    between.FileDateRelation = 3;
    // Qt turns an invalid time beside a valid date into midnight. Together with the 23:00 below it
    // shows that both ends are packed as bare days.
    between.DateFrom = QDateTime(QDate(2024, 1, 1), QTime());
    between.DateTo = QDateTime(QDate(2024, 12, 31), QTime(23, 0));
    const nw::TSearchCtrl ctrl = PackSearchCtrl(between, "SYS:", Now, {});
    EXPECT_EQ(ctrl.DateFrom, Word(2024, 1, 1));
    EXPECT_EQ(ctrl.DateTo, Word(2024, 12, 31));
}

TEST(SearchCriteriaTest, MasksContentAndAdvancedOff)
{
    TSearchFormState s = Advanced();
    s.Mask = QStringLiteral("*.doc; *.txt,");
    s.XMask = QString();
    s.Contents = QStringLiteral("Needle");
    s.SizeRelation = 3;
    s.SizeFrom = 10;
    // Packed, -1 comes out as 0xFFFFFFFF, the largest unsigned 32-bit value, so the range has no
    // upper end.
    s.SizeTo = -1;
    nw::TSearchCtrl ctrl = PackSearchCtrl(s, "DATA:", Now, {});
    EXPECT_EQ(ctrl.Masks, (QStringList{"*.doc", "*.txt"}));
    EXPECT_TRUE(ctrl.ExcludeMasks.isEmpty());
    // The form ignores case unless told otherwise, and the text is then packed in upper case. With
    // CaseInsensitive cleared it stays as typed.
    EXPECT_EQ(ctrl.Text, "NEEDLE");
    EXPECT_FALSE(ctrl.CaseSensitive);
    EXPECT_EQ(ctrl.SizeRel, 3);
    EXPECT_EQ(ctrl.SizeTo, 0xFFFFFFFFu);
    s.CaseInsensitive = false;
    EXPECT_EQ(PackSearchCtrl(s, "DATA:", Now, {}).Text, "Needle");
    EXPECT_TRUE(PackSearchCtrl(s, "DATA:", Now, {}).CaseSensitive);
    // Without the advanced panel none of it counts, and an empty mask is every name.
    s.Advanced = false;
    s.Mask.clear();
    ctrl = PackSearchCtrl(s, "DATA:", Now, {});
    EXPECT_EQ(ctrl.Masks, QStringList{"*.*"});
    EXPECT_TRUE(ctrl.Text.isEmpty());
    EXPECT_EQ(ctrl.SizeRel, nw::NoSizeTest);
    EXPECT_EQ(ctrl.DateKind, nw::NoDateTest);
    EXPECT_EQ(ctrl.IdKind, nw::NoIdTest);
    EXPECT_EQ(ctrl.AttrRel, 255);
    EXPECT_EQ(ctrl.AttrMask, 0u);
}

TEST(SearchCriteriaTest, AttributesAndIdentifier)
{
    TSearchFormState s = Advanced();
    s.AttrRel = 1;
    // AttrMask holds the attributes that take part and AttrSet their wanted state. Here 0x2 is in
    // both and takes part as on; 0x20 is in the mask alone and takes part as off. A bit missing
    // from the mask is left out, like the grayed box in ParameterFilesComeBack.
    s.AttrSet = SearchAttrReadOnly | 0x2;
    s.AttrMask = SearchAttrReadOnly | 0x2 | 0x20;
    nw::TSearchCtrl ctrl = PackSearchCtrl(s, "SYS:", Now, {});
    // Asking for read-only also brings in the rename and delete inhibit bits, in the values and
    // the mask alike, though the form set neither.
    const std::uint32_t inhibit = SearchAttrRenameInhibit | SearchAttrDeleteInhibit;
    EXPECT_EQ(ctrl.AttrValues, SearchAttrReadOnly | 0x2 | inhibit);
    EXPECT_EQ(ctrl.AttrMask, SearchAttrReadOnly | 0x2 | 0x20 | inhibit);
    s.AttrRel = -1;
    EXPECT_EQ(PackSearchCtrl(s, "SYS:", Now, {}).AttrMask, 0u);

    const auto name = [](nwc::ObjectId id) -> std::optional<QByteArray> {
        if (id == 7)
            return QByteArray("BOB.ORVEK");
        return std::nullopt;
    };
    const struct
    {
        // Relation 0 is equal, 1 not equal, 2 bad or unknown. With nobody picked (id 0), "equal"
        // drops the whole identifier test, as the second row shows, while relation 2 is kept and
        // packed with an empty name.
        int kind, rel;
        nwc::ObjectId picked;
        std::uint8_t idKind;
        QByteArray idName;
    } cases[] = {
        {-1, 0, 7, nw::NoIdTest, {}}, // no kind
        {0, 0, 0, nw::NoIdTest, {}},  // equal to nobody picked
        {1, 1, 7, 1, "BOB.ORVEK"},    // not equal to BOB
        {2, 2, 0, 2, {}},             // bad or unknown needs nobody
    };
    for (const auto &c : cases) {
        s.IdKind = c.kind;
        s.IdRel = c.rel;
        s.PickedId = c.picked;
        ctrl = PackSearchCtrl(s, "SYS:", Now, name);
        EXPECT_EQ(ctrl.IdKind, c.idKind) << c.kind << c.rel;
        EXPECT_EQ(ctrl.IdName, c.idName) << c.kind << c.rel;
    }
    // A picked object that cannot be named is no search for everything.
    s.IdKind = 0;
    s.IdRel = 0;
    s.PickedId = 9;
    EXPECT_THROW(PackSearchCtrl(s, "SYS:", Now, name), nw::TNWException);
}

TEST(SearchCriteriaTest, ParameterFilesComeBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.spa"));
    TSearchFormState s = Advanced();
    s.Mask = QStringLiteral("*.DOC");
    s.XMask = QStringLiteral("~*");
    s.Contents = QStringLiteral("word");
    s.FileDateType = 0;
    s.FileDateRelation = 3;
    s.DateFrom = QDateTime(QDate(2024, 2, 3), QTime(6, 0));
    s.DateTo = QDateTime(QDate(2024, 5, 6), QTime(18, 0));
    s.NDays = 4;
    s.PeriodType = 2;
    s.SizeRelation = 1;
    s.SizeFrom = 1000;
    s.IdKind = 0;
    s.IdRel = 1;
    // Name and id are both set here, but reading the file back gives the name with PickedId 0, so
    // the object must be picked again before PackSearchCtrl can test for it.
    s.IdName = QStringLiteral("BOB.ORVEK");
    s.PickedId = 7;
    s.AttrRel = 0;
    s.AttrSet = SearchAttrReadOnly;
    s.AttrMask = SearchAttrAllBits() & ~0x2u; // Hidden grayed
    ASSERT_TRUE(WriteSearchParams(path, s));

    TSearchFormState back;
    ASSERT_TRUE(ReadSearchParams(path, back));
    EXPECT_TRUE(back.Advanced);
    EXPECT_EQ(back.Mask, s.Mask);
    EXPECT_EQ(back.XMask, s.XMask);
    EXPECT_EQ(back.Contents, s.Contents);
    EXPECT_EQ(back.DateFrom, s.DateFrom);
    EXPECT_EQ(back.DateTo, s.DateTo);
    EXPECT_EQ(back.NDays, 4);
    EXPECT_EQ(back.PeriodType, 2);
    EXPECT_EQ(back.SizeRelation, 1);
    EXPECT_EQ(back.SizeFrom, 1000);
    EXPECT_EQ(back.IdRel, 1);
    EXPECT_EQ(back.IdName, s.IdName);
    EXPECT_EQ(back.PickedId, 0u); // a name alone picks nobody
    EXPECT_EQ(back.AttrSet, SearchAttrReadOnly);
    EXPECT_EQ(back.AttrMask & 0x2u, 0u);

    // Written again with the masks only: the section is written anew, the advanced keys gone,
    // and another section of the file stays.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[Other]\r\nKeep=1\r\n");
    f.close();
    s.Advanced = false;
    s.Mask = QStringLiteral("*.TXT");
    ASSERT_TRUE(WriteSearchParams(path, s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    EXPECT_TRUE(text.contains("[SPA]\r\nEdMask=*.TXT\r\nEdXMask=~*\r\n"));
    EXPECT_FALSE(text.contains("Advanced"));
    EXPECT_TRUE(text.contains("[Other]\r\nKeep=1"));
    TSearchFormState masksOnly;
    // Preset to show that reading a file without the Advanced key leaves the form's advanced
    // fields as they were.
    masksOnly.Contents = QStringLiteral("kept");
    ASSERT_TRUE(ReadSearchParams(path, masksOnly));
    EXPECT_EQ(masksOnly.Mask, QStringLiteral("*.TXT"));
    EXPECT_FALSE(masksOnly.Advanced);
    EXPECT_EQ(masksOnly.Contents, QStringLiteral("kept"));

    // A date with a decimal comma, and an unreadable key that leaves its value.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Dates are read as days since 30 December 1899: 45000 is 15 March 2023 and the ,5 is noon.
    // "many" is no number, so NDays keeps the 6 set below, and the read as a whole still succeeds.
    f.write("[SPA]\r\nAdvanced=Yes\r\nDateFrom=45000,5\r\nNDays=many\r\n");
    f.close();
    TSearchFormState comma;
    comma.NDays = 6;
    ASSERT_TRUE(ReadSearchParams(path, comma));
    EXPECT_EQ(comma.DateFrom, QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    EXPECT_EQ(comma.NDays, 6);
    EXPECT_FALSE(ReadSearchParams(dir.filePath(QStringLiteral("none.spa")), comma));
}

TEST(SearchCriteriaTest, ResultLines)
{
    const QByteArrayList paths{"DATA:DOCS\\A.DOC", "SYS:B.TXT"};
    EXPECT_EQ(SearchResultsText(paths, QStringLiteral("FS1"), true, QLatin1Char('G')),
              "\\\\FS1\\DATA\\DOCS\\A.DOC\r\n\\\\FS1\\SYS\\B.TXT\r\n");
    EXPECT_EQ(SearchResultsText(paths, QStringLiteral("FS1"), false, QLatin1Char('g')),
              "G:\\DOCS\\A.DOC\r\nG:\\B.TXT\r\n");
    // No drive maps the server: the lines name it, never a guessed drive.
    EXPECT_EQ(SearchResultsText(paths, QStringLiteral("FS1"), false, QChar()),
              "\\\\FS1\\DATA\\DOCS\\A.DOC\r\n\\\\FS1\\SYS\\B.TXT\r\n");
}

TEST(SearchCriteriaTest, StatusTexts)
{
    // Sizes go in as bytes and come out in kilobytes of 1024: 2048 * 150 is 307200 bytes, shown as
    // 300 KB. One selected file adds nothing to the line, as the third row shows; two add the
    // "Selected" part.
    const struct
    {
        TSearchStatus status;
        const char *expected;
    } cases[] = {
        {{.Busy = true, .Found = 3, .Searched = 40}, " Searching...  Found: 3  Searched: 40"},
        {{}, " No files found "},
        {{.Count = 2, .TotalSize = 2048.0 * 150, .Selected = 1, .SelectedSize = 5},
         " Total files: 2  (300 KB)"},
        {{.Count = 3, .TotalSize = 4096, .Selected = 2, .SelectedSize = 3072},
         " Total files: 3  (4 KB)   Selected: 2  (3 KB)"},
        {{.Count = 3, .TotalSize = 4096, .Incomplete = true},
         " Total files: 3  (4 KB)  Incomplete"},
        {{.Incomplete = true}, " No files found   Incomplete"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(SearchStatusText(k.status), QString::fromLatin1(k.expected));
    // Kilobytes grouped as the locale groups them.
    EXPECT_EQ(SearchStatusText({.Count = 2, .TotalSize = 2048.0 * 1500}),
              QStringLiteral(" Total files: 2  (%1 KB)").arg(QLocale().toString(3000.0, 'f', 0)));
}

// FS1 with the agent and a few files under DATA:.
class SearchRoadsTest : public ::testing::Test
{
protected:
    // PLAN.DOC is dated two years before the world's start, so a recent-date test drops it.
    // NOTE.TXT holds the searched word in upper case and has an ending that *.doc leaves out.
    SearchRoadsTest()
    {
        a.world.volume({.server = "FS1", .name = "DATA"})
            .file("FS1", "DATA:REPORT.DOC", "the word is here")
            .file("FS1", "DATA:OLD\\PLAN.DOC", QByteArray(300, 'p'),
                  {.modified = testsupport::LabWorld::startTime().addYears(-2)})
            .file("FS1", "DATA:OLD\\NOTE.TXT", "another WORD")
            .file("FS1", "DATA:NEW\\LIST.DOC", QByteArray(50, 'l'));
        lab::server::ModuleHeader calls;
        calls.name = QStringLiteral("CALNLM32.NLM");
        a.world.module("FS1", "CALNLM32.NLM", calls).loadAtConsole("FS1", "CALNLM32");
        a.world.moduleFile("FS1", "ZP5LIB.NLM").loadModule("FS1", "ZP5LIB.NLM");
        a.Login();
        thread.OnTerminate = [this](nw::TExThread &) { ++ends; };
    }

    // Starts one search or load, waits for its end and returns the paths in upper case, sorted and
    // joined by spaces. Sorting makes runs comparable whatever order they found the files in.
    std::string Run(const std::function<void()> &start)
    {
        cache.Clear();
        // Read before start(), so that a run that ends at once is still noticed.
        const int before = ends;
        start();
        EXPECT_TRUE(nw::ServeHandOversUntil([&] { return ends > before; }, 60s));
        QByteArrayList paths;
        auto lock = cache.Lock();
        for (int i = 0; i < cache.Count(); ++i)
            paths.append(cache.PathOf(i).toUpper());
        std::sort(paths.begin(), paths.end());
        return paths.join(' ').toStdString();
    }
    std::string Search(const nw::TSearchCtrl &ctrl, bool agent)
    {
        // Chooses the agent or the walk for this one run. Run returns after the search has ended,
        // so the old setting comes back too late to disturb it.
        nw::ScopedSet road(nw::SetRP_SearchFiles, agent);
        return Run([&] { thread.StartSearch(a.ref, ctrl); });
    }

    filemgrtest::AgentWorld a;
    // Declared before thread, whose initializer takes it, so it is built first and outlives the
    // thread object.
    nw::found::TFileCache cache;
    nw::TFileSearchThread thread{cache};
    int ends = 0;
};

TEST_F(SearchRoadsTest, BothRoadsFindWhatTheFormAsksAndSavedResultsLoadBack)
{
    const QDateTime now = testsupport::LabWorld::startTime();
    TSearchFormState thisYear = Advanced();
    thisYear.Mask = QStringLiteral("*.doc");
    thisYear.FileDateType = 0;
    thisYear.FileDateRelation = 5; // newer than
    // One month back: PLAN.DOC drops out by its date and NOTE.TXT by the mask. The lower-case mask
    // still matches the upper-case names.
    thisYear.NDays = 1;
    thisYear.PeriodType = 2;
    TSearchFormState word = Advanced();
    word.Contents = QStringLiteral("word");
    const struct
    {
        const char *what;
        TSearchFormState state;
        std::string expected;
    } cases[] = {
        {"changed lately", thisYear, "DATA:NEW\\LIST.DOC DATA:REPORT.DOC"},
        {"holding a word", word, "DATA:OLD\\NOTE.TXT DATA:REPORT.DOC"},
    };
    for (const auto &c : cases) {
        const nw::TSearchCtrl ctrl = PackSearchCtrl(c.state, "DATA:", now, {});
        EXPECT_EQ(Search(ctrl, true), c.expected) << c.what;
        // Asked before the second search, since the answer changes with the run. Equal results
        // alone would not show which road was taken.
        EXPECT_TRUE(thread.UsedAgent()) << c.what;
        EXPECT_EQ(Search(ctrl, false), c.expected) << c.what;
        EXPECT_FALSE(thread.UsedAgent()) << c.what;
        EXPECT_EQ(thread.LastEnd(), nw::TSearchEnd::Complete) << c.what;
    }

    // Saved in either form, the list loads back to the same files.
    const std::string all = Search(PackSearchCtrl({}, "DATA:", now, {}), false);
    // Collected before the loads below, because Run clears the cache first.
    QByteArrayList paths;
    for (int i = 0; i < cache.Count(); ++i)
        paths.append(cache.PathOf(i));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.sre"));
    for (const bool unc : {true, false}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(SearchResultsText(paths, QStringLiteral("FS1"), unc, QChar()));
        f.close();
        EXPECT_EQ(Run([&] { thread.LoadResults(a.ref, file); }), all) << unc;
        EXPECT_EQ(thread.LastEnd(), nw::TSearchEnd::Complete) << unc;
    }
}

} // namespace
