/*
 * Fetches a server file into a local folder and later puts the edited copy back over the original.
 * Two marks carry the state between calls: a SHA-256 digest of the local content tells whether
 * there is anything to write, and the stamp tells whether the server's file has changed meanwhile.
 * WriteBack checks neither, so the caller asks LocalChanged and ServerState first and then decides
 * between WriteBack and KeepLocal. Both of these renew the digest, but only WriteBack renews the
 * stamp.
 */
#include "filemgr/ServerFileCopy.h"

#include "filemgr/CopyTarget.h"
#include "filemgr/uCopyDir.h"
#include "filemgr/uTrusteesList.h"
#include "nw/NwClient.h"
#include "nw/WsFiles.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Entries.h"
#include "platform/MessageBox.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <optional>

namespace filemgr {

namespace {

// A file with new data needs archiving.
constexpr std::uint32_t ArchiveNeeded = 0x20;

// A trustee that cannot be given back is told; OK goes on with the others.
class TTrusteePrompts : public ICopyPrompts
{
public:
    // Conflict questions and file errors are answered with Abort without asking; only OkAbort puts
    // up a box.
    TCopyAnswer Ask(const QString &, const QString &, bool, bool &) override
    {
        return TCopyAnswer::Abort;
    }
    TCopyAnswer FileError(const QString &) override { return TCopyAnswer::Abort; }
    bool OkAbort(const QString &Text) override
    {
        return platform::showMessage(platform::MessageKind::Error, Text,
                                     platform::MessageButtons::OkAbort) ==
               platform::MessageAnswer::Ok;
    }
};

} // namespace

// A directory under that name counts as a failure too, and Stamp is left untouched whenever the
// answer is false.
bool ReadServerStamp(const QString &ServerPath, TServerStamp &Stamp)
{
    nwc::WsFileInfo info;
    if (nw::WsGetFileInfo(ServerPath, info) != 0 || info.directory)
        return false;
    Stamp.Size = info.size;
    Stamp.Modified = info.modified;
    return true;
}

TServerFileCopy::TServerFileCopy(nwc::ConnRef Ref, const QByteArray &VolumePath,
                                 const QString &Folder, bool ReadOnly)
    : FRef(Ref), FVolumePath(VolumePath), FServerPath(nw::VolPathToUNC(Ref, VolumePath)),
      FReadOnly(ReadOnly)
{
    const QString &ServerPath = FServerPath;
    if (!QDir().mkpath(Folder))
        FailCopy(CopyText("Can not create file %1").arg(Folder), nwc::cc::IoError);
    FLocalPath = QDir(Folder).filePath(nw::WsExtractFileName(ServerPath));
    // The stamp is taken before the data is read. A change on the server during the copying then
    // shows later as ServerChanged instead of passing for the state that was copied.
    if (!ReadServerStamp(ServerPath, FStamp))
        FailCopy(CopyText("Can not open file %1").arg(ServerPath), nwc::cc::InvalidPath);
    TNewData data(FLocalPath);
    WriteFileData(ServerPath, data, FLocalPath, false, nullptr);
    // Comes only once the data is whole. If WriteFileData throws, the destructor of this object
    // does not run, so the clean-up cannot be left to it.
    data.Keep();
    FDigest = LocalDigest();
    if (ReadOnly)
        QFile::setPermissions(FLocalPath, QFile::ReadOwner | QFile::ReadUser);
}

TServerFileCopy::~TServerFileCopy()
{
    // The copy may have been made read-only, and some platforms refuse to delete a file in that
    // state.
    QFile::setPermissions(FLocalPath, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(FLocalPath);
    // The folder was the copy's alone; anything a program left beside the copy (its own
    // backups) goes with it.
    QDir(QFileInfo(FLocalPath).absolutePath()).removeRecursively();
}

// An unreadable file gives an empty array. That cannot be mistaken for a digest, since even a file
// of no bytes hashes to 32 bytes.
QByteArray TServerFileCopy::LocalDigest() const
{
    QFile file(FLocalPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool TServerFileCopy::LocalChanged() const
{
    const QByteArray digest = LocalDigest();
    // A copy that cannot be read (a program replacing it this moment) has not changed yet.
    return !digest.isEmpty() && digest != FDigest;
}

TServerFileCopy::TServerState TServerFileCopy::ServerState() const
{
    TServerStamp now;
    if (!ReadServerStamp(FServerPath, now))
        return ServerGone;
    return now == FStamp ? ServerSame : ServerChanged;
}

// Works in three stages: collect what the old file carries, write the new data under a free name
// and swap it in, then give the old metadata to the new file. Up to the swap a failure is raised.
// After it an nw::Exception becomes warning text, because the new data already holds the name.
QString TServerFileCopy::WriteBack()
{
    // Taken before the copying, so that a save made while the data is on its way differs from the
    // digest kept below and is noticed by LocalChanged.
    const QByteArray digest = LocalDigest();
    nwc::WsFileInfo old;
    const bool exists = nw::WsGetFileInfo(FServerPath, old) == 0;
    // What the old file carries besides its data, read before anything changes; the trustees
    // keep the handle they were read with.
    const nw::ConnHandleScope handle(FRef);
    nwc::EntryInfo entry;
    // False for a file that is made anew: there is nothing to give back then, and the last stage
    // is skipped.
    const bool haveEntry =
        exists && handle.Handle() != 0 &&
        nw::ReadEntryInfo(handle.Handle(), FVolumePath, entry, nwc::SA_FILES_ALL) == 0;
    std::optional<TFileTrustees> trustees;
    if (haveEntry)
        trustees.emplace(handle.Handle(), FVolumePath);

    TNewData data(TNewData::TFreeName{nw::WsExtractFileDir(FServerPath)});
    WriteFileData(FLocalPath, data, FServerPath, false, nullptr);
    const QString temp = data.Path();
    // The first callback moves the new data to the file's name, the second takes that move back.
    const TPlacement placed = PlaceOverTarget(
        FServerPath, exists, [&] { return nw::WsRenameFile(temp, FServerPath); },
        [&] { return nw::WsRenameFile(FServerPath, temp); });
    if (placed.PutCode != 0)
        FailCopy(CopyText("Can not create file %1").arg(FServerPath), placed.PutCode);
    // From here on the data belongs to the server file, and the copy counts as written even if the
    // metadata below cannot be set.
    data.Keep();
    FDigest = digest;

    QString warning;
    if (placed.StuckAside)
        warning = CopyText("The old file %1 could not be deleted; it stays as %2")
                      .arg(FServerPath, *placed.StuckAside);
    if (haveEntry) {
        try {
            // The new data's own modification stays; the rest is the old file's.
            nwc::EntryInfo fresh;
            nwc::EntryInfo target = entry;
            target.attributes |= ArchiveNeeded;
            // If this read fails, target keeps the old file's modification and access values.
            if (nw::ReadEntryInfo(handle.Handle(), FVolumePath, fresh, nwc::SA_FILES_ALL) == 0) {
                target.modifyDate = fresh.modifyDate;
                target.modifyTime = fresh.modifyTime;
                target.modifierId = fresh.modifierId;
                target.lastAccessDate = fresh.lastAccessDate;
            }
            nw::SetEntryInfo(handle.Handle(), FVolumePath, target, nwc::SA_FILES_ALL, true);
            if (!trustees->IsEmpty()) {
                TTrusteePrompts prompts;
                trustees->WriteTo(handle.Handle(), FVolumePath, prompts);
            }
        } catch (const nw::Exception &E) {
            if (!warning.isEmpty())
                warning += QLatin1Char('\r');
            warning += CopyText("%1 was written, but not all of its attributes, owners, dates "
                                "and trustees could be given back:\r%2")
                           .arg(FServerPath, E.Message());
        }
    }
    // Read last, after the renaming and the metadata, so that the file as this call left it
    // becomes the new base and ServerState does not report the call's own changes.
    ReadServerStamp(FServerPath, FStamp);
    return warning;
}

void TServerFileCopy::KeepLocal()
{
    // The server's file keeps the stamp the copy was made from: a later save asks again.
    FDigest = LocalDigest();
}

} // namespace filemgr
