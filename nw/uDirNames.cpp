#include "nw/NwClient.h"
#include "nw/rpFileSearch.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <type_traits>
#include <utility>

namespace nw {
namespace {

// Modes of the agent's listing.
constexpr int ListFiles = 1;
constexpr int ListSubdirs = 2;

QString Text(const char *source)
{
    return QCoreApplication::translate("uDir", source);
}

// Appends what the agent lists of Dir (in DOS names with DosNames), with Attributes the
// entries' attribute words too; False, with List and Attributes as they were, when the agent
// cannot list it whole, so that the caller can take the client road without doubling names.
bool ListByAgent(nwc::ConnHandle Handle, int Mode, const QByteArray &Mask, const QByteArray &Dir,
                 bool DosNames, QByteArrayList &List, QList<std::uint32_t> *Attributes = nullptr)
{
    nwc::ClientConnInfo info;
    if (NWClient().connections().getConnHandleInfo(Handle, nwc::InfoLevel1, info) != 0)
        return false;
    const qsizetype before = List.size();
    const qsizetype attributesBefore = Attributes ? Attributes->size() : 0;
    try {
        TDirListProcess process(info.connRef, Mode, Mask, Dir);
        if (process.ListInto(List, DosNames, Attributes))
            return true;
    } catch (const Exception &) {
    }
    List.erase(List.begin() + before, List.end());
    if (Attributes)
        Attributes->erase(Attributes->begin() + attributesBefore, Attributes->end());
    return false;
}

// A handle of Dir in the name space the scan will read names in.
nwc::DirHandle AllocScanHandle(nwc::ConnHandle Handle, const QByteArray &Dir,
                               std::uint8_t NameSpace)
{
    return NameSpace == nwc::NsLong ? AllocDirHandle(Handle, Dir) : AllocDosDirHandle(Handle, Dir);
}

// Watches an entry scan for going round. The search sequence says where the server goes on: a
// place handed back again would have the scan list the same entries for ever. Remembering one
// place, renewed at each power of two, meets any round again within two rounds, without
// keeping every place of a large directory.
class TScanTrail
{
public:
    // False once the scan is back at the remembered place, or past MaxDirEntries entries.
    bool Moved(const nwc::SearchSequence &Sequence)
    {
        ++FEntries;
        if (FEntries > 1 && Sequence.volume == FMark.volume && Sequence.dirBase == FMark.dirBase &&
            Sequence.sequence == FMark.sequence)
            return false;
        if (FEntries == FNextMark) {
            FMark = Sequence;
            FNextMark *= 2;
        }
        return FEntries <= MaxDirEntries;
    }

private:
    nwc::SearchSequence FMark;
    std::int64_t FEntries = 0;
    std::int64_t FNextMark = 1;
};

// The run-time library's order of name lists: by the shown text, without regard to case.
template <typename Name> void SortCaseInsensitive(QList<Name> &names)
{
    QList<std::pair<QString, Name>> keyed;
    keyed.reserve(names.size());
    for (const Name &name : std::as_const(names)) {
        if constexpr (std::is_same_v<Name, QString>)
            keyed.append({name, name});
        else
            keyed.append({OemToAnsiStr(name), name});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    names.clear();
    for (auto &entry : keyed)
        names.append(std::move(entry.second));
}

} // namespace

void GetSubdirNames(nwc::ConnHandle Handle, const QByteArray &Dir, QByteArrayList &List,
                    bool FullPaths, QList<std::uint32_t> *Attributes, bool Strict)
{
    QByteArray prefix;
    if (FullPaths && !Dir.isEmpty())
        prefix = Dir.endsWith('\\') ? Dir : QByteArray(Dir + '\\');

    const qsizetype before = List.size();
    if (RP_DirScan() && ListByAgent(Handle, ListSubdirs, "*.*", Dir, false, List, Attributes)) {
        for (qsizetype i = before; i < List.size(); ++i)
            List[i].prepend(prefix);
        return;
    }

    const std::uint8_t nameSpace = GetPathNameSpace(Handle, Dir);
    nwc::DirHandle dirHandle = 0;
    try {
        dirHandle = AllocScanHandle(Handle, Dir, nameSpace);
    } catch (const TNWException &) {
        if (Strict)
            throw;
        return;
    }
    DirHandleScope scope(Handle, dirHandle);
    const QString failed = Text("Error getting file list");
    nwc::SearchSequence sequence;
    TScanTrail trail;
    for (;;) {
        nwc::EntryInfo info;
        const nwc::Completion code = NWClient().entries().scanNSEntryInfo(
            Handle, dirHandle, nameSpace, nwc::SA_ALL, sequence, "*",
            nwc::IM_NAME | nwc::IM_ATTRIBUTES, info);
        if (code == nwc::cc::NoMoreOrHardware)
            return;
        CheckNWError(failed, code);
        if (!trail.Moved(sequence))
            CheckNWError(failed, nwc::cc::InvalidParameter);
        List.append(prefix + info.name);
        if (Attributes)
            Attributes->append(info.attributes);
    }
}

QByteArrayList GetSortedSubdirs(nwc::ConnHandle Handle, const QByteArray &Dir)
{
    QByteArrayList names;
    GetSubdirNames(Handle, Dir, names, false, nullptr, true);
    SortCaseInsensitive(names);
    return names;
}

QStringList GetSortedAnsiSubdirs(nwc::ConnHandle Handle, const QByteArray &Dir)
{
    QByteArrayList names;
    GetSubdirNames(Handle, Dir, names, false);
    QStringList result;
    result.reserve(names.size());
    for (const QByteArray &name : std::as_const(names))
        result.append(OemToAnsiStr(name));
    SortCaseInsensitive(result);
    return result;
}

bool GetDirFileNames(nwc::ConnHandle Handle, const QByteArray &Mask, const QByteArray &Dir,
                     bool DosNames, QByteArrayList &List)
{
    // Both roads answer alike, so that a caller's decision does not depend on which one ran.
    if (RP_DirScan() && ListByAgent(Handle, ListFiles, Mask, Dir, DosNames, List))
        return !List.isEmpty();

    const std::uint8_t nameSpace = DosNames ? nwc::NsDos : GetPathNameSpace(Handle, Dir);
    DirHandleScope scope(Handle, AllocScanHandle(Handle, Dir, nameSpace));

    // Name spaces disagree on what "*." matches; asking for every name and dropping those with
    // a dot answers the same in each.
    QByteArray pattern = Mask;
    bool withoutDot = false;
    if (Mask == "*.*") {
        pattern = "*";
    } else if (Mask == "*.") {
        pattern = "*";
        withoutDot = true;
    }
    const QString failed = Text("Error getting file list");
    nwc::SearchSequence sequence;
    TScanTrail trail;
    for (;;) {
        nwc::EntryInfo info;
        const nwc::Completion code =
            NWClient().entries().scanNSEntryInfo(Handle, scope.Get(), nameSpace, nwc::SA_FILES_ALL,
                                                 sequence, pattern, nwc::IM_NAME, info);
        if (code == nwc::cc::NoMoreOrHardware)
            break;
        CheckNWError(failed, code);
        if (!trail.Moved(sequence))
            CheckNWError(failed, nwc::cc::InvalidParameter);
        if (!withoutDot || !info.name.contains('.'))
            List.append(info.name);
    }
    return !List.isEmpty();
}

bool GetDirFileNamesOf(nwc::ConnRef ConnRef, const QByteArray &Mask, const QByteArray &Dir,
                       QByteArrayList &List)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    return GetDirFileNames(handle.Handle(), Mask, Dir, false, List);
}

bool FileExistsInDir(nwc::ConnHandle Handle, const QByteArray &Dir, const QByteArray &Name)
{
    nwc::DirHandle dirHandle = 0;
    try {
        if (NWClient().volumes().allocTempDirHandle(Handle, 0, Dir, dirHandle) != 0)
            return false;
    } catch (...) {
        return false;
    }
    DirHandleScope scope(Handle, dirHandle);
    nwc::Entries &entries = NWClient().entries();
    nwc::SearchSequence sequence;
    nwc::EntryInfo info;
    nwc::Completion code =
        entries.scanNSEntryInfo(Handle, dirHandle, GetPathNameSpace(Handle, Dir), nwc::SA_FILES_ALL,
                                sequence, Name, nwc::IM_ATTRIBUTES, info);
    if (code == nwc::cc::NameSpaceNotLoaded) {
        sequence = {};
        code = entries.scanNSEntryInfo(Handle, dirHandle, nwc::NsDos, nwc::SA_FILES_ALL, sequence,
                                       Name, nwc::IM_ATTRIBUTES, info);
    }
    return code == 0;
}

bool NWFileExists(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Name)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    return FileExistsInDir(handle.Handle(), Dir, Name);
}

void CreateNewDirectory(nwc::ConnRef ConnRef, const QByteArray &ParentDir, QByteArray &Name)
{
    constexpr std::uint8_t NewDirRights = nwc::TR_NORMAL;
    Name.clear();
    const bool longNames =
        IsNameSpaceLoadedByRef(ConnRef, ExtractVolumePart(ParentDir), nwc::NsLong);
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    QByteArrayList taken = GetSortedSubdirs(handle.Handle(), ParentDir);
    for (QByteArray &name : taken)
        name = platform::oemUpper(name);
    DirHandleScope parent(handle.Handle(), AllocDirHandle(handle.Handle(), ParentDir));

    const QByteArray base = longNames ? AnsiToOemStr(Text("New Folder")) : QByteArray("NEWDIR");
    QByteArray candidate = base;
    for (int n = 1; taken.contains(platform::oemUpper(candidate)); ++n)
        candidate = longNames ? QByteArray(base + '(' + QByteArray::number(n) + ')')
                              : QByteArray(base + QByteArray::number(n));
    Name = candidate;
    CheckNWError(Text("Error creating new directory"),
                 NWClient().entries().createDirectory(handle.Handle(), parent.Get(), candidate,
                                                      NewDirRights));
}

} // namespace nw
