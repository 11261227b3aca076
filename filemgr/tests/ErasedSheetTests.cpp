// The "Deleted files" sheet on lab worlds: its totals line and buttons, the questions before
// salvaging or purging everything, a listing the server cut short, its place in the disk
// manager page, the name-clash dialog, and pictures of both.
#include "DiskManPageWorld.h"
#include "filemgr/ErasedListWidget.h"
#include "filemgr/uErasedFilesForm.h"
#include "filemgr/uRenDlg.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace filemgr;
using namespace std::chrono_literals;

namespace {

// Drives the deleted-files sheet and the name-clash dialog through their real widgets, against a
// LabWorld server reached through a client installed for each test. Most sheet tests go through
// Shown, which makes the sheet when there is none, gives it a directory and serves hand-overs
// until Listed holds. They then set a selection, call the click handlers or send keys, and compare
// the label, the buttons and what the server still holds. Message boxes go to a handler that
// records their text and returns a preset answer, while the modal dialog is answered by a callback
// queued before it opens.
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

// Runs Act on the next modal dialog once it is up.
void OnNextDialog(const std::function<void(QWidget &)> &Act)
{
    // Call this before the modal call, which does not return until the dialog closes. Act is
    // captured by copy because the temporary lambda passed in may be gone when the dialog comes
    // up.
    testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                           [Act] { Act(*QApplication::activeModalWidget()); },
                           QStringLiteral("the next dialog"));
}

bool Listed(TErasedFilesForm &Sheet)
{
    // For an empty directory the row count and item count agree at 0 from the start, so there the
    // scan flag and the label decide.
    TNWErasedListView &view = Sheet.View();
    return !view.IsScanning() && Sheet.InfoText() != QLatin1String("Reading list...") &&
           view.Model()->rowCount() == view.GetItemCount();
}

void Picture(QWidget &Widget, const QString &Name)
{
    // Pending layout and paint events are handled first, so that the picture shows the widget's
    // current state.
    QApplication::processEvents();
    const bool doubled = testsupport::atDoubleScale();
    // The "@200" suffix keeps the double-scale picture from replacing the normal one.
    const QString shot =
        testsupport::saveScreenshot(Widget, doubled ? Name + QStringLiteral("@200") : Name);
    ASSERT_FALSE(shot.isEmpty());
}

void AgainAtDoubleScale()
{
    // The check ends the recursion: the run started here is itself at double scale and must not
    // start another.
    if (!testsupport::atDoubleScale()) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// FS1 with REPORT.TXT (3000 bytes), NOTES.DOC (5000) and OLD.BAK (1000) deleted from SYS:S,
// and an empty SYS:EMPTY; the sheet on ADMIN's connection. Boxes are answered and recorded.
class ErasedSheetTest : public ::testing::Test
{
protected:
    // The old value is read in the initializer list, before the body overwrites the variable.
    ErasedSheetTest() : savedConfig(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw").server("FS1", 5, 0, "ORVEK");
        world.dir("FS1", "SYS:EMPTY");
        const struct
        {
            const char *name;
            int size;
        } files[] = {{"REPORT.TXT", 3000}, {"NOTES.DOC", 5000}, {"OLD.BAK", 1000}};
        // The sizes add up to 3000 + 5000 + 1000 = 9000 bytes, the "9 KB" the tests expect in the
        // totals line.
        for (const auto &f : files)
            world.file("FS1", QStringLiteral("SYS:S\\") + f.name, QByteArray(f.size, 'x'),
                       {.owner = Admin});
        ref = world.login("FS1", Admin, "pw");
        const nwc::ConnHandle h = world.handle(ref);
        for (const auto &f : files)
            world.client().entries().deleteNSEntry(h, 0, QByteArray("SYS:S\\") + f.name,
                                                   nwc::NsLong, nwc::SA_FILES_ALL);
    }
    ~ErasedSheetTest() override
    {
        // The sheet stores its state when it is destroyed, so it must go while the variable still
        // names the temporary directory. Left to the member's own destruction, it would go after
        // the variable is restored.
        sheet.reset();
        qputenv("NODEWARDEN_CONFIG", savedConfig);
    }

    TErasedFilesForm &Shown(const QByteArray &Dir)
    {
        // Later calls reuse the same sheet, so references from earlier calls stay valid until a
        // test resets it.
        if (!sheet) {
            sheet = std::make_unique<TErasedFilesForm>([this] { return ref; });
            sheet->resize(640, 260);
            sheet->show();
        }
        sheet->ShowDirectory(Dir);
        // The listing has ended once its rows are there, after the scan itself.
        EXPECT_TRUE(nw::ServeHandOversUntil([this] { return Listed(*sheet); }, 30s));
        QApplication::processEvents();
        return *sheet;
    }
    QToolButton &Button(const char *Name)
    {
        // Shown must have run first, because the sheet does not exist before it.
        return *sheet->findChild<QToolButton *>(QString::fromLatin1(Name));
    }
    QStringList Waiting()
    {
        // Asks the world and not the sheet, so a list that was merely cleared cannot pass for
        // files salvaged or purged. Sorting makes the result independent of the server's order.
        QStringList names;
        for (const auto &f : world.deletedFiles("FS1", "SYS:S"))
            names << QString::fromLatin1(f.entry.longName);
        names.sort();
        return names;
    }
    void Select(const QStringList &Names)
    {
        TNWErasedListView &view = sheet->View();
        // Each row is set either way, so names left out are deselected and an empty list clears
        // the selection.
        for (int i = 0; i < view.GetItemCount(); ++i)
            view.SetSelected(i, Names.contains(QString::fromLatin1(view.GetEntry(i).Name)));
    }

    QTemporaryDir config;
    QByteArray savedConfig;
    testsupport::LabWorld world;
    // Must come after world: members are destroyed in reverse order, so the client is released
    // before the world that provides it.
    nw::ClientInterfaceScope scope{world.client()};
    nwc::ConnRef ref = 0;
    QStringList boxes;
    // Read each time a box appears, so a test can change it between two questions.
    platform::MessageAnswer answer = platform::MessageAnswer::Yes;
    nw::ScopedSet keepBoxes{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            boxes << Text;
            return answer;
        }};
    std::unique_ptr<TErasedFilesForm> sheet;
};

TEST_F(ErasedSheetTest, TotalsAndButtonsFollowTheListAndItsSelection)
{
    TErasedFilesForm &s = Shown("SYS:EMPTY");
    EXPECT_EQ(s.InfoText(), " No files found ");
    EXPECT_FALSE(Button("spb_Purge").isEnabled());
    EXPECT_FALSE(Button("spb_Salvage").isEnabled());
    EXPECT_FALSE(s.CanPurgeOrSalvage());

    Shown("SYS:S");
    EXPECT_EQ(s.findChild<QLabel *>("ErasedFilesDirLabel")->text(), "SYS:S");
    EXPECT_EQ(s.InfoText(), " Total files: 3  (9 KB)");
    EXPECT_TRUE(Button("spb_Purge").isEnabled());
    EXPECT_TRUE(Button("spb_Salvage").isEnabled());
    const QList<QAction *> items = s.findChild<QMenu *>("ErasedPopup")->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Purge");
    EXPECT_TRUE(items[2]->isSeparator());
    Select({});
    s.View().OnChange(-1);
    // The menu commands need a selection, whereas the click handlers take the whole list when
    // nothing is selected.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[4]->isEnabled());
    // One selected: no selection part; two: their count and size after two blanks.
    Select({"OLD.BAK"});
    s.View().OnChange(-1);
    EXPECT_EQ(s.InfoText(), " Total files: 3  (9 KB)");
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[4]->isEnabled());
    Select({"OLD.BAK", "REPORT.TXT"});
    s.View().OnChange(-1);
    // 1000 + 3000 = 4000 bytes, shown as 4 KB.
    EXPECT_EQ(s.InfoText(), " Total files: 3  (9 KB)   Selected: 2  (4 KB)");
    // The keypad's "*" turns the selection round; the main keyboard's is typed text.
    QTest::keyClick(&s.ListWidget(), Qt::Key_Asterisk, Qt::KeypadModifier);
    // With two of the three rows selected, the inversion leaves only NOTES.DOC; the second press
    // brings the other two back.
    EXPECT_EQ(s.SelectedCount(), 1);
    QTest::keyClick(&s.ListWidget(), Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(s.SelectedCount(), 2);
    EXPECT_EQ(s.InfoText(), " Total files: 3  (9 KB)   Selected: 2  (4 KB)");
}

TEST_F(ErasedSheetTest, AListTheServerCutShortSaysSo)
{
    // Not 0x89FF: that is how the server says the list has ended.
    world.calls().failOn("scanDeletedFiles", 0x8996, 3);
    TErasedFilesForm &s = Shown("SYS:S");
    // The fault is set for the third scan call, so two of the three files arrive before it.
    EXPECT_EQ(s.View().GetItemCount(), 2);
    EXPECT_TRUE(s.InfoText().contains("Incomplete list (error 8996)"))
        << s.InfoText().toStdString();
}

TEST_F(ErasedSheetTest, WithoutASelectionEverythingGoesAfterOneQuestion)
{
    const struct
    {
        const char *what;
        bool purge;
        platform::MessageAnswer answer;
        QStringList question, waiting;
        int listed;
    } cases[] = {
        {"salvage, No",
         false,
         platform::MessageAnswer::No,
         {"Do you want to salvage all files ?"},
         {"NOTES.DOC", "OLD.BAK", "REPORT.TXT"},
         3},
        {"salvage, Yes",
         false,
         platform::MessageAnswer::Yes,
         {"Do you want to salvage all files ?"},
         {},
         0},
        {"purge, Yes",
         true,
         platform::MessageAnswer::Yes,
         {"Do you want to purge all erased files ?"},
         {},
         0},
    };
    // The cases share one world and one sheet, so their order matters: after No the files are
    // still deleted, after a salvage they are live and must be deleted again.
    for (const auto &c : cases) {
        // What the case before salvaged goes again.
        for (const char *name : {"REPORT.TXT", "NOTES.DOC", "OLD.BAK"})
            world.client().entries().deleteNSEntry(
                world.handle(ref), 0, QByteArray("SYS:S\\") + name, nwc::NsLong, nwc::SA_FILES_ALL);
        TErasedFilesForm &s = Shown("SYS:S");
        Select({});
        boxes.clear();
        answer = c.answer;
        // Nothing is waited for afterwards, so the handler must have finished the work and
        // refreshed the list and label when it returns.
        c.purge ? s.PurgeClick() : s.SalvageClick();
        EXPECT_EQ(boxes, c.question) << c.what;
        EXPECT_EQ(Waiting(), c.waiting) << c.what;
        EXPECT_EQ(s.View().GetItemCount(), c.listed) << c.what;
        EXPECT_EQ(s.InfoText(),
                  c.listed ? QString(" Total files: 3  (9 KB)") : QString(" No files found "))
            << c.what;
        EXPECT_FALSE(s.findChild<QWidget *>("ErasedProgress")->isVisible()) << c.what;
    }
}

TEST_F(ErasedSheetTest, TheSortIsKeptWithTheSheet)
{
    {
        TErasedFilesForm &s = Shown("SYS:S");
        s.View().SortByColumn(TNWErasedListView::ColSize);
        // Destroying the sheet is what writes the sort; s must not be used after this.
        sheet.reset();
    }
    const std::uint16_t kept = std::uint16_t(
        platform::FormState("Disk Manager\\Erased View").readInteger("ErasedView.Tag"));
    // The low byte holds the sort key of the column; the comparison below covers the whole 16-bit
    // value.
    EXPECT_EQ(kept & 0xFF, TNWErasedListView::ColumnToSortKey(TNWErasedListView::ColSize));
    TErasedFilesForm &s = Shown("SYS:S");
    EXPECT_EQ(s.View().GetSortState(), kept);
}

TEST_F(ErasedSheetTest, Pictures)
{
    TErasedFilesForm &s = Shown("SYS:S");
    // Two rows, because a single one adds no selection part to the label.
    Select({"NOTES.DOC", "OLD.BAK"});
    s.View().OnChange(-1);
    Picture(s, "ErasedFilesSheet");
    Shown("SYS:EMPTY");
    // s is still the sheet shown now, since Shown only gave it another directory.
    Picture(s, "ErasedFilesSheetEmpty");

    TRenDlg dialog;
    QString name = "REPORT.TXT";
    OnNextDialog([](QWidget &Dialog) {
        EXPECT_EQ(Dialog.focusWidget(), Dialog.findChild<QLineEdit *>("FileNameEdit"));
        // Taken before the text is changed, so the picture shows the name the dialog was opened
        // with.
        Picture(Dialog, "RenDlg");
        Dialog.findChild<QLineEdit *>("FileNameEdit")->setText("REPORT1.TXT");
        Dialog.findChild<QPushButton *>("OkBtn")->click();
    });
    EXPECT_EQ(dialog.Ask(name), IPurRestUi::TRenAnswer::OK);
    EXPECT_EQ(name, "REPORT1.TXT");
    // Comes last because the whole test is run again, pictures included.
    AgainAtDoubleScale();
}

TEST(RenDlg, ItsButtonsAnswer)
{
    // Only OK hands the typed B.TXT back through Ask's argument; Skip and Cancel must leave A.TXT
    // although the edit was changed.
    const struct
    {
        const char *button;
        IPurRestUi::TRenAnswer answer;
        QString name;
    } cases[] = {{"OkBtn", IPurRestUi::TRenAnswer::OK, "B.TXT"},
                 {"SkipBtn", IPurRestUi::TRenAnswer::Skip, "A.TXT"},
                 {"CancelBtn", IPurRestUi::TRenAnswer::Cancel, "A.TXT"}};
    for (const auto &c : cases) {
        TRenDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "SALVAGE - Restoring deleted files");
        QString name = "A.TXT";
        // Capturing c by reference is enough, as the callback runs inside Ask, before the loop
        // moves on.
        OnNextDialog([&c](QWidget &Dialog) {
            EXPECT_EQ(Dialog.findChild<QLineEdit *>("FileNameEdit")->text(), "A.TXT");
            Dialog.findChild<QLineEdit *>("FileNameEdit")->setText("B.TXT");
            Dialog.findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        });
        EXPECT_EQ(dialog.Ask(name), c.answer) << c.button;
        EXPECT_EQ(name, c.name) << c.button;
    }
}

} // namespace

namespace filemgr::testing {

TEST_F(DiskManPageTest, TheDeletedFilesSheetListsTheDirectoryShown)
{
    world.file("FS1", "SYS:PUBLIC\\GONE.TXT", "gone");
    world.client().entries().deleteNSEntry(world.handle(fs1), 0, "SYS:PUBLIC\\GONE.TXT",
                                           nwc::NsLong, nwc::SA_FILES_ALL);
    TDiskManForm &p = Opened();
    GoTo("SYS:PUBLIC");
    // Not listed while another sheet is shown.
    EXPECT_TRUE(p.ErasedFiles().Directory().isEmpty());
    // Bringing the sheet to the front is what starts the listing of the directory chosen earlier.
    p.SetActiveSheet(TDiskManForm::SalvageSheet);
    ASSERT_TRUE(ServeHandOversUntil([&] { return Listed(p.ErasedFiles()); }, 30s));
    EXPECT_EQ(p.ErasedFiles().Directory(), QByteArray("SYS:PUBLIC"));
    ASSERT_EQ(p.ErasedFiles().View().GetItemCount(), 1);
    EXPECT_EQ(p.ErasedFiles().View().GetEntry(0).Name, QByteArray("GONE.TXT"));
    // The sheet is already in front, so moving to another directory must list it without a further
    // switch.
    GoTo("DATA:SHARED");
    ASSERT_TRUE(ServeHandOversUntil([&] { return Listed(p.ErasedFiles()); }, 30s));
    // Listed only tells that a listing has ended, not which one, so the directory is checked as
    // well.
    EXPECT_EQ(p.ErasedFiles().Directory(), QByteArray("DATA:SHARED"));
    EXPECT_EQ(p.ErasedFiles().InfoText(), " No files found ");
}

} // namespace filemgr::testing
