// The paths the README walks a new user along, each as a journey: a server opened from the
// tree's browser (one that offers to install the agents) and one typed into the server box (one
// that asks for a login), the NLM page
// with a module that refuses to unload, files selected by a mask in the disk manager, and the
// scheduler on the tools page.

#include "console/FNLMPage.h"
#include "console/FToolsForm.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "console/uInstallNLMForm.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/uFileMaskDlg.h"
#include "lab/server/ServerModules.h"
#include "lab/widgets/LoginDialog.h"
#include "nw/NWFileListView.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/uMultiConnect.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

using namespace console;

// Plays four user paths through the console with mouse and keys: opening servers, a refused
// unload, selecting files by a mask, and the scheduler's event dialog. Each test starts the
// console, queues its steps on a TJourney and plays them with Run at the end. The lambdas given to
// the steps run only then, so they look widgets up at that moment and answer null or an empty spot
// while there is nothing to click. Locals they capture by reference must live until Run returns.
// The two tests that touch a server's modules also ask the lab afterwards, so their result does
// not rest on the screen alone.
class ReadmeJourney : public JourneyTest
{
protected:
    // A click on the message box's button of that role.
    static void ClickBoxButton(TJourney &Journey, QMessageBox::StandardButton Button)
    {
        Journey.Click(QStringLiteral("the box's button"), [Button]() -> QWidget * {
            // Null while another kind of window is the active modal one, and also when the box has
            // no such button, so a box of the wrong kind is not clicked.
            auto *box = ActiveModal<QMessageBox>();
            return box ? box->button(Button) : nullptr;
        });
    }
    // Down the dropped menu until its item of that name is the active one, then Enter.
    static void ChooseItem(TJourney &Journey, const QString &Item)
    {
        // The menu has to be dropped by an earlier step; this one waits for it as the active
        // popup. The item is told by its object name and not its caption, so the wording of the
        // menu does not matter.
        Journey
            .Step(
                QStringLiteral("down to ") + Item,
                [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
                [Item] {
                    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    // No action is active in a freshly dropped menu until the first Down, hence
                    // the null check. For the third item that makes three presses. Down wraps
                    // round at the end of a menu, so without the limit of 20 a name that is not
                    // there would loop for ever.
                    for (int i = 0; i < 20 && (!menu->activeAction() ||
                                               menu->activeAction()->objectName() != Item);
                         ++i)
                        PressKeys(QStringLiteral("Down"));
                })
            .Keys(QStringLiteral("Return"));
    }
};

TEST_F(ReadmeJourney, AServerPickedInTheTreeOrTypedIntoTheBoxOpensAfterItsAgentsOrItsLogin)
{
    Start();
    TJourney journey;
    // FS2 from the tree's browser beside the box: Sales opened, Enter on its server. FS2 runs
    // no agents: the console offers them, and Continue installs them.
    const auto node = [](const QString &Name) {
        // Name is captured by value because the lambda handed back outlives this call. The browser
        // is a popup, so it is sought as the active one, and any other popup gives null.
        return [Name]() -> TSpot {
            auto *browser = qobject_cast<nw::TMultiConnectDlg *>(QApplication::activePopupWidget());
            if (!browser || !browser->isVisible())
                return {};
            QTreeWidget *tree = browser->ServersTree();
            // The search goes through all levels, since a server such as FS2 stands below its
            // container. The whole text has to match, without regard to case.
            const QList<QTreeWidgetItem *> found =
                tree->findItems(Name, Qt::MatchFixedString | Qt::MatchRecursive);
            if (found.isEmpty())
                return {};
            // Scroll before asking for the rectangle: it is given in viewport coordinates and
            // changes with the scroll position.
            tree->scrollToItem(found.first());
            const QRect rect = tree->visualItemRect(found.first());
            // An empty rectangle means the item has no place on view, so no widget is given and
            // nothing is clicked.
            return {rect.isEmpty() ? nullptr : tree->viewport(), rect.center()};
        };
    };
    journey
        .Click(QStringLiteral("the tree's button"),
               [this]() -> TSpot {
                   // The point lies half the height from the left edge as well as from the top, so
                   // a button 24 pixels high is hit at (12, 12) however wide it is.
                   QToolButton *button = Controls().sbt_Servers;
                   // Its left part; the arrow drops down the menu of trees.
                   return {Idle() ? button : nullptr,
                           QPoint(button->height() / 2, button->height() / 2)};
               })
        .Click(QStringLiteral("Sales"), node(QStringLiteral("Sales")))
        .Keys(QStringLiteral("Right"))
        .Click(QStringLiteral("FS2"), node(QStringLiteral("FS2")))
        .Keys(QStringLiteral("Return"));
    const QString caption = QStringLiteral("Orvek Nodewarden - FS2");
    journey
        .WaitFor(QStringLiteral("the agents offered"),
                 [this, caption] {
                     // The caption alone is not enough: the install form must be on view, with the
                     // browser's popup gone and no dialog up, before Continue can take a click.
                     return Form().windowTitle() == caption &&
                            Controls().InstallForm->isVisible() &&
                            !QApplication::activePopupWidget() &&
                            !QApplication::activeModalWidget();
                 })
        .Click(QStringLiteral("Continue"),
               [this]() -> QWidget * {
                   return Controls().InstallForm->findChild<QPushButton *>(
                       QStringLiteral("BtnInstall"));
               })
        .WaitFor(QStringLiteral("FS2 at its server page"),
                 [this] { return Idle() && PageShown(pgServerInfo); });
    // LEGACY is attached without a login: the login dialog asks, as SUPERVISOR.
    const auto focusOn = [](const QString &Name) {
        // Guards the typing: keys go out only while the named field has the focus in an active
        // window, so the user name cannot land in the password field or the other way round.
        return [Name] {
            const QWidget *focus = QApplication::focusWidget();
            return focus && focus->objectName() == Name && focus->isActiveWindow();
        };
    };
    // Ctrl+A comes first so that LEGACY replaces the text already in the box and is not added to
    // it.
    journey
        .Click(
            QStringLiteral("the server box"),
            [this]() -> QWidget * { return Idle() ? Controls().ConnectTo->lineEdit() : nullptr; })
        .Keys(QStringLiteral("Ctrl+A"))
        .Type(QStringLiteral("LEGACY"))
        .Keys(QStringLiteral("Return"))
        .Click(QStringLiteral("the login's user"),
               []() -> QWidget * {
                   // Once the dialog is the active window: the activation gives the focus
                   // to the password, and one that came after the click would take the
                   // typing there.
                   auto *login = ActiveModal<lab::widgets::LoginDialog>();
                   return login && login->isActiveWindow()
                              ? login->findChild<QLineEdit *>(QStringLiteral("user"))
                              : nullptr;
               })
        .Keys(QStringLiteral("Ctrl+A"), focusOn(QStringLiteral("user")))
        .Type(QStringLiteral("SUPERVISOR"), focusOn(QStringLiteral("user")))
        .Keys(QStringLiteral("Tab"))
        .Type(QStringLiteral("nodewarden"), focusOn(QStringLiteral("password")))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("LEGACY open"), [this] {
            // The server page was already on view for FS2, so PageShown would hold at once; the
            // caption is what shows that LEGACY has taken its place.
            return Idle() && Form().windowTitle() == QLatin1String("Orvek Nodewarden - LEGACY") &&
                   PageShown(pgServerInfo);
        });
    EXPECT_TRUE(journey.Run());
    EXPECT_TRUE(world.moduleTable(QStringLiteral("FS2")).size() > 0);
}

TEST_F(ReadmeJourney, TheNlmPageListsTheModulesAndOneTheAgentsNeedRefusesToUnload)
{
    const QString module = QStringLiteral("CALNLM32.NLM");
    Start();
    TJourney journey;
    QTreeView *list = nullptr;
    journey.Keys(QStringLiteral("Ctrl+4"), [this] { return Idle(); })
        .Click(QStringLiteral("the module ") + module,
               [this, &list, &module]() -> TSpot {
                   // Page finds nothing until the page has been made, so the page must be on view
                   // before the list is sought in it.
                   if (!Idle() || !PageShown(pgLoadedNLM))
                       return {};
                   list = Page<TNlmListForm>()->findChild<QTreeView *>(QStringLiteral("NLMList"));
                   // One exact hit is enough, compared with case. While the list does not hold the
                   // module yet, the result is empty and so is the spot.
                   const QModelIndexList found = list->model()->match(
                       list->model()->index(0, 0), Qt::DisplayRole, module, 1, Qt::MatchExactly);
                   if (found.isEmpty())
                       return {};
                   list->scrollTo(found.first());
                   return {list->viewport(), list->visualRect(found.first()).center()};
               })
        .WaitFor(QStringLiteral("its resource tags"),
                 [this, &module] {
                     // Waits until the details name the module that was clicked, so that the menu
                     // is not opened while they still show another one.
                     auto *name =
                         Page<TNlmListForm>()->findChild<QLabel *>(QStringLiteral("lblNlmName"));
                     return Idle() && name && name->text().contains(module, Qt::CaseInsensitive);
                 })
        .Keys(QStringLiteral("Alt+M"));
    ChooseItem(journey, QStringLiteral("aUnload"));
    ClickBoxButton(journey, QMessageBox::Yes);
    // BoxText is empty without an active box, so the first test fails before the cast can give
    // null. The Ok button is asked for because the question answered with Yes may name the module
    // too.
    journey.WaitFor(QStringLiteral("the refusal"), [] {
        return BoxText().contains(QStringLiteral("CALNLM32"), Qt::CaseInsensitive) &&
               ActiveModal<QMessageBox>()->button(QMessageBox::Ok);
    });
    ClickBoxButton(journey, QMessageBox::Ok);
    journey.WaitFor(QStringLiteral("the window again"), [this] { return Idle(); });
    EXPECT_TRUE(journey.Run());
    // The refusal on the screen is only half the check: the module must still be in FS1's own
    // table, compared without case.
    bool loaded = false;
    for (const lab::server::modules::Module &m : world.moduleTable(QStringLiteral("FS1")))
        loaded = loaded || m.fileName.compare(module, Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(loaded);
}

TEST_F(ReadmeJourney, TheDiskManagersPlusSelectsFilesByAMask)
{
    Start();
    // Set by the step named "the list" once the disk manager is up. The steps queued after it read
    // this variable by reference, so they must stay behind that step.
    nw::TNWFileListView *files = nullptr;
    TJourney journey;
    // A folder the tree shows, by a click on it.
    const auto folder = [this](const QString &Path) {
        return [this, Path]() -> TSpot {
            auto *page = Page<filemgr::TDiskManForm>();
            if (!Idle() || !PageShown(pgDiskMan))
                return {};
            nw::TNWDisksView &tree = page->DiskView();
            const nw::TTreeNodeId node = tree.FindPath(Path);
            // Zero stands for a path the tree does not hold at this moment, and the spot stays
            // empty. SYS: is therefore opened with Right before SYS:SYSTEM is sought.
            if (node == 0)
                return {};
            const QModelIndex at = tree.IndexOfNode(node);
            // The rectangle is read after the scroll, because it is relative to what the viewport
            // shows.
            tree.scrollTo(at);
            const QRect rect = tree.visualRect(at);
            return {rect.isEmpty() ? nullptr : tree.viewport(), rect.center()};
        };
    };
    // The digit is the page's index plus one, so the disk manager, page 4, answers to Ctrl+5.
    journey.Keys(QStringLiteral("Ctrl+5"), [this] { return Idle(); })
        .Click(QStringLiteral("the volume SYS:"), folder(QStringLiteral("SYS:")))
        .Keys(QStringLiteral("Right"))
        .Click(QStringLiteral("the folder SYS:SYSTEM"), folder(QStringLiteral("SYS:SYSTEM")))
        .Step(
            QStringLiteral("the list"), [this] { return Idle(); },
            [this, &files] { files = &Page<filemgr::TDiskManForm>()->FileView().List(); })
        .Click(QStringLiteral("the list of SYS:SYSTEM"),
               [this, &files]() -> QWidget * {
                   auto *page = Page<filemgr::TDiskManForm>();
                   // The mask is to meet the whole folder, so the button is clicked only after the
                   // scan has ended with at least one file listed and the button is enabled.
                   return Idle() && !files->IsScanning() && files->GetItemCount() > 0 &&
                                  page->SelectBtn().isVisible() && page->SelectBtn().isEnabled()
                              ? &page->SelectBtn()
                              : nullptr;
               })
        .Click(QStringLiteral("the mask"),
               []() -> QWidget * {
                   auto *dialog = ActiveModal<filemgr::TFileMaskDlg>();
                   return dialog ? dialog->FileMask().lineEdit() : nullptr;
               })
        .Keys(QStringLiteral("Ctrl+A"))
        .Type(QStringLiteral("*.NCF"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the command files selected"), [this, &files] {
            if (!Idle())
                return false;
            // Compares each row's selection with its ending and gives up at the first difference,
            // whether a command file was left out or another file was taken. With A.NCF, B.NLM and
            // C.NCF, rows 0 and 2 selected give ncf 2 and selected 2, which passes; with B.NLM
            // selected too, row 1 fails. A folder without command files does not pass either,
            // since ncf stays 0.
            int selected = 0, ncf = 0;
            for (int i = 0; i < files->GetItemCount(); ++i) {
                const bool isNcf = files->GetFile(i)->Name.toUpper().endsWith(".NCF");
                const QModelIndex row = files->Selection().model()->index(i, 0);
                ncf += isNcf;
                selected += files->Selection().isSelected(row) ? 1 : 0;
                if (files->Selection().isSelected(row) != isNcf)
                    return false;
            }
            return ncf > 0 && selected == ncf;
        });
    EXPECT_TRUE(journey.Run());
}

TEST_F(ReadmeJourney, TheToolsPageShowsTheSchedulerWithItsEventsAndItsEventDialog)
{
    Start();
    QTreeWidget *events = nullptr;
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+6"), [this] { return Idle(); })
        .Click(QStringLiteral("the scheduler"),
               [this]() -> TSpot {
                   if (!Idle() || !PageShown(pgTools))
                       return {};
                   auto *tools =
                       Page<TToolsForm>()->findChild<QListWidget *>(QStringLiteral("ToolsView"));
                   // The loop condition also covers a list that is not found: tools is null, the
                   // body is skipped and the empty spot below is returned.
                   for (int row = 0; tools && row < tools->count(); ++row)
                       if (tools->item(row)->text().contains(QStringLiteral("Scheduler"),
                                                             Qt::CaseInsensitive))
                           return {tools->viewport(),
                                   tools->visualItemRect(tools->item(row)).center()};
                   return {};
               })
        .Click(QStringLiteral("the server's events"),
               [this, &events]() -> QWidget * {
                   // Sought under the whole main window and looked up again at each check, as it
                   // may not be there at first. The click goes to the viewport, where an item view
                   // takes its mouse input, so that Insert then reaches this list.
                   events = Form().findChild<QTreeWidget *>(QStringLiteral("EventsList"));
                   return Idle() && events && events->isVisible() && events->topLevelItemCount() > 0
                              ? events->viewport()
                              : nullptr;
               })
        .Keys(QStringLiteral("Insert"))
        .WaitFor(QStringLiteral("the event dialog"),
                 [] {
                     // The dialog's type is not included here, so it is told by its class name.
                     // Only the ending is compared, because Qt's class name carries the namespace
                     // in front.
                     QWidget *dialog = QApplication::activeModalWidget();
                     return dialog && QLatin1String(dialog->metaObject()->className())
                                          .endsWith(QLatin1String("TEventDlg"));
                 })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the page again"), [this] { return Idle(); });
    EXPECT_TRUE(journey.Run());
}

} // namespace
} // namespace journeys
