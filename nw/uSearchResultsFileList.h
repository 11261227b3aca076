#pragma once
// File search and directory statistics: the found-file cache, the tests a file must pass, the
// content search, and the worker threads that walk a server's directory tree (or hand the work
// to the agent when its options allow it).
//
// Threads: the threads' public members are called on the main thread; their passes run on the
// worker; OnProgress and OnTerminate run on the main thread while the worker waits. The
// found-file cache takes its own lock, so the page may read it while a search appends.

#include "nw/RThreads.h"
#include "nw/rpDirstats.h"
#include "nw/uSearchCtrl.h"
#include "nwclient/Entries.h"
#include "nwclient/WorkstationFiles.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayList>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace nw {

namespace found {

// One found file. Dates are packed DOS date-times (date in the high word; a time word 0x0C5E
// is stored as 0); LastAccess holds its date in the high word.
struct TFileObject
{
    QByteArray Name;      // as the server gives it (OEM)
    QByteArray Extension; // after the last '.'
    std::uint32_t Modified = 0;
    std::uint32_t Created = 0;
    std::uint32_t Archived = 0;
    std::uint32_t LastAccess = 0;
    std::uint32_t Size = 0;
    std::uint32_t Attributes = 0;
    std::uint32_t Spare = 0;
    int DirIndex = -1;     // into Dirs()
    bool Selected = false; // the view's selection kept through a sort (main thread)
};

// Name, extension, dates, size and attributes of Obj from an entry's information; the
// directory and the selection stay.
void FillFromEntryInfo(TFileObject &Obj, const QByteArray &Name, const nwc::EntryInfo &Info);

// The found files and the directories they lie in. Every member takes the cache's lock; a
// reader that needs several calls to agree holds Lock() around them.
class TFileCache
{
public:
    int Count() const;
    TFileObject At(int Index) const;
    void Append(const TFileObject &Obj);
    // Replaces or removes the entry at Index (0..Count()-1).
    void Set(int Index, const TFileObject &Obj);
    void RemoveAt(int Index);
    // The entry in directory Dir named Name, both without regard to case; -1 when none.
    int IndexOf(const QByteArray &Dir, const QByteArray &Name) const;
    // The directory's index, the directory appended when it is not there yet. Indexes stay.
    int AddDir(const QByteArray &Dir);
    // -1 when the directory is not there.
    int IndexOfDir(const QByteArray &Dir) const;
    QByteArray Dir(int Index) const;
    int DirCount() const;
    // The directory of a found file followed by a backslash and its name.
    QByteArray PathOf(int Index) const;
    void Clear();
    // Drops the files from index Count on and the directories from DirCount on, as they were
    // before a search that failed half-way.
    void Truncate(int Count, int DirCount);
    // Keys: 1 directory, 2 name, 8 extension (without regard to case), 3 size, 4 modified,
    // 5 created, 6 archived, 7 last access; another key leaves the order. No tie-break.
    void SortBy(int Key, bool Ascending);
    std::unique_lock<std::recursive_mutex> Lock() const;

private:
    mutable std::recursive_mutex FLock;
    QList<TFileObject> FItems;
    QByteArrayList FDirs;
    QHash<QByteArray, int> FDirIndex;
};

} // namespace found

// How a directory search asks for the full name of an object id: the name, or nullopt when
// the lookup failed (which fails the identifier test). An id that names no object answers an
// empty name.
using TIdNameLookup = std::function<std::optional<QByteArray>(nwc::ObjectId Id)>;

// Tests 1 to 6 of a file against the control, in their order, the first failing one ending
// it: attributes, size, date, identifier, include masks (only with two or more; one mask is
// the scan's pattern), exclude masks. The content test is the caller's.
bool PassesCriteria(const nwc::EntryInfo &Info, const QByteArray &Name, const TSearchCtrl &Ctrl,
                    const TIdNameLookup &FullName);

// The search of a text in a file's contents, block by block, with a skip table.
class TContentSearcher
{
public:
    static constexpr qsizetype BlockSize = 32768;
    static constexpr qsizetype MaxTextLength = 255;

    // Text is cut to MaxTextLength bytes; without CaseSensitive bytes compare upper-cased as
    // the OEM code page has them.
    TContentSearcher(const QByteArray &Text, bool CaseSensitive);
    bool IsEmpty() const;
    // Whether the text lies in Block.
    bool Contains(const QByteArray &Block) const;

    enum class TResult { Found, NotFound, Stopped, Failed };
    // Read fills Block with up to Max bytes from Offset (fewer at the end of the file); false
    // for a failed read. Every block is searched, the last short one included; after a full
    // block the next read starts the text's length plus one byte back, so that a text across
    // two blocks is found. A file of size 0 never holds the text. Progress gets the position
    // reached. Block is the size of a read (at least MaxTextLength + 1).
    using TReader = std::function<bool(std::int64_t Offset, qsizetype Max, QByteArray &Block)>;
    TResult Search(std::int64_t Size, const TReader &Read, const std::atomic<bool> &Stop,
                   const std::function<void(std::int64_t Position)> &Progress = {},
                   qsizetype Block = BlockSize) const;

private:
    QByteArray FText;
    bool FCaseSensitive = false;
    std::array<qsizetype, 256> FSkip{};
    std::array<uchar, 256> FUpper{}; // byte to the byte it compares as
};

// How a pass ended. A pass that could not read part of the tree says so: its results are
// never passed off as the whole.
enum class TSearchEnd { Complete, Stopped, Incomplete, Failed };

class TCustomSearchThread : public TRestartableThread
{
public:
    static constexpr std::int64_t HandOverInterval = 250;       // ms
    static constexpr std::int64_t RemoteHandOverInterval = 300; // ms
    // Files read in a directory from which their access dates are checked by one more scan of
    // the directory rather than one lookup each.
    static constexpr qsizetype RescanForDatesFrom = 8;
    // What the walk asks of a file's contents at a time: most files in one request.
    static constexpr qsizetype ReadBlockSize = 256 * 1024;
    // Files of a directory whose contents are tested opened in one request at most.
    static constexpr qsizetype ContentPageFiles = 32;

    TCustomSearchThread();
    ~TCustomSearchThread() override;

    // Raised on the main thread at most every HandOverInterval, and after a pass.
    std::function<void(TCustomSearchThread &Sender)> OnProgress;

    // Read by the pages on the main thread (during OnProgress, or when the thread is idle).
    QByteArray CurrentDir() const;
    QByteArray CurrentFile() const;
    int Scanned() const { return FScanned.load(); }
    int Progress() const { return FProgress.load(); }
    int Depth() const { return FDepth.load(); }
    bool NamesOnly() const { return FNamesOnly; }
    const TSearchCtrl &Ctrl() const { return FCtrl; }

    // How the last pass ended, and what kept it from being whole: the first failure's code and
    // the directories that could not be read (volume paths).
    TSearchEnd LastEnd() const;
    std::int32_t LastError() const;
    QByteArrayList SkippedDirs() const;
    // The files whose contents could not be read (volume paths); each leaves the pass
    // Incomplete, with its code as the first failure's where none came before.
    QByteArrayList UnreadFiles() const;
    // The agent did the last pass's work.
    bool UsedAgent() const;

protected:
    virtual void DirEntered(const QByteArray &Name);
    virtual void DirLeft(const QByteArray &Name);
    virtual void FileFound(const QByteArray &Name, const nwc::EntryInfo &Info) = 0;

    // The local pass: the tree walk (or the one directory) through the client.
    void DoExecute() override;
    void LocalPass();
    // OnProgress on the main thread when the interval has passed since the last one (always
    // with Force).
    void HandOver(bool Force, std::int64_t Interval = HandOverInterval);
    // For the derived threads' roads.
    void SetCurrentDir(const QByteArray &Dir);
    void SetCurrentFile(const QByteArray &File);
    void SetScanned(int Value) { FScanned.store(Value); }
    void SetProgress(int Value) { FProgress.store(Value); }
    void SetPassEnd(TSearchEnd End, std::int32_t Error);
    void AddSkippedDir(const QByteArray &Dir, std::int32_t Error);
    void FileUnread(const QByteArray &Path, std::int32_t Error);
    void SetUsedAgent(bool Used);
    void ResetPassState();

    nwc::ConnRef FConnRef = 0;
    nwc::ConnHandle FHandle = 0;
    TSearchCtrl FCtrl;
    bool FNamesOnly = false;
    // The current directory's index in a found-file cache, -1 until looked up.
    int FDirIndex = -1;

private:
    void TreeWalk(const QByteArray &Dir);
    void WalkSubdirs(const QByteArray &Dir);
    void DirectorySearch(const QByteArray &Dir);
    // Puts back the last-access dates of the files of a directory whose contents were read
    // (Read: name and date before the reading) where the reading may have moved them.
    void PutBackAccessDates(nwc::DirHandle DirHandle, std::uint8_t NameSpace,
                            const QByteArray &Pattern, QHash<QByteArray, std::uint16_t> &Read);
    // A file of the directory whose contents decide whether it is found, as listed.
    struct TContentCandidate
    {
        QByteArray Name;
        nwc::EntryInfo Info;
    };
    // The content test of a page of files of the handle's directory (Dir), opened in one
    // request and read one after another: each match is found, in the page's order, and each
    // file that could not be opened or read is unread; a file the user may not read, or one
    // gone since the listing, is no match and no failure. A stop leaves the rest untested.
    void TestContents(const TContentSearcher &Searcher, nwc::DirHandle DirHandle,
                      std::uint8_t NameSpace, const QByteArray &Dir,
                      const QList<TContentCandidate> &Page);
    // Whether the file open on File, its size as listed, holds the text; the handle is closed
    // however it ends. Unread gets the code of a read that failed (Success otherwise).
    bool ReadOpenFile(const TContentSearcher &Searcher, nwc::WsFileHandle File,
                      const QByteArray &Name, std::uint32_t ListedSize, nwc::Completion &Unread);

    mutable std::mutex FStateLock;
    QByteArray FCurrentDir, FCurrentFile;
    std::atomic<int> FScanned{0}, FProgress{0}, FDepth{0};
    std::int64_t FLastHandOver = 0;
    TSearchEnd FLastEnd = TSearchEnd::Complete;
    std::int32_t FLastError = 0;
    QByteArrayList FSkippedDirs, FUnreadFiles;
    bool FUsedAgent = false;
};

class TFileSearchThread : public TCustomSearchThread
{
public:
    // Cache is not owned and outlives the thread.
    explicit TFileSearchThread(found::TFileCache &Cache);
    ~TFileSearchThread() override;

    // Copies Ctrl (lists included) and ConnRef, and starts a pass: the agent's search when the
    // "File searching" option is on and the server runs the agent, else the local pass. An
    // agent that fails half-way hands over to the local pass, which starts again from an empty
    // cache.
    void StartSearch(nwc::ConnRef ConnRef, const TSearchCtrl &Ctrl);
    // Loads a saved results list: one file path per line (drive or UNC form).
    void LoadResults(nwc::ConnRef ConnRef, const QString &ListFile);

    // What a line of a results list that fails asks on the main thread: true to abort loading,
    // false to ignore the line. Without one, loading stops at the first failing line.
    using TLoadErrorPrompt = std::function<bool(const QString &Message)>;
    static TLoadErrorPrompt SetLoadErrorPrompt(TLoadErrorPrompt Prompt);

protected:
    void DoExecute() override;
    void FileFound(const QByteArray &Name, const nwc::EntryInfo &Info) override;

private:
    // True when the agent's search ended (whole or stopped); false when it could not be
    // opened or failed half-way, and the walk is to do the search.
    bool RemoteSearch();
    void LoadList();
    void AddFound(const QByteArray &Name, const nwc::EntryInfo &Info, int DirIndex);

    found::TFileCache &FCache;
    QString FListFile;
    // What the next pass is to do, set on the main thread.
    std::mutex FArgsLock;
    nwc::ConnRef FNextConnRef = 0;
    TSearchCtrl FNextCtrl;
    QString FNextListFile;
};

class TFileStatsThread : public TCustomSearchThread
{
public:
    TFileStatsThread();
    ~TFileStatsThread() override;

    // Clears the results and starts a pass over Path: the agent's statistics when the
    // "Directory statistics" option is on and the agent opens them, else the local pass. An
    // agent that fails half-way hands over to the local pass, which starts again from nothing.
    void StartScan(nwc::ConnRef ConnRef, const QByteArray &Path, bool IncludeSubdirs);

    // Owner rows are named by the owners' names once the pass is over (" UNOWNED" for ids
    // that name no object, merged into one row); subdirectory rows by the directories' names.
    TStatResultList &OwnerStats() { return FOwnerStats; }
    TStatResultList &SubdirStats() { return FSubdirStats; }
    std::int32_t FileCount() const { return FFileCount.load(); }
    std::int32_t CompressedCount() const { return FCompressedCount.load(); }
    double TotalDataSize() const { return FTotalDataSize.load(); }
    double TotalSpace() const { return FTotalSpace.load(); }

protected:
    void DoExecute() override;
    void DirEntered(const QByteArray &Name) override;
    void DirLeft(const QByteArray &Name) override;
    void FileFound(const QByteArray &Name, const nwc::EntryInfo &Info) override;

private:
    bool RemoteStats();
    void ResolveOwnerNames();
    void ClearResults();

    TStatResultList FOwnerStats, FSubdirStats;
    std::atomic<std::int32_t> FFileCount{0}, FCompressedCount{0};
    std::atomic<double> FTotalDataSize{0}, FTotalSpace{0};
    struct TSnapshot
    {
        std::int32_t FileCount = 0;
        double DataSize = 0, Space = 0;
    } FSnapshot;
};

} // namespace nw
