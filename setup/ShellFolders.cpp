/*
 * Answers where the desktop's well-known folders lie, with the registry store as the meeting point
 * of two halves. SeedShellFolders works the folders out from the environment and user-dirs.dirs
 * and writes the values that are absent; the getters read them back through StoredFolder. Seeding
 * therefore has to run before the getters if they are to answer with the XDG folders. A getter
 * that finds no usable value builds a fallback from the Windows folder, another getter or the
 * mount point of the current directory.
 */
#include "setup/ShellFolders.h"

#include "platform/Registry.h"
#include "setup/Kit.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTextStream>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

Q_LOGGING_CATEGORY(lcFolders, "nw.setup.folders")

using platform::Hive;
using platform::RegKey;

// One trailing separator of either kind goes; a lone "/" is the root and stays.
QString WithoutTrailingSeparator(const QString &path)
{
    if (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        return path.chopped(1);
    return path;
}

// A folder that already ends in a slash gets no second one: "/" and "Program Files" give "/Program
// Files".
QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

// The text value, or nothing when the key or value is missing, of another kind, or empty: an
// empty folder would put the install beside whatever the current directory is.
std::optional<QString> StoredFolder(Hive hive, QStringView key, const QString &name)
{
    const RegKey k(hive, key.toString());
    if (!k.exists() || k.valueType(name) != platform::RegValueType::String)
        return std::nullopt;
    const QString value = k.readString(name);
    // Blanks are trimmed for the test alone; a value with other text in it is returned as stored.
    if (value.trimmed().isEmpty())
        return std::nullopt;
    return value;
}

QString Folder(Hive hive, QStringView key, const QString &name, const QString &fallback)
{
    return WithoutTrailingSeparator(StoredFolder(hive, key, name).value_or(fallback));
}

QString ProgramFilesFallback(const QString &below)
{
    // The current directory is looked up at each call, so the answer can change when the process
    // changes its directory or the mounts change.
    return Joined(MountPointOf(QDir::currentPath()), below);
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
QString XdgBase(const char *variable, const QString &home, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty or relative value counts as unset, as a relative one would depend on the current
    // directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return WithoutTrailingSeparator(value);
    return home + fallback;
}

// XDG_DESKTOP_DIR of user-dirs.dirs: "$HOME/<path>" or an absolute path; empty when unset.
QString UserDirsDesktop(const QString &configHome, const QString &home)
{
    QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    QString found;
    // The whole file is read, so when the variable is set more than once the last usable line
    // wins, as it would in a shell that sources the file.
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(QStringLiteral("XDG_DESKTOP_DIR=")))
            continue;
        QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
        // One pair of surrounding quotes is removed; the size test keeps a lone quote from being
        // taken for both ends.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // The five characters of $HOME are replaced and the slash is kept, so "$HOME/Desktop"
        // gives home + "/Desktop". A value of any other form, such as a relative path, leaves an
        // earlier find in place.
        if (value == QStringLiteral("$HOME"))
            found = home;
        else if (value.startsWith(QStringLiteral("$HOME/")))
            found = home + value.mid(5);
        else if (value.startsWith(u'/'))
            found = value;
    }
    return WithoutTrailingSeparator(found);
}

} // namespace

QString MountPointOf(const QString &path)
{
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st
    {
    };
    // A path that cannot be examined, for instance because it does not exist, is answered with the
    // root.
    if (::stat(QFile::encodeName(current).constData(), &st) != 0)
        return QStringLiteral("/");
    const dev_t device = st.st_dev;
    // Climbs while the parent lies on the same device. With a volume mounted at /mnt/usb, the path
    // /mnt/usb/a climbs to /mnt/usb, whose parent has another device number, and stops there. Each
    // round shortens the path, so the loop ends at "/" at the latest.
    while (current != QStringLiteral("/")) {
        const QString parent = QDir::cleanPath(current + QStringLiteral("/.."));
        struct stat up
        {
        };
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != device)
            return current;
        current = parent;
    }
    return current;
}

QString GetStartMenuDir()
{
    return Folder(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Start Menu"),
                  WindowsFolder() + QStringLiteral("/Startmen"));
}

QString GetProgramsDir()
{
    // The store is asked directly instead of through Folder, so the second lookup for the start
    // menu happens just when this value is absent.
    if (auto stored = StoredFolder(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Programs")))
        return WithoutTrailingSeparator(*stored);
    return Joined(GetStartMenuDir(), QStringLiteral("Programs"));
}

QString GetDesktopDir()
{
    return Folder(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Desktop"),
                  WindowsFolder() + QStringLiteral("/Desktop"));
}

QString GetStartupDir()
{
    return Folder(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Startup"),
                  WindowsFolder() + QStringLiteral("/Startup"));
}

QString GetProgramFilesDir()
{
    // The fallback walks the file system, so it is worked out after the store has given no answer.
    if (auto stored =
            StoredFolder(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("ProgramFilesDir")))
        return WithoutTrailingSeparator(*stored);
    return ProgramFilesFallback(QStringLiteral("Program Files"));
}

QString GetCommonFilesDir()
{
    if (auto stored =
            StoredFolder(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("CommonFilesDir")))
        return WithoutTrailingSeparator(*stored);
    return ProgramFilesFallback(QStringLiteral("Program Files/Common Files"));
}

QString DLLPath()
{
    // value_or takes a finished default, so the program-files folder is looked up even when
    // DLLPath is stored.
    const QString text =
        StoredFolder(Hive::LocalMachine, DatabaseEngineKey, QStringLiteral("DLLPath"))
            .value_or(Joined(GetProgramFilesDir(), QStringLiteral("Borland/Common Files/BDE")));
    return Piece(text, 1, u';');
}

TXdgShellFolders XdgShellFolders(bool machineWide)
{
    const QString home = WithoutTrailingSeparator(qEnvironmentVariable("HOME"));
    const QString dataHome = XdgBase("XDG_DATA_HOME", home, QStringLiteral("/.local/share"));
    const QString configHome = XdgBase("XDG_CONFIG_HOME", home, QStringLiteral("/.config"));
    TXdgShellFolders folders;
    folders.StartMenu = dataHome + QStringLiteral("/applications");
    // The menu's entries lie in the applications folder itself or in folders below it, so the
    // Programs folder is that same folder.
    folders.Programs = folders.StartMenu;
    // An empty answer covers a missing file, a missing line and an unusable value alike; all three
    // lead to the Desktop folder below home.
    folders.Desktop = UserDirsDesktop(configHome, home);
    if (folders.Desktop.isEmpty())
        folders.Desktop = home + QStringLiteral("/Desktop");
    folders.Startup = configHome + QStringLiteral("/autostart");
    folders.ProgramFiles =
        machineWide ? QStringLiteral("/opt") : QString(home + QStringLiteral("/.local/opt"));
    folders.CommonFiles = folders.ProgramFiles + QStringLiteral("/Common Files");
    return folders;
}

bool SeedShellFolders(bool machineWide)
{
    const TXdgShellFolders folders = XdgShellFolders(machineWide);
    // The rows hold references to the strings in folders, which therefore has to outlive the
    // table.
    const struct
    {
        Hive hive;
        QStringView key;
        const char *name;
        const QString &value;
    } seeds[] = {
        {Hive::CurrentUser, ShellFoldersKey, "Start Menu", folders.StartMenu},
        {Hive::CurrentUser, ShellFoldersKey, "Programs", folders.Programs},
        {Hive::CurrentUser, ShellFoldersKey, "Desktop", folders.Desktop},
        {Hive::CurrentUser, ShellFoldersKey, "Startup", folders.Startup},
        {Hive::LocalMachine, CurrentVersionKey, "ProgramFilesDir", folders.ProgramFiles},
        {Hive::LocalMachine, CurrentVersionKey, "CommonFilesDir", folders.CommonFiles},
    };
    bool written = true;
    for (const auto &seed : seeds) {
        RegKey key(seed.hive, seed.key.toString());
        const QString name = QString::fromLatin1(seed.name);
        // Existence alone decides here. A value that is present but empty or of another kind is
        // left alone, and the getters then use their fallbacks.
        if (key.valueExists(name))
            continue;
        if (!key.writeString(name, seed.value)) {
            qCWarning(lcFolders) << "could not seed" << name << "in"
                                 << platform::hiveName(seed.hive);
            // One failure does not end the loop; the remaining values are still tried, and the
            // result tells that something was missed.
            written = false;
        }
    }
    return written;
}

bool SeedShellFolders()
{
    // The effective user counts, so a program raised to root by sudo seeds /opt.
    return SeedShellFolders(::geteuid() == 0);
}

} // namespace setup
