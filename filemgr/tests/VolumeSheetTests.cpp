// The disk manager's Volume sheet on a lab world: the volume's figures, the restrictions list
// read from the server page by page, and adding, changing, removing and editing restrictions,
// checked against what the server then holds.
#include "filemgr/DiskManVolume.h"
#include "filemgr/tests/DiskManPageWorld.h"
#include "filemgr/uRestrDlgs.h"
#include "filemgr/uVolForm.h"
#include "filemgr/uVolRestrictions.h"
#include "lab/server/FileSystem.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "platform/MessageBox.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <deque>
#include <stdexcept>

namespace {

using namespace filemgr::testing;
using filemgr::TChangeRestrOp;
using filemgr::TRestrUnits;
using filemgr::TVolForm;
using filemgr::TVolRestrictionsForm;

// Runs Act on the dialog that comes up next, once it shows.
void OnNextDialog(const std::function<void(QWidget &)> &Act)
{
    // Has to be called before the action that opens the dialog, because a modal dialog holds up
    // the caller until it closes. Act is copied into the callback, which runs after this function
    // has returned, and must itself close the dialog or the test hangs.
    testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                           [Act] { Act(*QApplication::activeModalWidget()); },
                           QStringLiteral("the next dialog"));
}

// One message the page put up, kept so that a test can check its wording and the buttons offered.
struct Box
{
    platform::MessageKind kind;
    QString text;
    platform::MessageButtons buttons;
};

// The server is filled in the constructor, before a test opens the page. Sheet and Restrictions
// then bring up a view, and Held asks the server directly, so what the list shows and what was
// really written are checked apart.
class VolumeSheetTest : public DiskManPageTest
{
protected:
    VolumeSheetTest()
    {
        // User i gets i * 10 blocks, that is i * 40 KB: U01 has 40K and U14 has 560K.
        for (int i = 1; i <= 14; ++i)
            world.user("ORVEK", User(i), "pw");
        for (int i = 1; i <= 14; ++i)
            world.spaceRestriction("FS1", "DATA", User(i), std::uint32_t(i * 10));
        // Not listed: a value at the listing bound, and an object the server cannot name.
        world.user("ORVEK", "CN=HUGE.O=ORVEK", "pw")
            .spaceRestriction("FS1", "DATA", "CN=HUGE.O=ORVEK", 0x08000000);
        // The world's own call takes a user's name. An id with no object behind it has to be
        // written straight into the server's database.
        world.build([](lab::network::Builder &b) {
            lab::server::fs::setSpaceRestriction(b.db(), b.locate("FS1", "DATA:").volume,
                                                 0x0BADF00D, 5);
        });
    }
    static QString User(int i)
    {
        // Two digits with a leading zero, so that the order of the names is that of the numbers;
        // U2 would sort after U10.
        return QStringLiteral("CN=U%1.O=ORVEK").arg(i, 2, 10, QChar(u'0'));
    }

    // Brings up the Volume sheet for a directory, opening the page on first use. Events are run
    // and the page settles before the form is returned, because the figures are read aside and
    // would otherwise still be missing.
    TVolForm &Sheet(const char *Dir)
    {
        if (!page || !page->isVisible())
            Opened();
        GoTo(Dir);
        page->SetActiveSheet(TDiskManForm::VolSheet);
        QApplication::processEvents();
        Settle();
        return *page->VolumeSheet().Form();
    }
    // Goes through Sheet first, so the volume is current before the view is switched to the
    // restrictions.
    TVolRestrictionsForm &Restrictions(const char *Dir = "DATA:SHARED")
    {
        TVolForm &f = Sheet(Dir);
        page->VolumeSheet().ShowView(true);
        QApplication::processEvents();
        return f.RestrictionsForm();
    }
    // Object, limit, in use and available of every row, in the list's order.
    QStringList Rows(TVolRestrictionsForm &f)
    {
        // Cells are joined by a space, so a row reads "U01.ORVEK 40K 0K 40K". The hidden id column
        // is not included.
        QStringList rows;
        for (int i = 0; i < f.List().topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = f.List().topLevelItem(i);
            rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(
                u' ');
        }
        return rows;
    }
    // A name that is not found exactly once fails the test but leaves just this helper; the test
    // itself runs on.
    void Select(TVolRestrictionsForm &f, const QStringList &Names)
    {
        f.List().clearSelection();
        for (const QString &name : Names) {
            const auto found = f.List().findItems(name, Qt::MatchExactly, 0);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            found[0]->setSelected(true);
            // Moves the current row without touching the selection. A plain call would let the
            // view select the new current row by itself and could drop the rows selected before
            // it.
            f.List().setCurrentItem(found[0], 0, QItemSelectionModel::NoUpdate);
        }
    }
    // The restriction the server holds for the user, in blocks; the server's "no limit" when
    // none.
    std::uint32_t Held(const QString &Server, const QString &User, nwc::ConnRef Ref,
                       const char *Volume = "DATA")
    {
        // The answer comes from the client's calls on the given connection, not from the page. The
        // user's id is looked up on the named server, since the same user can have another id
        // elsewhere. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value; after a failed call the 0 set here may come back.
        nw::ConnHandleScope h(Ref);
        std::uint32_t number = 0, restriction = 0, inUse = 0;
        EXPECT_EQ(world.client().volumes().getVolumeNumber(h.Handle(), Volume, number), 0);
        EXPECT_EQ(world.client().volumes().getObjectVolumeRestriction(
                      h.Handle(), number, world.idOn(Server, User), restriction, inUse),
                  0);
        return restriction;
    }

    QList<Box> boxes;
    // Taken from the front, one for each message. A test lists just the answers that differ from
    // Ok.
    std::deque<platform::MessageAnswer> answers; // then Ok
    // Declared after the two lists, which the handler reaches through this, so it is destroyed
    // before them.
    ScopedSet messages{
        platform::setMessageHandler,
        [this](platform::MessageKind Kind, const QString &Text, platform::MessageButtons Buttons) {
            // Recorded before the answer is chosen, so the message that trips the limit below is
            // counted too.
            boxes.append({Kind, Text, Buttons});
            // A loop that asks without end is stopped here, and fails the test.
            if (boxes.size() > 20)
                throw std::runtime_error("too many questions");
            if (answers.empty())
                return platform::MessageAnswer::Ok;
            const platform::MessageAnswer a = answers.front();
            answers.pop_front();
            return a;
        }};
};

TEST_F(VolumeSheetTest, ListsTheNamedRestrictionsBelowTheBoundAcrossReplies)
{
    TVolRestrictionsForm &f = Restrictions();
    EXPECT_EQ(f.Caption(), QStringLiteral("Restrictions on DATA"));
    const QStringList rows = Rows(f);
    // Sixteen restrictions are set on the volume; the one at the bound and the one without a name
    // are missing here.
    ASSERT_EQ(rows.size(), 14) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("U01.ORVEK 40K 0K 40K"));
    EXPECT_EQ(rows[13], QStringLiteral("U14.ORVEK 560K 0K 560K"));
    const QTreeWidgetItem *first = f.List().topLevelItem(0);
    // The id is shown as a dollar sign and eight upper-case hex digits, the form IdText gives.
    EXPECT_EQ(first->text(TVolRestrictionsForm::colId),
              QStringLiteral("$%1").arg(world.idOn("FS1", User(1)), 8, 16, QChar(u'0')).toUpper());
    EXPECT_TRUE(f.List().isColumnHidden(TVolRestrictionsForm::colId));

    // The values sort by their numbers.
    Q_EMIT f.List().header()->sectionClicked(1);
    // The second click turns the order round, so the largest limit, 560K, comes first. Ordered as
    // text, 80K would be on top.
    Q_EMIT f.List().header()->sectionClicked(1);
    EXPECT_EQ(f.List().topLevelItem(0)->text(0), QStringLiteral("U14.ORVEK"));
}

TEST_F(VolumeSheetTest, AddingSharesAPoolAmongThePickedUsers)
{
    world.user("ORVEK", "CN=NEW1.O=ORVEK", "pw")
        .user("ORVEK", "CN=NEW2.O=ORVEK", "pw")
        .user("ORVEK", "CN=NEW3.O=ORVEK", "pw");
    TVolRestrictionsForm &f = Restrictions();
    // Receives the ids the page hands to the picker, those already in the list, so that nobody is
    // offered twice.
    QList<nwc::ObjectId> offeredWithout;
    // Stands in for the dialog: it fills in names and KB, and returning true tells the page to go
    // on. The share is already divided here, so the page gets 333 KB per user and turns it into 83
    // blocks.
    f.SetPicker([&](nwc::ConnRef, const QList<nwc::ObjectId> &Existing, qint64 &KB,
                    QList<QByteArray> &Names) {
        offeredWithout = Existing;
        Names = {"NEW1.ORVEK", "NEW2.ORVEK", "NEW3.ORVEK"};
        KB = filemgr::AddedKB(filemgr::TAddRestrOp::Pool, 1000, int(Names.size()));
        return true;
    });
    f.AddAction().trigger();
    EXPECT_EQ(offeredWithout.size(), 14);
    EXPECT_TRUE(offeredWithout.contains(world.idOn("FS1", User(3))));
    for (const char *name : {"CN=NEW1.O=ORVEK", "CN=NEW2.O=ORVEK", "CN=NEW3.O=ORVEK"})
        EXPECT_EQ(Held("FS1", name, fs1), 83u) << name;
    EXPECT_TRUE(Rows(f).contains(QStringLiteral("NEW2.ORVEK 332K 0K 332K")));
    // Three rows were added, but one is left selected.
    EXPECT_EQ(f.List().selectedItems().size(), 1);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(VolumeSheetTest, ModifyingByPercentAndMegabytesAndSettingOneKB)
{
    TVolRestrictionsForm &f = Restrictions();
    const auto change = [&](TChangeRestrOp Op, TRestrUnits Units, double Value) {
        // The asker takes its values by copy, because the form keeps it after change has returned.
        f.SetChangeAsker([=](int, TChangeRestrOp &O, TRestrUnits &U, double &V) {
            O = Op;
            U = Units;
            V = Value;
            return true;
        });
        f.ModifyAction().trigger();
    };
    // Half as much again makes 60 KB and 120 KB, which is 15 and 30 blocks. The rows are not
    // selected again for the changes below, so the selection has to outlast each rereading of the
    // list.
    Select(f, {"U01.ORVEK", "U02.ORVEK"}); // 40K and 80K
    change(TChangeRestrOp::Increase, TRestrUnits::Percent, 50);
    EXPECT_EQ(Held("FS1", User(1), fs1), 15u);
    EXPECT_EQ(Held("FS1", User(2), fs1), 30u);

    change(TChangeRestrOp::Decrease, TRestrUnits::MB, 1); // below 0: 0
    EXPECT_EQ(Held("FS1", User(1), fs1), 0u);

    // 0.5 MB is 512 KB or 128 blocks, set for both users whatever they had before.
    change(TChangeRestrOp::Set, TRestrUnits::MB, 0.5);
    EXPECT_EQ(Held("FS1", User(2), fs1), 128u);
    EXPECT_TRUE(Rows(f).contains(QStringLiteral("U02.ORVEK 512K 0K 512K")));

    // The change dialog rounds to the nearest block: 1 KB is none.
    change(TChangeRestrOp::Set, TRestrUnits::KB, 1);
    EXPECT_EQ(Held("FS1", User(1), fs1), 0u);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(VolumeSheetTest, RemovingGoesOnceOverTheSelectedRowsAndReportsRefusals)
{
    TVolRestrictionsForm &f = Restrictions();
    Select(f, {"U01.ORVEK", "U02.ORVEK", "U03.ORVEK"});
    // One answer is queued, for the question that comes before rows are removed.
    answers = {platform::MessageAnswer::No};
    f.RemoveAction().trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Do you want to remove restrictions for selected objects?"));
    EXPECT_EQ(Rows(f).size(), 14) << "No stops";
    EXPECT_EQ(Held("FS1", User(1), fs1), 10u);

    // Every write refused: each row is tried once, reported with OK and Abort.
    boxes.clear();
    // The fault stays until it is cleared below, so both runs that follow meet it.
    world.calls().failAlways("setObjectVolumeRestriction", nwc::cc::NoModifyRights);
    answers = {platform::MessageAnswer::Yes};
    f.RemoveAction().trigger();
    // The question and three refusals. With only Yes queued, the refusals are answered Ok, which
    // lets the run go on to the next row. A refused row stays in the list.
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[1].text, QStringLiteral("Can't modify space limit for user U01.ORVEK"));
    EXPECT_EQ(boxes[1].buttons, platform::MessageButtons::OkAbort);
    EXPECT_EQ(Rows(f).size(), 14);

    boxes.clear();
    answers = {platform::MessageAnswer::Yes, platform::MessageAnswer::Abort};
    f.RemoveAction().trigger();
    // The question and the first refusal; the two rows after it are not tried.
    EXPECT_EQ(boxes.size(), 2) << "Abort ends the run";

    // Written: a server from 4 on takes 0x80000000 as no limit.
    world.calls().clearFaults();
    boxes.clear();
    answers = {platform::MessageAnswer::Yes};
    Select(f, {"U01.ORVEK", "U03.ORVEK"});
    f.RemoveAction().trigger();
    // Two rows still bring the question, and successful writes add no message.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(Held("FS1", User(1), fs1), nwc::NoRestriction4);
    EXPECT_EQ(Held("FS1", User(3), fs1), nwc::NoRestriction4);
    EXPECT_EQ(Rows(f).size(), 12);
}

TEST_F(VolumeSheetTest, RemovingOnAThreeServerWritesItsNoLimit)
{
    // A version 3 server knows its users by bindery name, so the row shows plain JOE without a
    // context.
    world.server("OLD", 3, 12).binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
    world.spaceRestriction("OLD", "SYS", "JOE", 25);
    const nwc::ConnRef old = world.login("OLD", "SUPERVISOR", {});
    // Switched to the old server's login before the page is made, so that the page works on that
    // server.
    ref = old;
    TDiskManForm &p = Page();
    // Shown here by hand. Sheet then finds the page visible and does not open it a second time in
    // the usual way.
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.Activate();
    Settle();
    TVolRestrictionsForm &f = Restrictions("SYS:");
    ASSERT_EQ(Rows(f), QStringList{QStringLiteral("JOE 100K 0K 100K")});
    Select(f, {"JOE"});
    f.RemoveAction().trigger();
    EXPECT_TRUE(boxes.isEmpty()) << "one row: no question, and no refusal";
    // The value for no limit differs between server generations, so it has to be chosen by the
    // version of the connected server.
    EXPECT_EQ(Held("OLD", "JOE", old, "SYS"), nwc::NoRestriction3);
    EXPECT_TRUE(Rows(f).isEmpty());
}

TEST_F(VolumeSheetTest, EditingInPlaceTurnsKBIntoBlocks)
{
    TVolRestrictionsForm &f = Restrictions();
    Select(f, {"U02.ORVEK"});
    f.EditAction().trigger();
    ASSERT_TRUE(f.Editing());
    // The editor opens with the row's limit in KB, 20 blocks or 80 KB, and not in blocks.
    EXPECT_EQ(f.Editor().value(), 80);
    // Adding is held back while the editor is open and comes back when the edit ends, as checked
    // below.
    EXPECT_FALSE(f.AddAction().isEnabled());
    f.Editor().setValue(5);
    QTest::keyClick(&f.Editor(), Qt::Key_Return);
    EXPECT_FALSE(f.Editing());
    // 5 KB is rounded down to one block, so the list then shows 4K and not the 5 that was typed.
    EXPECT_EQ(Held("FS1", User(2), fs1), 1u);
    EXPECT_TRUE(Rows(f).contains(QStringLiteral("U02.ORVEK 4K 0K 4K")));

    f.EditAction().trigger();
    f.Editor().setValue(1);
    QTest::keyClick(&f.Editor(), Qt::Key_Escape);
    EXPECT_EQ(Held("FS1", User(2), fs1), 1u) << "Esc writes nothing";
    EXPECT_TRUE(f.AddAction().isEnabled());
}

TEST_F(VolumeSheetTest, TheInformationViewShowsTheServersFigures)
{
    // Added before the sheet is opened, because the figures are read when the volume is shown.
    world.file("FS1", "DATA:SHARED\\PACKED.DAT", QByteArray(5000, 'p'),
               {.attributes = nwc::FA_COMPRESSED});
    TVolForm &f = Sheet("DATA:SHARED");
    EXPECT_FALSE(f.RestrictionsShown());
    filemgr::TVolInfoForm &info = f.InfoForm();
    EXPECT_EQ(info.Caption(), QStringLiteral("Information about DATA"));
    EXPECT_EQ(info.Value("Capacity", "Total:")->text(), QStringLiteral("4,194,304 KB"));
    EXPECT_EQ(info.Value("Capacity", "Block size:")->text(), QStringLiteral("4 KB"));
    // The fixture's own file. The packed one is counted under Compressed and not here, so the
    // total is 2.
    EXPECT_EQ(info.Value("Files", "Uncompressed:")->text(), QStringLiteral("1"));
    EXPECT_EQ(info.Value("Files", "Compressed:")->text(), QStringLiteral("1"));
    EXPECT_EQ(info.Value("Files", "Total:")->text(), QStringLiteral("2"));
    // Collects the ticked entries of both lists in their order, so one comparison shows both what
    // is ticked and that nothing else is.
    QStringList ticked;
    for (QListWidget *list : {&info.FeatureList(), &info.NameSpaceList()})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->text();
    EXPECT_EQ(ticked, (QStringList{"Compression", "Suballocation", "DOS", "LONG"}));
    EXPECT_EQ(page->VolumeSheet().Features(), 0x3u);
}

TEST_F(VolumeSheetTest, TheFeaturesOfTheCurrentVolumeWhicheverSheetIsShown)
{
    // A volume with other flags than DATA, so a value left over from the volume before would be
    // noticed.
    world.volume({.server = "FS1", .name = "PLAIN", .statusFlags = 0x4});
    world.dir("FS1", "PLAIN:D");
    Opened();
    GoTo("PLAIN:D");
    page->SetActiveSheet(TDiskManForm::DirSheet);
    QApplication::processEvents();
    // The Dir sheet is in front here, so the features have to be read without the Volume sheet
    // being shown.
    EXPECT_EQ(page->VolumeSheet().Features(), 0x4u);
    GoTo("DATA:SHARED");
    EXPECT_EQ(page->VolumeSheet().Features(), 0x3u);
}

TEST_F(VolumeSheetTest, TheClockReadsTheRestrictionsAgainKeepingTheSelection)
{
    TVolRestrictionsForm &f = Restrictions();
    Select(f, {"U03.ORVEK", "U05.ORVEK"});
    // Changed on the server behind the page's back, from 30 blocks to 7, which is 28K.
    world.spaceRestriction("FS1", "DATA", User(3), 7);
    page->Refresh(true);
    EXPECT_TRUE(Rows(f).contains(QStringLiteral("U03.ORVEK 28K 0K 28K")));
    QStringList selected;
    for (const QTreeWidgetItem *row : f.List().selectedItems())
        selected << row->text(0);
    // The tree does not promise an order for its selected items, so they are sorted before the
    // comparison.
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"U03.ORVEK", "U05.ORVEK"}));
}

TEST_F(VolumeSheetTest, TheClockReadsTheVolumesFiguresAgain)
{
    TVolForm &f = Sheet("DATA:SHARED");
    // The same label is read before and after the refresh, so the refresh has to fill in the
    // existing label and not build a new one.
    QLabel *files = f.InfoForm().Value("Files", "Uncompressed:");
    ASSERT_EQ(files->text(), QStringLiteral("1"));
    world.file("FS1", "DATA:SHARED\\B.TXT", "b");
    page->Refresh(true);
    // The refresh just starts the reading; the new count arrives once the page has settled.
    Settle();
    EXPECT_EQ(files->text(), QStringLiteral("2"));
}

// A server counts a large volume's files for its figures: the page goes on while they are
// read, and of two volumes asked for one after the other only the second shows.
TEST_F(VolumeSheetTest, TheFiguresAreReadAsideAndTheLastVolumeAskedShows)
{
    world.volume({.server = "FS1", .name = "PLAIN"});
    TVolForm &f = Sheet("DATA:SHARED");
    filemgr::TVolInfoForm &info = f.InfoForm();
    ASSERT_EQ(info.Caption(), QStringLiteral("Information about DATA"));
    const nwc::ConnRef ref = page->DiskView().ConnRef();
    // No events run between the two requests, so the first has no chance to show its result before
    // the second replaces it.
    info.ShowVolume(ref, "PLAIN:");
    info.ShowVolume(ref, "SYS:");
    EXPECT_EQ(info.Caption(), QStringLiteral("Information about DATA"))
        << "the figures were read on the main thread";
    // With the old caption still up, this shows that a reading is under way and that the request
    // was not simply ignored.
    EXPECT_TRUE(info.Reading());
    Settle();
    EXPECT_EQ(info.Caption(), QStringLiteral("Information about SYS"));
    EXPECT_EQ(info.Value("Capacity", "Volume number:")->text(), QStringLiteral("0"));
    // The caption must not stay at SYS, or old figures would pass for those of the volume asked
    // for.
    info.ShowVolume(ref, "NOSUCH:");
    Settle();
    EXPECT_EQ(info.Caption(), QString()) << "a volume that cannot be read clears the header";
}

// Both views and both dialogs as a user sees them, at 100% and 200%; the dialogs driven as a
// user drives them.
TEST_F(VolumeSheetTest, AtHundredAndTwoHundredPercent)
{
    world.user("ORVEK", "CN=NEW1.O=ORVEK", "pw").user("ORVEK", "CN=NEW2.O=ORVEK", "pw");
    const bool doubled = testsupport::atDoubleScale();
    // The picture must measure twice the widget's size at double scale, which shows that the scale
    // really took effect. The suffix keeps the second run from overwriting the first one's
    // pictures. A failed ASSERT leaves just this lambda.
    const auto shot = [&](QWidget &W, const char *Name) {
        const QString name = QString::fromLatin1(Name) + (doubled ? "@200" : "");
        const QString file = testsupport::saveScreenshot(W, name);
        ASSERT_FALSE(file.isEmpty()) << Name;
        EXPECT_EQ(QImage(file).size(), W.size() * (doubled ? 2 : 1)) << Name;
    };
    TVolForm &f = Sheet("DATA:SHARED");
    // Fixed sizes, so the pictures do not depend on the desktop.
    page->resize(1000, 760);
    page->InfoSplitter().setSizes({300, 460});
    QApplication::processEvents();
    shot(*page, "VolumeInfo");

    TVolRestrictionsForm &r = Restrictions();
    ASSERT_TRUE(f.RestrictionsShown());
    EXPECT_TRUE(f.RestrictionsButton().isChecked());
    // Set up before the action is triggered, since the trigger does not return until the dialog is
    // closed. The cast to a reference throws if some other dialog comes up, so a wrong one is not
    // driven by mistake.
    OnNextDialog([&](QWidget &Shown) {
        auto &dialog = dynamic_cast<filemgr::TAddRestrDlg &>(Shown);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add space restriction"));
        EXPECT_EQ(dialog.OpBox().currentText(), QStringLiteral("Set restrictions"));
        dialog.Browser().SetSelection({{"NEW1", ".ORVEK", 0}, {"NEW2", ".ORVEK", 0}});
        // The second entry shares the value as a pool: 1000 KB for two users is 500 KB each, or
        // 125 blocks.
        dialog.OpBox().setCurrentIndex(1);
        dialog.ValueEdit().setValue(1000);
        QApplication::processEvents();
        shot(dialog, "AddRestrDlg");
        dialog.findChild<QPushButton *>("OKBtn")->click();
    });
    r.AddAction().trigger();
    EXPECT_EQ(Held("FS1", "CN=NEW1.O=ORVEK", fs1), 125u) << "500 KB each";
    EXPECT_EQ(Held("FS1", "CN=NEW2.O=ORVEK", fs1), 125u);

    Select(r, {"U01.ORVEK", "U02.ORVEK"});
    // The refused percent leaves the units at KB. After the switch to MB, 1.5 MB is 1536 KB or 384
    // blocks.
    OnNextDialog([&](QWidget &Shown) {
        auto &dialog = dynamic_cast<filemgr::TChangeRestrDlg &>(Shown);
        EXPECT_EQ(dialog.InfoLabel().text(), QStringLiteral("2 users selected"));
        EXPECT_EQ(dialog.Op(), TChangeRestrOp::Increase);
        dialog.SetOp(TChangeRestrOp::Set);
        dialog.SetUnits(TRestrUnits::Percent);
        EXPECT_EQ(dialog.Units(), TRestrUnits::KB) << "% goes only with increase and decrease";
        dialog.SetUnits(TRestrUnits::MB);
        dialog.ValueEdit().setValue(1.5);
        QApplication::processEvents();
        shot(dialog, "ChangeRestrDlg");
        dialog.findChild<QPushButton *>("OKBtn")->click();
    });
    r.ModifyAction().trigger();
    EXPECT_EQ(Held("FS1", User(1), fs1), 384u);
    Select(r, {"U02.ORVEK"});
    QApplication::processEvents();
    shot(*page, "VolumeRestrictions");
    // The test starts itself once more at double scale. The check keeps that second run from
    // starting a third, and any failure there comes back as text.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
