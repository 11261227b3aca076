/*
 * Moves console scripts between the server's SYS:SYSTEM folder and a list of items. Contents go
 * through the workstation's file access by UNC path, while erasing uses a connection handle and a
 * volume path. Text is OEM in the files and ANSI in the items, converted on each load and save.
 * Loading, saving and creating raise their failures; IsScriptEncoded answers false instead, and
 * EraseScript returns a completion code.
 */
#include "plugins/fesko/FeskoScripts.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/WsFiles.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nwclient/Client.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCoreApplication>

namespace fesko {

namespace {

QString Text(const char *text)
{
    return QCoreApplication::translate("Fesko", text);
}

// Writes Bytes as the whole file at Path; raises what fails.
void WriteWhole(const QString &Path, const QByteArray &Bytes)
{
    // CreateAlways empties an existing file, so no old bytes remain behind shorter contents. With
    // no bytes the write is skipped and an empty file results. The close is checked too, as a
    // write error may appear only then.
    nw::TWsFile file;
    nw::CheckNWError(Text("Cannot create file %1").arg(Path),
                     file.Open(Path, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyWrite));
    if (!Bytes.isEmpty())
        nw::CheckNWError(Text("Cannot write file %1").arg(Path), file.WriteAt(0, Bytes));
    nw::CheckNWError(Text("Cannot write file %1").arg(Path), file.Close());
}

} // namespace

// For server FS1 and NEW.ZSC this gives \\FS1\SYS\SYSTEM\NEW.ZSC. An empty name gives the folder
// with its final backslash, ready for a name to be added.
QString ScriptPath(nwc::ConnRef ConnRef, const QString &Name)
{
    return QStringLiteral("\\\\") + nw::OemToAnsiStr(nw::GetServerName(ConnRef)) +
           QStringLiteral("\\SYS\\SYSTEM\\") + Name;
}

void TSCList::FromBytes(const QByteArray &Bytes)
{
    Items.clear();
    for (const nwc::fesko::ScriptItem &item : nwc::fesko::parseScript(Bytes))
        Items.append({item.kind, nw::OemToAnsiStr(item.text)});
}

QByteArray TSCList::ToBytes() const
{
    QList<nwc::fesko::ScriptItem> items;
    items.reserve(Items.size());
    for (const TSCItem &item : Items)
        items.append({item.Kind, nw::AnsiToOemStr(item.Text)});
    return nwc::fesko::encodeScript(items);
}

void TSCList::Load(nwc::ConnRef ConnRef, const QString &Name)
{
    // Emptied before anything can fail, so a failed load leaves an empty list and not the previous
    // script.
    Items.clear();
    const QString path = ScriptPath(ConnRef, Name);
    nw::TWsFile file;
    nw::CheckNWError(Text("Cannot open file %1").arg(path),
                     file.Open(path, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone));
    qint64 size = 0;
    nw::CheckNWError(Text("Cannot read file %1").arg(path), file.Size(size));
    // Checked before reading, so a huge file is never fetched and the size fits the 32-bit count
    // passed to ReadAt.
    if (size > nwc::fesko::MaxScriptSize)
        throw nw::Exception(Text("%1 is no console script: it holds %2 bytes, more than a script "
                                 "may have (%3)")
                                .arg(path)
                                .arg(size)
                                .arg(nwc::fesko::MaxScriptSize));
    QByteArray bytes;
    nw::CheckNWError(Text("Cannot read file %1").arg(path), file.ReadAt(0, qint32(size), bytes));
    FromBytes(bytes);
}

void TSCList::Save(nwc::ConnRef ConnRef, const QString &Name) const
{
    WriteWhole(ScriptPath(ConnRef, Name), ToBytes());
}

// Reads just the first byte. A file that cannot be opened or read counts as not encoded, so one
// bad file does not stop the listing.
bool IsScriptEncoded(nwc::ConnRef ConnRef, const QString &Name)
{
    nw::TWsFile file;
    if (file.Open(ScriptPath(ConnRef, Name), nwc::WsOpenMode::Read, nwc::WsShare::DenyNone) !=
        nwc::cc::Success)
        return false;
    QByteArray head;
    if (file.ReadAt(0, 1, head) != nwc::cc::Success)
        return false;
    return nwc::fesko::isEncoded(head);
}

QString CreateNewScript(nwc::ConnRef ConnRef)
{
    const QString folder = ScriptPath(ConnRef, {});
    QString name = QStringLiteral("NEW.ZSC");
    // Tries NEW.ZSC, then NEW(1).ZSC, NEW(2).ZSC and so on. The check matters because WriteWhole
    // would overwrite an existing script.
    for (int n = 1; nw::WsFileExists(folder + name); ++n)
        name = QStringLiteral("NEW(%1).ZSC").arg(n);
    WriteWhole(folder + name, QByteArray(nwc::fesko::NewScriptLine));
    return name;
}

nwc::Completion EraseScript(nwc::ConnRef ConnRef, const QByteArray &OemName)
{
    nw::ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return handle.OpenResult();
    const QByteArray path = QByteArrayLiteral("SYS:SYSTEM\\") + OemName;
    const std::uint32_t attributes = nw::GetNWFileAttributes(handle.Handle(), path);
    // Attributes are written only if one of those to be cleared is set; the others are kept.
    if (attributes & EraseClearedAttributes)
        nw::SetNWFileAttributes(handle.Handle(), path, attributes & ~EraseClearedAttributes);
    constexpr std::uint16_t HiddenAndSystem = 6;
    nwc::Entries &entries = nw::NWClient().entries();
    nwc::Completion result = entries.deleteNSEntry(handle.Handle(), 0, path, 4, HiddenAndSystem);
    // Name space 0 is tried only when the server lacks name space 4; any other failure is returned
    // as it is.
    if (result == nwc::cc::NameSpaceNotLoaded)
        result = entries.deleteNSEntry(handle.Handle(), 0, path, 0, HiddenAndSystem);
    return result;
}

} // namespace fesko
