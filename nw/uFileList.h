#pragma once
// The file list cache of a directory view, its entries and their icons, and the two threads that
// fill it: the listing thread (agent listing or client scan) and the icon retriever.
// Threads: the cache is shared by the listing thread, the icon thread and the main thread, every
// access through Lock/Unlock (or the members that take it); the icon table may be read and
// changed from any thread; the threads are created, started and freed on the main thread.

#include "nw/RThreads.h"
#include "nwclient/Entries.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace nw {

// One entry of a listed directory.
class TFileObject
{
public:
    QByteArray Name;              // as the server gives it (OEM code page)
    std::uint32_t Modified = 0;   // DOS date-time: date in the high word, time in the low
    std::uint32_t Created = 0;    // DOS date-time
    std::uint32_t Archived = 0;   // DOS date-time
    std::uint32_t LastAccess = 0; // the date in the high word, low word 0
    std::uint32_t Size = 0;       // data stream size in bytes
    std::uint32_t Attributes = 0; // the attribute word
    bool IsDirectory = false;     // a subdirectory
    std::int32_t ImageIndex = -1; // index of the icon store; -1: not looked up yet
    QString TypeName;             // the extension without the dot, or the folder's type name
    bool Selected = false;        // the view's, to keep the selection across sorts
    bool IconPending = false;     // waits for its real icon; set by the view
    // The cache's: where the entry stood when it last counted, in the slot the cache reads; the
    // other takes the rows of an order being worked out, so that taking it renumbers nothing.
    std::int32_t RowHints[2] = {-1, -1};
    bool Withdrawn = false; // the cache's: gone, its row kept until Purge frees it
};

class TFileCache;

// The entries of a cache in a new order, worked out without holding the cache's lock for long:
// Items the entries in their new order, OldRows the row each had before. Valid only while the
// cache's Changes() is still Changes; the entries are never read once it is made.
struct TSortedOrder
{
    std::vector<TFileObject *> Items;
    std::vector<int> OldRows;
    std::uint64_t Changes = 0;
    bool Whole = false; // false: the cache changed while it was read, or Cancel was set
    // Set by TFileCache::NumberAhead: the entries carry their rows in this order already.
    std::uint64_t Numbered = 0;
};

// The order TFileCache::SortBy gives (for a key it does not sort by, the order as it is), read from
// the cache a slice at a time under its lock and sorted without it; any thread. Cancel, when given,
// is looked at between slices.
TSortedOrder SortedOrder(TFileCache &Cache, std::uint8_t Key, bool Ascending,
                         const std::atomic<bool> *Cancel = nullptr);

// The entries of the listed directory, in the order appended or last sorted. Owns them.
class TFileCache
{
public:
    TFileCache() = default;
    ~TFileCache();
    TFileCache(const TFileCache &) = delete;
    TFileCache &operator=(const TFileCache &) = delete;

    // A thread that finds the lock held is counted while it waits, so that a thread walking
    // the cache a slice at a time lets it in between two slices (YieldToWaiters).
    void Lock()
    {
        if (!FLock.try_lock()) {
            FWaiting.fetch_add(1, std::memory_order_relaxed);
            FLock.lock();
            FWaiting.fetch_sub(1, std::memory_order_relaxed);
        }
        if (FDepth++ == 0)
            FOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Unlock()
    {
        if (--FDepth == 0)
            FOwner.store(std::thread::id(), std::memory_order_relaxed);
        FLock.unlock();
    }
    // Between two slices of a long walk, the lock not held: a thread that waits for the lock
    // takes it first and has a moment to use it. A mutex lets the thread that lets it go take it
    // again at once, and a walk of a million entries would keep the main thread (which draws
    // the rows under the lock, a row at a time) out for the whole walk.
    void YieldToWaiters();

    // The members below take the lock themselves.
    void Clear();
    // Empties the cache as Clear does, but hands its entries to the caller to free, so that a
    // large list's entries may be freed off the main thread.
    QList<TFileObject *> TakeAll();
    void DeleteEntry(int Index);
    // Takes the entry out of the name index at once and marks it to go, its row kept; Purge
    // frees the marked entries in one pass, the others keeping their order. Many entries go
    // that way at the cost of one walk, not one move of the rows after each.
    void Withdraw(int Index);
    void Purge();
    // Directories before files, then by Key: 2 name, 3 size, 4 modified, 5 created, 8 type
    // name; descending inverts the whole order, files then coming first. Ties of 3, 4 and 8 go
    // by name ascending in either direction; other ties keep their order. Other keys leave
    // the order as it is.
    void SortBy(std::uint8_t Key, bool Ascending);

    // The caller holds the lock.
    int Count() const { return int(FItems.size()); }
    TFileObject *Items(int Index) const { return FItems.at(Index); }
    // Takes ownership.
    void Add(TFileObject *Obj);
    // As Add, for an entry a change notice reports while a listing may run.
    void AddNoticed(TFileObject *Obj);
    // As Add, for an entry a listing found; but when a change notice put an entry of that name
    // (without regard to case) in since the cache was emptied, that one stands and Obj is freed:
    // false then.
    bool AddListed(TFileObject *Obj);
    // Entries withdrawn and not yet purged.
    int WithdrawnCount() const { return FWithdrawn; }
    // Moves on whenever entries are reordered or freed, so that a row read earlier can be
    // checked to hold the same entry still.
    std::uint64_t Generation() const { return FGeneration; }
    // Moves on with every change a sort depends on: entries added, freed, reordered or
    // renamed, and the keys of an entry changed (the caller says so by Touch).
    std::uint64_t Changes() const { return FChanges; }
    void Touch() { ++FChanges; }

    // The row of the first entry of that name, compared without regard to case (letters above
    // 127 by the code page); an entry of exactly that name is preferred. -1 when none. Found
    // through an index of the names, not by a walk of the entries.
    int IndexOfName(const QByteArray &Name) const;
    // The row of Obj; -1 when the cache does not hold it. Near the number of rows freed since
    // the rows were last counted, not a walk of the entries.
    int IndexOf(const TFileObject *Obj) const;
    // Gives Obj a new name and files it under it.
    void Rename(TFileObject *Obj, const QByteArray &Name);
    // Puts the entries in Order's order, when the cache has not changed since it was made.
    // False, and nothing changed, otherwise.
    bool Reorder(const TSortedOrder &Order);
    // Any thread, the lock not held: gives each entry its row in Order ahead of Reorder, a
    // slice at a time under the lock, so that Reorder need not walk the entries. Nothing, and
    // Order left as it was, when the cache changes meanwhile or Cancel is set.
    void NumberAhead(TSortedOrder &Order, const std::atomic<bool> *Cancel = nullptr);
    // What the files' sizes add up to (directories and withdrawn entries left out), kept as
    // entries come and go; an entry's size changed in place is told by AdjustSizes.
    double SizeTotal() const { return FSizeTotal; }
    void AdjustSizes(double Delta) { FSizeTotal += Delta; }

private:
    // The name index: open addressing over the entries, keyed by the name with its letters in
    // one case.
    static std::uint32_t NameKey(const QByteArray &Name);
    void IndexInsert(TFileObject *Obj);
    void IndexRemove(const TFileObject *Obj);
    void IndexGrow();
    void Renumber();

    std::recursive_mutex FLock; // guards every member below; the view sorts holding it
    std::atomic<int> FWaiting{0};
    std::atomic<std::thread::id> FOwner{};
    int FDepth = 0; // the owner's holds
    QList<TFileObject *> FItems;
    std::uint64_t FGeneration = 0;
    std::uint64_t FChanges = 0;
    // Slots of the name index: an entry, null for a free slot, or the tombstone of one freed.
    std::vector<TFileObject *> FSlots;
    std::vector<std::uint32_t> FSlotKeys; // the name key of each slot's entry
    std::size_t FSlotsUsed = 0;           // entries and tombstones
    // Rows freed since the last count: an entry's row is at most this far before its hint.
    int FRowsFreed = 0;
    int FWithdrawn = 0;
    int FHintSlot = 0;                // the entries' RowHints slot that counts
    std::uint64_t FSpareNumbered = 0; // the order the other slot was last filled for; 0 none
    std::uint64_t FLastNumbering = 0;
    double FSizeTotal = 0;
    bool FNoticed = false; // AddNoticed since the cache was emptied
};

// Holds a cache's lock for the life of the object.
class TFileCacheLock
{
public:
    explicit TFileCacheLock(TFileCache &Cache) : FCache(Cache) { FCache.Lock(); }
    ~TFileCacheLock() { FCache.Unlock(); }
    TFileCacheLock(const TFileCacheLock &) = delete;
    TFileCacheLock &operator=(const TFileCacheLock &) = delete;

private:
    TFileCache &FCache;
};

// --- Names without regard to case -----------------------------------------------------------

// Whether every byte of an OEM name is ASCII.
bool IsAsciiName(const QByteArray &Text);
// An ASCII letter in capitals; any other byte as it is.
uchar AsciiUpper(char c);

// --- Entries and the client's record --------------------------------------------------------

// A time word that no clock shows (1:34:60): such entries carry their date alone.
constexpr std::uint16_t NoTimeWord = 0x0C5E;

// The caller sets IsDirectory first: a directory gets the folder's icon and type name, a file
// the icon -1 and its extension (converted from OEM) as its type name.
void EntryInfoToFileObject(TFileObject &Obj, const nwc::EntryInfo &Info);
// Into an emptied record: attributes, name, size, the three date-times, the last access date.
void FileObjectToEntryInfo(const TFileObject &Obj, nwc::EntryInfo &Info);
// The text after the last '.'; empty without one.
QByteArray ExtractExtNoDot(const QByteArray &FileName);
QString ExtractExtNoDot(const QString &FileName);

// --- Icons ----------------------------------------------------------------------------------

// The workstation's file icons as indexes of one image list, which a program's widgets keep
// (nw/widgets/FileIcons.h); the library holds only the indexes. Each member may be called from
// any thread and may be empty.
struct TShellIcons
{
    // The icon of a file by its name and kind (a local file of its own icon by itself);
    // -1 when there is none.
    std::function<int(const QString &Path)> FileIcon;
    // The folder's icon; its type name into TypeName.
    std::function<int(QString &TypeName)> FolderIcon;
    // Upper-case extensions with their '.' that the workstation knows a type of.
    std::function<QStringList()> Extensions;
};
// Installs the lookup and builds the icon table from it anew; answers the lookup it replaces.
TShellIcons SetShellIconLookup(TShellIcons Shell);

int FolderIcon();
QString FolderTypeName();
// The icon of a file of no known type, and of programs while their own icons are not shown.
int DefaultIcon();
int ExeIcon();
// Extension ('.' and upper case) to icon index, -1 while not looked up; a copy.
QMap<QString, int> ExtensionIcons();

// The icon of the file Path whose extension is TypeName. Quick answers from the table alone,
// without asking the shell or changing the table.
int GetIconIndex(const QString &Path, const QString &TypeName, bool Quick);

// --- Threads --------------------------------------------------------------------------------

// How the last listing pass ended: the whole directory, a stop, or a failure (the pass keeps
// what it found before; LastError says why).
enum class TListingEnd { Complete, Stopped, Failed };

// Lists one directory into a cache: through the agent when RP_DirScan is on and its listing
// opens, through the client's scan otherwise. Raises OnUpdate on the main thread as soon as the
// cache holds its first entries, then while it grows at most every 250 ms by TickCount.
class TFileListThread : public TRestartableThread
{
public:
    // Every 250 ms at most while a pass runs.
    static constexpr std::int64_t UpdateInterval = 250;
    // The agent's status is polled this often until the first entries are handed over, so that
    // a large directory shows its first rows at once, and again after any poll that shows more
    // found, so that the end of a listing is seen soon after the agent reaches it; while the
    // agent shows nothing new, twice as far apart at each poll, up to PollIntervalAfterFirst.
    // Hand-overs to the view stay UpdateInterval apart.
    static constexpr std::int64_t FirstPollInterval = 5;
    static constexpr std::int64_t PollIntervalAfterFirst = 50;
    // Fetches that bring nothing while the agent is done yet owes entries, before the listing
    // counts as failed.
    static constexpr int MaxIdleFetchesWhenDone = 3;

    explicit TFileListThread(TFileCache &Cache);
    ~TFileListThread() override;

    // Main thread, the cache emptied by the caller. Directory a volume path, Mask the client
    // scan's pattern (both OEM). True when a pass was asked for (a short one may be over
    // by the time this returns).
    bool Start(nwc::ConnRef ConnRef, const QByteArray &Directory, bool ScanDirs,
               const QByteArray &Mask);

    // Set while the thread is idle; called on the main thread with this thread.
    std::function<void(TFileListThread &)> OnUpdate;

    // The directory of the last Start, which the pass lists.
    QByteArray Directory() const;

    // Valid from OnTerminate on, until the next Start. LastError: the client's or the agent's
    // code of a failure; 0 when the agent ended owing entries or asked a question.
    TListingEnd LastEnd() const { return FLastEnd.load(); }
    std::int32_t LastError() const { return FLastError.load(); }

protected:
    void DoExecute() override;

private:
    struct TPass;
    bool ListByAgent(TPass &Pass);
    void ListByClient(TPass &Pass);
    void Scan(TPass &Pass, nwc::ConnHandle Handle, const QByteArray &Pattern,
              std::uint16_t SearchAttrs);
    bool UpdateDue(const TPass &Pass) const;
    void UpdateIfDue(TPass &Pass);
    void Finish(TListingEnd End, std::int32_t Error);

    TFileCache &FCache;
    mutable std::mutex FArgsLock; // guards the arguments of Start
    nwc::ConnRef FConnRef = 0;
    QByteArray FDirectory;
    QByteArray FMask;
    bool FScanDirs = false;
    std::atomic<TListingEnd> FLastEnd{TListingEnd::Complete};
    std::atomic<std::int32_t> FLastError{0};
};

// Works out a new order of a cache's entries off the main thread (SortedOrder) and hands it to
// OnSorted on the main thread, which applies it. A new Start stops the pass that runs: only the
// newest order is handed over.
class TFileSortThread : public TRestartableThread
{
public:
    explicit TFileSortThread(TFileCache &Cache);
    ~TFileSortThread() override;

    // Main thread. Ticket comes back with the order, so that the owner can tell an order it
    // still wants from one asked for before the list changed.
    void Start(std::uint8_t Key, bool Ascending, std::uint64_t Ticket);

    // Called on the main thread with the order and its ticket; not for a stopped pass.
    std::function<void(const TSortedOrder &Order, std::uint64_t Ticket)> OnSorted;

protected:
    void DoExecute() override;

private:
    TFileCache &FCache;
    std::mutex FArgsLock; // guards the arguments of Start
    std::uint8_t FKey = 0;
    bool FAscending = true;
    std::uint64_t FTicket = 0;
};

// Called on the receiver's thread with the new icon index and the entry's row.
using TIconReadyHandler = std::function<void(int Image, int Row)>;

// Looks up the real icons of the cache's pending entries at the lowest priority and hands
// each to the receiver as a queued call; none arrives once the receiver is gone.
class TIconRetriever : public TRestartableThread
{
public:
    TIconRetriever(QObject *View, TFileCache &Cache, TIconReadyHandler OnIconReady);
    ~TIconRetriever() override;

    // Directory a UNC path ('\' added when missing). A pass already running begins again from
    // the first entry. True when a pass was asked for.
    bool Start(const QString &Directory);

protected:
    void DoExecute() override;

private:
    // False when the pass is to end; Restart set when it is to begin again.
    bool Sweep(bool &Restart);
    // The icon of the entry picked at row i, stored when the row still holds it; false when
    // the sweep is to stop there (Restart set when it is to begin again).
    bool Picked(int i, const TFileObject *obj, std::uint64_t generation, const QByteArray &name,
                const QString &typeName, int image, const QString &directory, bool &Restart);
    bool Ending() const;

    TFileCache &FCache;
    QPointer<QObject> FView;
    TIconReadyHandler FOnIconReady;
    std::mutex FDirLock; // guards FDirectory
    QString FDirectory;
    std::atomic<bool> FRestartRequested{false};
};

} // namespace nw
