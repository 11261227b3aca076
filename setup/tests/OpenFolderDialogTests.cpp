// The folder browse dialog driven by keys as a user drives it: Tab through its controls, type a
// path, Enter to confirm, Escape to cancel, Alt+M for a new folder; and its pictures.

#include "setup/widgets/OpenFolderDialog.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFileSystemModel>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeView>
#include <gtest/gtest.h>
#include <memory>

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace setup;

class OpenFolderDialogTest : public ::testing::Test
{
protected:
    QTemporaryDir temp;
    QString root = QDir::cleanPath(temp.path());
    TOpenFolderDialog settings;
    std::unique_ptr<TOFDBrowser> browser;

    QString At(const QString &relative) const { return root + u'/' + relative; }

    // The browser opened on folder, shown and active, as Execute shows it.
    TOFDBrowser &Open(const QString &folder)
    {
        settings.SelectedFolder = folder;
        browser = std::make_unique<TOFDBrowser>(settings);
        browser->show();
        Activate();
        return *browser;
    }
    // The browser made the active window again (the offscreen platform activates nothing
    // after a modal window closes).
    void Activate()
    {
        QApplication::setActiveWindow(browser.get());
        browser->activateWindow();
        EXPECT_TRUE(testsupport::waitUntil([&] { return browser->isActiveWindow(); },
                                           "the browser is active"));
    }

    // The widget keys go to: the focused one, else the active window (the offscreen platform
    // leaves no focus behind a closed modal window).
    static QWidget *Focused()
    {
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused : QApplication::activeWindow();
    }
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Focused(), Qt::Key(key), modifiers);
    }
    // Tab to the path edit, clear it, and type text there.
    void Type(const QString &text)
    {
        browser->PathEdit()->setFocus();
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Backspace);
        QTest::keyClicks(Focused(), text);
    }
    // Alt+M, the create button's letter: the button shows itself pressed a moment and then
    // clicks, as it does for a user.
    static void PressCreate(TOFDBrowser &shown)
    {
        bool clicked = false;
        const QMetaObject::Connection done = QObject::connect(
            shown.CreateButton(), &QPushButton::clicked, [&clicked] { clicked = true; });
        QWidget *focused = shown.focusWidget();
        QTest::keyClick(focused ? focused : &shown, Qt::Key_M, Qt::AltModifier);
        EXPECT_TRUE(testsupport::waitUntil([&] { return clicked; }, "the create button's click"));
        QObject::disconnect(done);
    }
    QString TreePath() const
    {
        auto *model = static_cast<QFileSystemModel *>(browser->Tree()->model());
        return QDir::cleanPath(model->filePath(browser->Tree()->currentIndex()));
    }
    bool Open() const { return browser->isVisible(); }
};

TEST_F(OpenFolderDialogTest, TabGoesFromTheTreeThroughThePathToTheButtons)
{
    Open(root);
    ASSERT_EQ(Focused(), browser->Tree());
    const QList<QWidget *> order{browser->PathEdit(), browser->CreateButton(), browser->OkButton()};
    for (QWidget *next : order) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(Focused(), next) << next->objectName().toStdString();
    }
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(),
              browser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), browser->Tree());
}

// Where the browser opens: the nearest existing folder of the one it is given, written without
// a trailing separator, the root as "/".
TEST_F(OpenFolderDialogTest, OpensOnTheNearestExistingFolder)
{
    ASSERT_TRUE(QDir().mkpath(At("there")));
    const struct
    {
        QString given, selected;
    } cases[] = {
        {At("there"), At("there")},
        {At("there/"), At("there")},
        {At("there/not/yet"), At("there")},
        {At("gone"), root},
        {"/", "/"},
        {"//", "/"},
    };
    for (const auto &c : cases) {
        Open(c.given);
        EXPECT_EQ(TreePath(), c.selected) << c.given.toStdString();
        EXPECT_EQ(browser->PathEdit()->text(), c.selected) << c.given.toStdString();
        EXPECT_FALSE(QFileInfo::exists(At("there/not"))) << "opening made nothing";
    }
}

TEST_F(OpenFolderDialogTest, EnterOnATypedNewPathMakesAndAnswersIt)
{
    Open(root);
    Type(At("new/app"));
    EXPECT_EQ(TreePath(), root) << "the tree follows the typed path as far as it exists";
    EXPECT_TRUE(browser->NoteLabel()->isVisible());
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(browser->result(), QDialog::Accepted);
    EXPECT_EQ(browser->Chosen(), At("new/app"));
    EXPECT_TRUE(QFileInfo(At("new/app")).isDir());
}

// A cleared path stands for the tree's selection: confirming it answers the selected folder
// rather than failing to make a folder without a name.
TEST_F(OpenFolderDialogTest, EnterOnAClearedPathAnswersTheSelection)
{
    ASSERT_TRUE(QDir().mkpath(At("there")));
    Open(At("there"));
    Type("");
    EXPECT_TRUE(browser->OkButton()->isEnabled());
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(browser->Chosen(), At("there"));
}

// Texts that cannot be a folder keep the browser open with the reason, OK and the create
// button out of reach, and nothing made.
TEST_F(OpenFolderDialogTest, APathThatCannotBeAFolderIsRefused)
{
    QFile file(At("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &text : {QStringLiteral("relative/app"), At("file"), At("file/below")}) {
        Open(root);
        Type(text);
        EXPECT_FALSE(browser->OkButton()->isEnabled()) << text.toStdString();
        EXPECT_FALSE(browser->CreateButton()->isVisible()) << text.toStdString();
        EXPECT_FALSE(browser->NoteLabel()->text().isEmpty()) << text.toStdString();
        Key(Qt::Key_Return);
        EXPECT_TRUE(Open()) << text.toStdString();
        EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList())
            << text.toStdString();
    }
}

TEST_F(OpenFolderDialogTest, AltMOnATypedNewPathMakesItWithoutAQuestion)
{
    Open(root);
    Type(At("made/here"));
    PressCreate(*browser);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no name was asked for";
    EXPECT_TRUE(Open());
    EXPECT_TRUE(QFileInfo(At("made/here")).isDir());
    EXPECT_EQ(TreePath(), At("made/here"));
    EXPECT_EQ(browser->PathEdit()->text(), At("made/here"));
    EXPECT_EQ(browser->MadeFolders(), (QStringList{At("made"), At("made/here")}));

    // Escape: a cancelled browse takes back the folders it made.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(QFileInfo::exists(At("made")));
    EXPECT_TRUE(QFileInfo(root).isDir());
}

// On an existing folder the create button asks for a name; Escape there makes nothing and keeps
// the browser open, a name makes the folder below the selection.
TEST_F(OpenFolderDialogTest, AltMOnAFolderAsksForTheName)
{
    const struct
    {
        const char *typed; // empty: Escape on the question
        const char *made;
    } cases[] = {
        {"", nullptr},
        {"Sub", "Sub"},
        {"  Two words  ", "Two words"},
    };
    for (const auto &c : cases) {
        Open(root);
        bool asked = false;
        testsupport::whenReady(
            [] { return qobject_cast<QInputDialog *>(QApplication::activeModalWidget()); },
            [&] {
                asked = true;
                auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
                EXPECT_EQ(prompt->labelText(), NewFolderQuestionText());
                auto *name = prompt->findChild<QLineEdit *>();
                if (*c.typed == 0) {
                    QTest::keyClick(name, Qt::Key_Escape);
                    return;
                }
                QTest::keyClicks(name, c.typed);
                QTest::keyClick(name, Qt::Key_Return);
            },
            "the name question");
        browser->CreateButton()->setFocus();
        PressCreate(*browser);
        EXPECT_TRUE(asked);
        Activate();
        EXPECT_TRUE(Open()) << c.typed;
        if (!c.made) {
            EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
            EXPECT_EQ(TreePath(), root);
            continue;
        }
        EXPECT_TRUE(QFileInfo(At(c.made)).isDir()) << c.made;
        EXPECT_EQ(TreePath(), At(c.made));
        // Enter keeps it.
        Key(Qt::Key_Return);
        EXPECT_EQ(browser->Chosen(), At(c.made));
        EXPECT_TRUE(QFileInfo(At(c.made)).isDir()) << c.made;
    }
}

TEST_F(OpenFolderDialogTest, AFolderRefusedByTheOwnerIsNotMade)
{
    settings.OnCreateFolder = [](QObject *, bool &allow) { allow = false; };
    Open(root);
    Type(At("refused"));
    PressCreate(*browser);
    EXPECT_FALSE(QFileInfo::exists(At("refused")));
    EXPECT_TRUE(Open());
}

// The change-disk window's browser: no path edit and no create button; Enter answers the
// selected folder.
TEST_F(OpenFolderDialogTest, WithoutPathAndButtonTheSelectionIsTheAnswer)
{
    ASSERT_TRUE(QDir().mkpath(At("disk2")));
    settings.ShowPathEdit = false;
    settings.ShowCreateButton = false;
    Open(At("disk2/missing"));
    EXPECT_EQ(browser->PathEdit(), nullptr);
    EXPECT_EQ(browser->CreateButton(), nullptr);
    EXPECT_EQ(TreePath(), At("disk2"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(Open());
    EXPECT_EQ(browser->Chosen(), At("disk2"));
}

// Execute shows the browser modally over the active window and answers through
// SelectedFolder; a cancelled Execute keeps the folder it was given and the disk as it was.
TEST_F(OpenFolderDialogTest, ExecuteAnswersTheConfirmedFolder)
{
    const struct
    {
        bool confirm;
    } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        settings.SelectedFolder = root;
        testsupport::whenReady(
            [] { return qobject_cast<TOFDBrowser *>(QApplication::activeModalWidget()); },
            [&] {
                auto *shown = qobject_cast<TOFDBrowser *>(QApplication::activeModalWidget());
                shown->PathEdit()->setFocus();
                QTest::keyClicks(shown->PathEdit(), "/typed");
                QTest::keyClick(shown->PathEdit(), c.confirm ? Qt::Key_Return : Qt::Key_Escape);
            },
            "the browser");
        // The path edit holds the root's path; typing appends below it.
        EXPECT_EQ(settings.Execute(), c.confirm);
        EXPECT_EQ(settings.SelectedFolder, c.confirm ? At("typed") : root);
        EXPECT_EQ(QFileInfo(At("typed")).isDir(), c.confirm);
        QDir(At("typed")).removeRecursively();
    }
}

TEST_F(OpenFolderDialogTest, Pictures)
{
    for (const char *name : {"Programs", "Projects", "Backups"})
        ASSERT_TRUE(QDir().mkpath(At(name)));
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? "@200" : "";
    Open(At("Programs"));
    // The tree lists a folder's sub-folders as they are read, a moment after it opens.
    auto *model = static_cast<QFileSystemModel *>(browser->Tree()->model());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return model->rowCount(model->index(root)) == 3 &&
                   model->rowCount(model->index("/")) > 2;
        },
        "the folders listed"));
    Type(At("Programs/Nodewarden"));
    const QString shot = testsupport::saveScreenshot(*browser, "fb-browse" + suffix);
    EXPECT_EQ(QImage(shot).size(), browser->size() * (doubled ? 2 : 1));
    Type("Programs");
    EXPECT_FALSE(testsupport::saveScreenshot(*browser, "fb-relative" + suffix).isEmpty());
    // The name question over the browser.
    Type(At("Projects"));
    testsupport::whenReady(
        [] { return qobject_cast<QInputDialog *>(QApplication::activeModalWidget()); },
        [&] {
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            auto *name = prompt->findChild<QLineEdit *>();
            QTest::keyClicks(name, "Nodewarden");
            EXPECT_FALSE(testsupport::saveScreenshot(*prompt, "fb-name" + suffix).isEmpty());
            QTest::keyClick(name, Qt::Key_Escape);
        },
        "the name question");
    PressCreate(*browser);
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
