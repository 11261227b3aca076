#pragma once
// The process-wide directory-change notifier: file operations report what they changed, and
// every view registered for the changed directory hears of it. Listeners register and hear on
// the main thread only; a report made on another thread (a file job's worker) is handed to the
// main thread in order, with a copy of its Info, and the worker goes on at once. A worker
// reads what a listener would otherwise ask the server for on the main thread (a created
// entry's information) and hands it with its report, when anybody listens (Watched).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>
#include <mutex>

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

class IFileChangeNotify : public virtual TFileNotifyListener
{
public:
    // FileName the changed entry's volume path (OEM); Info as the action says.
    virtual void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info) = 0;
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

private:
    template <typename Interface, typename Call> void Notify(const QByteArray &Key, Call call);
    bool Registered(std::uint64_t Serial) const;

    // Written on the main thread under FLock; read there without it, elsewhere with it.
    QList<TNFItem> FItems;
    mutable std::mutex FLock;
    std::uint64_t FLastSerial = 0;
};

// The one notifier of the process; it lives until the process ends.
TFileNotificator &FileNotificator();

} // namespace nw
