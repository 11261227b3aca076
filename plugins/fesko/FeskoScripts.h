#pragma once
// The console extender's scripts on a server: one script as a list of items (TSCList) read from
// and written to "\\<server>\SYS\SYSTEM\<name>", the test for scripts the agent has encoded,
// new scripts named NEW.ZSC, NEW(1).ZSC, ..., and erasing a script whatever its attributes.
// The bytes of a script are nwclient/FeskoScript.h's. Main thread only.

#include "nwclient/FeskoScript.h"
#include "nwclient/Types.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>

namespace fesko {

enum TSCKind : std::uint8_t {
    scText = nwc::fesko::ItemText,
    scScreen = nwc::fesko::ItemScreen,
    scDelay = nwc::fesko::ItemDelay,
    scKey = nwc::fesko::ItemKey,
};

struct TSCItem
{
    std::uint8_t Kind = scText;
    QString Text; // the workstation's text (converted from and to the server's code page)
    friend bool operator==(const TSCItem &, const TSCItem &) = default;
};

// The script's file: "\\<server>\SYS\SYSTEM\<Name>".
QString ScriptPath(nwc::ConnRef ConnRef, const QString &Name);

class TSCList
{
public:
    // Clears the list and reads the script; raises the file's error (the list stays empty).
    void Load(nwc::ConnRef ConnRef, const QString &Name);
    // Writes every item (the file replaced); raises what fails.
    void Save(nwc::ConnRef ConnRef, const QString &Name) const;

    void FromBytes(const QByteArray &Bytes);
    QByteArray ToBytes() const;

    QList<TSCItem> Items;
};

// Whether the agent has encoded the script (its first byte 0); False on any failure.
bool IsScriptEncoded(nwc::ConnRef ConnRef, const QString &Name);
// Creates the next free NEW.ZSC, NEW(1).ZSC, ... holding the line "\@System Console" and
// answers its name. Raises when the file cannot be made, so that no name of a script that is
// not there is handed out.
QString CreateNewScript(nwc::ConnRef ConnRef);
// Erases SYS:SYSTEM\<OemName>: read-only, transactional and delete-inhibit cleared (a refusal
// raises "Error setting attribute of\r%s"), then deleted in the long name space, or in the DOS
// name space on a volume without it. Nothing happens without a handle; what the delete answers
// is the server's completion code (0: deleted).
nwc::Completion EraseScript(nwc::ConnRef ConnRef, const QByteArray &OemName);

// The attributes cleared before a script is erased.
constexpr std::uint32_t EraseClearedAttributes = 0x41001;

} // namespace fesko
