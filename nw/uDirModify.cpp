/*
 * Changes directory entries, singly or across a tree. Each setter fills a ModifyDosInfo, names the
 * fields to write in a mask and passes both down a short chain that opens the connection if
 * needed, finds the path's name space and sends one request, whose failure is raised. The
 * tree-wide changes hand a per-directory procedure to ForEachDirInTree, which visits children
 * before parents and turns a procedure's failure into a question to the user. That question goes
 * through one shared prompt, which must be installed beforehand if a walk is to go on after a
 * failure.
 */
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <utility>

namespace nw {
namespace {

Q_LOGGING_CATEGORY(lcDir, "nw.dir")

THook<DirWalkErrorPrompt> gWalkPrompt;

QString Text(const char *source)
{
    return QCoreApplication::translate("uDir", source);
}

QString PathText(const char *source, const QByteArray &Path)
{
    return Text(source).arg(OemToAnsiStr(Path));
}

std::uint16_t EntrySearchAttrs(bool IsFile)
{
    // Directories need the wider search, since the file attributes alone would not find them.
    return IsFile ? nwc::SA_FILES_ALL : nwc::SA_ALL;
}

// One modify-DOS-information call by full path in the path's name space. The DOS name space
// holds names in capitals only, so where the change names the entry as typed it is upper-cased.
void ModifyEntryIn(nwc::ConnHandle Handle, const QByteArray &Path, std::uint8_t nameSpace,
                   std::uint16_t SearchAttrs, std::uint32_t ModifyMask,
                   const nwc::ModifyDosInfo &Info, bool UpperInDos, const QString &Message)
{
    // With UpperInDos, "sys:Public\x" is sent as "SYS:PUBLIC\X" in the DOS name space and as typed
    // in any other. Message is built by the caller and keeps the typed spelling.
    const QByteArray path = UpperInDos && nameSpace == nwc::NsDos ? platform::oemUpper(Path) : Path;
    CheckNWError(Message, NWClient().entries().modifyDosInfo(Handle, 0, path, nameSpace,
                                                             SearchAttrs, ModifyMask, Info));
}

void ModifyEntry(nwc::ConnHandle Handle, const QByteArray &Path, std::uint16_t SearchAttrs,
                 std::uint32_t ModifyMask, const nwc::ModifyDosInfo &Info, bool UpperInDos,
                 const QString &Message)
{
    // Looks up the name space on every call. A caller that changes many entries of one volume can
    // look it up once and use SetEntryInfoIn.
    ModifyEntryIn(Handle, Path, GetPathNameSpace(Handle, Path), SearchAttrs, ModifyMask, Info,
                  UpperInDos, Message);
}

void ModifyEntryOf(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint16_t SearchAttrs,
                   std::uint32_t ModifyMask, const nwc::ModifyDosInfo &Info, const QString &Message)
{
    ConnHandleScope handle(ConnRef);
    // The change is skipped without an exception, so the setters built on this give their caller
    // no sign of it.
    if (!handle.IsOpen())
        return;
    ModifyEntry(handle.Handle(), Path, SearchAttrs, ModifyMask, Info, false, Message);
}

void SetOwner(nwc::ConnHandle Handle, const QByteArray &Path, bool IsFile, nwc::ObjectId OwnerID)
{
    nwc::ModifyDosInfo info;
    // The other fields keep their defaults; the mask names the creator alone, so they are not
    // meant for the server.
    info.creatorId = OwnerID;
    ModifyEntry(Handle, Path, EntrySearchAttrs(IsFile), nwc::DM_CREATOR_ID, info, false,
                Text("Error modifying owner id"));
}

void SetDirArchiver(nwc::ConnHandle Handle, const QByteArray &Path, nwc::ObjectId ObjectID)
{
    nwc::ModifyDosInfo info;
    info.archiverId = ObjectID;
    ModifyEntry(Handle, Path, nwc::SA_ALL, nwc::DM_ARCHIVER_ID, info, false,
                Text("Error modifying archiver id"));
}

// The owner of Dir and of its files. Files that refuse are named together in one failure of
// the directory, so that the walk's error box shows them without a box per file.
void SetOwnerOfDirAndFiles(nwc::ConnHandle Handle, const QByteArray &Dir, nwc::ObjectId OwnerID)
{
    constexpr qsizetype NamesShown = 10;
    // The directory comes first: if it refuses, the exception leaves before its files are listed,
    // and they keep their owners.
    SetOwner(Handle, Dir, false, OwnerID);
    QByteArrayList files;
    // The names are collected completely before the first file is changed. A failed listing raises
    // and reaches the walk's error box like any other failure of this directory.
    GetDirFileNames(Handle, "*", Dir, false, files);
    QStringList failed;
    std::int32_t firstCode = 0;
    for (const QByteArray &file : std::as_const(files)) {
        try {
            SetOwner(Handle, JoinPath(Dir, file), true, OwnerID);
        } catch (const TNWException &e) {
            // One code has to stand for all refusals, so the first is kept. Only TNWException is
            // gathered; another exception ends the loop at once.
            if (failed.isEmpty())
                firstCode = e.ErrorCode();
            failed.append(OemToAnsiStr(file));
        }
    }
    if (failed.isEmpty())
        return;
    QString message = PathText("Error modifying owner id of files in\r%1", Dir);
    // mid() stops at the end of a shorter list. With 13 refusals the box shows ten names and "and
    // 3 more"; with exactly ten it has no such line.
    for (const QString &name : failed.mid(0, NamesShown))
        message += QLatin1Char('\r') + name;
    if (failed.size() > NamesShown)
        message += QLatin1Char('\r') + QCoreApplication::translate("uDir", "and %n more", nullptr,
                                                                   int(failed.size() - NamesShown));
    // Raised only now, after every file has had its try. ForEachDirInTree catches it and shows the
    // message.
    CheckNWError(message, firstCode);
}

void ReportWalkFailure(const QString &Message)
{
    // Works on its own copy, so replacing the prompt while the box is open does not affect the
    // call in progress.
    const DirWalkErrorPrompt prompt = gWalkPrompt.Get();
    if (!prompt) {
        qCWarning(lcDir) << "Tree walk stopped:" << Message;
        throw EAbort();
    }
    // The prompt is a window: a walk on a worker (a file job) asks it on the main thread and
    // waits for the answer there.
    TDirWalkAnswer answer = TDirWalkAnswer::Abort;
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so the main thread calls
    // the prompt directly, as does a process without an application object. From a worker, the
    // main thread must be running its event loop and must not itself be waiting for that worker.
    // The captured references stay valid because the worker is blocked meanwhile. If the call
    // cannot be delivered, answer is still Abort and the walk ends.
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(
            app, [&] { answer = prompt(Message); }, Qt::BlockingQueuedConnection);
    else
        answer = prompt(Message);
    if (answer == TDirWalkAnswer::Abort)
        throw EAbort();
}

} // namespace

// --- Whole entries and attributes -----------------------------------------------------------

void SetEntryInfo(nwc::ConnHandle Handle, const QByteArray &Path, const nwc::EntryInfo &Info,
                  std::uint16_t SearchAttrs, bool CheckIDs)
{
    SetEntryInfoIn(Handle, Path, GetPathNameSpace(Handle, Path), Info, SearchAttrs, CheckIDs);
}

void SetEntryInfoIn(nwc::ConnHandle Handle, const QByteArray &Path, std::uint8_t NameSpace,
                    const nwc::EntryInfo &Info, std::uint16_t SearchAttrs, bool CheckIDs)
{
    nwc::ModifyDosInfo info;
    info.attributes = Info.attributes;
    info.creationDate = Info.creationDate;
    info.creationTime = Info.creationTime;
    info.creatorId = Info.creatorId;
    info.modifyDate = Info.modifyDate;
    info.modifyTime = Info.modifyTime;
    info.modifierId = Info.modifierId;
    info.archiveDate = Info.archiveDate;
    info.archiveTime = Info.archiveTime;
    info.archiverId = Info.archiverId;
    info.lastAccessDate = Info.lastAccessDate;
    info.inheritanceGrantMask = Info.inheritedRightsMask;
    // Grant and revoke are exact complements, so no right is in both: a mask of 0x01FB grants
    // 0x01FB and revokes 0xFE04. The cast cuts off the high bits that ~ sets after promotion to
    // int.
    info.inheritanceRevokeMask = std::uint16_t(~Info.inheritedRightsMask);

    // The ids are copied into info above in any case, but without their bits here they are not
    // written. A maximum space is not part of this write either.
    std::uint32_t mask = nwc::DM_ATTRIBUTES | nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME |
                         nwc::DM_ARCHIVE_DATE | nwc::DM_ARCHIVE_TIME | nwc::DM_MODIFY_DATE |
                         nwc::DM_MODIFY_TIME | nwc::DM_LAST_ACCESS_DATE |
                         nwc::DM_INHERITED_RIGHTS_MASK;
    if (CheckIDs) {
        // An id whose object was deleted since it was read would leave a dangling owner; the
        // server keeps what it has instead.
        const auto exists = [Handle](nwc::ObjectId id) {
            // An id of 0 is turned down without asking, so CheckIDs costs at most three lookups
            // for an entry.
            return id != 0 && ObjectIDExists(Handle, id);
        };
        if (exists(Info.creatorId))
            mask |= nwc::DM_CREATOR_ID;
        if (exists(Info.modifierId))
            mask |= nwc::DM_MODIFIER_ID;
        if (exists(Info.archiverId))
            mask |= nwc::DM_ARCHIVER_ID;
    }
    ModifyEntryIn(Handle, Path, NameSpace, SearchAttrs, mask, info, true,
                  PathText("Error setting attribute of\r%1", Path));
}

bool SetDirEntryInfo(nwc::ConnRef ConnRef, const QByteArray &Path, const nwc::EntryInfo &Info)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    // False stands only for a missing handle; a change the server refuses raises instead.
    SetEntryInfo(handle.Handle(), Path, Info, nwc::SA_ALL, false);
    return true;
}

void SetNWFileAttributes(nwc::ConnHandle Handle, const QByteArray &Path, std::uint32_t Attributes)
{
    nwc::ModifyDosInfo info;
    // Sent as the whole attribute word, not as bits to add. To change one attribute, start from
    // the word of TryReadEntryAttributes, which also tells when there is none to start from.
    info.attributes = Attributes;
    ModifyEntry(Handle, Path, nwc::SA_FILES_ALL, nwc::DM_ATTRIBUTES, info, true,
                PathText("Error setting attribute of\r%1", Path));
}

void SetNWFileAttributesOf(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t Attributes)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    SetNWFileAttributes(handle.Handle(), Path, Attributes);
}

void SetNWDirAttributes(nwc::ConnHandle Handle, const QByteArray &Path, std::uint32_t Attributes)
{
    nwc::ModifyDosInfo info;
    info.attributes = Attributes;
    // Differs from the file variant in its search attributes, which take in directories.
    ModifyEntry(Handle, Path, nwc::SA_ALL, nwc::DM_ATTRIBUTES, info, true,
                PathText("Error setting attribute of\r%1", Path));
}

void SetInheritedRightsMask(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                            std::uint16_t Mask)
{
    nwc::ModifyDosInfo info;
    info.inheritanceGrantMask = Mask;
    // The server revokes before it grants: revoking everything makes the mask exactly Mask.
    info.inheritanceRevokeMask = 0xFFFF;
    // Hidden and system directories are searched too: their masks are set like any other.
    ModifyEntryOf(ConnRef, Path, EntrySearchAttrs(IsFile), nwc::DM_INHERITED_RIGHTS_MASK, info,
                  PathText("Error setting inheritance mask of\r%1", Path));
}

// --- Ids and dates --------------------------------------------------------------------------

void SetOwnerID(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile, nwc::ObjectId OwnerID,
                bool Recursive)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    // IsFile wins over Recursive. On this path a failure raises straight to the caller, without
    // the walk's error box.
    if (IsFile || !Recursive) {
        SetOwner(handle.Handle(), Path, IsFile, OwnerID);
        return;
    }
    // One connection handle serves the whole walk; its scope ends after the last directory or when
    // an exception leaves the walk.
    ForEachDirInTree(handle.Handle(), Path,
                     [OwnerID](nwc::ConnHandle Handle, const QByteArray &Dir) {
                         SetOwnerOfDirAndFiles(Handle, Dir, OwnerID);
                     });
}

void SetModifierID(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                   nwc::ObjectId ObjectID)
{
    nwc::ModifyDosInfo info;
    info.modifierId = ObjectID;
    ModifyEntryOf(ConnRef, Path, EntrySearchAttrs(IsFile), nwc::DM_MODIFIER_ID, info,
                  Text("Error modifying modifier id"));
}

void SetArchiverID(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                   nwc::ObjectId ObjectID)
{
    nwc::ModifyDosInfo info;
    info.archiverId = ObjectID;
    ModifyEntryOf(ConnRef, Path, EntrySearchAttrs(IsFile), nwc::DM_ARCHIVER_ID, info,
                  Text("Error modifying archiver id"));
}

void SetCreationDate(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                     std::uint32_t DateTime)
{
    nwc::ModifyDosInfo info;
    // Unpacks straight into the two fields. Both mask bits must go along, or date and time on the
    // server would come from different moments.
    UnpackDosDateTime(DateTime, info.creationDate, info.creationTime);
    ModifyEntryOf(ConnRef, Path, EntrySearchAttrs(IsFile),
                  nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME, info,
                  PathText("Error modifying creation date\r%1", Path));
}

void SetModifyDate(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                   std::uint32_t DateTime)
{
    nwc::ModifyDosInfo info;
    UnpackDosDateTime(DateTime, info.modifyDate, info.modifyTime);
    ModifyEntryOf(ConnRef, Path, EntrySearchAttrs(IsFile),
                  nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME, info,
                  PathText("Error modifying last modification date\r%1", Path));
}

void SetArchiveDate(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile,
                    std::uint32_t DateTime)
{
    nwc::ModifyDosInfo info;
    UnpackDosDateTime(DateTime, info.archiveDate, info.archiveTime);
    ModifyEntryOf(ConnRef, Path, EntrySearchAttrs(IsFile),
                  nwc::DM_ARCHIVE_DATE | nwc::DM_ARCHIVE_TIME, info,
                  PathText("Error modifying archive date\r%1", Path));
}

void SetLastAccessDate(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t DateTime)
{
    nwc::ModifyDosInfo info;
    // Last access is kept as a date alone, so the time half of DateTime is dropped.
    std::uint16_t unusedTime = 0;
    UnpackDosDateTime(DateTime, info.lastAccessDate, unusedTime);
    ModifyEntryOf(ConnRef, Path, nwc::SA_FILES_ALL, nwc::DM_LAST_ACCESS_DATE, info,
                  PathText("Error modifying last access date\r%1", Path));
}

void SetDirSpaceLimit(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t MaxSpace)
{
    nwc::ModifyDosInfo info;
    info.maximumSpace = MaxSpace;
    ModifyEntryOf(ConnRef, Path, nwc::SA_ALL, nwc::DM_MAXIMUM_SPACE, info,
                  PathText("Error setting maximum space restriction\r%1", Path));
}

// --- Tree walks -----------------------------------------------------------------------------

DirWalkErrorPrompt SetDirWalkErrorPrompt(DirWalkErrorPrompt prompt)
{
    // Hands back the earlier prompt, so that a caller can install its own for a while and then
    // restore it.
    return gWalkPrompt.Set(std::move(prompt));
}

void ForEachDirInTree(nwc::ConnHandle Handle, const QByteArray &Dir, const TDirProc &Proc)
{
    // Listed before any change in this directory and outside the try: a listing failure leaves the
    // whole recursion without asking the user. For "SYS:A" with subdirectories C and B the order
    // of Proc is "SYS:A\B", "SYS:A\C", "SYS:A".
    const QByteArrayList subdirs = GetSortedSubdirs(Handle, Dir);
    const QByteArray prefix = Dir.endsWith('\\') ? Dir : QByteArray(Dir + '\\');
    for (const QByteArray &name : subdirs)
        ForEachDirInTree(Handle, prefix + name, Proc);
    // Covers Proc alone. The recursive calls stand outside, so an Abort answered deep in the tree
    // rises through all parents without being asked about again. When the user answers OK, the
    // handler returns and the walk continues with the next directory.
    try {
        Proc(Handle, Dir);
    } catch (const EAbort &) {
        // An abort by Proc itself is already a decision to stop, so it must not reach the handlers
        // below, which would show a box for it.
        throw;
    } catch (const Exception &e) {
        ReportWalkFailure(e.Message());
    } catch (const std::exception &e) {
        ReportWalkFailure(QString::fromLocal8Bit(e.what()));
    }
}

void SetDirAttributesInTree(nwc::ConnRef ConnRef, const QByteArray &Dir, std::uint32_t Attributes,
                            bool Recursive)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    if (!Recursive) {
        // A single directory raises its failure to the caller; only the recursive form asks the
        // user.
        SetNWDirAttributes(handle.Handle(), Dir, Attributes);
        return;
    }
    ForEachDirInTree(handle.Handle(), Dir,
                     [Attributes](nwc::ConnHandle Handle, const QByteArray &Path) {
                         SetNWDirAttributes(Handle, Path, Attributes);
                     });
}

void SetArchiverIDInTree(nwc::ConnRef ConnRef, const QByteArray &Dir, nwc::ObjectId ObjectID)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    ForEachDirInTree(handle.Handle(), Dir,
                     [ObjectID](nwc::ConnHandle Handle, const QByteArray &Path) {
                         // Changes directories only; unlike the recursive SetOwnerID, this walk
                         // leaves the files in them alone.
                         SetDirArchiver(Handle, Path, ObjectID);
                     });
}

} // namespace nw
