/*
 * Changes attributes, dates and ids of many server files in one run, by one of two roads. A masked
 * directory is first offered to the agent's procedure, which works on the server while
 * ApplyByAgent polls it and relays its counters and questions to the progress dialog. If the
 * procedure does not open, or selected files are named, ApplyByClient goes through the files and
 * ApplyToFile reads, alters and writes each one. Both roads take their values from Change and
 * count in Changed and Errors.
 */
#include "filemgr/uSetFileAttr.h"

#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "nw/uMasks.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <chrono>

namespace filemgr {

namespace {

const QByteArray CS3 = "ORVEK:CS3";
constexpr int ShowInterval = 300; // ms between two showings of the counters

QString Tr(const char *Text)
{
    return QCoreApplication::translate("filemgr::SetPropertiesEngine", Text);
}

} // namespace

// With no handle, the option off or a change that does not fit the request, the procedure just
// stays closed, so callers test IsOpen() before anything else. Mask is sent as given, so it must
// already be OEM.
TSetFielPropProcess::TSetFielPropProcess(nwc::ConnRef ConnRef, const QByteArray &Dir,
                                         const QByteArray &Mask, const TFilePropChange &Change)
    : nw::TRProcRequester(ConnRef, CS3)
{
    if (ConnHandle() == 0 || !nw::RP_SetProperties())
        return;
    const std::optional<QByteArray> params =
        SetPropertiesOpenParams(Change, nw::GetDosPath(ConnHandle(), Dir), Mask);
    if (params)
        OpenProc(SetPropertiesProcedure, *params);
}

// FLast is replaced only by a status that parsed, so after a failed call both the result and
// Last() still speak of the one before. Callers test LastError() before using either.
bool TSetFielPropProcess::Status()
{
    QByteArray reply;
    if (CallProc(0, QByteArray(), reply, SetPropertiesStatusSize)) {
        if (const std::optional<TSetPropertiesStatus> status = ParseSetPropertiesStatus(reply))
            FLast = *status;
        else
            // A status shorter than its record says nothing: the run must not go on, nor ask,
            // from the one before.
            SetLastError(nwc::cc::InvalidParameter);
    }
    return !FLast.Done;
}

bool TSetFielPropProcess::Answer(bool All)
{
    QByteArray reply;
    return CallProc(1, QByteArray(1, char(All ? AnswerDontAsk : AnswerAskAgain)), reply, 1);
}

void TSetFileAttrCtrl::Reset()
{
    Mask.clear();
    IncludeSubdirs = false;
    Change.Attributes = 0;
    Change.KeepMask = 0;
    Names.clear();
}

// A false from ApplyByAgent means the procedure never opened, so the client starts with no file
// yet changed. Once it has opened there is no falling back: its failure is raised to the caller,
// as the catch below covers the client's road alone.
void TSetFileAttrCtrl::Run(nwc::ConnRef ConnRef, const QByteArray &Dir, IAttrProgress &Progress)
{
    Changed = 0;
    Errors = 0;
    if (Names.isEmpty() && ApplyByAgent(ConnRef, Dir, Progress))
        return;
    try {
        ApplyByClient(ConnRef, Dir, Progress);
    } catch (const nw::EAbort &) {
        // Cancel, or Abort after a failure: what was changed stays.
    }
}

bool TSetFileAttrCtrl::ApplyByAgent(nwc::ConnRef ConnRef, const QByteArray &Dir,
                                    IAttrProgress &Progress)
{
    TFilePropChange change = Change;
    change.IncludeSubdirs = IncludeSubdirs;
    TSetFielPropProcess process(ConnRef, Dir, nw::AnsiToOemStr(Mask), change);
    if (!process.IsOpen())
        return false;
    // Needed apart from LastError(), since a refused answer can leave that at 0; the check after
    // the loop then reports RequesterFailure.
    bool unanswered = false;
    while (!Progress.Cancelled() && process.LastError() == 0) {
        process.Status();
        if (process.LastError() != 0)
            break;
        if (process.Last().PendingError != 0) {
            // The failure is read from a second status, whose text names the file it is about.
            process.Status();
            if (process.LastError() != 0)
                break;
            const TSetPropertiesStatus &status = process.Last();
            if (status.PendingError != 0) {
                const IAttrProgress::TAgentAnswer answer = Progress.AskAgentFailure(
                    Tr("%1\rCan't change properties of file (%2)\rDo you want to continue setting "
                       "attributes on other files?")
                        .arg(nw::OemToAnsiStr(status.Text))
                        .arg(QString::number(status.PendingError, 16)));
                if (answer == IAttrProgress::TAgentAnswer::Abort)
                    break;
                // An answer the agent did not take leaves the run where it is: failed.
                if (!process.Answer(answer == IAttrProgress::TAgentAnswer::YesToAll)) {
                    unanswered = true;
                    break;
                }
            }
        }
        // After an answer this is still the status that asked, with PendingError set, because
        // Answer() reads no new one.
        const TSetPropertiesStatus &status = process.Last();
        // A failed file's path shows as its directory, as the walk shows directories.
        Progress.ShowPath(nw::OemToAnsiStr(
            status.PendingError != 0 ? nw::ExtractParentDir(status.Text) : status.Text));
        Changed = std::int32_t(status.Changed);
        Errors = std::int32_t(status.Failed);
        Progress.ShowCounters(Changed, Errors);
        if (status.Done)
            break;
        nw::Sleep(std::chrono::milliseconds(ShowInterval));
    }
    // An agent that failed part-way did not do the run: the counters shown are what it had
    // done when it last said.
    if (process.LastError() != 0 || unanswered)
        nw::CheckNWError(Tr("Error setting file properties on the server"),
                         process.LastError() != 0 ? process.LastError()
                                                  : nwc::cc::RequesterFailure);
    return true;
}

void TSetFileAttrCtrl::ApplyByClient(nwc::ConnRef ConnRef, const QByteArray &Dir,
                                     IAttrProgress &Progress)
{
    nw::ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    if (!Names.isEmpty()) {
        for (const QByteArray &name : std::as_const(Names)) {
            // Messages are handled after this test, so a Cancel taken there stops the run at the
            // next file and the present one is still changed.
            if (Progress.Cancelled())
                throw nw::EAbort();
            Progress.ProcessMessages();
            ApplyToFile(handle.Handle(), name, Progress);
        }
        return;
    }
    const QStringList masks = nw::MakeMaskList(Mask, false);
    QElapsedTimer shown;
    const auto applyToDir = [&](nwc::ConnHandle Handle, const QByteArray &Each) {
        nw::FileNotificator().BeginUpdate(Each);
        // Pairs BeginUpdate with EndUpdate on every way out: the end of the loop, the return for
        // an empty directory and the EAbort of a cancelled run.
        struct TEnd
        {
            QByteArray Dir;
            ~TEnd() { nw::FileNotificator().EndUpdate(Dir); }
        } end{Each};
        // One full listing serves all the masks, so with "*.c;*.h" the directory is read once, and
        // a file matching two masks is still handled once.
        QByteArrayList names;
        nw::GetDirFileNames(Handle, "*", Each, false, names);
        if (names.isEmpty())
            return;
        Progress.ShowPath(nw::OemToAnsiStr(Each));
        for (const QByteArray &name : std::as_const(names)) {
            if (Progress.Cancelled())
                throw nw::EAbort();
            Progress.ProcessMessages();
            if (!nw::MatchesMaskList(masks, nw::OemToAnsiStr(name)))
                continue;
            ApplyToFile(Handle, nw::JoinPath(Each, name), Progress);
            // The timer is invalid until its first start(), so the first file handled shows the
            // counters at once. After that, files done 120 and 310 ms later show them only at 310.
            if (!shown.isValid() || shown.elapsed() > ShowInterval) {
                Progress.ShowCounters(Changed, Errors);
                shown.start();
            }
        }
    };
    if (IncludeSubdirs)
        nw::ForEachDirInTree(handle.Handle(), Dir, applyToDir);
    else
        applyToDir(handle.Handle(), Dir);
    Progress.ShowCounters(Changed, Errors);
}

// The attribute word alone is written unless ChangeEntryInfo is set; then the whole entry is read,
// altered and written back. A TNWException from any step counts as one error and puts the
// question, and the EAbort of a refusal passes up to Run.
void TSetFileAttrCtrl::ApplyToFile(nwc::ConnHandle Handle, const QByteArray &Path,
                                   IAttrProgress &Progress)
{
    try {
        // The word is always read: the bits the dialog does not edit keep their values, and a
        // word that cannot be read is a failure, never a word of zeros written back.
        const std::optional<std::uint32_t> current =
            nw::TryReadEntryAttributes(Handle, Path, nwc::SA_FILES_ALL);
        if (!current)
            nw::CheckNWError(Tr("Error reading attributes of\r%1").arg(nw::OemToAnsiStr(Path)),
                             nwc::cc::InvalidPath);
        const std::uint32_t attributes =
            NewAttributes(*current, Change.Attributes, Change.KeepMask);
        if (!Change.ChangeEntryInfo) {
            nw::SetNWFileAttributes(Handle, Path, attributes);
            ++Changed;
            // The open lists show the new attributes (and their colours) at once.
            nwc::EntryInfo info;
            if (nw::ReadEntryInfo(Handle, Path, info, nwc::SA_FILES_ALL) == 0)
                nw::FileNotificator().FileChanged(nw::FN_InfoChanged, Path, &info);
            return;
        }
        nwc::EntryInfo info;
        if (nw::ReadEntryInfo(Handle, Path, info, nwc::SA_FILES_ALL) != 0)
            nw::CheckNWError(Tr("Error reading attributes of\r%1").arg(nw::OemToAnsiStr(Path)),
                             nwc::cc::InvalidPath);
        info.attributes = attributes;
        const TFilePropChange &c = Change;
        // A packed moment has the DOS date in its high half and the time in its low half:
        // 0x28216000 gives 0x2821, 1 January 2000, and 0x6000, 12:00.
        const auto dateOf = [](std::uint32_t v) { return std::uint16_t(v >> 16); };
        const auto timeOf = [](std::uint32_t v) { return std::uint16_t(v & 0xFFFF); };
        // Zero means leave the field alone. The test takes all 32 bits, so midnight can still be
        // set: 0x28210000 as CreationTime is not zero and writes time 0.
        if (c.CreationDate)
            info.creationDate = dateOf(c.CreationDate);
        if (c.CreationTime)
            info.creationTime = timeOf(c.CreationTime);
        if (c.ModifyDate)
            info.modifyDate = dateOf(c.ModifyDate);
        if (c.ModifyTime)
            info.modifyTime = timeOf(c.ModifyTime);
        if (c.ArchiveDate)
            info.archiveDate = dateOf(c.ArchiveDate);
        if (c.ArchiveTime)
            info.archiveTime = timeOf(c.ArchiveTime);
        if (c.LastAccessDate)
            info.lastAccessDate = dateOf(c.LastAccessDate);
        if (c.ChangeIDs) {
            // An id equal to NoIdChange keeps the value just read, so one of the three can be set
            // alone.
            if (c.CreatorID != NoIdChange)
                info.creatorId = c.CreatorID;
            if (c.ModifierID != NoIdChange)
                info.modifierId = c.ModifierID;
            if (c.ArchiverID != NoIdChange)
                info.archiverId = c.ArchiverID;
        }
        nw::SetEntryInfo(Handle, Path, info, nwc::SA_FILES_ALL, c.ChangeIDs);
        nw::FileNotificator().FileChanged(nw::FN_InfoChanged, Path, &info);
        ++Changed;
    } catch (const nw::TNWException &e) {
        ++Errors;
        if (!Progress.AskIgnore(Tr("%1\rChoose <Ignore> to continue.").arg(e.Message())))
            throw nw::EAbort();
    }
}

} // namespace filemgr
