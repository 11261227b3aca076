#pragma once
// The process-wide directory-change notifier: file operations report what they changed, and
// every view registered for the changed directory hears of it. Listeners register and hear on
// the main thread only; a report made on another thread (a file job's worker) is queued for the
// main thread in order, with a copy of its Info, and the worker goes on at once. The main thread
// takes the queued reports in bundles of at most BundleSize, one bundle an event, so that a
// worker's burst never holds it for long; the changes of one directory that follow one another
// in a bundle reach each listener in one FilesChanged call. A worker reads what a listener would
// otherwise ask the server for on the main thread (a created entry's information) and hands it
// with its report, when anybody listens (Watched).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nw {

// What FileChanged reports.
constexpr std::uint8_t FN_Created = 0;     // created, copied or restored; Info none, or the
                                           // new entry's nwc::EntryInfo when the reporter
                                           // read it
constexpr std::uint8_t FN_Deleted = 1;     // deleted or moved away; Info none
constexpr std::uint8_t FN_InfoChanged = 2; // Info the new nwc::EntryInfo
constexpr std::uint8_t FN_DirRemoved = 3;  // a directory removed; Info none
constexpr std::uint8_t FN_Renamed = 4;     // Info the new name, zero-terminated (OEM)

// Whatever registers with the notifier; its registrations go with it.
class TFileNotifyListener
{
public:
    TFileNotifyListener() = default;
    virtual ~TFileNotifyListener();
    TFileNotifyListener(const TFileNotifyListener &) = delete;
    TFileNotifyListener &operator=(const TFileNotifyListener &) = delete;
};

// Bulk operations bracket their changes, so that a view updates once at the end.
class IFileListNotify : public virtual TFileNotifyListener
{
public:
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// One change as FileChanged reports it.
struct TFileChange
{
    std::uint8_t Action = 0;
    QByteArray FileName;
    const void *Info = nullptr;
};

class IFileChangeNotify : public virtual TFileNotifyListener
{
public:
    // FileName the changed entry's volume path (OEM); Info as the action says.
    virtual void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info) = 0;
    // Changes of one directory that a worker reported one after another and that reach the
    // main thread together, in the order made. Each in turn to FileChanged unless overridden
    // (a list takes them as one bulk change); a change that raises goes to the library's
    // exception display, and the next is taken.
    virtual void FilesChanged(const std::vector<TFileChange> &Changes);
};

// A registration: a directory, upper-cased as registered (empty: every directory), and the
// registered object, which the notifier does not own.
struct TNFItem
{
    QByteArray Path;
    TFileNotifyListener *Control = nullptr;
    std::uint64_t Serial = 0;  // tells a registration from a later one of the same control
    bool HearsChanges = false; // the control is an IFileChangeNotify
};

class TFileNotificator
{
public:
    TFileNotificator() = default;
    TFileNotificator(const TFileNotificator &) = delete;
    TFileNotificator &operator=(const TFileNotificator &) = delete;

    // Registers Control for Dir, once per directory. Views register a directory without a
    // trailing '\', a volume root as "VOL:".
    void AddListener(const QByteArray &Dir, TFileNotifyListener *Control);
    // Every registration of Control.
    void RemoveListener(TFileNotifyListener *Control);

    // To the listeners of Dir (a trailing '\' is dropped) and of every directory. Each
    // listener's exception goes to the library's exception display and the next is called;
    // listeners may register and unregister meanwhile, and those removed are not called.
    void BeginUpdate(const QByteArray &Dir);
    void EndUpdate(const QByteArray &Dir);
    // To the listeners of the directory of FileName (up to its last '\' or ':').
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info);

    // Any thread: whether a listener of changes hears of a change of FileName (registered
    // for its directory or for every directory) at this moment.
    bool Watched(const QByteArray &FileName) const;

    const QList<TNFItem> &Items() const { return FItems; } // main thread

    // Reports taken from the queue by the main thread in one event at most.
    static constexpr std::size_t BundleSize = 1000;
    // Main thread: hands on every queued report now (a test's or a closing window's).
    void DeliverQueued();

private:
    // A worker's report as queued: a bracket's begin or end of Key, or a change.
    struct TReport
    {
        enum class TKind : std::uint8_t { Begin, End, Change } Kind = TKind::Change;
        QByteArray Key; // the directory's, as registrations name it
        std::uint8_t Action = 0;
        QByteArray FileName;
        std::shared_ptr<const void> Copy; // what Info pointed to, copied; Info points into it
        const void *Info = nullptr;
    };
    template <typename Interface, typename Call> void Notify(const QByteArray &Key, Call call);
    bool Registered(std::uint64_t Serial) const;
    // Any thread but the main one: queues the report, and a delivery when none is on its way.
    void Queue(TReport Report);
    // Main thread: one bundle of the queue.
    void DeliverBundle();
    void Deliver(std::vector<TReport> &Reports);

    // Written on the main thread under FLock; read there without it, elsewhere with it.
    QList<TNFItem> FItems;
    mutable std::mutex FLock;
    std::uint64_t FLastSerial = 0;
    // The workers' reports not yet handed on, oldest first, and whether a delivery is on its
    // way to the main thread; both guarded by FQueueLock.
    std::mutex FQueueLock;
    std::vector<TReport> FQueue;
    std::size_t FQueueHead = 0; // reports before it are handed on already
    bool FDeliveryPosted = false;
};

// The one notifier of the process; it lives until the process ends.
TFileNotificator &FileNotificator();

} // namespace nw
