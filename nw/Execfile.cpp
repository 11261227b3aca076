#include "nw/Execfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace nw {
namespace {

// Nice values for the priority classes; raising a priority needs privileges the console
// seldom has, and a refusal leaves the program at the normal one.
int NiceOf(TProcessPriority Priority)
{
    switch (Priority) {
    case pcIdle:
        return 19;
    case pcHigh:
        return -5;
    case pcRealTime:
        return -15;
    case pcNormal:
        break;
    }
    return 0;
}

// How often a wait looks whether the program has ended.
constexpr int WaitPollMs = 50;

} // namespace

TProcessLauncher::TProcessLauncher(TOpener Opener) : FOpener(std::move(Opener)) {}

bool TProcessLauncher::Start(const TExecStart &Start, std::uint32_t &Error)
{
    // A bare name is looked up on the search path, as a shell would.
    const QString path = Start.Program.contains(u'/')
                             ? Start.Program
                             : QStandardPaths::findExecutable(Start.Program);
    const QFileInfo program(path.isEmpty() ? Start.Program : path);
    if (!program.exists()) {
        Error = ENOENT;
        return false;
    }
    if (!program.isFile() || !program.isExecutable()) {
        Error = EACCES;
        return false;
    }
    QProcess process;
    process.setProgram(program.filePath());
    process.setArguments(Start.Arguments);
    if (!Start.Folder.isEmpty())
        process.setWorkingDirectory(Start.Folder);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        Error = ENOEXEC;
        return false;
    }
    FProcessId = pid;
    if (const int nice = NiceOf(Start.Priority); nice != 0)
        setpriority(PRIO_PROCESS, id_t(pid), nice);
    return true;
}

bool TProcessLauncher::Open(const QString &Target, const QStringList &, const QString &Folder,
                            std::uint32_t &Error)
{
    if (FOpener && FOpener(Target, Folder))
        return true;
    Error = ENOENT;
    return false;
}

bool TProcessLauncher::Running() const
{
    // A detached program is the init process's child: once it ends it is reaped and its id
    // answers no more; an init that is slow to reap leaves it a zombie for a while.
    if (FProcessId <= 0 || (::kill(pid_t(FProcessId), 0) != 0 && errno != EPERM))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(FProcessId));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state <= 1 || state >= line.size() || (line.at(state) != 'Z' && line.at(state) != 'X');
}

void TProcessLauncher::WaitForEnd(TWaitStyle Style)
{
    if (Style == wSuspend) {
        while (Running())
            QThread::msleep(WaitPollMs);
        return;
    }
    if (!Running())
        return;
    // QCoreApplication::exit ends every running event loop: this one, so that the wait ends,
    // and the main one, which then shuts the program down as it always does.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (!Running())
            loop.quit();
    });
    poll.start(WaitPollMs);
    loop.exec();
}

TExecFile::TExecFile(std::shared_ptr<TExecLauncher> Launcher) : FLauncher(std::move(Launcher)) {}

bool TExecFile::Execute()
{
    TExecStart start;
    start.Program = CommandLine;
    // The program and its arguments go separately, so that blanks in the program's path never
    // split it into another program and arguments.
    start.Arguments = QProcess::splitCommand(Parameters);
    if (CommandLine.contains(u'/'))
        start.Folder = QFileInfo(CommandLine).path();
    start.Priority = Priority;
    start.WindowStyle = WindowStyle;

    std::uint32_t error = 0;
    const bool started = FLauncher->Start(start, error);
    bool opened = started;
    if (!started)
        opened = Associate ? FLauncher->Open(CommandLine, {}, {}, error)
                           : FLauncher->Open(CommandLine, start.Arguments, start.Folder, error);
    if (!opened) {
        FLastError = error;
        if (OnFail)
            OnFail();
        return false;
    }
    // Only a program started here can be waited for; the desktop hands back no process.
    if (started && Wait && !Associate) {
        FWaiting = true;
        FLauncher->WaitForEnd(WaitStyle);
        FWaiting = false;
    }
    return true;
}

QString TExecFile::LastErrorText() const
{
    return QString::fromLocal8Bit(std::strerror(int(FLastError)));
}

} // namespace nw
