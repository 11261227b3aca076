/*
 * Passes help requests to one replaceable handler shared by the whole process, or logs the macro
 * when none is installed.
 */
#include "platform/Help.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <mutex>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcHelp, "platform.help")

std::mutex gLock; // guards gHandler
HelpHandler gHandler;

} // namespace

QString helpMacro(const QString &helpFile, int context)
{
    QString name = helpFile;
    // QFileInfo splits at slashes here, so backslashes must be turned first for the folder to drop
    // off.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("JC(\"%1>Aux\",%2)").arg(QFileInfo(name).fileName()).arg(context);
}

HelpHandler setHelpHandler(HelpHandler handler)
{
    std::lock_guard lock(gLock);
    std::swap(gHandler, handler);
    return handler;
}

void showHelp(const QString &helpFile, int context)
{
    // Called on a copy outside the lock, so the handler may itself call setHelpHandler without
    // deadlock.
    HelpHandler handler;
    {
        std::lock_guard lock(gLock);
        handler = gHandler;
    }
    if (handler)
        handler(helpFile, context);
    else
        qCInfo(lcHelp).noquote() << "help asked without a display:" << helpMacro(helpFile, context);
}

} // namespace platform
