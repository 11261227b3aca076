// Journeys through the server page: the window opens on FS1's general information; from another
// page Ctrl+1 comes back to it, read again (logins disabled at the console meanwhile), the arrows
// walk the tree, Enter opens the memory group at the cache statistics, which the window's refresh
// keeps moving and whose report is previewed and saved as PDF; on LEGACY the tree holds what a 3.12
// server has. Pictures of each at 100% and 200%.

#include "console/FFileEditPage.h"
#include "console/FFileViewPage.h"
#include "console/FSearchPathForm.h"
#include "console/FServerInfoPage.h"
#include "console/FSetPage.h"
#include "console/ServerSubPageKinds.h"
#include "console/StatViewer.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "nw/widgets/ReportPreview.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <memory>

namespace journeys {
namespace {

using namespace console;

// Drives the server page through its navigation tree and checks what the chosen node shows, what
// reaches the server's files and what is printed. The tests queue their steps on a TJourney and
// Run() plays them; the steps poll the page through ServerPage(), its SubPage() and Shown(), the
// path of the chosen node. Waits usually ask for Idle() along with the expected state, so that the
// next key does not arrive while the page is still loading. Between two names typed into the tree
// stands a Pause(), or else the second would continue the first one's search. Tests that take
// pictures finish with a second run at double scale.
class ServerPageJourney : public JourneyTest
{
protected:
    TServerInfoForm *ServerPage() { return Page<TServerInfoForm>(); }
    // The path of the chosen node, its levels joined by backslashes, as in
    // Information\Memory\Cache. Without a page it is empty and equals none of the expected paths,
    // so a wait just goes on.
    QString Shown()
    {
        TServerInfoForm *page = ServerPage();
        return page ? page->SelectedPath() : QString();
    }
    // Takes the main window as a whole; a window of its own, such as the report's preview, needs a
    // step of its own.
    void Picture(TJourney &Journey, const QString &Name)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [this, Name] {
            // Both runs use the same names, so the suffix keeps kord-server-log and
            // kord-server-log@200 apart.
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(Form(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    // The user pauses, so that the next letters typed into the tree begin a search of their own.
    static void Pause(TJourney &Journey)
    {
        // The timer is shared because the lambda may be copied; all copies then measure the same
        // pause.
        Journey.WaitFor(QStringLiteral("a pause"), [since = std::make_shared<QElapsedTimer>()] {
            // Started at the first poll and not when the step is queued, as the time spent on
            // earlier steps must not count.
            if (!since->isValid())
                since->start();
            // Twice the interval after which Qt begins a new keyboard search: with 400 ms the wait
            // ends once more than 800 ms have passed.
            return since->elapsed() > 2 * QApplication::keyboardInputInterval();
        });
    }
    void AtDoubleScaleToo()
    {
        // True in the repeated test, which therefore does not start a further run.
        if (!testsupport::atDoubleScale()) {
            // Ends this session before the same test is started anew at the other scale.
            Stop();
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }
};

TEST_F(ServerPageJourney, ANewUserReadsTheServerAndWatchesItsCacheFromTheKeyboard)
{
    Start();
    TJourney journey;
    journey
        .WaitFor(QStringLiteral("FS1's general information"),
                 [this] {
                     // Null until the page exists and shows its general information, so the wait
                     // can poll from the very start.
                     auto *info = ServerPage()
                                      ? qobject_cast<TSrvInfoForm *>(ServerPage()->SubPage())
                                      : nullptr;
                     return Idle() && PageShown(pgServerInfo) && info &&
                            info->Value(QStringLiteral("Name:"))->text() == QLatin1String("FS1");
                 })
        .Then(QStringLiteral("General chosen"),
              [this] { EXPECT_EQ(Shown(), "Information\\General"); });
    Picture(journey, QStringLiteral("kord-server-general"));
    // Meanwhile the server's operator turns logins away at its console; the page reads the
    // general information again when the user comes back to it.
    journey
        .Then(QStringLiteral("logins disabled at FS1's console"),
              [this] {
                  // The console's answer is compared as a whole: exactly one line, which proves
                  // that the command took effect before the page is visited again.
                  EXPECT_EQ(
                      world.typeAtConsole(QStringLiteral("FS1"), QStringLiteral("DISABLE LOGIN")),
                      QStringList{QStringLiteral("Login is now disabled.")});
              })
        .Keys(QStringLiteral("Ctrl+2"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the connections"),
                 [this] { return Idle() && PageShown(pgActiveConns); })
        .Keys(QStringLiteral("Ctrl+1"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the server page with its tree in hand"),
                 [this] {
                     // The focus matters here: the Down that follows has to reach the tree and not
                     // a control of the page.
                     return Idle() && PageShown(pgServerInfo) &&
                            QApplication::focusWidget() == &ServerPage()->NavigationTree();
                 })
        .WaitFor(QStringLiteral("the login status read again"), [this] {
            // Polled and not checked once, since the page may still show the earlier status when
            // it comes to the front.
            auto *info = qobject_cast<TSrvInfoForm *>(ServerPage()->SubPage());
            return Idle() && info &&
                   info->Value(QStringLiteral("Login Status:"))->text() ==
                       QLatin1String("Disabled");
        });
    Picture(journey, QStringLiteral("kord-server-general-login-disabled"));
    // From General, Down leads to the memory group, which lists its two members before one of them
    // is opened.
    journey.Keys(QStringLiteral("Down"))
        .WaitFor(QStringLiteral("the memory group's members"),
                 [this] {
                     return Idle() && Shown() == QLatin1String("Information\\Memory") &&
                            ServerPage()->SubNodes().count() == 2;
                 })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the cache statistics"), [this] {
            // The path alone would not prove that the figures have arrived; the cast makes sure of
            // the kind of page and the row count of its contents.
            auto *stats = qobject_cast<TStatForm *>(ServerPage()->SubPage());
            return Idle() && Shown() == QLatin1String("Information\\Memory\\Cache") && stats &&
                   stats->Viewer().Model().rowCount() > 10;
        });
    Picture(journey, QStringLiteral("kord-server-cache"));
    // Escape leads one level up, from Information\Memory\Cache to Information\Memory, and not out
    // of the window.
    journey.Keys(QStringLiteral("Escape")).WaitFor(QStringLiteral("back at the group"), [this] {
        return Idle() && Shown() == QLatin1String("Information\\Memory");
    });
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

// The configuration's files, the search path and the logs, reached in the tree by typing their
// names and by Enter on their groups: the log opens in its viewer, a file of the DOS partition
// in the editor, the search path in its list.
TEST_F(ServerPageJourney, ANewUserOpensTheLogsTheFilesAndTheSearchPath)
{
    Start();
    // Looked up at each call, because choosing another node can put another page in its place;
    // null while there is no server page.
    const auto subPage = [this]() -> QWidget * {
        return ServerPage() ? ServerPage()->SubPage() : nullptr;
    };
    TJourney journey;
    // The window opens with the keyboard in the page's tree.
    journey
        .WaitFor(QStringLiteral("the server page with its tree in hand"),
                 [this] {
                     return Idle() && PageShown(pgServerInfo) && ServerPage() &&
                            QApplication::focusWidget() == &ServerPage()->NavigationTree();
                 })
        .Type(QStringLiteral("System"))
        .WaitFor(QStringLiteral("the logs"),
                 [this] { return Idle() && Shown() == QLatin1String("System Logs"); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the first log in its viewer"),
                 [this, subPage] {
                     // The viewer can be there before its log is, so IsOpen() is asked for too.
                     auto *log = qobject_cast<TLogFileSubPage *>(subPage());
                     return Idle() && log && log->Form().IsOpen();
                 })
        .Then(QStringLiteral("the log can be printed"),
              [this] { EXPECT_TRUE(Controls().APrint->isEnabled()); });
    Picture(journey, QStringLiteral("kord-server-log"));
    // The letters of System went into the tree's search; without the pause Configuration would be
    // taken as their continuation and match nothing.
    Pause(journey);
    // Right then opens the branch, so that its members can be found by their names in the next
    // search.
    journey.Type(QStringLiteral("Configuration"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the configuration"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration"); })
        .Keys(QStringLiteral("Right"));
    Pause(journey);
    // Return on the group shows its files in the tree, where Startup is looked for next.
    journey.Type(QStringLiteral("Files"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the files"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration\\Files"); })
        .Keys(QStringLiteral("Return"));
    Pause(journey);
    journey.Type(QStringLiteral("Startup"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("STARTUP.NCF in the editor"), [this, subPage] {
            // Three things have to agree: the node chosen, the kind of page shown and the file
            // loaded into its editor.
            auto *file = qobject_cast<TConfigFileSubPage *>(subPage());
            return Idle() && Shown().endsWith(QLatin1String("Startup.ncf")) && file &&
                   file->Form().IsOpen();
        });
    Picture(journey, QStringLiteral("kord-server-startup-ncf"));
    Pause(journey);
    journey.Type(QStringLiteral("Search"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the search path"), [this, subPage] {
            // The node's path and the page are both checked, as the choice in the tree may change
            // before the page does.
            return Idle() && Shown() == QLatin1String("Configuration\\Search Path") &&
                   qobject_cast<TSearchPathSubPage *>(subPage());
        });
    Picture(journey, QStringLiteral("kord-server-search-path"));
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

// From the keyboard a new user adds a directory to the server's search path, sees it in
// AUTOEXEC.NCF, and edits STARTUP.NCF on the server's DOS partition.
TEST_F(ServerPageJourney, ANewUserAddsASearchPathAndEditsStartupNcf)
{
    // Made before the window starts, so that the directory named in the dialog later on does exist
    // on the server.
    world.dir(QStringLiteral("FS1"), QStringLiteral("SYS:TOOLS"));
    Start();
    const auto subPage = [this]() -> QWidget * {
        return ServerPage() ? ServerPage()->SubPage() : nullptr;
    };
    // Reads the file straight from the folder that holds the volume, past the console, so it
    // proves what was really written. A file that cannot be opened gives an empty string, and a
    // wait on its text goes on polling.
    const auto autoexec = [this] {
        QFile file(QDir(world.volumeFolder(QStringLiteral("FS1"), QStringLiteral("SYS")))
                       .filePath(QStringLiteral("SYSTEM/AUTOEXEC.NCF")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    TJourney journey;
    journey.WaitFor(QStringLiteral("the server page with its tree in hand"), [this] {
        return Idle() && PageShown(pgServerInfo) && ServerPage() &&
               QApplication::focusWidget() == &ServerPage()->NavigationTree();
    });
    journey.Type(QStringLiteral("Configuration"))
        .WaitFor(QStringLiteral("the configuration"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration"); })
        .Keys(QStringLiteral("Right"));
    Pause(journey);
    // Tab leaves the tree for the search path's page, where Insert asks for a new entry.
    journey.Type(QStringLiteral("Search"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the search path"),
                 [subPage] { return qobject_cast<TSearchPathSubPage *>(subPage()) != nullptr; })
        .Keys(QStringLiteral("Tab"))
        .Keys(QStringLiteral("Insert"),
              [subPage] {
                  // Insert is held back until the focus is inside the page; in the tree the key
                  // would not reach the list. isAncestorOf() does not count the page itself, so
                  // one of its children must have the focus.
                  QWidget *focus = QApplication::focusWidget();
                  return focus && subPage() && subPage()->isAncestorOf(focus);
              })
        .Type(QStringLiteral("SYS:TOOLS"),
              [] { return ActiveModal<TAddSearchPathDlg>() != nullptr; })
        // "Add to autoexec.ncf" ticked, so that the path stays after the next start.
        .Keys(QStringLiteral("Alt+A"))
        // The box's click is animated: it is ticked a moment after the key.
        .WaitFor(QStringLiteral("the box ticked"),
                 [] {
                     // The dialog is looked up again at each poll, and a null one counts as not
                     // ticked. Return must wait for this, or the path would be added without its
                     // line in AUTOEXEC.NCF.
                     auto *dialog = ActiveModal<TAddSearchPathDlg>();
                     return dialog && dialog->AddToAutoexec();
                 })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the path added, in AUTOEXEC.NCF too"), [this, autoexec] {
            // Found in the file and not just in the list; the case of the letters does not matter.
            return Idle() &&
                   autoexec().contains(QStringLiteral("SEARCH ADD SYS:TOOLS"), Qt::CaseInsensitive);
        });
    // The way back that mirrors the Tab before; the next name is meant for the tree, so the focus
    // is awaited first.
    journey.Keys(QStringLiteral("Shift+Tab"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the tree again"),
                 [this] { return QApplication::focusWidget() == &ServerPage()->NavigationTree(); });
    Pause(journey);
    journey.Type(QStringLiteral("Files"))
        .WaitFor(QStringLiteral("the files"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration\\Files"); })
        .Keys(QStringLiteral("Return"));
    Pause(journey);
    journey.Type(QStringLiteral("Startup"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("STARTUP.NCF in the editor"),
                 [this, subPage] {
                     auto *file = qobject_cast<TConfigFileSubPage *>(subPage());
                     return Idle() && Shown().endsWith(QLatin1String("Startup.ncf")) && file &&
                            file->Form().IsOpen();
                 })
        .Keys(QStringLiteral("Tab"))
        .Keys(QStringLiteral("Ctrl+End"),
              [subPage] {
                  // Ctrl+End must go to the editor itself: it puts the cursor behind the last
                  // character, and the Return after it starts a new line. LOAD TOOLS thus stands
                  // apart from the text that was there, which stays as it is.
                  auto *file = qobject_cast<TConfigFileSubPage *>(subPage());
                  return file && QApplication::focusWidget() == file->Form().Editor;
              })
        .Keys(QStringLiteral("Return"))
        .Type(QStringLiteral("LOAD TOOLS"))
        .Keys(QStringLiteral("Ctrl+S"))
        .WaitFor(QStringLiteral("STARTUP.NCF saved on the DOS partition"), [this] {
            // The optional is empty when there is no such file. Reading the server's copy proves
            // that Ctrl+S went through, where the editor's own text would prove nothing.
            const std::optional<QByteArray> startup = world.dosFileContents(
                QStringLiteral("FS1"), QStringLiteral("C:\\NWSERVER\\STARTUP.NCF"));
            return Idle() && startup && startup->contains("LOAD TOOLS");
        });
    // No pictures are taken in this journey, hence no second run at double scale.
    EXPECT_TRUE(journey.Run());
}

TEST_F(ServerPageJourney, OnLegacyTheTreeHoldsWhatA312ServerHas)
{
    // The login comes before Start(), which here is given LEGACY to open in place of the default.
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    Start({QStringLiteral("LEGACY")});
    TJourney journey;
    journey.WaitFor(QStringLiteral("LEGACY's general information"), [this] {
        // The name read from the page settles that the picture shows LEGACY and not another
        // server.
        auto *info = ServerPage() ? qobject_cast<TSrvInfoForm *>(ServerPage()->SubPage()) : nullptr;
        return Idle() && PageShown(pgServerInfo) && info &&
               info->Value(QStringLiteral("Name:"))->text() == QLatin1String("LEGACY");
    });
    Picture(journey, QStringLiteral("kord-server-legacy"));
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

// From the keyboard a new user opens a SET category, ticks Autosave, changes a parameter in
// place and sees AUTOEXEC.NCF gain its line.
TEST_F(ServerPageJourney, ANewUserChangesASetParameterInPlaceWithAutosave)
{
    Start();
    // Null unless a SET category is the page shown, so it tells by itself whether the choice in
    // the tree has taken effect.
    const auto setPage = [this]() -> TSetForm * {
        return ServerPage() ? qobject_cast<TSetForm *>(ServerPage()->SubPage()) : nullptr;
    };
    // Read anew at each call, since the line appears in the file some time after the edit; a
    // failed open counts as empty text.
    const auto autoexec = [this] {
        QFile file(QDir(world.volumeFolder(QStringLiteral("FS1"), QStringLiteral("SYS")))
                       .filePath(QStringLiteral("SYSTEM/AUTOEXEC.NCF")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    // The null check is needed: with no focus at all focusWidget() is null too, and a missing
    // widget would pass as focused.
    const auto focusIn = [](QWidget *Widget) {
        return Widget && QApplication::focusWidget() == Widget;
    };
    TJourney journey;
    journey.WaitFor(QStringLiteral("the server page with its tree in hand"), [this] {
        return Idle() && PageShown(pgServerInfo) && ServerPage() &&
               QApplication::focusWidget() == &ServerPage()->NavigationTree();
    });
    journey.Type(QStringLiteral("Configuration"))
        .WaitFor(QStringLiteral("the configuration"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration"); })
        .Keys(QStringLiteral("Right"));
    Pause(journey);
    // The categories lie one level deeper, so this branch has to be opened with Right as well
    // before Communications can be found.
    journey.Type(QStringLiteral("Parameters"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the parameters"),
                 [this] { return Idle() && Shown() == QLatin1String("Configuration\\Parameters"); })
        .Keys(QStringLiteral("Right"));
    Pause(journey);
    journey.Type(QStringLiteral("Communications"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the category's parameters"),
                 [setPage] { return setPage() && setPage()->ParamList->count() > 3; });
    // Tab goes from the tree into the list; Autosave is ticked with the mouse.
    journey.Keys(QStringLiteral("Tab"))
        .WaitFor(QStringLiteral("the list in hand"),
                 [setPage, focusIn] { return setPage() && focusIn(setPage()->ParamList); })
        .Then(QStringLiteral("Autosave ticked"), [setPage] { setPage()->cb_SaveChanges->click(); })
        .Type(QStringLiteral("Maximum Packet"))
        .WaitFor(QStringLiteral("the parameter with its help"), [setPage] {
            TSetList *list = setPage()->ParamList;
            // Typing gives just the beginning of the name, which other parameters might share; the
            // full name of the current row decides. Cmd() is checked for null before its name is
            // read.
            nw::TSetCmd *cmd = list->Cmd(list->currentRow());
            return cmd && cmd->Name == QLatin1String("Maximum Packet Receive Buffers") &&
                   setPage()->SetInfo->isVisible();
        });
    Picture(journey, QStringLiteral("kord-set-page"));
    // Return opens the editor in the row. Ctrl+A then selects the old value so that the new one
    // replaces it: typed behind an old 500, 900 would make 500900.
    journey.Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the spin box in place"),
                 [setPage] {
                     // The focus may be reported for the spin box or for the line edit inside it,
                     // whose parent is the spin box; both count.
                     return qobject_cast<QSpinBox *>(QApplication::focusWidget()) ||
                            (QApplication::focusWidget() &&
                             qobject_cast<QSpinBox *>(QApplication::focusWidget()->parent()));
                 })
        .Keys(QStringLiteral("Ctrl+A"))
        .Type(QStringLiteral("900"));
    Picture(journey, QStringLiteral("kord-set-page-editing"));
    // The second Return ends the editing, and with Autosave ticked the change goes to the file
    // without a further command.
    journey.Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("AUTOEXEC.NCF with the parameter's line"), [autoexec] {
            // The line's end is part of the text looked for, so neither 9000 nor a line cut short
            // would pass.
            return autoexec().contains(
                QLatin1String("set Maximum Packet Receive Buffers = 900\r\n"));
        });
    Picture(journey, QStringLiteral("kord-set-page-saved"));
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

// From the keyboard a new user prints the cache statistics: Ctrl+1, Down to the memory group,
// Enter at its cache list, Ctrl+P opens the report's preview, Ctrl+S saves it as PDF.
TEST_F(ServerPageJourney, ANewUserPrintsTheCacheStatisticsToPdf)
{
    Start();
    // Lives until the end of the test, so the PDF is still there when the last step reads it, and
    // is deleted afterwards.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fs1-cache.pdf"));
    const auto preview = [] { return nw::TfrmNetScapePreview::Current(); };
    TJourney journey;
    // Goes to the connections and back, so that Ctrl+1 really changes the page and hands the
    // keyboard to the tree.
    journey.WaitFor(QStringLiteral("the window on FS1"), [this] { return Idle(); })
        .Keys(QStringLiteral("Ctrl+2"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the connections"),
                 [this] { return Idle() && PageShown(pgActiveConns); })
        .Keys(QStringLiteral("Ctrl+1"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the server page with its tree in hand"),
                 [this] {
                     return Idle() && PageShown(pgServerInfo) &&
                            QApplication::focusWidget() == &ServerPage()->NavigationTree() &&
                            Shown() == QLatin1String("Information\\General");
                 })
        .Then(QStringLiteral("nothing to print on the general information"),
              [this] { EXPECT_FALSE(Controls().APrint->isEnabled()); })
        .Keys(QStringLiteral("Down"))
        .WaitFor(QStringLiteral("the memory group"),
                 [this] { return Idle() && Shown() == QLatin1String("Information\\Memory"); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the cache statistics, printable"), [this] {
            auto *stats = qobject_cast<TStatForm *>(ServerPage()->SubPage());
            // Ctrl+P must wait for the action, because the shortcut of a disabled action does
            // nothing.
            return Idle() && stats && stats->Viewer().Model().rowCount() > 10 &&
                   Controls().APrint->isEnabled();
        });
    journey.Keys(QStringLiteral("Ctrl+P"))
        .WaitFor(QStringLiteral("the preview"),
                 [preview] { return preview() && preview()->isActiveWindow(); })
        .Then(QStringLiteral("its page"),
              [preview] {
                  EXPECT_EQ(preview()->windowTitle(), "Cache statistics of FS1");
                  // The number of pages is left open, so a longer list of statistics does not fail
                  // the test.
                  EXPECT_TRUE(preview()->PageStatus().startsWith(QLatin1String("Page 1 of ")))
                      << preview()->PageStatus().toStdString();
              })
        .Keys(QStringLiteral("Ctrl+0"), [preview] { return preview()->isActiveWindow(); })
        .Then(QStringLiteral("the picture kord-preview-cache-statistics"), [preview] {
            // Picture() would take the main window, so the preview is saved here, under a name
            // built in the same way.
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(
                testsupport::saveScreenshot(*preview(), "kord-preview-cache-statistics" + scale)
                    .isEmpty());
        });
    // The save dialog gets the full path, so the folder it opens in does not matter. After the
    // save the preview must be active again before Escape, which is meant to close it and not the
    // dialog.
    journey.Keys(QStringLiteral("Ctrl+S"))
        .WaitFor(QStringLiteral("the save dialog"),
                 [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); })
        .Type(pdf)
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the PDF written"), [pdf] { return QFile::exists(pdf); })
        .WaitFor(QStringLiteral("the preview in hand again"),
                 [preview] { return preview() && preview()->isActiveWindow(); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the preview closed"), [preview] { return !preview(); })
        .WaitFor(QStringLiteral("the cache statistics again"),
                 [this] { return Idle() && Shown().endsWith(QLatin1String("Cache")); })
        .Then(QStringLiteral("the PDF's text"), [pdf] {
            // Read back as text: the title shows that it is the right report, and a row's label
            // that the statistics were printed with it.
            QProcess text;
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished(60000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(printed.contains(QLatin1String("Cache statistics of FS1")));
            EXPECT_TRUE(printed.contains(QLatin1String("Cache Hits"))) << printed.toStdString();
        });
    EXPECT_TRUE(journey.Run());
    // Comes after Run(), as it stops the session that the steps work on.
    AtDoubleScaleToo();
}

} // namespace
} // namespace journeys
