#include "lab/server/SystemFolder.h"

#include "lab/db/Sqlite.h"
#include "lab/server/Model.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace lab::server {

namespace {

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

QString findAnyCase(const QString &parent, const QString &name, QDir::Filters kinds)
{
    const QString wanted = name.toUpper();
    QString found;
    const QStringList entries =
        QDir(parent).entryList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.toUpper() != wanted)
            continue;
        if (entry == wanted)
            return parent + u'/' + entry;
        if (found.isEmpty())
            found = parent + u'/' + entry;
    }
    return found;
}

QString findOrMakeFolder(const QString &parent, const QString &name, bool create)
{
    QString path = findAnyCase(parent, name);
    if (!path.isEmpty()) {
        if (QFileInfo(path).isDir())
            return path;
        // Something else has the folder's name: what was to go into the folder must not land
        // beside it, or wherever an empty path leads.
        if (create)
            throw LabError("cannot create the folder " + path.toStdString() +
                           ": a file has its name");
        return {};
    }
    if (!create)
        return {};
    path = parent + u'/' + name.toUpper();
    if (!QDir().mkpath(path))
        throw LabError("cannot create the folder " + path.toStdString());
    return path;
}

QString labFolder(const db::Database &db)
{
    return QFileInfo(db.path()).absolutePath();
}

QString systemFolder(const QString &labFolder, const QString &server, bool create)
{
    if (!isPlainFileName(server))
        throw LabError("no folder can be named after the server " + server.toStdString());
    // The lab's own folder has its own name; what is below it is named as on the server.
    QString path = labFolder + QStringLiteral("/volumes");
    if (!QFileInfo(path).isDir()) {
        if (!create)
            return {};
        if (!QDir().mkpath(path))
            throw LabError("cannot create the folder " + path.toStdString());
    }
    for (const QString &part : {server, QStringLiteral("SYS"), QStringLiteral("SYSTEM")}) {
        if (path.isEmpty())
            return {};
        path = findOrMakeFolder(path, part, create);
    }
    return path;
}

QString findSystemFile(const QString &labFolder, const QString &server, const QString &fileName)
{
    if (!isPlainFileName(fileName))
        return {};
    const QString folder = systemFolder(labFolder, server, false);
    if (folder.isEmpty())
        return {};
    const QString path = findAnyCase(folder, fileName);
    return QFileInfo(path).isFile() ? path : QString();
}

void placeSystemFile(const QString &labFolder, const QString &server, const QString &fileName,
                     const QByteArray &bytes, const QDateTime &modified)
{
    if (!isPlainFileName(fileName))
        throw LabError("not a file name: " + fileName.toStdString());
    const QString folder = systemFolder(labFolder, server, true);
    QString path = findAnyCase(folder, fileName);
    if (path.isEmpty())
        path = folder + u'/' + fileName.toUpper();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw LabError("cannot write " + path.toStdString() + ": " +
                       file.errorString().toStdString());
    if (modified.isValid()) {
        QFile written(path);
        if (!written.open(QIODevice::ReadWrite) ||
            !written.setFileTime(modified, QFileDevice::FileModificationTime))
            throw LabError("cannot set the date of " + path.toStdString());
    }
}

} // namespace lab::server
