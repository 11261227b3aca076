/*
 * Finds the folder the program's files lie in and builds paths below it. The environment variable
 * is looked up on each call and wins over the executable's folder, which is worked out once.
 */
#include "platform/ProgramFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcProgramFolder, "platform.programfolder")

QString executableFolder()
{
    // Qt knows the folder only once an application object exists; before that, the process's own
    // link in /proc gives the path.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty()) {
        qCWarning(lcProgramFolder) << "cannot resolve /proc/self/exe; using the current folder";
        return QDir::currentPath();
    }
    return QFileInfo(exe).absolutePath();
}

} // namespace

QString programFolder()
{
    const QString overridden = qEnvironmentVariable("NODEWARDEN_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QFileInfo(overridden).absoluteFilePath());
    // The executable does not move while it runs; deciding once also keeps threads off
    // QCoreApplication's unguarded path cache.
    static const QString folder = executableFolder();
    return folder;
}

QString programFile(const QString &name)
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With the folder /opt/nodewarden, "TASKS\\NIGHTLY.TSK" gives
    // /opt/nodewarden/TASKS/NIGHTLY.TSK, whether or not that file exists.
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + relative);
}

} // namespace platform
