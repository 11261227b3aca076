/*
 * Finds the programs that can open a media type by merging several association lists in order of
 * precedence, and turns one entry's command line into an argument list. DesktopAppsFor collects
 * program ids first and resolves them to entry files afterwards, so an id without a usable entry
 * drops out late. Lists, caches and entries all go through ReadKeyFile and share its parsing
 * rules. The parsed files are not kept between calls.
 */
#include "filemgr/DesktopApps.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <algorithm>

namespace filemgr {

namespace {

// One file of the desktop's key files: group, key, value; the values as they stand.
using TKeyFile = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives the same empty result as an empty file, so callers look up
// groups without testing for failure. Groups that occur twice under one name are merged.
TKeyFile ReadKeyFile(const QString &Path)
{
    TKeyFile groups;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        // Lines without "=" or with nothing before it are skipped. The split is at the first "=",
        // so "Exec=env A=1 prog" keeps "env A=1 prog" as its value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        QHash<QString, QString> &keys = groups[group];
        const QString key = line.left(eq).trimmed();
        // The first line of a key holds, as the desktop reads it.
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// The lists usually end in a semicolon; skipping empty parts keeps "a.desktop;b.desktop;" at two
// ids.
QStringList IdList(const QString &Value)
{
    QStringList ids;
    for (const QString &id : Value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        ids << id.trimmed();
    return ids;
}

// The association lists, the user's first.
QStringList MimeAppsLists()
{
    QStringList lists;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                     .toLower()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The order is precedence, because DesktopAppsFor takes the first default it meets. With
    // "ubuntu:GNOME" a folder is asked for ubuntu-mimeapps.list, gnome-mimeapps.list, then
    // mimeapps.list.
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString &desktop : desktops)
            lists << QDir(dir).filePath(desktop + QStringLiteral("-mimeapps.list"));
        lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    }
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    return lists;
}

// The entry of that id, from the first applications folder that has it.
bool ReadEntry(const QString &Id, TDesktopApp &App)
{
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = QDir(dir).filePath(Id);
        if (!QFile::exists(path))
            continue;
        const QHash<QString, QString> entry =
            ReadKeyFile(path).value(QStringLiteral("Desktop Entry"));
        // The first folder that has the file decides, even when its entry is refused: a user's
        // copy with Hidden=true masks the system's entry of the same id. An entry without a Type
        // counts as an application.
        if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
            entry.value(QStringLiteral("Type"), QStringLiteral("Application")) !=
                QLatin1String("Application"))
            return false;
        // App is filled before the command is tested, so its fields count only when the result is
        // true.
        App.Id = Id;
        App.Name = entry.value(QStringLiteral("Name"), Id);
        App.Exec = entry.value(QStringLiteral("Exec"));
        App.Icon = entry.value(QStringLiteral("Icon"));
        return !App.Exec.isEmpty();
    }
    return false;
}

} // namespace

QString MimeTypeOf(const QString &LocalPath)
{
    return QMimeDatabase().mimeTypeForFile(LocalPath).name();
}

QList<TDesktopApp> DesktopAppsFor(const QString &MimeType)
{
    // The type itself comes before its ancestors, so within one list a program for the exact type
    // is preferred to one for a parent type such as text/plain. A name the database doesn't know
    // is looked up alone.
    QStringList types{MimeType};
    const QMimeType mime = QMimeDatabase().mimeTypeForName(MimeType);
    if (mime.isValid())
        types << mime.allAncestors();

    QString defaultId;
    QStringList added, removed;
    for (const QString &list : MimeAppsLists()) {
        const TKeyFile file = ReadKeyFile(list);
        for (const QString &type : types) {
            // At this point the removed ids are those of earlier lists and earlier types, so a
            // removal doesn't cancel a default named with higher precedence. The complete list of
            // removals is applied later, in take.
            if (defaultId.isEmpty())
                for (const QString &id :
                     IdList(file.value(QStringLiteral("Default Applications")).value(type)))
                    if (!removed.contains(id)) {
                        defaultId = id;
                        break;
                    }
            removed << IdList(file.value(QStringLiteral("Removed Associations")).value(type));
            added << IdList(file.value(QStringLiteral("Added Associations")).value(type));
        }
    }
    // The caches come after the lists, so associations added there stand ahead of those the
    // applications declare themselves.
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const TKeyFile cache = ReadKeyFile(QDir(dir).filePath(QStringLiteral("mimeinfo.cache")));
        for (const QString &type : types)
            added << IdList(cache.value(QStringLiteral("MIME Cache")).value(type));
    }

    QList<TDesktopApp> apps;
    QStringList seen;
    const auto take = [&](const QString &Id, bool Default) {
        if (Id.isEmpty() || seen.contains(Id) || removed.contains(Id))
            return;
        // Marked as seen before the entry is read, so an unusable id that several lists name is
        // tried once.
        seen << Id;
        TDesktopApp app;
        if (!ReadEntry(Id, app))
            return;
        app.Default = Default;
        apps << app;
    };
    // Without a default of the user's, the first program associated stands for it.
    take(defaultId, true);
    // The flag goes to the first program accepted: if the default was missing, removed or
    // unreadable, apps is still empty here.
    for (const QString &id : added)
        take(id, apps.isEmpty());
    // Sorting from the second element keeps the default in front; the test keeps the start from
    // passing the end of an empty list.
    std::sort(apps.begin() + (apps.isEmpty() ? 0 : 1), apps.end(),
              [](const TDesktopApp &A, const TDesktopApp &B) {
                  return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
              });
    return apps;
}

QStringList ExpandDesktopExec(const QString &Exec, const QString &File)
{
    QStringList args;
    bool fileTaken = false;
    // The command is split before the file is put in, so a path with blanks stays one argument:
    // "kate -b %U" with "/tmp/a b.txt" gives three arguments.
    for (const QString &word : QProcess::splitCommand(Exec)) {
        static const QStringList fileCodes{QStringLiteral("%f"), QStringLiteral("%F"),
                                           QStringLiteral("%u"), QStringLiteral("%U")};
        if (fileCodes.contains(word)) {
            args << File;
            fileTaken = true;
            continue;
        }
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A "%" at the end of a word has no code after it and is kept as it stands.
            if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
                out += word[i];
                continue;
            }
            // Codes inside a word are replaced in place: "--file=%f" becomes "--file=/tmp/a.txt",
            // and "50%%" becomes "50%".
            const QChar code = word[++i];
            if (code == QLatin1Char('%'))
                out += code;
            else if (QStringLiteral("fFuU").contains(code)) {
                out += File;
                fileTaken = true;
            }
            // Every other code (icon, caption, entry) goes.
        }
        // A word that was nothing but a dropped code, such as "%i", would otherwise reach the
        // program as an empty argument.
        if (!out.isEmpty())
            args << out;
    }
    // Without the first test, an empty command would return the file itself as the program to run.
    if (!args.isEmpty() && !fileTaken)
        args << File;
    return args;
}

} // namespace filemgr
