// Journeys through the disk manager: down the tree to a folder by its names, the Deleted files
// sheet listing what was deleted there and salvaging a file of it, the Trustees sheet following
// the folder and the server chosen, files selected by a mask, and a space restriction added on
// the Volume sheet.

#include "console/tests/journeys/JourneyWorld.h"
#include "filemgr/DiskManSheets.h"
#include "filemgr/DiskManViewers.h"
#include "filemgr/DiskManVolume.h"
#include "filemgr/ErasedListWidget.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/NWErasedListView.h"
#include "filemgr/NWFoundFileListView.h"
#include "filemgr/uCopyProgressDlg.h"
#include "filemgr/uDirStats.h"
#include "filemgr/uEditor.h"
#include "filemgr/uErasedFilesForm.h"
#include "filemgr/uFileCopyDlg.h"
#include "filemgr/uGotoDirDlg.h"
#include "filemgr/uPrnDiskDlg.h"
#include "filemgr/uRestrDlgs.h"
#include "filemgr/uSearchForm.h"
#include "filemgr/uSetFileAttrDlg.h"
#include "filemgr/uTrusteesForm.h"
#include "filemgr/uViewer.h"
#include "filemgr/uVolForm.h"
#include "filemgr/uVolRestrictions.h"
#include "lab/client/Instrumentation.h"
#include "lab/server/FileSystem.h"
#include "nw/NWRightsModel.h"
#include "nw/uNWError.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/NWRightsList.h"
#include "nw/widgets/ReportPreview.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

using namespace console;

// Full names, by which RightsOn finds an object's number on a server. The rows of the trustee
// sheet are matched by a part of the name instead, such as MANAGEMENT.
const QString ManagementGroup = QStringLiteral("CN=MANAGEMENT.OU=HQ.O=ORVEK");
const QString StaffGroup = QStringLiteral("CN=STAFF.O=ORVEK");
const QString SalesTeam = QStringLiteral("CN=SALESTEAM.OU=SALES.O=ORVEK");

// The helpers are of two kinds. Those that take a journey only add steps to it, and their lambdas
// copy the arguments because they run later, inside Run(). The others read the window or the lab's
// servers at the moment they are called, so they belong inside a step or after Run().
class DiskManJourney : public JourneyTest
{
protected:
    filemgr::TDiskManForm *DiskMan() { return Page<filemgr::TDiskManForm>(); }

    // The path the tree has selected, as the user reads it.
    QString Selected()
    {
        QString path = nw::OemToAnsiStr(DiskMan()->DiskView().GetSelectedPath());
        // "DATA:SHARED\" becomes "DATA:SHARED", while "DATA:" keeps its colon. Paths compared with
        // this one must be written without a backslash at the end.
        while (path.endsWith(u'\\'))
            path.chop(1);
        return path;
    }

    // Goes to the disk manager by its key, and down its tree as a user does: a click on each
    // folder of the path, and Right to open it.
    void OpenFolder(TJourney &Journey, const QStringList &Parts, bool OpenPage = true)
    {
        // OpenPage is false for a journey that starts with the disk manager already on view, as
        // the second one of the trustees test does.
        if (OpenPage)
            Journey.Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
                .WaitFor(QStringLiteral("the disk manager"),
                         [this] { return Idle() && PageShown(pgDiskMan); });
        QString path;
        for (qsizetype i = 0; i < Parts.size(); ++i) {
            // Builds the path one level at a time: DATA, SHARED and Quarterly Reports give
            // "DATA:", then "DATA:SHARED", then "DATA:SHARED\Quarterly Reports". The first folder
            // follows the colon directly, and a backslash is put in only from the third part on.
            if (i == 0)
                path = Parts[i] + u':';
            else
                path += (i == 1 ? QString() : QStringLiteral("\\")) + Parts[i];
            ClickFolder(Journey, path);
            // A folder is opened only to bring its child into the tree, so the last one of the
            // path is selected but left closed.
            if (i + 1 < Parts.size())
                Journey.Keys(QStringLiteral("Right"));
        }
    }

    // A click on a folder the tree shows.
    void ClickFolder(TJourney &Journey, const QString &Path)
    {
        // Shown in the tree once its parent is open.
        Journey.Click(QStringLiteral("the folder ") + Path, [this, Path]() -> TSpot {
            nw::TNWDisksView &tree = DiskMan()->DiskView();
            const nw::TTreeNodeId node = tree.FindPath(Path);
            // Node 0 means that the tree does not hold the path yet, for example while its parent
            // is still being read. The empty spot says that there is nothing to click so far.
            if (!Idle() || node == 0)
                return {};
            const QModelIndex at = tree.IndexOfNode(node);
            // The scroll has to come before the rectangle is read, since visualRect is measured in
            // the viewport and changes when the tree scrolls.
            tree.scrollTo(at);
            const QRect rect = tree.visualRect(at);
            // The rectangle is empty for a row that is not laid out, such as one under a closed
            // parent; a null widget then stands for no target, rather than a click in the corner.
            return {rect.isEmpty() ? nullptr : tree.viewport(), rect.center()};
        });
        Journey.WaitFor(Path, [this, Path] {
            return Idle() && Selected().compare(Path, Qt::CaseInsensitive) == 0;
        });
    }

    // The names the file list shows.
    QStringList ListNames()
    {
        // Sorted without regard to case, so that tests can compare with a fixed list whatever
        // order the view has. The expected lists must be written in that same order.
        QStringList names;
        QAbstractItemModel *model = DiskMan()->FileView().model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    bool ListSettled() { return !DiskMan()->FileView().List().IsScanning(); }
    // Whether a server holds the file or folder.
    bool Held(const QString &Server, const QString &Path)
    {
        // The lab answers a missing path with an exception, and this turns it into false so that
        // waits can ask again and again. Anything derived from std::exception counts as missing, a
        // mistyped server name included if it is reported that way.
        try {
            world.entry(Server, Path);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    // Tab until the control has the focus, as a user does who cannot reach the mouse.
    void TabTo(TJourney &Journey, const QString &What, std::function<QWidget *()> Target)
    {
        Journey.Step(
            QStringLiteral("Tab to ") + What, [this] { return Idle(); },
            [Target] {
                // The target is asked for again after each Tab. The loop presses nothing if the
                // control already has the focus and gives up after 40 keys, so a control that
                // cannot be reached fails in the wait below instead of hanging the test.
                for (int i = 0; i < 40 && QApplication::focusWidget() != Target(); ++i)
                    PressKeys(QStringLiteral("Tab"));
            });
        Journey.WaitFor(What + QStringLiteral(" focused"),
                        [Target] { return QApplication::focusWidget() == Target(); });
    }
    // Ctrl+G, the path typed and Return: the tree goes there. The box completes a folder's name
    // as it is typed, selected: Delete takes the completion away.
    void GoTo(TJourney &Journey, const QString &Path)
    {
        // The path is typed only once the dialog is up, or its letters would go to the page behind
        // it.
        Journey.Keys(QStringLiteral("Ctrl+G"), [this] { return Idle(); })
            .Type(Path, [] { return ActiveModal<filemgr::TGotoDirDlg>() != nullptr; })
            .Keys(QStringLiteral("Delete"))
            .Keys(QStringLiteral("Return"));
        // Waits for the file list as well as the tree, so that a step after GoTo can read the
        // names of the new folder. Path has to be in the form Selected() gives: "DATA:" or
        // "DATA:INBOX", with no backslash at the end.
        Journey.WaitFor(Path, [this, Path] {
            return Idle() && Selected().compare(Path, Qt::CaseInsensitive) == 0 && ListSettled();
        });
    }
    // Down through the open menu to the item of that text, and Return.
    void ChooseInMenu(TJourney &Journey, const QString &Text)
    {
        Journey.Step(
            QStringLiteral("the menu's ") + Text,
            [] {
                // The steps that open a menu return before it is up, so the choice waits for a
                // visible one. The action below relies on this test and uses the menu without
                // checking for null.
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            },
            [Text] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                // A menu opened by its letter or by the Menu key may have no active item, hence
                // the test for null. Text has to equal the item's text exactly, with any ampersand
                // in it, and 40 presses is the limit.
                for (int i = 0;
                     i < 40 && (!menu->activeAction() || menu->activeAction()->text() != Text); ++i)
                    PressKeys(QStringLiteral("Down"));
                // Reports a text that was not found, but does not end the journey by itself: the
                // Return queued below belongs to a separate step.
                EXPECT_EQ(menu->activeAction() ? menu->activeAction()->text() : QString(), Text);
            });
        Journey.Keys(QStringLiteral("Return"));
    }

    // The trustee sheet's rows: each trustee's name and the folder of its assignment.
    QStringList TrusteeRows()
    {
        QStringList rows;
        nw::TNWRightsModel &model = DiskMan()->Trustees().RightsList().Model();
        // A row reads as the trustee's name, the word "on" and the folder's path. With the name in
        // front and the path at the end, tests can look for one with contains and for the other
        // with endsWith.
        for (int row = 0; row < model.Count(); ++row)
            rows.append(nw::OemToAnsiStr(model.Item(row).Name) + QStringLiteral(" on ") +
                        nw::OemToAnsiStr(model.Item(row).Path));
        return rows;
    }

    // A click on the Erase cell of the trustee row the sheet shows for Trustee (a part of its
    // name), or of its first row.
    void ClickEraseCell(TJourney &Journey, const QString &Trustee = {})
    {
        Journey.Click(QStringLiteral("the Erase cell"), [this, Trustee]() -> TSpot {
            nw::TNWRightsList &list = DiskMan()->Trustees().RightsList();
            if (!Idle())
                return {};
            // Without a name the first row matches at once. With one, the first row whose name
            // contains it is taken, so the part given must not fit another trustee further up.
            for (int row = 0; row < list.Model().Count(); ++row)
                if (Trustee.isEmpty() ||
                    nw::OemToAnsiStr(list.Model().Item(row).Name).contains(Trustee))
                    return {list.viewport(), list.CellRect(row, 4).center()};
            return {};
        });
    }

    // The rights of a trustee (a full name) on a folder, as the server keeps them; -1 for none.
    int RightsOn(const QString &Server, const QString &Path, const QString &Trustee)
    {
        // The object's number is looked up on the same server whose trustees are read; the number
        // found on FS1 is not used for FS2.
        const nwc::ObjectId id = world.idOn(Server, Trustee);
        for (const lab::server::fs::Trustee &t : world.trustees(Server, Path))
            if (t.object == id)
                return t.rights;
        // A trustee whose rights are all taken away gives 0, so "no assignment" needs a value of
        // its own. The tests check for 0 or more before they start, to be sure that there is an
        // assignment to change.
        return -1;
    }

    // A picture of the window, at the scale the process runs at.
    void Picture(TJourney &Journey, const QString &Name, std::function<QWidget &()> Of)
    {
        // Of gives a reference, so unlike a pointer it cannot say "not there": the window must be
        // on view by the time this step runs. The scale is asked for then as well, and the suffix
        // keeps the two pictures from overwriting each other.
        Journey.Then(QStringLiteral("the picture ") + Name, [Name, Of] {
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(Of(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }

    // A click on the tab of a sheet of the property panel.
    void ClickSheet(TJourney &Journey, filemgr::TDiskManForm::TSheet Sheet)
    {
        Journey.Step(
            QStringLiteral("sheet %1").arg(int(Sheet)),
            [this, Sheet] { return Idle() && DiskMan()->InfoPages().isTabVisible(Sheet); },
            [this, Sheet] {
                QTabBar *tabs = DiskMan()->InfoPages().tabBar();
                // tabRect is in the coordinates of the tab bar, which is why the click goes to the
                // bar and not to the tab widget around it.
                QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                                  tabs->tabRect(Sheet).center());
            });
    }
};

TEST_F(DiskManJourney, TheDeletedFilesSheetListsAFoldersDeletedFilesAndSalvagesOne)
{
    const QString folder = QStringLiteral("DATA:SHARED\\Quarterly Reports");
    // Counted on the server before the console starts. At least two are needed, so that the list
    // still has a file in it after one was salvaged and the last waits can tell "one fewer" from
    // an empty list.
    const int deleted = int(world.deletedFiles(QStringLiteral("FS1"), folder).size());
    ASSERT_GT(deleted, 1);
    Start();
    TJourney journey;
    OpenFolder(journey, {QStringLiteral("DATA"), QStringLiteral("SHARED"),
                         QStringLiteral("Quarterly Reports")});
    ClickSheet(journey, filemgr::TDiskManForm::SalvageSheet);
    // Both are filled in while the journey runs and are read after it, so the steps hold them by
    // reference and they have to outlive Run().
    filemgr::TErasedFilesForm *sheet = nullptr;
    QString name;
    journey
        .WaitFor(QStringLiteral("the folder's deleted files"),
                 [this, &sheet, deleted] {
                     // Set again at each try of the wait. The steps that follow use the pointer
                     // without a test because this wait has to succeed before they run.
                     sheet = &DiskMan()->ErasedFiles();
                     return Idle() && sheet->isVisible() && !sheet->View().IsScanning() &&
                            sheet->View().GetItemCount() == deleted;
                 })
        // A file whose name no live file has taken comes back under it.
        .Click(QStringLiteral("a deleted file"),
               [this, &sheet, &name, folder]() -> TSpot {
                   for (int row = 0; row < sheet->View().GetItemCount(); ++row) {
                       const QString candidate = nw::OemToAnsiStr(sheet->View().GetEntry(row).Name);
                       // The exception is the case looked for here: it means that no live file has
                       // the candidate's name. If the name is found, nothing is thrown and the
                       // loop goes on to the next row. A file that is both live and deleted would
                       // make the later check pass without any salvage.
                       try {
                           world.entry(QStringLiteral("FS1"), folder + u'\\' + candidate);
                       } catch (const std::exception &) {
                           name = candidate;
                           filemgr::TErasedListWidget &list = sheet->ListWidget();
                           // The same row number is used for the entry in the view and for the row
                           // of the list widget, so the two must keep the same order.
                           const QModelIndex at = list.model()->index(row, 0);
                           list.scrollTo(at);
                           return {list.viewport(), list.visualRect(at).center()};
                       }
                   }
                   return {};
               })
        .Then(QStringLiteral("one file selected"),
              [&sheet] { EXPECT_EQ(sheet->SelectedCount(), 1); });
    // A failure has to end the test here, because the second journey works with the sheet and the
    // name that this one found.
    ASSERT_TRUE(journey.Run());

    // The Salvage button brings the file back.
    TJourney salvage;
    // Written after the first journey has run, so the sheet can now be copied into the steps as an
    // ordinary pointer. In the first journey it would still have been null at this point.
    salvage.Click(QStringLiteral("Salvage"), [this, sheet]() -> QWidget * {
        auto *button = sheet->findChild<QToolButton *>(QStringLiteral("spb_Salvage"));
        return Idle() && button && button->isEnabled() ? button : nullptr;
    });
    salvage.WaitFor(QStringLiteral("the file back in the folder"), [this, folder, &name] {
        try {
            // Passes when entry() does not throw and the window is idle. The server is asked first
            // and the list only in the next wait, so a failure tells whether the salvage or the
            // refresh of the list went wrong.
            world.entry(QStringLiteral("FS1"), folder + u'\\' + name);
            return Idle();
        } catch (const std::exception &) {
            return false;
        }
    });
    salvage.WaitFor(QStringLiteral("the list without it"), [sheet, deleted] {
        return !sheet->View().IsScanning() && sheet->View().GetItemCount() == deleted - 1;
    });
    EXPECT_TRUE(salvage.Run());
    EXPECT_EQ(world.deletedFiles(QStringLiteral("FS1"), folder).size(), deleted - 1);
}

TEST_F(DiskManJourney, TheTrusteesSheetFollowsTheFolderAndTheServerAndACellWritesToThem)
{
    const QString reports = QStringLiteral("DATA:SHARED\\Quarterly Reports");
    const QString shared = QStringLiteral("DATA:SHARED");
    // The rights before any click, taken from the server. The checks below work with these and not
    // with fixed numbers, so the lab's starting rights may change as long as both assignments
    // exist.
    const int management = RightsOn(QStringLiteral("FS1"), reports, ManagementGroup);
    const int staff = RightsOn(QStringLiteral("FS1"), shared, StaffGroup);
    ASSERT_GE(management, 0);
    ASSERT_GE(staff, 0);
    // FS2's SYS: has a trustee FS1's has not; FS2 runs the agent, so that the console
    // goes from server to server without offering to install it.
    world.trustee(QStringLiteral("FS2"), QStringLiteral("SYS:"), SalesTeam,
                  nwc::TR_READ | nwc::TR_FILE_SCAN);
    world.moduleFile(QStringLiteral("FS2"), QStringLiteral("ZP5LIB.NLM"))
        .loadModule(QStringLiteral("FS2"), QStringLiteral("ZP5LIB.NLM"));
    Start();
    TJourney journey;
    OpenFolder(journey, {QStringLiteral("DATA"), QStringLiteral("SHARED"),
                         QStringLiteral("Quarterly Reports")});
    ClickSheet(journey, filemgr::TDiskManForm::RightSheet);
    journey.WaitFor(QStringLiteral("the folder's trustees"), [this] {
        return Idle() && TrusteeRows().join(u',').contains(QStringLiteral("MANAGEMENT"));
    });
    // Up to the folder above, by a click in the tree: the sheet shows its trustees, and a click
    // on a cell turns that right of the folder on view round.
    ClickFolder(journey, shared);
    // With no trustee named, the cell of the first row is clicked. The check that follows expects
    // STAFF in that row for DATA:SHARED.
    ClickEraseCell(journey);
    journey.WaitFor(QStringLiteral("a write"), [this, reports, shared, management, staff] {
        // Waits for a change on either folder, not just the right one. A write that went to the
        // folder shown before then ends the wait too, and the step below says which of the two was
        // changed.
        return Idle() && (RightsOn(QStringLiteral("FS1"), shared, StaffGroup) != staff ||
                          RightsOn(QStringLiteral("FS1"), reports, ManagementGroup) != management);
    });
    // Capturing by reference is fine here, since Run() is called further down in the same function
    // while the variables are still alive.
    journey.Then(QStringLiteral("the rights of the folder on view"), [&] {
        // The exclusive or turns the Erase bit round and leaves the other bits as they were: a
        // group that had the right loses it, one without it gains it. It also catches a click that
        // landed on the column of another right.
        EXPECT_EQ(RightsOn(QStringLiteral("FS1"), shared, StaffGroup), staff ^ nwc::TR_ERASE);
        EXPECT_EQ(RightsOn(QStringLiteral("FS1"), reports, ManagementGroup), management);
        for (const QString &row : TrusteeRows())
            EXPECT_TRUE(row.endsWith(shared, Qt::CaseInsensitive)) << row.toStdString();
    });
    ASSERT_TRUE(journey.Run());

    // On another server the tree goes to the same path, another folder: the sheet shows that
    // server's trustees of it, and a cell writes to that server.
    const QString sys = QStringLiteral("SYS:");
    const int team = RightsOn(QStringLiteral("FS2"), sys, SalesTeam);
    ASSERT_GE(team, 0);
    TJourney other;
    // The disk manager is still the page on view, so the tree is used without its key being
    // pressed again.
    OpenFolder(other, {QStringLiteral("SYS")}, false);
    other.WaitFor(QStringLiteral("FS1's trustees of SYS:"), [this] {
        // FS1's list must be filled and without SALESTEAM before the server is changed. Only then
        // does that name, when it appears in the next wait, show that the sheet has turned to FS2.
        return Idle() && !TrusteeRows().isEmpty() &&
               !TrusteeRows().join(u',').contains(QStringLiteral("SALESTEAM"));
    });
    OpenServer(other, QStringLiteral("FS2"));
    // Checks the page and the path besides the trustee, since the change of server has to keep the
    // user in the disk manager at SYS:.
    other.WaitFor(QStringLiteral("FS2's trustees of SYS:"), [this, sys] {
        return Idle() && PageShown(pgDiskMan) &&
               Selected().compare(sys, Qt::CaseInsensitive) == 0 &&
               TrusteeRows().join(u',').contains(QStringLiteral("SALESTEAM"));
    });
    // Named this time, because SYS: on FS2 may have other trustees above this one.
    ClickEraseCell(other, QStringLiteral("SALESTEAM"));
    other.WaitFor(QStringLiteral("a write on FS2"), [this, sys, team] {
        return Idle() && RightsOn(QStringLiteral("FS2"), sys, SalesTeam) != team;
    });
    EXPECT_TRUE(other.Run());
    EXPECT_EQ(RightsOn(QStringLiteral("FS2"), sys, SalesTeam), team ^ nwc::TR_ERASE);
    // FS1's folder still has the result of the first click alone; a second write to it would have
    // turned the bit back to where it started.
    EXPECT_EQ(RightsOn(QStringLiteral("FS1"), shared, StaffGroup), staff ^ nwc::TR_ERASE);
}

// The Volume sheet's restrictions: Insert opens the add dialog, a click picks a user, the
// amount is typed and Return writes it; the server holds it and the list shows it.
TEST_F(DiskManJourney, TheVolumeSheetAddsASpaceRestrictionForAUser)
{
    Start();
    TJourney journey;
    OpenFolder(journey, {QStringLiteral("DATA"), QStringLiteral("SHARED")});
    ClickSheet(journey, filemgr::TDiskManForm::VolSheet);
    // Set by the click on the restrictions list and used by the wait for the new row, hence the
    // references in both lambdas. It is null until then.
    filemgr::TVolRestrictionsForm *form = nullptr;
    journey.Click(QStringLiteral("Restrictions"), [this]() -> QWidget * {
        // The form can be missing before the sheet has been shown, so it is tested before its
        // button is asked for.
        filemgr::TVolForm *f = DiskMan()->VolumeSheet().Form();
        return Idle() && f && f->isVisible() ? &f->RestrictionsButton() : nullptr;
    });
    journey.Click(QStringLiteral("the restrictions list"), [this, &form]() -> QWidget * {
        form = &DiskMan()->VolumeSheet().Form()->RestrictionsForm();
        // Requires a row in the list, which shows that the restrictions have been read. The click
        // also gives the list the keyboard, and the Insert that follows depends on that.
        return Idle() && form->isVisible() && form->List().topLevelItemCount() > 0
                   ? form->List().viewport()
                   : nullptr;
    });
    journey.Keys(QStringLiteral("Insert"));
    // Picked in the dialog: the first user the browser lists that has no restriction yet.
    const QStringList candidates{QStringLiteral("Admin"), QStringLiteral("AHolm")};
    // Remembers which of the candidates was clicked. The row looked for and the full name looked
    // up on the server both follow from it.
    QString picked;
    journey.Click(QStringLiteral("a user in the add dialog"), [&picked, candidates]() -> TSpot {
        auto *dialog = qobject_cast<filemgr::TAddRestrDlg *>(QApplication::activeModalWidget());
        // Every link may be missing while the dialog opens or the browser fills, so each is
        // checked and an empty spot is given until the rows are there.
        nw::TNWDSView *view = dialog ? dialog->Browser().ObjectsView() : nullptr;
        if (!view || !view->isVisible() || !view->model())
            return {};
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex at = view->model()->index(row, 0);
            const QString text = at.data().toString();
            // The order of the rows decides, not that of the candidates: if AHolm stands above
            // Admin in the browser, AHolm is picked.
            for (const QString &candidate : candidates)
                if (text.compare(candidate, Qt::CaseInsensitive) == 0) {
                    picked = candidate;
                    view->scrollTo(at);
                    return {view->viewport(), view->visualRect(at).center()};
                }
        }
        return {};
    });
    journey.Click(QStringLiteral("the amount"), []() -> QWidget * {
        auto *dialog = qobject_cast<filemgr::TAddRestrDlg *>(QApplication::activeModalWidget());
        // The amount is not clicked until the browser reports a selection, so the restriction
        // cannot be written before the user has been chosen.
        return dialog && !dialog->Browser().GetSelectedObjects().isEmpty() ? &dialog->ValueEdit()
                                                                           : nullptr;
    });
    journey.Keys(QStringLiteral("Ctrl+A"))
        .Type(QStringLiteral("400"))
        .Keys(QStringLiteral("Return"));
    journey.WaitFor(QStringLiteral("the user's row"), [this, &form, &picked] {
        // The dialog has to be gone and a user picked. Without the test for an empty name,
        // startsWith would be true for each row, because any text starts with the empty string.
        if (!Idle() || QApplication::activeModalWidget() || picked.isEmpty())
            return false;
        for (int i = 0; i < form->List().topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = form->List().topLevelItem(i);
            if (row->text(0).startsWith(picked, Qt::CaseInsensitive))
                return row->text(1) == QStringLiteral("400K");
        }
        return false;
    });
    ASSERT_TRUE(journey.Run());

    // The browser shows short names and the server is asked by full ones. Another candidate in the
    // list above would need its full name here as well.
    const QString user = picked == QStringLiteral("Admin")
                             ? QStringLiteral("CN=ADMIN.O=ORVEK")
                             : QStringLiteral("CN=AHOLM.OU=HQ.O=ORVEK");
    const nwc::ObjectId id = world.idOn(QStringLiteral("FS1"), user);
    // Stays empty if the server holds no restriction for the user, and an empty optional does not
    // equal 100, so that case fails the check without being read as zero.
    std::optional<std::uint32_t> held;
    world.build([&](lab::network::Builder &b) {
        held = lab::server::fs::spaceRestriction(
            b.db(), b.locate(QStringLiteral("FS1"), QStringLiteral("DATA:")).volume, id);
    });
    // The server counts in blocks of 4K: the 400K typed in the dialog are 400 / 4 = 100 blocks.
    EXPECT_EQ(held, 100u);
}

// A new user on FS1 with the keyboard alone: a folder made, files copied into it from another
// folder, one renamed, an attribute set on its files, one deleted and salvaged from the Deleted
// files sheet, and the folder moved to FS2; each result in the list and on the servers.
TEST_F(DiskManJourney, ANewUserWorksWithFilesFromTheKeyboardAlone)
{
    const QString fs1 = QStringLiteral("FS1"), fs2 = QStringLiteral("FS2");
    // In alphabetical order because the list is later compared with ListNames(), which sorts. Each
    // file gets its own name as contents.
    const QStringList inbox{QStringLiteral("April.txt"), QStringLiteral("Budget.txt"),
                            QStringLiteral("Contacts.txt")};
    for (const QString &name : inbox)
        world.file(fs1, QStringLiteral("DATA:INBOX\\") + name, name.toLatin1());
    Start();
    // Functions and not pointers, since the disk manager may not be on view yet when the journey
    // is written. TabTo calls them while it runs.
    const auto tree = [this]() -> QWidget * { return &DiskMan()->DiskView(); };
    const auto list = [this]() -> QWidget * { return &DiskMan()->FileView(); };
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the disk manager"),
                 [this] { return Idle() && PageShown(pgDiskMan); });
    GoTo(journey, QStringLiteral("DATA:"));

    // Insert in the tree makes a folder and opens its name.
    TabTo(journey, QStringLiteral("the tree"), tree);
    journey.Keys(QStringLiteral("Insert"))
        .Type(QStringLiteral("Plans"), [this] { return DiskMan()->DirLabelEditor(); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the folder made"), [this, fs1] {
            // The editor must be closed, the folder on the server and the tree standing on it. The
            // server's answer alone could come before the tree has finished with the new name.
            return Idle() && !DiskMan()->DirLabelEditor() &&
                   Held(fs1, QStringLiteral("DATA:Plans")) &&
                   Selected() == QStringLiteral("DATA:Plans");
        });

    // The inbox's files selected and copied into it.
    GoTo(journey, QStringLiteral("DATA:INBOX"));
    TabTo(journey, QStringLiteral("the list"), list);
    // Home and Shift+End select the whole list, and Ctrl+C waits until three rows are selected so
    // that none is left out. In the dialog Ctrl+A replaces the destination it proposes, and Delete
    // removes the rest of a name that the box may have completed.
    journey
        .WaitFor(QStringLiteral("the inbox listed"),
                 [this, inbox] { return ListSettled() && ListNames() == inbox; })
        .Keys(QStringLiteral("Home"))
        .Keys(QStringLiteral("Shift+End"))
        .Keys(
            QStringLiteral("Ctrl+C"),
            [this] { return DiskMan()->FileView().List().Selection().selectedRows().size() == 3; })
        .Keys(QStringLiteral("Ctrl+A"),
              [] { return ActiveModal<filemgr::TFileCopyDlg>() != nullptr; })
        .Type(QStringLiteral("DATA:Plans"))
        .Keys(QStringLiteral("Delete"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the files copied"), [this, fs1, inbox] {
            if (!Idle())
                return false;
            // Copying has succeeded only when each of the three files is there, so the loop leaves
            // with false at the first one missing and the wait asks again.
            for (const QString &name : inbox)
                if (!Held(fs1, QStringLiteral("DATA:Plans\\") + name))
                    return false;
            return true;
        });

    // In the folder, the first file renamed in place.
    GoTo(journey, QStringLiteral("DATA:Plans"));
    TabTo(journey, QStringLiteral("the list"), list);
    // End and then Home bring the keyboard to the first row wherever it stood, so F2 renames
    // April.txt. The new name is typed only when its editor is open; otherwise the letters would
    // move the selection in the list.
    journey
        .WaitFor(QStringLiteral("the copies listed"),
                 [this, inbox] { return ListSettled() && ListNames() == inbox; })
        .Keys(QStringLiteral("End"))
        .Keys(QStringLiteral("Home"))
        .Keys(QStringLiteral("F2"))
        .Type(QStringLiteral("Agenda.txt"), [this] { return DiskMan()->FileLabelEditor(); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the file renamed"), [this, fs1] {
            return Idle() && ListSettled() &&
                   ListNames() == QStringList{QStringLiteral("Agenda.txt"),
                                              QStringLiteral("Budget.txt"),
                                              QStringLiteral("Contacts.txt")} &&
                   Held(fs1, QStringLiteral("DATA:Plans\\Agenda.txt"));
        });

    // Hidden set on the folder's files and those below, from the tree's menu.
    TabTo(journey, QStringLiteral("the tree"), tree);
    journey.Keys(QStringLiteral("Menu"));
    ChooseInMenu(journey, QStringLiteral("Set Files Properties"));
    journey.Step(
        QStringLiteral("Tab to Hidden"),
        [] {
            // A window manager gives the keyboard to the dialog over the window.
            auto *dialog = ActiveModal<filemgr::TSetFileAttrDlg>();
            // The condition also acts: it asks for the dialog to be made active and passes on a
            // later try, when that has happened. Without it the Tabs below could go to the window
            // behind.
            if (dialog && QApplication::activeWindow() != dialog)
                dialog->activateWindow();
            return dialog && QApplication::activeWindow() == dialog;
        },
        [] {
            // The box is known by its text and not by its place in the tab order, so controls may
            // be added to the dialog without changing the test, within the 40 Tabs allowed.
            const auto onHidden = [] {
                auto *box = qobject_cast<QCheckBox *>(QApplication::focusWidget());
                return box && box->text() == QStringLiteral("Hidden");
            };
            for (int i = 0; i < 40 && !onHidden(); ++i)
                PressKeys(QStringLiteral("Tab"));
            // Checked here because the Space that follows would otherwise switch whatever control
            // the Tabs ended on.
            EXPECT_TRUE(onHidden());
        });
    journey.Keys(QStringLiteral("Space"))
        .Keys(QStringLiteral("Alt+I"))
        .Keys(QStringLiteral("Return"));
    journey.WaitFor(QStringLiteral("the files hidden"), [this, fs1] {
        if (!Idle())
            return false;
        for (const char *name : {"Agenda.txt", "Budget.txt", "Contacts.txt"})
            if (!(world.entry(fs1, QStringLiteral("DATA:Plans\\") + QLatin1String(name))
                      .attributes &
                  nwc::FA_HIDDEN))
                return false;
        return true;
    });

    // One file deleted: its name typed to reach it, Delete, and Yes.
    TabTo(journey, QStringLiteral("the list"), list);
    // The letter moves the list to the file starting with it. Delete waits until Budget.txt is the
    // one selected, so that no other file can be removed, and Return waits until the question has
    // appeared.
    journey.Keys(QStringLiteral("B"))
        .Keys(QStringLiteral("Delete"),
              [this] { return DiskMan()->SelectedFile().endsWith("Budget.txt"); })
        .Keys(QStringLiteral("Return"), [] { return !BoxText().isEmpty(); })
        .WaitFor(QStringLiteral("the file deleted"), [this, fs1] {
            // Both the list and the server are asked: a list that only dropped the row, or a
            // deletion that the list has not shown yet, does not pass.
            return Idle() && ListSettled() && !ListNames().contains(QStringLiteral("Budget.txt")) &&
                   !Held(fs1, QStringLiteral("DATA:Plans\\Budget.txt"));
        });

    // The Deleted files sheet, reached by its tab: the file selected there and salvaged from
    // the page's Erased menu comes back, in the folder and in the list.
    TabTo(journey, QStringLiteral("the sheets' tabs"),
          [this]() -> QWidget * { return DiskMan()->InfoPages().tabBar(); });
    journey.Step(
        QStringLiteral("the Deleted files tab"), [this] { return Idle(); },
        [this] {
            QTabWidget &tabs = DiskMan()->InfoPages();
            // Goes to the right until the sheet is reached, ten tabs at most. It only looks that
            // way, so it has to start to the left of the sheet or on it.
            for (int i = 0; i < 10 && tabs.currentIndex() != filemgr::TDiskManForm::SalvageSheet;
                 ++i)
                PressKeys(QStringLiteral("Right"));
        });
    TabTo(journey, QStringLiteral("the deleted files"),
          [this]() -> QWidget * { return &DiskMan()->ErasedFiles().ListWidget(); });
    journey.WaitFor(QStringLiteral("the deleted file listed"), [this] {
        filemgr::TErasedFilesForm &sheet = DiskMan()->ErasedFiles();
        // Exactly one, because the folder was made by this test and only Budget.txt has been
        // deleted from it. The Home and Space that follow can therefore select no other file.
        return !sheet.View().IsScanning() && sheet.View().GetItemCount() == 1;
    });
    journey.Keys(QStringLiteral("Home")).Keys(QStringLiteral("Space"));
    journey
        .Keys(QStringLiteral("Alt+D"),
              [this] { return DiskMan()->ErasedFiles().SelectedCount() == 1; })
        .Keys(QStringLiteral("E"),
              [] {
                  // Each letter waits for the menu it is meant for, known by its object name. Sent
                  // too early, the letter would go to the menu bar or to the menu one level up.
                  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                  return menu && menu->objectName() == QLatin1String("mm_DiskManager");
              })
        .Keys(QStringLiteral("S"), [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->objectName() == QLatin1String("mm_Erased");
        });
    journey.WaitFor(QStringLiteral("the file salvaged"), [this, fs1] {
        return Idle() && Held(fs1, QStringLiteral("DATA:Plans\\Budget.txt")) && ListSettled() &&
               ListNames().contains(QStringLiteral("Budget.txt"));
    });

    // The folder moved to FS2 from the tree by Ctrl+M: gone from FS1's tree, on FS2 whole.
    TabTo(journey, QStringLiteral("the tree"), tree);
    // The command works on the folder selected in the tree, so it waits until that is DATA:Plans.
    // Only the volume is typed as the target; the folder keeps its own name below it and becomes
    // VOL1:Plans.
    journey
        .Keys(QStringLiteral("Ctrl+M"),
              [this] { return Selected() == QStringLiteral("DATA:Plans"); })
        .Keys(QStringLiteral("Ctrl+A"),
              [] { return ActiveModal<filemgr::TFileCopyDlg>() != nullptr; })
        .Type(QStringLiteral("FS2/VOL1:"))
        .Keys(QStringLiteral("Delete"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the folder moved"), [this, fs1, fs2] {
            // The folder must have left FS1 before the files on FS2 are looked at; a move that
            // only copied would never get past this line.
            if (!Idle() || Held(fs1, QStringLiteral("DATA:Plans")))
                return false;
            for (const char *name : {"Agenda.txt", "Budget.txt", "Contacts.txt"})
                if (!Held(fs2, QStringLiteral("VOL1:Plans\\") + QLatin1String(name)))
                    return false;
            // FindPath gives 0 for a path that the tree does not hold, so this checks the tree
            // itself, after the two servers.
            return DiskMan()->DiskView().FindPath(QStringLiteral("DATA:Plans")) == 0;
        });
    ASSERT_TRUE(journey.Run());
}

// The copy's progress while it runs: the server answers slowly, so that the dialog stays up to be
// looked at, at 100% and at 200%; then it ends and the files are there.
TEST_F(DiskManJourney, TheCopyProgressShowsWhileACopyRuns)
{
    const QString fs1 = QStringLiteral("FS1");
    const bool doubled = testsupport::atDoubleScale();
    // The number is padded to two digits, giving "Page 01.tif" to "Page 12.tif". Twelve files of
    // 20000 bytes make 240000 bytes in all, enough requests for the slowed server to keep the copy
    // going.
    for (int i = 1; i <= 12; ++i)
        world.file(fs1, QStringLiteral("DATA:SCANS\\Page %1.tif").arg(i, 2, 10, QLatin1Char('0')),
                   QByteArray(20000, 's'));
    Start();
    const auto list = [this]() -> QWidget * { return &DiskMan()->FileView(); };
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the disk manager"),
                 [this] { return Idle() && PageShown(pgDiskMan); });
    GoTo(journey, QStringLiteral("DATA:SCANS"));
    TabTo(journey, QStringLiteral("the list"), list);
    // Valid only while the dialog is up. The step that finds it also takes its picture, and
    // nothing after that step goes through the pointer.
    filemgr::TCopyProgressDlg *progress = nullptr;
    // The server is slowed to 150 milliseconds a call only when the dialog has been filled in,
    // just before Return, so that the steps up to there run at full speed.
    journey
        .WaitFor(QStringLiteral("the scans listed"),
                 [this] { return ListSettled() && ListNames().size() == 12; })
        .Keys(QStringLiteral("End"))
        .Keys(QStringLiteral("Home"))
        .Keys(QStringLiteral("Shift+End"))
        .Keys(QStringLiteral("Ctrl+C"))
        .Keys(QStringLiteral("Ctrl+A"),
              [] { return ActiveModal<filemgr::TFileCopyDlg>() != nullptr; })
        .Type(QStringLiteral("DATA:SHARED"))
        .Keys(QStringLiteral("Delete"))
        .Then(QStringLiteral("a slow server"),
              [this] { world.calls().setLatencyForAll(std::chrono::milliseconds(150)); })
        .Keys(QStringLiteral("Return"))
        .Step(
            QStringLiteral("the copy under way"),
            [&progress] {
                progress = ActiveModal<filemgr::TCopyProgressDlg>();
                // Waits for the part worth a picture: the scan is over, a file name is shown and
                // the total bar has moved from zero. Any of these alone could be true while the
                // dialog is still half empty.
                return progress && progress->isVisible() && !progress->ScanPageShown() &&
                       !progress->FromLabel().text().isEmpty() &&
                       progress->TotalProgress().value() > 0;
            },
            [this, &progress, doubled] {
                EXPECT_EQ(progress->windowTitle(), QStringLiteral("Copying files..."));
                EXPECT_FALSE(testsupport::saveScreenshot(
                                 *progress, doubled ? QStringLiteral("diskman-copy-progress@200")
                                                    : QStringLiteral("diskman-copy-progress"))
                                 .isEmpty());
                // Taken off as soon as the picture is made, or the rest of the twelve files would
                // be copied at the slow pace and use up the time of the next wait.
                world.calls().setLatencyForAll(std::chrono::milliseconds(0));
            })
        .WaitFor(QStringLiteral("the copy done"), [this, fs1] {
            if (!Idle())
                return false;
            // The names are built just as they were when the files were made, padding included, so
            // the two formats have to be changed together.
            for (int i = 1; i <= 12; ++i)
                if (!Held(
                        fs1,
                        QStringLiteral("DATA:SHARED\\Page %1.tif").arg(i, 2, 10, QLatin1Char('0'))))
                    return false;
            return true;
        });
    ASSERT_TRUE(journey.Run());
    if (!doubled) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace journeys

namespace journeys {
namespace {

// The menus the bar shows, by their titles, in their order.
QStringList MenuTitles(QMenuBar *Bar)
{
    QStringList titles;
    // Hidden items are passed over, so a menu that stays in the bar but is switched off counts as
    // gone. The titles keep their ampersands, which is why the tests look for "&Disk manager".
    for (QAction *item : Bar->actions())
        if (item->isVisible() && item->menu())
            titles.append(item->text());
    return titles;
}

// The disk manager's own menu stands between the window's menus and "Help" while the page is
// on view, drops down by its letter, and goes with the page.
TEST_F(DiskManJourney, ThePagesMenuComesAndGoesWithThePage)
{
    const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
    Start();
    QMenuBar *bar = Controls().MainMenu1;
    TJourney journey;
    journey.WaitFor("the window on FS1's server page", [this] { return PageShown(pgServerInfo); })
        .Then("no disk manager menu on another page",
              [bar] { EXPECT_FALSE(MenuTitles(bar).contains(QStringLiteral("&Disk manager"))); })
        .Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
        .WaitFor("the disk manager", [this] { return Idle() && PageShown(pgDiskMan); })
        .Then("its menu before Help",
              [bar] {
                  const QStringList titles = MenuTitles(bar);
                  const qsizetype own = titles.indexOf(QStringLiteral("&Disk manager"));
                  // Has to stop the step: with -1 the next line would look at title 0 and report a
                  // confusing mismatch. If the menu is the last one, value() gives an empty string
                  // and the comparison fails cleanly.
                  ASSERT_GE(own, 0) << titles.join(u',').toStdString();
                  EXPECT_EQ(titles.value(own + 1), QStringLiteral("&Help"));
                  EXPECT_LT(titles.indexOf(QStringLiteral("&View")), own);
              })
        .Keys(QStringLiteral("Alt+D"))
        .Keys(QStringLiteral("D"),
              [] {
                  // Alt+D opens the page's menu from the bar, and the second D opens the Directory
                  // submenu inside it. Waiting for the object name keeps the second letter from
                  // arriving before the first menu is open.
                  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                  return menu && menu->objectName() == QLatin1String("mm_DiskManager");
              })
        .Step(
            "the Directory submenu",
            [] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->objectName() == QLatin1String("mm_Directory");
            },
            [this, scale] {
                // Each open menu is a top-level window of its own, so a picture of the form would
                // not have them in it. They are collected and handed over to be drawn with it.
                QList<QWidget *> popups;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (qobject_cast<QMenu *>(w) && w->isVisible())
                        popups.append(w);
                EXPECT_FALSE(testsupport::saveScreenshot(Form(), popups,
                                                         QStringLiteral("diskman-menu") + scale)
                                 .isEmpty());
                // Closes the submenu alone. The Escape in the next step waits until the page's
                // menu is the active popup again, so that each key closes one level.
                PressKeys(QStringLiteral("Escape"));
            })
        .Keys(QStringLiteral("Escape"),
              [] {
                  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                  return menu && menu->objectName() == QLatin1String("mm_DiskManager");
              })
        .WaitFor("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; })
        .Click("the connections page's button",
               [this]() -> QWidget * {
                   // Gives null until the window is idle, which puts the click off. The buttons
                   // are kept in an array with the page's number as its index.
                   return Idle() ? Controls().PageButtons[std::size_t(pgActiveConns)] : nullptr;
               })
        .WaitFor("the connections page", [this] { return Idle() && PageShown(pgActiveConns); })
        .Then("the menu gone with the page",
              [bar] { EXPECT_FALSE(MenuTitles(bar).contains(QStringLiteral("&Disk manager"))); });
    EXPECT_TRUE(journey.Run());
}

// From the keyboard alone a new user finds the .DOC files of DATA: changed this year, then the
// files holding a word; the found files show as they come, and the first one opens in its folder.
TEST_F(DiskManJourney, ANewUserSearchesByNameDateAndContentsFromTheKeyboard)
{
    const QString fs1 = QStringLiteral("FS1");
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime lastYear = now.addYears(-1);
    // Each file tells one condition from another. PLAN.DOC and MEMO.DOC fit the mask and the date,
    // OLD.DOC fits the mask but is a year old, NOTES.TXT and MEMO.DOC hold the word in different
    // case, and LUNCH.TXT must appear in neither search.
    world.file(fs1, QStringLiteral("DATA:REPORTS\\PLAN.DOC"), "plan", {.modified = now})
        .file(fs1, QStringLiteral("DATA:REPORTS\\2024\\OLD.DOC"), "old", {.modified = lastYear})
        .file(fs1, QStringLiteral("DATA:REPORTS\\NOTES.TXT"), "the Zanzibar budget", {})
        .file(fs1, QStringLiteral("DATA:MEMOS\\MEMO.DOC"), "see ZANZIBAR", {.modified = now})
        .file(fs1, QStringLiteral("DATA:MEMOS\\LUNCH.TXT"), "sandwiches", {});
    Start();
    // Asks the page each time it is called, as the disk manager is not on view yet when this line
    // runs.
    const auto form = [this]() -> filemgr::TSearchResultsForm & { return DiskMan()->Search(); };
    const auto found = [form] {
        // Full paths, sorted, so the expected lists are in the order of the paths: MEMOS comes
        // before REPORTS.
        QStringList names;
        filemgr::TNWFoundFileListView &files = form().Files();
        for (int row = 0; row < files.GetItemCount(); ++row)
            names << nw::OemToAnsiStr(files.GetEntryPath(row));
        names.sort();
        return names;
    };
    // Used before the results are compared, so that a list still filling up is not taken for the
    // final one.
    const auto searched = [this, form] { return Idle() && !form().Files().IsSearching(); };
    const auto focusedIs = [](const char *Name) {
        // Keeps the pointer and not a copy of the text, so the name passed in has to be a literal
        // or something else that lives until the journey has run.
        return [Name] {
            QWidget *w = QApplication::focusWidget();
            // Climbs from the focused widget through its parents, because a box with an inner edit
            // field gives the focus to that field and not to itself.
            while (w && w->objectName() != QLatin1String(Name))
                w = w->parentWidget();
            return w != nullptr;
        };
    };
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the disk manager"),
                 [this] { return Idle() && PageShown(pgDiskMan); });
    GoTo(journey, QStringLiteral("DATA:"));

    // Ctrl+S brings the Search sheet; the mask, the date after the last day of last year, Start.
    journey.Keys(QStringLiteral("Ctrl+S"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the search sheet"),
                 [this, form] {
                     // The sheet can already be the active one before it is visible, so both are
                     // asked before the first key goes to it.
                     return DiskMan()->ActiveSheet() == filemgr::TDiskManForm::SearchSheet &&
                            form().isVisible();
                 })
        .Keys(QStringLiteral("Alt+O"))
        .Type(QStringLiteral("*.DOC"), focusedIs("EdMask"))
        .Keys(QStringLiteral("Alt+A"))
        .Keys(QStringLiteral("Alt+E"), focusedIs("EdContents"))
        .Keys(QStringLiteral("Home"), focusedIs("FileDateTypes"))
        .Keys(QStringLiteral("Tab"))
        .Type(QStringLiteral("a"), focusedIs("FileDateRelation"))
        .Keys(QStringLiteral("Tab"))
        // Tab selects the box's first field; the date is typed as the box writes dates.
        .Step(QStringLiteral("the date typed"), focusedIs("DateFrom"),
              [now] {
                  auto *box = qobject_cast<QDateEdit *>(QApplication::focusWidget());
                  ASSERT_NE(box, nullptr);
                  // In a run of March 2001 this is 31 December 2000. The files changed now come
                  // after it, while the one dated a year back falls on or before it, so the test
                  // holds on any day of the year.
                  const QDate last(now.date().year() - 1, 12, 31);
                  // Written with the box's own locale and format, so the digits arrive in the
                  // order in which its fields stand, whatever the settings of the machine.
                  QTest::keyClicks(box, box->locale().toString(last, box->displayFormat()));
                  // Makes sure that the box took the date as typed. Otherwise a field filled in
                  // wrongly would only show up later as a wait for results that never come.
                  EXPECT_EQ(box->date(), last)
                      << box->displayFormat().toStdString() << " " << box->text().toStdString()
                      << " " << box->locale().toString(last, box->displayFormat()).toStdString();
              })
        .Keys(QStringLiteral("Alt+T"))
        .WaitFor(QStringLiteral("this year's documents found"),
                 [searched, found] {
                     return searched() &&
                            found() == QStringList{QStringLiteral("DATA:MEMOS\\MEMO.DOC"),
                                                   QStringLiteral("DATA:REPORTS\\PLAN.DOC")};
                 })
        .Then(QStringLiteral("the status says how many"), [form] {
            EXPECT_TRUE(form().StatusText().contains(QStringLiteral("Total files: 2")))
                << form().StatusText().toStdString();
            // The number of files alone would not show that the search had been broken off, so the
            // status is checked for that too.
            EXPECT_FALSE(form().StatusText().contains(QStringLiteral("Incomplete")));
        });
    Picture(journey, QStringLiteral("diskman-search-results"),
            [this]() -> QWidget & { return Form(); });

    // The files holding "zanzibar", any name, any date, any case.
    journey.Keys(QStringLiteral("Alt+O"))
        .Keys(QStringLiteral("Ctrl+A"), focusedIs("EdMask"))
        .Type(QStringLiteral("*"))
        // The box completes from its history, selected: Delete takes the completion away.
        .Keys(QStringLiteral("Delete"))
        .Keys(QStringLiteral("Alt+A"))
        .Keys(QStringLiteral("Alt+E"), focusedIs("EdContents"))
        .Keys(QStringLiteral("End"), focusedIs("FileDateTypes"))
        .Keys(QStringLiteral("Alt+C"))
        .Type(QStringLiteral("zanzibar"), focusedIs("EdContents"))
        .Keys(QStringLiteral("Alt+T"))
        .WaitFor(QStringLiteral("the files holding the word"), [searched, found] {
            // MEMO.DOC has the word in capitals and NOTES.TXT with one capital, while it was typed
            // in small letters; finding both shows that case is ignored.
            return searched() && found() == QStringList{QStringLiteral("DATA:MEMOS\\MEMO.DOC"),
                                                        QStringLiteral("DATA:REPORTS\\NOTES.TXT")};
        });

    // Down into the results, and Enter... a double click goes to the file in its folder.
    journey
        .Step(QStringLiteral("the first found file"), searched,
              [form] {
                  QTableView &results = form().ResultsView();
                  results.setFocus();
                  // The wait that follows expects MEMO.DOC in DATA:MEMOS, so the test counts on
                  // that file being in the first row of the results.
                  const QModelIndex first = results.model()->index(0, 0);
                  const QRect rect = results.visualRect(first);
                  QTest::mouseClick(results.viewport(), Qt::LeftButton, {}, rect.center());
                  QTest::mouseDClick(results.viewport(), Qt::LeftButton, {}, rect.center());
              })
        .WaitFor(QStringLiteral("its folder with the file selected"), [this] {
            // The list is looked at only when the tree stands on the folder and the scan is over.
            // Before that its rows could still be those of the folder shown earlier.
            if (!Idle() || !ListSettled() ||
                Selected().compare(QStringLiteral("DATA:MEMOS"), Qt::CaseInsensitive) != 0)
                return false;
            nw::TNWFileListView &list = DiskMan()->FileView().List();
            const QModelIndexList rows = list.Selection().selectedRows();
            // The number of rows is compared first, so that rows[0] is read only when one row is
            // selected.
            return rows.size() == 1 && list.GetFile(rows[0].row())->Name == "MEMO.DOC";
        });

    // Quick View from the page's menu: the viewer comes as a sheet with the selected file.
    journey.Keys(QStringLiteral("Alt+D"), [this] { return Idle(); });
    ChooseInMenu(journey, QStringLiteral("Quick View"));
    journey.WaitFor(QStringLiteral("the file in the quick view"), [this] {
        filemgr::TViewFileForm &viewer = DiskMan()->Viewers().Viewer();
        // The backslash in front makes the whole name count; a file called OLDMEMO.DOC would not
        // pass.
        return Idle() && DiskMan()->Viewers().ViewerDocked() && viewer.isVisible() &&
               viewer.FileName().endsWith(QStringLiteral("\\MEMO.DOC"));
    });
    Picture(journey, QStringLiteral("diskman-quick-view"),
            [this]() -> QWidget & { return Form(); });
    journey.Keys(QStringLiteral("Alt+D"), [this] { return Idle(); });
    ChooseInMenu(journey, QStringLiteral("Quick View"));

    // The folder's statistics from the Directory menu, scanned by their button.
    journey.Keys(QStringLiteral("Alt+D"), [this] { return Idle(); }).Keys(QStringLiteral("D"), [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->objectName() == QLatin1String("mm_DiskManager");
    });
    ChooseInMenu(journey, QStringLiteral("Statistics"));
    // May give null until the sheet has been opened from the menu. The click on Scan tests for
    // that, and the steps after it rely on the test.
    const auto stats = [this]() -> filemgr::TDirStats * { return DiskMan()->Sheets().DirStats(); };
    journey
        .Click(QStringLiteral("Scan"),
               [this, stats]() -> QWidget * {
                   return Idle() && stats() && stats()->isVisible() ? &stats()->ScanButton()
                                                                    : nullptr;
               })
        .WaitFor(QStringLiteral("the folder's space by owner"), [this, stats] {
            // Asks for at least one row besides the end of the scan, so the picture cannot show an
            // empty table.
            return Idle() && !stats()->IsScanning() && stats()->Model().rowCount() > 0;
        });
    Picture(journey, QStringLiteral("diskman-statistics"),
            [this]() -> QWidget & { return Form(); });

    // The found file in the editor, its find dialog over it.
    TabTo(journey, QStringLiteral("the list"),
          [this]() -> QWidget * { return &DiskMan()->FileView(); });
    journey.Keys(QStringLiteral("F4"))
        .WaitFor(QStringLiteral("the editor"),
                 [this] {
                     filemgr::TEditFileForm &editor = DiskMan()->Viewers().Editor();
                     // The editor is a window of its own, and keys go to the active window. The
                     // condition asks for it to be activated and passes on a later try; otherwise
                     // Ctrl+F could reach the main window.
                     if (editor.isVisible() && QApplication::activeWindow() != &editor)
                         editor.activateWindow();
                     return editor.isVisible() && QApplication::activeWindow() == &editor &&
                            editor.Text() == QStringLiteral("see ZANZIBAR");
                 })
        .Keys(QStringLiteral("Ctrl+F"))
        .Step(
            QStringLiteral("the find dialog"),
            [] { return QApplication::activeModalWidget() != nullptr; },
            [this] {
                const QString scale =
                    testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
                // The find dialog is a separate window over the editor, so it is handed in as well
                // to appear in the same picture.
                EXPECT_FALSE(testsupport::saveScreenshot(
                                 DiskMan()->Viewers().Editor(), {QApplication::activeModalWidget()},
                                 QStringLiteral("diskman-editor-find") + scale)
                                 .isEmpty());
            })
        .Keys(QStringLiteral("Escape"),
              [] {
                  // A window manager gives the keyboard to the dialog over the window.
                  QWidget *dialog = QApplication::activeModalWidget();
                  // As with the editor, the condition keeps asking for the dialog to be active, so
                  // that the Escape goes to it and not to the window below.
                  if (dialog && QApplication::activeWindow() != dialog)
                      dialog->activateWindow();
                  return dialog && QApplication::activeWindow() == dialog;
              })
        .WaitFor(QStringLiteral("the find dialog gone"),
                 [] { return QApplication::activeModalWidget() == nullptr; })
        .Then(QStringLiteral("the editor closed"),
              [this] { DiskMan()->Viewers().Editor().close(); });
    // Leaves the test on a failure, so the run at double scale is not started when this one has
    // already failed.
    ASSERT_TRUE(journey.Run());
    if (!testsupport::atDoubleScale()) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// The disk manager's Print command from the keyboard: a folder of DATA, Ctrl+P, the printing
// dialog's Directory tab, the preview of the folder's report, saved as PDF from the preview.
TEST_F(DiskManJourney, ANewUserSavesAFoldersReportAsPdfFromThePreview)
{
    const bool doubled = testsupport::atDoubleScale();
    // Lives as long as the test and removes itself with the PDF at its end, so each run starts
    // without the file and its existence shows that this run wrote it.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("shared.pdf"));
    // Null while another window is the active modal one or none is, so the same function serves
    // the waits for the dialog to appear and to go.
    const auto dialog = [] {
        return qobject_cast<filemgr::TPrnDiskDlg *>(QApplication::activeModalWidget());
    };
    const auto preview = [] { return nw::TfrmNetScapePreview::Current(); };
    Start();
    TJourney journey;
    OpenFolder(journey, {QStringLiteral("DATA"), QStringLiteral("SHARED")});
    journey.Keys(QStringLiteral("Ctrl+P"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the printing dialog"), [dialog] { return dialog() != nullptr; })
        .Then(QStringLiteral("the folder's volume first"), [dialog] {
            // The dialog opens with the volume and the folder that the tree had selected, so this
            // also checks that the page's choice was handed over.
            EXPECT_EQ(dialog()->C_VolList->currentText(), QStringLiteral("DATA"));
            EXPECT_EQ(dialog()->lbDir->text(), QStringLiteral("DATA:SHARED"));
        });
    Picture(journey, QStringLiteral("kord-print-disk"),
            [dialog]() -> QWidget & { return *dialog(); });
    journey.Keys(QStringLiteral("Ctrl+Tab")).WaitFor(QStringLiteral("the Directory tab"), [dialog] {
        // The pictures and the keys below are meant for this tab, so the change is waited for and
        // not taken for granted after Ctrl+Tab.
        return dialog()->RPages->currentWidget() == dialog()->DirSheet;
    });
    Picture(journey, QStringLiteral("kord-print-disk-dir"),
            [dialog]() -> QWidget & { return *dialog(); });
    // The preview has to be the active window, not just exist, before Ctrl+0 and Ctrl+S are
    // pressed; those keys would otherwise go to the printing dialog.
    journey.Keys(QStringLiteral("Alt+V"))
        .WaitFor(QStringLiteral("the preview"),
                 [preview] { return preview() && preview()->isActiveWindow(); })
        .Then(QStringLiteral("its page"),
              [preview] {
                  EXPECT_EQ(preview()->windowTitle(), QStringLiteral("Directory information"));
                  EXPECT_EQ(preview()->PageStatus(), "Page 1 of 1");
              })
        .Keys(QStringLiteral("Ctrl+0"), [preview] { return preview()->isActiveWindow(); });
    Picture(journey, QStringLiteral("kord-preview-disk"),
            [preview]() -> QWidget & { return *preview(); });
    // The path is typed in full, so it does not matter which folder the save dialog starts in. One
    // Escape closes the preview and another the printing dialog, each waited for before the next,
    // and the PDF is read last.
    journey.Keys(QStringLiteral("Ctrl+S"))
        .WaitFor(QStringLiteral("the save dialog"),
                 [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); })
        .Type(pdf)
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the PDF written"), [pdf] { return QFile::exists(pdf); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the preview closed"), [preview] { return !preview(); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the dialog closed"), [dialog] { return !dialog(); })
        .Then(QStringLiteral("the PDF's text"), [pdf] {
            // Needs the pdftotext program on the machine that runs the tests. The lone dash sends
            // the text to standard output instead of a file, and the layout option keeps words of
            // one printed line together.
            QProcess text;
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            // Gives the program one minute. It is false as well when the program could not be
            // started, so a machine without it fails here and not at the comparison of the text.
            ASSERT_TRUE(text.waitForFinished(60000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            // The report names the server along with the path, so this shows that it belongs to
            // the folder chosen in the tree.
            EXPECT_TRUE(printed.contains(QLatin1String("FS1/DATA:SHARED")))
                << printed.toStdString();
            EXPECT_TRUE(printed.contains(QLatin1String("Maximum space:")));
        });
    ASSERT_TRUE(journey.Run());
    // The run at double scale skips this block and so ends by itself. The text returned is empty
    // on success and otherwise becomes the message of the failure.
    if (!doubled) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace journeys
