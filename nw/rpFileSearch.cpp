#include "nw/rpFileSearch.h"

#include "nw/NwClient.h"
#include "nw/uVol.h"
#include "platform/CodePage.h"

#include <QtCore/QtEndian>

namespace nw {
namespace {

std::uint16_t U16At(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + offset);
}

std::uint32_t U32At(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
}

// One record at offset, known to lie inside the reply with its fixed part and terminated name.
nwc::EntryInfo RecordEntry(const QByteArray &reply, qsizetype offset, qsizetype nameLength)
{
    nwc::EntryInfo entry;
    entry.dirEntNum = U32At(reply, offset + 4);
    entry.attributes = U32At(reply, offset + 8);
    entry.modifyTime = U16At(reply, offset + 12);
    entry.modifyDate = U16At(reply, offset + 14);
    entry.creationTime = U16At(reply, offset + 16);
    entry.creationDate = U16At(reply, offset + 18);
    entry.lastAccessDate = U16At(reply, offset + 20);
    entry.archiveTime = U16At(reply, offset + 22);
    entry.archiveDate = U16At(reply, offset + 24);
    entry.dataStreamSize = U32At(reply, offset + 26);
    entry.name = reply.mid(offset + DS_RecordFixedSize, nameLength);
    return entry;
}

} // namespace

bool ParseDirSearchBatch(const QByteArray &reply, QList<nwc::EntryInfo> &entries,
                         QByteArrayList *dosNames)
{
    if (reply.size() < 4)
        return false;
    const std::uint32_t count = U32At(reply, 0);
    qsizetype offset = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reply.size() - offset < 4)
            return false;
        const std::uint32_t length = U32At(reply, offset);
        if (length < std::uint32_t(DS_RecordFixedSize + 1) ||
            length > std::uint32_t(reply.size() - offset))
            return false;
        const qsizetype nameStart = offset + DS_RecordFixedSize;
        const qsizetype recordEnd = offset + qsizetype(length);
        const qsizetype zero = reply.indexOf('\0', nameStart);
        if (zero < 0 || zero >= recordEnd || zero - nameStart > DS_MaxNameLength)
            return false;
        // Bytes after the name are the DOS name; a reader that knows the name alone skips them.
        QByteArray dosName;
        if (zero + 1 < recordEnd) {
            const qsizetype dosZero = reply.indexOf('\0', zero + 1);
            if (dosZero < 0 || dosZero >= recordEnd || dosZero - zero - 1 > DS_MaxDosNameLength)
                return false;
            dosName = reply.mid(zero + 1, dosZero - zero - 1);
        }
        entries.append(RecordEntry(reply, offset, zero - nameStart));
        if (dosNames)
            dosNames->append(dosName);
        offset = recordEnd;
    }
    return offset == reply.size();
}

TFileSearchProcess::TFileSearchProcess(nwc::ConnRef ConnRef, TSearchCtrl &Ctrl)
    : TDirSearchProcess(ConnRef, nullptr, Ctrl)
{
}

bool TFileSearchProcess::FetchBatch(QByteArrayList *Names)
{
    ClearBatch();
    const bool fetched = [&] {
        const std::uint32_t room = DS_BatchRoom;
        QByteArray reply;
        if (!CallProc(DS_Batch, &room, sizeof room, reply, DS_BatchSize))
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
        const std::uint32_t index = std::uint32_t(Names.size());
        QByteArray reply;
        QByteArray name;
        if (!CallProc(DS_DirName, &index, sizeof index, reply, DS_DirNameSize) ||
            !TakeZeroTerminated(reply, name))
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

bool TDirListProcess::ListInto(QByteArrayList &Strings, bool DosNames)
{
    if (!IsOpen())
        return false;
    const qsizetype before = Strings.size();
    if (ListAll(Strings, DosNames))
        return true;
    Strings.erase(Strings.begin() + before, Strings.end());
    return false;
}

bool TDirListProcess::ListAll(QByteArrayList &Strings, bool DosNames)
{
    // A question would hold the walk until someone answers it, and a listing has nothing to
    // answer: it is the agent failing.
    const auto polled = [this] { return PollStatus() && QuestionCode() == 0; };
    if (!polled())
        return false;
    std::int64_t lastPoll = TickCount();
    std::int64_t appended = 0;
    int idleWhenDone = 0;
    for (;;) {
        bool fetched = false;
        if (appended < EntriesFound()) {
            // An empty batch is no progress either: an agent that owes entries but hands out
            // none must not keep the listing going.
            fetched = FetchBatch() && BatchCount() > 0;
            for (int i = 0; i < BatchCount(); ++i)
                Strings.append(DosNames ? GetBatchDosName(i) : GetBatchEntry(i).name);
            appended += BatchCount();
        }
        if (Done() && appended >= EntriesFound())
            return true;
        if (fetched) {
            idleWhenDone = 0;
            if (TickCount() - lastPoll <= PollInterval)
                continue;
        } else {
            if (Done() && ++idleWhenDone >= MaxIdleFetchesWhenDone)
                return false;
            const std::int64_t waited = TickCount() - lastPoll;
            if (waited < PollInterval)
                Sleep(std::chrono::milliseconds(PollInterval - waited));
        }
        if (!polled())
            return false;
        lastPoll = TickCount();
    }
}

} // namespace nw
