/*
 * Reads, writes and deletes registry values in a user hive and a machine hive, and installs the
 * registry entries of a setup. TTrvlRegistry resolves a key against its root and its open key and
 * hands the store a full path; the free functions open one for a single task. An install item
 * builds its key path, asks its entries for their values, writes them and records them for the
 * uninstaller, either before each write or later through WriteUninstallLog. Writing needs a
 * successful OpenKey first. Items share one process-wide list, and a mutex guards the replaceable
 * write check.
 */
#include "setup/RegistryItems.h"

#include "setup/InstallEngine.h"
#include "setup/Kit.h"
#include "setup/PathVariables.h"
#include "setup/UninstallLog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <mutex>
#include <unistd.h>

namespace setup {

using platform::Hive;
using platform::RegKey;
using platform::RegValueType;

namespace {

std::mutex accessMutex;
// Guarded by accessMutex; empty for the default.
TTrvlRegistry::TWriteAccess accessCheck;

// The hive file may be changed when it, or the first folder above it that exists, is writable
// by us: the store makes the missing folders and the file on its first write.
bool FileSystemAllowsWriting(Hive hive)
{
    QString path = platform::hiveFilePath(hive);
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        // The parent of the file system's root is the root itself; without this test the loop
        // could not end there.
        if (parent == path)
            return false;
        path = parent;
    }
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QList<TCustomInstallRegistry *> &RegistryList()
{
    // Built on first use, so an item created during static initialisation already finds the list
    // ready.
    static QList<TCustomInstallRegistry *> list;
    return list;
}

void AddToRegistryList(TCustomInstallRegistry *item)
{
    if (!item)
        throw IEInstallRegistryList(QStringLiteral("Cannot add blank entry to the registry list"));
    RegistryList().append(item);
}

// Indexed by the TRootKeys value, so the names must stand in the order of the enum.
const char *const RootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
                                 "HKEY_DYN_DATA",     "HKEY_LOCAL_MACHINE",  "HKEY_USERS"};

QString NoTrailingSeparators(QString path)
{
    // A lone separator is kept, because it names the root: "/opt/app//" becomes "/opt/app", while
    // "/" stays "/".
    while (path.size() > 1 && (path.endsWith(u'\\') || path.endsWith(u'/')))
        path.chop(1);
    return path;
}

} // namespace

QString RootKeyName(TRootKeys root)
{
    return QLatin1String(RootNames[root]);
}

TRootKeys RootKeyFromName(const QString &name, TRootKeys fallback)
{
    for (int i = hkClassesRoot; i <= hkUsers; ++i) {
        if (name.compare(QLatin1String(RootNames[i]), Qt::CaseInsensitive) == 0)
            return TRootKeys(i);
    }
    return fallback;
}

TRootKeys RootKeyFromOrdinal(int ordinal, TRootKeys fallback)
{
    // The range is tested before the cast, so a number from outside cannot index past the end of
    // RootNames.
    return ordinal >= hkClassesRoot && ordinal <= hkUsers ? TRootKeys(ordinal) : fallback;
}

TRootLocation RootLocation(TRootKeys root)
{
    // The store has a hive for the user and one for the machine. The other roots are views of
    // the machine's on the system the scripts were written for, and live in the machine hive
    // where that system keeps them; the dynamic data and the other users' hives, which have no
    // place there, get keys of their own.
    switch (root) {
    // A prefix has no backslash at either end, because StorePath appends a path that starts with
    // one: "Software\Classes" and "\.txt" give "Software\Classes\.txt".
    case hkCurrentUser:
        return {Hive::CurrentUser, QString()};
    case hkLocalMachine:
        return {Hive::LocalMachine, QString()};
    case hkClassesRoot:
        return {Hive::LocalMachine, QStringLiteral("Software\\Classes")};
    case hkCurrentConfig:
        return {Hive::LocalMachine,
                QStringLiteral("System\\CurrentControlSet\\Hardware Profiles\\Current")};
    case hkDynData:
        return {Hive::LocalMachine, QStringLiteral("DynData")};
    case hkUsers:
        return {Hive::LocalMachine, QStringLiteral("Users")};
    }
    // Reached only by a value that none of the cases names, which then lands in the machine hive
    // without a prefix.
    return {Hive::LocalMachine, QString()};
}

TTrvlRegistry::TWriteAccess TTrvlRegistry::SetWriteAccess(TWriteAccess check)
{
    std::lock_guard guard(accessMutex);
    // The caller gets the former check back and can restore it later.
    return std::exchange(accessCheck, std::move(check));
}

bool TTrvlRegistry::MayWrite(Hive hive)
{
    TWriteAccess check;
    {
        // The check is copied under the lock and called after its release, so a check that itself
        // calls SetWriteAccess does not deadlock.
        std::lock_guard guard(accessMutex);
        check = accessCheck;
    }
    return check ? check(hive) : FileSystemAllowsWriting(hive);
}

TTrvlRegistry::TTrvlRegistry(TRootKeys root) : FRoot(root) {}

void TTrvlRegistry::SetRootKey(TRootKeys root)
{
    // The current path was resolved under the old root and would name a different key under the
    // new one.
    CloseKey();
    FRoot = root;
}

QString TTrvlRegistry::Resolve(const QString &key) const
{
    // A leading backslash makes the key absolute. With "\Software\Acme" open, "Setup" means
    // "\Software\Acme\Setup", but "\Setup" stands by itself. When no key is open, every key counts
    // from the root.
    const QString path = key.startsWith(u'\\') || !FOpen ? key : FCurrentPath + u'\\' + key;
    const std::optional<QStringList> parts = platform::RegistryData::parseKeyPath(path);
    // The root gives a single backslash, so an empty result can only mean that the path could not
    // be parsed. The callers take it as failure.
    return parts ? u'\\' + parts->join(u'\\') : QString();
}

QString TTrvlRegistry::StorePath(const QString &path) const
{
    return RootLocation(FRoot).Prefix + path;
}

RegKey TTrvlRegistry::Current() const
{
    // Made anew from the root and path for each operation; no store handle is kept between calls.
    return RegKey(RootLocation(FRoot).Hive, StorePath(FCurrentPath));
}

bool TTrvlRegistry::OpenKey(const QString &key, bool canCreate)
{
    const Hive hive = RootLocation(FRoot).Hive;
    const QString path = Resolve(key);
    if (path.isEmpty() || !MayWrite(hive))
        return false;
    if (!RegKey(hive, StorePath(path)).exists()) {
        // An empty key is never created. After a creation, exists() tells whether the store really
        // made the key.
        if (!canCreate || key.isEmpty() || !RegKey(hive, StorePath(path), RegKey::Create).exists())
            return false;
    }
    // The state changes only after all checks have passed, so a failed open leaves the earlier key
    // open in its earlier mode.
    FCurrentPath = path;
    FOpen = true;
    FWritable = true;
    return true;
}

bool TTrvlRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = Resolve(key);
    if (path.isEmpty() || !RegKey(RootLocation(FRoot).Hive, StorePath(path)).exists())
        return false;
    FCurrentPath = path;
    FOpen = true;
    // MayWrite is not asked here; instead this flag makes later writes through this object fail.
    FWritable = false;
    return true;
}

void TTrvlRegistry::CloseKey()
{
    FCurrentPath.clear();
    FOpen = false;
    FWritable = false;
}

bool TTrvlRegistry::KeyExists(const QString &key) const
{
    const QString path = Resolve(key);
    return !path.isEmpty() && RegKey(RootLocation(FRoot).Hive, StorePath(path)).exists();
}

bool TTrvlRegistry::DeleteKey(const QString &key)
{
    const Hive hive = RootLocation(FRoot).Hive;
    const QString path = Resolve(key);
    // The root itself (and a root's stand-in key) is never removed.
    if (path.isEmpty() || path == QStringLiteral("\\") || !MayWrite(hive))
        return false;
    // Deleting depends on MayWrite and not on FWritable, so it works with a key opened for reading
    // or with none open.
    return platform::deleteKey(hive, StorePath(path));
}

QStringList TTrvlRegistry::GetKeyNames() const
{
    return FOpen ? Current().subKeyNames() : QStringList();
}

QStringList TTrvlRegistry::GetValueNames() const
{
    return FOpen ? Current().valueNames() : QStringList();
}

bool TTrvlRegistry::ValueExists(const QString &name) const
{
    return FOpen && Current().valueExists(name);
}

RegValueType TTrvlRegistry::GetDataType(const QString &name) const
{
    return FOpen ? Current().valueType(name) : RegValueType::None;
}

std::optional<QString> TTrvlRegistry::ReadString(const QString &name) const
{
    // Types are not converted: an integer value read as a string gives nullopt, and so does a
    // missing value or a closed key, whose type is None.
    if (GetDataType(name) != RegValueType::String)
        return std::nullopt;
    return Current().readString(name);
}

std::optional<qint32> TTrvlRegistry::ReadInteger(const QString &name) const
{
    if (GetDataType(name) != RegValueType::Integer)
        return std::nullopt;
    return Current().readInteger(name);
}

void TTrvlRegistry::WriteString(const QString &name, const QString &value)
{
    // FWritable is tested first, so with a closed or read-only key this raises without touching
    // the store.
    if (!FWritable || !Current().writeString(name, value))
        throw ERegistryException(
            FormatKitText(QStringLiteral("Failed to set data for '%s'"), {name}));
}

void TTrvlRegistry::WriteInteger(const QString &name, qint32 value)
{
    if (!FWritable || !Current().writeInteger(name, value))
        throw ERegistryException(
            FormatKitText(QStringLiteral("Failed to set data for '%s'"), {name}));
}

bool TTrvlRegistry::DeleteValue(const QString &name)
{
    return FWritable && Current().deleteValue(name);
}

void WriteRegString(TRootKeys root, const QString &key, const QString &name, const QString &value)
{
    TTrvlRegistry registry(root);
    bool written = registry.OpenKey(key, true);
    if (written) {
        // A refused write is turned into the same exception as a key that cannot be opened, so
        // callers have one type to catch.
        try {
            registry.WriteString(name, value);
        } catch (const ERegistryException &) {
            written = false;
        }
    }
    if (!written) {
        throw EIRCannotWriteValue(FormatKitText(
            QStringLiteral("Cannot install into registry. Key: %s Ident: %s Value %s"),
            {key, name, value}));
    }
}

void WriteRegInteger(TRootKeys root, const QString &key, const QString &name, qint32 value)
{
    TTrvlRegistry registry(root);
    bool written = registry.OpenKey(key, true);
    if (written) {
        try {
            registry.WriteInteger(name, value);
        } catch (const ERegistryException &) {
            written = false;
        }
    }
    if (!written)
        throw EIRCannotWriteValue(key);
}

QString ReadRegString(TRootKeys root, const QString &key, const QString &name,
                      const QString &defaultValue)
{
    // Reading asks for no more than reading: a store this user may not change still answers.
    TTrvlRegistry registry(root);
    if (!registry.OpenKeyReadOnly(key))
        return defaultValue;
    // The default also answers for a value that exists with another type.
    return registry.ReadString(name).value_or(defaultValue);
}

qint32 ReadRegInteger(TRootKeys root, const QString &key, const QString &name, qint32 defaultValue)
{
    TTrvlRegistry registry(root);
    if (!registry.OpenKeyReadOnly(key))
        return defaultValue;
    return registry.ReadInteger(name).value_or(defaultValue);
}

void DeleteRegKeyTree(TRootKeys root, const QString &key)
{
    TTrvlRegistry registry(root);
    if (!registry.OpenKeyReadOnly(key))
        return;
    const QStringList names = registry.GetKeyNames();
    // The key must be closed before DeleteKey below. While it is open, a relative key such as
    // "Software\Acme" would be resolved beneath itself, as "\Software\Acme\Software\Acme". The
    // names were copied beforehand, and the subkeys go before their parent.
    registry.CloseKey();
    for (const QString &name : names)
        DeleteRegKeyTree(root, key + u'\\' + name);
    registry.DeleteKey(key);
}

QString RunOnceKey()
{
    return QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
}

bool WriteRunOnce(const QString &name, const QString &data, bool unique)
{
    TTrvlRegistry registry(hkLocalMachine);
    if (!registry.OpenKey(RunOnceKey(), true))
        return false;
    // With unique set, a taken name gets a number: "Setup", then "Setup1", then "Setup2".
    // Otherwise the name is used as given, even if a value already has it.
    QString valueName = name;
    // Ends: the key holds finitely many values.
    for (int n = 1; unique && registry.ValueExists(valueName); ++n)
        valueName = name + QString::number(n);
    try {
        registry.WriteString(valueName, data);
    } catch (const ERegistryException &) {
        return false;
    }
    return true;
}

void SetUniqueName(QObject *component, const QString &base)
{
    QObject *owner = component->parent();
    const auto taken = [&](const QString &name) {
        // Without an owner there are no siblings to clash with, so the base name is used
        // unchanged.
        if (!owner)
            return false;
        const QList<QObject *> children = owner->children();
        for (const QObject *child : children) {
            // The component itself is skipped, or one that already bears the base name would be
            // renumbered. Case is ignored, so "Entry1" also blocks "entry1".
            if (child != component && child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QString name = base;
    for (int n = 1; taken(name); ++n)
        name = base + QString::number(n);
    component->setObjectName(name);
}

bool TRegistryEntry::Loading() const
{
    // An entry without an item counts as not loading.
    return FItem && FItem->Loading;
}

void TRegistryEntry::SetText(const QString &text)
{
    FText = text;
    // Setting a value also selects its type. During loading the type is left alone, so EntryType
    // does not depend on the order in which the values arrive.
    if (!Loading())
        EntryType = retText;
}

void TRegistryEntry::SetInteger(qint32 value)
{
    FInteger = value;
    if (!Loading())
        EntryType = retInteger;
}

void TRegistryEntry::SetBoolean(bool value)
{
    FBoolean = value;
    if (!Loading())
        EntryType = retBoolean;
}

void TRegistryEntry::SetPathSpecifier(TCustomPathSpecifier *specifier)
{
    if (specifier && !Loading()) {
        // CheckObject may raise, so it runs before any field changes. The text then becomes "%p",
        // the bare folder; during loading the check is skipped and the text is kept. A null
        // specifier leaves the text as it is.
        specifier->CheckObject(FItem);
        FText = QStringLiteral("%p");
        EntryType = retText;
    }
    FPathSpecifier = specifier;
}

void TRegistryEntry::Assign(const TRegistryEntry &other)
{
    // The fields are copied directly, without the setters, so no type is switched and no specifier
    // is checked. FItem is not copied: the entry stays with its own item.
    Ident = other.Ident;
    EntryType = other.EntryType;
    FText = other.FText;
    FInteger = other.FInteger;
    FBoolean = other.FBoolean;
    FPathSpecifier = other.FPathSpecifier;
}

void TRegistryEntry::SetAsText(const QString &text)
{
    // The text is read according to the present EntryType, which does not change. If it cannot be
    // read, the old value stays.
    switch (EntryType) {
    case retText:
        FText = text;
        break;
    case retInteger: {
        const QString trimmed = text.trimmed();
        bool ok = true;
        // Blank text counts as 0 and outer spaces are ignored: " 42 " gives 42, while "4x" or a
        // number beyond 32 bits raises.
        const qint32 value = trimmed.isEmpty() ? 0 : trimmed.toInt(&ok);
        if (!ok)
            throw nw::Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
        FInteger = value;
        break;
    }
    case retBoolean:
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            FBoolean = true;
        else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            FBoolean = false;
        else
            throw IERegistryEntry(
                QStringLiteral("%s is not a valid boolean value. Use True or False"), {text});
        break;
    }
}

QString TRegistryEntry::GetValueText() const
{
    if (!FPathSpecifier)
        return FText;
    // Trailing separators go first, so that "%p/bin" with the folder "/opt/app/" gives
    // "/opt/app/bin" and not a doubled separator.
    return ExpandPathVariable(FText, NoTrailingSeparators(FPathSpecifier->GetPath(FItem)));
}

TRegistryEntries::TRegistryEntries(TCustomInstallRegistry *owner) : FOwner(owner)
{
    if (!owner) {
        throw IERegistryEntries(
            QStringLiteral("Cannot create a TRegistryEntries component with a Nil Owner"));
    }
}

TRegistryEntry *TRegistryEntries::Add()
{
    // The list owns the entry. Each one is allocated separately, so the returned pointer stays
    // valid when the list grows.
    FItems.push_back(std::make_unique<TRegistryEntry>(FOwner));
    return FItems.back().get();
}

void TRegistryEntries::Loaded()
{
    for (const std::unique_ptr<TRegistryEntry> &entry : FItems)
        entry->SetItem(FOwner);
}

TCustomInstallRegistry::TCustomInstallRegistry(QObject *owner) : TInstallObject(owner)
{
    AddToRegistryList(this);
}

TCustomInstallRegistry::~TCustomInstallRegistry()
{
    // Leaving the list here keeps it free of pointers to destroyed items.
    RegistryList().removeOne(this);
}

void TCustomInstallRegistry::SetKey(const QString &key)
{
    // For the built kinds the given key is dropped, so ksAbsolute must be set before a key of
    // one's own.
    FKey = FKeySpecifierType == ksAbsolute ? key : QString();
}

void TCustomInstallRegistry::SetKeySpecifierType(TKeySpecifier type)
{
    if (type != ksAbsolute) {
        // Raises before anything has changed. During loading a missing engine is tolerated, and
        // GetKeyPath tests for it again when the path is needed.
        if (!Loading && !Engine())
            throw IEInstallRegistry(
                QStringLiteral("There is no TInstall component in your project"));
        FKey.clear();
        RootKey = hkLocalMachine;
    }
    FKeySpecifierType = type;
}

void TCustomInstallRegistry::Loaded()
{
    // Cleared first: from here on the entries' setters select types and check specifiers again.
    Loading = false;
    FEntries.Loaded();
}

QString TCustomInstallRegistry::GetKeyPath() const
{
    if (FKeySpecifierType == ksAbsolute)
        return RemoveBackslash(FKey);
    const TCustomInstall *engine = Engine();
    if (!engine)
        throw IEInstallRegistry(QStringLiteral("There is no TInstall component in your project"));
    const TInstallInformation &info = engine->Information;
    // With company Acme, product Editor and version 2.0, ksVersion gives
    // "\SOFTWARE\Acme\Editor\2.0", ksProductName stops after Editor, and the remaining kind after
    // Acme. The leading backslash makes the path absolute for Resolve.
    QString path = QStringLiteral("\\SOFTWARE\\") + info.CompanyName;
    if (FKeySpecifierType == ksProductName || FKeySpecifierType == ksVersion)
        path += u'\\' + info.ProductName;
    if (FKeySpecifierType == ksVersion)
        path += u'\\' + info.Version;
    return path;
}

void TCustomInstallRegistry::WriteEntry(const TRegistryEntry &entry)
{
    const QString key = GetKeyPath();
    TTrvlRegistry registry(RootKey);
    if (!registry.OpenKey(key, true)) {
        throw IERegistryEntry(QStringLiteral("%s cannot create the key %s in the registry"),
                              {Name(), key});
    }
    switch (entry.EntryType) {
    case retText:
        registry.WriteString(entry.Ident, entry.GetValueText());
        break;
    case retInteger:
        registry.WriteInteger(entry.Ident, entry.Integer());
        break;
    case retBoolean:
        // Booleans are stored as the integers 1 and 0, so they are read back with ReadInteger.
        registry.WriteInteger(entry.Ident, entry.Boolean() ? 1 : 0);
        break;
    }
}

void TCustomInstallRegistry::InstallContents()
{
    // Both are reset so that a repeated install lists only its own values and opens a new log
    // record.
    FWritten.clear();
    FLogRecord.clear();
    TCustomInstall *engine = Engine();
    const bool logging = engine && engine->Running() && Uninstall;
    for (qsizetype i = 0; i < FEntries.Count(); ++i) {
        TRegistryEntry *entry = FEntries.Items(i);
        bool proceed = true;
        if (OnBeforeWriteEntry)
            OnBeforeWriteEntry(this, entry, proceed);
        if (!proceed)
            continue;
        // Taken after the handler has run, because the handler receives the entry itself and may
        // change it.
        const TWrittenValue value{entry->Ident, entry->GetValueText()};
        // An install stopped between the two leaves no value the uninstaller does not know of.
        if (logging)
            LogValue(UninstallKey(engine->Information.ProductName), value);
        WriteEntry(*entry);
        // Reached only when the write did not raise, so FWritten holds no failed value.
        FWritten.append(value);
    }
    TInstallObject::InstallContents();
}

void TCustomInstallRegistry::LogValue(const QString &logKey, const TWrittenValue &value)
{
    // The first value opens the record and later ones join it. If "Entries" holds "2", it becomes
    // "3" and the record is "RegistryKey3"; a missing count starts at 1. The count is raised
    // before the record is filled, so a stop in between leaves an unused number and not one that
    // the next item would take again.
    if (FLogRecord.isEmpty()) {
        const QString keys = logKey + QStringLiteral("\\RegistryKeys");
        const int n =
            ReadRegString(hkLocalMachine, keys, QStringLiteral("Entries"), QStringLiteral("0"))
                .toInt() +
            1;
        WriteRegString(hkLocalMachine, keys, QStringLiteral("Entries"), QString::number(n));
        FLogRecord = keys + QStringLiteral("\\RegistryKey") + QString::number(n);
        WriteRegString(hkLocalMachine, FLogRecord, QStringLiteral("Key"), GetKeyPath());
        WriteRegInteger(hkLocalMachine, FLogRecord, QStringLiteral("Root"), int(RootKey));
    }
    WriteRegString(hkLocalMachine, FLogRecord + QStringLiteral("\\Entries\\"), value.Ident,
                   value.Text);
}

void TCustomInstallRegistry::WriteUninstallLog(const QString &logKey)
{
    // An item that wrote nothing put nothing on the machine for the uninstaller to take away.
    if (!FLogRecord.isEmpty())
        return;
    // Values already logged during the install ended the call above. The others are recorded now,
    // and since the first opens a record, a second call adds nothing.
    for (const TWrittenValue &value : std::as_const(FWritten))
        LogValue(logKey, value);
}

void TCustomInstallRegistry::ObjectDestroying(TInstallContainer *object)
{
    // The built kinds have an empty FKey, so after the change below GetKeyPath gives an empty path
    // where it would have raised for the missing engine.
    TInstallObject::ObjectDestroying(object);
    // The setup component is going: the built kinds have nothing left to build from.
    if (FKeySpecifierType != ksAbsolute && !Engine())
        FKeySpecifierType = ksAbsolute;
}

const QList<TCustomInstallRegistry *> &InstallRegistryList()
{
    // This is the live list, in order of creation. Creating or destroying an item changes it, so a
    // loop that does either needs a copy.
    return RegistryList();
}

} // namespace setup
