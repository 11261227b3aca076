/*
 * Undoes an installation from the log kept for a product in the local machine's registry.
 * ReadUninstallPlan only reads: it turns the log into a plan of files, servers, registry values
 * and folders. RunUninstall then carries the plan out through one TRemover, which goes on after a
 * failure and collects what was removed and what was not. File and folder paths from the log must
 * pass IsPlainLogPath before anything is run, loaded or deleted there. The log itself goes last,
 * and only if nothing failed, so a partly failed run can be repeated from the same log.
 */
#include "setup/uninstall/Uninstaller.h"

#include "platform/Registry.h"
#include "setup/RegistryItems.h"
#include "setup/UninstallLog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace setup {

namespace {

using platform::Hive;
using platform::RegKey;

// The "<prefix><n>" values of a key, in the order of n.
QStringList NumberedValues(const RegKey &key, const QString &prefix)
{
    // Sorting by the parsed number puts File2 before File10, which sorting by name would not. Gaps
    // in the numbering do no harm, and a name with no number after the prefix, such as plain
    // "File", is left out.
    QList<QPair<int, QString>> found;
    for (const QString &name : key.valueNames()) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = name.mid(prefix.size()).toInt(&ok);
        if (ok)
            found.append({n, key.readString(name)});
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList values;
    for (const auto &f : std::as_const(found))
        values << f.second;
    return values;
}

// Reads errno as it stands, so call it straight after the failed system call, before another call
// can change it.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The key at path of the hive, and those above it up to (not including) the first level, while
// they hold nothing.
void PruneEmptyKeys(Hive hive, QString path)
{
    // With Software\A\B, B is deleted first, then A if that left it empty; "Software" has no
    // backslash and ends the loop. A key that is missing or still holds a value or subkey stops
    // the climb, so the keys above it stay too.
    while (path.count(u'\\') >= 1) {
        const RegKey key(hive, path);
        if (!key.exists() || !key.valueNames().isEmpty() || !key.subKeyNames().isEmpty())
            return;
        platform::deleteKey(hive, path);
        path.truncate(path.lastIndexOf(u'\\'));
    }
}

class TRemover
{
public:
    TUninstallReport Report;

    void Fail(const QString &what, const QString &why) { Report.Failed << what + u": " + why; }

    // Removes a file or link the log names; a missing one is gone already.
    void RemoveFile(const QString &path)
    {
        QString why;
        if (!IsPlainLogPath(path, &why)) {
            Fail(path, why);
            return;
        }
        // Done before the unlink and whatever its outcome, so leftovers go even when the file
        // itself was never put in place.
        RemovePartialCopies(path);
        const QByteArray name = QFile::encodeName(path);
        // unlink takes away a symbolic link itself, not its target. A missing file counts neither
        // as removed nor as failed, which lets a repeated run succeed.
        if (::unlink(name.constData()) == 0) {
            Report.Removed << path;
        } else if (errno != ENOENT) {
            Fail(path, ErrnoText());
        }
    }

    // A copy an interrupted install was writing beside path: "<name>.XXXXXX", six letters or
    // digits, a plain file.
    void RemovePartialCopies(const QString &path)
    {
        const QFileInfo target(path);
        const QDir folder = target.absoluteDir();
        if (!folder.exists())
            return;
        static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
        const QString prefix = target.fileName();
        // Hidden is needed for targets whose own name starts with a dot. The wildcard is only a
        // first pass: for "app" it also lists "app.json", which the suffix pattern then turns
        // down, while "app.aB3x9Z" gets through.
        const QStringList names =
            folder.entryList({prefix + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            if (!suffix.match(name.mid(prefix.size())).hasMatch())
                continue;
            const QString copy = folder.filePath(name);
            // The Files filter also lets through links that point to files, so they are sorted out
            // here.
            if (QFileInfo(copy).isSymLink())
                continue;
            if (QFile::remove(copy))
                Report.Removed << copy;
            else
                Fail(copy, QStringLiteral("cannot be removed"));
        }
    }

    void RemoveServer(const TUninstallServer &server)
    {
        QString why;
        if (!IsPlainLogPath(server.Path, &why)) {
            Fail(server.Path, why);
            return;
        }
        // Unregistering needs the file, so it comes before the removal. If it fails, the file
        // stays and can be asked again on the next run. A server that is already gone skips this
        // step but still has its partial copies cleared.
        if (QFileInfo::exists(server.Path) && !Unregister(server))
            return;
        RemoveFile(server.Path);
    }

    // Asks a server to undo its own registration: a program is run with a switch, a library is
    // loaded and its exported function called. False means that the failure is already in the
    // report and the file must be kept.
    bool Unregister(const TUninstallServer &server)
    {
        if (server.Program) {
            QProcess process;
            process.start(server.Path, {QStringLiteral("--unregserver")});
            // Waits up to 30 seconds. The result is also false when the program could not be
            // started, so that case ends here as well.
            if (!process.waitForFinished(30000)) {
                process.kill();
                // Gives the killed process time to end before the QProcess is destroyed.
                process.waitForFinished(5000);
                Fail(server.Path, QStringLiteral("did not finish unregistering itself"));
                return false;
            }
            // The exit code means something only after a normal exit, so a crash is tested for
            // separately.
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                Fail(server.Path, QStringLiteral("failed to unregister itself"));
                return false;
            }
            return true;
        }
        // RTLD_NOW resolves the library's functions at once, so an unresolved one makes the load
        // fail here rather than break the call below.
        void *library = dlopen(QFile::encodeName(server.Path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // What cannot be loaded cannot have registered anything.
            return true;
        }
        bool ok = true;
        // A library without this export has nothing to call and counts as unregistered.
        if (void *symbol = dlsym(library, "DllUnregisterServer")) {
            const int result = reinterpret_cast<int (*)()>(symbol)();
            if (result != 0) {
                Fail(server.Path, QStringLiteral("unregistering returned %1").arg(result));
                ok = false;
            }
        }
        dlclose(library);
        return ok;
    }

    void RemoveRecord(const TUninstallRegistryRecord &record)
    {
        const TRootLocation where = RootLocation(RootKeyFromOrdinal(record.Root, hkLocalMachine));
        // Outer backslashes are stripped so that the prefix joins with exactly one: "\Software\X\"
        // becomes "Software\X". A key with nothing left is skipped, since the path would otherwise
        // be the root or the prefix itself.
        QString key = record.Key;
        while (key.startsWith(u'\\'))
            key.remove(0, 1);
        while (key.endsWith(u'\\'))
            key.chop(1);
        if (key.isEmpty())
            return;
        const QString path = where.Prefix.isEmpty() ? key : where.Prefix + u'\\' + key;
        RegKey item(where.Hive, path);
        const QString shown = platform::hiveName(where.Hive) + u'\\' + path;
        // Only the names in the log are deleted. A value added by someone else stays, and keeps
        // PruneEmptyKeys from deleting its key.
        for (const QString &name : record.Names) {
            if (!item.valueExists(name))
                continue;
            if (item.deleteValue(name))
                Report.Removed << shown + u'\\' + name;
            else
                Fail(shown + u'\\' + name, QStringLiteral("cannot be deleted"));
        }
        PruneEmptyKeys(where.Hive, path);
    }

    // Folders go deepest first, and only when nothing is left in them.
    void RemoveFolders(QStringList folders)
    {
        // A folder's path is longer than that of the folder holding it, so length is enough for
        // the order: "/opt/a/b" (8) comes before "/opt/a" (6).
        std::sort(folders.begin(), folders.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        folders.removeDuplicates();
        for (const QString &folder : std::as_const(folders)) {
            QString why;
            if (!IsPlainLogPath(folder, &why)) {
                Fail(folder, why);
                continue;
            }
            const QFileInfo info(folder);
            if (!info.exists() || info.isSymLink() || !info.isDir())
                continue;
            // rmdir refuses a folder with something in it, with either of the two codes below.
            // That is not a failure: the folder stays, and the log can still be removed.
            if (::rmdir(QFile::encodeName(folder).constData()) == 0)
                Report.Removed << folder;
            else if (errno != ENOTEMPTY && errno != EEXIST)
                Fail(folder, ErrnoText());
        }
    }
};

} // namespace

// Accepts "/opt/app/x" but refuses "/", "opt/x", "/opt//x", "/opt/../x" and a trailing slash. The
// reason goes to why, which may be null.
bool IsPlainLogPath(const QString &path, QString *why)
{
    const auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!path.startsWith(u'/') || path.size() < 2)
        return refuse(QStringLiteral("refused: not an absolute path"));
    const QStringList parts = path.mid(1).split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return refuse(QStringLiteral("refused: the path is not plain"));
    }
    // Every folder above must be itself, not a link to somewhere else.
    QString folder;
    // Stops short of the last part, which may itself be a link. Once a folder is missing, nothing
    // below it can exist, so the check ends there.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += u'/' + parts[i];
        const QFileInfo info(folder);
        if (info.isSymLink())
            return refuse(QStringLiteral("refused: %1 is a symbolic link").arg(folder));
        if (!info.exists())
            break;
    }
    return true;
}

// Takes the program from a command line: up to the closing quote if it starts with one, otherwise
// up to the first blank. A quote that is never closed gives an empty string, and RunUninstall then
// has no program to remove.
QString UninstallProgramOf(const QString &uninstallString)
{
    const QString text = uninstallString.trimmed();
    if (text.startsWith(u'"')) {
        const qsizetype end = text.indexOf(u'"', 1);
        return end < 0 ? QString() : text.mid(1, end - 1);
    }
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

TUninstallPlan ReadUninstallPlan(const QString &productName)
{
    TUninstallPlan plan;
    const QString logKey = UninstallKey(productName);
    const RegKey log(Hive::LocalMachine, logKey);
    plan.Found = log.exists();
    if (!plan.Found)
        return plan;
    plan.DisplayName = log.readString(QStringLiteral("DisplayName"));
    plan.Program = UninstallProgramOf(log.readString(QStringLiteral("UninstallString")));
    const QStringList keys = log.subKeyNames();
    static const QRegularExpression files(QStringLiteral("^Files[0-9]*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<QPair<int, QString>> fileKeys;
    for (const QString &name : keys) {
        // "Files" alone has no digits after its five letters and counts as 0, so it comes before
        // Files1, and Files2 before Files10.
        if (files.match(name).hasMatch())
            fileKeys.append({name.mid(5).toInt(), name});
    }
    std::sort(fileKeys.begin(), fileKeys.end());
    for (const auto &k : std::as_const(fileKeys))
        plan.Files << NumberedValues(log.subKey(k.second), QStringLiteral("File"));
    for (const QString &entry :
         NumberedValues(log.subKey(QStringLiteral("ActiveX")), QStringLiteral("File"))) {
        // The last semicolon splits off the flag, so "/opt/a;b;1" is the program "/opt/a;b". Any
        // flag other than 1, or none, means a library.
        const qsizetype semi = entry.lastIndexOf(u';');
        plan.Servers.append(
            {semi < 0 ? entry : entry.left(semi), semi >= 0 && entry.mid(semi + 1) == u"1"});
    }
    const RegKey records = log.subKey(QStringLiteral("RegistryKeys"));
    for (const QString &name : records.subKeyNames()) {
        const RegKey r = records.subKey(name);
        TUninstallRegistryRecord record;
        record.Key = r.readString(QStringLiteral("Key"));
        record.Root = r.readInteger(QStringLiteral("Root"), hkLocalMachine);
        record.Names = r.subKey(QStringLiteral("Entries")).valueNames();
        plan.Records << record;
    }
    plan.Folders = NumberedValues(log.subKey(QStringLiteral("Folders")), QStringLiteral("Folder"));
    return plan;
}

TUninstallReport RunUninstall(const QString &productName, const TUninstallPlan &plan)
{
    // The order matters: servers are unregistered while the other files they may need are still
    // there, and folders come last, when they have had the chance to become empty.
    TRemover remover;
    for (const TUninstallServer &server : plan.Servers)
        remover.RemoveServer(server);
    for (const QString &file : plan.Files)
        remover.RemoveFile(file);
    if (!plan.Program.isEmpty())
        remover.RemoveFile(plan.Program);
    for (const TUninstallRegistryRecord &record : plan.Records)
        remover.RemoveRecord(record);
    remover.RemoveFolders(plan.Folders);
    if (remover.Report.Failed.isEmpty() && plan.Found) {
        remover.Report.LogRemoved =
            platform::deleteKey(Hive::LocalMachine, UninstallKey(productName));
        if (!remover.Report.LogRemoved)
            remover.Fail(UninstallKey(productName), QStringLiteral("the log cannot be removed"));
    }
    return remover.Report;
}

} // namespace setup
