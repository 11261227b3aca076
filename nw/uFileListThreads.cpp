// The listing thread and the icon retriever of the file list cache.

#include "nw/NwClient.h"
#include "nw/rpFileSearch.h"
#include "nw/uDir.h"
#include "nw/uFileList.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"

#include <QtCore/QMetaObject>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nw {
namespace {

using namespace std::chrono_literals;

// Information a listing reads of each entry: name, attributes, size, modify and creation
// fields.
constexpr std::uint32_t ListingInfoMask =
    nwc::IM_NAME | nwc::IM_ATTRIBUTES | nwc::IM_SIZE | nwc::IM_MODIFY | nwc::IM_CREATION;

} // namespace

struct TFileListThread::TPass
{
    nwc::ConnRef ConnRef = 0;
    QByteArray Directory;
    QByteArray Mask;
    bool ScanDirs = false;
    std::int64_t LastUpdate = 0;
    bool HandedOver = false; // the first entries went to the view
    TListingEnd End = TListingEnd::Complete;
    std::int32_t Error = 0;

    void Stopped()
    {
        if (End == TListingEnd::Complete)
            End = TListingEnd::Stopped;
    }
    void Failed(std::int32_t Code)
    {
        if (End != TListingEnd::Failed) {
            End = TListingEnd::Failed;
            Error = Code;
        }
    }
};

// --- TFileListThread ------------------------------------------------------------------------

TFileListThread::TFileListThread(TFileCache &Cache) : FCache(Cache)
{
    SetName(QStringLiteral("File List Thread"));
}

TFileListThread::~TFileListThread()
{
    Shutdown();
}

bool TFileListThread::Start(nwc::ConnRef ConnRef, const QByteArray &Directory, bool ScanDirs,
                            const QByteArray &Mask)
{
    {
        std::lock_guard lock(FArgsLock);
        FConnRef = ConnRef;
        FDirectory = Directory;
        FScanDirs = ScanDirs;
        FMask = Mask;
    }
    // Whether the pass was asked for: a short pass may be over, and Busy false, already.
    return Restart();
}

QByteArray TFileListThread::Directory() const
{
    std::lock_guard lock(FArgsLock);
    return FDirectory;
}

void TFileListThread::DoExecute()
{
    TPass pass;
    {
        std::lock_guard lock(FArgsLock);
        pass.ConnRef = FConnRef;
        pass.Directory = FDirectory;
        pass.Mask = FMask;
        pass.ScanDirs = FScanDirs;
    }
    pass.LastUpdate = TickCount();
    try {
        if (!RP_DirScan() || !ListByAgent(pass))
            ListByClient(pass);
    } catch (const EAbort &) {
        pass.Stopped();
    } catch (...) {
        pass.Failed(0);
        Finish(pass.End, pass.Error);
        throw;
    }
    Finish(pass.End, pass.Error);
}

void TFileListThread::Finish(TListingEnd End, std::int32_t Error)
{
    FLastError.store(Error);
    FLastEnd.store(End);
}

bool TFileListThread::UpdateDue(const TPass &Pass) const
{
    return !Pass.HandedOver || TickCount() - Pass.LastUpdate >= UpdateInterval;
}

void TFileListThread::UpdateIfDue(TPass &Pass)
{
    // The first entries go to the view as soon as there are any, so that a large directory
    // shows its first rows at once; after them, at most every 250 ms.
    if (!UpdateDue(Pass))
        return;
    bool any = false;
    {
        TFileCacheLock lock(FCache);
        any = FCache.Count() > 0;
    }
    if (any && OnUpdate)
        Synchronize([this] {
            if (OnUpdate)
                OnUpdate(*this);
        });
    Pass.HandedOver = Pass.HandedOver || any;
    Pass.LastUpdate = TickCount();
}

bool TFileListThread::ListByAgent(TPass &Pass)
{
    TSearchCtrl ctrl;
    InitSearchCtrl(ctrl);
    ctrl.Path = GetDosPathByRef(Pass.ConnRef, Pass.Directory);
    ctrl.Masks = {QStringLiteral("*.*")};
    ctrl.ListingFlag1 = true;
    ctrl.ListingFlag2 = true;
    TFileSearchProcess process(Pass.ConnRef, ctrl);
    if (!process.IsOpen())
        return false;

    // Once the process is open the agent's answer is the listing: a failure ends the pass with
    // what came so far, never by a scan of the client that would add to it. The first poll
    // goes at once: a directory whose first entries the agent has found already shows them
    // without a wait.
    std::int64_t interval = FirstPollInterval;
    std::int64_t lastPoll = TickCount() - interval;
    // Until the first entries are handed over, and after a poll that shows more found, the next
    // poll comes FirstPollInterval on; after one that shows nothing new, twice as far as the
    // last, up to PollIntervalAfterFirst.
    const auto poll = [&] {
        const std::int32_t before = process.EntriesFound();
        process.PollStatus();
        lastPoll = TickCount();
        interval = !Pass.HandedOver || process.EntriesFound() != before
                       ? FirstPollInterval
                       : std::min(interval * 2, PollIntervalAfterFirst);
    };
    std::int32_t taken = 0; // handed out by the agent, directories left out included
    int idleWhenDone = 0;
    while (!StopRequested()) {
        if (process.LastError() != 0 || process.QuestionCode() != 0) {
            // A question would hold the walk until somebody answers, and a listing has
            // nothing to answer.
            Pass.Failed(process.LastError());
            return true;
        }
        bool fetched = false;
        bool waited = false;
        if (taken < process.EntriesFound()) {
            if (process.FetchBatch() && process.BatchCount() > 0) {
                fetched = true;
                idleWhenDone = 0;
                // The entries are made before the cache's lock is taken, and added under one
                // short hold of it: the main thread draws the rows under that lock. The
                // hand-overs run without the lock: the main thread may need it.
                std::vector<std::unique_ptr<TFileObject>> made;
                made.reserve(std::size_t(process.BatchCount()));
                const auto addMade = [&] {
                    TFileCacheLock lock(FCache);
                    for (std::unique_ptr<TFileObject> &obj : made)
                        FCache.AddListed(obj.release());
                    made.clear();
                };
                for (int i = 0; i < process.BatchCount(); ++i) {
                    if (StopRequested()) {
                        // What came before the stop stays, as a short listing.
                        addMade();
                        Pass.Stopped();
                        return true;
                    }
                    const nwc::EntryInfo &info = process.GetBatchEntry(i);
                    ++taken;
                    const bool isDirectory = (info.attributes & nwc::FA_DIRECTORY) != 0;
                    if (isDirectory && !Pass.ScanDirs)
                        continue;
                    auto obj = std::make_unique<TFileObject>();
                    obj->IsDirectory = isDirectory;
                    EntryInfoToFileObject(*obj, info);
                    made.push_back(std::move(obj));
                    // The first entry goes to the view at once; later ones as updates fall due.
                    if (UpdateDue(Pass)) {
                        addMade();
                        UpdateIfDue(Pass);
                    }
                }
                addMade();
            } else {
                // An agent that is done yet hands out nothing of what it owes would keep the
                // listing going for ever.
                if (process.Done() && ++idleWhenDone >= MaxIdleFetchesWhenDone) {
                    Pass.Failed(0);
                    return true;
                }
                if (TickCount() - lastPoll < interval)
                    Sleep(std::chrono::milliseconds(interval));
                waited = true;
                poll();
            }
        }
        if (!process.Done()) {
            const std::int64_t sincePoll = TickCount() - lastPoll;
            if (sincePoll >= interval) {
                poll();
                UpdateIfDue(Pass);
                // A poll that brought nothing new is waited out before the next.
                if (taken >= process.EntriesFound() && !process.Done())
                    Sleep(std::chrono::milliseconds(interval));
            } else if (!fetched && !waited) {
                // Nothing to fetch until the next poll: wait for it rather than spin.
                Sleep(std::chrono::milliseconds(interval - sincePoll));
            }
        }
        if (taken >= process.EntriesFound() && process.Done())
            return true;
    }
    Pass.Stopped();
    return true;
}

void TFileListThread::ListByClient(TPass &Pass)
{
    ConnHandleScope conn(Pass.ConnRef);
    if (!conn.IsOpen()) {
        Pass.Failed(conn.OpenResult());
        return;
    }
    try {
        if (Pass.ScanDirs)
            Scan(Pass, conn.Handle(), "*", nwc::SA_DIRECTORIES);
        if (!StopRequested())
            Scan(Pass, conn.Handle(), Pass.Mask, nwc::SA_FILES_ALL);
    } catch (const TNWException &e) {
        Pass.Failed(e.ErrorCode());
    } catch (const EAbort &) {
        Pass.Stopped();
    }
    if (StopRequested())
        Pass.Stopped();
}

void TFileListThread::Scan(TPass &Pass, nwc::ConnHandle Handle, const QByteArray &Pattern,
                           std::uint16_t SearchAttrs)
{
    const std::uint8_t nameSpace = GetPathNameSpace(Handle, Pass.Directory);
    DirHandleScope dir(Handle, nameSpace == nwc::NsLong
                                   ? AllocDirHandle(Handle, Pass.Directory)
                                   : AllocDosDirHandle(Handle, Pass.Directory));
    Pass.LastUpdate = TickCount();
    nwc::SearchSequence sequence;
    int entries = 0;
    while (!StopRequested()) {
        nwc::EntryInfo info;
        const nwc::Completion code = NWClient().entries().scanNSEntryInfo(
            Handle, dir.Get(), nameSpace, SearchAttrs, sequence, Pattern, ListingInfoMask, info);
        if (code == 0) {
            auto *obj = new TFileObject;
            obj->IsDirectory = SearchAttrs == nwc::SA_DIRECTORIES;
            EntryInfoToFileObject(*obj, info);
            obj->IconPending = false;
            TFileCacheLock lock(FCache);
            FCache.AddListed(obj);
        }
        UpdateIfDue(Pass);
        if (code == nwc::cc::NoMoreOrHardware)
            return;
        // The other nonzero answers end the scan as its end does, but the listing is short.
        if (code != 0) {
            Pass.Failed(code);
            return;
        }
        // More entries than a directory holds: a scan going round.
        if (++entries > MaxDirEntries) {
            Pass.Failed(nwc::cc::InvalidParameter);
            return;
        }
    }
}

// --- TFileSortThread ------------------------------------------------------------------------

TFileSortThread::TFileSortThread(TFileCache &Cache) : FCache(Cache)
{
    SetName(QStringLiteral("File Sort Thread"));
}

TFileSortThread::~TFileSortThread()
{
    Shutdown();
}

void TFileSortThread::Start(std::uint8_t Key, bool Ascending, std::uint64_t Ticket)
{
    {
        std::lock_guard lock(FArgsLock);
        FKey = Key;
        FAscending = Ascending;
        FTicket = Ticket;
    }
    // The pass that runs works for an order nobody wants any more.
    Stop();
    Restart();
}

void TFileSortThread::DoExecute()
{
    std::uint8_t key = 0;
    bool ascending = true;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(FArgsLock);
        key = FKey;
        ascending = FAscending;
        ticket = FTicket;
    }
    TSortedOrder order = SortedOrder(FCache, key, ascending, &StopRequested());
    // The rows of the new order are written here, so that taking it on the main thread does
    // not walk every entry.
    FCache.NumberAhead(order, &StopRequested());
    if (StopRequested())
        return;
    Synchronize([&] {
        if (OnSorted && !StopRequested())
            OnSorted(order, ticket);
    });
}

// --- TIconRetriever -------------------------------------------------------------------------

TIconRetriever::TIconRetriever(QObject *View, TFileCache &Cache, TIconReadyHandler OnIconReady)
    : FCache(Cache), FView(View), FOnIconReady(std::move(OnIconReady))
{
    SetName(QStringLiteral("Icon Retriever"));
}

TIconRetriever::~TIconRetriever()
{
    Shutdown();
}

bool TIconRetriever::Start(const QString &Directory)
{
    {
        std::lock_guard lock(FDirLock);
        FDirectory = Directory.endsWith('\\') ? Directory : Directory + '\\';
    }
    FRestartRequested.store(true);
    return Restart();
}

bool TIconRetriever::Ending() const
{
    return Terminated() || StopRequested() || ApplicationTerminating();
}

void TIconRetriever::DoExecute()
{
    // The icons are a nicety: the lowest priority of the system for this thread alone.
    static thread_local bool lowered = false;
    if (!lowered) {
        setpriority(PRIO_PROCESS, id_t(gettid()), 19);
        lowered = true;
    }
    for (;;) {
        bool restart = false;
        try {
            if (!Sweep(restart))
                return;
        } catch (...) {
            restart = FRestartRequested.load();
        }
        if (!restart)
            return;
    }
}

bool TIconRetriever::Sweep(bool &Restart)
{
    FRestartRequested.store(false);
    QString directory;
    {
        std::lock_guard lock(FDirLock);
        directory = FDirectory;
    }
    int count = 0;
    {
        TFileCacheLock lock(FCache);
        count = FCache.Count();
    }
    // The entries that wait for an icon are picked a slice at a time under one hold of the
    // cache's lock: a thread of the lowest priority that takes the lock once an entry holds it
    // most of its time, and the main thread, which draws the rows under that lock, waits
    // whenever the thread is put aside while holding it.
    struct TPending
    {
        int Index = 0;
        const TFileObject *Obj = nullptr;
        std::uint64_t Generation = 0;
        QByteArray Name;
        QString TypeName;
        int Image = -1;
    };
    constexpr int PickSlice = 1024;
    std::vector<TPending> pending;
    for (int from = 0; from < count; from += PickSlice) {
        if (FRestartRequested.load()) {
            Restart = true;
            return true;
        }
        if (Ending())
            return false;
        pending.clear();
        FCache.YieldToWaiters();
        {
            TFileCacheLock lock(FCache);
            const int end = std::min({count, from + PickSlice, FCache.Count()});
            if (from >= end)
                return true;
            const int defaultIcon = DefaultIcon();
            const int exeIcon = ExeIcon();
            for (int i = from; i < end; ++i) {
                const TFileObject *obj = FCache.Items(i);
                const int image = obj->ImageIndex;
                if (!obj->IconPending || (image != defaultIcon && image != exeIcon && image != -1))
                    continue;
                pending.push_back({i, obj, FCache.Generation(), obj->Name, obj->TypeName, image});
            }
        }
        for (const TPending &entry : pending) {
            if (!Picked(entry.Index, entry.Obj, entry.Generation, entry.Name, entry.TypeName,
                        entry.Image, directory, Restart))
                return Restart;
        }
    }
    return true;
}

bool TIconRetriever::Picked(int i, const TFileObject *obj, std::uint64_t generation,
                            const QByteArray &name, const QString &typeName, int image,
                            const QString &directory, bool &Restart)
{
    const int icon = GetIconIndex(directory + OemToAnsiStr(name), typeName, false);
    if (Ending()) {
        Restart = false;
        return false;
    }
    if (FRestartRequested.load()) {
        Restart = true;
        return false;
    }
    TFileCacheLock lock(FCache);
    // The main thread may have sorted, deleted, cleared or renamed meanwhile: a row that may
    // no longer hold the entry looked up gets nothing, and the sweep begins again for the
    // entries still pending, wherever they are now.
    TFileObject *now = i < FCache.Count() ? FCache.Items(i) : nullptr;
    if (FCache.Generation() != generation || now != obj || now->Name != name) {
        Restart = true;
        return false;
    }
    if (icon != image) {
        now->ImageIndex = icon;
        now->IconPending = false;
        if (QObject *view = FView.data()) {
            QMetaObject::invokeMethod(
                view,
                [handler = FOnIconReady, icon, i] {
                    if (handler)
                        handler(icon, i);
                },
                Qt::QueuedConnection);
        }
    }
    return true;
}

} // namespace nw
