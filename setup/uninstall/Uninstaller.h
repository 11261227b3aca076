#pragma once
// The uninstall program's work: it reads the uninstall log of a product (UninstallLog.h) and
// removes exactly what the log names: the files and links of every "Files" key (with a copy an
// interrupted install left half-written beside one), the plug-in servers of "ActiveX" after
// unregistering them, the values of every "RegistryKey<n>" record and the keys they leave empty,
// the folders the install made when they are left empty, the uninstall program itself, and last
// the log. A path the log names that is not absolute and plain, or that reaches its place
// through a symbolic link, is refused and left alone. Main thread only.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace setup {

struct TUninstallServer
{
    QString Path;
    // Registered by running it (so unregistered the same way), else a library.
    bool Program = false;
};

struct TUninstallRegistryRecord
{
    int Root = 0;      // the root-key ordinal the log keeps
    QString Key;       // the item's key path
    QStringList Names; // the values it wrote
};

// What the log of a product names.
struct TUninstallPlan
{
    bool Found = false; // the log exists
    QString DisplayName;
    QStringList Files;
    QList<TUninstallServer> Servers;
    QList<TUninstallRegistryRecord> Records;
    QStringList Folders;
    // The uninstall program, as "UninstallString" names it (empty when it names none).
    QString Program;
};

TUninstallPlan ReadUninstallPlan(const QString &productName);

// Whether the log may name path for removal: absolute, without "." or ".." parts or doubled
// separators, and with no symbolic link among the folders above it. why says what is wrong.
bool IsPlainLogPath(const QString &path, QString *why = nullptr);

// The program path of an "UninstallString": the quoted path, or the text up to the first blank.
QString UninstallProgramOf(const QString &uninstallString);

struct TUninstallReport
{
    QStringList Removed;
    // "path: reason" for what could not be removed or was refused.
    QStringList Failed;
    bool LogRemoved = false;
    bool Complete() const { return Failed.isEmpty() && LogRemoved; }
};

// Removes what plan names. The log goes last, and only when everything else went: an uninstall
// that stopped short can be run again.
TUninstallReport RunUninstall(const QString &productName, const TUninstallPlan &plan);

} // namespace setup
