// The disk manager page's commands: its actions, the "&Disk manager" menu, the pop-up menus of
// the tree and the list, the items for the desktop's menus, the keys, label editing, and the
// handlers that hand the work to the engines and dialogs.

#include "filemgr/DeleteDialogs.h"
#include "filemgr/DiskManLogic.h"
#include "filemgr/DiskManOpen.h"
#include "filemgr/DiskManSheets.h"
#include "filemgr/DiskManViewers.h"
#include "filemgr/DiskManVolume.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/uConfirmPurgeDlg.h"
#include "filemgr/uCopyDir.h"
#include "filemgr/uCopyProgressDlg.h"
#include "filemgr/uDelDir.h"
#include "filemgr/uErasedFilesForm.h"
#include "filemgr/uFileAttrProgressDlg.h"
#include "filemgr/uFileCopyDlg.h"
#include "filemgr/uGotoDirDlg.h"
#include "filemgr/uMountVolDlg.h"
#include "filemgr/uProgressDlg.h"
#include "filemgr/uPurRest.h"
#include "filemgr/uRenameDlg.h"
#include "filemgr/uSearchForm.h"
#include "filemgr/uSetFileAttr.h"
#include "filemgr/uSetFileAttrDlg.h"
#include "filemgr/uTrusteesForm.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "nw/uNWError.h"
#include "nw/uOpenFiles.h"
#include "nw/uServ.h"
#include "nw/uVol.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/WaitCursor.h"
#include "nw/widgets/uPopupDirDlg.h"
#include "platform/CodePage.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

// The volume name is kept without its colon, because that is how GetVolumeInfo and MountVolume get
// it below. AskDismount expects the colon, so DosfatClick adds it there.
const QByteArray DosfatVolume = "DOSFAT_C";
const QByteArray DosfatModule = "DOSFAT.NSS";
const QByteArray DosfatLoadLine = "SYS:SYSTEM\\DOSFAT.NSS";
// Both waits are in milliseconds and are plain variables, so SetDosfatWaits can replace them.
// DosfatClick sits out the dismount wait in full, while the load wait is only an upper limit that
// ends as soon as the volume answers.
int DosfatDismountWait = 1000;
int DosfatLoadWait = 3000;

// Runs a command as the application runs a handler: a NetWare error (or any other) is shown,
// an abort ends it quietly. Nothing leaves a slot.
void Guarded(const std::function<void()> &Run)
{
    // The abort handler comes first so that an abort ends without a message even where EAbort is
    // itself a std::exception. With the order turned round, such an abort would reach
    // DisplayException.
    try {
        Run();
    } catch (const nw::EAbort &) {
    } catch (const std::exception &e) {
        nw::DisplayException(e);
    }
}

// Serves the window for up to Ms milliseconds, or until Done holds (asked every 100 ms), in a
// loop of its own that ends by its timers, never by a spin.
void WaitFor(int Ms, const std::function<bool()> &Done)
{
    // An empty Done is allowed and means the full time is waited. When the condition already
    // holds, or the time is zero or negative, no loop is started at all.
    if (Ms <= 0 || (Done && Done()))
        return;
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Done && Done())
            loop.quit();
    });
    end.start(Ms);
    // The first question comes after 100 ms, or after Ms when that is shorter: with Ms at 3000 the
    // poll runs every 100 ms, with Ms at 40 every 40 ms. The single-shot timer ends the loop even
    // if Done never holds.
    poll.start(std::min(Ms, 100));
    // Paint, timer and network events are still served, but mouse and key input is held back, so
    // the user can't start a second command from inside the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The in-place editor of a label: Return keeps the text, Escape or leaving throws it away.
class TLabelEdit : public QLineEdit
{
public:
    // The parent must be the viewport of a view, since Finish looks for the view one level above
    // the parent. Done runs at most once, and only when the text is kept.
    TLabelEdit(QWidget *Parent, std::function<void(const QString &)> Done)
        : QLineEdit(Parent), FDone(std::move(Done))
    {
        setFrame(true);
    }
    // The one way an edit ends. It marks the edit finished, saves the text, gives the focus back
    // to the view, hides the editor and schedules its deletion, and only then calls FDone, so the
    // handler can open boxes or restart a listing with the editor already out of sight.
    void Finish(bool Keep)
    {
        if (FFinished)
            return;
        // Set before the focus moves: setFocus below makes this editor lose the focus, and
        // focusOutEvent calls Finish(true). Without the flag, Escape would end up keeping the
        // text, and Return would run FDone twice.
        FFinished = true;
        const QString text = this->text();
        // The keys go back to the list or tree the label stands in (its viewport's view).
        if (hasFocus())
            if (QWidget *view = parentWidget() ? parentWidget()->parentWidget() : nullptr)
                view->setFocus(Qt::OtherFocusReason);
        hide();
        // Deferred because Finish is called from the editor's own key and focus handlers, which
        // still have to return into this object.
        deleteLater();
        if (Keep && FDone)
            FDone(text);
    }

protected:
    // Return and Escape are not passed on to QLineEdit, since the editor is already hidden and
    // waiting for deletion when Finish returns.
    void keyPressEvent(QKeyEvent *Event) override
    {
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
            Finish(true);
            return;
        }
        if (Event->key() == Qt::Key_Escape) {
            Finish(false);
            return;
        }
        QLineEdit::keyPressEvent(Event);
    }
    // Losing the focus to another control finishes the edit with its text kept, so clicking
    // elsewhere renames just as Return does. The edit stays open while the context menu of the
    // line or a modal dialog has taken the focus.
    void focusOutEvent(QFocusEvent *Event) override
    {
        QLineEdit::focusOutEvent(Event);
        // A menu or a box of its own keeps it open; anything else ends the edit with its text.
        if (Event->reason() != Qt::PopupFocusReason && QApplication::activeModalWidget() == nullptr)
            Finish(true);
    }

private:
    std::function<void(const QString &)> FDone;
    bool FFinished = false;
};

} // namespace

void TDiskManForm::SetDosfatWaits(int AfterDismount, int AfterLoad)
{
    // The values apply to the whole process, not to one page, and take effect at the next
    // DosfatClick.
    DosfatDismountWait = AfterDismount;
    DosfatLoadWait = AfterLoad;
}

// --- Building the commands ------------------------------------------------------------------

QAction *TDiskManForm::NewCommand(const char *Name, const QString &Text, std::function<void()> Run,
                                  int HelpContext)
{
    // The page owns the action. Its object name is also its key in FCommands, through which the
    // menus, the key handlers and SetCommandEnabled find it, so a second command under the same
    // name would take the first one's place.
    auto *action = new QAction(Text, this);
    action->setObjectName(QString::fromLatin1(Name));
    // Zero means that the command has no help topic, and the property is then not set.
    if (HelpContext != 0)
        action->setProperty("HelpContext", HelpContext);
    // Each command runs through Guarded, so a handler may throw a NetWare error or an abort
    // without catching it itself.
    connect(action, &QAction::triggered, this, [Run = std::move(Run)] { Guarded(Run); });
    FCommands.insert(action->objectName(), action);
    return action;
}

void TDiskManForm::BuildCommands()
{
    // Keys that mean one thing in the list and another in the tree belong to the control.
    const auto onList = [this](QAction *Action, const QKeySequence &Key) {
        // A shortcut works only when its action is added to a widget, and with WidgetShortcut only
        // while that widget has the focus. This lets Ctrl+C be ACopyFIle in the list and ACopyDir
        // in the tree without the two being ambiguous.
        Action->setShortcut(Key);
        Action->setShortcutContext(Qt::WidgetShortcut);
        FFileView->addAction(Action);
    };
    const auto onTree = [this](QAction *Action, const QKeySequence &Key) {
        Action->setShortcut(Key);
        Action->setShortcutContext(Qt::WidgetShortcut);
        FDiskView->addAction(Action);
    };
    const auto onPage = [this](QAction *Action, const QKeySequence &Key) {
        // These keys work wherever the focus is inside the page, in the list, the tree or a sheet,
        // but not when it is outside the page.
        Action->setShortcut(Key);
        Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(Action);
    };
    using TDirCommand = TDiskManSheets::TDirCommand;
    using TFileCommand = TDiskManSheets::TFileCommand;

    // The files of the list.
    QAction *edit = NewCommand("AEdit", tr("Edit"), [this] { FOpener->Edit(); });
    edit->setStatusTip(tr("Edit file"));
    onList(edit, QKeySequence(Qt::Key_F4));
    QAction *view = NewCommand(
        "AViewFile", tr("View"), [this] { FOpener->View(); }, 16282);
    onList(view, QKeySequence(Qt::Key_F3));
    QAction *quick = NewCommand(
        "AQuickView", tr("Quick View"),
        [this] {
            FPopUpDir->hide();
            QAction *item = Command(QStringLiteral("AQuickView"));
            // Qt turns the check mark of a checkable action round before it emits triggered, so
            // this reads the new state. Switching on without exactly one existing file still
            // reports true, with an empty path; switching off passes an empty path as well. The
            // selection count is tested first, so CheckFileExists shows its message only for a
            // single file that has gone.
            const bool on = item->isChecked();
            if (on && (SelectedCount() != 1 || !CheckFileExists(FSelectedFile, true))) {
                FViewers->QuickViewToggled(true, {});
                return;
            }
            FViewers->QuickViewToggled(on, on ? FSelectedFile : QByteArray());
        },
        16520);
    quick->setCheckable(true);
    FViewers->SetQuickViewAction(quick);
    QAction *search = NewCommand("mm_Search", tr("&Search"), [this] { SearchClick(); });
    search->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    onPage(search, QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction *copyFile = NewCommand("ACopyFIle", tr("&Copy"), [this] { CopyMoveFiles({}, false); });
    onList(copyFile, QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction *moveFile = NewCommand("AMoveFile", tr("&Move"), [this] { CopyMoveFiles({}, true); });
    onList(moveFile, QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction *renameFile = NewCommand("ARenameFile", tr("&Rename"), [this] { RenameFilesClick(); });
    onList(renameFile, QKeySequence(Qt::Key_F6));
    // No shortcut is set here because FileViewKey handles the Delete key itself and triggers this
    // action by name. ACreateDir and ADeleteDir are reached in the same way from DiskViewKey, by
    // Insert and Delete.
    QAction *deleteFile = NewCommand("ADeleteFile", tr("&Delete"), [this] { DeleteFilesClick(); });
    deleteFile->setStatusTip(tr("Delete selected files"));
    QAction *attrFile =
        NewCommand("AAttrFile", tr("File Attributes"), [this] { FileAttributesClick(); });
    onList(attrFile, QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction *fileTrustee = NewCommand(
        "pm_AddFileTrustee", tr("Add trustee right"), [this] { AddFileTrusteeClick(); }, 16340);
    fileTrustee->setStatusTip(tr("Add trustee to file"));
    onList(fileTrustee, QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QAction *fileRefresh = NewCommand("pm_FileRefresh", tr("Refresh"), [this] { StartListing(); });
    fileRefresh->setStatusTip(tr("Refresh directory contents"));
    onList(fileRefresh, QKeySequence(Qt::Key_F5));
    NewCommand("mnu_FileSelect", tr("Select"), [this] {
        FPopUpDir->hide();
        SelectByMaskClick(true);
        FileViewEndScan();
    });
    NewCommand("mnu_ClrSelection", tr("Unselect"), [this] {
        FPopUpDir->hide();
        SelectByMaskClick(false);
        FileViewEndScan();
    });
    NewCommand("mnu_InvertSelection", tr("Invert selection"), [this] {
        // Taking the focus to the tree ends an open label edit through its focusOutEvent, so the
        // rename is dealt with before the selection changes. The focus goes back to the list
        // afterwards.
        if (FFileEditor)
            FDiskView->setFocus();
        FFileView->InvertSelection();
        FFileView->setFocus();
    });
    // FPopupPoint still holds the place of the last right click, so the other menu opens where the
    // first one stood.
    NewCommand("pm_ExplorerFile", tr("Explorer..."),
               [this] { FileViewRightClick(FPopupPoint, false, true); });

    // The directories of the tree.
    QAction *copyDir = NewCommand(
        "ACopyDir", tr("&Copy"), [this] { CopyMoveDir(FDiskView->GetSelectedPath(), {}, false); },
        16200);
    copyDir->setStatusTip(tr("Copy whole directory structure and contents"));
    onTree(copyDir, QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction *moveDir = NewCommand(
        "AMoveDir", tr("&Move"), [this] { CopyMoveDir(FDiskView->GetSelectedPath(), {}, true); },
        16200);
    moveDir->setStatusTip(tr("Move directory structure and contents"));
    onTree(moveDir, QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction *renameDir = NewCommand(
        "ARenameDir", tr("&Rename"), [this] { RenameDirClick(); }, 16210);
    renameDir->setStatusTip(tr("Change name of directory"));
    onTree(renameDir, QKeySequence(Qt::Key_F6));
    QAction *createDir = NewCommand(
        "ACreateDir", tr("Create"), [this] { CreateDirClick(); }, 16220);
    createDir->setStatusTip(tr("Create new directory"));
    QAction *deleteDir = NewCommand(
        "ADeleteDir", tr("&Delete"), [this] { DeleteDirClick(false); }, 16230);
    deleteDir->setStatusTip(tr("Delete directory structure and contents"));
    QAction *purgeDir = NewCommand(
        "APurgeDir", tr("Purge"), [this] { PurgeDirClick(false); }, 16231);
    purgeDir->setStatusTip(tr("Purge all files in directory"));
    QAction *dirRefresh = NewCommand("pm_DirRefresh", tr("Refresh"), [this] { DirRefreshClick(); });
    dirRefresh->setStatusTip(tr("Refresh directory tree"));
    onTree(dirRefresh, QKeySequence(Qt::Key_F5));
    QAction *dirAttributes = NewCommand("pm_DirAttributes", tr("Directory Attributes"),
                                        [this] { DirAttributesClick(); });
    onTree(dirAttributes, QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction *dirTrustee = NewCommand(
        "pm_AddDirTrustee", tr("Add Trustee Rights"), [this] { AddDirTrusteeClick(true); }, 16240);
    onTree(dirTrustee, QKeySequence(Qt::CTRL | Qt::Key_Insert));
    NewCommand(
        "pm_SetFileAtt", tr("Set Files Properties"), [this] { SetFileAttrClick(true); }, 16232);
    NewCommand("pm_Goto", tr("Change Dir..."), [this] { GotoClick(); });
    NewCommand("pm_ExplorerDir", tr("Explorer..."),
               [this] { DiskViewRightClick(FPopupPoint, false, true); });
    // This runs the same handler as APurgeDir but passes true, so ChosenDir prefers the directory
    // recorded when the pop-up menu opened. The pairs mm_SetFileAttr and pm_SetFileAtt, and
    // mm_AddDirTrustee and pm_AddDirTrustee, differ in the same way.
    NewCommand(
        "pm_PurgeDir", tr("Purge Files"), [this] { PurgeDirClick(true); }, 16231);

    // The page's menu of its own.
    QAction *gotoDir = NewCommand("mm_Goto", tr("Change directory"), [this] { GotoClick(); });
    onPage(gotoDir, QKeySequence(Qt::CTRL | Qt::Key_G));
    NewCommand(
        "mnu_VolMount", tr("&Mount"), [this] { MountClick(); }, 16110);
    NewCommand(
        "mnu_VolDismount", tr("&Dismount"), [this] { DismountClick(); }, 16120);
    NewCommand("mm_Restrictions", tr("Restrictions"), [this] {
        ShowPropertiesPanel(true);
        SetActiveSheet(VolSheet);
        FVolume->ShowView(true);
    });
    NewCommand("mm_VolInfo", tr("Info"), [this] {
        ShowPropertiesPanel(true);
        SetActiveSheet(VolSheet);
        FVolume->ShowView(false);
    });
    QAction *dosfat = NewCommand("mm_Dosfat_c", tr("DOSFAT_C:"), [this] { DosfatClick(); });
    // A click has already turned this mark round when DosfatClick starts; the handler sets it
    // again from the server's real state before it ends.
    dosfat->setCheckable(true);
    dosfat->setStatusTip(tr("Show servers' local disk C: as volume"));
    NewCommand("mm_Attributes", tr("Attributes"), [this] {
        ShowPropertiesPanel(true);
        SetActiveSheet(DirSheet);
        FSheets->ShowDirStats(false);
        FSheets->RefreshDirSheet();
    });
    NewCommand("mm_Statistics", tr("Statistics"), [this] {
        ShowPropertiesPanel(true);
        SetActiveSheet(DirSheet);
        FSheets->ShowDirStats(true);
    });
    NewCommand("sbt_SetAttrInSubDirs", tr("Apply Attributes in Subdirectories"),
               [this] { SetAttrInSubDirsClick(); });
    NewCommand(
        "mm_SetFileAttr", tr("Set Files Attributes"), [this] { SetFileAttrClick(false); }, 16232);
    NewCommand(
        "mm_AddDirTrustee", tr("&Add Trustee Rights"), [this] { AddDirTrusteeClick(false); },
        16240);
    NewCommand(
        "mm_AddFileTrustee", tr("&Add Trustee Right"), [this] { AddFileTrusteeClick(); }, 16340);
    NewCommand("mm_Purge", tr("P&urge"), [this] {
        FPopUpDir->hide();
        FErased->PurgeClick();
    });
    NewCommand("mm_Salvage", tr("&Salvage"), [this] {
        FPopUpDir->hide();
        FErased->SalvageClick();
    });
    NewCommand("mm_PurgeAll", tr("&Purge All"), [this] {
        FPopUpDir->hide();
        FErased->PurgeAllClick();
    });
    NewCommand("mm_SalvageAll", tr("Salvage &All"), [this] {
        FPopUpDir->hide();
        FErased->SalvageAllClick();
    });
    // The properties of a directory (the menu's on the selected one, the pop-up's on its own)
    // and of the selected files.
    const struct
    {
        // Each row makes two commands, one for the page's menu and one for the tree's pop-up. They
        // share the TDirCommand but need separate names, as FCommands holds one action per name,
        // and only the first of them carries the help topic.
        const char *name, *popupName;
        const char *text, *popupText;
        TDirCommand command;
        int help;
    } dirProperties[] = {
        {"mm_DirCreation", "pm_DirCreation", "&Creation date", "Creation date",
         TDirCommand::CreationDate, 16261},
        {"mm_DirArchived", "pm_DirArchived", "&Last archived date", "Archived date",
         TDirCommand::ArchiveDate, 16262},
        {"mm_DirOwner", "pm_DirOwner", "&Directory owner", "Owner", TDirCommand::Owner, 16263},
        {"mm_DirMaxSpace", "pm_DirMaxSpace", "&Maximum space", "Maximum size",
         TDirCommand::MaxSpace, 16264}};
    for (const auto &item : dirProperties) {
        // The command and the name are captured by value because the lambdas run long after this
        // loop and its table are gone.
        const TDirCommand command = item.command;
        QAction *own = NewCommand(
            item.name, tr(item.text),
            [this, command, name = QString::fromLatin1(item.name)] {
                FPopUpDir->hide();
                // The directory is checked before the sheet's dialog opens, with a message when it
                // has gone. The action itself is handed on as well, looked up by its name.
                if (CheckDirExists(ChosenDir(false), true))
                    FSheets->DirCommand(command, ChosenDir(false), Command(name));
            },
            item.help);
        Q_UNUSED(own);
        NewCommand(item.popupName, tr(item.popupText),
                   [this, command, name = QString::fromLatin1(item.popupName)] {
                       FPopUpDir->hide();
                       if (CheckDirExists(ChosenDir(true), true))
                           FSheets->DirCommand(command, ChosenDir(true), Command(name));
                   });
    }
    const struct
    {
        const char *name, *text;
        TFileCommand command;
        int help;
    } fileProperties[] = {
        {"mm_FileCreation", "&Creation date", TFileCommand::CreationDate, 16351},
        {"mm_FileAccess", "&Last access date", TFileCommand::AccessDate, 16352},
        {"mm_FileArchived", "Last &archived date", TFileCommand::ArchiveDate, 16353},
        {"mm_FileOwner", "&File owner", TFileCommand::Owner, 16354}};
    for (const auto &item : fileProperties) {
        // Copied for the same reason as in the directory loop: the lambda outlives the table. The
        // selected files are not passed, so FSheets works out for itself which files the command
        // is for.
        const TFileCommand command = item.command;
        NewCommand(
            item.name, tr(item.text),
            [this, command, name = QString::fromLatin1(item.name)] {
                FPopUpDir->hide();
                FSheets->FileCommand(command, Command(name));
            },
            item.help);
    }

    // The menus.
    const auto menu = [this](QWidget *Parent, const QString &Title, const char *Name) {
        // The menu belongs to the parent given here, but that alone does not show it inside the
        // parent; each submenu still has to be put in place with addMenu.
        auto *m = new QMenu(Title, Parent);
        m->setObjectName(QString::fromLatin1(Name));
        // QMenu hides the tool tips of its items by default. They have to be visible because
        // SetCommandEnabled puts the reason for a disabled command there.
        m->setToolTipsVisible(true);
        return m;
    };
    const auto add = [this](QMenu *Menu, std::initializer_list<const char *> Names) {
        // A nullptr in the list stands for a separator. Any other name is looked up among the
        // commands, so the commands have to be created before the menus that list them.
        for (const char *name : Names) {
            if (name == nullptr)
                Menu->addSeparator();
            else
                Menu->addAction(Command(QString::fromLatin1(name)));
        }
    };
    FDiskManMenu = menu(this, tr("&Disk manager"), "mm_DiskManager");
    FDiskManMenu->menuAction()->setProperty("HelpContext", 16000);
    QMenu *volume = menu(FDiskManMenu, tr("&Volume"), "mm_Volume");
    volume->setIcon(QIcon::fromTheme(QStringLiteral("drive-harddisk")));
    add(volume, {"mnu_VolMount", "mnu_VolDismount", nullptr, "mm_Restrictions", "mm_VolInfo",
                 nullptr, "mm_Dosfat_c"});
    QMenu *directory = menu(FDiskManMenu, tr("&Directory"), "mm_Directory");
    add(directory, {"ACopyDir", "AMoveDir", "ARenameDir", "ACreateDir", "ADeleteDir"});
    QMenu *dirProps = menu(directory, tr("&Properties"), "mm_DirProperties");
    dirProps->menuAction()->setProperty("HelpContext", 16260);
    add(dirProps, {"mm_DirCreation", "mm_DirArchived", "mm_DirOwner", "mm_DirMaxSpace"});
    // The submenu is added between two calls of add because items appear in the order they are
    // added: Properties comes after Delete and before the separator in front of Purge.
    directory->addMenu(dirProps);
    add(directory, {nullptr, "APurgeDir", "sbt_SetAttrInSubDirs", "mm_SetFileAttr",
                    "mm_AddDirTrustee", nullptr, "mm_Statistics", "mm_Attributes"});
    QMenu *file = menu(FDiskManMenu, tr("&File"), "mm_File");
    file->menuAction()->setProperty("HelpContext", 16300);
    add(file, {"ACopyFIle", "AMoveFile", "ARenameFile", "ADeleteFile", "AViewFile", "AEdit"});
    QMenu *fileProps = menu(file, tr("&Properties"), "mm_FileProperties");
    fileProps->menuAction()->setProperty("HelpContext", 16350);
    add(fileProps, {"mm_FileCreation", "mm_FileAccess", "mm_FileArchived", "mm_FileOwner"});
    file->addMenu(fileProps);
    add(file, {nullptr, "mm_AddFileTrustee"});
    QMenu *erased = menu(FDiskManMenu, tr("&Erased"), "mm_Erased");
    add(erased, {"mm_Purge", "mm_Salvage", nullptr, "mm_PurgeAll", "mm_SalvageAll"});
    FDiskManMenu->addMenu(volume);
    FDiskManMenu->addMenu(directory);
    FDiskManMenu->addMenu(file);
    FDiskManMenu->addMenu(erased);
    FDiskManMenu->addSeparator();
    FDiskManMenu->addAction(Command(QStringLiteral("AQuickView")));
    FDiskManMenu->addAction(gotoDir);
    FDiskManMenu->addAction(search);
    FDiskManMenu->addSeparator();
    FDiskManMenu->addAction(FPropertiesPanelAction);
    FDiskManMenu->addAction(FDirectoriesPanelAction);

    FDirPopUp = menu(this, QString(), "DirPopUp");
    add(FDirPopUp, {"pm_ExplorerDir", "ACopyDir", "AMoveDir", "ARenameDir", "ACreateDir",
                    "ADeleteDir", nullptr, "pm_Goto", "pm_DirRefresh", nullptr, "pm_PurgeDir",
                    "pm_SetFileAtt", nullptr, "pm_DirAttributes", "pm_AddDirTrustee"});
    FDirPopUp->setDefaultAction(Command(QStringLiteral("pm_ExplorerDir")));
    QMenu *popupProps = menu(FDirPopUp, tr("Properties"), "pm_DirProperties");
    add(popupProps, {"pm_DirCreation", "pm_DirArchived", "pm_DirOwner", "pm_DirMaxSpace"});
    FDirPopUp->addMenu(popupProps);
    // In DiskViewRightClick, UpdateCommands runs first and the menu is shown afterwards, so
    // whatever DirPopUpPopup disables here is not switched on again before the user sees it.
    connect(FDirPopUp, &QMenu::aboutToShow, this, [this] { DirPopUpPopup(); });

    FFilePopup = menu(this, QString(), "FilePopup");
    add(FFilePopup,
        {"pm_ExplorerFile", "ACopyFIle", "AMoveFile", "ARenameFile", "ADeleteFile", nullptr,
         "AViewFile", "AEdit", "AQuickView", nullptr, "AAttrFile", "pm_AddFileTrustee", nullptr,
         "mnu_FileSelect", "mnu_ClrSelection", "mnu_InvertSelection", nullptr, "pm_FileRefresh"});
    FFilePopup->setDefaultAction(Command(QStringLiteral("pm_ExplorerFile")));

    // The desktop's menus get a submenu of the page's commands. Where the caption differs
    // there, a stand-in runs the command and follows its state.
    const auto shown = [this](QMenu *Menu, const char *Name, const QString &Text) {
        // An empty text puts the command itself in the menu, and its caption and state come with
        // it. A text of its own needs a second action, since one QAction can't have two captions.
        QAction *command = Command(QString::fromLatin1(Name));
        if (Text.isEmpty()) {
            Menu->addAction(command);
            return;
        }
        auto *standIn = new QAction(Text, Menu);
        standIn->setObjectName(QString::fromLatin1(Name) + QStringLiteral("_Shell"));
        standIn->setEnabled(command->isEnabled());
        connect(command, &QAction::enabledChanged, standIn, &QAction::setEnabled);
        connect(standIn, &QAction::triggered, command, &QAction::trigger);
        Menu->addAction(standIn);
    };
    FShellFilePopUp = menu(this, QString(), "ShellFilePopUp");
    QMenu *shellFile = menu(FShellFilePopUp, tr("Nodewarden"), "ShellFileNodewarden");
    for (const char *name : {"ACopyFIle", "AMoveFile", "ARenameFile", "ADeleteFile"})
        shown(shellFile, name, {});
    shellFile->addSeparator();
    for (const char *name : {"AViewFile", "AEdit", "AQuickView", "pm_FileRefresh"})
        shown(shellFile, name, {});
    FShellFilePopUp->addMenu(shellFile);
    nw::SetMenuGroupIndex(shellFile, 1);
    FShellFilePopUp->addSeparator();
    FShellDirPopUp = menu(this, QString(), "ShellDirPopUp");
    QMenu *shellDir = menu(FShellDirPopUp, tr("Nodewarden"), "ShellDirNodewarden");
    shown(shellDir, "ACopyDir", tr("&Copy Dir"));
    shown(shellDir, "AMoveDir", tr("&Move Dir"));
    shown(shellDir, "ARenameDir", {});
    shown(shellDir, "ACreateDir", {});
    shown(shellDir, "ADeleteDir", tr("&Delete Dir"));
    shellDir->addSeparator();
    shown(shellDir, "pm_PurgeDir", {});
    shown(shellDir, "pm_SetFileAtt", {});
    FShellDirPopUp->addMenu(shellDir);
    connect(FShellDirPopUp, &QMenu::aboutToShow, this, [this] { DirPopUpPopup(); });
    // Both the outer menu and its submenu call DirPopUpPopup, so the directory is recorded
    // whichever of them is shown. A second call for the same selection just repeats the first.
    connect(shellDir, &QMenu::aboutToShow, this, [this] { DirPopUpPopup(); });
}

QMenu *TDiskManForm::PageMenu()
{
    return FDiskManMenu;
}

// Sets a command's state together with its tool tip. An enabled command gets its caption without
// the '&' marks, so "&Copy" shows as "Copy"; a disabled one gets WhyNot. A name with no command is
// ignored.
void TDiskManForm::SetCommandEnabled(const char *Name, bool Enabled, const QString &WhyNot)
{
    QAction *action = Command(QString::fromLatin1(Name));
    if (!action)
        return;
    action->setEnabled(Enabled);
    // A command that cannot run says why where its item stands.
    action->setToolTip(Enabled ? action->text().remove(u'&') : WhyNot);
}

// Collects the state of the page into TDiskManCommandInputs, lets the free function of the same
// name decide, and writes the answers to the actions together with the reason shown when one is
// disabled. It runs before each of the page's own pop-up menus opens, so it has to stay cheap.
void TDiskManForm::UpdateCommands()
{
    if (FDestroying)
        return;
    // This counts the entries in the list, not the selected ones: the selection buttons make sense
    // as soon as there is something to select. They are set before the test below, so they are
    // right even while no command exists yet.
    const bool any = FFileView->List().GetItemCount() > 0;
    FInvert->setEnabled(any);
    FSelectBtn->setEnabled(any);
    FUnselectBtn->setEnabled(any);
    if (FCommands.isEmpty())
        return;

    TDiskManCommandInputs in;
    const nwc::ConnRef ref = CurrentRef();
    // Purging or salvaging selected entries also needs the list of erased files to be on screen,
    // while the commands for all of them need only that something is listed.
    in.DeletedSelected = FErased->CanPurgeOrSalvage() && FErased->isVisible();
    in.DeletedAny = FErased->CanPurgeOrSalvage();
    // The server's version is read once per connection: the states follow every click.
    if (FVersionRef != ref) {
        // A reference of 0 means no connection: both flags are then false and the server is not
        // asked. The reference is stored along with the answers, so a change of connection makes
        // them be read again.
        FVersionRef = ref;
        FIsNW402 = ref != 0 && nw::IsServerVersionAtLeast(ref, 4, 2);
        FIsNW5 = ref != 0 && nw::IsServerVersionAtLeast(ref, 5, 0);
    }
    in.IsNW402 = FIsNW402;
    const QByteArray selected = FDiskView->GetSelectedPath();
    in.NodeSelected = !selected.isEmpty();
    // A path that ends in ':' is a volume, such as "SYS:", while "SYS:PUBLIC" is a directory on
    // it. This decides whether the node may be renamed or deleted.
    in.NodeIsVolume = selected.endsWith(':');
    in.FilesSelected = SelectedCount();
    // The namespace has to be written out, because inside the class the plain name means this
    // method, which takes no arguments.
    const TDiskManCommands c = filemgr::UpdateCommands(in);

    const QString noFile = tr("Select a file in the list first");
    const QString oneFile = tr("Select exactly one file in the list");
    const QString noNode = tr("Select a directory in the tree first");
    const QString volume = tr("A volume cannot be renamed or deleted");
    const QString old = tr("Needs a server of version 4.02 or later");
    const QString noDeleted = tr("No deleted file is listed on the \"Deleted files\" sheet");
    SetCommandEnabled("ACopyFIle", c.CopyFile, noFile);
    SetCommandEnabled("AMoveFile", c.MoveFile, noFile);
    SetCommandEnabled("ARenameFile", c.RenameFile, noFile);
    SetCommandEnabled("ADeleteFile", c.DeleteFile, noFile);
    SetCommandEnabled("AAttrFile", c.AttrFile, noFile);
    SetCommandEnabled("AViewFile", c.ViewFile, oneFile);
    SetCommandEnabled("AEdit", c.Edit, oneFile);
    // Quick view can always be turned off.
    SetCommandEnabled("AQuickView",
                      c.QuickView || Command(QStringLiteral("AQuickView"))->isChecked(), oneFile);
    SetCommandEnabled("pm_AddFileTrustee", c.AddFileTrustee, oneFile);
    SetCommandEnabled("mm_AddFileTrustee", c.AddFileTrustee, oneFile);
    for (const char *name : {"mm_FileCreation", "mm_FileAccess", "mm_FileArchived", "mm_FileOwner"})
        SetCommandEnabled(name, c.FileMenu, noFile);
    // The reason depends on what stands in the way: with a node selected it is the rule about
    // volumes, without one it is the missing selection.
    SetCommandEnabled("ARenameDir", c.RenameDir, in.NodeSelected ? volume : noNode);
    SetCommandEnabled("ADeleteDir", c.DeleteDir, in.NodeSelected ? volume : noNode);
    SetCommandEnabled("ACreateDir", c.CreateDir, noNode);
    SetCommandEnabled("mnu_VolMount", c.VolMount, old);
    // A dismount needs a selected node as well as the server version, because DismountClick takes
    // the volume's name from the selected path.
    SetCommandEnabled("mnu_VolDismount", c.VolDismount && in.NodeSelected,
                      in.NodeSelected ? old : noNode);
    const bool nw5 = FIsNW5;
    SetCommandEnabled("mm_Dosfat_c", nw5, tr("Needs a server of version 5.0 or later"));
    // Clearing the mark from code does not emit triggered, so DosfatClick does not run.
    if (!nw5)
        Command(QStringLiteral("mm_Dosfat_c"))->setChecked(false);
    SetCommandEnabled("mm_Purge", c.Purge, noDeleted);
    SetCommandEnabled("mm_Salvage", c.Salvage, noDeleted);
    SetCommandEnabled("mm_PurgeAll", c.Erased, noDeleted);
    SetCommandEnabled("mm_SalvageAll", c.Erased, noDeleted);
    for (const char *name : {"mnu_FileSelect", "mnu_ClrSelection", "mnu_InvertSelection"})
        SetCommandEnabled(name, any, tr("The list is empty"));
    // The File submenu itself stays enabled even when all its items are disabled, so it can still
    // be opened and the reasons in the tool tips read.
    for (QMenu *m : FDiskManMenu->findChildren<QMenu *>(QStringLiteral("mm_File")))
        m->menuAction()->setEnabled(true);
}

// --- Keys, mouse, menus ---------------------------------------------------------------------

namespace {

// The keys that open a control's pop-up menu: the menu key, and Shift+F10.
bool IsMenuKey(const QKeyEvent *Key)
{
    // Only Shift, Ctrl and Alt are compared. Other bits, such as the keypad modifier, are masked
    // out and can't make the comparison fail.
    const Qt::KeyboardModifiers mods =
        Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return (Key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (Key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// The command of a view's own whose key this is (the list's and the tree's keys are set on
// them); nullptr for another key.
QAction *OwnCommandOf(const QWidget &View, const QKeyEvent *Key)
{
    // The keypad bit is removed so that Ctrl+Insert on the numeric keypad matches the Ctrl+Insert
    // set on pm_AddFileTrustee or pm_AddDirTrustee. The remaining modifiers have to match exactly.
    const QKeySequence pressed(
        QKeyCombination(Key->modifiers() & ~Qt::KeypadModifier, Qt::Key(Key->key())));
    for (QAction *action : View.actions())
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return action;
    return nullptr;
}

// A key of the view's own commands is the view's while it has the focus, even when the window
// gives the same key a command of its own (Ctrl+M sends a message in the console): the
// shortcut's override is taken, and the key press runs the command.
bool RunOwnCommand(const QWidget &View, QKeyEvent *Key)
{
    QAction *own = OwnCommandOf(View, Key);
    if (!own)
        return false;
    // Qt first offers the key as a ShortcutOverride; accepting that stops the window's shortcut
    // and brings the same key back as an ordinary KeyPress. Only this second pass triggers the
    // command, so it runs once.
    Key->accept();
    if (Key->type() == QEvent::KeyPress && own->isEnabled())
        own->trigger();
    // The key counts as used even when the command is disabled. Otherwise Ctrl+M with nothing
    // selected would fall through to the window's own Ctrl+M.
    return true;
}

// Where a menu opened from the keyboard stands in a view: on its current item, else at its
// corner.
QPoint MenuPointOf(const QAbstractItemView &View)
{
    // Without a current item the index is invalid and so is its rectangle, which gives the fixed
    // point (5, 5). The point is in viewport coordinates, as the right-click handlers expect.
    const QRect rect = View.visualRect(View.currentIndex());
    return rect.isValid() ? rect.center() : QPoint(5, 5);
}

} // namespace

bool TDiskManForm::FileViewKey(QKeyEvent *Key)
{
    // While a listing runs, the override is still claimed, so the window doesn't get the key, but
    // the key press that follows does not run the command. A result of true means that the key was
    // handled here.
    if (Key->type() == QEvent::ShortcutOverride || !FFileView->List().IsScanning())
        if (RunOwnCommand(*FFileView, Key))
            return true;
    if (Key->type() != QEvent::KeyPress)
        return false;
    // The keys of the list wait while its listing runs.
    if (FFileView->List().IsScanning())
        return false;
    // The keypad bit tells '+', '-' and '*' on the numeric keypad from the same characters on the
    // main keys. The main ones are not used here and reach the list as typed text.
    const bool keypad = Key->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers mods =
        Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (IsMenuKey(Key)) {
        // The pop-up menu from the keyboard, by the item the keys stand on.
        FileViewRightClick(MenuPointOf(*FFileView), false, false);
        return true;
    }
    if (keypad && (Key->key() == Qt::Key_Plus || Key->key() == Qt::Key_Minus)) {
        SelectByMaskClick(Key->key() == Qt::Key_Plus);
        return true;
    }
    if (keypad && Key->key() == Qt::Key_Asterisk) {
        FFileView->InvertSelection();
        return true;
    }
    if (mods == Qt::NoModifier && Key->key() == Qt::Key_F2) {
        // The name's label opens for editing: a rename in place.
        EditFileLabel();
        return true;
    }
    if (mods == Qt::NoModifier && Key->key() == Qt::Key_Delete) {
        // Delete is taken even when ADeleteFile is disabled; nothing happens then, and the key
        // goes no further.
        if (QAction *del = Command(QStringLiteral("ADeleteFile")); del->isEnabled())
            del->trigger();
        return true;
    }
    if (mods == Qt::NoModifier && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)) {
        OpenListItem();
        return true;
    }
    return false;
}

void TDiskManForm::OpenListItem()
{
    // Guarded is needed here because this is called straight from the key handler and not through
    // a command made by NewCommand.
    Guarded([this] { FOpener->Open(); });
}

// Unlike FileViewKey this does not look at a running listing. The view's own shortcuts are tried
// first, then the menu keys, Escape and Return, and only then the keys that rename, create, delete
// or expand, which need an enabled window and no modifier.
bool TDiskManForm::DiskViewKey(QKeyEvent *Key)
{
    if (RunOwnCommand(*FDiskView, Key))
        return true;
    if (Key->type() != QEvent::KeyPress)
        return false;
    const Qt::KeyboardModifiers mods =
        Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const nw::TTreeNodeId node = FDiskView->Tree().Selected();
    nw::TTreeNodes &nodes = FDiskView->Tree().Nodes();
    if (IsMenuKey(Key)) {
        DiskViewRightClick(MenuPointOf(*FDiskView), false, false);
        return true;
    }
    // Escape works in steps. It first closes the FPopUpDir window if that is open. Otherwise it
    // collapses the selected node, or, if that is not expanded, collapses its parent and selects
    // it. From an expanded "SYS:PUBLIC", the first press closes PUBLIC and the second closes SYS:
    // and selects it.
    if (Key->key() == Qt::Key_Escape) {
        if (FPopUpDir->isVisible()) {
            FPopUpDir->hide();
            return true;
        }
        if (node == 0)
            return false;
        if (nodes.IsExpanded(node) && nodes.ChildCount(node) > 0) {
            FDiskView->collapse(FDiskView->IndexOfNode(node));
        } else if (const nw::TTreeNodeId parent = nodes.ParentOf(node); parent != 0) {
            // At the top level ParentOf gives 0 and neither branch changes the tree, but the key
            // is still used up and DiskViewChange still runs.
            FDiskView->collapse(FDiskView->IndexOfNode(parent));
            FDiskView->Tree().Select(parent);
        }
        DiskViewChange();
        return true;
    }
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // The node is expanded and the selection moves to its first child, unless that child is
        // only a placeholder for contents not yet read. With no children, or when Expand fails,
        // the key is left to the view.
        if (node != 0 && nodes.ChildCount(node) > 0 && FDiskView->Tree().Expand(node)) {
            FDiskView->expand(FDiskView->IndexOfNode(node));
            if (const nw::TTreeNodeId first = nodes.FirstChild(node);
                first != 0 && !nodes.IsPlaceholder(first))
                FDiskView->Tree().Select(first);
            return true;
        }
        return false;
    }
    // The keypad bit is not part of mods, so the '*' of the numeric keypad still passes this test.
    if (mods != Qt::NoModifier || !window()->isEnabled())
        return false;
    if (Key->key() == Qt::Key_F2) {
        RenameDirClick();
        return true;
    }
    if ((Key->modifiers() & Qt::KeypadModifier) && Key->key() == Qt::Key_Asterisk) {
        if (node != 0) {
            // The fast mode is off only during the recursive expansion, and its earlier value is
            // put back, so the user's setting is unchanged afterwards.
            const bool fast = FDiskView->FastExpand();
            FDiskView->SetFastExpand(false);
            FDiskView->expandRecursively(FDiskView->IndexOfNode(node));
            FDiskView->SetFastExpand(fast);
        }
        return true;
    }
    if (Key->key() == Qt::Key_Insert) {
        if (QAction *create = Command(QStringLiteral("ACreateDir")); create->isEnabled())
            create->trigger();
        return true;
    }
    if (Key->key() == Qt::Key_Delete) {
        if (QAction *del = Command(QStringLiteral("ADeleteDir")); del->isEnabled())
            del->trigger();
        return true;
    }
    return false;
}

QByteArray TDiskManForm::ChosenDir(bool FromPopup) const
{
    // The recorded pop-up directory wins only when the command came from a pop-up menu and one has
    // been recorded; in other cases the tree's selection is used.
    return FromPopup && !FPopupPath.isEmpty() ? FPopupPath : FDiskView->GetSelectedPath();
}

void TDiskManForm::DirPopUpPopup()
{
    QAction *rename = Command(QStringLiteral("ARenameDir"));
    const bool free = !FPopUpDir->isVisible() && rename->isEnabled();
    for (const char *name : {"ARenameDir", "ACreateDir", "pm_DirAttributes"})
        if (QAction *action = Command(QString::fromLatin1(name)); !free)
            action->setEnabled(false);
    // Recorded while the menu opens, so the pm_ commands act on the directory the menu was opened
    // for, even if the selection changes before they run. ChosenDir(true) reads it.
    FPopupPath = FDiskView->GetSelectedPath();
}

void TDiskManForm::FileViewRightClick(const QPoint &At, bool Ctrl, bool FromExplorer)
{
    // Both of the list's menus act on selected entries, so without a selection no menu opens at
    // all.
    if (SelectedCount() == 0)
        return;
    FPopupPoint = At;
    // Ctrl and the Explorer item each ask for the menu that the option does not give. With
    // ExplorerMenus off, a plain click opens the page's menu and Ctrl+click the desktop's; with it
    // on, a plain click opens the desktop's and Ctrl+click the page's.
    const bool useShell = (Ctrl || FromExplorer) != FOpener->Options().ExplorerMenus;
    const QPoint global = FFileView->viewport()->mapToGlobal(At);
    if (!useShell) {
        UpdateCommands();
        FFilePopup->popup(global);
        return;
    }
    // When the user came here through the Explorer item, the desktop's menu is shown without the
    // page's submenu, whose commands were in the menu just left.
    FOpener->ShowDesktopMenu(true, global, FromExplorer ? nullptr : FShellFilePopUp);
}

void TDiskManForm::DiskViewRightClick(const QPoint &At, bool Ctrl, bool FromExplorer)
{
    // Saved before either menu is chosen, so pm_ExplorerDir can open the other one at the same
    // spot.
    FPopupPoint = At;
    const bool useShell = (Ctrl || FromExplorer) != FOpener->Options().ExplorerMenus;
    const QPoint global = FDiskView->viewport()->mapToGlobal(At);
    if (!useShell) {
        UpdateCommands();
        FDirPopUp->popup(global);
        return;
    }
    // The page's own menu opens even without a current directory, its commands having been
    // disabled as needed, but the desktop's menu needs a directory to stand for.
    if (FCurrentDir.isEmpty())
        return;
    FOpener->ShowDesktopMenu(false, global, FShellDirPopUp);
}

// Handles only a node that shows no children: they are loaded from the server, and the node is
// expanded if any were found. A node that already has children is left alone here.
void TDiskManForm::TreeDoubleClick()
{
    const nw::TTreeNodeId node = FDiskView->Tree().Selected();
    nw::TTreeNodes &nodes = FDiskView->Tree().Nodes();
    if (node == 0 || nodes.ChildCount(node) > 0)
        return;
    Guarded([&] {
        FDiskView->Tree().LoadChildren(node, true);
        if (nodes.ChildCount(node) > 0)
            FDiskView->expand(FDiskView->IndexOfNode(node));
    });
}

// --- Label editing --------------------------------------------------------------------------

QLineEdit *TDiskManForm::OpenLabelEditor(QWidget *View, const QRect &Rect, const QString &Text,
                                         std::function<void(const QString &)> Done)
{
    // The editor removes itself when the edit ends, so callers keep the returned pointer only to
    // know that an edit is open and must not delete it.
    auto *editor = new TLabelEdit(View, std::move(Done));
    editor->setObjectName(QStringLiteral("LabelEditor"));
    editor->setText(Text);
    editor->selectAll();
    QRect rect = Rect;
    // The editor is at least as wide as its text plus 40 pixels, so there is room to type: a cell
    // of 60 pixels with a text of 100 gives an editor of 140, while a cell of 200 keeps its 200.
    rect.setWidth(std::max(Rect.width(), editor->fontMetrics().horizontalAdvance(Text) + 40));
    rect.setHeight(std::max(Rect.height(), editor->sizeHint().height()));
    editor->setGeometry(rect);
    editor->show();
    // The editor needs the focus not only for typing: losing it is one of the ways the edit ends,
    // so an editor that never had it would stay open.
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}

QLineEdit *TDiskManForm::FileLabelEditor() const
{
    return FFileEditor;
}

QLineEdit *TDiskManForm::DirLabelEditor() const
{
    return FDirEditor;
}

QList<int> TDiskManForm::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : FFileView->List().Selection().selectedRows())
        rows.append(index.row());
    // The selection model does not promise row order. Sorting makes the first entry the topmost
    // selected row and hands the files over in the order the list shows them.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An empty result tells the caller to stop, either because nothing is selected or because the
// directory or the single file has gone; in the latter cases the check has been asked to show a
// message. With several entries selected, only the directory is checked.
QList<int> TDiskManForm::CheckedSelection()
{
    // The list's directory, and a file selected alone, must still be there.
    if (!CheckCurrentDir(true))
        return {};
    const QList<int> rows = SelectedRows();
    if (rows.size() == 1) {
        const nw::TFileObject *file = FFileView->List().GetFile(rows.first());
        if (!file->IsDirectory && !CheckFileExists(nw::JoinPath(FCurrentDir, file->Name), true))
            return {};
    }
    return rows;
}

void TDiskManForm::EditFileLabel()
{
    const QList<int> rows = SelectedRows();
    // In-place editing is for exactly one entry, and a second editor is not opened while one
    // stands.
    if (rows.size() != 1 || FFileEditor)
        return;
    const nw::TFileObject *file = FFileView->List().GetFile(rows.first());
    // FileLabelEdited takes the old name from here and not from the selection, which may have
    // changed by the time the edit ends.
    FOldName = file->Name;
    const QModelIndex index = FFileView->model()->index(rows.first(), 0);
    // The row is scrolled into view before its rectangle is asked for, since visualRect gives the
    // position at the current scroll offset.
    FFileView->scrollTo(index);
    FFileEditor = OpenLabelEditor(
        FFileView->viewport(), FFileView->visualRect(index), nw::OemToAnsiStr(file->Name),
        [this](const QString &Text) { Guarded([this, Text] { FileLabelEdited(Text); }); });
}

// Shared by the in-place edit and by RenameFilesClick; both must set FOldName first. The new name
// stays in FCurrentDir. Errors are caught here and shown in a box over the page, so they do not
// reach the Guarded around the call.
void TDiskManForm::FileLabelEdited(const QString &Text)
{
    QByteArray name = nw::AnsiToOemStr(Text.trimmed());
    const nwc::ConnRef ref = CurrentRef();
    try {
        // A volume without the long name space gets names in upper case, so the name is converted
        // before it is compared: with "REPORT.TXT" as the old name, typing "report.txt" there
        // counts as no change and the server is not asked.
        if (!nw::IsNameSpaceLoadedByRef(ref, nw::ExtractVolumePart(FCurrentDir), nwc::NsLong))
            name = platform::oemUpper(name);
        // An empty text, or one of spaces only, falls back to the old name and so ends the edit
        // without a rename.
        if (name.isEmpty())
            name = FOldName;
        if (name == FOldName)
            return;
        const QByteArray oldPath = nw::JoinPath(FCurrentDir, FOldName);
        if (nw::RenameNWFile(ref, oldPath, nw::JoinPath(FCurrentDir, name))) {
            const QByteArray info = name + '\0';
            // Listeners get the full old path and, as extra information, the new name alone
            // without its directory. They are told only after the server has accepted the rename.
            nw::FileNotificator().FileChanged(nw::FN_Renamed, oldPath, info.constData());
            StartListing();
        } else {
            QMessageBox::critical(this, QString(), tr("Unable to rename file"),
                                  QMessageBox::Cancel);
        }
    } catch (const nw::EAbort &) {
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QString(), QString::fromLocal8Bit(e.what()),
                              QMessageBox::Cancel);
    }
}

// Opens the editor on the selected node. CreateDirClick also ends here, so that a new directory
// can be named at once.
void TDiskManForm::RenameDirClick()
{
    FPopUpDir->hide();
    const nw::TTreeNodeId node = FDiskView->Tree().Selected();
    if (node == 0 || FDirEditor || !CheckCurrentDir(true))
        return;
    // A volume keeps its name.
    if (FDiskView->Tree().Nodes().ParentOf(node) == 0)
        return;
    const QString text = FDiskView->Tree().Nodes().Info(node).Text;
    // The same field serves file and directory renames. It holds the name in the server's code
    // page, as DirLabelEdited compares it after converting the typed text the same way.
    FOldName = nw::AnsiToOemStr(text);
    const QModelIndex index = FDiskView->IndexOfNode(node);
    FDiskView->scrollTo(index);
    FDirEditor = OpenLabelEditor(
        FDiskView->viewport(), FDiskView->visualRect(index), text,
        [this](const QString &Text) { Guarded([this, Text] { DirLabelEdited(Text); }); });
}

// Follows the same rules as a file rename: trimmed, upper case without the long name space, and an
// empty or unchanged name does nothing. Errors are left to the Guarded around the call.
void TDiskManForm::DirLabelEdited(const QString &Text)
{
    const nwc::ConnRef ref = CurrentRef();
    QByteArray name = nw::AnsiToOemStr(Text.trimmed());
    if (!nw::IsNameSpaceLoadedByRef(ref, nw::ExtractVolumePart(FCurrentDir), nwc::NsLong))
        name = platform::oemUpper(name);
    if (name.isEmpty())
        name = FOldName;
    if (name == FOldName)
        return;
    const nw::TTreeNodeId node = FDiskView->Tree().Selected();
    if (nw::RenameNWDirectory(ref, FCurrentDir, name)) {
        FDiskView->Tree().WaitForUpdate();
        // The node gets its new text before the selected path is read back, so the current
        // directory set on the next line, and the sheets refreshed after it, use the new name.
        FDiskView->Tree().Nodes().SetText(node, nw::OemToAnsiStr(name));
        SetCurrentDir(FDiskView->GetSelectedPath());
        InfoPagesChange();
    } else {
        QMessageBox::critical(this, QString(), tr("Unable to rename directory"),
                              QMessageBox::Cancel);
    }
}

// --- File commands --------------------------------------------------------------------------

bool TDiskManForm::CheckFileExists(const QByteArray &Path, bool ShowMessage)
{
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf(':'));
    // Splits the path at its last '\' or ':' and keeps the colon with the directory but not the
    // backslash. "SYS:PUBLIC\A.TXT" gives "SYS:PUBLIC" and "A.TXT"; "SYS:A.TXT" gives "SYS:" and
    // "A.TXT". A path with neither counts as missing.
    const QByteArray dir = cut < 0 ? QByteArray() : Path.left(cut + (Path[cut] == ':' ? 1 : 0));
    if (cut >= 0 && nw::NWFileExists(CurrentRef(), dir, Path.mid(cut + 1)))
        return true;
    if (ShowMessage)
        QMessageBox::warning(this, QString(),
                             tr("File no longer exist:\r%1").arg(nw::OemToAnsiStr(Path)));
    // The list is read again whenever the file is missing, even without a message, because it
    // still shows an entry that has gone. Callers should not rely on their row numbers after a
    // false result.
    StartListing();
    return false;
}

void TDiskManForm::DeleteFilesClick()
{
    FPopUpDir->hide();
    if (FFileEditor || !CheckCurrentDir(true))
        return;
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    nw::TNWFileListView &list = FFileView->List();
    // Files and subdirectories are separated because they go through different engines: the files
    // in one DeleteFiles call, each directory through a DeleteDirectory call of its own.
    QByteArrayList files, dirs;
    for (const int row : rows) {
        const nw::TFileObject *entry = list.GetFile(row);
        (entry->IsDirectory ? dirs : files).append(entry->Name);
    }
    const QByteArray first = list.GetFile(rows.first())->Name;
    if (rows.size() == 1 && files.size() == 1 &&
        !CheckFileExists(nw::JoinPath(FCurrentDir, first), true))
        return;
    const QString question =
        rows.size() == 1
            ? tr("Do you want to erase file: \r%1 ?").arg(nw::OemToAnsiStr(first))
            : tr("You have selected %1 files\rDoy you want to delete them all ?").arg(rows.size());
    if (QMessageBox::question(this, QString(), question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;

    const nwc::ConnRef ref = CurrentRef();
    // The directory is copied so that the deletion works on the one the question was asked about,
    // even if FCurrentDir changes while the progress window serves events.
    const QByteArray dir = FCurrentDir;
    // Runs on every way out from here on, including an exception: the window is enabled again, and
    // an open sheet of deleted files shows what has just been added to it.
    const auto finally = qScopeGuard([this] {
        window()->setEnabled(true);
        if (ActiveSheet() == SalvageSheet)
            FErased->ShowDirectory(FCurrentDir);
    });
    // The list holds subdirectories too: a selected one goes with its tree, as the count in
    // the question promised, since the file delete never removes a directory.
    const auto run = [&](IProgress *Progress) {
        TDeleteCtrl ctrl;
        ctrl.Mask = QStringLiteral("*");
        ctrl.FilesOnly = true;
        if (!files.isEmpty()) {
            QByteArrayList names = files;
            // The control structure only points to the list, so names has to live until
            // DeleteFiles returns.
            ctrl.Names = &names;
            ctrl.Progress = Progress;
            if (!FFileEditor)
                DeleteFiles(ref, dir, ctrl);
        }
        for (const QByteArray &name : dirs) {
            TDeleteCtrl tree;
            tree.Mask = QStringLiteral("*");
            DeleteDirectory(ref, nw::JoinPath(dir, name), tree);
        }
    };
    // Up to five rows are deleted directly, with no progress object; from six on a progress dialog
    // is shown. A selected directory counts as one row, however much it contains.
    if (rows.size() > 5)
        RunWithProgress(
            tr("Deleting files..."), [&](TProgressDlg &Dialog) { run(&Dialog); }, this);
    else
        run(nullptr);
    if (!dirs.isEmpty()) {
        // The tree drops the folders that went.
        if (const nw::TTreeNodeId node = FDiskView->Tree().Selected(); node != 0)
            FDiskView->RescanNode(node);
        StartListing();
    }
}

// Copies or moves the selected entries of the list. An empty Destination leaves the target to the
// dialog, which also lets the user cancel before anything is touched.
void TDiskManForm::CopyMoveFiles(const QByteArray &Destination, bool Move)
{
    FPopUpDir->hide();
    const QList<int> rows = CheckedSelection();
    if (rows.isEmpty())
        return;
    nw::TNWFileListView &list = FFileView->List();
    const nwc::ConnRef ref = CurrentRef();
    const QString server = nw::OemToAnsiStr(nw::GetServerName(ref));
    TCopyParams params;
    InitCopyParams(params);
    // The engines get a source with the server in front, in the form "SERVER/SYS:PUBLIC",
    // converted from the server's code page.
    params.Source = server + u'/' + nw::OemToAnsiStr(FCurrentDir);
    TFileCopyDlg dialog(ref, server, this);
    if (!Destination.isEmpty())
        params.Dest = nw::OemToAnsiStr(Destination);
    for (const int row : rows)
        params.Names.append(nw::OemToAnsiStr(list.GetFile(row)->Name));
    if (!dialog.ExecuteForFiles(params, Move, false))
        return;
    RunCopy(params);
    StartListing();
}

// Runs the copy engine under a progress dialog. Empty Names mean the whole source directory, so a
// caller that copies chosen files must make sure the list is not empty; the list commands return
// early on an empty selection for that reason.
void TDiskManForm::RunCopy(TCopyParams &Params, const QString &Caption)
{
    RunWithCopyProgress(
        !Caption.isEmpty() ? Caption
        : Params.Move      ? tr("Moving files...")
                           : tr("Copying files..."),
        [&](TCopyProgressDlg &Progress) {
            // The dialog exists only while this callback runs, so the pointer left in Params must
            // not be used after RunCopy returns.
            Params.Progress = &Progress;
            if (Params.Names.isEmpty())
                CopyDirectory(Params);
            else
                CopyFiles(Params);
        },
        this);
}

void TDiskManForm::CopyMoveDir(const QByteArray &Source, const QByteArray &Destination, bool Move)
{
    const nwc::ConnRef ref = CurrentRef();
    const QString server = nw::OemToAnsiStr(nw::GetServerName(ref));
    TCopyParams params;
    InitCopyParams(params);
    params.Source = server + u'/' + nw::OemToAnsiStr(Source);
    params.Dest = nw::OemToAnsiStr(Destination);
    FPopUpDir->hide();
    if (Source.isEmpty() || !CheckCurrentDir(true))
        return;
    {
        // The inner block destroys the dialog before the copy starts and its progress window
        // opens. Names stay empty, which makes RunCopy take the whole directory.
        TFileCopyDlg dialog(ref, server, this);
        if (!dialog.ExecuteForDir(params, Move))
            return;
    }
    RunCopy(params);
    DirRefreshClick();
}

// Handles entries dropped from a possibly different server. Names list the entries of SourceDir;
// with an empty list the directory itself is copied or moved.
void TDiskManForm::CopyMoveFrom(const QString &SourceServer, const QByteArray &SourceDir,
                                const QList<QByteArray> &Names, const QByteArray &Target, bool Move)
{
    FPopUpDir->hide();
    if (SourceServer.isEmpty() || SourceDir.isEmpty() || Target.isEmpty())
        return;
    const nwc::ConnRef ref = CurrentRef();
    TCopyParams params;
    InitCopyParams(params);
    // The items are on the server they were dragged from; the folder they were dropped on is
    // on this page's server.
    params.Source = SourceServer + u'/' + nw::OemToAnsiStr(SourceDir);
    params.Dest = nw::OemToAnsiStr(nw::GetServerName(ref)) + u'/' + nw::OemToAnsiStr(Target);
    for (const QByteArray &name : Names)
        params.Names.append(nw::OemToAnsiStr(name));
    {
        TFileCopyDlg dialog(ref, SourceServer, this);
        if (Names.isEmpty() ? !dialog.ExecuteForDir(params, Move)
                            : !dialog.ExecuteForFiles(params, Move, false))
            return;
    }
    RunCopy(params);
    // Both views are refreshed, as the drop may have added folders to the tree and files to the
    // directory now listed.
    DirRefreshClick();
    StartListing();
}

void TDiskManForm::RenameFilesClick()
{
    FPopUpDir->hide();
    const QList<int> rows = CheckedSelection();
    if (rows.isEmpty())
        return;
    nw::TNWFileListView &list = FFileView->List();
    const nwc::ConnRef ref = CurrentRef();
    TCopyParams params;
    InitCopyParams(params);
    // The trailing backslash belongs to the form in which the dialog's target is compared below:
    // equal strings mean that the files stay in their directory.
    params.Source =
        nw::OemToAnsiStr(nw::GetServerName(ref)) + u'/' + nw::OemToAnsiStr(FCurrentDir) + u'\\';
    for (const int row : rows)
        params.Names.append(nw::OemToAnsiStr(list.GetFile(row)->Name));
    TRenameDlg dialog(ref, this);
    if (!dialog.Execute(params))
        return;
    // One file in its own directory under a new name is a rename on the server.
    if (params.Names.size() == 1 && params.Dest == params.Source && !params.RenameMask.isEmpty()) {
        // FileLabelEdited needs the old name in FOldName, which in this case no label editor has
        // set. Several files, or another target directory, go through the copy engine instead.
        FOldName = list.GetFile(rows.first())->Name;
        FileLabelEdited(params.RenameMask);
        return;
    }
    RunCopy(params, tr("Moving files..."));
    StartListing();
}

void TDiskManForm::FileAttributesClick()
{
    FPopUpDir->hide();
    ShowPropertiesPanel(true);
    SetActiveSheet(FileSheet);
    FSheets->FocusFileAttributes();
}

void TDiskManForm::AddFileTrusteeClick()
{
    FPopUpDir->hide();
    ShowPropertiesPanel(true);
    // A right can be added for exactly one file. The panel is already open by then, but its sheet
    // is not changed.
    if (SelectedCount() != 1 || FSelectedFile.isEmpty())
        return;
    if (ActiveSheet() != RightSheet)
        SetActiveSheet(RightSheet);
    // The sheet is loaded only if it shows something else, so a trustee list already on screen for
    // this file is not read again before the new trustees are added.
    if (!FTrustees->IsFile() || FTrustees->Path() != FSelectedFile)
        FTrustees->ShowFile(FSelectedFile, true);
    FTrustees->AddTrustees();
}

// --- Directory commands ---------------------------------------------------------------------

void TDiskManForm::CreateDirClick()
{
    const nw::TTreeNodeId node = FDiskView->Tree().Selected();
    if (FDirEditor || FPopUpDir->isVisible() || node == 0 || !CheckCurrentDir(true))
        return;
    QByteArray name;
    nw::CreateNewDirectory(CurrentRef(), FCurrentDir, name);
    // CreateNewDirectory returns the name it has created in the last argument; an empty name means
    // there is nothing to add to the tree.
    if (name.isEmpty())
        return;
    nw::TNWDisksTree &tree = FDiskView->Tree();
    nw::TTreeNodes &nodes = tree.Nodes();
    const QString text = nw::OemToAnsiStr(name);
    nw::TTreeNodeId added = 0;
    // If the node's children are not loaded yet, reading them from the server brings the new
    // directory along. Otherwise only the new node is added by hand; doing both would show the
    // directory twice.
    const bool load = nodes.ChildCount(node) == 0 || nodes.HasPlaceholder(node);
    if (load) {
        tree.LoadChildren(node, true);
    } else {
        added = nodes.Add(node, text, {}, nw::DiskNodeImage);
    }
    FDiskView->expand(FDiskView->IndexOfNode(node));
    if (load) {
        added = tree.FindChild(node, text);
        tree.StopUpdate();
    }
    if (added == 0)
        return;
    // RenameDirClick edits the selected node, so the new one is selected first in the tree and
    // made current in the view.
    tree.Select(added);
    FDiskView->setCurrentIndex(FDiskView->IndexOfNode(added));
    RenameDirClick();
}

void TDiskManForm::DeleteDirClick(bool FromPopup)
{
    const QByteArray target = ChosenDir(FromPopup);
    if (FDirEditor || target.isEmpty() || !CheckDirExists(target, false))
        return;
    nw::TNWDisksTree &tree = FDiskView->Tree();
    // The node and its parent are found before anything is deleted, while the path can still be
    // found in the tree.
    const nw::TTreeNodeId node = FDiskView->FindPath(nw::OemToAnsiStr(target));
    const nw::TTreeNodeId parent = node != 0 ? tree.Nodes().ParentOf(node) : 0;
    TDeleteCtrl ctrl;
    if (!AskDeleteOptions(target, ctrl, this))
        return;
    const nwc::ConnRef ref = CurrentRef();
    RunWithProgress(
        ctrl.FilesOnly ? tr("Cleaning directories...") : tr("Deleting directories..."),
        [&](TProgressDlg &Dialog) {
            ctrl.Progress = &Dialog;
            DeleteDirectory(ref, target, ctrl);
        },
        this);
    // The server decides what the tree shows. If the directory is still there, after a cleaning of
    // files only or a deletion that did not finish, the parent is scanned again; if it has gone,
    // its node is removed.
    if (nw::NWPathExists(ref, target)) {
        tree.RescanNode(parent);
    } else {
        tree.StopUpdate();
        if (node != 0) {
            // The parent is selected before the node is removed, so that the selection does not
            // stand on a node that no longer exists.
            if (parent != 0)
                tree.Select(parent);
            tree.Nodes().Remove(node);
        }
    }
    if (ctrl.ShowStatus)
        ShowDeleteStatus(ctrl, this);
    tree.WaitForUpdate();
    if (ActiveSheet() == SalvageSheet)
        FErased->ShowDirectory(FCurrentDir);
    if (nw::RP_DeleteFiles())
        Refresh(false);
    else
        ReselectNode(true);
}

void TDiskManForm::PurgeDirClick(bool FromPopup)
{
    const QByteArray target = ChosenDir(FromPopup);
    if (target.isEmpty() || !CheckDirExists(target, false))
        return;
    PurgeTreeParams params;
    {
        TConfirmPurgeDlg dialog(target, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The answers are copied into params while the dialog still exists; the purge itself runs
        // after the block, when the dialog has been destroyed.
        params.IncludeSubdirectories = dialog.IncludeSubdirectories();
        params.Mask = nw::OemToAnsiStr(dialog.Mask());
        params.Days = dialog.OlderThan();
        params.Owner = dialog.Owner();
    }
    const nwc::ConnRef ref = CurrentRef();
    RunWithProgress(
        tr("Purging directories..."),
        [&](TProgressDlg &Dialog) {
            params.Progress = &Dialog;
            PurgeTree(ref, target, params);
        },
        this);
    if (ActiveSheet() == SalvageSheet)
        FErased->ShowDirectory(FCurrentDir);
}

void TDiskManForm::SetFileAttrClick(bool FromPopup)
{
    FPopUpDir->hide();
    const QByteArray target = ChosenDir(FromPopup);
    if (target.isEmpty() || !CheckDirExists(target, true))
        return;
    TSetFileAttrCtrl ctrl;
    ctrl.Reset();
    TSetFileAttrDlg dialog(CurrentRef(), this);
    if (dialog.Execute(target, ctrl))
        RunSetFileAttr(ctrl, CurrentRef(), target, this);
    StartListing();
}

void TDiskManForm::SetAttrInSubDirsClick()
{
    if (!CheckCurrentDir(true))
        return;
    if (QMessageBox::question(
            this, QString(),
            tr("Do you want to set same directory attributes\rfor all subdirectories ?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    FFileView->setFocus();
    nwc::EntryInfo info;
    // The attributes come from the server's entry for the current directory, not from the controls
    // of the sheet, and are then set throughout its tree. If the entry can't be read, nothing is
    // changed.
    if (!nw::GetEntryInfo(CurrentRef(), FCurrentDir, {}, info))
        return;
    nw::BeginWaitCursor();
    // Every BeginWaitCursor needs its EndWaitCursor; the guard supplies it even when the server
    // call throws.
    const auto cursor = qScopeGuard([] { nw::EndWaitCursor(); });
    nw::SetDirAttributesInTree(CurrentRef(), FCurrentDir, info.attributes, true);
}

void TDiskManForm::AddDirTrusteeClick(bool FromPopup)
{
    FPopUpDir->hide();
    const QByteArray target = ChosenDir(FromPopup);
    if (target.isEmpty() || !CheckDirExists(target, false))
        return;
    ShowPropertiesPanel(true);
    if (ActiveSheet() != RightSheet)
        SetActiveSheet(RightSheet);
    // The right sheet can show a file or a directory, so both its kind and its path are compared
    // before it is loaded again.
    if (FTrustees->IsFile() || FTrustees->Path() != target)
        FTrustees->ShowDir(target, true);
    FTrustees->AddTrustees();
}

void TDiskManForm::DirAttributesClick()
{
    FPopUpDir->hide();
    if (!CheckCurrentDir(true))
        return;
    ShowPropertiesPanel(true);
    SetActiveSheet(DirSheet);
    FSheets->RefreshDirSheet();
    FSheets->FocusDirAttributes();
}

void TDiskManForm::SearchClick()
{
    FPopUpDir->hide();
    if (FDiskView->GetSelectedPath().isEmpty())
        return;
    ShowPropertiesPanel(true);
    SetActiveSheet(SearchSheet);
    FSearch->show();
    FSearch->setFocus();
}

void TDiskManForm::CopyMoveFound(const QByteArrayList &Paths, bool Move)
{
    if (Paths.isEmpty())
        return;
    const nwc::ConnRef ref = CurrentRef();
    const QString server = nw::OemToAnsiStr(nw::GetServerName(ref));
    TCopyParams params;
    InitCopyParams(params);
    // Each name is a whole volume path on this server.
    params.Source = server + u'/';
    for (const QByteArray &path : Paths)
        params.Names.append(nw::OemToAnsiStr(path));
    {
        TFileCopyDlg dialog(ref, server, this);
        // The last argument is true here and false for files picked in the list: found files may
        // come from many directories, so the names carry full paths and the source is only the
        // server.
        if (!dialog.ExecuteForFiles(params, Move, true))
            return;
    }
    RunCopy(params);
    StartListing();
}

void TDiskManForm::GotoClick()
{
    FPopUpDir->hide();
    TGotoDirDlg dialog(CurrentRef(), this);
    QString path;
    dialog.Execute(nw::OemToAnsiStr(FCurrentDir), path);
    // The typed path is resolved against the current directory before the tree goes to it.
    // ResolvePath works in the server's code page, hence the conversion there and back.
    FDiskView->GoToPath(nw::OemToAnsiStr(ResolvePath(FCurrentDir, nw::AnsiToOemStr(path))));
}

void TDiskManForm::DirRefreshClick()
{
    FDiskView->Rescan(false);
}

// --- Volumes --------------------------------------------------------------------------------

void TDiskManForm::MountClick()
{
    FPopUpDir->hide();
    TMountVolDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.VolumeName().isEmpty())
        return;
    {
        nw::BeginWaitCursor();
        const auto cursor = qScopeGuard([] { nw::EndWaitCursor(); });
        // The server call is made inside the block, so the wait cursor is gone before the tree is
        // loaded again. An error thrown here skips the reload and is shown by Guarded.
        nw::MountVolume(CurrentRef(), nw::AnsiToOemStr(dialog.VolumeName()));
    }
    ReloadTree();
}

void TDiskManForm::ReloadTree()
{
    // The tree is built again from nothing, and the page goes back to its directory when that
    // is still there.
    FDiskView->SetConnRef(nwc::ConnRef(-1));
    Activate();
}

void TDiskManForm::DismountClick()
{
    const QByteArray path = FDiskView->GetSelectedPath();
    const qsizetype colon = path.indexOf(':');
    // Only the volume part of the selected path is used: "SYS:PUBLIC\DOC" gives "SYS:". A path
    // without a colon gives an empty name, on which AskDismount returns without a question.
    AskDismount(colon < 0 ? QByteArray() : path.left(colon + 1));
}

// Expects the volume's name with its colon. A "No" ends here with nothing changed; after a "Yes"
// the tree is built again, since all the volume's nodes have to go.
void TDiskManForm::AskDismount(const QByteArray &VolumeName)
{
    if (VolumeName.isEmpty())
        return;
    FPopUpDir->hide();
    if (QMessageBox::question(this, QString(),
                              tr("Are you sure you want to dismount volume \"%1\" ?")
                                  .arg(nw::OemToAnsiStr(VolumeName)),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    {
        nw::BeginWaitCursor();
        const auto cursor = qScopeGuard([] { nw::EndWaitCursor(); });
        nw::DismountVolume(CurrentRef(), VolumeName);
    }
    ReloadTree();
}

bool TDiskManForm::DosfatMounted()
{
    const nwc::ConnRef ref = CurrentRef();
    // Without a connection, or on a server older than 5.0, the answer is false and the volume is
    // not asked for. Otherwise the volume counts as mounted when its information can be read.
    if (ref == 0 || !nw::IsServerVersionAtLeast(ref, 5, 0))
        return false;
    nw::TVolInfo info;
    return nw::GetVolumeInfo(ref, DosfatVolume, info);
}

void TDiskManForm::DosfatClick()
{
    QAction *item = Command(QStringLiteral("mm_Dosfat_c"));
    const bool wasMounted = !item->isChecked(); // the click has turned the mark round
    nw::BeginWaitCursor();
    // The check mark follows the server, not the click, however the command ends.
    const auto done = qScopeGuard([this, item] {
        nw::EndWaitCursor();
        const bool mounted = DosfatMounted();
        // Setting the mark does not emit triggered, so this does not start the command again. When
        // the dismount was declined or the load failed, this is what puts the mark back.
        item->setChecked(mounted);
        // The tree is scanned again only for a mounted volume, so that it appears there; after a
        // dismount AskDismount has already reloaded the tree.
        if (mounted)
            FDiskView->Rescan(false);
        FDiskView->setFocus();
    });
    const nwc::ConnRef ref = CurrentRef();
    if (wasMounted) {
        // Errors of the dismount are shown here at once, so the wait below still runs before the
        // guard asks the server for the volume's state.
        Guarded([this] { AskDismount(DosfatVolume + ':'); });
        // No condition is given, so this lasts the full time, 1000 ms unless SetDosfatWaits has
        // changed it.
        WaitFor(DosfatDismountWait, {});
    } else if (nw::IsNLMLoaded(ref, DosfatModule)) {
        // The module is loaded already but its volume is not mounted, so loading it again is not
        // needed and a mount is enough.
        nw::MountVolume(ref, DosfatVolume);
    } else {
        // The module brings the volume up itself, a moment after it loads.
        if (nw::LoadNLM(ref, DosfatLoadLine) == 0)
            WaitFor(DosfatLoadWait, [this] { return DosfatMounted(); });
    }
}

} // namespace filemgr
