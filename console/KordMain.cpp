// The console program kord. Its main is the one place that chooses the client the library
// talks through (today the lab, the simulated network) and installs the program's displays of
// the library's prompts; everything below works on the client interface alone.
//
// Start-up order: the application's title, the client interface, the splash, the stored
// options, the main window (which builds its pages and the agent-install view), the message
// loop (console/KordStartUp.h). The first command-line argument names a server to open. A lab
// that cannot be opened ends the program with exit code 1.

#include "console/KordStartUp.h"
#include "console/main.h"
#include "filemgr/DeleteDialogs.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uConfirmCopyDlg.h"
#include "lab/client/LabClient.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "lab/widgets/DialogLoginUi.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/widgets/FileIcons.h"
#include "nw/widgets/ThreadPromptUi.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/MessageBoxUi.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QApplication>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcKord, "console.kord")

// Exceptions that leave an event handler reach the main window's error box instead of ending
// the program.
class TKordApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (console::TMainForm *form = console::MainForm())
                form->AppException(std::current_exception());
            else
                qCWarning(lcKord) << "exception before the main window exists";
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    TKordApplication app(argc, argv);
    console::SetUpKordApplication();
    platform::installMessageBoxUi();

    std::unique_ptr<lab::server::Lab> network;
    try {
        network = lab::network::openDefault();
    } catch (...) {
        console::ShowFatalMessage(console::FatalText(std::current_exception()));
        return 1;
    }
    lab::client::LabClient client(*network);
    lab::widgets::DialogLoginUi loginUi(*network);
    client.setLoginUi(&loginUi);
    nw::ClientInterfaceScope clientScope(client);

    platform::installHelpWindow();
    nw::InstallThreadPromptUi();
    nw::InstallFileIcons();
    filemgr::InstallDeleteQuestions(nullptr);
    filemgr::InstallCopyDialogs(nullptr);
    // The add-trustee dialog lives as long as the program, so that its rights and its place in
    // the tree carry over from one use to the next.
    filemgr::TAddRightDlg addRightDlg;
    nw::ScopedSet addRightScope{filemgr::SetAddRightDlg, &addRightDlg};
    nw::SetWaitCursorHooks(nw::BeginWaitCursor, nw::EndWaitCursor);

    int result = 0;
    try {
        console::TKordStartUp startUp(QApplication::arguments());
        result = QApplication::exec();
    } catch (...) {
        console::ShowFatalMessage(console::FatalText(std::current_exception()));
        result = 1;
    }
    nw::SetWaitCursorHooks({}, {});
    return result;
}
