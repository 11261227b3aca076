#include "nw/rpFileSearch.h"

#include "nw/NwClient.h"
#include "nw/uVol.h"
#include "nwclient/Bytes.h"
#include "platform/CodePage.h"

#include <algorithm>

namespace nw {
namespace {

// One record of length bytes (its length word counted): the fixed fields, the name with its
// zero and, where the agent gives one, the DOS name with its own; a reader of the name alone
// skips what follows it. Read in place, as a batch holds it.
bool ReadRecord(nwc::ByteReader &batch, std::uint32_t length, nwc::EntryInfo &entry,
                QByteArray &dosName)
{
    const qsizetype end = batch.pos() + qsizetype(length) - 4;
    entry.dirEntNum = batch.u32();
    entry.attributes = batch.u32();
    entry.modifyTime = batch.u16();
    entry.modifyDate = batch.u16();
    entry.creationTime = batch.u16();
    entry.creationDate = batch.u16();
    entry.lastAccessDate = batch.u16();
    entry.archiveTime = batch.u16();
    entry.archiveDate = batch.u16();
    entry.dataStreamSize = batch.u32();
    entry.name = batch.zeroTerminated();
    if (!batch.ok() || batch.pos() > end || entry.name.size() > DS_MaxNameLength)
        return false;
    if (batch.pos() < end) {
        dosName = batch.zeroTerminated();
        if (!batch.ok() || batch.pos() > end || dosName.size() > DS_MaxDosNameLength)
            return false;
    }
    batch.skip(end - batch.pos());
    return batch.ok();
}

} // namespace

bool ParseDirSearchBatch(const QByteArray &reply, QList<nwc::EntryInfo> &entries,
                         QByteArrayList *dosNames)
{
    nwc::ByteReader batch(reply);
    const std::uint32_t count = batch.u32();
    if (batch.ok()) {
        // Each record takes more than its fixed fields: a count beyond that is not reserved.
        const qsizetype most = batch.remaining() / (DS_RecordFixedSize + 1);
        entries.reserve(entries.size() + std::min(qsizetype(count), most));
        if (dosNames)
            dosNames->reserve(dosNames->size() + std::min(qsizetype(count), most));
    }
    for (std::uint32_t i = 0; i < count && batch.ok(); ++i) {
        const std::uint32_t length = batch.u32();
        if (length < std::uint32_t(DS_RecordFixedSize + 1) ||
            length - 4 > std::uint32_t(batch.remaining()))
            return false;
        nwc::EntryInfo entry;
        QByteArray dosName;
        if (!ReadRecord(batch, length, entry, dosName))
            return false;
        entries.append(std::move(entry));
        if (dosNames)
            dosNames->append(std::move(dosName));
    }
    return batch.atEnd();
}

TFileSearchProcess::TFileSearchProcess(nwc::ConnRef ConnRef, TSearchCtrl &Ctrl)
    : TDirSearchProcess(ConnRef, nullptr, Ctrl)
{
}

bool TFileSearchProcess::FetchBatch(QByteArrayList *Names)
{
    ClearBatch();
    const bool fetched = [&] {
        QByteArray reply;
        if (!CallProc(DS_Batch, nwc::ByteWriter().u32(DS_BatchRoom).data(), reply, DS_BatchSize))
            return false;
        QList<nwc::EntryInfo> entries;
        QByteArrayList dosNames;
        if (!ParseDirSearchBatch(reply, entries, &dosNames))
            return false;
        for (nwc::EntryInfo &entry : entries) {
            if (Names && entry.dirEntNum >= std::uint32_t(Names->size()))
                FetchNames(*Names);
            FBatch.append(std::move(entry));
        }
        FBatchDosNames = std::move(dosNames);
        return true;
    }();
    // A failed batch, or the refusal that ends a name fetch, must not stop a caller's loop
    // by itself: the next status poll says whether the process still runs.
    ClearLastError();
    return fetched;
}

QByteArray TFileSearchProcess::GetBatchDosName(int Index) const
{
    const QByteArray &dosName = FBatchDosNames.at(Index);
    return dosName.isEmpty() ? FBatch.at(Index).name : dosName;
}

void TFileSearchProcess::ClearBatch()
{
    FBatch.clear();
    FBatchDosNames.clear();
}

void TFileSearchProcess::FetchNames(QByteArrayList &Names)
{
    for (;;) {
        QByteArray reply;
        if (!CallProc(DS_DirName, nwc::ByteWriter().u32(std::uint32_t(Names.size())).data(), reply,
                      DS_DirNameSize))
            return;
        nwc::ByteReader answer(reply);
        const QByteArray name = answer.zeroTerminated();
        if (!answer.ok())
            return;
        Names.append(name);
    }
}

TSearchCtrl TDirListProcess::MakeListCtrl(nwc::ConnRef ConnRef, int Mode, const QByteArray &Mask,
                                          const QByteArray &Path)
{
    TSearchCtrl ctrl;
    InitSearchCtrl(ctrl);
    // The agent takes its root in DOS names. Without a handle to convert the path there is no
    // root to send, and the listing is not asked of the agent at all.
    ctrl.Path = GetDosPathByRef(ConnRef, Path);
    ctrl.Masks = {platform::oemToUnicode(Mask)};
    ctrl.ListingFlag1 = true;
    ctrl.ListingFlag2 = true;
    if (Mode & 2)
        ctrl.EntryKind = 2;
    return ctrl;
}

TDirListProcess::TDirListProcess(nwc::ConnRef ConnRef, int Mode, const QByteArray &Mask,
                                 const QByteArray &Path)
    : TDirListCtrlHolder{MakeListCtrl(ConnRef, Mode, Mask, Path)},
      TFileSearchProcess(ConnRef, FCtrl)
{
}

TDirListProcess::~TDirListProcess() = default;

bool TDirListProcess::ListInto(QByteArrayList &Strings, bool DosNames,
                               QList<std::uint32_t> *Attributes)
{
    if (!IsOpen())
        return false;
    const qsizetype before = Strings.size();
    const qsizetype attributesBefore = Attributes ? Attributes->size() : 0;
    if (ListAll(Strings, DosNames, Attributes))
        return true;
    Strings.erase(Strings.begin() + before, Strings.end());
    if (Attributes)
        Attributes->erase(Attributes->begin() + attributesBefore, Attributes->end());
    return false;
}

bool TDirListProcess::ListAll(QByteArrayList &Strings, bool DosNames,
                              QList<std::uint32_t> *Attributes)
{
    // A question would hold the walk until someone answers it, and a listing has nothing to
    // answer: it is the agent failing.
    const auto polled = [this] { return PollStatus() && QuestionCode() == 0; };
    if (!polled())
        return false;
    std::int64_t lastPoll = TickCount();
    std::int64_t interval = FirstPollInterval;
    std::int64_t appended = 0;
    int idleWhenDone = 0;
    for (;;) {
        bool fetched = false;
        if (appended < EntriesFound()) {
            // An empty batch is no progress either: an agent that owes entries but hands out
            // none must not keep the listing going.
            fetched = FetchBatch() && BatchCount() > 0;
            for (int i = 0; i < BatchCount(); ++i) {
                Strings.append(DosNames ? GetBatchDosName(i) : GetBatchEntry(i).name);
                if (Attributes)
                    Attributes->append(GetBatchEntry(i).attributes);
            }
            appended += BatchCount();
        }
        if (Done() && appended >= EntriesFound())
            return true;
        if (fetched) {
            idleWhenDone = 0;
            // Caught up with the last status: whether the agent found more, or is done, is
            // asked at once, not after a pause that would hold the end of every long listing.
            if (appended < EntriesFound() && TickCount() - lastPoll <= interval)
                continue;
        } else {
            if (Done() && ++idleWhenDone >= MaxIdleFetchesWhenDone)
                return false;
            // However long the last poll took, an idle listing pauses before it asks again.
            const std::int64_t waited = TickCount() - lastPoll;
            Sleep(std::chrono::milliseconds(std::max(interval - waited, FirstPollInterval)));
        }
        const std::int32_t foundBefore = EntriesFound();
        if (!polled())
            return false;
        lastPoll = TickCount();
        // While the agent finds more, the next poll comes soon: the listing's end is seen as
        // it comes, not up to a whole interval late. An agent that shows nothing new is asked
        // farther and farther apart.
        interval = EntriesFound() != foundBefore ? FirstPollInterval
                                                 : std::min(interval * 2, PollInterval);
    }
}

} // namespace nw
