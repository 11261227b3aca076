#pragma once
// The deleted files of one server directory: an entry per file as the client's deleted-file
// scan describes it, the list that owns them, and the thread that reads them. The list takes
// its own lock: the scan appends while the main thread reads it for display.

#include "nw/RThreads.h"
#include "nwclient/Entries.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace filemgr::erased {

struct TErasedFileObject
{
    std::uint32_t Sequence = 0; // the scan's iteration handle: names the file to salvage and purge
    std::uint32_t VolumeNumber = 0;
    std::uint32_t DirectoryBase = 0;
    std::uint32_t DeletedDateTime = 0; // packed DOS date (high word) and time (low word)
    std::int32_t Size = 0;
    std::uint32_t CreationDateTime = 0;
    nwc::ObjectId OwnerId = 0;
    nwc::ObjectId DeletorId = 0;
    QString DeletorName; // empty until resolved; then the name, or the id in hexadecimal
    QByteArray Name;     // as the server stores it (OEM)
    QByteArray Type;     // after the last '.', without it; empty without a '.'
    bool Selected = false;
};

// An entry from a scan's record and out-parameters; nullopt for a record shorter than
// nwc::DeletedRecordSize.
std::optional<TErasedFileObject> ParseErasedRecord(const QByteArray &Record, std::uint32_t Sequence,
                                                   std::uint32_t Volume, std::uint32_t DirBase);
// The text after the last '.' of Name.
QByteArray ErasedFileType(const QByteArray &Name);

// The erased list. Every member takes the lock; a reader that needs several calls to agree
// holds Lock() around them. Entries are owned; pointers stay valid until the entry is removed
// or the list cleared.
class TFileCache
{
public:
    int Count() const;
    TErasedFileObject *At(int Index) const;
    void Append(TErasedFileObject Entry);
    void Remove(int Index);
    void Clear();
    int IndexOf(const TErasedFileObject *Entry) const;
    // Keys: 2 name, 3 size, 4 deleted date-time (unsigned: dates after 2043 follow those
    // before), 8 type, 9 deletor name; another key leaves the order. Descending inverts every
    // comparison.
    void SortBy(int Key, bool Ascending);
    std::unique_lock<std::recursive_mutex> Lock() const;

private:
    mutable std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TErasedFileObject>> FItems;
};

// Reads a directory's deleted files into the list, one run per Start.
class TErasedListThread : public nw::TRestartableThread
{
public:
    static constexpr std::int64_t UpdateInterval = 500; // ms

    explicit TErasedListThread(TFileCache &List);
    ~TErasedListThread() override;

    void Start(nwc::ConnRef ConnRef, const QByteArray &Path);
    // Run on the main thread, synchronously, at most every UpdateInterval during a scan.
    std::function<void(TErasedListThread &Sender)> OnUpdateList;

    // How the last run ended: 0 when the list is whole (the scan reached its end) or was
    // stopped, else the code that ended it early (an unopened handle, a directory that could
    // not be opened, a scan call that failed).
    nwc::Completion LastError() const;
    bool LastStopped() const;

protected:
    void DoExecute() override;

private:
    void ScanPass();
    TFileCache &FList;
    mutable std::mutex FStateLock;
    nwc::ConnRef FConnRef = 0;
    QByteArray FPath;
    nwc::Completion FLastError = 0;
    bool FLastStopped = false;
};

} // namespace filemgr::erased
