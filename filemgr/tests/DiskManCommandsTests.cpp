// The disk manager's commands driven as the user drives them (keys on the list and the tree,
// the page's menu, the pop-up menus), each checked by what the server holds afterwards.

#include "filemgr/DiskManOpen.h"
#include "filemgr/tests/DiskManPageWorld.h"
#include "filemgr/uMountVolDlg.h"
#include "filemgr/uProgressDlg.h"
#include "nw/UConn.h"
#include "nw/uVol.h"
#include "nw/widgets/ComboBox98.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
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

} // namespace
} // namespace filemgr::testing
