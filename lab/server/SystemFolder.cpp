#include "lab/server/SystemFolder.h"

#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/Model.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <cstring>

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
    // A link is no entry of a lab folder (see disk::).
    const QStringList entries = QDir(parent).entryList(kinds | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot | QDir::NoSymLinks);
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
        const QFileInfo found(path);
        if (found.isDir() && !found.isSymLink())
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
    // One folder, in a parent found as this one: a link that has the name is not followed.
    if (!QDir(parent).mkdir(name.toUpper()))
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
    if (disk::kind(labFolder, path) != disk::Kind::Folder) {
        if (!create)
            return {};
        if (!disk::makeFolders(labFolder, path))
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
    return !path.isEmpty() && disk::kind(labFolder, path) == disk::Kind::File ? path : QString();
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
    if (!disk::save(labFolder, path, bytes, modified))
        throw LabError("cannot write " + path.toStdString() + ": " + std::strerror(errno));
}

} // namespace lab::server
