/*
 * Adds up how many files lie under one directory, how much they hold and how much space they take,
 * in total, for each owner and for each immediate subdirectory. StartScan sets up a search without
 * filters and restarts the thread; DoExecute then asks the server's agent for the figures and, if
 * that road is closed or fails, clears them and walks the tree itself. The walk reports through
 * FileFound, DirEntered and DirLeft. Owners are collected under their object ids and get their
 * names last, in ResolveOwnerNames, which both roads share.
 */
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uSearchResultsFileList.h"
#include "platform/CodePage.h"

namespace nw {
namespace {

constexpr std::chrono::milliseconds StatsPollInterval{250};
const QString Unowned = QStringLiteral(" UNOWNED");

// Pads to eight upper-case hexadecimal digits, so 0x1A becomes "0000001A". ResolveOwnerNames reads
// the id back from this text, so the two must agree on base 16.
QString OwnerKey(nwc::ObjectId Id)
{
    return QStringLiteral("%1").arg(Id, 8, 16, QLatin1Char('0')).toUpper();
}

void AddTo(TStatResultList &List, int Index, std::int32_t FileCount, double DataSize,
           double SpaceUsed)
{
    List.SetFileCount(Index, List.FileCount(Index) + FileCount);
    List.SetDataSize(Index, List.DataSize(Index) + DataSize);
    List.SetSpaceUsed(Index, List.SpaceUsed(Index) + SpaceUsed);
}

// The agent's totals are 32-bit; a size is never negative, so a total past 2 GiB is read on.
double AgentSize(std::int32_t Value)
{
    // -1073741824 is read as 3221225472, which is 3 GiB.
    return double(std::uint32_t(Value));
}

} // namespace

TFileStatsThread::TFileStatsThread()
{
    SetName(QStringLiteral("File Stats Thread"));
    FNamesOnly = true;
}

TFileStatsThread::~TFileStatsThread()
{
    Shutdown();
}

void TFileStatsThread::ClearResults()
{
    FOwnerStats.Clear();
    // ResolveOwnerNames leaves the list unsorted, so sorting is switched back on here for the next
    // pass.
    FOwnerStats.SetSorted(true);
    FSubdirStats.Clear();
    FFileCount.store(0);
    FCompressedCount.store(0);
    FTotalDataSize.store(0);
    FTotalSpace.store(0);
    FSnapshot = {};
}

void TFileStatsThread::StartScan(nwc::ConnRef ConnRef, const QByteArray &Path, bool IncludeSubdirs)
{
    ClearResults();
    TSearchCtrl ctrl;
    InitSearchCtrl(ctrl);
    ctrl.Path = Path;
    ctrl.SubDirs = IncludeSubdirs;
    ctrl.Masks = {QStringLiteral("*")};
    ctrl.CaseSensitive = false;
    ctrl.IdKind = NoIdTest;
    ctrl.DateKind = NoDateTest;
    ctrl.SizeRel = NoSizeTest;
    ctrl.AttrValues = 0;
    ctrl.AttrMask = 0;
    FCtrl = ctrl;
    FNamesOnly = true;
    FConnRef = ConnRef;
    Restart();
}

void TFileStatsThread::DoExecute()
{
    ResetPassState();
    const QByteArray path = FCtrl.Path;
    const QStringList masks = FCtrl.Masks;
    // The road is chosen for this server now, whatever the last pass met.
    if (RP_DirStats() && RemoteStats())
        return;
    if (Terminated())
        return;
    // An agent that gave up half-way left figures that are not the tree's: the walk starts from
    // nothing.
    ClearResults();
    FCtrl.Path = path;
    FCtrl.Masks = masks;
    LocalPass();
    if (Terminated())
        return;
    ResolveOwnerNames();
    HandOver(true);
}

// True means the pass is settled, stopped or complete; false sends DoExecute to the walk, also
// when a TNWException ends this road.
bool TFileStatsThread::RemoteStats()
{
    try {
        TScanDirProcess process(FConnRef, FCtrl.Path, FCtrl.SubDirs);
        if (!process.IsOpen())
            return false;
        // The handle is borrowed from process, so FHandle is set back to 0 on each way out from
        // here.
        FHandle = process.ConnHandle();
        bool whole = false;
        while (!StopRequested().load() && process.LastError() == 0) {
            process.PollStatus();
            if (process.LastError() != 0)
                break;
            const TDirStatsStatus &status = process.Status();
            // These are the agent's running totals, so each poll replaces the figures instead of
            // adding to them.
            FFileCount.store(status.Files);
            FCompressedCount.store(status.CompressedFiles);
            FTotalDataSize.store(AgentSize(status.TotalDataSize));
            FTotalSpace.store(AgentSize(status.TotalSpaceUsed));
            HandOver(true);
            if (status.Done) {
                whole = true;
                break;
            }
            Sleep(StatsPollInterval);
        }
        if (StopRequested().load()) {
            // Figures of a walk cut short: they are labelled so.
            SetUsedAgent(true);
            SetPassEnd(TSearchEnd::Stopped, 0);
            FHandle = 0;
            return true;
        }
        if (!whole || !process.GetOwnerRows(FOwnerStats) || !process.GetSubdirRows(FSubdirStats)) {
            FHandle = 0;
            return false;
        }
        FHandle = 0;
        ResolveOwnerNames();
        SetUsedAgent(true);
        SetPassEnd(TSearchEnd::Complete, 0);
        HandOver(true);
        return true;
    } catch (const TNWException &) {
        FHandle = 0;
        return false;
    }
}

void TFileStatsThread::FileFound(const QByteArray &, const nwc::EntryInfo &Info)
{
    const double dataSize = Info.dataStreamSize;
    const double space = Info.spaceAllocated;
    FFileCount.fetch_add(1);
    if (Info.attributes & nwc::FA_COMPRESSED)
        FCompressedCount.fetch_add(1);
    FTotalDataSize.store(FTotalDataSize.load() + dataSize);
    FTotalSpace.store(FTotalSpace.load() + space);
    const QString key = OwnerKey(Info.creatorId);
    const int index = FOwnerStats.IndexOf(key);
    if (index < 0)
        FOwnerStats.AddRow(key, 1, dataSize, space);
    else
        AddTo(FOwnerStats, index, 1, dataSize, space);
}

void TFileStatsThread::DirEntered(const QByteArray &)
{
    // Depth 1 marks an immediate subdirectory of the scanned path. The totals are noted on entry
    // and DirLeft takes the difference: 100 files on entry and 140 on leaving give a row of 40,
    // deeper levels included.
    if (Depth() == 1)
        FSnapshot = {FFileCount.load(), FTotalDataSize.load(), FTotalSpace.load()};
}

void TFileStatsThread::DirLeft(const QByteArray &Name)
{
    if (Depth() != 1)
        return;
    FSubdirStats.AppendRow(platform::oemToUnicode(Name), FFileCount.load() - FSnapshot.FileCount,
                           FTotalDataSize.load() - FSnapshot.DataSize,
                           FTotalSpace.load() - FSnapshot.Space);
}

// Replaces ids by names and merges rows that end up with the same one. If 0000001A and 0000001B
// both have no name, row 0 becomes Unowned, then row 1 finds it, adds its figures there and is
// deleted. The index then stays put, because the next row has moved into its place.
void TFileStatsThread::ResolveOwnerNames()
{
    FOwnerStats.SetSorted(false);
    ConnHandleScope handle(FConnRef);
    for (int i = 0; i < FOwnerStats.Count();) {
        bool ok = false;
        const nwc::ObjectId id = FOwnerStats.Name(i).toUInt(&ok, 16);
        QByteArray name;
        if (ok && handle.IsOpen()) {
            // A failed lookup costs only this owner its name; the figures are kept under Unowned.
            try {
                name = GetObjectName(handle.Handle(), id);
            } catch (...) {
                name.clear();
            }
        }
        const QString text = name.isEmpty() ? Unowned : platform::oemToUnicode(name);
        const int existing = FOwnerStats.IndexOf(text);
        if (existing < 0 || existing == i) {
            FOwnerStats.SetName(i, text);
            ++i;
        } else {
            AddTo(FOwnerStats, existing, FOwnerStats.FileCount(i), FOwnerStats.DataSize(i),
                  FOwnerStats.SpaceUsed(i));
            FOwnerStats.Delete(i);
        }
    }
}

} // namespace nw
