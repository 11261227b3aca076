/*
 * Links the install engine to the surrounding program through one process-wide pointer, with a
 * windowless QCoreApplication host as the fallback. InstallHost reads the pointer on each call, so
 * SetInstallHost takes effect at once and null brings the fallback back. The pointer is not owned:
 * a host must be taken out before it is destroyed.
 */
#include "setup/InstallHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>

namespace setup {

Q_LOGGING_CATEGORY(lcHost, "setup.host")

namespace {

IInstallHost *&Installed()
{
    static IInstallHost *host = nullptr;
    return host;
}

TCoreInstallHost &CoreHost()
{
    static TCoreInstallHost host;
    return host;
}

} // namespace

IInstallHost &InstallHost()
{
    IInstallHost *host = Installed();
    return host ? *host : CoreHost();
}

IInstallHost *SetInstallHost(IInstallHost *host)
{
    return std::exchange(Installed(), host);
}

QString TCoreInstallHost::ProgramFile() const
{
    return QCoreApplication::applicationFilePath();
}

QStringList TCoreInstallHost::Arguments() const
{
    return QCoreApplication::arguments().mid(1);
}

void TCoreInstallHost::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TCoreInstallHost::Terminate()
{
    QCoreApplication::quit();
}

void TCoreInstallHost::ShowException(const QString &message)
{
    qCWarning(lcHost).noquote() << message;
}

void TCoreInstallHost::ShowMessage(const QString &text)
{
    qCWarning(lcHost).noquote() << text;
}

bool TCoreInstallHost::StartProgram(const QString &program, const QStringList &arguments, bool)
{
    return QProcess::startDetached(program, arguments);
}

bool TCoreInstallHost::RestartSystem()
{
    // The service manager decides whether this user may restart the machine.
    QProcess reboot;
    reboot.start(QStringLiteral("systemctl"), {QStringLiteral("reboot")});
    // False also when systemctl could not start, ran past 30 seconds, crashed or answered with a
    // nonzero code.
    return reboot.waitForFinished(30000) && reboot.exitStatus() == QProcess::NormalExit &&
           reboot.exitCode() == 0;
}

std::function<void()> TCoreInstallHost::SwapActivateHandler(std::function<void()> handler)
{
    // The handler is only stored and handed back; with no window to activate, nothing here calls
    // it.
    return std::exchange(FActivate, std::move(handler));
}

} // namespace setup
