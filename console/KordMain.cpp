// The console program kord. Its main is the one place that chooses the client the library
// talks through (today the lab, the simulated network); everything below works on the client
// interface alone, and the console around it is TKordProgram's (console/KordProgram.h), which
// the journeys through the program start in the same way.
//
// Start-up order: the application's title and message boxes, the lab, its client and login
// dialog, the console (console/KordProgram.h), the message loop. The first command-line argument
// names a server to open. A lab that cannot be opened ends the program with exit code 1.

#include "console/KordProgram.h"
#include "console/KordStartUp.h"
#include "console/main.h"
#include "lab/client/LabClient.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "lab/widgets/DialogLoginUi.h"
#include "platform/Memory.h"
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
    platform::mergeFreedBlocksAtOnce();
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

    int result = 0;
    try {
        console::TKordProgram program(client, QApplication::arguments());
        result = QApplication::exec();
    } catch (...) {
        console::ShowFatalMessage(console::FatalText(std::current_exception()));
        result = 1;
    }
    return result;
}
