/*
 * Maps platform ids to the kit's class numbers, makes temporary files and sandbox folders, and
 * cuts up path and list texts. The two folder routines go through MadeFolder, which asks
 * SandboxRoot for the base at each call, so a root installed with SetSandboxRoot counts from the
 * next call on and folders made earlier stay where they were. The text routines keep no state
 * between calls. Failures to make a file or folder come out as EAPIRoutines.
 */
#include "setup/Kit.h"

#include "nw/Hook.h"
#include "setup/KitExceptions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <unistd.h>

namespace setup {

int PlatformClassOf(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor)
{
    switch (platformId) {
    case VerPlatformWin32s:
        return PlatformWin32s;
    case VerPlatformWin32Windows:
        return PlatformWin9x;
    case VerPlatformWin32NT: {
        const QString version = QString::number(major) + u'.' + QString::number(minor);
        return version.contains(QStringLiteral("3.5")) ? PlatformNT35 : PlatformNT;
    }
    default:
        return PlatformOther;
    }
}

int PlatformClass()
{
    return PlatformClassOf(VerPlatformWin32NT, 4, 0);
}

QString TempFileName(bool keep)
{
    // The file is made in every case, so keep changes nothing here (see the header).
    Q_UNUSED(keep);
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        throw EAPIRoutines(QStringLiteral("Cannot create a temporary file"));
    // mkstemp writes the unique characters over the six X in place, so the pattern has to be a
    // writable byte array in the file system's encoding. The same array then holds the final name.
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral("batXXXXXX")));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EAPIRoutines(QStringLiteral("Cannot create a temporary file"));
    ::close(fd);
    return QFile::decodeName(pattern);
}

namespace {

nw::THook<QString> &Root()
{
    // Built on first use, so a call made during another file's static initialisation still finds
    // it ready.
    static nw::THook<QString> root;
    return root;
}

QString MadeFolder(const QString &relative, const QString &failure)
{
    const QString root = SandboxRoot();
    if (root.isEmpty())
        throw EAPIRoutines(failure);
    const QString folder = QDir(root).filePath(relative);
    // mkpath also makes missing parents and succeeds for a folder that is already there, so
    // SystemFolder needs no earlier call of WindowsFolder.
    if (!QDir().mkpath(folder))
        throw EAPIRoutines(failure);
    return folder;
}

} // namespace

QString SetSandboxRoot(QString root)
{
    return Root().Set(std::move(root));
}

QString SandboxRoot()
{
    const QString root = Root().Get();
    if (!root.isEmpty())
        return root;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/nodewarden/setup");
}

QString WindowsFolder()
{
    return MadeFolder(QStringLiteral("WINDOWS"),
                      QStringLiteral("Could not retrieve the windows directory from windows"));
}

QString SystemFolder()
{
    return MadeFolder(QStringLiteral("WINDOWS/SYSTEM"),
                      QStringLiteral("Could not retrieve the system directory from windows"));
}

QString ShortPathName(const QString &path)
{
    return path;
}

QString AddBackslash(const QString &text)
{
    if (text.isEmpty() || text.endsWith(u'\\'))
        return text;
    return text + u'\\';
}

QString RemoveBackslash(const QString &text)
{
    return text.endsWith(u'\\') ? text.chopped(1) : text;
}

QStringList SplitList(const QString &text)
{
    QStringList pieces = text.split(u';');
    // split answers one empty piece for an empty text and one after a trailing ';', and that piece
    // is taken off. "a;b;" gives "a" and "b", while "a;;" gives "a" and an empty piece.
    if (text.isEmpty() || text.endsWith(u';'))
        pieces.removeLast();
    return pieces;
}

QString Piece(const QString &text, int n, QChar separator)
{
    if (n < 1)
        return QString();
    const QStringList pieces = text.split(separator);
    // Pieces count from 1 and the list from 0: piece 2 of "a,b" is at index 1, and piece 3 is
    // empty.
    return n <= pieces.size() ? pieces.at(n - 1) : QString();
}

QString AfterColon(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? text : text.mid(colon + 1);
}

QString CleanName(const QString &text)
{
    static const QString dropped = QStringLiteral("\"*:;<>?\\|");
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'/')
            result += u'-';
        else if (!dropped.contains(c))
            result += c;
    }
    return result;
}

} // namespace setup
