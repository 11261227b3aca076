#include "console/KordProgram.h"

#include "console/KordStartUp.h"
#include "console/main.h"
#include "filemgr/DeleteDialogs.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uConfirmCopyDlg.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/StationList.h"
#include "nw/rpRequester.h"
#include "nw/uFileList.h"
#include "nw/widgets/FileIcons.h"
#include "nw/widgets/ThreadPromptUi.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/Help.h"
#include "platform/widgets/HelpWindow.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace console {

namespace {

Q_LOGGING_CATEGORY(lcProgram, "console.program")

// The write end of the pipe the signal handler wakes the main thread through; -1 while no
// handler is installed.
volatile std::sig_atomic_t gTerminateWrite = -1;

extern "C" void OnTerminateSignal(int)
{
    const int fd = gTerminateWrite;
    if (fd >= 0) {
        const char byte = 1;
        // Nothing can be done about a full pipe: a close is on its way already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}

// SIGTERM ends the console as File > Exit does: what is open over the window is cancelled
// first, and the window's close sequence keeps the layout. A signal handler may do next to
// nothing, so it only wakes the main thread through a socket pair.
class TTerminateHandler
{
public:
    TTerminateHandler()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
            qCWarning(lcProgram) << "SIGTERM ends the console without its close";
            return;
        }
        FRead = fds[0];
        FWrite = fds[1];
        gTerminateWrite = FWrite;
        struct sigaction action = {};
        action.sa_handler = OnTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &FPrevious);
        FNotifier = std::make_unique<QSocketNotifier>(FRead, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
            char bytes[16];
            while (::read(FRead, bytes, sizeof bytes) > 0) {
            }
            CloseWhenSettled();
        });
        FRetry.setInterval(50);
        QObject::connect(&FRetry, &QTimer::timeout, [this] { CloseWhenSettled(); });
    }
    ~TTerminateHandler()
    {
        if (FRead < 0)
            return;
        ::sigaction(SIGTERM, &FPrevious, nullptr);
        gTerminateWrite = -1;
        FNotifier.reset();
        ::close(FRead);
        ::close(FWrite);
    }
    TTerminateHandler(const TTerminateHandler &) = delete;
    TTerminateHandler &operator=(const TTerminateHandler &) = delete;

private:
    // Menus and dialogs over the window are cancelled; the window is closed once the program is
    // in its own message loop, so that no dialog's code runs on after the close.
    void CloseWhenSettled()
    {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            FRetry.start();
            return;
        }
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            FRetry.start();
            return;
        }
        // Inside a local loop, or before the message loop has begun, the close waits.
        if (QThread::currentThread()->loopLevel() != 1) {
            FRetry.start();
            return;
        }
        FRetry.stop();
        TMainForm *form = MainForm();
        if (form && form->isVisible())
            form->close();
        else
            QCoreApplication::quit();
    }

    int FRead = -1;
    int FWrite = -1;
    struct sigaction FPrevious = {};
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FRetry;
};

} // namespace

struct TKordProgram::TInstalled
{
    explicit TInstalled(nwc::Client &Client)
        : ClientScope(Client), HelpBefore(platform::installHelpWindow())
    {
    }
    ~TInstalled()
    {
        delete platform::helpWindow();
        platform::setHelpHandler(HelpBefore);
    }
    TInstalled(const TInstalled &) = delete;
    TInstalled &operator=(const TInstalled &) = delete;

    nw::ClientInterfaceScope ClientScope;
    platform::HelpHandler HelpBefore;
    nw::ScopedSet FileIcons{nw::SetShellIconLookup, nw::TFileIconStore::Instance().Lookup()};
    nw::ScopedSet WaitCursor{nw::SetWaitCursorHooks, nw::BeginWaitCursor, nw::EndWaitCursor};
    TTerminateHandler Terminate;
};

TKordProgram::TKordProgram(nwc::Client &Client, const QStringList &Arguments)
    : FInstalled(std::make_unique<TInstalled>(Client))
{
    nw::InstallThreadPromptUi();
    filemgr::InstallDeleteQuestions(nullptr);
    filemgr::InstallCopyDialogs(nullptr);
    // The descriptions the administrator gave the stations, kept from one run to the next.
    nw::LoadStationList();
    FAddRightDlg = new filemgr::TAddRightDlg;
    filemgr::SetAddRightDlg(FAddRightDlg);
    try {
        FStartUp = std::make_unique<TKordStartUp>(Arguments);
    } catch (...) {
        filemgr::SetAddRightDlg(nullptr);
        delete FAddRightDlg.data();
        nw::FreeStationList();
        throw;
    }
    // The program ends with its main window: what it opened beside it (the help window, say)
    // goes too, and with the last window the message loop ends.
    TMainForm *form = &FStartUp->Form();
    QObject::connect(form, &TMainForm::Closed, form, [form] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != form && window->isVisible() && !window->parentWidget())
                window->close();
    });
}

TKordProgram::~TKordProgram()
{
    qCDebug(lcProgram) << "the message loop ended; the console ends";
    FStartUp.reset();
    filemgr::SetAddRightDlg(nullptr);
    delete FAddRightDlg.data();
    nw::FreeStationList();
    qCDebug(lcProgram) << "the console ended";
}

TMainForm &TKordProgram::Form()
{
    return FStartUp->Form();
}

} // namespace console
