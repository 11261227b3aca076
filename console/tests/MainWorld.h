#pragma once
// What the main window's tests share: a lab world behind the library, a registry store of the
// test's own, the agent module files beside the program, the library's waits recorded instead
// of slept, message boxes recorded instead of shown, the Breeze icons the program sets, and the
// main window itself, shown. What the window sets in the library (the options, the NDS context
// and tree, console rights, the program's end) is put back after the test.

#include "console/main.h"
#include "console/tests/OptionsWorld.h"
#include "lab/server/Module.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uNDS.h"
#include "nw/uNameCache.h"
#include "nw/widgets/NWConnRefBox.h"
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"
#include "platform/widgets/HelpWindow.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Recorded.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace console::testing {

// The one door through which tests look at the main window's controls.
struct TMainFormAccess
{
    static const TMainFormControls &Controls(const TMainForm &Form) { return Form; }
};

inline const TMainFormControls &Controls(const TMainForm &Form)
{
    return TMainFormAccess::Controls(Form);
}

struct TShownBox
{
    platform::MessageKind Kind;
    QString Text;
};

// The program's help window over its own pages, for the life of the object.
class TInstalledHelp
{
public:
    TInstalledHelp() { platform::installHelpWindow(); }
    ~TInstalledHelp() { delete platform::helpWindow(); }

private:
    // Holds the handler the window replaces.
    platform::ScopedSet FHelp{platform::setHelpHandler, nullptr};
};

class MainWorldTest : public ::testing::Test
{
protected:
    explicit MainWorldTest(
        testsupport::LabWorld::Network Network = testsupport::LabWorld::DefaultNetwork)
        : world(Network), scope(world.client()),
          hadProgramDir(qEnvironmentVariableIsSet("NODEWARDEN_PROGRAM_DIR")),
          savedProgramDir(qgetenv("NODEWARDEN_PROGRAM_DIR"))
    {
        QIcon::setThemeName(QStringLiteral("breeze"));
        qputenv("NODEWARDEN_PROGRAM_DIR", programDir.path().toLocal8Bit());
        for (const char *name : {"ZP5LIB.NLM", "ZP5LIB0.NLM", "ZP5CS.NLM", "ZP5RC.NLM"}) {
            QFile file(QDir(programDir.path()).filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(lab::server::moduleImage(QLatin1String(name))) < 0)
                throw std::runtime_error("cannot write the program's module files");
        }
        nw::ClearNCPExtensionCache();
        nw::ClearNameCache();
        // The program greets a new user with the tips of the day; the tests begin on the bare
        // window, and those of the tips turn them on.
        TOptions options = TOptions::Load();
        options.ShowTips = false;
        options.Save();
    }
    ~MainWorldTest() override
    {
        form.reset();
        nw::ClearNCPExtensionCache();
        nw::ClearNameCache();
        if (hadProgramDir)
            qputenv("NODEWARDEN_PROGRAM_DIR", savedProgramDir);
        else
            qunsetenv("NODEWARDEN_PROGRAM_DIR");
    }

    // The window as the program makes it, shown, its events handled.
    TMainForm &Show(const QString &StartServer = {})
    {
        form = std::make_unique<TMainForm>();
        if (!StartServer.isEmpty())
            form->SetStartServer(StartServer);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    // The server chosen as the NDS drop-down or another window would choose it.
    void Select(const QString &Server)
    {
        form->SelectServerByName(nullptr, Server);
        QApplication::processEvents();
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    TIsolatedStore store;
    QTemporaryDir programDir;
    bool hadProgramDir;
    QByteArray savedProgramDir;
    // Workers sleep and show boxes too, alongside the main thread.
    testsupport::Recorded<std::chrono::milliseconds> sleeps;
    testsupport::Recorded<TShownBox> boxes;
    // The answers the next boxes give, in order; Ok once they are used up.
    std::vector<platform::MessageAnswer> answers;

private:
    TLibraryOptionsKept keptOptions;
    std::mutex answersLock; // guards the answers taken by boxes of two threads at once
    nw::ScopedSet restoreNameContext{nw::SetNameContext, nw::NameContext()};
    nw::ScopedSet restorePreferredTree{nw::SetPreferredTree, nw::PreferredTree()};
    nw::ScopedSet restoreConsolePrivileges{nw::SetConsolePrivileges, true};
    nw::ScopedSet restoreTerminating{nw::SetApplicationTerminating, false};
    nw::ScopedSet restoreSleeper{
        nw::SetSleeper, [this](std::chrono::milliseconds duration) { sleeps.push_back(duration); }};
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons) {
            boxes.push_back({kind, text});
            std::lock_guard lock(answersLock);
            if (answers.empty())
                return platform::MessageAnswer::Ok;
            const platform::MessageAnswer answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }};

protected:
    std::unique_ptr<TMainForm> form;
};

} // namespace console::testing
