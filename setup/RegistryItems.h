#pragma once
// Registry items of the install script and the kit's registry access beneath them. An item
// names a root, a key (absolute, or built from the company, product and version of the
// installation) and typed values; the engine's registry pass writes each included item and
// records it in the uninstall log. TTrvlRegistry and the value routines are what every part of
// the setup uses to read and write single values. Everything lands in the registry store
// (platform/Registry.h). Main thread only, except the value routines, which any thread may call.

#include "platform/Registry.h"
#include "setup/InstallTree.h"
#include "setup/KitExceptions.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace setup {

class IERegistryEntry : public IException
{
public:
    using IException::IException;
};

class IERegistryEntries : public IException
{
public:
    using IException::IException;
};

class IEInstallRegistry : public IException
{
public:
    using IException::IException;
};

class IEInstallRegistryList : public IException
{
public:
    using IException::IException;
};

// A write the registry refused: "Failed to set data for '<name>'".
class ERegistryException : public nw::Exception
{
public:
    using nw::Exception::Exception;
};

// Registry roots by their ordinals, which the uninstall log keeps as "Root".
enum TRootKeys {
    hkClassesRoot = 0,
    hkCurrentConfig = 1,
    hkCurrentUser = 2,
    hkDynData = 3,
    hkLocalMachine = 4,
    hkUsers = 5,
};

// "HKEY_CLASSES_ROOT" ... "HKEY_USERS".
QString RootKeyName(TRootKeys root);
// The root of a name RootKeyName gives (any case) or of an ordinal; fallback for any other.
TRootKeys RootKeyFromName(const QString &name, TRootKeys fallback);
TRootKeys RootKeyFromOrdinal(int ordinal, TRootKeys fallback);

// Where a root lives in the store: a hive and the key in it that stands for the root.
struct TRootLocation
{
    platform::Hive Hive;
    QString Prefix;
};
TRootLocation RootLocation(TRootKeys root);

// The kit's registry access: a root and a current key. A key text with a leading '\' is taken
// from the root, otherwise from the current key. Opening for reading needs only that the key
// exists; opening for writing also needs the right to change the root's hive file.
class TTrvlRegistry
{
public:
    // Answers whether this process may change the hive; the default asks the file system.
    using TWriteAccess = std::function<bool(platform::Hive hive)>;
    // Installs check (an empty one restores the default) and answers the one it replaces.
    static TWriteAccess SetWriteAccess(TWriteAccess check);
    static bool MayWrite(platform::Hive hive);

    explicit TTrvlRegistry(TRootKeys root = hkCurrentUser);

    TRootKeys RootKey() const { return FRoot; }
    // Closes the current key.
    void SetRootKey(TRootKeys root);
    // The current key below the root, with a leading '\'; empty while none is open.
    const QString &CurrentPath() const { return FCurrentPath; }

    // Opens key for reading and writing, creating it (and those above) when canCreate is set
    // and it is missing. An empty key opens the current key. False without write access.
    bool OpenKey(const QString &key, bool canCreate);
    // Opens an existing key for reading only.
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool KeyExists(const QString &key) const;
    // Removes key with everything below it.
    bool DeleteKey(const QString &key);

    // Of the current key.
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool ValueExists(const QString &name) const;
    platform::RegValueType GetDataType(const QString &name) const;
    std::optional<QString> ReadString(const QString &name) const;
    std::optional<qint32> ReadInteger(const QString &name) const;
    // Raise ERegistryException when no key is open for writing or the store refuses.
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, qint32 value);
    bool DeleteValue(const QString &name);

private:
    // The store key of a key text, taken from the root or the current key.
    QString Resolve(const QString &key) const;
    QString StorePath(const QString &path) const;
    platform::RegKey Current() const;

    TRootKeys FRoot;
    QString FCurrentPath;
    bool FOpen = false;
    bool FWritable = false;
};

// The value routines. Each uses a registry of its own on root.
// Raises EIRCannotWriteValue "Cannot install into registry. Key: %s Ident: %s Value %s".
void WriteRegString(TRootKeys root, const QString &key, const QString &name, const QString &value);
// Raises EIRCannotWriteValue with the key as its message.
void WriteRegInteger(TRootKeys root, const QString &key, const QString &name, qint32 value);
// The default when the key or the value is missing or of another kind; never raise.
QString ReadRegString(TRootKeys root, const QString &key, const QString &name,
                      const QString &defaultValue);
qint32 ReadRegInteger(TRootKeys root, const QString &key, const QString &name, qint32 defaultValue);
// Removes key with everything below it; a missing key and every failure are ignored.
void DeleteRegKeyTree(TRootKeys root, const QString &key);
// The system's run-once key, whose commands run once at the next start.
QString RunOnceKey();
// Writes data into the run-once key under name, or with unique under the first of name, name1,
// name2 ... that is free. False when the key cannot be opened or the write fails.
bool WriteRunOnce(const QString &name, const QString &data, bool unique);
// Names component base, else base1, base2 ..., the first no other child of its owner has.
void SetUniqueName(QObject *component, const QString &base);

enum TKeySpecifier { ksAbsolute, ksCompanyName, ksProductName, ksVersion };
enum TRegistryEntryType { retText, retInteger, retBoolean };

class TCustomInstallRegistry;

// One value of a registry item.
class TRegistryEntry
{
public:
    explicit TRegistryEntry(TCustomInstallRegistry *item = nullptr) : FItem(item) {}

    TCustomInstallRegistry *Item() const { return FItem; }
    void SetItem(TCustomInstallRegistry *item) { FItem = item; }

    QString Ident;
    TRegistryEntryType EntryType = retText;

    // Each setter also makes the entry of its type, except while the item is loading.
    const QString &Text() const { return FText; }
    void SetText(const QString &text);
    qint32 Integer() const { return FInteger; }
    void SetInteger(qint32 value);
    bool Boolean() const { return FBoolean; }
    void SetBoolean(bool value);
    TCustomPathSpecifier *PathSpecifier() const { return FPathSpecifier; }
    // Except while loading: the item's check by the specifier, then Text "%p" of type text.
    void SetPathSpecifier(TCustomPathSpecifier *specifier);

    // Copies the six properties; the specifier by reference.
    void Assign(const TRegistryEntry &other);
    // Sets the value of the entry's type from text. Raises IERegistryEntry for a Boolean
    // other than "True" or "False" (any case), and nw::Exception for a number that is not one.
    void SetAsText(const QString &text);
    // Text, with the specifier's folder for its percent-p variable when there is a specifier.
    QString GetValueText() const;

private:
    bool Loading() const;

    TCustomInstallRegistry *FItem;
    QString FText;
    qint32 FInteger = 0;
    bool FBoolean = false;
    QPointer<TCustomPathSpecifier> FPathSpecifier;
};

// The values of one registry item, in order.
class TRegistryEntries
{
public:
    // Raises IERegistryEntries without an owner.
    explicit TRegistryEntries(TCustomInstallRegistry *owner);

    TRegistryEntry *Add();
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TRegistryEntry *Items(qsizetype index) const { return FItems.at(size_t(index)).get(); }
    void Clear() { FItems.clear(); }
    // Tells every entry its owner (after the item was loaded).
    void Loaded();

private:
    TCustomInstallRegistry *FOwner;
    std::vector<std::unique_ptr<TRegistryEntry>> FItems;
};

class TCustomInstallRegistry : public TInstallObject
{
public:
    using TBeforeWriteEntry =
        std::function<void(TCustomInstallRegistry *item, TRegistryEntry *entry, bool &proceed)>;

    explicit TCustomInstallRegistry(QObject *owner);
    ~TCustomInstallRegistry() override;

    TRegistryEntries &Entries() { return FEntries; }
    const QString &Key() const { return FKey; }
    // Stored with ksAbsolute; with a built kind the key is dropped.
    void SetKey(const QString &key);
    TKeySpecifier KeySpecifierType() const { return FKeySpecifierType; }
    // A built kind needs the setup component (unless loading), empties Key and sets the root
    // to hkLocalMachine. Raises IEInstallRegistry.
    void SetKeySpecifierType(TKeySpecifier type);
    TRootKeys RootKey = hkLocalMachine;
    TBeforeWriteEntry OnBeforeWriteEntry;

    // While set, the properties are being read from the script: setters keep types as given.
    bool Loading = false;
    // The end of loading: the entries learn their owner.
    void Loaded();

    // The key the item writes to, without a trailing '\'. Raises IEInstallRegistry for a built
    // kind without the setup component.
    QString GetKeyPath() const;
    // A value the last install wrote: its name and its text as the uninstall log keeps it.
    struct TWrittenValue
    {
        QString Ident;
        QString Text;
    };
    // In order; the uninstall log records only these, so that the uninstaller never removes a
    // value that a handler kept this install from writing.
    const QList<TWrittenValue> &WrittenValues() const { return FWritten; }

    int ClassID() const override { return ClassIdRegistryItem; }
    // Writes every entry its handler lets through; in the engine's run each value is in the
    // uninstall log before it is in the store.
    void InstallContents() override;
    // Records the item under logKey's "RegistryKeys" (under HKEY_LOCAL_MACHINE), unless the
    // install recorded its values as it wrote them.
    void WriteUninstallLog(const QString &logKey) override;

protected:
    void ObjectDestroying(TInstallContainer *object) override;

private:
    void WriteEntry(const TRegistryEntry &entry);
    // Adds one written value to the item's record under logKey, made on the first.
    void LogValue(const QString &logKey, const TWrittenValue &value);

    TRegistryEntries FEntries{this};
    QString FKey = QStringLiteral("\\SOFTWARE\\MyStuff");
    TKeySpecifier FKeySpecifierType = ksAbsolute;
    QList<TWrittenValue> FWritten;
    // The item's record in the log of this install, once it has one.
    QString FLogRecord;
};
using TInstallRegistry = TCustomInstallRegistry;

// Every registry item that exists, in the order of creation.
const QList<TCustomInstallRegistry *> &InstallRegistryList();

} // namespace setup
