#include "filemgr/uErasedFileList.h"

#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCollator>
#include <QtCore/QtEndian>
#include <algorithm>

namespace filemgr::erased {
namespace {

std::uint32_t U32At(const QByteArray &Record, qsizetype Offset)
{
    return qFromLittleEndian<std::uint32_t>(Record.constData() + Offset);
}

// Each entry's text key, made once per sort: converting and folding inside the comparison
// would do it again for every pair.
struct TTextKey
{
    QCollatorSortKey Key;
    std::unique_ptr<TErasedFileObject> Obj;
};

QString TextOf(const TErasedFileObject &Obj, int Key)
{
    switch (Key) {
    case 2:
        return nw::OemToAnsiStr(Obj.Name);
    case 8:
        return nw::OemToAnsiStr(Obj.Type);
    default:
        return Obj.DeletorName;
    }
}

template <typename T> int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QByteArray ErasedFileType(const QByteArray &Name)
{
    const qsizetype dot = Name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : Name.mid(dot + 1);
}

std::optional<TErasedFileObject> ParseErasedRecord(const QByteArray &Record, std::uint32_t Sequence,
                                                   std::uint32_t Volume, std::uint32_t DirBase)
{
    if (Record.size() < nwc::DeletedRecordSize)
        return std::nullopt;
    TErasedFileObject obj;
    obj.Sequence = Sequence;
    obj.VolumeNumber = Volume;
    obj.DirectoryBase = DirBase;
    // A length byte of 255 still ends before the creation date-time: the name never runs into
    // the fields after it.
    const int nameLength = quint8(Record.at(nwc::DR_NameLength));
    obj.Name = Record.mid(nwc::DR_Name, nameLength);
    obj.Type = ErasedFileType(obj.Name);
    obj.CreationDateTime = U32At(Record, nwc::DR_CreationDateTime);
    obj.OwnerId = U32At(Record, nwc::DR_OwnerId);
    obj.Size = std::int32_t(U32At(Record, nwc::DR_Size));
    obj.DeletedDateTime = U32At(Record, nwc::DR_DeletedDateTime);
    obj.DeletorId = U32At(Record, nwc::DR_DeletorId);
    return obj;
}

// --- TFileCache -----------------------------------------------------------------------------

int TFileCache::Count() const
{
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

TErasedFileObject *TFileCache::At(int Index) const
{
    std::lock_guard lock(FLock);
    return Index >= 0 && Index < int(FItems.size()) ? FItems[std::size_t(Index)].get() : nullptr;
}

void TFileCache::Append(TErasedFileObject Entry)
{
    auto obj = std::make_unique<TErasedFileObject>(std::move(Entry));
    std::lock_guard lock(FLock);
    FItems.push_back(std::move(obj));
}

void TFileCache::Remove(int Index)
{
    std::lock_guard lock(FLock);
    if (Index >= 0 && Index < int(FItems.size()))
        FItems.erase(FItems.begin() + Index);
}

void TFileCache::Clear()
{
    std::lock_guard lock(FLock);
    FItems.clear();
}

int TFileCache::IndexOf(const TErasedFileObject *Entry) const
{
    std::lock_guard lock(FLock);
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == Entry)
            return int(i);
    }
    return -1;
}

std::unique_lock<std::recursive_mutex> TFileCache::Lock() const
{
    return std::unique_lock(FLock);
}

void TFileCache::SortBy(int Key, bool Ascending)
{
    std::lock_guard lock(FLock);
    // A stable sort: entries that compare equal keep the order they had, in either direction.
    const auto order = [Ascending](int r) { return Ascending ? r < 0 : r > 0; };
    switch (Key) {
    case 3:
        std::stable_sort(FItems.begin(), FItems.end(), [&](const auto &a, const auto &b) {
            return order(Compare(a->Size, b->Size));
        });
        return;
    case 4:
        // The packed value compared as the unsigned number it is: a signed comparison would put
        // every date after 2043, where the year's top bit is set, before all earlier ones.
        std::stable_sort(FItems.begin(), FItems.end(), [&](const auto &a, const auto &b) {
            return order(Compare(a->DeletedDateTime, b->DeletedDateTime));
        });
        return;
    case 2:
    case 8:
    case 9: {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<TTextKey> keys;
        keys.reserve(FItems.size());
        // Folded before the collator sees it: a collator of the plain C locale knows no case.
        for (auto &item : FItems) {
            const QString text = TextOf(*item, Key).toCaseFolded();
            keys.push_back({collator.sortKey(text), std::move(item)});
        }
        std::stable_sort(keys.begin(), keys.end(), [&](const TTextKey &a, const TTextKey &b) {
            return order(a.Key.compare(b.Key));
        });
        for (std::size_t i = 0; i < keys.size(); ++i)
            FItems[i] = std::move(keys[i].Obj);
        return;
    }
    default:
        return;
    }
}

// --- TErasedListThread ----------------------------------------------------------------------

TErasedListThread::TErasedListThread(TFileCache &List) : FList(List)
{
    SetName(QStringLiteral("Erased Files List Thread"));
}

TErasedListThread::~TErasedListThread()
{
    Shutdown();
}

void TErasedListThread::Start(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    {
        std::lock_guard lock(FStateLock);
        FConnRef = ConnRef;
        FPath = Path;
    }
    Restart();
}

nwc::Completion TErasedListThread::LastError() const
{
    std::lock_guard lock(FStateLock);
    return FLastError;
}

bool TErasedListThread::LastStopped() const
{
    std::lock_guard lock(FStateLock);
    return FLastStopped;
}

void TErasedListThread::DoExecute()
{
    // Whatever ends the pass, its end is handed over: a list that failed half-way is shown as
    // incomplete, never left open.
    try {
        ScanPass();
    } catch (const nw::EAbort &) {
        throw;
    } catch (const std::exception &) {
        std::lock_guard lock(FStateLock);
        FLastError = nwc::cc::RequesterFailure;
        FLastStopped = false;
    }
}

void TErasedListThread::ScanPass()
{
    nwc::ConnRef ref = 0;
    QByteArray path;
    {
        std::lock_guard lock(FStateLock);
        ref = FConnRef;
        path = FPath;
        FLastError = 0;
        FLastStopped = false;
    }
    const auto finish = [this](nwc::Completion Error, bool Stopped) {
        std::lock_guard lock(FStateLock);
        FLastError = Error;
        FLastStopped = Stopped;
    };

    FList.Clear();
    std::int64_t lastUpdate = nw::TickCount();
    nw::ConnHandleScope conn(ref);
    if (!conn.IsOpen()) {
        finish(conn.OpenResult() != 0 ? conn.OpenResult() : nwc::cc::RequesterFailure, false);
        return;
    }
    nwc::DirHandle dirHandle = 0;
    try {
        dirHandle = nw::AllocDirHandle(conn.Handle(), path);
    } catch (const nw::TNWException &e) {
        finish(nwc::Completion(e.ErrorCode()), false);
        return;
    }
    nw::DirHandleScope dirScope(conn.Handle(), dirHandle);

    std::uint32_t iteration = 0xFFFFFFFF;
    QByteArray record(nwc::DeletedRecordSize, '\0');
    nwc::Entries &entries = nw::NWClient().entries();
    for (;;) {
        std::uint32_t volume = 0;
        std::uint32_t dirBase = 0;
        nwc::Completion result =
            entries.scanDeletedFiles(conn.Handle(), dirHandle, iteration, volume, dirBase, record);
        if (result == 0) {
            std::optional<TErasedFileObject> obj =
                ParseErasedRecord(record, iteration, volume, dirBase);
            // A record too short to hold an entry is a reply the list cannot trust further.
            if (!obj)
                result = nwc::cc::RequesterFailure;
            else
                FList.Append(std::move(*obj));
        }
        if (StopRequested()) {
            finish(0, true);
            return;
        }
        if (nw::TickCount() - lastUpdate > UpdateInterval) {
            if (OnUpdateList)
                Synchronize([this] {
                    if (OnUpdateList)
                        OnUpdateList(*this);
                });
            lastUpdate = nw::TickCount();
        }
        if (result != 0) {
            // The end of the list is the only end that makes it whole; any other failure keeps
            // what came and says the list is short.
            finish(result == nwc::cc::NoMoreOrHardware ? 0 : result, false);
            return;
        }
    }
}

} // namespace filemgr::erased
