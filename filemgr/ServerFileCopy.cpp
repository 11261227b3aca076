#include "filemgr/ServerFileCopy.h"

#include "filemgr/CopyTarget.h"
#include "nw/WsFiles.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace filemgr {

namespace {

// The directory bit of the workstation's attribute word: never written back onto a file.
constexpr std::uint32_t WsDirectoryBit = 0x10;

} // namespace

bool ReadServerStamp(const QString &ServerPath, TServerStamp &Stamp)
{
    nwc::WsFileInfo info;
    if (nw::WsGetFileInfo(ServerPath, info) != 0 || info.directory)
        return false;
    Stamp.Size = info.size;
    Stamp.Modified = info.modified;
    return true;
}

TServerFileCopy::TServerFileCopy(const QString &ServerPath, const QString &Folder, bool ReadOnly)
    : FServerPath(ServerPath), FReadOnly(ReadOnly)
{
    if (!QDir().mkpath(Folder))
        FailCopy(CopyText("Can not create file %1").arg(Folder), nwc::cc::IoError);
    FLocalPath = QDir(Folder).filePath(nw::WsExtractFileName(ServerPath));
    if (!ReadServerStamp(ServerPath, FStamp))
        FailCopy(CopyText("Can not open file %1").arg(ServerPath), nwc::cc::InvalidPath);
    TNewData data(FLocalPath);
    WriteFileData(ServerPath, data, FLocalPath, false, nullptr);
    data.Keep();
    FDigest = LocalDigest();
    if (ReadOnly)
        QFile::setPermissions(FLocalPath, QFile::ReadOwner | QFile::ReadUser);
}

TServerFileCopy::~TServerFileCopy()
{
    QFile::setPermissions(FLocalPath, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(FLocalPath);
    // The folder was the copy's alone; anything a program left beside the copy (its own
    // backups) goes with it.
    QDir(QFileInfo(FLocalPath).absolutePath()).removeRecursively();
}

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

QString TServerFileCopy::WriteBack()
{
    const QByteArray digest = LocalDigest();
    nwc::WsFileInfo old;
    const bool exists = nw::WsGetFileInfo(FServerPath, old) == 0;
    TNewData data(FreeTempName(nw::WsExtractFileDir(FServerPath)));
    WriteFileData(FLocalPath, data, FServerPath, false, nullptr);
    const QString temp = data.Path();
    const TPlacement placed = PlaceOverTarget(
        FServerPath, exists, [&] { return nw::WsRenameFile(temp, FServerPath); },
        [&] { return nw::WsRenameFile(FServerPath, temp); });
    if (placed.PutCode != 0)
        FailCopy(CopyText("Can not create file %1").arg(FServerPath), placed.PutCode);
    data.Keep();
    if (exists)
        nw::WsSetFileAttributes(FServerPath, old.attributes & ~WsDirectoryBit);
    FDigest = digest;
    ReadServerStamp(FServerPath, FStamp);
    if (placed.StuckAside)
        return CopyText("The old file %1 could not be deleted; it stays as %2")
            .arg(FServerPath, *placed.StuckAside);
    return {};
}

void TServerFileCopy::KeepLocal()
{
    // The server's file keeps the stamp the copy was made from: a later save asks again.
    FDigest = LocalDigest();
}

} // namespace filemgr
