#include "filemgr/uPurRest.h"

#include "filemgr/NWErasedListView.h"
#include "filemgr/RemoteFileOps.h"
#include "filemgr/rpPurge.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "nw/uMasks.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/Volumes.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QtEndian>
#include <chrono>
#include <cmath>
#include <optional>

namespace filemgr {

namespace {

nw::THook<TPurgeClock> gClock;

QString Tr(const char *Text)
{
    return QCoreApplication::translate("filemgr::PurRest", Text);
}

QDateTime PurgeNow()
{
    const TPurgeClock clock = gClock.Get();
    return clock ? clock() : QDateTime::currentDateTime();
}

// Progress of a salvage or purge is repainted no oftener than this.
constexpr std::int64_t ProgressInterval = 300; // ms
// The agent's purge is asked for its state no oftener than this.
constexpr std::chrono::milliseconds PollInterval{500};
// More selected entries than this: their rows are rebuilt once at the end instead of going one
// by one, which costs a repaint each.
constexpr int ManyEntries = 5;
// What the creator write of a salvage finds: hidden and system files too.
constexpr std::uint16_t RestoreSearchAttributes = 6;
constexpr std::uint32_t RestoreModifyMask =
    nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME | nwc::DM_CREATOR_ID;

QString ErrorText(const char *Format, nwc::Completion Code, const QByteArray &Name)
{
    return Tr(Format).arg(QString::number(std::uint32_t(Code), 16), nw::OemToAnsiStr(Name));
}

// Gives the salvaged file the creation moment and creator the deleted one had, rather than
// those of the salvage. A refusal (the creator needs Supervisor rights) leaves the file as the
// server salvaged it: the file itself is back either way.
void RestoreCreator(nwc::ConnHandle Handle, nwc::DirHandle DirHandle, std::uint8_t NameSpace,
                    const QByteArray &NewName, const erased::TErasedFileObject &Entry)
{
    nwc::ModifyDosInfo info;
    info.creationDate = std::uint16_t(Entry.CreationDateTime >> 16);
    info.creationTime = std::uint16_t(Entry.CreationDateTime & 0xFFFF);
    info.creatorId = Entry.OwnerId;
    const QByteArray name = NameSpace == nwc::NsDos ? platform::oemUpper(NewName) : NewName;
    nw::NWClient().entries().modifyDosInfo(Handle, DirHandle, name, NameSpace,
                                           RestoreSearchAttributes, RestoreModifyMask, info);
}

// The selected entries of View, walked by index: an entry done leaves the list and the walk
// stays on its index.
class TSelectedWalk
{
public:
    TSelectedWalk(nwc::ConnRef ConnRef, const QByteArray &Dir, TNWErasedListView &View, bool Purge,
                  IPurRestUi &Ui)
        : FConnRef(ConnRef), FDir(Dir), FView(View), FPurge(Purge), FUi(Ui)
    {
    }

    void Run()
    {
        nw::ConnHandleScope handle(FConnRef);
        if (!handle.IsOpen())
            return;
        FHandle = handle.Handle();
        FHourglass.emplace();
        nwc::DirHandle dirHandle = 0;
        try {
            FNameSpace = nw::GetPathNameSpace(FHandle, FDir);
            dirHandle = nw::AllocDirHandle(FHandle, FDir);
        } catch (const nw::Exception &) {
            return;
        }
        const nw::DirHandleScope dirScope(FHandle, dirHandle);
        FDirHandle = dirHandle;
        int selected = 0;
        for (int i = 0; i < FView.GetItemCount(); ++i) {
            const bool on = FView.IsSelected(i);
            FView.GetEntry(i).Selected = on;
            selected += on ? 1 : 0;
        }
        FCount = selected;
        FMany = selected > ManyEntries;
        // Also when the walk ends early: the rows left behind by entries removed without theirs.
        const auto rebuild = qScopeGuard([this] {
            if (FMany)
                Rebuild();
        });
        FLastTick = nw::TickCount();
        int i = 0;
        while (i < FView.GetItemCount()) {
            erased::TErasedFileObject &entry = FView.GetEntry(i);
            if (!entry.Selected) {
                ++i;
                continue;
            }
            ++FDone;
            ShowProgress(entry);
            const TStep step = FPurge ? PurgeOne(i, entry) : RestoreOne(i, entry);
            if (step == TStep::Stop)
                return;
            if (step == TStep::Next)
                ++i;
        }
    }

private:
    enum class TStep { Same, Next, Stop };

    void ShowProgress(const erased::TErasedFileObject &Entry)
    {
        const std::int64_t now = nw::TickCount();
        if (now - FLastTick <= ProgressInterval)
            return;
        const QString text = Tr(FPurge ? "Purging file: %1" : "Restoring file: %1")
                                 .arg(nw::OemToAnsiStr(Entry.Name));
        FUi.ShowProgress(text, int(std::lround(double(FDone) / FCount * 100)));
        FLastTick = now;
    }

    // Rows were left behind by the entries done, and their selection with them: the rows
    // take the selection of the entries that stay (failed or skipped ones stay selected), and
    // the surplus goes in one step.
    void Rebuild()
    {
        FView.DisableOnChange();
        const auto enable = qScopeGuard([this] { FView.EnableOnChange(); });
        FView.Selection().clearSelection();
        for (int i = 0; i < FView.GetItemCount(); ++i)
            if (FView.GetEntry(i).Selected)
                FView.SetSelected(i, true);
        FView.FillItems(true);
    }

    TStep Failed(const char *Format, nwc::Completion Code, const QByteArray &Name)
    {
        const auto restore = qScopeGuard([this] { FHourglass.emplace(); });
        FHourglass.reset();
        return FUi.AbortOnError(ErrorText(Format, Code, Name)) ? TStep::Stop : TStep::Next;
    }

    TStep PurgeOne(int Index, const erased::TErasedFileObject &Entry)
    {
        const nwc::Completion rc = nw::NWClient().entries().purgeDeletedFile(
            FHandle, FDirHandle, Entry.Sequence, Entry.VolumeNumber, Entry.DirectoryBase,
            Entry.Name);
        if (rc != 0)
            return Failed("Error purging file (%1): %2", rc, Entry.Name);
        FView.RemoveEntry(Index, !FMany);
        return TStep::Same;
    }

    TStep RestoreOne(int Index, const erased::TErasedFileObject &Entry)
    {
        QByteArray newName = Entry.Name;
        while (nw::FileExistsInDir(FHandle, FDir, newName)) {
            QString name = nw::OemToAnsiStr(newName);
            IPurRestUi::TRenAnswer answer;
            {
                const auto restore = qScopeGuard([this] { FHourglass.emplace(); });
                FHourglass.reset();
                answer = FUi.AskNewName(name);
            }
            if (answer == IPurRestUi::TRenAnswer::Cancel)
                return TStep::Stop;
            if (answer == IPurRestUi::TRenAnswer::Skip)
                return TStep::Next;
            newName = nw::AnsiToOemStr(name);
        }
        const nwc::Completion rc = nw::NWClient().entries().recoverDeletedFile(
            FHandle, FDirHandle, Entry.Sequence, Entry.VolumeNumber, Entry.DirectoryBase,
            Entry.Name, newName);
        if (rc != 0)
            return Failed("Error recovering file (%1): %2", rc, Entry.Name);
        if (nw::RestoreCreatorOnSalvage())
            RestoreCreator(FHandle, FDirHandle, FNameSpace, newName, Entry);
        nw::FileNotificator().FileChanged(0, FDir + '\\' + newName, nullptr);
        FView.RemoveEntry(Index, !FMany);
        return TStep::Same;
    }

    nwc::ConnRef FConnRef;
    QByteArray FDir;
    TNWErasedListView &FView;
    bool FPurge;
    IPurRestUi &FUi;
    nwc::ConnHandle FHandle = 0;
    nwc::DirHandle FDirHandle = 0;
    std::uint8_t FNameSpace = nwc::NsDos;
    std::optional<nw::THourglass> FHourglass;
    std::int64_t FLastTick = 0;
    int FCount = 0;
    int FDone = 0;
    bool FMany = false;
};

// An object's name without its type qualifiers ("CN=BOB.O=ORVEK" and ".BOB.ORVEK" give
// "BOB.ORVEK"): the owner filter may be typed either way, and the client names objects without
// types, so that both roads of the purge take the same files for the same filter.
QByteArray TypelessName(const QByteArray &Name)
{
    QByteArrayList parts = (Name.startsWith('.') ? Name.mid(1) : Name).split('.');
    for (QByteArray &part : parts) {
        const qsizetype equals = part.indexOf('=');
        if (equals >= 0)
            part.remove(0, equals + 1);
    }
    return parts.join('.');
}

std::uint32_t RecordU32(const QByteArray &Record, qsizetype Offset)
{
    return qFromLittleEndian<std::uint32_t>(Record.constData() + Offset);
}

// The client's road of the tree purge, one directory at a time.
class TTreePurge
{
public:
    explicit TTreePurge(PurgeTreeParams &Params)
        : FParams(Params), FMasks(nw::MakeMaskList(Params.Mask, false)),
          FAnyName(Params.Mask == QLatin1String("*")), FOwner(TypelessName(Params.Owner))
    {
    }

    void PurgeDir(nwc::ConnHandle Handle, const QByteArray &Dir)
    {
        IProgress &progress = *FParams.Progress;
        progress.SetProgressText(nw::OemToAnsiStr(Dir));
        ShowCount();
        nwc::DirHandle dirHandle = 0;
        try {
            dirHandle = nw::AllocDirHandle(Handle, Dir);
        } catch (const nw::TNWException &e) {
            Failed(Dir, e.ErrorCode());
            return;
        }
        const nw::DirHandleScope dirScope(Handle, dirHandle);
        std::uint32_t iteration = 0xFFFFFFFF;
        std::uint32_t volume = 0;
        std::uint32_t dirBase = 0;
        QByteArray record(nwc::DeletedRecordSize, '\0');
        std::int64_t lastTick = nw::TickCount();
        for (;;) {
            if (progress.Aborted())
                throw nw::EAbort();
            progress.ProcessMessages();
            const nwc::Completion scan = nw::NWClient().entries().scanDeletedFiles(
                Handle, dirHandle, iteration, volume, dirBase, record);
            if (scan != 0) {
                // The end of the list ends the directory; anything else leaves part of it unseen.
                if (scan != nwc::cc::NoMoreOrHardware)
                    Failed(Dir, scan);
                break;
            }
            if (record.size() < nwc::DeletedRecordSize) {
                Failed(Dir, nwc::cc::RequesterFailure);
                break;
            }
            const QByteArray name =
                record.mid(nwc::DR_Name, std::uint8_t(record.at(nwc::DR_NameLength)));
            if (Wanted(Handle, name, record)) {
                const nwc::Completion purged = nw::NWClient().entries().purgeDeletedFile(
                    Handle, dirHandle, iteration, volume, dirBase, name);
                if (purged == 0)
                    ++FParams.Purged;
                else
                    Failed(Dir, purged);
            }
            const std::int64_t now = nw::TickCount();
            if (now - lastTick > ProgressInterval) {
                ShowCount();
                lastTick = now;
            }
        }
    }

    // A tree purge that could not do all it was asked is no finished purge: the first failure
    // is raised once the walk is over, what could be purged purged.
    void RaiseFailures() const
    {
        if (FFailures == 0)
            return;
        throw nw::TNWException(Tr("%1 deleted file(s) or directories could not be purged; the "
                                  "first failure (%2) in %3")
                                   .arg(FFailures)
                                   .arg(QString::number(std::uint32_t(FFirstError), 16))
                                   .arg(nw::OemToAnsiStr(FFirstDir)),
                               FFirstError);
    }

private:
    void Failed(const QByteArray &Dir, std::int32_t Code)
    {
        if (FFailures++ == 0) {
            FFirstError = Code;
            FFirstDir = Dir;
        }
    }

    void ShowCount()
    {
        FParams.Progress->SetInfoText(Tr("Purged files: %1").arg(FParams.Purged));
        FParams.Progress->ProcessMessages();
    }

    bool Wanted(nwc::ConnHandle Handle, const QByteArray &Name, const QByteArray &Record)
    {
        if (!FAnyName && !nw::MatchesMaskList(FMasks, nw::OemToAnsiStr(Name)))
            return false;
        // Packed date-times compare unsigned: the date's year sits in the top bits, and a
        // signed comparison would put every deletion after 2043 before those up to then.
        if (FParams.Days >= 1 && RecordU32(Record, nwc::DR_DeletedDateTime) >= FParams.CutOff)
            return false;
        if (!FParams.Owner.isEmpty()) {
            QByteArray owner;
            try {
                owner = nw::GetObjectFullName(Handle, RecordU32(Record, nwc::DR_OwnerId));
            } catch (const nw::Exception &) {
                // An owner that cannot be named is nobody asked for.
            }
            if (TypelessName(owner).compare(FOwner, Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    }

    PurgeTreeParams &FParams;
    int FFailures = 0;
    std::int32_t FFirstError = 0;
    QByteArray FFirstDir;
    QStringList FMasks;
    bool FAnyName;
    QByteArray FOwner;
};

// The agent's purge, polled until it is done. False when the agent could not take it, so that
// the client walks the tree instead.
bool PurgeByAgent(nwc::ConnRef ConnRef, const QByteArray &Dir, PurgeTreeParams &Params)
{
    TPurgeProcess process(ConnRef, Dir, nw::AnsiToOemStr(Params.Mask), Params.CutOff, Params.Owner,
                          Params.IncludeSubdirectories);
    if (!process.IsOpen())
        return false;
    IProgress &progress = *Params.Progress;
    while (!progress.Aborted() && !process.Done() && process.LastError() == 0) {
        const bool running = process.Status();
        progress.SetProgressText(nw::OemToAnsiStr(process.Last().Text));
        progress.ProcessMessages();
        if (!running || process.LastError() != 0)
            break;
        nw::Sleep(PollInterval);
    }
    // A purge the agent gave up on is no finished purge: the caller shows why it stopped.
    if (process.LastError() != 0 && !progress.Aborted()) {
        QString message = Tr("Error purging deleted files");
        if (!process.Last().Text.isEmpty())
            message += QLatin1Char('\r') + nw::OemToAnsiStr(process.Last().Text);
        nw::CheckNWError(message, process.LastError());
    }
    return true;
}

} // namespace

TPurgeClock SetPurgeClock(TPurgeClock Clock)
{
    return gClock.Set(std::move(Clock));
}

void PurgeOrRestoreSelected(nwc::ConnRef ConnRef, const QByteArray &Dir, TNWErasedListView &View,
                            bool Purge, IPurRestUi &Ui)
{
    TSelectedWalk(ConnRef, Dir, View, Purge, Ui).Run();
}

void PurgeTree(nwc::ConnRef ConnRef, const QByteArray &Dir, PurgeTreeParams &Params)
{
    Params.CutOff = PurgeCutOff(PurgeNow(), Params.Days);
    if (Params.Mask.isEmpty())
        Params.Mask = QStringLiteral("*");
    if (PurgeByAgent(ConnRef, Dir, Params))
        return;
    nw::ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    Params.Progress->ShowInfo();
    Params.Purged = 0;
    TTreePurge purge(Params);
    try {
        if (Params.IncludeSubdirectories)
            nw::ForEachDirInTree(handle.Handle(), Dir,
                                 [&purge](nwc::ConnHandle Handle, const QByteArray &Path) {
                                     purge.PurgeDir(Handle, Path);
                                 });
        else
            purge.PurgeDir(handle.Handle(), Dir);
    } catch (const nw::EAbort &) {
        // The Abort button: what was purged stays purged, the count says how much.
        return;
    }
    purge.RaiseFailures();
}

} // namespace filemgr
