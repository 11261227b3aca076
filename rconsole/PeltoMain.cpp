// The remote console program pelto. Its main is the one place that chooses the client the
// library talks through (today the lab, the simulated network) and installs the program's
// displays of the library's prompts; the window works on the client interface alone.
//
// Start-up order: the application's title, the client interface, the help window and the
// message boxes, the window (its first argument names the server to show), the message loop.
// A lab that cannot be opened ends the program with exit code 1.

#include "lab/client/LabClient.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "lab/widgets/DialogLoginUi.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uNWError.h"
#include "nw/widgets/ThreadPromptUi.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/MessageBoxUi.h"
#include "rconsole/uRcon.h"

#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

namespace {

// Exceptions that leave an event handler reach an error box instead of ending the program.
class TPeltoApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            rconsole::TRConForm::AppException(std::current_exception());
        }
        return false;
    }
};

QString FatalText(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const nw::Exception &E) {
        return E.Message();
    } catch (const std::exception &E) {
        return QString::fromLocal8Bit(E.what());
    } catch (...) {
    }
    return QCoreApplication::translate("rconsole::TRConForm", "Unknown error");
}

// What ends the program (a lab that cannot be opened, say): said on standard error, and in a
// box where one can be seen.
void ShowFatalMessage(const QString &Text)
{
    const QByteArray Line = (QStringLiteral("pelto: ") + Text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(Line.constData(), 1, std::size_t(Line.size()), stderr);
    std::fflush(stderr);
    const QString Platform = QGuiApplication::platformName();
    if (Platform != QLatin1String("offscreen") && Platform != QLatin1String("minimal"))
        platform::showMessage(platform::MessageKind::Error, Text, platform::MessageButtons::Ok);
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    TPeltoApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelto"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    // The boxes carry the program's title; the window's own title names the screen shown.
    platform::setMessageCaption(QCoreApplication::translate("rconsole::TRConForm", "Pelto"));
    // The look does not follow the desktop: the suite's style and icon theme are its own.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QIcon::setThemeName(QStringLiteral("breeze"));
    platform::installMessageBoxUi();

    std::unique_ptr<lab::server::Lab> Network;
    try {
        Network = lab::network::openDefault();
    } catch (...) {
        ShowFatalMessage(FatalText(std::current_exception()));
        return 1;
    }
    lab::client::LabClient Client(*Network);
    lab::widgets::DialogLoginUi LoginUi(*Network);
    Client.setLoginUi(&LoginUi);
    nw::ClientInterfaceScope ClientScope(Client);

    platform::installHelpWindow();
    nw::InstallThreadPromptUi();
    nw::SetWaitCursorHooks(nw::BeginWaitCursor, nw::EndWaitCursor);

    int Result = 0;
    try {
        rconsole::TRConForm Form(QCoreApplication::arguments().value(1));
        Form.show();
        Result = QApplication::exec();
    } catch (...) {
        ShowFatalMessage(FatalText(std::current_exception()));
        Result = 1;
    }
    nw::SetWaitCursorHooks({}, {});
    return Result;
}
