// The disk manager's commands driven as the user drives them (keys on the list and the tree,
// the page's menu, the pop-up menus), each checked by what the server holds afterwards.

#include "filemgr/CopyDlgLogic.h"
#include "filemgr/DiskManOpen.h"
#include "filemgr/ErasedListWidget.h"
#include "filemgr/FileAttrBoxes.h"
#include "filemgr/NWErasedListView.h"
#include "filemgr/tests/DiskManPageWorld.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uChgDateDlg.h"
#include "filemgr/uConfirmPurgeDlg.h"
#include "filemgr/uErasedFilesForm.h"
#include "filemgr/uFileCopyDlg.h"
#include "filemgr/uGotoDirDlg.h"
#include "filemgr/uMaxDirSizeDlg.h"
#include "filemgr/uMountVolDlg.h"
#include "filemgr/uOwnerDlg.h"
#include "filemgr/uProgressDlg.h"
#include "filemgr/uRenameDlg.h"
#include "filemgr/uSetFileAttrDlg.h"
#include "filemgr/uTrusteesForm.h"
#include "lab/server/FileSystem.h"
#include "nw/UConn.h"
#include "nw/uVol.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWPathComboBox.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace filemgr::testing {
namespace {

// Records the captions of the dialogs shown while it lives.
class DialogRecorder : public QObject
{
public:
    DialogRecorder() { qApp->installEventFilter(this); }
    ~DialogRecorder() override { qApp->removeEventFilter(this); }
    QStringList Shown;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QDialog *>(Watched))
                Shown.append(dialog->windowTitle());
        return false;
    }
};

class DiskManCommandsTest : public DiskManPageTest
{
protected:
    DiskManCommandsTest()
    {
        world.volume({.server = "FS1", .name = "DOSV", .longNameSpace = false})
            .dir("FS1", "DOSV:WORK")
            .file("FS1", "DOSV:WORK\\LETTER.TXT", QByteArray(10, 'l'))
            .volume({.server = "FS1", .name = "ARCH", .mounted = false});
        for (int i = 1; i <= 6; ++i)
            world.file("FS1", QStringLiteral("DATA:MANY\\F%1.TXT").arg(i), QByteArray(8, 'f'));
        world.file("FS1", "SYS:PUBLIC\\DOCS\\GUIDE.TXT", QByteArray(30, 'g'));
    }

    // A key as the user presses it on a control: its window active (as a window manager
    // makes it again once a dialog over it closes), the control focused.
    static void Press(QWidget &Control, QKeyCombination Key)
    {
        Control.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Control.window()));
        Control.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&Control, Key.key(), Key.keyboardModifiers());
    }
    // Runs Act on the next modal window, which must be a T.
    template <typename T> static void OnNextDialog(std::function<void(T &)> Act)
    {
        OnNextModal([Act](QWidget &W) {
            auto *dialog = qobject_cast<T *>(&W);
            ASSERT_NE(dialog, nullptr) << W.metaObject()->className();
            Act(*dialog);
        });
    }
    // A file deleted on the server, kept for salvage.
    void DeleteOnServer(const char *Path)
    {
        world.build([&](lab::network::Builder &b) {
            EXPECT_EQ(lab::server::fs::deleteFile(b.db(),
                                                  b.locate("FS1", QString::fromLatin1(Path)), 0,
                                                  QDateTime::currentDateTime()),
                      0);
        });
    }
    std::uint32_t AttributesOf(const char *Path)
    {
        return world.entry("FS1", QString::fromLatin1(Path)).attributes;
    }

    // Runs Act on the next modal window once it shows.
    static void OnNextModal(const std::function<void(QWidget &)> &Act)
    {
        testsupport::whenReady([] { return QApplication::activeModalWidget() != nullptr; },
                               [Act] { Act(*QApplication::activeModalWidget()); },
                               QStringLiteral("the next dialog"));
    }
    // Answers the next message box with Button, keeping its text.
    static void Answer(QString &Text, QMessageBox::StandardButton Button)
    {
        OnNextModal([&Text, Button](QWidget &W) {
            auto *box = qobject_cast<QMessageBox *>(&W);
            ASSERT_NE(box, nullptr);
            Text = box->text();
            box->button(Button)->click();
        });
    }
    void Select(const QList<QByteArray> &Names)
    {
        nw::TNWFileListView &list = page->FileView().List();
        list.Selection().clearSelection();
        for (const QByteArray &name : Names) {
            const int row = list.IndexOfName(name);
            ASSERT_GE(row, 0) << name.constData();
            list.Selection().select(page->FileView().model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QApplication::processEvents();
    }
    bool OnServer(const QString &Volume, const QString &Path)
    {
        return QFileInfo::exists(world.volumeFolder("FS1", Volume) + u'/' + Path);
    }
    QAction &Command(const char *Name)
    {
        QAction *action = page->Command(QString::fromLatin1(Name));
        EXPECT_NE(action, nullptr) << Name;
        return *action;
    }
};

// The list holds folders beside files: a folder among the selection goes too, as the question
// counted it, and the files go by the file delete.
TEST_F(DiskManCommandsTest, DeleteKeyInTheListDeletesSelectedFilesAndFolders)
{
    // A list that shows the folders of its directory beside the files.
    Opened();
    page->FileView().List().SetScanDirs(true);
    GoTo("SYS:PUBLIC");
    page->StartListing();
    Settle();
    Select({"NOTES", "DOCS"});
    QString asked;
    Answer(asked, QMessageBox::Yes);
    page->FileView().setFocus();
    QTest::keyClick(&page->FileView(), Qt::Key_Delete);
    EXPECT_EQ(asked, "You have selected 2 files\rDoy you want to delete them all ?");
    EXPECT_FALSE(OnServer("SYS", "PUBLIC/NOTES"));
    EXPECT_FALSE(OnServer("SYS", "PUBLIC/DOCS"));
    EXPECT_TRUE(OnServer("SYS", "PUBLIC/REPORT.TXT"));
}

// Five files go without a progress window, six inside "Deleting files..."; one file is asked
// about by its name, and No keeps everything.
TEST_F(DiskManCommandsTest, DeleteFilesAsksAndShowsProgressFromSixFilesOn)
{
    const struct
    {
        int count;
        QMessageBox::StandardButton answer;
        const char *question;
        bool progress;
    } cases[] = {
        {1, QMessageBox::No, "Do you want to erase file: \rF1.TXT ?", false},
        {1, QMessageBox::Yes, "Do you want to erase file: \rF1.TXT ?", false},
        {5, QMessageBox::Yes, "You have selected 5 files\rDoy you want to delete them all ?",
         false},
        {6, QMessageBox::Yes, "You have selected 6 files\rDoy you want to delete them all ?", true},
    };
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        for (int i = 1; i <= 6; ++i)
            world.file("FS1", QStringLiteral("DATA:MANY\\F%1.TXT").arg(i), QByteArray(8, 'f'));
        GoTo("DATA:MANY");
        page->StartListing();
        Settle();
        QList<QByteArray> names;
        for (int i = 1; i <= c.count; ++i)
            names.append("F" + QByteArray::number(i) + ".TXT");
        Select(names);
        DialogRecorder shown;
        QString asked;
        Answer(asked, c.answer);
        Command("ADeleteFile").trigger();
        EXPECT_EQ(asked, QLatin1String(c.question));
        EXPECT_EQ(shown.Shown.contains("Deleting files..."), c.progress);
        int left = 0;
        for (int i = 1; i <= 6; ++i)
            left += OnServer("DATA", QStringLiteral("MANY/F%1.TXT").arg(i)) ? 1 : 0;
        EXPECT_EQ(left, c.answer == QMessageBox::No ? 6 : 6 - c.count);
    }
}

// F2 opens the name's label in the list: the name typed is the file's new name, in capitals on
// a volume without long names; an empty one keeps the old; a name taken is refused and said.
TEST_F(DiskManCommandsTest, RenameInPlaceFollowsTheVolumesNames)
{
    const struct
    {
        const char *dir, *file, *typed, *expected;
        const char *refusal;
    } cases[] = {
        {"SYS:PUBLIC", "NOTES", "Notes Of May", "PUBLIC/Notes Of May", nullptr},
        {"DOSV:WORK", "LETTER.TXT", "memo.txt", "WORK/MEMO.TXT", nullptr},
        {"DOSV:WORK", "MEMO.TXT", "", "WORK/MEMO.TXT", nullptr},
        {"SYS:PUBLIC", "REPORT.TXT", "LOGIN.EXE", "PUBLIC/REPORT.TXT", "Unable to rename file"},
    };
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        GoTo(c.dir);
        Select({c.file});
        page->FileView().setFocus();
        QTest::keyClick(&page->FileView(), Qt::Key_F2);
        QLineEdit *editor = page->FileLabelEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromLatin1(c.typed));
        QString said;
        if (c.refusal)
            Answer(said, QMessageBox::Cancel);
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
        const QString volume = QString::fromLatin1(c.dir).section(u':', 0, 0);
        EXPECT_TRUE(OnServer(volume, QString::fromLatin1(c.expected)));
        if (c.refusal) {
            EXPECT_TRUE(said.startsWith(QLatin1String(c.refusal))) << said.toStdString();
        }
    }
}

// Insert in the tree makes a folder under the selected one, named as the volume names new
// folders, selects it and opens its label; what is typed then names it.
TEST_F(DiskManCommandsTest, InsertInTheTreeMakesAFolderAndOpensItsName)
{
    const struct
    {
        const char *dir, *made, *typed, *expected;
    } cases[] = {
        {"SYS:PUBLIC", "PUBLIC/New Folder", "Reports", "PUBLIC/Reports"},
        {"SYS:PUBLIC", "PUBLIC/New Folder", "", "PUBLIC/New Folder"},
        {"SYS:PUBLIC", "PUBLIC/New Folder(1)", "", "PUBLIC/New Folder(1)"},
        {"DOSV:WORK", "WORK/NEWDIR", "plans", "WORK/PLANS"},
    };
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.made);
        GoTo(c.dir);
        page->DiskView().setFocus();
        QTest::keyClick(&page->DiskView(), Qt::Key_Insert);
        const QString volume = QString::fromLatin1(c.dir).section(u':', 0, 0);
        EXPECT_TRUE(OnServer(volume, QString::fromLatin1(c.made)));
        QLineEdit *editor = page->DirLabelEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.made).section(u'/', -1));
        editor->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
        EXPECT_TRUE(OnServer(volume, QString::fromLatin1(c.expected)));
        QString path = QString::fromLatin1(c.expected);
        path.replace(u'/', u'\\');
        EXPECT_EQ(nw::OemToAnsiStr(page->GetCurrentDir()), QString(volume + u':' + path));
    }
}

// Mount asks for the name in "Mounting volume" (a trailing colon is taken), Dismount names the
// selected volume with its colon; the server's refusal is shown and changes nothing.
TEST_F(DiskManCommandsTest, MountAndDismountThroughThePagesMenu)
{
    std::vector<QString> errors;
    ScopedSet display{SetExceptionDisplay, ExceptionDisplay([&](const std::exception &e) {
                          errors.push_back(e.what());
                      })};
    Opened();
    ASSERT_TRUE(Command("mnu_VolMount").isEnabled());
    OnNextModal([](QWidget &W) {
        auto *dialog = qobject_cast<TMountVolDlg *>(&W);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Mounting volume");
        QWidget *focus = dialog->focusWidget();
        EXPECT_TRUE(focus == &dialog->VolCombo() || focus == dialog->VolCombo().lineEdit());
        dialog->VolCombo().setEditText(QStringLiteral("arch:"));
        dialog->accept();
    });
    Command("mnu_VolMount").trigger();
    Settle();
    EXPECT_NE(page->DiskView().FindPath(QStringLiteral("ARCH:")), 0u);
    EXPECT_TRUE(errors.empty());

    GoTo("DATA:SHARED");
    QString asked;
    Answer(asked, QMessageBox::Yes);
    Command("mnu_VolDismount").trigger();
    Settle();
    EXPECT_EQ(asked, "Are you sure you want to dismount volume \"DATA:\" ?");
    EXPECT_EQ(page->DiskView().FindPath(QStringLiteral("DATA:")), 0u);

    GoTo("SYS:PUBLIC");
    Answer(asked, QMessageBox::Yes);
    Command("mnu_VolDismount").trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(page->DiskView().FindPath(QStringLiteral("SYS:PUBLIC")), 0u);

    // Declining asks and changes nothing.
    Answer(asked, QMessageBox::No);
    Command("mnu_VolDismount").trigger();
    EXPECT_EQ(errors.size(), 1u);
}

// What the commands' states follow: files selected, the kind of node, the server's version.
TEST_F(DiskManCommandsTest, CommandsFollowTheSelectionAndSayWhyNot)
{
    Opened();
    GoTo("SYS:");
    EXPECT_FALSE(Command("ARenameDir").isEnabled());
    EXPECT_FALSE(Command("ADeleteDir").isEnabled());
    EXPECT_FALSE(Command("ARenameDir").toolTip().isEmpty());
    EXPECT_TRUE(Command("ACreateDir").isEnabled());
    GoTo("SYS:PUBLIC");
    EXPECT_TRUE(Command("ARenameDir").isEnabled());
    Select({});
    page->UpdateCommands();
    EXPECT_FALSE(Command("ADeleteFile").isEnabled());
    EXPECT_EQ(Command("ADeleteFile").toolTip(), "Select a file in the list first");
    Select({"NOTES"});
    page->UpdateCommands();
    EXPECT_TRUE(Command("ADeleteFile").isEnabled());
    EXPECT_TRUE(Command("AViewFile").isEnabled());
    Select({"NOTES", "REPORT.TXT"});
    page->UpdateCommands();
    EXPECT_FALSE(Command("AViewFile").isEnabled());
    EXPECT_TRUE(Command("mm_Dosfat_c").isEnabled());
}

// The right button: the page's menu unless Ctrl is held, the reverse with the desktop's menus
// chosen in the options.
TEST_F(DiskManCommandsTest, RightClickOpensThePagesMenuAsTheOptionSays)
{
    const struct
    {
        bool explorerMenus, ctrl, pageMenu;
    } cases[] = {
        {false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
    const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"NOTES"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.explorerMenus * 2 + c.ctrl);
        page->Opener().SetOptionsSource([&] {
            TDiskManOpener::TOptions options;
            options.ExplorerMenus = c.explorerMenus;
            return options;
        });
        // The desktop's menu runs its own loop: it is seen and closed from inside it.
        bool desktopMenu = false;
        const auto closeDesktopMenu = [&] {
            QTimer::singleShot(0, page.get(), [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible() &&
                                                               menu != &page->FilePopup() &&
                                                               menu != &page->DirPopUp()) {
                        desktopMenu = true;
                        menu->close();
                    }
            });
        };
        closeDesktopMenu();
        page->FileViewRightClick(QPoint(5, 5), c.ctrl, false);
        EXPECT_EQ(page->FilePopup().isVisible(), c.pageMenu);
        EXPECT_EQ(desktopMenu, !c.pageMenu);
        if (c.pageMenu && !c.explorerMenus)
            testsupport::saveScreenshot(*page, {&page->FilePopup()},
                                        QStringLiteral("diskman-filepopup") + scale);
        page->FilePopup().hide();
        desktopMenu = false;
        closeDesktopMenu();
        page->DiskViewRightClick(QPoint(5, 5), c.ctrl, false);
        EXPECT_EQ(page->DirPopUp().isVisible(), c.pageMenu);
        EXPECT_EQ(desktopMenu, !c.pageMenu);
        if (c.pageMenu && !c.explorerMenus)
            testsupport::saveScreenshot(*page, {&page->DirPopUp()},
                                        QStringLiteral("diskman-dirpopup") + scale);
        page->DirPopUp().hide();
    }
}

// Ctrl+C and Ctrl+M on the list open the copy dialog for the selected files; the destination
// typed there receives them, and a move takes them away from where they were.
TEST_F(DiskManCommandsTest, CopyAndMoveKeysOfTheListCopyTheSelectedFiles)
{
    const struct
    {
        Qt::Key key;
        const char *title;
        bool move;
    } cases[] = {{Qt::Key_C, "Copy files...", false}, {Qt::Key_M, "Move files...", true}};
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        world.file("FS1", "SYS:PUBLIC\\NOTES", QByteArray(5, 'n'));
        world.file("FS1", "SYS:PUBLIC\\REPORT.TXT", QByteArray(2048, 'r'));
        const QString dest = QStringLiteral("DATA:SHARED\\%1").arg(c.move ? "MOVED" : "COPIED");
        world.dir("FS1", dest);
        GoTo("SYS:PUBLIC");
        page->StartListing();
        Settle();
        Select({"NOTES", "REPORT.TXT"});
        QString title;
        OnNextDialog<TFileCopyDlg>([&](TFileCopyDlg &Dialog) {
            title = Dialog.windowTitle();
            Dialog.EdDestPath().setEditText(dest);
            Dialog.OkBtn().click();
        });
        DialogRecorder shown;
        Press(page->FileView(), Qt::CTRL | c.key);
        Settle();
        EXPECT_EQ(title, QLatin1String(c.title));
        EXPECT_TRUE(shown.Shown.contains(c.move ? "Moving files..." : "Copying files..."));
        const QString folder = dest.mid(5).replace(u'\\', u'/');
        EXPECT_TRUE(OnServer("DATA", folder + "/NOTES"));
        EXPECT_TRUE(OnServer("DATA", folder + "/REPORT.TXT"));
        EXPECT_EQ(OnServer("SYS", "PUBLIC/NOTES"), !c.move);
        EXPECT_EQ(OnServer("SYS", "PUBLIC/REPORT.TXT"), !c.move);
        EXPECT_TRUE(OnServer("SYS", "PUBLIC/LOGIN.EXE"));
    }
}

// Ctrl+C and Ctrl+M on the tree copy or move the selected folder with what it holds into the
// folder typed; a move leaves nothing behind.
TEST_F(DiskManCommandsTest, CopyAndMoveKeysOfTheTreeTakeTheFolderWithItsFiles)
{
    const struct
    {
        Qt::Key key;
        const char *into;
        bool move;
    } cases[] = {{Qt::Key_C, "DATA:SHARED", false}, {Qt::Key_M, "DATA:", true}};
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.into);
        GoTo("SYS:PUBLIC\\DOCS");
        OnNextDialog<TFileCopyDlg>([&](TFileCopyDlg &Dialog) {
            Dialog.EdDestPath().setEditText(QString::fromLatin1(c.into));
            Dialog.OkBtn().click();
        });
        Press(page->DiskView(), Qt::CTRL | c.key);
        Settle();
        QString folder = QString::fromLatin1(c.into).section(u':', 1);
        folder = folder.isEmpty() ? QStringLiteral("DOCS") : folder + QStringLiteral("/DOCS");
        EXPECT_TRUE(OnServer("DATA", folder + QStringLiteral("/GUIDE.TXT")));
        EXPECT_EQ(OnServer("SYS", "PUBLIC/DOCS/GUIDE.TXT"), !c.move);
        EXPECT_EQ(OnServer("SYS", "PUBLIC/DOCS"), !c.move);
    }
}

// F6 on the list opens "Rename or move": one file under a new name in its own folder is
// renamed there, several files take the mask's names.
TEST_F(DiskManCommandsTest, RenameDialogRenamesOneFileOrSeveralByMask)
{
    const struct
    {
        const char *dir;
        QList<QByteArray> names;
        const char *typed;
        QStringList gone, made;
    } cases[] = {
        {"SYS:PUBLIC", {"NOTES"}, "MEMO", {"PUBLIC/NOTES"}, {"PUBLIC/MEMO"}},
        {"DATA:MANY",
         {"F1.TXT", "F2.TXT"},
         "*.BAK",
         {"MANY/F1.TXT", "MANY/F2.TXT"},
         {"MANY/F1.BAK", "MANY/F2.BAK", "MANY/F3.TXT"}},
    };
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        GoTo(c.dir);
        Select(c.names);
        OnNextDialog<TRenameDlg>([&](TRenameDlg &Dialog) {
            Dialog.EdPath().setEditText(QString::fromLatin1(c.typed));
            Dialog.OkBtn().click();
        });
        Press(page->FileView(), Qt::Key_F6);
        Settle();
        const QString volume = QString::fromLatin1(c.dir).section(u':', 0, 0);
        for (const QString &path : c.gone)
            EXPECT_FALSE(OnServer(volume, path)) << path.toStdString();
        for (const QString &path : c.made)
            EXPECT_TRUE(OnServer(volume, path)) << path.toStdString();
    }
}

// Purge from the tree's menu asks in its dialog, then the folder's deleted files are gone for
// good; Cancel keeps them.
TEST_F(DiskManCommandsTest, PurgeOfADirectoryRemovesItsDeletedFiles)
{
    DeleteOnServer("SYS:PUBLIC\\NOTES");
    DeleteOnServer("SYS:PUBLIC\\REPORT.TXT");
    ASSERT_EQ(world.deletedFiles("FS1", "SYS:PUBLIC").size(), 2);
    Opened();
    GoTo("SYS:PUBLIC");
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        OnNextDialog<TConfirmPurgeDlg>([accept](TConfirmPurgeDlg &Dialog) {
            if (accept)
                Dialog.accept();
            else
                Dialog.reject();
        });
        ASSERT_TRUE(Command("APurgeDir").isEnabled());
        Command("APurgeDir").trigger();
        Settle();
        EXPECT_EQ(world.deletedFiles("FS1", "SYS:PUBLIC").size(), accept ? 0 : 2);
    }
}

// "Set Files Attributes" sets what its boxes say on every file of the directory; "Apply
// Attributes in Subdirectories" gives the directory's own attributes to the folders below.
TEST_F(DiskManCommandsTest, AttributesOfADirectorysFilesAndSubdirectories)
{
    Opened();
    GoTo("SYS:PUBLIC");
    OnNextDialog<TSetFileAttrDlg>([](TSetFileAttrDlg &Dialog) {
        Dialog.AttrBoxes().Box(abHidden).setCheckState(Qt::Checked);
        Dialog.OkBtn().click();
    });
    Command("mm_SetFileAttr").trigger();
    Settle();
    for (const char *file : {"SYS:PUBLIC\\NOTES", "SYS:PUBLIC\\REPORT.TXT"})
        EXPECT_TRUE(AttributesOf(file) & nwc::FA_HIDDEN) << file;

    world.dir("FS1", "SYS:PUBLIC", {.attributes = nwc::FA_HIDDEN});
    QString asked;
    Answer(asked, QMessageBox::Yes);
    Command("sbt_SetAttrInSubDirs").trigger();
    EXPECT_EQ(asked, "Do you want to set same directory attributes\rfor all subdirectories ?");
    EXPECT_TRUE(AttributesOf("SYS:PUBLIC\\DOCS") & nwc::FA_HIDDEN);
}

// Ctrl+G asks where to go: the path typed is shown, Cancel leaves the page where it was.
TEST_F(DiskManCommandsTest, GoToTakesThePageToTheTypedPathAndCancelStays)
{
    const struct
    {
        const char *typed;
        bool accept;
        const char *shown;
    } cases[] = {{"DATA:SHARED", true, "DATA:SHARED"},
                 {"SYS:PUBLIC", false, "DATA:SHARED"},
                 {"..", true, "DATA:"}};
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        OnNextDialog<TGotoDirDlg>([&](TGotoDirDlg &Dialog) {
            Dialog.EdPath().setEditText(QString::fromLatin1(c.typed));
            if (c.accept)
                Dialog.accept();
            else
                Dialog.reject();
        });
        Press(page->FileView(), Qt::CTRL | Qt::Key_G);
        Settle();
        EXPECT_EQ(nw::OemToAnsiStr(page->GetCurrentDir()), QLatin1String(c.shown));
    }
}

// Each item of the Properties submenus of Directory and File opens its dialog, for the
// directory or the selected file.
TEST_F(DiskManCommandsTest, PropertiesSubmenusReachTheSheetsDialogs)
{
    const struct
    {
        const char *menu, *item, *dialog, *title;
    } cases[] = {
        {"mm_DirProperties", "mm_DirCreation", "filemgr::TChangeDateDlg", nullptr},
        {"mm_DirProperties", "mm_DirArchived", "filemgr::TChangeDateDlg", nullptr},
        {"mm_DirProperties", "mm_DirOwner", "filemgr::TGetOwnerDlg", nullptr},
        {"mm_DirProperties", "mm_DirMaxSpace", "filemgr::TMaxDirSizeDlg", nullptr},
        {"mm_FileProperties", "mm_FileCreation", "filemgr::TChangeDateDlg", nullptr},
        {"mm_FileProperties", "mm_FileAccess", "filemgr::TChangeDateDlg", nullptr},
        {"mm_FileProperties", "mm_FileArchived", "filemgr::TChangeDateDlg", nullptr},
        {"mm_FileProperties", "mm_FileOwner", "filemgr::TGetOwnerDlg", "Change the owner"},
    };
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"NOTES"});
    page->UpdateCommands();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        auto *menu = page->PageMenu()->findChild<QMenu *>(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr);
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String(c.item))
                item = a;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << item->toolTip().toStdString();
        QString shown, title;
        OnNextModal([&](QWidget &W) {
            shown = QString::fromLatin1(W.metaObject()->className());
            title = W.windowTitle();
            if (auto *dialog = qobject_cast<QDialog *>(&W))
                dialog->reject();
            else
                W.close();
        });
        item->trigger();
        EXPECT_EQ(shown, QLatin1String(c.dialog));
        if (c.title) {
            EXPECT_EQ(title, QLatin1String(c.title));
        }
    }
}

// Add trustee, from the menu for the directory and from the list's key for the file, opens the
// add-trustee dialog; who is picked there becomes a trustee of that directory or file.
TEST_F(DiskManCommandsTest, AddTrusteeMakesThePickedObjectATrustee)
{
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"NOTES"});
    page->UpdateCommands();
    OnNextDialog<TAddRightDlg>([](TAddRightDlg &Dialog) { Dialog.reject(); });
    Command("mm_AddDirTrustee").trigger();
    EXPECT_EQ(page->ActiveSheet(), TDiskManForm::RightSheet);

    const struct
    {
        const char *path;
        std::function<void()> touch;
    } cases[] = {
        {"SYS:PUBLIC", [&] { Command("mm_AddDirTrustee").trigger(); }},
        {"SYS:PUBLIC\\NOTES", [&] { Press(page->FileView(), Qt::CTRL | Qt::Key_Insert); }},
    };
    page->Trustees().SetTrusteePicker(
        [](const QString &, nwc::ConnRef, QList<QByteArray> &Names, std::uint16_t &Rights) {
            Names = {"CN=ADMIN.O=ORVEK"};
            Rights = nwc::TR_READ | nwc::TR_FILE_SCAN;
            return true;
        });
    const nwc::ObjectId admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Select({"NOTES"});
        c.touch();
        Settle();
        std::uint16_t rights = 0;
        for (const lab::server::fs::Trustee &t : world.trustees("FS1", QString::fromLatin1(c.path)))
            if (t.object == admin)
                rights = t.rights;
        EXPECT_EQ(rights, nwc::TR_READ | nwc::TR_FILE_SCAN);
    }
}

// The Erased menu works on the Deleted files sheet: Salvage brings the selected file back,
// Purge All frees the rest after its question.
TEST_F(DiskManCommandsTest, ErasedMenuSalvagesAndPurgesTheFoldersDeletedFiles)
{
    DeleteOnServer("SYS:PUBLIC\\NOTES");
    DeleteOnServer("SYS:PUBLIC\\REPORT.TXT");
    Opened();
    GoTo("SYS:PUBLIC");
    page->ShowPropertiesPanel(true);
    page->SetActiveSheet(TDiskManForm::SalvageSheet);
    TErasedFilesForm &sheet = page->ErasedFiles();
    ASSERT_TRUE(ServeHandOversUntil(
        [&] { return !sheet.View().IsScanning() && sheet.View().GetItemCount() == 2; }, 30s));
    int notes = -1;
    for (int row = 0; row < sheet.View().GetItemCount(); ++row)
        if (sheet.View().GetEntry(row).Name == "NOTES")
            notes = row;
    ASSERT_GE(notes, 0);
    sheet.ListWidget().selectionModel()->select(sheet.ListWidget().model()->index(notes, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    QApplication::processEvents();
    page->UpdateCommands();
    ASSERT_TRUE(Command("mm_Salvage").isEnabled()) << Command("mm_Salvage").toolTip().toStdString();
    Command("mm_Salvage").trigger();
    EXPECT_TRUE(OnServer("SYS", "PUBLIC/NOTES"));
    EXPECT_EQ(world.deletedFiles("FS1", "SYS:PUBLIC").size(), 1);

    ASSERT_TRUE(ServeHandOversUntil(
        [&] { return !sheet.View().IsScanning() && sheet.View().GetItemCount() == 1; }, 30s));
    page->UpdateCommands();
    ASSERT_TRUE(Command("mm_PurgeAll").isEnabled());
    Command("mm_PurgeAll").trigger();
    EXPECT_TRUE(world.deletedFiles("FS1", "SYS:PUBLIC").isEmpty());
    EXPECT_FALSE(OnServer("SYS", "PUBLIC/REPORT.TXT"));
}

// The menu key and Shift+F10 open the page's pop-up menus of the list and the tree, for the
// item the keys stand on, as the right button does; the keyboard reaches every command there.
TEST_F(DiskManCommandsTest, MenuKeyOpensThePopUpMenusFromTheKeyboard)
{
    const QKeyCombination keys[] = {QKeyCombination(Qt::Key_Menu), Qt::SHIFT | Qt::Key_F10};
    Opened();
    GoTo("SYS:PUBLIC");
    Select({"NOTES"});
    for (const QKeyCombination key : keys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        Press(page->FileView(), key);
        EXPECT_TRUE(page->FilePopup().isVisible());
        page->FilePopup().hide();
        Press(page->DiskView(), key);
        EXPECT_TRUE(page->DirPopUp().isVisible());
        page->DirPopUp().hide();
    }
}

// The console focuses a page when it comes on view: the focus goes on to the tree, so that the
// page's keys work at once (Ctrl+G here).
TEST_F(DiskManCommandsTest, TheFocusGivenToThePageGoesToTheTree)
{
    Opened();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), &page->DiskView());
    bool asked = false;
    OnNextDialog<TGotoDirDlg>([&](TGotoDirDlg &Dialog) {
        asked = true;
        Dialog.reject();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(asked);
}

// A name's label closed by Return or Escape hands the keyboard back to its list or tree, so that
// the user's next keys go on there.
TEST_F(DiskManCommandsTest, ClosingALabelGivesTheKeysBackToItsView)
{
    const struct
    {
        bool tree;
        Qt::Key close;
    } cases[] = {{false, Qt::Key_Return},
                 {false, Qt::Key_Escape},
                 {true, Qt::Key_Return},
                 {true, Qt::Key_Escape}};
    Opened();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tree * 2 + (c.close == Qt::Key_Escape));
        GoTo("SYS:PUBLIC");
        Select({"NOTES"});
        QWidget &view = c.tree ? static_cast<QWidget &>(page->DiskView())
                               : static_cast<QWidget &>(page->FileView());
        Press(view, c.tree ? QKeyCombination(Qt::Key_Insert) : QKeyCombination(Qt::Key_F2));
        QLineEdit *editor = c.tree ? page->DirLabelEditor() : page->FileLabelEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, c.close);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), &view);
    }
}

// A key of the list's or the tree's own commands is theirs while they have the focus, also when
// the window around the page gives the same key a command of its own (Ctrl+M sends a message in
// the console's window).
TEST_F(DiskManCommandsTest, TheViewsKeysWinOverTheWindowsWhileTheyHaveTheFocus)
{
    const struct
    {
        bool tree;
        const char *title;
    } cases[] = {{false, "Move files..."}, {true, "Move directories..."}};
    Opened();
    QAction windowCommand(QStringLiteral("Send message to..."));
    windowCommand.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    int windowCommandRan = 0;
    QObject::connect(&windowCommand, &QAction::triggered, [&] { ++windowCommandRan; });
    page->addAction(&windowCommand);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        GoTo("SYS:PUBLIC\\DOCS");
        Select({"GUIDE.TXT"});
        QString title;
        OnNextDialog<TFileCopyDlg>([&](TFileCopyDlg &Dialog) {
            title = Dialog.windowTitle();
            Dialog.reject();
        });
        Press(c.tree ? static_cast<QWidget &>(page->DiskView())
                     : static_cast<QWidget &>(page->FileView()),
              Qt::CTRL | Qt::Key_M);
        EXPECT_EQ(title, QLatin1String(c.title));
        if (title.isEmpty()) {
            // Nothing opened: the watcher for the dialog goes with a dialog of its own.
            QDialog stand;
            QTimer::singleShot(0, &stand, [&] { stand.reject(); });
            stand.exec();
        }
    }
    EXPECT_EQ(windowCommandRan, 0);
    page->removeAction(&windowCommand);
}

// Purge with a file selected frees that file only; Salvage All brings every file back, with
// nothing selected and without asking.
TEST_F(DiskManCommandsTest, ErasedMenuPurgesTheSelectedAndSalvagesAll)
{
    const struct
    {
        const char *command;
        bool selectNotes;
        int left;
        bool notesBack, reportBack;
    } cases[] = {{"mm_Purge", true, 1, false, false}, {"mm_SalvageAll", false, 0, true, true}};
    Opened();
    GoTo("SYS:PUBLIC");
    page->ShowPropertiesPanel(true);
    page->SetActiveSheet(TDiskManForm::SalvageSheet);
    TErasedFilesForm &sheet = page->ErasedFiles();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        world.file("FS1", "SYS:PUBLIC\\NOTES", QByteArray(5, 'n'));
        world.file("FS1", "SYS:PUBLIC\\REPORT.TXT", QByteArray(2048, 'r'));
        for (const lab::server::fs::DeletedFile &f : world.deletedFiles("FS1", "SYS:PUBLIC"))
            world.build([&](lab::network::Builder &b) {
                lab::server::fs::purgeDeletedFile(b.db(), b.locate("FS1", "SYS:").volume, f.key);
            });
        DeleteOnServer("SYS:PUBLIC\\NOTES");
        DeleteOnServer("SYS:PUBLIC\\REPORT.TXT");
        sheet.ShowDirectory(page->GetCurrentDir());
        ASSERT_TRUE(ServeHandOversUntil(
            [&] { return !sheet.View().IsScanning() && sheet.View().GetItemCount() == 2; }, 30s));
        sheet.ListWidget().clearSelection();
        for (int row = 0; row < sheet.View().GetItemCount(); ++row)
            if (c.selectNotes && sheet.View().GetEntry(row).Name == "NOTES")
                sheet.ListWidget().selectionModel()->select(
                    sheet.ListWidget().model()->index(row, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::processEvents();
        page->UpdateCommands();
        ASSERT_TRUE(Command(c.command).isEnabled());
        Command(c.command).trigger();
        EXPECT_EQ(world.deletedFiles("FS1", "SYS:PUBLIC").size(), c.left);
        EXPECT_EQ(OnServer("SYS", "PUBLIC/NOTES"), c.notesBack);
        EXPECT_EQ(OnServer("SYS", "PUBLIC/REPORT.TXT"), c.reportBack);
    }
}

} // namespace
} // namespace filemgr::testing
