#pragma once
// Where windows and dialogs keep their state between runs: one section per window ("Main",
// "Options", "Dialogs\FindTextDlg") under the program's key of HKEY_CURRENT_USER. Values are
// read and written by name; a missing value reads as the default, so a new program version
// finds what it knows and ignores the rest. Any thread.

#include "platform/Registry.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

// "Software\Orvek\Nodewarden\3.0", the root of the suite's settings in both hives.
QString programKeyPath();

class FormState
{
public:
    explicit FormState(const QString &section);

    QString section() const { return m_section; }
    // The section's key, made when create is set.
    RegKey key(RegKey::OpenMode mode = RegKey::Open) const;
    // Whether anything was ever saved here.
    bool exists() const;

    QString readString(const QString &name, const QString &defaultValue = QString()) const;
    qint32 readInteger(const QString &name, qint32 defaultValue = 0) const;
    bool readBool(const QString &name, bool defaultValue = false) const;
    // A list kept as the values Count, Item0, Item1, ... (histories of combo boxes).
    QStringList readList(const QString &name) const;

    bool writeString(const QString &name, const QString &value);
    bool writeInteger(const QString &name, qint32 value);
    bool writeBool(const QString &name, bool value);
    bool writeList(const QString &name, const QStringList &items);

private:
    QString m_section;
};

} // namespace platform
