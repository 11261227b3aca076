#pragma once
// The uninstall log: what the install put on the machine, recorded in the registry store under
// HKEY_LOCAL_MACHINE "\Software\Microsoft\Windows\CurrentVersion\Uninstall\<product>" for the
// uninstall program: files and links in the keys "Files", "Files1", ... (each with its own
// "Entries" count and "File<n>" values), plug-in servers in "ActiveX", registry items in
// "RegistryKeys", and the uninstall program's "DisplayName" and "UninstallString". Install
// objects of every kind record through these functions. Main thread only.

#include "setup/InstallFile.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace setup {

// The log's key for a product, named as stored (not trimmed).
QString UninstallKey(const QString &productName);

// How many "Files" keys a file or link entry tries before it gives up.
inline constexpr int MaxFilesKeys = 64;

// Writes a text value of HKEY_LOCAL_MACHINE key, the key made when missing; raises
// EIRCannotWriteValue "Cannot install into registry. Key: %s Ident: %s Value %s".
void WriteMachineText(const QString &key, const QString &ident, const QString &value);

// Records an installed file or a created link in the first Files key of the log that takes it
// (a key whose count cannot be read or whose value cannot be written is passed over); raises
// EIRCannotWriteValue when MaxFilesKeys keys refused it. Answers the key written.
QString RecordUninstallFile(const QString &logKey, const QString &path);
// The same for several files at once, in order, in one change of the store: all of them go into
// the same Files key, or none does.
QString RecordUninstallFiles(const QString &logKey, const QStringList &paths);

// Records the folders of path (an absolute folder) that do not exist yet, outermost first, in the
// log's "Folders" key ("Folder<n>" values and an "Entries" count), before the install makes them:
// the uninstaller removes each one that is left empty.
void RecordUninstallFolders(const QString &logKey, const QString &path);

// Records a plug-in server: path + ";1" for a program registered by running it, ";0" for a
// library.
void RecordUninstallActiveX(const QString &logKey, const QString &path, bool program);

// Records a registry item: its key path, its root (the item's root-key ordinal: classes root 0,
// current config 1, current user 2, dynamic data 3, local machine 4, users 5) and its entries
// (name, data) in order. Answers the number of the item's record.
int RecordUninstallRegistryKey(const QString &logKey, const QString &itemKey, int root,
                               const QList<QPair<QString, QString>> &entries);

// The uninstall program, a file of the product that also names the product to the system.
class TUninstallEXE : public TInstallFile
{
public:
    explicit TUninstallEXE(QObject *owner);
    int Order = 0;
    // "DisplayName" (the product name, trimmed) and "UninstallString" (the program's path in
    // quotes, a blank, the trimmed product name); the program itself gets no Files entry.

    // Its entry is the product's, written as it is installed.
    QString LogAheadPath() override { return QString(); }

protected:
    void WriteLogEntry(const QString &key) override;
};

} // namespace setup
