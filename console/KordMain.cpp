// The console program kord. Its main is the one place that chooses the client the library
// talks through (today the lab, the simulated network) and installs the program's displays of
// the library's prompts; everything below works on the client interface alone.
//
// Start-up order: the client interface, the splash, the application's title, the stored
// options, the main window (which builds its pages and the agent-install view), the message
// loop. The first command-line argument names a server to open.

#include "console/SplashFm.h"
#include "console/main.h"
#include "console/uSetings.h"
#include "lab/Lab.h"
#include "lab/LabClient.h"
#include "lab/widgets/DialogLoginUi.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/widgets/ThreadPromptUi.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/MessageBoxUi.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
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
    QApplication::setApplicationName(QStringLiteral("kord"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvek Nodewarden"));
    QApplication::setApplicationVersion(QStringLiteral("3.0"));
    // The look does not follow the desktop: the suite's style and icon theme are its own.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QIcon::setThemeName(QStringLiteral("breeze"));

    std::unique_ptr<lab::Lab> network;
    try {
        network = lab::Lab::openDefault();
    } catch (const std::exception &e) {
        QMessageBox::critical(
            nullptr, QApplication::applicationDisplayName(),
            QObject::tr("The lab network in %1 cannot be opened:\n%2")
                .arg(lab::Lab::defaultFolder(), QString::fromLocal8Bit(e.what())));
        return 1;
    }
    lab::LabClient client(*network);
    lab::DialogLoginUi loginUi(*network);
    client.setLoginUi(&loginUi);
    nw::ClientInterfaceScope clientScope(client);

    platform::installMessageBoxUi();
    platform::installHelpWindow();
    nw::InstallThreadPromptUi();
    nw::SetWaitCursorHooks(nw::BeginWaitCursor, nw::EndWaitCursor);

    auto *splash = new console::TSplash;
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    // The client's login dialog must not come up behind the splash.
    nw::SetSplashHider([] { console::TSplash::HideCurrent(); });

    int result = 0;
    {
        // The options dialog lives for the whole run; it starts with the stored options.
        console::TSettingsDlg settings;
        console::TMainForm form(&settings);
        nw::SetBusyReceiver(&form, [&form](bool Busy) { form.Controller().Busy(Busy); });
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1)
            form.SetStartServer(arguments.at(1));
        form.show();
        result = QApplication::exec();
        nw::SetBusyNotifier({});
    }
    nw::SetSplashHider({});
    nw::SetWaitCursorHooks({}, {});
    return result;
}
