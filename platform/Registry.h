#pragma once
// The registry store: hives kept as INI files, shared with other processes. Any thread may call
// anything here; every change is on disk before the call returns.

#include "platform/RegistryData.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <chrono>
#include <optional>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE".
QString hiveName(Hive hive);
// Accepts the names hiveName gives, in any case.
std::optional<Hive> hiveFromName(const QString &name);

// $NODEWARDEN_CONFIG when set, else "nodewarden" in the XDG config folder.
QString configFolder();
// "<configFolder>/<hiveName>.ini".
QString hiveFilePath(Hive hive);

// How long a write waits for the lock of a writer in another process before it fails; 30 seconds
// unless a test shortens it. Answers the previous value.
std::chrono::milliseconds setRegistryLockTimeout(std::chrono::milliseconds timeout);

// Paths are relative to the hive's root.
bool keyExists(Hive hive, const QString &path);
// Removes the key with everything below it; false when it was missing or the file could not be
// written.
bool deleteKey(Hive hive, const QString &path);

// One key of a hive, named by a Windows-style path ("Software\Orvek\Nodewarden\3.0"; a leading
// backslash is ignored). Key and value names are case-insensitive and keep their first case;
// the empty value name is the key's unnamed value. The object holds no data: every call reads
// the hive as it is on disk now, so it sees changes by other objects and processes.
class RegKey
{
public:
    enum OpenMode { Open, Create };

    // Create makes the key and those above it; exists() tells whether that worked.
    RegKey(Hive hive, const QString &path, OpenMode mode = Open);

    Hive hive() const { return m_hive; }
    // Components joined by single backslashes, without a leading one.
    QString path() const;
    // False for a path the registry rejects (control characters); such a key never exists and
    // every write to it fails.
    bool isValid() const { return m_key.has_value(); }
    bool exists() const;

    RegKey subKey(const QString &relativePath, OpenMode mode = Open) const;
    QStringList subKeyNames() const;
    bool keyExists(const QString &relativePath) const;
    bool deleteKey(const QString &relativePath);

    QStringList valueNames() const;
    bool valueExists(const QString &name) const;
    RegValueType valueType(const QString &name) const;
    // A read answers the default when the value is missing or of another kind. Booleans are
    // stored as integers, 0 for false.
    QString readString(const QString &name, const QString &defaultValue = QString()) const;
    qint32 readInteger(const QString &name, qint32 defaultValue = 0) const;
    bool readBool(const QString &name, bool defaultValue = false) const;
    QByteArray readBinary(const QString &name, const QByteArray &defaultValue = QByteArray()) const;

    // A write creates the key when it is missing and answers false when the hive file could not
    // be replaced, which leaves the file as it was.
    bool writeString(const QString &name, const QString &value);
    bool writeInteger(const QString &name, qint32 value);
    bool writeBool(const QString &name, bool value);
    bool writeBinary(const QString &name, const QByteArray &value);
    // Writes every value in one change of the hive file: all are on disk, in order, or none is.
    bool writeValues(const QList<QPair<QString, RegData>> &values);
    // False when the value was missing or the file could not be written.
    bool deleteValue(const QString &name);

private:
    struct Resolved
    {
    };
    RegKey(Resolved, Hive hive, std::optional<RegistryData::KeyPath> key, OpenMode mode);
    std::optional<RegistryData::KeyPath> childPath(const QString &relativePath) const;
    bool write(const QString &name, const RegData &data);

    Hive m_hive;
    std::optional<RegistryData::KeyPath> m_key;
};

} // namespace platform
