/*
 * Keeps an uninstall log under a product's key in HKEY_LOCAL_MACHINE, with a subkey for each kind
 * of entry. A writer reads the subkey's "Entries" count, numbers its new values from there and
 * stores the raised count. The registry holds all the state, so two writers at work on one subkey
 * could pick the same number. File entries go in as one batch and move on to another key when
 * refused; the other kinds go value by value through WriteMachineText, which throws at the first
 * refusal and leaves the earlier values in place.
 */
#include "setup/UninstallLog.h"

#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/KitExceptions.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace setup {

namespace {

using platform::Hive;
using platform::RegKey;

// Leaves only by throwing; [[noreturn]] is what lets RecordUninstallFiles end with this call
// instead of a return.
[[noreturn]] void CannotWrite(const QString &key, const QString &ident, const QString &value)
{
    throw EIRCannotWriteValue(
        FormatKitText(QStringLiteral("Cannot install into registry. Key: %s Ident: %s Value %s"),
                      {key, ident, value}));
}

// The key's "Entries" count; false when it is there but no count.
bool ReadEntries(const RegKey &k, int &entries)
{
    // The default "0" lets a key without a count start its numbering at 1.
    const QString text = k.readString(QStringLiteral("Entries"), QStringLiteral("0"));
    bool ok = false;
    entries = text.trimmed().toInt(&ok);
    // "-1" parses but is refused with entries left at -1, so callers that carry on after a false
    // set their count to 0 themselves.
    return ok && entries >= 0;
}

void WriteMachineInteger(const QString &key, const QString &ident, qint32 value)
{
    RegKey k(Hive::LocalMachine, key, RegKey::Create);
    if (!k.writeInteger(ident, value))
        CannotWrite(key, ident, QString::number(value));
}

} // namespace

QString UninstallKey(const QString &productName)
{
    return QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
           productName;
}

void WriteMachineText(const QString &key, const QString &ident, const QString &value)
{
    // Opened with Create on every call, so callers need not make the key first.
    RegKey k(Hive::LocalMachine, key, RegKey::Create);
    if (!k.writeString(ident, value))
        CannotWrite(key, ident, value);
}

QString RecordUninstallFile(const QString &logKey, const QString &path)
{
    return RecordUninstallFiles(logKey, {path});
}

QString RecordUninstallFiles(const QString &logKey, const QStringList &paths)
{
    // Declared outside the loop because the error after it names the last key tried.
    QString key;
    if (paths.isEmpty())
        return key;
    // Suffix 0 gives "\Files", the next ones "\Files1" up to "\Files63".
    for (int suffix = 0; suffix < MaxFilesKeys; ++suffix) {
        key = logKey + QStringLiteral("\\Files") +
              (suffix == 0 ? QString() : QString::number(suffix));
        RegKey k(Hive::LocalMachine, key, RegKey::Create);
        // A key that cannot be made is no better under another number.
        if (!k.exists())
            break;
        int entries = 0;
        if (!ReadEntries(k, entries))
            continue;
        // The entries and their count go in one change: a count never names a missing entry.
        QList<QPair<QString, platform::RegData>> values;
        // With a count of 2 and two paths, this makes File3 and File4, and "Entries" becomes 4.
        for (const QString &path : paths)
            values.append({QStringLiteral("File") + QString::number(++entries), path});
        values.append({QStringLiteral("Entries"), QString::number(entries)});
        // After a refusal the next key starts from its own count, as entries and values belong to
        // one pass.
        if (k.writeValues(values))
            return key;
    }
    // The log takes no entry: the install cannot record what it does.
    CannotWrite(key, QStringLiteral("File"), paths.join(u';'));
}

void RecordUninstallFolders(const QString &logKey, const QString &path)
{
    QStringList missing;
    // Climbs from path to the first folder that exists, or to the root. For C:/A/B/C where only
    // C:/A exists, missing becomes C:/A/B, C:/A/B/C. Run after the folders are made, it would find
    // nothing to record.
    for (QDir dir(path); !dir.exists() && !dir.isRoot(); dir.setPath(QFileInfo(dir.path()).path()))
        missing.prepend(dir.path());
    if (missing.isEmpty())
        return;
    const QString key = logKey + QStringLiteral("\\Folders");
    int entries = 0;
    if (!ReadEntries(RegKey(Hive::LocalMachine, key), entries))
        entries = 0;
    for (const QString &folder : std::as_const(missing)) {
        ++entries;
        // The entry goes in before the count, so a refused write between the two leaves a count
        // that covers only entries already there.
        WriteMachineText(key, QStringLiteral("Folder") + QString::number(entries), folder);
        WriteMachineText(key, QStringLiteral("Entries"), QString::number(entries));
    }
}

void RecordUninstallActiveX(const QString &logKey, const QString &path, bool program)
{
    const QString key = logKey + QStringLiteral("\\ActiveX");
    int entries = 0;
    if (!ReadEntries(RegKey(Hive::LocalMachine, key), entries))
        entries = 0;
    const int n = entries + 1;
    WriteMachineText(key, QStringLiteral("File") + QString::number(n),
                     path + (program ? QStringLiteral(";1") : QStringLiteral(";0")));
    WriteMachineText(key, QStringLiteral("Entries"), QString::number(n));
}

int RecordUninstallRegistryKey(const QString &logKey, const QString &itemKey, int root,
                               const QList<QPair<QString, QString>> &entries)
{
    const QString keys = logKey + QStringLiteral("\\RegistryKeys");
    int count = 0;
    if (!ReadEntries(RegKey(Hive::LocalMachine, keys), count))
        count = 0;
    const int n = count + 1;
    WriteMachineText(keys, QStringLiteral("Entries"), QString::number(n));
    // A count of 2 gives the subkey "RegistryKey3". The item's own values go one level deeper, in
    // a subkey named "Entries", apart from the "Entries" count value of the parent key.
    const QString record = keys + QStringLiteral("\\RegistryKey") + QString::number(n);
    WriteMachineText(record, QStringLiteral("Key"), itemKey);
    WriteMachineInteger(record, QStringLiteral("Root"), root);
    for (const auto &[ident, text] : entries)
        WriteMachineText(record + QStringLiteral("\\Entries"), ident, text);
    return n;
}

// ---- TUninstallEXE ----

TUninstallEXE::TUninstallEXE(QObject *owner) : TInstallFile(owner)
{
    FileName = QStringLiteral("uninstall");
    DestName = FileName;
}

void TUninstallEXE::WriteLogEntry(const QString &key)
{
    // Checked before any write, since the product name comes from the engine.
    TCustomInstall *engine = Engine();
    if (!engine) {
        throw IEUninstallEXE(QStringLiteral("%s could not write information about the uninstall "
                                            "to the registry because there was no TInstall "
                                            "component"),
                             {Name()});
    }
    // Trimmed once for both values, so the name passed to the uninstall program equals the one
    // displayed.
    const QString product = engine->Information.ProductName.trimmed();
    WriteMachineText(key, QStringLiteral("DisplayName"), product);
    // The program's path is quoted: a blank in the install folder would otherwise end it.
    WriteMachineText(key, QStringLiteral("UninstallString"),
                     u'"' + FinalPath() + QStringLiteral("\" ") + product);
}

} // namespace setup
