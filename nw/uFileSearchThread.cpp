// The found-file cache and the file search thread: the agent's road, the collecting of found
// files and the loading of a saved results list. The local walk is TCustomSearchThread's.

#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/rpFileSearch.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uFileList.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uSearchResultsFileList.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

#include <QtCore/QFile>
#include <algorithm>
#include <new>

namespace nw {

namespace found {

namespace {

// Directories are one path however the server's answer spells it.
QByteArray DirKey(const QByteArray &Dir)
{
    return platform::oemUpper(Dir);
}

template <typename T> int Compare(T A, T B)
{
    return A < B ? -1 : (B < A ? 1 : 0);
}

// A value with its top bit set comes out negative: 0x80000000 becomes -2147483648, so SortBy
// places it before 0.
std::int32_t Signed(std::uint32_t Value)
{
    return std::int32_t(Value);
}

} // namespace

// The mutex is recursive because members call one another while holding it: PathOf locks and then
// calls Dir, which locks again. Each member guards only its own call, so a caller that carries an
// index from one call to the next must hold this lock across both.
std::unique_lock<std::recursive_mutex> TFileCache::Lock() const
{
    return std::unique_lock(FLock);
}

int TFileCache::Count() const
{
    auto lock = Lock();
    return int(FItems.size());
}

TFileObject TFileCache::At(int Index) const
{
    auto lock = Lock();
    return FItems.at(Index);
}

void TFileCache::Append(const TFileObject &Obj)
{
    auto lock = Lock();
    FItems.append(Obj);
}

void TFileCache::Set(int Index, const TFileObject &Obj)
{
    auto lock = Lock();
    FItems[Index] = Obj;
}

// The file's directory stays in FDirs even when this was its last file. Taking it out would shift
// the directories behind it and make the DirIndex of other items point at the wrong one.
void TFileCache::RemoveAt(int Index)
{
    auto lock = Lock();
    FItems.removeAt(Index);
}

// A directory that was never added ends the search before any file is looked at. Otherwise the
// files are walked one by one, since only directories have an index; both parts are compared
// upper-cased and the first match wins.
int TFileCache::IndexOf(const QByteArray &Dir, const QByteArray &Name) const
{
    auto lock = Lock();
    const int dir = FDirIndex.value(DirKey(Dir), -1);
    if (dir < 0)
        return -1;
    const QByteArray name = platform::oemUpper(Name);
    for (int i = 0; i < FItems.size(); ++i) {
        const TFileObject &obj = FItems.at(i);
        if (obj.DirIndex == dir && platform::oemUpper(obj.Name) == name)
            return i;
    }
    return -1;
}

// Returns the position a directory already has, or appends it. The spelling that came first is the
// one kept: after "SYS:Docs" gets index 0, adding "SYS:DOCS" gives 0 again and Dir(0) still reads
// "SYS:Docs".
int TFileCache::AddDir(const QByteArray &Dir)
{
    auto lock = Lock();
    const QByteArray key = DirKey(Dir);
    const auto found = FDirIndex.constFind(key);
    if (found != FDirIndex.cend())
        return found.value();
    const int index = int(FDirs.size());
    FDirs.append(Dir);
    FDirIndex.insert(key, index);
    return index;
}

int TFileCache::IndexOfDir(const QByteArray &Dir) const
{
    auto lock = Lock();
    return FDirIndex.value(DirKey(Dir), -1);
}

QByteArray TFileCache::Dir(int Index) const
{
    auto lock = Lock();
    return Index >= 0 && Index < FDirs.size() ? FDirs.at(Index) : QByteArray();
}

int TFileCache::DirCount() const
{
    auto lock = Lock();
    return int(FDirs.size());
}

QByteArray TFileCache::PathOf(int Index) const
{
    auto lock = Lock();
    const TFileObject &obj = FItems.at(Index);
    return JoinPath(Dir(obj.DirIndex), obj.Name);
}

void TFileCache::Clear()
{
    auto lock = Lock();
    FItems.clear();
    FDirs.clear();
    FDirIndex.clear();
}

// Cuts the cache back to counts noted earlier by dropping the tail of both lists; a count at or
// above the present size changes nothing and a negative one empties the list. The two counts
// belong together, as DoExecute takes them, so that no remaining file refers to a dropped
// directory.
void TFileCache::Truncate(int Count, int DirCount)
{
    auto lock = Lock();
    if (Count < FItems.size())
        FItems.resize(std::max(Count, 0));
    if (DirCount < FDirs.size()) {
        FDirs.resize(std::max(DirCount, 0));
        // The index maps keys to positions, so the entries of dropped directories must go too;
        // AddDir would otherwise return a position past the end of FDirs.
        FDirIndex.clear();
        for (int i = 0; i < FDirs.size(); ++i)
            FDirIndex.insert(DirKey(FDirs.at(i)), i);
    }
}

// Builds one key for each file, sorts the keys and then moves the files into the new order. Keys
// 1, 2 and 8 sort by text (directory, name, extension), 3 to 7 by number; any other key leaves the
// order as it is. Positions obtained before a sort need not name the same files after it.
void TFileCache::SortBy(int Key, bool Ascending)
{
    if (Key < 1 || Key > 8)
        return;
    THourglass hourglass;
    auto lock = Lock();
    // The texts are compared upper-cased; each is upper-cased once, not at every comparison.
    QByteArrayList dirKeys;
    if (Key == 1) {
        dirKeys.reserve(FDirs.size());
        for (const QByteArray &dir : FDirs)
            dirKeys.append(DirKey(dir));
    }
    struct Keyed
    {
        QByteArray Text;
        std::int64_t Number = 0;
        qsizetype Item = 0;
    };
    std::vector<Keyed> keyed(std::size_t(FItems.size()));
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        const TFileObject &obj = FItems.at(i);
        Keyed &k = keyed[std::size_t(i)];
        k.Item = i;
        switch (Key) {
        case 1:
            // A file without a valid directory gets an empty text and so comes first in ascending
            // order.
            k.Text = obj.DirIndex >= 0 && obj.DirIndex < dirKeys.size() ? dirKeys.at(obj.DirIndex)
                                                                        : QByteArray();
            break;
        case 2:
            k.Text = platform::oemUpper(obj.Name);
            break;
        case 8:
            k.Text = platform::oemUpper(obj.Extension);
            break;
        case 3:
            k.Number = Signed(obj.Size);
            break;
        case 4:
            k.Number = Signed(obj.Modified);
            break;
        case 5:
            k.Number = Signed(obj.Created);
            break;
        case 6:
            k.Number = Signed(obj.Archived);
            break;
        case 7:
            k.Number = Signed(obj.LastAccess);
            break;
        }
    }
    const bool byText = Key == 1 || Key == 2 || Key == 8;
    const auto compare = [byText](const Keyed &A, const Keyed &B) {
        return byText ? Compare(A.Text, B.Text) : Compare(A.Number, B.Number);
    };
    // Descending turns every comparison round; equal keys keep the order they had.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &A, const Keyed &B) {
        const int c = compare(A, B);
        // Both directions are strict, so equal keys answer false either way, as stable_sort
        // requires. Sizes 5, 9, 5 sorted descending give 9 and then the two fives in their former
        // order.
        return Ascending ? c < 0 : c > 0;
    });
    QList<TFileObject> sorted;
    sorted.reserve(FItems.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(FItems[k.Item]));
    FItems = std::move(sorted);
}

} // namespace found

namespace {

std::mutex gPromptLock;
TFileSearchThread::TLoadErrorPrompt gLoadErrorPrompt;

// Returns a copy so that gPromptLock is free again while the prompt runs; a prompt that called
// SetLoadErrorPrompt would otherwise wait for itself.
TFileSearchThread::TLoadErrorPrompt LoadErrorPrompt()
{
    std::lock_guard lock(gPromptLock);
    return gLoadErrorPrompt;
}

QByteArray LastComponent(const QByteArray &Path)
{
    // lastIndexOf gives -1 for a missing separator; with none at all, cut is -1 and the whole text
    // is returned. "SYS:DOCS\A.TXT" gives "A.TXT".
    const qsizetype cut =
        std::max({Path.lastIndexOf('\\'), Path.lastIndexOf('/'), Path.lastIndexOf(':')});
    return Path.mid(cut + 1);
}

std::uint32_t DateTime(std::uint16_t Date, std::uint16_t Time)
{
    return PackDosDateTime(Date, Time == NoTimeWord ? 0 : Time);
}

} // namespace

// DirIndex is left alone here; AddFound sets it. The extension is what follows the last dot,
// without the dot: "A.TAR.GZ" gives "GZ", while a name without a dot or ending in one gives an
// empty extension.
void found::FillFromEntryInfo(TFileObject &Obj, const QByteArray &Name, const nwc::EntryInfo &Info)
{
    Obj.Name = Name;
    const qsizetype dot = Name.lastIndexOf('.');
    Obj.Extension = dot >= 0 ? Name.mid(dot + 1) : QByteArray();
    Obj.Modified = DateTime(Info.modifyDate, Info.modifyTime);
    Obj.Created = DateTime(Info.creationDate, Info.creationTime);
    Obj.Archived = DateTime(Info.archiveDate, Info.archiveTime);
    Obj.LastAccess = PackDosDateTime(Info.lastAccessDate, 0);
    Obj.Size = Info.dataStreamSize;
    Obj.Attributes = Info.attributes;
}

TFileSearchThread::TLoadErrorPrompt TFileSearchThread::SetLoadErrorPrompt(TLoadErrorPrompt Prompt)
{
    std::lock_guard lock(gPromptLock);
    return std::exchange(gLoadErrorPrompt, std::move(Prompt));
}

TFileSearchThread::TFileSearchThread(found::TFileCache &Cache) : FCache(Cache)
{
    SetName(QStringLiteral("File Search Thread"));
}

TFileSearchThread::~TFileSearchThread()
{
    Shutdown();
}

// The request goes into the FNext fields under the lock, and DoExecute copies it when the pass
// begins. Clearing FNextListFile is what makes that pass a search, since a list file name there
// takes precedence.
void TFileSearchThread::StartSearch(nwc::ConnRef ConnRef, const TSearchCtrl &Ctrl)
{
    {
        std::lock_guard lock(FArgsLock);
        FNextConnRef = ConnRef;
        FNextCtrl = Ctrl;
        FNextListFile.clear();
    }
    Restart();
}

void TFileSearchThread::LoadResults(nwc::ConnRef ConnRef, const QString &ListFile)
{
    {
        std::lock_guard lock(FArgsLock);
        FNextConnRef = ConnRef;
        FNextListFile = ListFile;
    }
    Restart();
}

// Runs one pass: a saved list if one was named, else the agent, and the local walk when the agent
// is not usable or fails. A search stopped on the agent's road counts as settled there, so the
// walk does not start over.
void TFileSearchThread::DoExecute()
{
    {
        // The pass works on its own copy: the page may start the next search meanwhile.
        std::lock_guard lock(FArgsLock);
        FConnRef = FNextConnRef;
        FCtrl = FNextCtrl;
        FListFile = FNextListFile;
        FNextListFile.clear();
    }
    FNamesOnly = false;
    FDirIndex = -1;
    if (!FListFile.isEmpty()) {
        LoadList();
        return;
    }
    // The road is chosen for the server searched now, not by what the last pass found.
    const bool agent = RP_SearchFiles() && IsNCPExtensionRegistered(FConnRef, StdAgentExtension) &&
                       IsNCPExtensionRegistered(FConnRef, RemoteProcessExtension);
    const int startCount = FCache.Count();
    const int startDirs = FCache.DirCount();
    if (agent && RemoteSearch())
        return;
    // Whatever the agent handed over before it failed goes: the walk finds it again, and a
    // file must not be listed twice.
    FCache.Truncate(startCount, startDirs);
    FDirIndex = -1;
    TCustomSearchThread::DoExecute();
}

void TFileSearchThread::AddFound(const QByteArray &Name, const nwc::EntryInfo &Info, int DirIndex)
{
    found::TFileObject obj;
    try {
        found::FillFromEntryInfo(obj, Name, Info);
        obj.DirIndex = DirIndex;
        FCache.Append(obj);
    } catch (const std::bad_alloc &) {
        throw Exception(QStringLiteral("Can't create object"));
    }
}

// An FDirIndex of -1 means that the current directory has not been looked up yet. Whoever changes
// the current directory must set it back to -1, as LoadList does, or the next files would be
// listed under the previous directory.
void TFileSearchThread::FileFound(const QByteArray &Name, const nwc::EntryInfo &Info)
{
    // The directory is looked up once per directory, not per file.
    if (FDirIndex < 0)
        FDirIndex = FCache.AddDir(CurrentDir());
    AddFound(Name, Info, FDirIndex);
}

// Returns true when the agent settled the pass, complete or stopped, and false when the walk has
// to do it. After a false, some files may already be in the cache; the caller truncates them.
bool TFileSearchThread::RemoteSearch()
{
    TSearchCtrl ctrl = FCtrl;
    // The agent takes its root in DOS names; a path it cannot have is searched by the walk.
    ctrl.Path = GetDosPathByRef(FConnRef, FCtrl.Path);
    if (ctrl.Path.isEmpty())
        return false;
    TFileSearchProcess process(FConnRef, ctrl);
    if (!process.IsOpen())
        return false;
    ResetPassState();
    SetUsedAgent(true);
    SetCurrentDir({});

    // The agent's directory table, and where each of its directories is in the cache: the
    // cache may hold an earlier search's directories.
    QByteArrayList names;
    QList<int> cacheIndex;
    // The agent numbers directories by their place in names; this gives each new one its cache
    // index on demand. With three directories cached already and names holding two new ones, agent
    // index 1 adds both as 3 and 4 and returns 4, while agent index 2 gives -1.
    const auto cacheIndexOf = [&](std::uint32_t agentIndex) {
        while (cacheIndex.size() < names.size())
            cacheIndex.append(FCache.AddDir(names.at(cacheIndex.size())));
        return agentIndex < std::uint32_t(cacheIndex.size()) ? cacheIndex.at(agentIndex) : -1;
    };
    const auto takeStatus = [&] {
        SetProgress(process.CounterA());
        SetScanned(process.CounterB());
        SetCurrentFile(process.PositionText());
    };
    const auto failed = [&](std::int32_t Error) {
        SetPassEnd(TSearchEnd::Failed, Error);
        return false;
    };

    std::int64_t lastPoll = TickCount();
    std::int64_t interval = TDirListProcess::FirstPollInterval;
    if (!process.PollStatus())
        return failed(process.LastError());
    takeStatus();
    std::int32_t taken = 0;
    int idleWhenDone = 0;
    while (!StopRequested()) {
        // A search has nothing to answer: a question is the agent failing.
        if (process.QuestionCode() != 0)
            return failed(process.QuestionCode());
        // Both conditions are needed: a finished agent may still hold entries not yet fetched, and
        // an agent whose entries are all taken may still find more.
        if (taken >= process.EntriesFound() && process.Done())
            break;
        bool fetched = false;
        if (taken < process.EntriesFound()) {
            if (!process.FetchBatch(&names))
                return failed(nwc::cc::InvalidParameter);
            for (int i = 0; i < process.BatchCount(); ++i) {
                const nwc::EntryInfo info = process.GetBatchEntry(i);
                const int dirIndex = cacheIndexOf(info.dirEntNum);
                // An entry in a directory the agent will not name cannot be placed.
                if (dirIndex < 0)
                    return failed(nwc::cc::InvalidParameter);
                AddFound(info.name, info, dirIndex);
            }
            taken += process.BatchCount();
            fetched = process.BatchCount() > 0;
            // Only empty batches in a row count, and only once the agent is done; one that is
            // still searching may simply have nothing ready.
            if (fetched)
                idleWhenDone = 0;
            else if (process.Done() && ++idleWhenDone >= TDirListProcess::MaxIdleFetchesWhenDone)
                return failed(0); // done, yet it keeps what it owes
        }
        // Polls come quickly while the agent moves on (it found more, or entered another
        // directory), so that the search's end is seen at once, and farther apart, up to every
        // PollInterval, while it shows nothing new; while batches come, they wait. However
        // long the last poll took, an idle search pauses before it asks again.
        const std::int64_t sincePoll = TickCount() - lastPoll;
        if (fetched && sincePoll < interval)
            continue;
        // When the last poll is longer ago than the interval the difference is negative, and the
        // pause falls back to FirstPollInterval.
        if (!fetched)
            Sleep(std::chrono::milliseconds(
                std::max(interval - sincePoll, TDirListProcess::FirstPollInterval)));
        const std::int32_t foundBefore = process.EntriesFound();
        const std::int32_t dirsBefore = process.DirCounter();
        if (!process.PollStatus())
            return failed(process.LastError() != 0 ? process.LastError() : nwc::cc::IoError);
        lastPoll = TickCount();
        const bool movedOn =
            process.EntriesFound() != foundBefore || process.DirCounter() != dirsBefore;
        interval = movedOn ? TDirListProcess::FirstPollInterval
                           : std::min(interval * 2, TDirListProcess::PollInterval);
        takeStatus();
        HandOver(false, RemoteHandOverInterval);
    }
    if (StopRequested())
        SetPassEnd(TSearchEnd::Stopped, 0);
    else
        SetPassEnd(TSearchEnd::Complete, 0);
    HandOver(true);
    return true;
}

// Takes only the paths from the saved list and asks the server for the details of each, then adds
// the file through FileFound as a search would.
void TFileSearchThread::LoadList()
{
    ResetPassState();
    const QString listFile = std::exchange(FListFile, QString());
    ConnHandleScope conn(FConnRef);
    if (!conn.IsOpen()) {
        SetPassEnd(TSearchEnd::Failed, conn.OpenResult());
        return;
    }
    FHandle = conn.Handle();
    // FHandle borrows the handle that conn owns. Being declared after conn, this guard is
    // destroyed first, so FHandle is 0 again before conn goes, on each way out of the function.
    struct HandleReset
    {
        nwc::ConnHandle &Handle;
        ~HandleReset() { Handle = 0; }
    } handleReset{FHandle};
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        SetPassEnd(TSearchEnd::Failed, nwc::cc::InvalidPath);
        return;
    }
    SetCurrentDir({});
    FDirIndex = -1;
    TSearchEnd end = TSearchEnd::Complete;
    std::int32_t firstError = 0;
    while (!file.atEnd()) {
        if (StopRequested()) {
            end = TSearchEnd::Stopped;
            break;
        }
        const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        const QByteArray path = GetNetWarePath(line);
        nwc::EntryInfo info;
        const std::int32_t rc =
            path.isEmpty() ? std::int32_t(nwc::cc::InvalidPath)
                           : ReadEntryInfo(FHandle, path, info, nwc::SA_HIDDEN | nwc::SA_SYSTEM);
        if (rc != 0) {
            // A line that cannot be read leaves the list short whatever the user answers.
            end = TSearchEnd::Incomplete;
            if (firstError == 0)
                firstError = rc;
            const QString message =
                QStringLiteral("Error adding file") + QLatin1Char('\r') + GetNWErrorText(rc);
            // With no prompt installed the load stops at the first bad line. The answer is read
            // directly after Synchronize, which must therefore not return before the prompt has.
            bool abort = true;
            if (const TLoadErrorPrompt prompt = LoadErrorPrompt())
                Synchronize([&] { abort = prompt(message); });
            if (abort)
                break;
            continue;
        }
        const QByteArray dir = ExtractParentDir(path);
        // The comparison is by exact bytes. Neighbouring lines of one directory share the lookup;
        // a change of case only costs another AddDir, which returns the same index.
        if (dir != CurrentDir()) {
            SetCurrentDir(dir);
            FDirIndex = -1;
        }
        FileFound(info.name.isEmpty() ? LastComponent(path) : info.name, info);
        SetScanned(Scanned() + 1);
        HandOver(false);
    }
    SetPassEnd(end, firstError);
    HandOver(true);
}

} // namespace nw
