/*
 * Writes a file's data whole and swaps it into its target's place, with an undo for each step.
 * TNewData owns the half-made file: WriteFileData has it created and filled, and its destructor
 * erases it unless Keep was called, so an exception on the way cleans up by itself.
 * PlaceOverTarget then renames an old target aside, runs the caller's Put, and drops the old
 * target last. Failures that cannot be handed back as a code go through FailCopy, which raises.
 */
#include "filemgr/CopyTarget.h"

#include "filemgr/uCopyDir.h"
#include "nw/ExThreads.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>

namespace filemgr {

// Looks the text up at run time in one fixed context, and answers the text itself where there is
// no translation.
QString CopyText(const char *Text)
{
    return QCoreApplication::translate("filemgr::CopyEngine", Text);
}

void FailCopy(const QString &Message, nwc::Completion Code)
{
    nw::CheckNWError(Message, Code != 0 ? Code : nwc::cc::IoError);
    throw nw::TNWException(Message, nwc::cc::IoError); // not reached: the code is never 0
}

// Without a progress object nothing can be aborted. The flag is tested before messages are
// handled, so a press taken by ProcessMessages here acts at the next call.
void CheckCopyAbort(ICopyProgress *Progress)
{
    if (!Progress)
        return;
    if (Progress->Aborted())
        throw nw::EAbort();
    Progress->ProcessMessages();
}

namespace {

// Names tried before a folder counts as having none free.
constexpr int TempNameAttempts = 100;

} // namespace

// The number runs from 0 to 0xFFFFF and is padded to five hex digits: 0x2A gives "~CP0002A.TMP",
// eight characters and three. The capitals are needed because arg() writes hex digits in lower
// case.
QString TempName(const QString &Dir)
{
    const QString name =
        QStringLiteral("~CP%1.TMP")
            .arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0'));
    return nw::WsJoinPath(Dir, name.toUpper());
}

// The name is found free but not reserved, so the step that uses it must still check its own
// result.
QString FreeTempName(const QString &Dir)
{
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        const QString path = TempName(Dir);
        nwc::WsFileInfo info;
        if (nw::WsGetFileInfo(path, info) != 0)
            return path;
    }
    FailCopy(CopyText("Can not create file %1").arg(Dir), nwc::cc::FileExists);
}

// Path() is settled only after this call for a free name, since each try writes a new FPath. A
// file of a given name that was emptied here counts as made, so it too is deleted later unless
// Keep is called.
nwc::Completion TNewData::Create()
{
    if (FFreeIn.isEmpty()) {
        const nwc::Completion rc =
            FFile.Open(FPath, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyAll);
        FMade = rc == 0;
        return rc;
    }
    // Starts as FileExists so that the loop runs at least once. Only that code leads to another
    // try; any other failure ends the loop, and a hundred taken names return FileExists.
    nwc::Completion rc = nwc::cc::FileExists;
    for (int attempt = 0; attempt < TempNameAttempts && rc == nwc::cc::FileExists; ++attempt) {
        FPath = TempName(FFreeIn);
        rc = FFile.Open(FPath, nwc::WsOpenMode::CreateNew, nwc::WsShare::DenyAll);
    }
    FMade = rc == 0;
    return rc;
}

TNewData::~TNewData()
{
    // Closed before the delete, because the file was opened with DenyAll and would be in its own
    // way.
    FFile.Close();
    if (FMade && !FKept)
        nw::WsDeleteFile(FPath);
}

// The source is opened and sized before Data.Create, so a source that cannot be read never costs a
// file of the target's name its content.
void WriteFileData(const QString &SourcePath, TNewData &Data, const QString &Target,
                   bool ServerSide, ICopyProgress *Progress, TDataTime Time,
                   const QDateTime &Modified)
{
    const QString cannotOpen = CopyText("Can not open file %1").arg(SourcePath);
    QDateTime modified = Modified;
    if (Time == TDataTime::FromSource) {
        nwc::WsFileInfo sourceInfo;
        if (const nwc::Completion rc = nw::WsGetFileInfo(SourcePath, sourceInfo))
            FailCopy(cannotOpen, rc);
        modified = sourceInfo.modified;
    }
    nw::TWsFile source;
    // Full exclusion is tried first; where others already read the source, keeping out writers is
    // enough for the data to hold still.
    nwc::Completion rc = source.Open(SourcePath, nwc::WsOpenMode::Read, nwc::WsShare::DenyAll);
    if (rc != 0)
        rc = source.Open(SourcePath, nwc::WsOpenMode::Read, nwc::WsShare::DenyWrite);
    if (rc != 0)
        FailCopy(cannotOpen, rc);
    qint64 size = 0;
    if (const nwc::Completion sized = source.Size(size))
        FailCopy(cannotOpen, sized);
    if (Progress)
        Progress->SetFileProgress(0, size);

    if (const nwc::Completion created = Data.Create())
        FailCopy(CopyText("Can not create file %1").arg(Target), created);

    const QString writeFailed = CopyText("Error writing file");
    qint64 done = 0;
    if (ServerSide) {
        std::uint32_t copied = 0;
        // An empty source still makes one call, which copies 0. A chunk copied short ends the
        // loop, and the size check after it decides whether that was the end.
        do {
            CheckCopyAbort(Progress);
            if (const nwc::Completion code =
                    nw::WsServerFileCopy(source, Data.File(), done, done, ServerCopyChunk, copied))
                FailCopy(writeFailed, code);
            done += copied;
            if (Progress)
                Progress->SetFileProgress(done, size);
        } while (copied == ServerCopyChunk && done < size);
    } else {
        QByteArray buffer;
        for (;;) {
            CheckCopyAbort(Progress);
            if (const nwc::Completion code = source.ReadAt(done, CopyBufferSize, buffer))
                FailCopy(CopyText("Error reading file"), code);
            if (buffer.isEmpty())
                break;
            if (const nwc::Completion code = Data.File().WriteAt(done, buffer))
                FailCopy(writeFailed, code);
            done += buffer.size();
            if (Progress)
                Progress->SetFileProgress(done, size);
            // A short read is taken as the end and saves one more read; a source that is an exact
            // multiple of the buffer ends on the empty read instead.
            if (buffer.size() < CopyBufferSize)
                break;
        }
    }
    // A server that stopped copying early leaves a short file, which is no copy.
    if (done != size)
        FailCopy(writeFailed, nwc::cc::IoError);
    // Closed here rather than left to the destructor, which would drop an error that shows only on
    // closing. The time is set after that, by path, when no write can change it any more; a
    // failure to set it does not fail the copy.
    if (const nwc::Completion closed = Data.File().Close())
        FailCopy(writeFailed, closed);
    source.Close();
    if (Time != TDataTime::None)
        nw::WsSetFileTime(Data.Path(), modified);
}

// The free name is taken in the target's own folder, so stepping aside is a plain rename. There is
// no destructor that undoes it: the owner must call PutBack or Drop.
TAsideTarget::TAsideTarget(const QString &Target)
    : FTarget(Target), FAside(FreeTempName(nw::WsExtractFileDir(Target)))
{
    if (const nwc::Completion rc = nw::WsRenameFile(FTarget, FAside))
        FailCopy(CopyText("Can not rename file %1").arg(FTarget), rc);
}

bool TAsideTarget::PutBack()
{
    return nw::WsRenameFile(FAside, FTarget) == 0;
}

nwc::Completion TAsideTarget::Drop()
{
    return nw::WsDeleteFile(FAside);
}

// If the old target cannot be dropped, the new data is taken back and the old name restored before
// raising. If TakeBack fails, or PutBack fails and a second Put works, the new data keeps the name
// and StuckAside tells where the old target is.
TPlacement PlaceOverTarget(const QString &Target, bool Exists, const TMoveStep &Put,
                           const TMoveStep &TakeBack)
{
    TPlacement placed;
    if (!Exists) {
        placed.PutCode = Put();
        return placed;
    }
    TAsideTarget aside(Target);
    if (const nwc::Completion rc = Put()) {
        if (!aside.PutBack())
            FailCopy(CopyText("Can not rename file %1").arg(aside.Path()), rc);
        placed.PutCode = rc;
        return placed;
    }
    // The old target goes last: a file held open, say, keeps it, and the new data goes back.
    if (const nwc::Completion rc = aside.Drop()) {
        if (TakeBack() == 0) {
            if (aside.PutBack())
                FailCopy(CopyText("Can not delete file %1").arg(Target), rc);
            // The old target is stuck beside its name: the name is better held by the new data.
            if (Put() != 0)
                FailCopy(CopyText("Can not rename file %1").arg(aside.Path()), rc);
        }
        placed.StuckAside = aside.Path();
    }
    return placed;
}

} // namespace filemgr
