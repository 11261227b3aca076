/*
 * Works out what a typed folder path stands for, and makes or takes back folders on disk. A text
 * is trimmed, a leading "~" is expanded, and the path is cut back to its nearest existing folder;
 * the part cut off then decides whether the rest can be made. MakeFolders appends to a list the
 * caller owns, and RemoveMadeFolders relies on the top-down order of that list. Nothing is
 * remembered here between calls.
 */
#include "setup/widgets/FolderBrowseRules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

QString Text(const char *english)
{
    return QCoreApplication::translate("TOpenFolderDialog", english);
}

} // namespace

bool IsExistingFolder(const QString &path)
{
    // QFileInfo follows links, so a link to a folder counts as a folder.
    return QFileInfo(path).isDir();
}

QString NearestExistingFolder(const QString &text, const TIsFolder &isFolder)
{
    QString path = text.trimmed();
    if (!path.startsWith(u'/'))
        return {};
    // With only "/home/u" existing, "/home/u/new/x" is cut to "/home/u/new" and then to "/home/u".
    // A cut at 0 means one part was left, as in "/new", so the root is the answer.
    while (!isFolder(path)) {
        const qsizetype cut = path.lastIndexOf(u'/');
        if (cut <= 0)
            return QStringLiteral("/");
        path.truncate(cut);
    }
    return path;
}

QString NormaliseFolder(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

QString ExpandTypedPath(const QString &text)
{
    const QString path = text.trimmed();
    // "~/x" keeps its slash after the home path. "~name" is not expanded and so counts as
    // relative.
    if (path == u'~' || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

TTypedPath ClassifyTypedPath(const QString &text, const TIsFolder &isFolder)
{
    const QString path = ExpandTypedPath(text);
    if (path.isEmpty())
        return TTypedPath::Blank;
    if (!path.startsWith(u'/'))
        return TTypedPath::Relative;
    if (isFolder(path))
        return TTypedPath::Existing;
    // A name taken by a file (or a link to one) cannot become a folder, nor can anything below
    // a file.
    const QString parent = NearestExistingFolder(path, isFolder);
    // For "/home/u/new/x" with "/home/u" existing, below becomes "new/x" and first "/home/u/new",
    // the topmost missing level.
    QString below = path.mid(parent.size());
    while (below.startsWith(u'/'))
        below.remove(0, 1);
    const QString first = QDir(parent).filePath(below.section(u'/', 0, 0));
    // exists() follows links and is false for a link whose target is gone, so the link itself is
    // tested too.
    if (QFileInfo(first).exists() || QFileInfo(first).isSymLink())
        return TTypedPath::NotFolder;
    return TTypedPath::ToBeMade;
}

QString TypedPathNote(TTypedPath kind)
{
    switch (kind) {
    case TTypedPath::Blank:
        return Text("Choose a folder in the list, or type its path.");
    case TTypedPath::Relative:
        return Text("Type a full path, starting with /.");
    case TTypedPath::Existing:
        return {};
    case TTypedPath::ToBeMade:
        return Text("This folder does not exist yet; it will be created.");
    case TTypedPath::NotFolder:
        return Text("A file has this name; choose another folder.");
    }
    return {};
}

QString DestinationProblem(const QString &text)
{
    switch (ClassifyTypedPath(text)) {
    case TTypedPath::Blank:
        return Text("Choose a destination folder.");
    case TTypedPath::Relative:
        return Text("The destination folder must be a full path, starting with /.");
    case TTypedPath::NotFolder:
        return TypedPathNote(TTypedPath::NotFolder);
    case TTypedPath::Existing:
    case TTypedPath::ToBeMade:
        break;
    }
    return {};
}

QString MakeFolders(const QString &folder, QStringList &made)
{
    // A relative path would land wherever the program happens to run.
    const QString path = NormaliseFolder(folder);
    if (!path.startsWith(u'/'))
        return Text("Unable to create directory");
    QStringList missing;
    // For "/a/b/c" with only "/a" existing, missing becomes "/a/b", "/a/b/c". Parents must come
    // first because mkdir makes one level at a time.
    for (QString level = path; !IsExistingFolder(level);) {
        missing.prepend(level);
        const qsizetype cut = level.lastIndexOf(u'/');
        if (cut < 0)
            break;
        level = cut == 0 ? QStringLiteral("/") : level.left(cut);
    }
    for (const QString &level : std::as_const(missing)) {
        // Only a level this call made itself enters made, so a folder that was there before is
        // never taken back.
        if (::mkdir(QFile::encodeName(level).constData(), 0777) == 0) {
            made.append(level);
            continue;
        }
        // Made meanwhile by someone else: not ours to take back.
        const int error = errno == EEXIST && !IsExistingFolder(level) ? ENOTDIR : errno;
        if (error != EEXIST)
            return QStringLiteral("%1: %2").arg(level,
                                                QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

QStringList RemoveMadeFolders(const QStringList &made)
{
    QStringList left;
    // Going backwards removes a child before its parent, which rmdir would refuse while the child
    // is still inside.
    for (qsizetype i = made.size() - 1; i >= 0; --i) {
        const QByteArray name = QFile::encodeName(made[i]);
        if (::rmdir(name.constData()) != 0 && errno != ENOENT)
            left.append(made[i]);
    }
    return left;
}

} // namespace setup
