/*
 * Hands server files to local programs, brings back what those programs save, and turns mouse
 * events of the page's list and tree into moves and copies. Files pass through MakeCopy, which
 * keeps the copies in FCopies and has the editable ones watched; a change starts FCheckTimer,
 * whose timeout runs CheckCopies. Drags pass from eventFilter through StartDrag, DragMove and
 * Drop, which share FDragKind, FDragSource and the hover fields while the drag's nested event loop
 * runs. InstallDragAndDrop has to run first, or no drag event reaches this object.
 */
#include "filemgr/DiskManOpen.h"

#include "filemgr/DesktopApps.h"
#include "filemgr/DiskManViewers.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/ServerFileCopy.h"
#include "nw/Execfile.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uServ.h"
#include "nw/uVol.h"
#include "nw/widgets/DesktopLauncher.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

namespace filemgr {

const QString TDiskManOpener::DragFormat = QStringLiteral("application/x-nodewarden-disk-items");

namespace {

// The items of a drag as another program reads them: the program that started it, the
// server, the folder, whether they come from a list, and the list's names.
const QString ForeignFormat = QStringLiteral("application/x-nodewarden-server-items");

} // namespace

namespace {

QString ServerFileName(const QByteArray &Path)
{
    // A missing separator gives -1, so a bare name is taken whole from index 0. SYS:X.TXT is cut
    // after the colon, SYS:PUBLIC\X.TXT after the backslash, and both give X.TXT.
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf(':'));
    return nw::OemToAnsiStr(Path.mid(cut + 1));
}

QString UpperExtension(const QByteArray &Path)
{
    // The search for the dot runs on the name alone, so a dot in a folder's name does not count as
    // an extension.
    const QString name = ServerFileName(Path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot is part of the result: x.nlm gives .NLM, which is the form Open compares with. A
    // name without a dot gives a null string.
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

// The drag cursors: an arrow with a sheet, and for a copy a plus on the sheet.
QPixmap DragCursor(bool Copy)
{
    // The pixmap has 32 x 32 logical pixels at any screen scale. With a ratio of 2 it holds 64 x
    // 64 real pixels, while the coordinates below stay in the 32-pixel system.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(32, 32) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 17);
    arrow.lineTo(5, 13);
    arrow.lineTo(8, 20);
    arrow.lineTo(10.5, 19);
    arrow.lineTo(7.5, 12);
    arrow.lineTo(13, 12);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    const QRectF sheet(12.5, 16.5, 12, 14);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(sheet);
    if (Copy) {
        // The two strokes cross at (18.5, 23.5), the centre of the sheet, which spans 12.5 to 24.5
        // across and 16.5 to 30.5 down.
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(QPointF(18.5, 19.5), QPointF(18.5, 27.5));
        painter.drawLine(QPointF(14.5, 23.5), QPointF(22.5, 23.5));
    } else {
        painter.setPen(QPen(Qt::darkGray, 1));
        // Gives three lines of text, at y = 20, 23 and 26; the added half pixel matches the offset
        // of the sheet's edges.
        for (int y = 20; y <= 27; y += 3)
            painter.drawLine(QPointF(15, y + 0.5), QPointF(22, y + 0.5));
    }
    return pixmap;
}

} // namespace

TDiskManOpener::TDiskManOpener(TDiskManForm &Page) : FPage(Page)
{
    // Being single-shot, the timer runs one check per burst: a start while it is already running
    // begins the wait anew.
    FCheckTimer = new QTimer(this);
    FCheckTimer->setSingleShot(true);
    // A program writes its file in several steps: the copy is looked at once they are done.
    FCheckTimer->setInterval(300);
    connect(FCheckTimer, &QTimer::timeout, this, [this] { CheckCopies(); });
    FHoverTimer = new QTimer(this);
    FHoverTimer->setSingleShot(true);
    // HoverCheck wants strictly more than HoverExpandMs to have passed, so the timer is set a
    // little later, to 520. It serves a mouse that stands still over a node and sends no further
    // moves.
    FHoverTimer->setInterval(int(HoverExpandMs) + 20);
    // The timer has no drag event to look at, so it relies on FForeignHover as TrackHover last
    // left it.
    connect(FHoverTimer, &QTimer::timeout, this, [this] { HoverCheck(FForeignHover); });
}

TDiskManOpener::~TDiskManOpener()
{
    // The watcher has no parent and must be deleted here. It goes before the copies, so that
    // nothing that happens to the local files from now on starts a check. The temporary folder is
    // a member and goes after both.
    delete FWatcher;
    FCopies.clear();
}

void TDiskManOpener::SetLauncher(std::shared_ptr<nw::TExecLauncher> Launcher)
{
    FLauncher = std::move(Launcher);
}

nw::TExecLauncher &TDiskManOpener::Launcher()
{
    // The desktop's launcher is fetched at the first use, so one given through SetLauncher earlier
    // takes its place. Setting a null launcher brings the desktop's back at the next use.
    if (!FLauncher)
        FLauncher = nw::DesktopLauncher();
    return *FLauncher;
}

QString TDiskManOpener::CopyPath(int Index) const
{
    return Index >= 0 && Index < CopyCount() ? FCopies[size_t(Index)]->LocalPath() : QString();
}

// --- Opening ----------------------------------------------------------------------------------

void TDiskManOpener::Open()
{
    nw::TNWFileListView &list = FPage.FileView().List();
    const nw::TFileObject *file = list.SelectedFile();
    if (file == nullptr)
        return;
    // The name in the list is relative to the page's current directory, whereas the calls below
    // take the whole volume path.
    const QByteArray path = nw::JoinPath(FPage.GetCurrentDir(), file->Name);
    if (file->IsDirectory) {
        FPage.DiskView().GoToPath(nw::OemToAnsiStr(path));
        return;
    }
    const nwc::ConnRef ref = FPage.DiskView().ConnRef();
    const QString ext = UpperExtension(path);
    // On servers before 4.10 modules and NCF files get no special treatment and fall through to
    // the local copy at the end.
    if (nw::IsServerVersionAtLeast(ref, 4, 10)) {
        // From 4.10 on, a module file ends here whether or not a load function is set; it is not
        // handed to a desktop program.
        if (ext == QLatin1String(".NLM") || ext == QLatin1String(".LAN")) {
            if (FLoadModule)
                FLoadModule(nw::OemToAnsiStr(nw::GetNetWarePath(nw::VolPathToUNC(ref, path))));
            return;
        }
        if (ext == QLatin1String(".NCF")) {
            const QString name = nw::OemToAnsiStr(file->Name);
            // An NCF file runs on the server itself, so the user has to agree first; any answer
            // other than Yes leaves the server alone.
            if (platform::showMessage(platform::MessageKind::Confirmation,
                                      QStringLiteral("Do you want to load module %1 on server %2?")
                                          .arg(name, nw::OemToAnsiStr(nw::GetServerName(ref))),
                                      platform::MessageButtons::YesNo) !=
                platform::MessageAnswer::Yes)
                return;
            if (nw::ExecuteNCF(ref, path) != 0)
                platform::showMessage(platform::MessageKind::Error,
                                      QStringLiteral("Can't load module %1").arg(name));
            return;
        }
    }
    // The copy is editable, so whatever the program saves comes back through CheckCopies. MakeCopy
    // has already shown its error when it returns null.
    if (const TServerFileCopy *copy = MakeCopy(path, false))
        OpenWithDesktop(copy->LocalPath());
}

bool TDiskManOpener::CheckSelectedFile()
{
    // With nothing selected the answer is false without a message. Otherwise the server is asked,
    // since the listing may be older than the file's removal.
    const QByteArray path = FPage.SelectedFile();
    if (path.isEmpty())
        return false;
    const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
    // The colon stays with the volume but a backslash is dropped: SYS:X.TXT is looked up in SYS:
    // and SYS:PUBLIC\X.TXT in SYS:PUBLIC.
    const QByteArray dir = path.left(cut + (path[cut] == ':' ? 1 : 0));
    if (cut >= 0 && nw::NWFileExists(FPage.DiskView().ConnRef(), dir, path.mid(cut + 1)))
        return true;
    platform::showMessage(platform::MessageKind::Error,
                          QStringLiteral("File no longer exist:\r%1").arg(nw::OemToAnsiStr(path)));
    return false;
}

void TDiskManOpener::View()
{
    if (!CheckSelectedFile())
        return;
    const TOptions options = Options();
    // The page's own viewer takes the server path directly; a local copy is made just for an
    // external program.
    if (!options.UseExternalViewer) {
        FPage.Viewers().View(FPage.SelectedFile());
        return;
    }
    // The program named in the options shows a read-only local copy.
    if (const TServerFileCopy *copy = MakeCopy(FPage.SelectedFile(), true))
        RunProgram(options.ExternalViewer, copy->LocalPath());
}

void TDiskManOpener::Edit()
{
    if (!CheckSelectedFile())
        return;
    const TOptions options = Options();
    // As in View, the built-in editor works from the server path. The external one gets an
    // editable copy, and CheckCopies writes its saves back.
    if (!options.UseExternalEditor) {
        FPage.Viewers().Edit(FPage.SelectedFile());
        return;
    }
    // The program named in the options edits a local copy; what it saves goes back.
    if (const TServerFileCopy *copy = MakeCopy(FPage.SelectedFile(), false))
        RunProgram(options.ExternalEditor, copy->LocalPath());
}

TServerFileCopy *TDiskManOpener::MakeCopy(const QByteArray &Path, bool ReadOnly)
{
    // The temporary root is made with the first copy and shared by the later ones. After a failure
    // it is reset, so that the next call tries again instead of using an invalid folder.
    if (!FCopyRoot) {
        FCopyRoot = std::make_unique<QTemporaryDir>(
            QDir::temp().filePath(QStringLiteral("nodewarden-copies-XXXXXX")));
        if (!FCopyRoot->isValid()) {
            platform::showMessage(platform::MessageKind::Error,
                                  QStringLiteral("Can not create file %1\r%2")
                                      .arg(FCopyRoot->path(), FCopyRoot->errorString()));
            FCopyRoot.reset();
            return nullptr;
        }
    }
    // Each copy in a folder of its own, so that files of one name in two folders never meet.
    const QString folder = QDir(FCopyRoot->path()).filePath(QString::number(++FCopySerial));
    try {
        // The copy is built before it enters the vector, so an exception leaves FCopies as it was.
        // The serial number stays used up, which leaves a harmless gap in the folder names.
        FCopies.push_back(
            std::make_unique<TServerFileCopy>(FPage.DiskView().ConnRef(), Path, folder, ReadOnly));
    } catch (const nw::Exception &E) {
        platform::showMessage(platform::MessageKind::Error, E.Message());
        return nullptr;
    }
    // FCopies owns the copy and keeps it until the opener is destroyed. The vector holds pointers,
    // so the address returned here stays valid when later copies make it grow.
    TServerFileCopy &copy = *FCopies.back();
    // A read-only copy is not watched, and CheckCopies skips it too, so changes to it do not reach
    // the server.
    if (!ReadOnly)
        WatchCopy(copy);
    return &copy;
}

void TDiskManOpener::WatchCopy(const TServerFileCopy &Copy)
{
    // One watcher serves the editable copies and is made with the first of them.
    if (!FWatcher) {
        FWatcher = new QFileSystemWatcher;
        // Both signals just restart the timer. Writes at 0, 100 and 200 ms thus lead to a single
        // check at about 500 ms, 300 ms after the last one.
        const auto changed = [this] { FCheckTimer->start(); };
        connect(FWatcher, &QFileSystemWatcher::fileChanged, this, changed);
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
    }
    // A program that saves by writing a new file and renaming it over the old one changes the
    // folder, not the file.
    FWatcher->addPath(Copy.LocalPath());
    FWatcher->addPath(QFileInfo(Copy.LocalPath()).absolutePath());
}

void TDiskManOpener::RunProgram(const QString &Program, const QString &File)
{
    // An option switched on without naming a program falls back to the program the desktop would
    // choose.
    if (Program.trimmed().isEmpty()) {
        OpenWithDesktop(File);
        return;
    }
    // Called for its side effect: it fills FLauncher, which the next line passes on as a shared
    // pointer and which could still be null otherwise.
    Launcher();
    nw::TExecFile exec(FLauncher);
    exec.Associate = false;
    exec.CommandLine = Program;
    // The quotes keep a path with spaces together as one parameter.
    exec.Parameters = QLatin1Char('"') + File + QLatin1Char('"');
    if (!exec.Execute())
        platform::showMessage(
            platform::MessageKind::Error,
            QStringLiteral("Can't run %1\r%2").arg(Program, exec.LastErrorText()));
}

void TDiskManOpener::OpenWithDesktop(const QString &File)
{
    std::uint32_t error = 0;
    if (!Launcher().Open(File, {}, QFileInfo(File).absolutePath(), error))
        platform::showMessage(
            platform::MessageKind::Error,
            QStringLiteral("No program opens %1").arg(QFileInfo(File).fileName()));
}

void TDiskManOpener::StartProgram(const QStringList &CommandLine)
{
    // An expanded command can come out empty, and first() must not be called on an empty list.
    if (CommandLine.isEmpty())
        return;
    nw::TExecStart start;
    // The first element is the program and the rest are its arguments, passed as a list, so a file
    // name with spaces needs no quotes here.
    start.Program = CommandLine.first();
    start.Arguments = CommandLine.mid(1);
    std::uint32_t error = 0;
    if (!Launcher().Start(start, error))
        platform::showMessage(platform::MessageKind::Error,
                              QStringLiteral("Can't run %1").arg(start.Program));
}

// --- Write-back -------------------------------------------------------------------------------

void TDiskManOpener::CheckCopies()
{
    // A question on the screen keeps the loop turning: a save meanwhile waits for this round.
    if (FChecking) {
        // The timer is restarted rather than the call dropped, so a save made during a question is
        // looked at again 300 ms later, as often as needed until the running round is over.
        FCheckTimer->start();
        return;
    }
    // Set before the first message box, because its nested event loop can fire the timer and enter
    // this method again in the middle of the walk over FCopies.
    FChecking = true;
    for (const std::unique_ptr<TServerFileCopy> &copy : FCopies) {
        // Copies without a new save are passed over before the server is asked about them.
        if (copy->ReadOnly() || !copy->LocalChanged())
            continue;
        const QString name = copy->ServerPath();
        // An unchanged server file goes straight to WriteBack. The two other states ask first, so
        // that another user's change is not overwritten, nor a deleted file brought back, without
        // consent.
        switch (copy->ServerState()) {
        case TServerFileCopy::ServerSame:
            break;
        case TServerFileCopy::ServerChanged:
            if (platform::showMessage(platform::MessageKind::Confirmation,
                                      QStringLiteral("The file %1 was changed on the server "
                                                     "after it was opened.\rReplace it with "
                                                     "the saved copy?")
                                          .arg(name),
                                      platform::MessageButtons::YesNo) !=
                platform::MessageAnswer::Yes) {
                // On a No nothing is written. The continue leaves the switch and goes on with the
                // next copy, so the listing is not refreshed either.
                copy->KeepLocal();
                continue;
            }
            break;
        case TServerFileCopy::ServerGone:
            if (platform::showMessage(platform::MessageKind::Confirmation,
                                      QStringLiteral("The file %1 no longer exists on the "
                                                     "server.\rWrite the saved copy there?")
                                          .arg(name),
                                      platform::MessageButtons::YesNo) !=
                platform::MessageAnswer::Yes) {
                copy->KeepLocal();
                continue;
            }
            break;
        }
        try {
            // Two outcomes are told apart: a returned text is a warning and is merely shown, while
            // a failure arrives as an exception and lands in the handler below.
            const QString warning = copy->WriteBack();
            if (!warning.isEmpty())
                platform::showMessage(platform::MessageKind::Warning, warning);
        } catch (const nw::Exception &E) {
            // The copy stays as saved; the next save tries again.
            copy->KeepLocal();
            platform::showMessage(platform::MessageKind::Error, E.Message());
        }
        // The listing shows the new size and date.
        FPage.StartListing();
    }
    // A program that replaced its file made a new one, which the watcher must follow.
    if (FWatcher)
        for (const std::unique_ptr<TServerFileCopy> &copy : FCopies)
            if (!copy->ReadOnly() && !FWatcher->files().contains(copy->LocalPath()) &&
                QFileInfo::exists(copy->LocalPath()))
                FWatcher->addPath(copy->LocalPath());
    // Cleared last, after the watches are restored, so a check that was put off starts with the
    // whole round finished.
    FChecking = false;
}

// --- The desktop's menu -----------------------------------------------------------------------

bool TDiskManOpener::UseDesktopMenu(bool CtrlHeld, bool FromExplorerItem) const
{
    // The option swaps the two menus. With it off, a plain click gives false (the page's menu) and
    // Ctrl gives true (the desktop's); with it on, a plain click gives true and Ctrl false. Ctrl
    // together with an Explorer item counts once, not twice.
    return (CtrlHeld || FromExplorerItem) != Options().ExplorerMenus;
}

QList<QByteArray> TDiskManOpener::SelectedListFiles() const
{
    QList<QByteArray> files;
    nw::TNWFileListView &list = FPage.FileView().List();
    // The selection comes as ranges of rows. Rows past the end of the list are left out, and so
    // are folders: with rows 2 to 4 selected and a folder in row 3, two paths result.
    for (const QItemSelectionRange &range : list.Selection().selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row < list.GetItemCount() && !list.GetFile(row)->IsDirectory)
                files << nw::JoinPath(FPage.GetCurrentDir(), list.GetFile(row)->Name);
    return files;
}

void TDiskManOpener::OpenFilesWith(const QList<QByteArray> &Files, bool InList,
                                   const std::function<void(const QString &File)> &Run)
{
    // A file that cannot be copied shows its own error in MakeCopy, and the loop goes on with the
    // next one.
    for (const QByteArray &path : Files)
        if (const TServerFileCopy *copy = MakeCopy(path, false))
            Run(copy->LocalPath());
    if (InList)
        AfterDesktopCommand(InList);
}

void TDiskManOpener::AfterDesktopCommand(bool InList)
{
    if (InList)
        FPage.StartListing();
    else
        FPage.Refresh(false);
}

void TDiskManOpener::StartRename(bool InList)
{
    // A rename function that was set takes over completely; the view's own editor is the fallback.
    if (FRename) {
        FRename(InList);
        return;
    }
    // The casts give both branches one type, which the conditional operator needs.
    QAbstractItemView *view = InList ? static_cast<QAbstractItemView *>(&FPage.FileView())
                                     : static_cast<QAbstractItemView *>(&FPage.DiskView());
    if (view->currentIndex().isValid())
        view->edit(view->currentIndex());
}

std::unique_ptr<QMenu> TDiskManOpener::DesktopMenu(bool InList, QMenu *PageItems)
{
    // For the tree the file list is empty, so the menu has no Open entries and offers the page's
    // items and Rename.
    return FilesMenu(InList ? SelectedListFiles() : QList<QByteArray>(), InList, PageItems, true);
}

std::unique_ptr<QMenu> TDiskManOpener::FilesMenu(const QList<QByteArray> &files, bool InList,
                                                 QMenu *PageItems, bool WithRename)
{
    // The menu is a child of the page, but the returned pointer owns it. Callers let it go before
    // the page, and deleting a child takes it off its parent's list.
    auto menu = std::make_unique<QMenu>(&FPage);
    menu->setObjectName(QStringLiteral("DesktopMenu"));
    if (!files.isEmpty()) {
        QAction *open = menu->addAction(QIcon::fromTheme(QStringLiteral("document-open")),
                                        QStringLiteral("&Open"));
        open->setObjectName(QStringLiteral("DesktopOpen"));
        QFont bold = open->font();
        bold.setBold(true);
        open->setFont(bold);
        // The paths are captured by value: the action may fire after this method has returned, and
        // should act on the files the menu was built for even if the selection has changed.
        connect(open, &QAction::triggered, this, [this, files, InList] {
            OpenFilesWith(files, InList, [this](const QString &File) { OpenWithDesktop(File); });
        });
        QMenu *with = menu->addMenu(QStringLiteral("Open &with"));
        with->setObjectName(QStringLiteral("DesktopOpenWith"));
        // The programs the desktop associates with the first file's kind.
        const QString mime =
            QMimeDatabase()
                .mimeTypeForFile(ServerFileName(files.first()), QMimeDatabase::MatchExtension)
                .name();
        // The first file's kind decides for the whole selection. The kind is found by extension
        // alone, since the file is on the server and has no local contents to inspect yet.
        for (const TDesktopApp &app : DesktopAppsFor(mime)) {
            // A desktop entry may name its icon by an absolute path or by a theme name, and the
            // two are loaded differently.
            const QIcon icon =
                QFileInfo(app.Icon).isAbsolute() ? QIcon(app.Icon) : QIcon::fromTheme(app.Icon);
            QAction *action = with->addAction(
                icon, app.Default ? app.Name + QStringLiteral(" (default)") : app.Name);
            action->setData(app.Id);
            // Copied out of the loop variable, which is gone by the time the action is triggered.
            const QString exec = app.Exec;
            connect(action, &QAction::triggered, this, [this, files, InList, exec] {
                OpenFilesWith(files, InList, [this, exec](const QString &File) {
                    StartProgram(ExpandDesktopExec(exec, File));
                });
            });
        }
        // The separator appears just when at least one program was found. The entry for another
        // application is there in either case, so the submenu is not empty.
        if (!with->isEmpty())
            with->addSeparator();
        QAction *other = with->addAction(QStringLiteral("&Other application..."));
        other->setObjectName(QStringLiteral("DesktopOpenOther"));
        connect(other, &QAction::triggered, this, [this, files, InList] {
            bool ok = false;
            const QString command = QInputDialog::getText(
                &FPage, QStringLiteral("Open with"),
                QStringLiteral("&Command (%f stands for the file; without it the file comes "
                               "last):"),
                QLineEdit::Normal, QString(), &ok);
            // Cancel and a blank command are treated alike: no copy is made.
            if (!ok || command.trimmed().isEmpty())
                return;
            OpenFilesWith(files, InList, [this, command](const QString &File) {
                StartProgram(ExpandDesktopExec(command, File));
            });
        });
        menu->addSeparator();
    }
    if (PageItems) {
        // The page's items are made ready when the menu opens, as with the page's own menu.
        connect(menu.get(), &QMenu::aboutToShow, PageItems,
                [PageItems] { Q_EMIT PageItems->aboutToShow(); });
        // addMenu does not take ownership of PageItems and returns that menu's own action. The
        // text and object name are therefore set on the page's object and outlast this menu.
        QAction *items = menu->addMenu(PageItems);
        items->setText(QStringLiteral("Nodewarden"));
        items->setObjectName(QStringLiteral("DesktopPageItems"));
        menu->addSeparator();
    }
    // Rename acts on the list's selection or the tree's folder, so a menu for files given by path,
    // as ShowDesktopMenuFor builds, ends here without it.
    if (!WithRename)
        return menu;
    // In the tree, SYS: ends with a colon and leaves the entry disabled, SYS:PUBLIC enables it,
    // and an empty directory disables it. In the list a selected item is required.
    QAction *rename =
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-rename")), QStringLiteral("Rena&me"));
    rename->setObjectName(QStringLiteral("DesktopRename"));
    // A volume gets no new name.
    rename->setEnabled(InList ? FPage.FileView().List().SelectedFile() != nullptr
                              : !FPage.GetCurrentDir().isEmpty() &&
                                    !FPage.GetCurrentDir().endsWith(':'));
    connect(rename, &QAction::triggered, this, [this, InList] { StartRename(InList); });
    return menu;
}

void TDiskManOpener::ShowDesktopMenuFor(const QByteArray &Dir, const QList<QByteArray> &Names,
                                        const QPoint &GlobalPos)
{
    QList<QByteArray> files;
    for (const QByteArray &name : Names)
        files << nw::JoinPath(Dir, name);
    if (files.isEmpty())
        return;
    // The temporary menu lives until exec returns, which is long enough for the chosen action to
    // run. With InList false the page is not listed again afterwards.
    FilesMenu(files, false, nullptr, false)->exec(GlobalPos);
}

void TDiskManOpener::ShowDesktopMenu(bool InList, const QPoint &GlobalPos, QMenu *PageItems)
{
    if (!InList && FPage.GetCurrentDir().isEmpty())
        return;
    // Held in a variable, unlike in ShowDesktopMenuFor, because the page's items must be taken out
    // after exec and before the menu is destroyed.
    const std::unique_ptr<QMenu> menu = DesktopMenu(InList, PageItems);
    menu->exec(GlobalPos);
    // The page's items stay the page's.
    if (PageItems)
        menu->removeAction(PageItems->menuAction());
}

// --- Drag and drop ----------------------------------------------------------------------------

void TDiskManOpener::InstallDragAndDrop()
{
    // Item views receive mouse and drag events on their viewport, so the filter goes there and not
    // on the view. The list is a source of drags alone; the tree accepts drops as well.
    FPage.FileView().viewport()->installEventFilter(this);
    FPage.DiskView().viewport()->installEventFilter(this);
    FPage.DiskView().setAcceptDrops(true);
    FPage.DiskView().viewport()->setAcceptDrops(true);
}

bool TDiskManOpener::eventFilter(QObject *Watched, QEvent *Event)
{
    QWidget *listPort = FPage.FileView().viewport();
    QWidget *treePort = FPage.DiskView().viewport();
    if (Watched != listPort && Watched != treePort)
        return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        // Only a left press can begin a drag; a press of another button clears the note. The event
        // still goes on to the view, so selecting works as usual.
        FPressView = mouse->button() == Qt::LeftButton ? static_cast<QWidget *>(Watched) : nullptr;
        FPressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
        FPressView = nullptr;
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        // The distance is the sum of both directions: with a drag distance of 10, a move of 6
        // across and 4 down starts the drag. Smaller moves go on to the view.
        if (FPressView == Watched && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - FPressPos).manhattanLength() >=
                QApplication::startDragDistance()) {
            // The drag begins from the pressed spot, not from where the mouse is now, so it takes
            // the item the user grabbed. FPressView is cleared first because StartDrag runs a
            // nested loop in which further moves could start a second drag.
            const QPoint pos = FPressPos;
            FPressView = nullptr;
            StartDrag(Watched == listPort ? ListDrag : TreeDrag, pos);
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // DragEnter shares this branch, as QDragEnterEvent derives from QDragMoveEvent.
        if (Watched == treePort) {
            DragMove(static_cast<QDragMoveEvent *>(Event));
            return true;
        }
        break;
    case QEvent::DragLeave:
        if (Watched == treePort) {
            // Forgetting the node makes a return to it count from zero, and stopping the timer
            // keeps a folder from opening after the drag has left.
            FHoverNode = 0;
            FForeignHover = false;
            FHoverTimer->stop();
            return true;
        }
        break;
    case QEvent::Drop:
        if (Watched == treePort) {
            Drop(static_cast<QDropEvent *>(Event));
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}

void TDiskManOpener::StartDrag(TDragKind Kind, const QPoint &Pos)
{
    QByteArray source;
    QWidget *view = nullptr;
    if (Kind == ListDrag) {
        nw::TNWFileListWidget &list = FPage.FileView();
        const QModelIndex index = list.indexAt(Pos);
        // A list drag stands for the whole selection, so it must start on a selected row;
        // otherwise it would carry items other than the one grabbed.
        if (!index.isValid() || !list.selectionModel()->isRowSelected(index.row(), {}))
            return;
        source = FPage.GetCurrentDir();
        view = &list;
    } else {
        nw::TNWDisksView &tree = FPage.DiskView();
        const nw::TTreeNodeId node = tree.NodeAt(tree.indexAt(Pos));
        if (node == 0)
            return;
        // Tree paths are in the local character set and are converted, so that the source has the
        // server's set in both kinds of drag.
        source = nw::AnsiToOemStr(tree.GetNodePath(node));
        view = &tree;
    }
    if (source.isEmpty())
        return;
    // Set before the drag runs: DragMove and Drop are called from within its loop and tell the
    // page's own drag by FDragKind.
    FDragKind = Kind;
    FDragSource = source;
    FHoverNode = 0;
    auto *data = new QMimeData;
    data->setData(DragFormat, source);
    data->setData(ForeignFormat, ForeignPayload(Kind, source));
    // A runner does not take the data over, so it is deleted here. QDrag owns what setMimeData
    // gives it, and deleting it in that branch would free it twice.
    if (FDragRunner) {
        FDragRunner(view, data);
        delete data;
    } else {
        QDrag drag(view);
        drag.setMimeData(data);
        drag.setDragCursor(DragCursor(true), Qt::CopyAction);
        drag.setDragCursor(DragCursor(false), Qt::MoveAction);
        drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    // Back to no drag, so that the next drag over the tree is judged as foreign. A drop still
    // queued carries its own TDrop and does not need these fields.
    FDragKind = NoDrag;
    FDragSource.clear();
    FHoverNode = 0;
    FHoverTimer->stop();
}

QByteArray TDiskManOpener::ForeignPayload(TDragKind Kind, const QByteArray &Source) const
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The order of the fields is a contract with ReadForeignDrop, which may run in another
    // process: process id, server, source folder, list flag, names. Changing one side alone makes
    // the payload unreadable.
    out << qint64(QCoreApplication::applicationPid())
        << nw::OemToAnsiStr(nw::GetServerName(FPage.DiskView().ConnRef())) << Source
        << (Kind == ListDrag);
    QList<QByteArray> names;
    if (Kind == ListDrag) {
        nw::TNWFileListView &list = FPage.FileView().List();
        // Folders are included here, unlike in SelectedListFiles, because they can be moved and
        // copied too. A tree drag sends an empty list of names.
        for (const QItemSelectionRange &range : list.Selection().selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (row < list.GetItemCount())
                    names << list.GetFile(row)->Name;
    }
    out << names;
    return payload;
}

bool TDiskManOpener::ReadForeignDrop(const QMimeData &Data, TDrop &Drop) const
{
    if (!Data.hasFormat(ForeignFormat))
        return false;
    // The fields are read straight into Drop, so it may be partly filled when the answer is false;
    // its contents count only after true.
    QDataStream in(Data.data(ForeignFormat));
    qint64 pid = 0;
    in >> pid >> Drop.SourceServer >> Drop.Source >> Drop.FromList >> Drop.Names;
    // A drag this program started is its own, whatever it carries.
    if (in.status() != QDataStream::Ok || pid == QCoreApplication::applicationPid() ||
        Drop.SourceServer.isEmpty() || Drop.Source.isEmpty() ||
        (Drop.FromList && Drop.Names.isEmpty()))
        return false;
    // Reached with a complete payload: the stream was read without error, server and folder are
    // named, and a list drag has at least one name.
    Drop.Foreign = true;
    return true;
}

void TDiskManOpener::DragMove(QDragMoveEvent *Event)
{
    TDrop foreign;
    if (FDragKind == NoDrag && ReadForeignDrop(*Event->mimeData(), foreign)) {
        // Items of another program's page: taken like the page's own, with the hover too.
        TrackHover(Event, true);
        return;
    }
    // A drag with neither the page's state nor a readable foreign payload, such as text from an
    // editor, is refused.
    if (FDragKind == NoDrag || !Event->mimeData()->hasFormat(DragFormat)) {
        Event->ignore();
        return;
    }
    TrackHover(Event, false);
}

void TDiskManOpener::TrackHover(QDragMoveEvent *Event, bool Foreign)
{
    // Read anew at each move, so pressing or releasing Ctrl during the drag changes the action and
    // its cursor.
    Event->setDropAction((Event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction
                                                                    : Qt::MoveAction);
    Event->accept();
    FForeignHover = Foreign;
    FHoverPos = Event->position().toPoint();
    nw::TNWDisksView &tree = FPage.DiskView();
    const nw::TTreeNodeId node = tree.NodeAt(tree.indexAt(FHoverPos));
    // A change of node restarts the time. Over no node the timer may run on from the last one, but
    // HoverCheck stops at node 0.
    if (node != FHoverNode) {
        FHoverNode = node;
        FHoverTick = nw::TickCount();
        if (node != 0)
            FHoverTimer->start();
        return;
    }
    // While the mouse moves within one node, the moves themselves check the time; the timer covers
    // the case where they stop.
    HoverCheck(Foreign);
}

void TDiskManOpener::HoverCheck(bool Foreign)
{
    // An elapsed count of 500 is still too early and 501 is enough. The subtraction needs
    // FHoverTick to have been set together with FHoverNode, as TrackHover does.
    if ((FDragKind == NoDrag && !Foreign) || FHoverNode == 0 ||
        nw::TickCount() - FHoverTick <= HoverExpandMs)
        return;
    nw::TNWDisksView &tree = FPage.DiskView();
    const QModelIndex index = tree.IndexOfNode(FHoverNode);
    // A node already open, or one without children, is left alone, so repeated moves after the
    // expansion do nothing.
    if (!index.isValid() || tree.isExpanded(index) || !tree.model()->hasChildren(index))
        return;
    // The tree opens the node where it stands: the rows above stay where they were.
    const int top = tree.verticalScrollBar()->value();
    const bool fast = tree.FastExpand();
    // Fast expanding is switched off for this one call and then put back to what it was.
    tree.SetFastExpand(false);
    tree.expand(index);
    tree.SetFastExpand(fast);
    tree.verticalScrollBar()->setValue(top);
}

void TDiskManOpener::Drop(QDropEvent *Event)
{
    FHoverTimer->stop();
    FForeignHover = false;
    TDrop foreign;
    if (FDragKind == NoDrag && ReadForeignDrop(*Event->mimeData(), foreign)) {
        nw::TNWDisksView &tree = FPage.DiskView();
        const nw::TTreeNodeId node = tree.NodeAt(tree.indexAt(Event->position().toPoint()));
        // A drop beside the nodes gives an empty target, which the check below turns into a
        // refusal.
        foreign.Target = node == 0 ? QByteArray() : nw::AnsiToOemStr(tree.GetNodePath(node));
        foreign.Move = !(Event->modifiers() & Qt::ControlModifier);
        // The server is compared as well as the folder: SYS:PUBLIC to SYS:PUBLIC is nothing to do
        // on one server, but a real copy between two.
        const QString here = nw::OemToAnsiStr(nw::GetServerName(FPage.DiskView().ConnRef()));
        // On no folder, or on the folder the items come from: nothing to do.
        if (foreign.Target.isEmpty() ||
            (foreign.SourceServer.compare(here, Qt::CaseInsensitive) == 0 &&
             foreign.Target.compare(foreign.Source, Qt::CaseInsensitive) == 0)) {
            Event->ignore();
            return;
        }
        Event->setDropAction(foreign.Move ? Qt::MoveAction : Qt::CopyAction);
        Event->accept();
        // Queued, so that the drop event is answered before the copying starts. The drop is
        // captured by value, as the local variable is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, foreign] {
                if (FDropAction)
                    FDropAction(foreign);
                else
                    FPage.CopyMoveFrom(foreign.SourceServer, foreign.Source, foreign.Names,
                                       foreign.Target, foreign.Move);
            },
            Qt::QueuedConnection);
        return;
    }
    if (FDragKind == NoDrag || !Event->mimeData()->hasFormat(DragFormat)) {
        Event->ignore();
        return;
    }
    nw::TNWDisksView &tree = FPage.DiskView();
    const nw::TTreeNodeId node = tree.NodeAt(tree.indexAt(Event->position().toPoint()));
    TDrop drop;
    drop.FromList = FDragKind == ListDrag;
    // For the list the source is the page's current directory; for the tree it is the folder
    // grabbed when the drag began, which need not be the current one.
    drop.Source = drop.FromList ? FPage.GetCurrentDir() : FDragSource;
    drop.Target = node == 0 ? QByteArray() : nw::AnsiToOemStr(tree.GetNodePath(node));
    drop.Move = !(Event->modifiers() & Qt::ControlModifier);
    // Dropped on no folder, or on the folder the items come from: nothing to do.
    if (drop.Target.isEmpty() || drop.Target.compare(drop.Source, Qt::CaseInsensitive) == 0) {
        Event->ignore();
        return;
    }
    // The action is reported back to the drag's source, matching the Move flag that the queued
    // call uses.
    Event->setDropAction(drop.Move ? Qt::MoveAction : Qt::CopyAction);
    Event->accept();
    // The copy runs once the drag's own loop has ended.
    QMetaObject::invokeMethod(
        this,
        [this, drop] {
            if (FDropAction)
                FDropAction(drop);
            else if (drop.FromList)
                FPage.CopyMoveFiles(drop.Target, drop.Move);
            else
                FPage.CopyMoveDir(drop.Source, drop.Target, drop.Move);
        },
        Qt::QueuedConnection);
}

} // namespace filemgr
