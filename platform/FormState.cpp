/*
 * Maps a window's section to a registry key below the program's key and passes reads and writes on
 * to RegKey. No key is held between calls: reads open it without creating it, while writes create
 * it if needed, so merely reading leaves no trace.
 */
#include "platform/FormState.h"

namespace platform {

QString programKeyPath()
{
    return QStringLiteral("Software\\Orvek\\Nodewarden\\3.0");
}

FormState::FormState(const QString &section) : m_section(section) {}

RegKey FormState::key(RegKey::OpenMode mode) const
{
    return RegKey(Hive::CurrentUser, programKeyPath() + QLatin1Char('\\') + m_section, mode);
}

bool FormState::exists() const
{
    return key().exists();
}

QString FormState::readString(const QString &name, const QString &defaultValue) const
{
    return key().readString(name, defaultValue);
}

qint32 FormState::readInteger(const QString &name, qint32 defaultValue) const
{
    return key().readInteger(name, defaultValue);
}

bool FormState::readBool(const QString &name, bool defaultValue) const
{
    return key().readBool(name, defaultValue);
}

// Item0 to Item(Count-1) are read in order up to the first gap: with Count 3 but no Item1, only
// Item0 is returned. A missing list or a Count of zero or less gives an empty list.
QStringList FormState::readList(const QString &name) const
{
    const RegKey list = key().subKey(name);
    QStringList items;
    const qint32 count = list.readInteger(QStringLiteral("Count"), 0);
    for (qint32 i = 0; i < count; ++i) {
        const QString item = QStringLiteral("Item%1").arg(i);
        if (!list.valueExists(item))
            break;
        items.append(list.readString(item));
    }
    return items;
}

bool FormState::writeString(const QString &name, const QString &value)
{
    return key(RegKey::Create).writeString(name, value);
}

bool FormState::writeInteger(const QString &name, qint32 value)
{
    return key(RegKey::Create).writeInteger(name, value);
}

bool FormState::writeBool(const QString &name, bool value)
{
    return key(RegKey::Create).writeBool(name, value);
}

bool FormState::writeList(const QString &name, const QStringList &items)
{
    RegKey section = key(RegKey::Create);
    // A shorter list must not leave the old tail behind.
    section.deleteKey(name);
    RegKey list = section.subKey(name, RegKey::Create);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!list.writeString(QStringLiteral("Item%1").arg(i), items.at(i)))
            return false;
    // Count goes last. Once the old key is gone, a list cut short by a failed write has no Count
    // and reads as empty.
    return list.writeInteger(QStringLiteral("Count"), qint32(items.size()));
}

} // namespace platform
