// The server page's search-path and configuration-file sub-pages on lab worlds: FS1 (5.0) with
// the one-shot agent and the files of its SYS volume and DOS partition.

#include "ServerWorld.h"
#include "console/FFileEditPage.h"
#include "console/FSearchPathForm.h"
#include "console/SearchPathRules.h"
#include "lab/server/ServerConsole.h"
#include "nw/uVol.h"
#include "nw/widgets/NWPathComboBox.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

using namespace console;
using namespace console::testing;

namespace {

class ServerFilesPagesTest : public ServerWorldTest
{
protected:
    ServerFilesPagesTest()
    {
        fs1 = Server("FS1", 5, 0);
        RunStdAgent("FS1");
        world
            .file("FS1", "SYS:SYSTEM\\AUTOEXEC.NCF",
                  "MOUNT ALL\r\nSEARCH ADD SYS:APPS\\\r\nSEARCH ADD SYS:APPS\\OLD\\\r\n")
            .dir("FS1", "SYS:APPS")
            .dir("FS1", "SYS:TOOLS")
            .file("FS1", "SYS:SYSTEM\\MAINT.NCF", "DISABLE LOGIN\r\n")
            .searchPath("FS1", lab::server::console::VolumePathKind, "SYS:APPS\\")
            .searchPath("FS1", lab::server::console::VolumePathKind, "SYS:APPS\\OLD\\")
            .searchPath("FS1", lab::server::console::DosPathKind, "C:\\NWSERVER")
            .dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", "LOAD IDEATA\r\n");
    }

    QStringList Rows(const TSearchPathForm &form)
    {
        QStringList rows;
        for (int i = 0; i < form.PathView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = form.PathView->topLevelItem(i);
            rows.append(row->text(0) + u' ' + row->text(1) + u' ' + row->text(2));
        }
        return rows;
    }
    QStringList ServerPaths()
    {
        QStringList paths;
        for (const auto &p : world.searchPaths("FS1"))
            paths.append(p.path);
        return paths;
    }
    QString Autoexec()
    {
        return QString::fromLatin1(VolumeFile("FS1", "SYS", "SYSTEM/AUTOEXEC.NCF"));
    }

    using TStep = std::function<void(TAddSearchPathDlg &)>;
    // Answers the add dialog's showings in turn, one step each; the form owns the answerer.
    static void AnswerAdd(QWidget &Form, std::vector<TStep> Steps)
    {
        auto *timer = new QTimer(&Form);
        auto next = std::make_shared<std::size_t>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, next, Steps] {
            auto *d = qobject_cast<TAddSearchPathDlg *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            Steps.at((*next)++)(*d); // a step closes the dialog at once
            if (*next == Steps.size())
                timer->stop();
        });
        timer->start(0);
    }
    static TStep Ok(const QString &Path, bool Autoexec)
    {
        return [Path, Autoexec](TAddSearchPathDlg &d) {
            d.PathBox->setCurrentText(Path);
            d.cb_AddToAutoexec->setChecked(Autoexec);
            d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        };
    }
    static TStep Cancel()
    {
        return [](TAddSearchPathDlg &d) { d.reject(); };
    }

    nwc::ConnRef fs1 = 0;
};

} // namespace

TEST(SearchPathRulesTest, Paths)
{
    struct Case
    {
        QString typed;
        QString sent;
        TSearchPathCheck check;
    };
    const QString longPath = QStringLiteral("SYS:") + QString(84, u'A');
    const Case cases[] = {
        {QStringLiteral("SYS:APPS"), QStringLiteral("SYS:APPS\\"), TSearchPathCheck::Ok},
        {QStringLiteral("APPS"), QStringLiteral("APPS\\"), TSearchPathCheck::NoVolume},
        {QStringLiteral(":APPS"), QStringLiteral(":APPS\\"), TSearchPathCheck::NoVolume},
        {QStringLiteral("C:\\NWSERVER"), QStringLiteral("C:\\NWSERVER\\"), TSearchPathCheck::Ok},
        {QStringLiteral("X"), QStringLiteral("X\\"), TSearchPathCheck::NoVolume},
        // Refused whole: the server would search the first 80 characters' directory, while
        // AUTOEXEC.NCF would name the whole path.
        {longPath, longPath + u'\\', TSearchPathCheck::TooLong},
        {QStringLiteral("SYS:") + QString(75, u'A'),
         QStringLiteral("SYS:") + QString(75, u'A') + u'\\', TSearchPathCheck::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(WithTrailingBackslash(c.typed), c.sent);
        EXPECT_EQ(CheckSearchPath(c.sent), c.check);
    }
    EXPECT_EQ(WithTrailingBackslash(QString()), QString());
}

TEST_F(ServerFilesPagesTest, ListsTheServersSearchPath)
{
    TSearchPathForm form;
    form.FillSearchPaths(fs1);
    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("1 Server Path SYS:SYSTEM"),
                                       QStringLiteral("2 Server Path SYS:APPS\\"),
                                       QStringLiteral("3 Server Path SYS:APPS\\OLD\\"),
                                       QStringLiteral("4 DOS Path C:\\NWSERVER")}));
    EXPECT_FALSE(form.tb_DelPath->isEnabled());
    form.PathView->setCurrentItem(form.PathView->topLevelItem(1));
    EXPECT_TRUE(form.tb_DelPath->isEnabled());
}

TEST_F(ServerFilesPagesTest, AddsAndMirrorsInAutoexec)
{
    TSearchPathForm form;
    form.FillSearchPaths(fs1);
    AnswerAdd(form, {Ok(QStringLiteral("SYS:TOOLS"), true)});
    form.AddPath();
    // The server keeps the path without its closing backslash; AUTOEXEC.NCF gets the text as
    // the dialog gave it.
    EXPECT_EQ(ServerPaths().last(), QStringLiteral("SYS:TOOLS"));
    EXPECT_EQ(Rows(form).last(), QStringLiteral("5 Server Path SYS:TOOLS"));
    EXPECT_TRUE(Autoexec().contains(QStringLiteral("SEARCH ADD SYS:TOOLS\\\r\n")));
    EXPECT_TRUE(messages.empty());
}

// The line added with a path goes with it, though the server lists the path without the
// backslash the line carries.
TEST_F(ServerFilesPagesTest, DeleteTakesTheLineItsAddMade)
{
    TSearchPathForm form;
    form.FillSearchPaths(fs1);
    AnswerAdd(form, {Ok(QStringLiteral("SYS:TOOLS"), true)});
    form.AddPath();
    ASSERT_TRUE(Autoexec().contains(QStringLiteral("SEARCH ADD SYS:TOOLS\\")));
    form.PathView->setCurrentItem(form.PathView->topLevelItem(4));
    nw::ScopedSet yes{platform::setMessageHandler,
                      [](platform::MessageKind, const QString &, platform::MessageButtons) {
                          return platform::MessageAnswer::Yes;
                      }};
    form.DeleteSelectedPath();
    EXPECT_FALSE(ServerPaths().contains(QStringLiteral("SYS:TOOLS")));
    EXPECT_FALSE(Autoexec().contains(QStringLiteral("SYS:TOOLS")));
}

// A path longer than the server keeps is refused before anything changes; the dialog comes
// again, and Cancel leaves both the server and AUTOEXEC.NCF as they were.
TEST_F(ServerFilesPagesTest, RefusesAPathTheServerWouldCut)
{
    TSearchPathForm form;
    form.FillSearchPaths(fs1);
    const QStringList before = ServerPaths();
    const QString autoexec = Autoexec();
    AnswerAdd(form, {Ok(QStringLiteral("SYS:") + QString(81, u'L'), true), Cancel()});
    form.AddPath();
    EXPECT_EQ(ServerPaths(), before);
    EXPECT_EQ(Autoexec(), autoexec);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, platform::MessageKind::Warning);
}

// Deleting row 2 renumbers the rest and takes its own AUTOEXEC.NCF line only, not the line of
// the longer path below it that stays on the server.
TEST_F(ServerFilesPagesTest, DeleteTakesItsOwnLineOnly)
{
    TSearchPathForm form;
    form.FillSearchPaths(fs1);
    form.PathView->setCurrentItem(form.PathView->topLevelItem(1));
    nw::ScopedSet yes{platform::setMessageHandler,
                      [](platform::MessageKind, const QString &, platform::MessageButtons) {
                          return platform::MessageAnswer::Yes;
                      }};
    form.DeleteSelectedPath();
    EXPECT_EQ(ServerPaths(),
              (QStringList{QStringLiteral("SYS:SYSTEM"), QStringLiteral("SYS:APPS\\OLD\\"),
                           QStringLiteral("C:\\NWSERVER")}));
    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("1 Server Path SYS:SYSTEM"),
                                       QStringLiteral("2 Server Path SYS:APPS\\OLD\\"),
                                       QStringLiteral("3 DOS Path C:\\NWSERVER")}));
    EXPECT_EQ(Autoexec(), QStringLiteral("MOUNT ALL\r\nSEARCH ADD SYS:APPS\\OLD\\\r\n"));
}

TEST_F(ServerFilesPagesTest, AgentAbsentListsNothingAndAddFails)
{
    world.lab().unloadAtConsole("FS1", "ZP5LIB.NLM");
    nw::ClearNCPExtensionCache();
    TSearchPathForm form;
    form.FillSearchPaths(fs1);
    EXPECT_EQ(form.PathView->topLevelItemCount(), 0);
    // The warning's OK (the recorder's answer) shows the dialog again.
    AnswerAdd(form, {Ok(QStringLiteral("SYS:TOOLS"), false), Cancel()});
    form.AddPath();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Can't add element to search path"));
}

// STARTUP.NCF of the DOS partition through the agent's copy: edited, saved back without a
// backup, the copy gone once another file is opened.
TEST_F(ServerFilesPagesTest, EditsADosPartitionFile)
{
    TFileEditForm form({[this] { return fs1; }, [] { return true; }, {}});
    ASSERT_TRUE(form.OpenServerFile(QStringLiteral("C:\\NWSERVER\\STARTUP.NCF"), fs1, true));
    EXPECT_FALSE(form.IsReadOnly());
    EXPECT_TRUE(form.ExecAct->isVisible() || !form.isVisible());
    const QString copy = form.CopyPath();
    form.Editor->moveCursor(QTextCursor::End);
    form.Editor->insertPlainText(QStringLiteral("LOAD IDEHD   "));
    EXPECT_TRUE(form.SaveBatchAct->isEnabled());
    ASSERT_TRUE(form.SaveFile());
    EXPECT_EQ(world.dosFileContents("FS1", "C:\\NWSERVER\\STARTUP.NCF"),
              QByteArray("LOAD IDEATA\r\nLOAD IDEHD"));
    EXPECT_FALSE(form.SaveBatchAct->isEnabled());
    ASSERT_TRUE(form.OpenServerFile(nw::PathToUNC(fs1, QStringLiteral("SYS:SYSTEM\\MAINT.NCF")),
                                    fs1, false));
    const QString copyFile = QString::fromLatin1(nw::GetNetWarePath(nw::PathToUNC(fs1, copy)));
    EXPECT_FALSE(VolumeFileExists("FS1", "SYS", copyFile.mid(4).replace(u'\\', u'/')));
    EXPECT_FALSE(VolumeFileExists("FS1", "SYS", "SYSTEM/MAINT.BAK"));
}

// A volume file keeps a .BAK; without the write right it is read-only and never saves.
TEST_F(ServerFilesPagesTest, SavesWithBackupAndHonoursRights)
{
    const QString maint = nw::PathToUNC(fs1, QStringLiteral("SYS:SYSTEM\\MAINT.NCF"));
    {
        TFileEditForm form({[this] { return fs1; }, {}, {}});
        ASSERT_TRUE(form.OpenServerFile(maint, fs1, false));
        form.Editor->moveCursor(QTextCursor::End);
        form.Editor->insertPlainText(QStringLiteral("BROADCAST \"down\""));
        ASSERT_TRUE(form.SaveFile());
        EXPECT_EQ(VolumeFile("FS1", "SYS", "SYSTEM/MAINT.BAK"), QByteArray("DISABLE LOGIN\r\n"));
        EXPECT_EQ(VolumeFile("FS1", "SYS", "SYSTEM/MAINT.NCF"),
                  QByteArray("DISABLE LOGIN\r\nBROADCAST \"down\""));
    }
    world.user("ORVEK", "CN=STAFF.O=ORVEK", "pw")
        .trustee("FS1", "SYS:SYSTEM", "CN=STAFF.O=ORVEK", nwc::TR_READ | nwc::TR_FILE_SCAN);
    const nwc::ConnRef staff = world.login("FS1", "CN=STAFF.O=ORVEK", "pw");
    TFileEditForm form({[staff] { return staff; }, {}, {}});
    ASSERT_TRUE(form.OpenServerFile(maint, fs1, false));
    EXPECT_TRUE(form.IsReadOnly());
    form.Editor->insertPlainText(QStringLiteral("x"));
    EXPECT_FALSE(form.SaveBatchAct->isEnabled());
    EXPECT_FALSE(form.SaveFile());
}

// A copy the agent cannot make is told, not left as a closed editor under the path.
TEST_F(ServerFilesPagesTest, TellsWhyAFileDoesNotOpen)
{
    world.lab().unloadAtConsole("FS1", "ZP5LIB.NLM");
    nw::ClearNCPExtensionCache();
    TFileEditForm form({[this] { return fs1; }, {}, {}});
    EXPECT_FALSE(form.OpenServerFile(QStringLiteral("C:\\CONFIG.SYS"), fs1, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Text.startsWith(QStringLiteral("Can't open selected file:\r")));
    EXPECT_FALSE(form.IsOpen());
}

// Find Next continues from the caret after a whole-text search; replace with a prompt takes
// Yes, No and Cancel in turn.
TEST_F(ServerFilesPagesTest, FindAndReplace)
{
    TFileEditForm form({[this] { return fs1; }, {}, {}});
    ASSERT_TRUE(form.OpenServerFile(nw::PathToUNC(fs1, QStringLiteral("SYS:SYSTEM\\MAINT.NCF")),
                                    fs1, false));
    form.Editor->setPlainText(QStringLiteral("a x b x c x d x"));
    TFileEditForm::TSearch search{QStringLiteral("x"), false, false, false, true};
    form.Editor->moveCursor(QTextCursor::End);
    ASSERT_TRUE(form.Search(search));
    EXPECT_EQ(form.Editor->textCursor().selectionStart(), 2);
    search.Global = false;
    ASSERT_TRUE(form.Search(search));
    EXPECT_EQ(form.Editor->textCursor().selectionStart(), 6);

    form.Editor->moveCursor(QTextCursor::Start);
    std::vector<platform::MessageAnswer> answers{
        platform::MessageAnswer::Yes, platform::MessageAnswer::No, platform::MessageAnswer::Cancel};
    nw::ScopedSet prompt{
        platform::setMessageHandler,
        [&answers](platform::MessageKind, const QString &, platform::MessageButtons) {
            const platform::MessageAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        }};
    bool notFound = true;
    EXPECT_EQ(form.ReplaceRun(search, QStringLiteral("Y"), true, true, &notFound), 1);
    EXPECT_FALSE(notFound);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("a Y b x c x d x"));
}
