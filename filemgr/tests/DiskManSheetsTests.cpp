// The "Directory" and "File" sheets of the disk manager page on a lab world: the boxes and
// buttons clicked as the user clicks them, and what the server then holds.

#include "DiskManPageWorld.h"
#include "filemgr/DiskManSheets.h"
#include "filemgr/uChgDateDlg.h"
#include "filemgr/uDirStats.h"
#include "filemgr/uMaxDirSizeDlg.h"
#include "filemgr/uOwnerDlg.h"
#include "filemgr/uSearchForm.h"
#include "nw/UConn.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NetGradient.h"
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"
#include "testsupport/Wait.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace filemgr::testing {
namespace {

// Runs Act on the dialog that comes up next, once it shows.
template <typename Dialog> void OnNextDialog(std::function<void(Dialog &)> Act)
{
    // Register this before the call that opens the dialog: that call returns only once the modal
    // dialog closes, so Act has to run from inside the dialog's own event loop.
    testsupport::whenReady(
        [] {
            // The cast gives null while no modal window is up or while one of another type is, so
            // the wait goes on in both cases.
            auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            return d && d->isVisible();
        },
        [Act] {
            auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            Act(*d);
            // An Act that leaves the dialog open would keep the modal loop running and the test
            // would hang in the call that opened it, so the dialog is rejected here.
            if (d->isVisible())
                d->reject();
        },
        QStringLiteral("the next dialog"));
}

// Adds three things to the page fixture: lookup of the sheets' controls by object name, direct
// reads of the server's entries, and capture of message boxes and displayed errors. Tests click a
// control and then compare both sides, what the sheet shows and what the world holds.
class DiskManSheetsTest : public DiskManPageTest
{
protected:
    // The sheet's own control: the search sheet's attribute boxes bear the same names.
    template <typename W = QWidget> W &Child(const char *Name)
    {
        // Takes the first match outside the search sheet. A missing control is recorded as a
        // failure and then thrown, because the function returns a reference and has nothing to
        // refer to.
        W *w = nullptr;
        for (W *candidate : page->findChildren<W *>(QLatin1String(Name)))
            if (!w && !page->Search().isAncestorOf(candidate))
                w = candidate;
        EXPECT_NE(w, nullptr) << Name;
        if (!w)
            throw std::runtime_error(Name);
        return *w;
    }
    QString Text(const char *Name) { return Child<QLabel>(Name).text(); }
    // Reads the lab server's entry and not the sheet, so a box that changed without its write
    // reaching the server is noticed.
    std::uint32_t Attributes(const char *Path) { return world.entry("FS1", Path).attributes; }
    // The list's rows of these names selected, and nothing else.
    void Select(const QStringList &Names)
    {
        nw::TNWFileListView &list = page->FileView().List();
        // SetSelected adds to the selection, so the old one goes first. The events are then
        // processed so that whatever the selection change has queued runs before the caller looks
        // at the sheet.
        list.Selection().clearSelection();
        for (const QString &name : Names)
            list.SetSelected(list.IndexOfName(name.toLatin1()), true);
        QApplication::processEvents();
    }
    void OpenDirSheet(const char *Path)
    {
        GoTo(Path);
        page->SetActiveSheet(TDiskManForm::DirSheet);
        // The refresh is called directly, so the sheet's controls can be read as soon as this
        // helper returns.
        page->Sheets().RefreshDirSheet();
    }

    // The texts of the message boxes, in the order they came. This and the answer are declared
    // before the handler that uses them, so they are built before it and destroyed after it.
    QStringList boxes;
    // Read each time a box comes up, so a test can change the answer between two clicks.
    platform::MessageAnswer answer = platform::MessageAnswer::Ok;
    platform::ScopedSet messages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            boxes << Text;
            return answer;
        }};
    // Exceptions given to the display end up here as text. Tests that expect success check that
    // the list is empty, others count its entries.
    QStringList errors;
    nw::ScopedSet shown{nw::SetExceptionDisplay, [this](const std::exception &e) {
                            errors << QString::fromLocal8Bit(e.what());
                        }};
};

// One click may write more than its own bit: the read-only box brings two further bits with it,
// and the two compression boxes exclude each other.
TEST_F(DiskManSheetsTest, DirectoryBoxesWriteTheirBitsWithTheForcedOnes)
{
    Opened();
    OpenDirSheet("SYS:PUBLIC\\DOCS");
    EXPECT_EQ(Child<nw::TNetGradient>("DirLabel").Caption(), "SYS:PUBLIC\\DOCS");
    EXPECT_EQ(Text("DirDosName"), "DOCS");

    Child<QCheckBox>("a_RO").click();
    const std::uint32_t held = Attributes("SYS:PUBLIC\\DOCS");
    // Masking with the three bits and comparing with all three fails if a single one is missing,
    // yet ignores other attributes the directory may have.
    EXPECT_EQ(held & (nwc::FA_READ_ONLY | nwc::FA_RENAME_INHIBIT | nwc::FA_DELETE_INHIBIT),
              nwc::FA_READ_ONLY | nwc::FA_RENAME_INHIBIT | nwc::FA_DELETE_INHIBIT);
    // The forced bits show as ticked but cannot be unticked while read-only holds them.
    for (const char *name : {"a_RI", "a_DI"}) {
        EXPECT_TRUE(Child<QCheckBox>(name).isChecked()) << name;
        EXPECT_FALSE(Child<QCheckBox>(name).isEnabled()) << name;
    }

    // "Don't Compress" clears "Immediate Compression" on the server too.
    Child<QCheckBox>("a_IC").click();
    // The bit has to be on the server first, otherwise its absence after the next click would
    // prove nothing.
    EXPECT_TRUE(Attributes("SYS:PUBLIC\\DOCS") & nwc::FA_IMMEDIATE_COMPRESS);
    Child<QCheckBox>("a_DC").click();
    // Both bits are in the mask, so equality with the second alone shows one set and the other
    // cleared.
    EXPECT_EQ(Attributes("SYS:PUBLIC\\DOCS") & (nwc::FA_IMMEDIATE_COMPRESS | nwc::FA_DONT_COMPRESS),
              nwc::FA_DONT_COMPRESS);
    EXPECT_FALSE(Child<QCheckBox>("a_IC").isChecked());
    EXPECT_FALSE(Child<QCheckBox>("a_IC").isEnabled());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Tab goes down the buttons of the value rows, then down the attribute boxes.
// "Statistics" turns the directory sheet to the space used below the current directory: a
// scan fills it, another directory is taken on while it shows, "Attributes" and leaving the
// page bring the properties back.
TEST_F(DiskManSheetsTest, StatisticsViewScansTheCurrentDirectoryAndGivesWayToTheProperties)
{
    Opened();
    GoTo("SYS:PUBLIC");
    page->Command(QStringLiteral("mm_Statistics"))->trigger();
    EXPECT_EQ(page->ActiveSheet(), TDiskManForm::DirSheet);
    TDirStats &stats = Child<TDirStats>("DirStats1");
    ASSERT_TRUE(stats.isVisible());
    EXPECT_TRUE(Child<QToolButton>("sbt_DirStats").isChecked());
    EXPECT_EQ(stats.Directory(), "SYS:PUBLIC");
    // Being idle is also true of a view that never began, so the wait asks for rows as well as for
    // the end of the scan.
    stats.ScanButton().click();
    ASSERT_TRUE(ServeHandOversUntil(
        [&] { return !stats.IsScanning() && stats.Model().rowCount() > 0; }, 30s));
    EXPECT_EQ(stats.TotalLabel(0).text(), QStringLiteral("3"));
    EXPECT_TRUE(stats.EndNote().isEmpty()) << stats.EndNote().toStdString();

    // The statistics stay in front during this move, and the view has to take the new directory
    // instead of keeping SYS:PUBLIC.
    GoTo("DATA:SHARED");
    page->Sheets().RefreshDirSheet();
    EXPECT_EQ(stats.Directory(), "DATA:SHARED");

    page->Command(QStringLiteral("mm_Attributes"))->trigger();
    EXPECT_FALSE(stats.isVisible());
    EXPECT_TRUE(Child<QToolButton>("sbt_DirProp").isChecked());
    EXPECT_TRUE(Child<QToolButton>("sbt_DirCreationDate").isVisible());

    Child<QToolButton>("sbt_DirStats").click();
    ASSERT_TRUE(stats.isVisible());
    stats.ScanButton().click();
    // The page is left straight after the scan button, without waiting for rows, so leaving has to
    // stop the scan as well as hide the view.
    page->Leave();
    EXPECT_FALSE(stats.IsScanning());
    EXPECT_FALSE(stats.isVisible());
}

TEST_F(DiskManSheetsTest, TabGoesDownTheRowsThenTheBoxes)
{
    Opened();
    OpenDirSheet("SYS:PUBLIC\\DOCS");
    page->activateWindow();
    const QStringList expected{"sbt_DirCreationDate",
                               "sbt_Owner",
                               "sbt_DirModifiedDate",
                               "sbt_DirArchivDate",
                               "cbt_Archiver",
                               "sbt_MaxSpace",
                               "a_RO",
                               "a_DC",
                               "a_IC",
                               "a_PI"};
    QStringList visited;
    // The walk starts at the first expected control and follows Qt's focus chain. That chain is a
    // ring, so the inner loop comes round again instead of running off an end.
    QWidget *at = &Child(expected[0].toLatin1().constData());
    for (int i = 0; i < expected.size(); ++i) {
        visited << at->objectName();
        // Disabled boxes are passed over, as Tab passes them.
        do
            at = at->nextInFocusChain();
        while (!(at->isEnabled() && at->isVisible() && (at->focusPolicy() & Qt::TabFocus)));
    }
    EXPECT_EQ(visited, expected);
}

// BOB may read and scan from the root down, which lets him open the directory but not change it.
// The click therefore reaches the server and is refused there.
TEST_F(DiskManSheetsTest, ARefusedDirectoryWriteShowsWhatTheServerHasThenTheError)
{
    world.user("ORVEK", "CN=BOB.O=ORVEK", "pw")
        .trustee("FS1", "SYS:", "CN=BOB.O=ORVEK", nwc::TR_READ | nwc::TR_FILE_SCAN);
    // The page is to work with BOB's rights, so his connection replaces the fixture's before
    // Page() is called.
    ref = world.login("FS1", "CN=BOB.O=ORVEK", "pw");
    TDiskManForm &p = Page();
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.Activate();
    Settle();
    OpenDirSheet("SYS:PUBLIC\\DOCS");
    // Without this check a page that failed to reach the directory could still pass the checks on
    // the bit below.
    ASSERT_EQ(page->GetCurrentDir(), "SYS:PUBLIC\\DOCS");
    QCheckBox &hidden = Child<QCheckBox>("a_H");
    // The box is not grayed for missing rights. The refusal comes from the write itself, which is
    // the case under test.
    ASSERT_TRUE(hidden.isEnabled());
    hidden.click();
    EXPECT_FALSE(Attributes("SYS:PUBLIC\\DOCS") & nwc::FA_HIDDEN);
    // The tick made by the click is taken back, so the sheet agrees with the server again, and
    // exactly one error is shown.
    EXPECT_FALSE(hidden.isChecked());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
}

TEST_F(DiskManSheetsTest, MaximumSpaceInBlocksAndNoLimitShownAsNoLimits)
{
    world.spaceLimit("FS1", "SYS:PUBLIC\\DOCS", 256)
        .file("FS1", "SYS:PUBLIC\\DOCS\\BIG.DAT", QByteArray(10000, 'x')); // three blocks
    Opened();
    OpenDirSheet("SYS:PUBLIC\\DOCS");
    // The labels are in KB while the server counts blocks of 4 KB: 256 blocks are 1024, and the
    // three blocks of BIG.DAT take 12 off, which leaves 1012.
    EXPECT_EQ(Text("lbl_MaxSpace"), "1024");
    EXPECT_EQ(Text("lbl_AvailSpace"), "1012");

    // 5 KB on a volume of 4 KB blocks: the dialog rounds to 8 KB, the server holds 2 blocks.
    OnNextDialog<TMaxDirSizeDlg>([](TMaxDirSizeDlg &d) {
        // The dialog opens with the present limit in KB, and its step is the block size in KB.
        EXPECT_EQ(d.MaxDirSize().value(), 1024);
        EXPECT_EQ(d.Step(), 4);
        d.MaxDirSize().setValue(5);
        d.accept();
    });
    Child<QToolButton>("sbt_MaxSpace").click();
    EXPECT_EQ(world.entry("FS1", "SYS:PUBLIC\\DOCS").spaceLimit, 2u);
    EXPECT_EQ(Text("lbl_MaxSpace"), "8");
    // The file's 12 KB are more than the new 8 KB limit, and the label stops at 0 instead of going
    // to -4.
    EXPECT_EQ(Text("lbl_AvailSpace"), "0");

    // "No limit" takes the limit away, and the sheet says so.
    OnNextDialog<TMaxDirSizeDlg>([](TMaxDirSizeDlg &d) { d.NoLimitBtn().click(); });
    page->Sheets().DirCommand(TDiskManSheets::TDirCommand::MaxSpace, "SYS:PUBLIC\\DOCS", nullptr);
    // The server stores the absence of a limit as 0 blocks, which the sheet must not show as a
    // limit of zero.
    EXPECT_EQ(world.entry("FS1", "SYS:PUBLIC\\DOCS").spaceLimit, 0u);
    EXPECT_EQ(Text("lbl_MaxSpace"), "No limits");
    EXPECT_EQ(Text("lbl_AvailSpace"), "No limits");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DiskManSheetsTest, ThreeFilesGrayTheBoxTheyDisagreeOnAndATickKeepsEachFilesBit)
{
    // NOTES is the only one of the three files that is hidden, so the selection disagrees on that
    // one attribute.
    world.file("FS1", "SYS:PUBLIC\\NOTES", QByteArray(5, 'n'), {.attributes = nwc::FA_HIDDEN});
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"LOGIN.EXE", "NOTES", "REPORT.TXT"});
    // Selecting files is enough to bring the file sheet to the front; nothing here switches to it.
    ASSERT_EQ(page->ActiveSheet(), TDiskManForm::FileSheet);
    EXPECT_TRUE(Child<nw::TNetGradient>("FileLabel").Caption().startsWith(" Selected: 3  ("));
    EXPECT_EQ(Child<QCheckBox>("af_H").checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Text("lbl_FileCreated"), "...");
    // LOGIN.EXE alone may be made execute-only, but this selection also holds files that are not
    // programs, so the box is off.
    EXPECT_FALSE(Child<QCheckBox>("af_EO").isEnabled());

    Child<QCheckBox>("af_A").click();
    for (const char *path :
         {"SYS:PUBLIC\\LOGIN.EXE", "SYS:PUBLIC\\NOTES", "SYS:PUBLIC\\REPORT.TXT"})
        EXPECT_TRUE(Attributes(path) & nwc::FA_ARCHIVE) << path;
    // The tick changes only the clicked attribute in each file. Writing one common value to all
    // three would either clear the hidden bit here or set it on the other two.
    EXPECT_TRUE(Attributes("SYS:PUBLIC\\NOTES") & nwc::FA_HIDDEN);
    EXPECT_FALSE(Attributes("SYS:PUBLIC\\LOGIN.EXE") & nwc::FA_HIDDEN);
    EXPECT_FALSE(Attributes("SYS:PUBLIC\\REPORT.TXT") & nwc::FA_HIDDEN);
    EXPECT_EQ(Child<QCheckBox>("af_H").checkState(), Qt::PartiallyChecked);
}

// The box is offered for a program only, the warning can still be declined, and once the bit is
// set the box locks.
TEST_F(DiskManSheetsTest, ExecuteOnlyForAProgramAfterTheWarningAndNeverBack)
{
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"REPORT.TXT"});
    EXPECT_FALSE(Child<QCheckBox>("af_EO").isEnabled());
    Select({"LOGIN.EXE"});
    QCheckBox &executeOnly = Child<QCheckBox>("af_EO");
    ASSERT_TRUE(executeOnly.isEnabled());

    // The declined warning comes first, since the attribute cannot be taken back for a second try
    // on the same file.
    answer = platform::MessageAnswer::Cancel;
    executeOnly.click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0],
              "You are about to set Execute-Only attribute!\rThis operation is not reversible!");
    // Qt has already ticked the box when the warning shows, so declining has to untick it again.
    EXPECT_FALSE(executeOnly.isChecked());
    EXPECT_FALSE(Attributes("SYS:PUBLIC\\LOGIN.EXE") & nwc::FA_EXECUTE_ONLY);

    answer = platform::MessageAnswer::Ok;
    executeOnly.click();
    EXPECT_TRUE(Attributes("SYS:PUBLIC\\LOGIN.EXE") & nwc::FA_EXECUTE_ONLY);
    EXPECT_TRUE(executeOnly.isChecked());
    EXPECT_FALSE(executeOnly.isEnabled());
}

TEST_F(DiskManSheetsTest, AVolumeWithoutCompressionTurnsTheCompressionBoxesOff)
{
    // The volume is given its flags before the page opens, so the page meets them on its first
    // visit to DATA.
    world.volume({.server = "FS1", .name = "DATA", .statusFlags = 0x1});
    Opened();
    GoTo("DATA:SHARED");
    page->SetActiveSheet(TDiskManForm::DirSheet);
    page->Sheets().RefreshDirSheet();
    EXPECT_EQ(page->Sheets().VolumeFeatures(), 0x1u);
    EXPECT_FALSE(Child<QCheckBox>("a_DC").isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("a_IC").isEnabled());
    // The file sheet's boxes follow the same volume flags as those of the directory sheet.
    Select({"A.TXT"});
    EXPECT_FALSE(Child<QCheckBox>("af_DC").isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("af_IC").isEnabled());
    // The flags act on each box separately: with 0x1 this one stays usable while af_DM goes off.
    EXPECT_TRUE(Child<QCheckBox>("af_DS").isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("af_DM").isEnabled());

    // SYS offers compression: the boxes come back.
    GoTo("SYS:PUBLIC");
    // The flags belong to the current volume, so moving to SYS has to work out the boxes anew.
    Select({"REPORT.TXT"});
    EXPECT_TRUE(Child<QCheckBox>("af_DC").isEnabled());
    EXPECT_TRUE(Child<QCheckBox>("af_IC").isEnabled());
}

// One file of three held open: the box for it, and then OK goes on, Abort stops.
TEST_F(DiskManSheetsTest, ABatchDateChangeAsksAtTheFailingFile)
{
    const QDate day(2001, 2, 3);
    // A DOS date packs the years since 1980 from bit 9, the month from bit 5 and the day below.
    // Here that is 21 * 512 + 2 * 32 + 3 = 10819.
    const std::uint16_t dosDay =
        std::uint16_t(((day.year() - 1980) << 9) | (day.month() << 5) | day.day());
    const struct
    {
        platform::MessageAnswer answer;
        // Whether the file after the failing one gets the new date, which is where the two answers
        // differ.
        bool lastChanged;
    } cases[] = {{platform::MessageAnswer::Ok, true}, {platform::MessageAnswer::Abort, false}};
    const std::uint32_t station = world.station("FS1");
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Emptied for each case, so the count below belongs to this answer alone.
        boxes.clear();
        answer = c.answer;
        // Every round writes the files again with a 1999 date. Otherwise the dates changed under
        // OK would still be there in the Abort round and be taken for its result.
        for (const char *path :
             {"SYS:PUBLIC\\LOGIN.EXE", "SYS:PUBLIC\\NOTES", "SYS:PUBLIC\\REPORT.TXT"})
            world.file("FS1", path, "x", {.modified = QDateTime(QDate(1999, 1, 1), QTime(8, 0))});
        world.openFile("FS1", "SYS:PUBLIC\\NOTES", station);
        // The page opens once, after the first set of files exists; the second case reuses it.
        if (first)
            Opened();
        first = false;
        GoTo("SYS:PUBLIC");
        Select({"LOGIN.EXE", "NOTES", "REPORT.TXT"});
        OnNextDialog<TChangeDateDlg>([&](TChangeDateDlg &d) {
            EXPECT_EQ(d.windowTitle(), "Modification date:");
            d.DateEdit().setDate(day);
            d.accept();
        });
        page->Sheets().FileCommand(TDiskManSheets::TFileCommand::ModifyDate, nullptr);
        EXPECT_EQ(boxes.size(), 1);
        // The file before the failure keeps its new date under both answers: Abort ends the batch
        // but does not undo it.
        EXPECT_EQ(world.entry("FS1", "SYS:PUBLIC\\LOGIN.EXE").modifyDate, dosDay);
        EXPECT_NE(world.entry("FS1", "SYS:PUBLIC\\NOTES").modifyDate, dosDay);
        EXPECT_EQ(world.entry("FS1", "SYS:PUBLIC\\REPORT.TXT").modifyDate == dosDay, c.lastChanged);
        // Closed again so that the next round can rewrite the file and begin from the same state.
        world.closeFile("FS1", "SYS:PUBLIC\\NOTES", station);
        Settle();
    }
}

// The menu's "File owner" changes the owner: the dialog asks for the owner, and the modifier
// stays.
TEST_F(DiskManSheetsTest, FileOwnerChangesTheOwnerNotTheModifier)
{
    // Owner and modifier start out as the same user, so a write to the wrong one of the two fields
    // shows up.
    world.user("ORVEK", "CN=MVIRTA.O=ORVEK", "pw")
        .file("FS1", "SYS:PUBLIC\\REPORT.TXT", QByteArray(2048, 'r'),
              {.owner = "CN=ADMIN.O=ORVEK", .modifier = "CN=ADMIN.O=ORVEK"});
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"REPORT.TXT"});
    const auto before = world.entry("FS1", "SYS:PUBLIC\\REPORT.TXT");
    // OnNextDialog is not enough here: the browser must also have finished listing its objects, or
    // there would be no MVIRTA to select yet.
    testsupport::whenReady(
        [] {
            auto *d = qobject_cast<TGetOwnerDlg *>(QApplication::activeModalWidget());
            return d && d->isVisible() && !d->Browser().ObjectsView()->IsScanning();
        },
        [] {
            auto *d = qobject_cast<TGetOwnerDlg *>(QApplication::activeModalWidget());
            QApplication::processEvents();
            EXPECT_EQ(d->windowTitle(), "Change the owner");
            // Any object selected beforehand is dropped, leaving MVIRTA as the only choice when OK
            // is clicked.
            d->Browser().ObjectsView()->clearSelection();
            d->Browser().ObjectsView()->SelectByName("MVIRTA");
            d->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
            if (d->isVisible())
                d->reject();
        },
        QStringLiteral("the owner dialog"));
    page->Sheets().FileCommand(TDiskManSheets::TFileCommand::Owner, nullptr);
    const auto after = world.entry("FS1", "SYS:PUBLIC\\REPORT.TXT");
    // The entry holds object IDs and not names, so the name is turned into its ID on this server
    // for the comparison.
    EXPECT_EQ(after.creator, world.idOn("FS1", "CN=MVIRTA.O=ORVEK"));
    EXPECT_EQ(after.modifier, before.modifier);
    EXPECT_TRUE(Text("lbl_FileOwner").contains("MVIRTA", Qt::CaseInsensitive));
}

} // namespace
} // namespace filemgr::testing
