// The disk manager's reports: their row formulas, what each reads from a lab server, and the
// printing dialog printing them to PDF, read back with pdftotext.

#include "filemgr/DiskReports.h"
#include "filemgr/VolumeRules.h"
#include "filemgr/tests/DiskManPageWorld.h"
#include "filemgr/uPrnDiskDlg.h"
#include "nw/widgets/ReportPrinter.h"
#include "platform/MessageBox.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

namespace {

using namespace filemgr;
using namespace filemgr::testing;

// Runs both row formulas on the same inputs. A block is 4 KB, so a limit of 1000 prints as 4000K.
// In this table the two reports differ only in the limit column, where usage leaves an unread,
// absent or zero limit blank.
TEST(DiskReportRows, RestrictionAndUsageValuesAcrossLimitsUsesAndRoom)
{
    // Limit and use in blocks, room as free + salvageable KB.
    struct Case
    {
        const char *what;
        // An empty optional means that the limit could not be read, which is different from the
        // value for no limit and from a limit of 0.
        std::optional<std::uint32_t> limit;
        std::uint32_t use;
        double freeKB, purgeableKB;
        TSpaceRowTexts restriction, usage;
    };
    // The restriction report prints this value like any other number, so its 4 KB blocks come out
    // as 536870912K; the usage report prints nothing for it.
    const std::uint32_t none = NoLimitBlocks;
    // What is available is the smaller of the unused limit and the volume's room. In "room the
    // bound" 500 unused blocks would give 2000K, but 1000 + 200 KB of room cap it at 1200K. A use
    // at or above the limit prints a bare 0, whereas a full volume prints 0K.
    const Case cases[] = {
        {"unread", std::nullopt, 0, 4000, 0, {"0", "0", "0"}, {"", "0", "0"}},
        {"room enough",
         1000,
         200,
         40000,
         0,
         {"4000K", "800K", "3200K"},
         {"4000K", "800K", "3200K"}},
        // The volume's free space does not hold the user's use: 500 blocks are left of the
        // limit and the volume has room for 600.
        {"free below limit",
         1000,
         500,
         2400,
         0,
         {"4000K", "2000K", "2000K"},
         {"4000K", "2000K", "2000K"}},
        {"room the bound",
         1000,
         500,
         1000,
         200,
         {"4000K", "2000K", "1200K"},
         {"4000K", "2000K", "1200K"}},
        {"use at the limit",
         1000,
         1000,
         40000,
         0,
         {"4000K", "4000K", "0"},
         {"4000K", "4000K", "0"}},
        {"use above the limit",
         1000,
         1500,
         40000,
         0,
         {"4000K", "6000K", "0"},
         {"4000K", "6000K", "0"}},
        {"no room at all", 1000, 10, 0, 0, {"4000K", "40K", "0K"}, {"4000K", "40K", "0K"}},
        {"no limit", none, 100, 8000, 400, {"536870912K", "400K", "8400K"}, {"", "400K", "8400K"}},
        {"no limit, use unknown", none, none, 8000, 0, {"536870912K", "0", "0"}, {"", "0", "0"}},
        {"a zero limit", 0, 0, 8000, 0, {"0K", "0K", "0"}, {"", "0K", "0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TSpaceRowTexts r = RestrictionReportRow(c.limit, c.use, c.freeKB, c.purgeableKB);
        EXPECT_EQ(QStringList({r.Limit, r.InUse, r.Available}),
                  QStringList({c.restriction.Limit, c.restriction.InUse, c.restriction.Available}));
        const TSpaceRowTexts u = UsageReportRow(c.limit, c.use, c.freeKB, c.purgeableKB);
        EXPECT_EQ(QStringList({u.Limit, u.InUse, u.Available}),
                  QStringList({c.usage.Limit, c.usage.InUse, c.usage.Available}));
    }
}

// Checks the two percentages on figures that fall on exact halves, where ordinary rounding up
// would give other results, and on figures with nothing to divide by.
TEST(DiskReportRows, CompressionRatiosRoundHalvesToEven)
{
    struct Case
    {
        // Without the extended figures both ratios are 0 %, whatever the other numbers are.
        bool extended;
        double compressed, used, precompressed;
        const char *volume, *average;
    };
    // The first ratio is the share saved: 50 left of 200 gives 75 %. The last row separates the
    // two divisors: 100 of 300 leaves 67 % saved, while 25 % is 100 out of 100 + 300. A
    // precompressed size of 0 gives 0 % for both instead of a division by zero.
    const Case cases[] = {
        {false, 100, 100, 200, "0 %", "0 %"},
        {true, 100, 0, 0, "0 %", "0 %"},
        {true, 50, 0, 200, "75 %", "25 %"},
        {true, 25, 0, 200, "88 %", "12 %"}, // 87.5 -> 88, 12.5 -> 12
        {true, 15, 0, 1000, "98 %", "2 %"}, // 1.5 -> 2
        {true, 100, 100, 300, "67 %", "25 %"},
    };
    for (const Case &c : cases) {
        nw::TVolInfo info;
        info.Extended = c.extended;
        info.CompressedKB = c.compressed;
        info.UsedKB = c.used;
        info.PrecompressedKB = c.precompressed;
        EXPECT_EQ(VolumeCompressionRatio(info), QLatin1String(c.volume));
        EXPECT_EQ(AverageCompressionRatio(info), QLatin1String(c.average));
    }
}

// The predicate takes the server's place and says which paths have trustees, so only the walk up
// the path is tested.
TEST(DiskReportRows, TrusteePathsWalkUpOnlyWithInheritedRights)
{
    const QByteArrayList withTrustees = {"SYS:", "SYS:A\\B"};
    const auto has = [&](const QByteArray &p) { return withTrustees.contains(p); };
    // The result runs from the root downwards. SYS:A and the directory itself are left out because
    // they have no trustees.
    EXPECT_EQ(TrusteePaths("SYS:A\\B\\C", true, has), (QByteArrayList{"SYS:", "SYS:A\\B"}));
    // Without inherited rights only the given path is looked at, and the trustees further up do
    // not count.
    EXPECT_EQ(TrusteePaths("SYS:A\\B\\C", false, has), QByteArrayList{});
    EXPECT_EQ(TrusteePaths("SYS:A\\B", false, has), QByteArrayList{"SYS:A\\B"});
    // The root has nothing above it and is listed once.
    EXPECT_EQ(TrusteePaths("SYS:", true, has), QByteArrayList{"SYS:"});
}

TEST(DiskReportRows, UsersTextAndRightsLetters)
{
    // A count above zero wins over the flag; the flag only chooses the wording when no users are
    // picked.
    EXPECT_EQ(UsersText(3, true), QStringLiteral("Selected 3 users"));
    EXPECT_EQ(UsersText(0, true), QStringLiteral("All users in current context"));
    EXPECT_EQ(UsersText(0, false), QStringLiteral("All users"));
    EXPECT_EQ(RightsLetters(nwc::TR_NORMAL), QStringLiteral("RWCEMFA"));
    // Each right has a fixed place among the seven, and a dash stands where it is missing, so the
    // columns line up in print.
    EXPECT_EQ(RightsLetters(nwc::TR_READ | nwc::TR_FILE_SCAN), QStringLiteral("R----F-"));
    // The supervisor right has no letter of its own, and alone it prints as seven dashes.
    EXPECT_EQ(RightsLetters(nwc::TR_SUPERVISOR), QStringLiteral("-------"));
    // Each attribute bit prints under a caption of its own.
    QStringList captions;
    for (const TAttributeCaption &a : DefaultAttributeCaptions()) {
        EXPECT_FALSE(captions.contains(a.Caption)) << a.Caption.toStdString();
        captions << a.Caption;
        if (a.Bit == nwc::FA_DONT_SUBALLOCATE) {
            EXPECT_EQ(a.Caption, QStringLiteral("Don't Suballocate"));
        }
    }
}

// Builds a server whose volumes differ on purpose: DATA has a list of restrictions long enough to
// need several replies, VOL2 has two and lacks the extended figures. Tests either gather report
// data directly or drive the printing dialog, whose printer prompt and message boxes are replaced.
class DiskReports : public DiskManPageTest
{
protected:
    DiskReports()
    {
        world.volume({.server = "FS1", .name = "VOL2", .extendedFigures = false});
        // Users U01 to U40 are made before the restrictions that name them. Those after U32 have
        // no limit on either volume.
        for (int i = 1; i <= 40; ++i)
            world.user("ORVEK", User(i), "pw");
        // 30 entries on DATA, across replies; those at or above the bound get no row.
        for (int i = 1; i <= 30; ++i)
            world.spaceRestriction("FS1", "DATA", User(i),
                                   i % 10 == 0 ? 0x08000000u : std::uint32_t(i * 100));
        // In the reports these limits appear as 200K and 240K, the texts that the tests look for.
        world.spaceRestriction("FS1", "VOL2", User(31), 50);
        world.spaceRestriction("FS1", "VOL2", User(32), 60);
        ref = fs1;
    }
    // The asker is a global setting, and the tests' lambdas may refer to local variables, so it
    // must not stay in place after the test.
    ~DiskReports() override { nw::SetReportPrinterAsker({}); }
    static QString User(int i)
    {
        // Two digits with a leading zero make the names sort in number order.
        return QStringLiteral("CN=U%1.O=ORVEK").arg(i, 2, 10, QChar(u'0'));
    }
    static QStringList Objects(const TSpaceReportData &d)
    {
        QStringList names;
        for (const TSpaceRow &r : d.Rows)
            names << r.Object;
        return names;
    }
    QString PdfText(const QString &File)
    {
        QProcess text;
        // The layout option keeps the columns as they stand on the page, and the final dash sends
        // the text to standard output. If the tool does not run, the wait fails and is reported.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), File, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(30000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }
    QStringList boxes;
    // Answers each box with OK at once, so no test waits for a user, and keeps the text for
    // checking.
    platform::ScopedSet messages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            boxes << Text;
            return platform::MessageAnswer::Ok;
        }};
    // Holds the PDFs and is removed together with the fixture.
    QTemporaryDir out;
};

TEST_F(DiskReports, RestrictionsCoverEveryVolumeAndEachEntryBelowTheBoundOnce)
{
    // The empty last argument gives neither a stop flag nor a progress callback, so the gather
    // runs to its end.
    const std::vector<TSpaceReportData> volumes =
        GatherRestrictionsReport(fs1, {QStringLiteral("DATA"), QStringLiteral("VOL2")}, {});
    ASSERT_EQ(volumes.size(), 2u);
    // Every tenth entry lies at the bound and gets no row, which leaves 27 of the 30.
    QStringList expected;
    for (int i = 1; i <= 30; ++i)
        if (i % 10 != 0)
            expected << QStringLiteral("U%1").arg(i, 2, 10, QChar(u'0'));
    QStringList got = Objects(volumes[0]);
    // Reduces an object name to its first part without the type, so a name such as CN=U01.O=ORVEK
    // becomes U01.
    for (QString &name : got)
        name = name.section(u'.', 0, 0).remove(QStringLiteral("CN="));
    // Sorting makes the order of the replies irrelevant, while an entry read twice across two
    // replies would still make the lists differ.
    got.sort();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(volumes[0].Failure.isEmpty());
    EXPECT_EQ(volumes[1].Rows.size(), 2u);
    // 50 blocks of 4 KB, the limit of U31.
    EXPECT_EQ(volumes[1].Rows[0].Values.Limit, QStringLiteral("200K"));
}

TEST_F(DiskReports, AScanThatFailsHalfWayIsSaidOnTheReport)
{
    // The second reply of the scan fails: the rows of the first stay, and the report says the
    // rest is missing.
    world.calls().failOn("scanVolumeRestrictions", nwc::cc::NoModifyRights, 2);
    const std::vector<TSpaceReportData> volumes =
        GatherRestrictionsReport(fs1, {QStringLiteral("DATA")}, {});
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_FALSE(volumes[0].Rows.empty());
    // A complete scan of DATA gives 27 rows, so fewer means that the failure did cut it short.
    EXPECT_LT(volumes[0].Rows.size(), 27u);
    EXPECT_TRUE(volumes[0].Failure.contains(QStringLiteral("missing")));
    const QString text = nw::ReportToText(MakeRestrictionsReport(QStringLiteral("FS1"), volumes));
    // The failure has to reach the printed text as well, or a short list would look like a full
    // one.
    EXPECT_TRUE(text.contains(QStringLiteral("Incomplete:"))) << text.toStdString();
}

// Sets the stop flag from within the progress callback, so the stop falls at a known point of the
// gather and does not depend on timing.
TEST_F(DiskReports, AStoppedGatherEndsBeforeItsNextRead)
{
    std::atomic_bool stop{false};
    TGatherControl control;
    // The control only holds a pointer to the flag, which therefore has to outlive the gather.
    control.Stop = &stop;
    int reports = 0;
    control.Progress = [&](int, int, const QString &) {
        // The third report comes while the first volume is being read, with most of its rows still
        // to come.
        if (++reports == 3)
            stop = true;
    };
    const std::vector<TSpaceReportData> volumes =
        GatherRestrictionsReport(fs1, {QStringLiteral("DATA"), QStringLiteral("VOL2")}, control);
    // The first volume, cut short; the second never read.
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_LT(volumes[0].Rows.size(), 27u);
}

TEST_F(DiskReports, AVolumeThatCannotBeReadShowsNothingOfTheOneBefore)
{
    // The unreadable volume stands between two readable ones, so figures left over from DATA would
    // turn up under its name.
    const std::vector<TVolReportData> volumes = GatherVolumeReport(
        fs1, {QStringLiteral("DATA"), QStringLiteral("GONE"), QStringLiteral("VOL2")}, {});
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_TRUE(volumes[0].Read);
    EXPECT_FALSE(volumes[1].Read);
    // The figures are at zero and not those of DATA, which was read just before.
    EXPECT_EQ(volumes[1].Info.TotalKB, 0);
    EXPECT_FALSE(volumes[2].Info.Extended);
    const QString text = nw::ReportToText(MakeVolumeReport(QStringLiteral("FS1"), volumes));
    // Cuts out the part of the text between the two volume names, so that the checks see this
    // volume's section only.
    const QString gone =
        text.section(QStringLiteral("GONE"), 1).section(QStringLiteral("VOL2"), 0, 0);
    EXPECT_TRUE(gone.contains(QStringLiteral("could not be read"))) << text.toStdString();
    EXPECT_FALSE(gone.contains(QStringLiteral("Capacity")));
    // Without the extended figures: no files pie, both ratios "0 %".
    const QString vol2 = text.section(QStringLiteral("VOL2"), 1);
    EXPECT_FALSE(vol2.contains(QStringLiteral("Files")));
    EXPECT_EQ(vol2.count(QStringLiteral("0 %")), 2);
}

TEST_F(DiskReports, UsageListsEachUserWithTheVolumesRoomWithoutALimit)
{
    // The users come out of order and cover three cases: two with a limit, one without, and one
    // that does not exist.
    const TSpaceReportData d = GatherUsageReport(
        fs1, QStringLiteral("VOL2"), {User(32), User(31), User(33), QStringLiteral("NOBODY")}, {});
    ASSERT_EQ(d.Rows.size(), 4u);
    // Sorted; NOBODY cannot be read and keeps an empty row, which the report says.
    EXPECT_TRUE(d.Rows[0].Object.contains(QStringLiteral("U31"))) << d.Rows[0].Object.toStdString();
    EXPECT_EQ(d.Rows[0].Values.Limit, QStringLiteral("200K"));
    // U33 has no restriction on VOL2, so the limit is left blank.
    EXPECT_TRUE(d.Rows[2].Values.Limit.isEmpty());
    nw::TVolInfo info;
    // The expected room is worked out from the server's own figures: free plus salvageable KB,
    // divided by 4 and rounded to whole blocks.
    ASSERT_TRUE(nw::GetVolumeInfo(fs1, "VOL2", info));
    EXPECT_EQ(d.Rows[2].Values.Available,
              BlocksText(std::uint64_t(std::nearbyint((info.FreeKB + info.PurgeableKB) / 4))));
    EXPECT_TRUE(d.Rows[3].Values.Limit.isEmpty() && d.Rows[3].Values.Available.isEmpty());
    EXPECT_FALSE(d.Failure.isEmpty());
}

// Trustees are set on a directory and on its parent, so the two calls differ only in whether the
// parent's are reported.
TEST_F(DiskReports, DirectoryReportListsTrusteesOfItsPathsOnlyWithInheritedRights)
{
    world.trustee("FS1", "SYS:PUBLIC", User(1), nwc::TR_READ | nwc::TR_FILE_SCAN)
        .trustee("FS1", "SYS:PUBLIC\\DOCS", User(2), nwc::TR_NORMAL)
        .spaceLimit("FS1", "SYS:PUBLIC\\DOCS", 250);
    const auto captions = DefaultAttributeCaptions();
    const TDirReportData own = GatherDirReport(fs1, "SYS:PUBLIC\\DOCS", false, captions, {});
    ASSERT_TRUE(own.Read);
    ASSERT_EQ(own.Paths.size(), 1u);
    // The limit of 250 blocks in KB. Reading past the end of the list gives an empty string, so
    // too short a list fails the comparison instead of crashing.
    EXPECT_EQ(own.Info.value(6), QStringLiteral("1000"));
    const TDirReportData all = GatherDirReport(fs1, "SYS:PUBLIC\\DOCS", true, captions, {});
    ASSERT_EQ(all.Paths.size(), 2u);
    // The parent comes before the directory itself, as in the walk of TrusteePaths.
    EXPECT_EQ(all.Paths[0].Path, QStringLiteral("SYS:PUBLIC"));
    const QString text = nw::ReportToText(MakeDirReport(QStringLiteral("FS1"), all));
    EXPECT_TRUE(text.contains(QStringLiteral("Inherited trustee rights:")));
    // These are the rights of the trustee set on the parent directory, so the inherited entry is
    // in the print.
    EXPECT_TRUE(text.contains(QStringLiteral("R----F-")));

    // Inherited rights are asked for here too, yet a directory that cannot be read yields no paths
    // at all, not even those of its parents.
    const TDirReportData gone = GatherDirReport(fs1, "SYS:NOWHERE", true, captions, {});
    EXPECT_FALSE(gone.Read);
    EXPECT_TRUE(gone.Paths.empty());
    EXPECT_TRUE(gone.Info.isEmpty());
}

TEST_F(DiskReports, TheDialogsControlRules)
{
    // The 1 is the index of the volume to preselect, SYS in this list.
    TPrnDiskDlg dlg(fs1, {QStringLiteral("DATA"), QStringLiteral("SYS")}, 1,
                    QStringLiteral("SYS:PUBLIC"), DefaultAttributeCaptions());
    struct Step
    {
        QRadioButton *button;
        bool allVolumes, allEnabled, usersEnabled;
    };
    // Usage reports on a single volume, so it unticks and locks the box for all volumes.
    // Information comes after it to show that the box is ticked and freed again.
    const Step steps[] = {{dlg.rbRestr, true, true, false},
                          {dlg.rbUsage, false, false, true},
                          {dlg.rbInfo, true, true, false}};
    for (const Step &s : steps) {
        s.button->setChecked(true);
        EXPECT_EQ(dlg.CB_AllVols->isChecked(), s.allVolumes);
        EXPECT_EQ(dlg.CB_AllVols->isEnabled(), s.allEnabled);
        // The volume list can be used exactly when the box for all volumes is not ticked.
        EXPECT_EQ(dlg.C_VolList->isEnabled(), !s.allVolumes);
        EXPECT_EQ(dlg.IncUsers->isEnabled(), s.usersEnabled);
    }
    // Switching between the reports leaves the preselected volume in place.
    EXPECT_EQ(dlg.C_VolList->currentText(), QStringLiteral("SYS"));
    EXPECT_EQ(dlg.IncUsers->text(), QStringLiteral("All users in current context"));
}

// Prints without picking users, so the dialog has to fetch the list itself before it gathers.
TEST_F(DiskReports, UsageWithoutPickedUsersTakesEveryUserOfTheContext)
{
    const QStringList users = ListContextUsers(fs1);
    // The fixture's forty users and at least one that the lab world already has.
    EXPECT_GE(users.size(), 41) << users.join(u' ').toStdString();
    const QString pdf = out.filePath(QStringLiteral("all-users.pdf"));
    // Takes the place of the printer prompt: it sends the output to a file, and true lets the
    // printing go on. The path is captured by value because the function is stored.
    nw::SetReportPrinterAsker([pdf](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    TPrnDiskDlg dlg(fs1, {QStringLiteral("VOL2")}, 0, QStringLiteral("SYS:PUBLIC"),
                    DefaultAttributeCaptions());
    dlg.rbUsage->setChecked(true);
    dlg.PrintClick();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u' ').toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The users fetched for the print count as selected afterwards, and the label shows how many.
    EXPECT_EQ(dlg.IncUsers->text(), QStringLiteral("Selected %1 users").arg(users.size()));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("U31"))) << text.toStdString();
    // U40 has no limit on VOL2 but is still listed, since usage goes by user and not by
    // restriction.
    EXPECT_TRUE(text.contains(QStringLiteral("U40")));
    EXPECT_FALSE(text.contains(QStringLiteral("Incomplete"))) << text.toStdString();
}

TEST_F(DiskReports, UsageWithoutUsersWarnsAndPrintsNothing)
{
    // The replaced lister finds nobody, which is the one way to reach the warning. The call hands
    // back the previous lister, kept so that it can be set again.
    auto saved = TPrnDiskDlg::SetUserLister([](nwc::ConnRef) { return QStringList(); });
    int asked = 0;
    // Counts how often a printer is asked for and agrees each time, so a count of 0 means that the
    // dialog never got that far.
    nw::SetReportPrinterAsker([&](QWidget *, QPrinter &) { return ++asked, true; });
    TPrnDiskDlg dlg(fs1, {QStringLiteral("DATA")}, 0, QStringLiteral("SYS:PUBLIC"),
                    DefaultAttributeCaptions());
    dlg.rbUsage->setChecked(true);
    dlg.PrintClick();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("No users selected.")));
    // The dialog stays open after the warning, so that the user can choose differently.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    TPrnDiskDlg::SetUserLister(saved);
}

// Works through the real progress box, because the gather has to stay cancellable while the dialog
// is busy with it.
TEST_F(DiskReports, CancelDuringTheGatherPrintsNothingAndKeepsTheDialog)
{
    // A slow server: Cancel is pressed in the progress box while the rows are read.
    world.calls().setLatency("getObjectVolumeRestriction", std::chrono::milliseconds(30));
    int asked = 0;
    nw::SetReportPrinterAsker([&](QWidget *, QPrinter &) { return ++asked, true; });
    TPrnDiskDlg dlg(fs1, {QStringLiteral("DATA"), QStringLiteral("VOL2")}, 0,
                    QStringLiteral("SYS:PUBLIC"), DefaultAttributeCaptions());
    dlg.rbRestr->setChecked(true);
    bool shown = false;
    // Set up before PrintClick, since the box exists only while that call is running.
    testsupport::whenReady(
        [&] {
            auto *box = dlg.findChild<QProgressDialog *>(QStringLiteral("GatherProgress"));
            // Waits for a user's name in the label, which shows that the gather has got to the
            // rows before it is cancelled.
            return box && box->isVisible() && box->labelText().contains(QStringLiteral(".ORVEK"));
        },
        [&] {
            shown = true;
            auto *box = dlg.findChild<QProgressDialog *>(QStringLiteral("GatherProgress"));
            // Escape is what a user would press, and in a progress dialog it counts as Cancel.
            QTest::keyClick(box, Qt::Key_Escape);
        },
        QStringLiteral("the progress box naming a user"));
    dlg.PrintClick();
    world.calls().clearLatencies();
    // Shows that the box did come up and was cancelled; a print that ended early for another
    // reason would not set this.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dlg.Cancelled());
    // No printer is asked for after a cancelled gather, not even for the rows already read.
    EXPECT_EQ(asked, 0);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

// Takes each report through the whole path, from the choice in the dialog through the gather and
// the printing to the text in the PDF.
TEST_F(DiskReports, EachReportPrintsToPdf)
{
    struct Case
    {
        const char *name;
        // Makes the user's choices in a fresh dialog, so nothing carries over from the case
        // before.
        std::function<void(TPrnDiskDlg &)> choose;
        QStringList expected;
    };
    // The expected texts are headings together with values from the fixture, so a page with
    // headings but no data fails. The line break after the name spaces checks that the list ends
    // there.
    const Case cases[] = {
        {"restrictions",
         [](TPrnDiskDlg &d) { d.rbRestr->setChecked(true); },
         {"Volume restrictions on FS1", "Volume: DATA", "Volume: VOL2", "Space available", "200K"}},
        {"information",
         [](TPrnDiskDlg &d) { d.rbInfo->setChecked(true); },
         {"Volume information on FS1", "Capacity", "Directory entries", "Files",
          "Volume compression ratio:", "DOS, LONG\n"}},
        {"usage",
         [this](TPrnDiskDlg &d) {
             // The usage button comes first because it frees the volume list. The users are then
             // set directly, so the label has to be refreshed by hand.
             d.rbUsage->setChecked(true);
             d.C_VolList->setCurrentText(QStringLiteral("VOL2"));
             d.Users = {User(31), User(32)};
             d.SetUsersText();
         },
         {"Volume usage on FS1", "Volume VOL2", "U31", "240K"}},
        {"directory",
         [](TPrnDiskDlg &d) { d.RPages->setCurrentWidget(d.DirSheet); },
         {"Directory information", "FS1/SYS:PUBLIC", "DOS name:", "Maximum space:", "No limits",
          "Inherited trustee rights:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = out.filePath(QLatin1String(c.name) + QStringLiteral(".pdf"));
        nw::SetReportPrinterAsker([pdf](QWidget *, QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        TPrnDiskDlg dlg(fs1,
                        {QStringLiteral("DATA"), QStringLiteral("SYS"), QStringLiteral("VOL2")}, 0,
                        QStringLiteral("SYS:PUBLIC"), DefaultAttributeCaptions());
        c.choose(dlg);
        dlg.PrintClick();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        const QString text = PdfText(pdf);
        // The first page as a picture, to be looked at.
        QProcess render;
        // The picture goes to the folder named in the environment, or to the temporary one if none
        // is set. Only the end of the tool is checked, not what the picture shows.
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                      QStringLiteral("-singlefile"), pdf,
                      qEnvironmentVariable("NW_TEST_OUTPUT", QDir::tempPath()) +
                          QStringLiteral("/disk-report-") + QLatin1String(c.name)});
        EXPECT_TRUE(render.waitForFinished(30000));
        for (const QString &e : c.expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
    }
}

TEST_F(DiskReports, ThePrintingDialogAt100And200)
{
    TPrnDiskDlg dlg(fs1, {QStringLiteral("DATA"), QStringLiteral("SYS")}, 1,
                    QStringLiteral("SYS:PUBLIC"), DefaultAttributeCaptions());
    dlg.rbUsage->setChecked(true);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // True in the second run, which this test starts itself at the end. It gives the pictures a
    // suffix, so both sizes are kept.
    const bool doubled = testsupport::atDoubleScale();
    EXPECT_FALSE(
        testsupport::saveScreenshot(dlg, QStringLiteral("PrnDiskDlg") +
                                             (doubled ? QStringLiteral("@200") : QString()))
            .isEmpty());
    // The directory sheet is a page of its own in the dialog and gets its own picture.
    dlg.RPages->setCurrentWidget(dlg.DirSheet);
    EXPECT_FALSE(
        testsupport::saveScreenshot(dlg, QStringLiteral("PrnDiskDlg-dir") +
                                             (doubled ? QStringLiteral("@200") : QString()))
            .isEmpty());
    // Only the run at normal scale starts the other one; without this condition each run would
    // start a further one without end.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
