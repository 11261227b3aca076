#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcRegistry, "platform.registry")

// A writer holds the lock for one read-modify-write; a holder that died is recognised at once,
// so only a hung writer makes us give up.
std::atomic<std::chrono::milliseconds> lockTimeout{std::chrono::seconds(30)};

// nullopt when the file exists but cannot be read; a missing file is an empty hive.
std::optional<QByteArray> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return QByteArray();
        qCWarning(lcRegistry) << "cannot read" << path << file.errorString();
        return std::nullopt;
    }
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcRegistry) << "cannot read" << path << file.errorString();
        return std::nullopt;
    }
    return text;
}

struct Parsed
{
    QByteArray text;
    RegistryData data;
};

void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0)
        qCDebug(lcRegistry) << "cannot flush folder" << folder;
    ::close(fd);
}

struct HiveFile
{
    // Guards parsed, and is held through a whole change so that this process's threads queue
    // here instead of polling the lock file.
    std::mutex mutex;
    // The file's text as last read, kept parsed. Reading the file again on every call is cheap
    // and exact; only parsing is worth saving, and only while the text is unchanged.
    std::optional<Parsed> parsed;

    const RegistryData &dataOf(const QByteArray &text, const QString &path)
    {
        if (!parsed || parsed->text != text) {
            parsed = Parsed{text, RegistryData::fromText(text)};
            if (parsed->data.skippedLines() > 0) {
                qCWarning(lcRegistry)
                    << "skipped" << parsed->data.skippedLines() << "unreadable lines of" << path;
            }
            if (parsed->data.droppedKeys() > 0) {
                qCWarning(lcRegistry).nospace()
                    << "dropped " << parsed->data.droppedKeys() << " keys of " << path
                    << " beyond the limits of " << RegistryData::kMaxKeyDepth << " levels, "
                    << RegistryData::kMaxKeyNameLength << " characters a name and "
                    << RegistryData::kMaxKeyPathLength << " a path";
            }
        }
        return parsed->data;
    }

    // For a change: the caller owns the data until it hands back what it wrote.
    RegistryData takeData(const QByteArray &text, const QString &path)
    {
        dataOf(text, path);
        RegistryData data = std::move(parsed->data);
        parsed.reset();
        return data;
    }
};

HiveFile &hiveFile(const QString &path)
{
    static std::mutex filesMutex;
    // Guarded by filesMutex. One entry per file ever used; entries live until exit, so the
    // references handed out stay valid.
    static std::map<QString, std::unique_ptr<HiveFile>> files;
    std::lock_guard guard(filesMutex);
    std::unique_ptr<HiveFile> &file = files[path];
    if (!file)
        file = std::make_unique<HiveFile>();
    return *file;
}

QString hiveFileIn(const QString &folder, Hive hive)
{
    return folder % QLatin1Char('/') % hiveName(hive) % QLatin1String(".ini");
}

template <typename Reader> auto readHive(Hive hive, Reader &&reader)
{
    const QString path = hiveFilePath(hive);
    HiveFile &file = hiveFile(path);
    std::lock_guard guard(file.mutex);
    static const RegistryData empty;
    const std::optional<QByteArray> text = readText(path);
    return reader(text ? file.dataOf(*text, path) : empty);
}

bool namesAProcess(const QLockFile &lock)
{
    qint64 pid = 0;
    QString hostName;
    QString appName;
    return lock.getLockInfo(&pid, &hostName, &appName) && pid > 0;
}

// QLockFile sees that the process a lock file names has died, but takes a file that names no
// process (empty, garbled, unreadable: left by a crash or a full disk) for stale only when it
// is old, and would make us wait for that. Nothing will ever release such a lock. A live holder
// puts a kernel lock on its file as soon as it has made it, before it writes its pid, and
// removeStaleLockFile leaves a file so locked alone.
bool takeLock(QLockFile &lock, const QString &lockPath)
{
    if (lock.tryLock(0))
        return true;
    if (lock.error() == QLockFile::LockFailedError && !namesAProcess(lock)) {
        // QLockFile's own guard: without it, a writer that read the file before another one
        // removed it and took the lock anew could remove that new lock.
        QLockFile removing(lockPath + QLatin1String(".rmlock"));
        if (removing.tryLock(0) && !namesAProcess(lock) && lock.removeStaleLockFile()) {
            qCWarning(lcRegistry) << "removed" << lockPath << "which names no process";
            if (lock.tryLock(0))
                return true;
        }
    }
    return lock.tryLock(lockTimeout.load());
}

// change answers whether it altered the data; only then is the file replaced.
bool changeHive(Hive hive, const std::function<bool(RegistryData &)> &change)
{
    const QString folder = configFolder();
    const QString path = hiveFileIn(folder, hive);
    HiveFile &file = hiveFile(path);
    std::lock_guard guard(file.mutex);

    if (!QDir().mkpath(folder)) {
        qCWarning(lcRegistry) << "cannot create" << folder;
        return false;
    }
    const QString lockPath = path + QLatin1String(".lock");
    QLockFile lock(lockPath);
    if (!takeLock(lock, lockPath)) {
        qCWarning(lcRegistry) << "cannot lock" << path << "error" << lock.error();
        return false;
    }
    // Read under the lock: another process may have written since we last looked.
    const std::optional<QByteArray> text = readText(path);
    if (!text) {
        qCWarning(lcRegistry) << "not replacing unreadable" << path;
        return false;
    }
    RegistryData data = file.takeData(*text, path);
    if (!change(data)) {
        file.parsed = Parsed{*text, std::move(data)};
        return true;
    }

    QByteArray newText = data.toText(hiveName(hive));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(newText) != newText.size() || !out.commit()) {
        qCWarning(lcRegistry) << "cannot write" << path << out.errorString();
        return false;
    }
    syncFolder(folder);
    file.parsed = Parsed{std::move(newText), std::move(data)};
    return true;
}

template <typename T>
std::optional<T> readValue(Hive hive, const RegistryData::KeyPath &key, const QString &name)
{
    return readHive(hive, [&](const RegistryData &data) -> std::optional<T> {
        const RegData *value = data.value(key, name);
        const T *typed = value ? std::get_if<T>(value) : nullptr;
        return typed ? std::optional<T>(*typed) : std::nullopt;
    });
}

} // namespace

QString hiveName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case Hive::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return QString();
}

std::optional<Hive> hiveFromName(const QString &name)
{
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        if (name.compare(hiveName(hive), Qt::CaseInsensitive) == 0)
            return hive;
    }
    return std::nullopt;
}

QString configFolder()
{
    const QString overridden = qEnvironmentVariable("NODEWARDEN_CONFIG");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QFileInfo(overridden).absoluteFilePath());
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) %
                           QLatin1String("/nodewarden"));
}

QString hiveFilePath(Hive hive)
{
    return hiveFileIn(configFolder(), hive);
}

std::chrono::milliseconds setRegistryLockTimeout(std::chrono::milliseconds timeout)
{
    return lockTimeout.exchange(timeout);
}

bool keyExists(Hive hive, const QString &path)
{
    return RegKey(hive, QString()).keyExists(path);
}

bool deleteKey(Hive hive, const QString &path)
{
    return RegKey(hive, QString()).deleteKey(path);
}

RegKey::RegKey(Hive hive, const QString &path, OpenMode mode)
    : RegKey(Resolved{}, hive, RegistryData::parseKeyPath(path), mode)
{
    if (!m_key)
        qCWarning(lcRegistry) << "invalid key path" << path;
}

RegKey::RegKey(Resolved, Hive hive, std::optional<RegistryData::KeyPath> key, OpenMode mode)
    : m_hive(hive), m_key(std::move(key))
{
    if (m_key && mode == Create)
        changeHive(m_hive, [&](RegistryData &data) { return data.createKey(*m_key); });
}

QString RegKey::path() const
{
    return m_key ? m_key->join(QLatin1Char('\\')) : QString();
}

bool RegKey::exists() const
{
    return m_key &&
           readHive(m_hive, [&](const RegistryData &data) { return data.keyExists(*m_key); });
}

std::optional<RegistryData::KeyPath> RegKey::childPath(const QString &relativePath) const
{
    // Parsed as one path, so that the limits bind the whole of it.
    std::optional<RegistryData::KeyPath> key;
    if (m_key)
        key = RegistryData::parseKeyPath(QString(path() % QLatin1Char('\\') % relativePath));
    if (!key)
        qCWarning(lcRegistry) << "invalid key path" << path() << relativePath;
    return key;
}

RegKey RegKey::subKey(const QString &relativePath, OpenMode mode) const
{
    return RegKey(Resolved{}, m_hive, childPath(relativePath), mode);
}

QStringList RegKey::subKeyNames() const
{
    if (!m_key)
        return {};
    return readHive(m_hive, [&](const RegistryData &data) { return data.subKeyNames(*m_key); });
}

bool RegKey::keyExists(const QString &relativePath) const
{
    return subKey(relativePath).exists();
}

bool RegKey::deleteKey(const QString &relativePath)
{
    const std::optional<RegistryData::KeyPath> key = childPath(relativePath);
    if (!key)
        return false;
    bool removed = false;
    const bool written = changeHive(m_hive, [&](RegistryData &data) {
        removed = data.removeKey(*key);
        return removed;
    });
    return written && removed;
}

QStringList RegKey::valueNames() const
{
    if (!m_key)
        return {};
    return readHive(m_hive, [&](const RegistryData &data) { return data.valueNames(*m_key); });
}

bool RegKey::valueExists(const QString &name) const
{
    return valueType(name) != RegValueType::None;
}

RegValueType RegKey::valueType(const QString &name) const
{
    if (!m_key)
        return RegValueType::None;
    return readHive(m_hive, [&](const RegistryData &data) {
        const RegData *value = data.value(*m_key, name);
        return value ? regValueType(*value) : RegValueType::None;
    });
}

QString RegKey::readString(const QString &name, const QString &defaultValue) const
{
    return m_key ? readValue<QString>(m_hive, *m_key, name).value_or(defaultValue) : defaultValue;
}

qint32 RegKey::readInteger(const QString &name, qint32 defaultValue) const
{
    return m_key ? readValue<qint32>(m_hive, *m_key, name).value_or(defaultValue) : defaultValue;
}

bool RegKey::readBool(const QString &name, bool defaultValue) const
{
    if (!m_key)
        return defaultValue;
    const std::optional<qint32> number = readValue<qint32>(m_hive, *m_key, name);
    return number ? *number != 0 : defaultValue;
}

QByteArray RegKey::readBinary(const QString &name, const QByteArray &defaultValue) const
{
    return m_key ? readValue<QByteArray>(m_hive, *m_key, name).value_or(defaultValue)
                 : defaultValue;
}

bool RegKey::write(const QString &name, const RegData &value)
{
    if (!m_key)
        return false;
    return changeHive(m_hive,
                      [&](RegistryData &data) { return data.setValue(*m_key, name, value); });
}

bool RegKey::writeValues(const QList<QPair<QString, RegData>> &values)
{
    if (!m_key)
        return false;
    return changeHive(m_hive, [&](RegistryData &data) {
        bool changed = false;
        for (const auto &[name, value] : values)
            changed = data.setValue(*m_key, name, value) || changed;
        return changed;
    });
}

bool RegKey::writeString(const QString &name, const QString &value)
{
    return write(name, RegData(value));
}

bool RegKey::writeInteger(const QString &name, qint32 value)
{
    return write(name, RegData(value));
}

bool RegKey::writeBool(const QString &name, bool value)
{
    return write(name, RegData(qint32(value ? 1 : 0)));
}

bool RegKey::writeBinary(const QString &name, const QByteArray &value)
{
    return write(name, RegData(value));
}

bool RegKey::deleteValue(const QString &name)
{
    if (!m_key)
        return false;
    bool removed = false;
    const bool written = changeHive(m_hive, [&](RegistryData &data) {
        removed = data.removeValue(*m_key, name);
        return removed;
    });
    return written && removed;
}

} // namespace platform
