/*
 * Installs the agent modules on simulated NetWare servers, first by calling InstallAgents directly
 * and then through the form that calls it. The base fixture writes the module files to a temporary
 * folder and points NODEWARDEN_PROGRAM_DIR at it before a test body runs. The form's fixture adds
 * a bare server FS1 and two callbacks, one handing the form its connection and one recording that
 * the server pages were asked for. Results are read back from the server's side (module table,
 * files on SYS, agents that answer) and from the recorded sleeps, so no real time passes.
 */
#include "console/InstallAgents.h"
#include "console/tests/ServerWorld.h"
#include "console/uInstallNLMForm.h"
#include "lab/server/Module.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/widgets/NetGradient.h"
#include "platform/Help.h"
#include "platform/ScopedSet.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <gtest/gtest.h>

namespace {

using namespace console;
using console::testing::ServerWorldTest;

// Both ZP5LIB and ZP5LIB0 lie in the folder, so which of them gets installed depends on the server
// and not on which file is there.
const char *const AgentFiles[] = {"ZP5LIB.NLM", "ZP5LIB0.NLM", "ZP5CS.NLM", "ZP5RC.NLM"};
// Ends in a line break, so an expected file is this text with the new LOAD lines appended.
const QByteArray OldAutoexec = "LOAD CLIB\r\nMOUNT ALL\r\n";

// The agent modules beside the program, in a folder of the test's own, dated as shipped.
class InstallAgentsTest : public ServerWorldTest
{
protected:
    // The old state of the variable is taken in the initializer list, before the body overwrites
    // it. A failed write throws, because a fatal gtest assertion cannot be used in a constructor.
    InstallAgentsTest()
        : hadProgramDir(qEnvironmentVariableIsSet("NODEWARDEN_PROGRAM_DIR")),
          savedProgramDir(qgetenv("NODEWARDEN_PROGRAM_DIR"))
    {
        qputenv("NODEWARDEN_PROGRAM_DIR", programDir.path().toLocal8Bit());
        const QDateTime shipped(QDate(2001, 2, 9), QTime(10, 30));
        for (const char *name : AgentFiles) {
            QFile file(QDir(programDir.path()).filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(lab::server::moduleImage(name)) < 0)
                throw std::runtime_error("cannot write the program's module files");
            file.setFileTime(shipped, QFileDevice::FileModificationTime);
        }
    }
    // A variable that was not set before is removed again instead of being left behind empty. The
    // folder itself goes afterwards, when programDir is destroyed.
    ~InstallAgentsTest() override
    {
        if (hadProgramDir)
            qputenv("NODEWARDEN_PROGRAM_DIR", savedProgramDir);
        else
            qunsetenv("NODEWARDEN_PROGRAM_DIR");
    }

    // A NetWare 4 server without the agents, its AUTOEXEC.NCF loading a library and mounting.
    nwc::ConnRef BareServer(const QString &name, int minor, bool callsLibrary)
    {
        const nwc::ConnRef ref = Server(name, 4, minor);
        // With callsLibrary false nothing named CALNLM32 is put on the server, which on 4.10 leads
        // to ZP5LIB0.
        if (callsLibrary) {
            lab::server::ModuleHeader library;
            library.description = QStringLiteral("NetWare NWCalls Runtime Library");
            world.module(name, "CALNLM32.NLM", library).loadAtConsole(name, "CALNLM32");
        }
        world.file(name, "SYS:SYSTEM\\AUTOEXEC.NCF", OldAutoexec);
        return ref;
    }

    // The prefix keeps CALNLM32 and other modules out. The names stay in the order of the module
    // table, and callers compare that order too.
    QStringList LoadedAgents(const QString &server)
    {
        QStringList loaded;
        for (const lab::server::modules::Module &m : world.moduleTable(server))
            if (m.fileName.startsWith(QStringLiteral("ZP5")))
                loaded.append(m.fileName);
        return loaded;
    }

    QByteArray ProgramFile(const QString &name)
    {
        QFile file(QDir(programDir.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir programDir;

private:
    // Kept beside the value because qgetenv returns an empty array both for an unset variable and
    // for an empty one.
    bool hadProgramDir;
    QByteArray savedProgramDir;
};

TEST_F(InstallAgentsTest, InstallsTheTickedModulesAndTheirLines)
{
    const struct
    {
        const char *name;
        int minor;
        bool callsLibrary;
        // In the order STD, CS, AddToAutoexec: {true, false, true} ticks the one-shot agent and
        // the lines, but not the remote-process agent.
        TInstallChoices choices;
        QStringList loaded;
        // ZP5RC is loaded along with ZP5CS but gets no line of its own, so three loaded modules go
        // with two LOAD lines.
        QByteArray autoexec;
    } cases[] = {
        {"everything on 4.11",
         11,
         true,
         {true, true, true},
         {"ZP5LIB.NLM", "ZP5CS.NLM", "ZP5RC.NLM"},
         OldAutoexec + "LOAD ZP5LIB\r\nLOAD ZP5CS\r\n"},
        {"the one-shot agent alone",
         11,
         true,
         {true, false, true},
         {"ZP5LIB.NLM"},
         OldAutoexec + "LOAD ZP5LIB\r\n"},
        {"no lines asked for",
         11,
         true,
         {true, true, false},
         {"ZP5LIB.NLM", "ZP5CS.NLM", "ZP5RC.NLM"},
         OldAutoexec},
        {"4.10 without the calls library",
         10,
         false,
         {true, false, true},
         {"ZP5LIB0.NLM"},
         OldAutoexec + "LOAD ZP5LIB0\r\n"},
        {"the remote-process agent alone",
         11,
         true,
         {false, true, true},
         {"ZP5CS.NLM", "ZP5RC.NLM"},
         OldAutoexec + "LOAD ZP5CS\r\n"},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case, FS1 to FS5, so modules loaded in one case cannot show up in the
        // next.
        const QString server = QStringLiteral("FS%1").arg(++index);
        const nwc::ConnRef ref = BareServer(server, c.minor, c.callsLibrary);
        // The record runs on through the whole test; clearing it here leaves just the waits of the
        // coming installation.
        sleeps.clear();

        InstallAgents(ref, c.choices);

        EXPECT_EQ(LoadedAgents(server), c.loaded);
        for (const QString &file : c.loaded)
            EXPECT_EQ(VolumeFile(server, "SYS", "SYSTEM/" + file), ProgramFile(file));
        // Each module loaded was given its second to settle, without real time passing.
        EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(std::size_t(c.loaded.size()),
                                                                 std::chrono::milliseconds(1000)));
        // A loaded module is not enough: the agent must also answer. The count is zero or more
        // exactly where the one-shot agent was ticked, with ZP5LIB0 as well as with ZP5LIB.
        EXPECT_EQ(nw::GetLicensedConnCount(ref) >= 0, c.choices.STD);
        EXPECT_EQ(nw::IsNCPExtensionRegistered(ref, nw::RemoteProcessExtension), c.choices.CS);
        EXPECT_EQ(VolumeFile(server, "SYS", "SYSTEM/AUTOEXEC.NCF"), c.autoexec);
        // The backup belongs to the change of AUTOEXEC.NCF: where no lines are asked for, the file
        // keeps its text and no AUTOEXEC.BAK appears.
        EXPECT_EQ(VolumeFileExists(server, "SYS", "SYSTEM/AUTOEXEC.BAK"), c.choices.AddToAutoexec);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(InstallAgentsTest, NothingTickedAsksTheServerNothing)
{
    const nwc::ConnRef ref = BareServer("FS1", 11, true);
    // Calls made while the server was set up must not count.
    world.calls().resetCounts();
    // The lines are asked for although no module is ticked; even that must not lead to a call.
    InstallAgents(ref, {false, false, true});
    EXPECT_EQ(world.calls().total(), 0);
    EXPECT_TRUE(LoadedAgents("FS1").isEmpty());
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(InstallAgentsTest, TheOldVariantIsForServersBefore411WithoutTheCallsLibrary)
{
    const struct
    {
        const char *name;
        int minor;
        // Here the library is just a file in SYS:SYSTEM, not a loaded module as in BareServer, and
        // on 4.10 the file alone is enough to choose ZP5LIB.
        bool libraryFile;
        const char *module;
    } cases[] = {
        {"4.10 without it", 10, false, "ZP5LIB0.NLM"},
        {"4.10 with it", 10, true, "ZP5LIB.NLM"},
        {"4.11 without it", 11, false, "ZP5LIB.NLM"},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString server = QStringLiteral("FS%1").arg(++index);
        const nwc::ConnRef ref = Server(server, 4, c.minor);
        if (c.libraryFile)
            world.file(server, "SYS:SYSTEM\\CALNLM32.NLM", "library");
        EXPECT_EQ(StdAgentModuleFor(ref), QString::fromLatin1(c.module));
    }
}

// The view, on a 4.11 server that lacks the agents.
class InstallNLMFormTest : public InstallAgentsTest
{
protected:
    // The callbacks read the fixture when they are called, not now. fs1 is declared ahead of form
    // and so is ready first; pagesShown and cursorAtPages get their starting values after form is
    // built.
    InstallNLMFormTest()
        : fs1(BareServer("FS1", 11, true)),
          form([this] { return fs1; }, [this] { ShowServerPages(); })
    {
    }

    void ShowServerPages()
    {
        ++pagesShown;
        // Noted at the moment of the call, because afterwards nobody could tell whether the cursor
        // was reset before or after the pages came.
        cursorAtPages = QGuiApplication::overrideCursor() != nullptr;
    }

    nwc::ConnRef fs1;
    TInstallNLMForm form;
    int pagesShown = 0;
    // Starts as true so that a test expecting false also fails when the pages were never asked
    // for.
    bool cursorAtPages = true;
};

TEST_F(InstallNLMFormTest, ShowsTheSheetWithItsTexts)
{
    const struct
    {
        QAbstractButton *button;
        const char *text;
    } buttons[] = {
        {form.cb_STD, "ZP5LIB.NLM"},
        {form.cb_CS, "ZP5CS.NLM"},
        {form.cb_AddToAutoexec, "Add selected modules to autoexec.ncf"},
        {form.BtnInstall, "Continue"},
    };
    for (const auto &b : buttons)
        EXPECT_EQ(b.button->text(), QString::fromLatin1(b.text));
    EXPECT_EQ(form.Label1->text(), QStringLiteral(" Nodewarden needs to install support modules."));
    EXPECT_EQ(form.NLMInstallSheet->windowTitle(), QStringLiteral("Support NLMs"));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.NLMInstallSheet);
    EXPECT_TRUE(form.Label3->text().startsWith("This module is needed to access local servers"));
    EXPECT_TRUE(form.csLabel->text().endsWith("file statistics). "));
    // Compared with the palette's own tooltip colour, so the check holds under any colour scheme.
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::ToolTipBase));
}

TEST_F(InstallNLMFormTest, TheRemoteProcessAgentLocksTheOneShotAgent)
{
    form.show();
    // Both ticked at first, the one-shot agent locked.
    EXPECT_TRUE(form.cb_CS->isChecked());
    EXPECT_TRUE(form.cb_STD->isChecked());
    EXPECT_FALSE(form.cb_STD->isEnabled());
    // The steps build on one another: each starts from the boxes as the step before left them, so
    // their order matters.
    const struct
    {
        const char *step;
        QCheckBox *click;
        bool csTicked;
        bool stdTicked;
        bool stdEnabled;
    } steps[] = {
        {"clearing the remote-process agent frees the other, still ticked", form.cb_CS, false, true,
         true},
        {"the freed one can be cleared", form.cb_STD, false, false, true},
        {"ticking the remote-process agent ticks and locks it again", form.cb_CS, true, true,
         false},
        {"a locked box does not take a click", form.cb_STD, true, true, false},
        {"clearing again leaves the tick", form.cb_CS, false, true, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        // On the box itself: a check box takes clicks on its box and caption only.
        QTest::mouseClick(s.click, Qt::LeftButton, {}, QPoint(8, s.click->height() / 2));
        EXPECT_EQ(form.cb_CS->isChecked(), s.csTicked);
        EXPECT_EQ(form.cb_STD->isChecked(), s.stdTicked);
        EXPECT_EQ(form.cb_STD->isEnabled(), s.stdEnabled);
        // Choices must report a box that is ticked but locked as chosen, or the one-shot agent
        // would be left out whenever the other is ticked.
        EXPECT_EQ(form.Choices().STD, s.stdTicked);
        EXPECT_EQ(form.Choices().CS, s.csTicked);
    }
}

TEST_F(InstallNLMFormTest, ContinueInstallsUnderTheWaitCursorThenShowsThePages)
{
    std::vector<bool> cursorWhileWaiting;
    // The wait after each module falls inside the installation, which makes the sleeper the place
    // to look at the cursor. It returns at once. The null test comes first because overrideCursor
    // gives nullptr when no cursor is set.
    const nw::ScopedSet restoreSleeper(nw::SetSleeper, [&](std::chrono::milliseconds duration) {
        sleeps.push_back(duration);
        cursorWhileWaiting.push_back(QGuiApplication::overrideCursor() != nullptr &&
                                     QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    form.show();
    QTest::mouseClick(form.cb_AddToAutoexec, Qt::LeftButton, {},
                      QPoint(8, form.cb_AddToAutoexec->height() / 2));
    ASSERT_TRUE(form.cb_AddToAutoexec->isChecked());
    QTest::mouseClick(form.BtnInstall, Qt::LeftButton);

    EXPECT_EQ(LoadedAgents("FS1"), (QStringList{"ZP5LIB.NLM", "ZP5CS.NLM", "ZP5RC.NLM"}));
    // One entry for each of the three modules.
    EXPECT_EQ(cursorWhileWaiting, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(pagesShown, 1);
    EXPECT_FALSE(cursorAtPages) << "the wait cursor ends before the pages come back";
    EXPECT_EQ(VolumeFile("FS1", "SYS", "SYSTEM/AUTOEXEC.NCF"),
              OldAutoexec + "LOAD ZP5LIB\r\nLOAD ZP5CS\r\n");
    EXPECT_GE(nw::GetLicensedConnCount(fs1), 0);
}

TEST_F(InstallNLMFormTest, ThePagesComeBackWhenInstallingRaises)
{
    world.calls().failAlways("readFile", nwc::cc::IoError);
    // The tick brings AUTOEXEC.NCF into the work, and with it the read that fails.
    form.cb_AddToAutoexec->setChecked(true);
    // Called directly and not by a click, since Qt does not support exceptions passing through its
    // event handling.
    EXPECT_THROW(form.BtnInstallClick(), nw::TNWException);
    world.calls().clearFaults();
    EXPECT_EQ(pagesShown, 1);
    EXPECT_FALSE(cursorAtPages);
    // The wait cursor must be taken off on the way out of the exception too, or it would stay over
    // the whole application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(LoadedAgents("FS1").size(), 3) << "the modules went on before the file failed";
}

TEST_F(InstallNLMFormTest, F1OpensTheViewsTopic)
{
    std::vector<std::pair<QString, int>> asked;
    const platform::ScopedSet restoreHelp(
        platform::setHelpHandler,
        [&](const QString &file, int context) { asked.emplace_back(file, context); });
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());
    form.cb_CS->setFocus();
    // The key goes to a box inside the view, yet the topic asked for must be the view's.
    QTest::keyClick(form.cb_CS, Qt::Key_F1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(QFileInfo(asked[0].first).fileName(), QStringLiteral("ZP5.HLP"));
    EXPECT_EQ(asked[0].second, 100069);
    EXPECT_EQ(pagesShown, 0);
}

TEST_F(InstallNLMFormTest, PictureAtTheMainWindowsSize)
{
    form.resize(960, 640);
    form.show();
    const QString file = testsupport::saveScreenshot(form, QStringLiteral("InstallNLMForm"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_GT(QFileInfo(file).size(), 0);
    // Nothing may be cut off at this size: every control shows whole inside the sheet.
    for (QWidget *control : std::initializer_list<QWidget *>{
             form.Label1, form.cb_STD, form.Label3, form.cb_CS, form.csLabel, form.cb_AddToAutoexec,
             form.BtnInstall, form.Picture}) {
        // The controls sit in nested widgets, so their corners are mapped to the form's
        // coordinates before comparing.
        const QRect inForm(control->mapTo(&form, QPoint(0, 0)), control->size());
        EXPECT_TRUE(form.rect().contains(inForm)) << control->objectName().toStdString();
        // A squeezed control could still lie inside the form, so its height is checked against
        // what its content needs.
        EXPECT_GE(control->height(), control->minimumSizeHint().height())
            << control->objectName().toStdString();
    }
    EXPECT_EQ(form.Gradient->height(), form.height());
}

} // namespace
