/*
 * Routes file work by the form of the path: what IsLocalPath accepts is handled with Qt, and other
 * paths go to the client's workstation files. Qt failures pass through LocalCode, so both routes
 * answer in completion codes. A TWsFile makes that choice once, in Open, and from then on holds
 * either a QFile or a client handle, which its other methods test to pick the route. The helpers
 * that split, join and normalize paths only edit text and do not touch the disk.
 */
#include "nw/WsFiles.h"

#include "nw/NwClient.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Entries.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace nw {

namespace {

nwc::WorkstationFiles &Files()
{
    return NWClient().workstationFiles();
}

bool IsSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// What a failed local file call means to a caller that speaks completion codes.
nwc::Completion LocalCode(const QFile &File)
{
    switch (File.error()) {
    case QFileDevice::NoError:
        return nwc::cc::Success;
    case QFileDevice::ResourceError:
        return nwc::cc::InsufficientSpace;
    case QFileDevice::PermissionsError:
        return nwc::cc::AccessDenied;
    case QFileDevice::OpenError:
        // Qt gives OpenError both for a missing file and for one that cannot be opened, so a
        // second look at the disk tells them apart.
        return QFileInfo(File.fileName()).exists() ? nwc::cc::NoOpenRights : nwc::cc::InvalidPath;
    // Qt's ReadError, WriteError, RemoveError and RenameError, among others, end here.
    default:
        return nwc::cc::IoError;
    }
}

constexpr QFileDevice::Permissions WritePermissions =
    QFileDevice::WriteOwner | QFileDevice::WriteUser;

} // namespace

// "/home/x" is local; "//FS1/SYS" is a UNC path written with forward slashes and goes to the
// client, as do relative and empty paths.
bool IsLocalPath(const QString &Path)
{
    return Path.startsWith(u'/') && !Path.startsWith(QLatin1String("//"));
}

// "\\FS1\SYS\X" gives "\\FS1\SYS", "/x" gives "/", and a name without a separator gives an empty
// string.
QString WsExtractFileDir(const QString &Path)
{
    qsizetype i = Path.size() - 1;
    while (i >= 0 && !IsSeparator(Path.at(i)))
        --i;
    if (i < 0)
        return {};
    // The root of this machine keeps its '/'.
    return i == 0 && IsLocalPath(Path) ? Path.left(1) : Path.left(i);
}

QString WsExtractFileName(const QString &Path)
{
    qsizetype i = Path.size() - 1;
    while (i >= 0 && !IsSeparator(Path.at(i)))
        --i;
    // Without a separator i is -1 and the whole path is the name; after a trailing separator the
    // result is empty.
    return Path.mid(i + 1);
}

QString WsJoinPath(const QString &Dir, const QString &Name)
{
    if (Dir.isEmpty())
        return Name;
    const QChar separator = IsLocalPath(Dir) ? u'/' : u'\\';
    QString name = Name;
    // Leading separators go first, so "H:\A" and "/B/C" join to "H:\A\B\C" without a doubled
    // separator.
    while (!name.isEmpty() && IsSeparator(name.front()))
        name.remove(0, 1);
    if (separator == u'/')
        name.replace(u'\\', u'/');
    else
        name.replace(u'/', u'\\');
    if (name.isEmpty())
        return Dir;
    if (IsSeparator(Dir.back()))
        return Dir + name;
    return Dir + separator + name;
}

QString WsNormalizedPath(const QString &Path)
{
    // cleanPath also resolves "." and ".." in the text; case is kept, since local names may differ
    // by case alone.
    if (IsLocalPath(Path))
        return QDir::cleanPath(Path);
    QString p = Path;
    p.replace(u'/', u'\\');
    // The limit of 3 keeps the backslash of a drive root: "h:/a/" becomes "H:\A", but "h:/" stays
    // "H:\".
    while (p.size() > 3 && p.endsWith(u'\\'))
        p.chop(1);
    return p.toUpper();
}

nwc::Completion WsGetFileInfo(const QString &Path, nwc::WsFileInfo &Info)
{
    Info = {};
    if (!IsLocalPath(Path))
        return Files().getFileInfo(Path, Info);
    const QFileInfo local(Path);
    if (!local.exists())
        return nwc::cc::InvalidPath;
    Info.name = local.fileName();
    Info.directory = local.isDir();
    Info.size = local.isDir() ? 0 : local.size();
    // Only the owner's write bit decides read-only, the same bit that WsSetFileAttributes clears
    // and sets.
    Info.attributes =
        (local.isDir() ? nwc::FA_DIRECTORY : nwc::FA_ARCHIVE) |
        (local.permissions().testFlag(QFileDevice::WriteOwner) ? 0 : nwc::FA_READ_ONLY);
    // Some file systems record no creation time; the modification time then stands in for it.
    Info.created = local.birthTime().isValid() ? local.birthTime() : local.lastModified();
    Info.modified = local.lastModified();
    return nwc::cc::Success;
}

// A record that cannot be read counts as no file, so an unreachable server answers false just as a
// missing name does.
bool WsFileExists(const QString &Path)
{
    nwc::WsFileInfo info;
    return WsGetFileInfo(Path, info) == 0 && !info.directory;
}

bool WsDirectoryExists(const QString &Path)
{
    nwc::WsFileInfo info;
    return WsGetFileInfo(Path, info) == 0 && info.directory;
}

// Climbs to the nearest existing directory and creates on the way back: with only "/a" present,
// "/a/b/c" makes "/a/b", then "/a/b/c", and Created rises by 2. Created is only added to, so the
// caller sets its starting value. Directories made before a failure stay and remain counted.
nwc::Completion WsForceDirectories(const QString &Path, int &Created)
{
    if (Path.isEmpty() || WsDirectoryExists(Path))
        return nwc::cc::Success;
    const QString parent = WsExtractFileDir(Path);
    // A share ("\\SERVER\VOLUME") or a drive is no directory anyone can make.
    if (parent.isEmpty() || parent == Path || parent.endsWith(u':') ||
        (parent.startsWith(QLatin1String("\\\\")) && parent.count(u'\\') < 3))
        return nwc::cc::InvalidPath;
    if (const nwc::Completion rc = WsForceDirectories(parent, Created))
        return rc;
    nwc::Completion rc = nwc::cc::Success;
    if (IsLocalPath(Path))
        rc = QDir().mkdir(Path) ? nwc::cc::Success : nwc::cc::NoCreateRights;
    else
        rc = Files().createDirectory(Path);
    // FileExists can mean that another program made the directory after the check at the top; that
    // is success but is not counted. A plain file of that name keeps the error.
    if (rc == 0)
        ++Created;
    else if (rc == nwc::cc::FileExists && WsDirectoryExists(Path))
        rc = nwc::cc::Success;
    return rc;
}

nwc::Completion WsDeleteFile(const QString &Path)
{
    if (!IsLocalPath(Path))
        return Files().deleteFile(Path);
    QFile file(Path);
    return file.remove() ? nwc::cc::Success : LocalCode(file);
}

nwc::Completion WsRenameFile(const QString &From, const QString &To)
{
    // A rename cannot cross between this machine and a server, because each route sees only its
    // own files.
    if (IsLocalPath(From) != IsLocalPath(To))
        return nwc::cc::InvalidPath;
    if (!IsLocalPath(From))
        return Files().renameFile(From, To);
    // QFile::rename refuses an existing target too, but its error would reach the caller as
    // IoError instead of FileExists.
    if (QFileInfo::exists(To))
        return nwc::cc::FileExists;
    QFile file(From);
    return file.rename(To) ? nwc::cc::Success : LocalCode(file);
}

nwc::Completion WsSetFileAttributes(const QString &Path, std::uint32_t Attributes)
{
    if (!IsLocalPath(Path))
        return Files().setFileAttributes(Path, Attributes);
    QFile file(Path);
    if (!file.exists())
        return nwc::cc::InvalidPath;
    // Only the read-only bit has an effect on a local file. Clearing it restores the owner's write
    // permission alone: mode 0664 set read-only becomes 0444, and cleared again 0644.
    QFileDevice::Permissions permissions = file.permissions();
    if (Attributes & nwc::FA_READ_ONLY)
        permissions &= ~(WritePermissions | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    else
        permissions |= WritePermissions;
    return file.setPermissions(permissions) ? nwc::cc::Success : LocalCode(file);
}

nwc::Completion WsSetFileTime(const QString &Path, const QDateTime &Modified)
{
    if (!IsLocalPath(Path))
        return Files().setFileTimes(Path, {}, Modified);
    if (!Modified.isValid())
        return nwc::cc::Success;
    QFile file(Path);
    // Qt sets times only on an open file, and ExistingOnly keeps ReadWrite from creating a missing
    // one.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return LocalCode(file);
    return file.setFileTime(Modified, QFileDevice::FileModificationTime) ? nwc::cc::Success
                                                                         : LocalCode(file);
}

// The code from Close is lost here, so a writer that must know whether its last data was stored
// calls Close itself first.
TWsFile::~TWsFile()
{
    Close();
}

nwc::Completion TWsFile::Open(const QString &Path, nwc::WsOpenMode Mode, nwc::WsShare Share)
{
    Close();
    if (!IsLocalPath(Path))
        return Files().openFile(Path, Mode, Share, FHandle);
    // The file moves into FLocal only once it is open, so a failed Open leaves the object closed.
    auto file = std::make_unique<QFile>(Path);
    // This machine's files are not locked against other programs: the share mode is the
    // servers' concern.
    const bool opened = Mode == nwc::WsOpenMode::Read
                            ? file->open(QIODevice::ReadOnly | QIODevice::ExistingOnly)
                        : Mode == nwc::WsOpenMode::CreateNew
                            ? file->open(QIODevice::WriteOnly | QIODevice::NewOnly)
                            : file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    // For CreateNew an existing name is tested first, since LocalCode would turn the same
    // OpenError into NoOpenRights.
    if (!opened)
        return Mode == nwc::WsOpenMode::CreateNew && QFileInfo::exists(Path) ? nwc::cc::FileExists
                                                                             : LocalCode(*file);
    FLocal = std::move(file);
    return nwc::cc::Success;
}

bool TWsFile::IsOpen() const
{
    return FLocal != nullptr || FHandle != 0;
}

nwc::Completion TWsFile::ReadAt(qint64 Offset, qint32 Count, QByteArray &Data)
{
    Data.clear();
    if (FHandle != 0)
        return Files().readAt(FHandle, Offset, Count, Data);
    if (!FLocal)
        return nwc::cc::InvalidParameter;
    if (!FLocal->seek(Offset))
        return LocalCode(*FLocal);
    // Data is sized for the whole request and then cut to what arrived: 100 bytes asked at offset
    // 950 of a 1000-byte file leave 50.
    Data.resize(Count);
    const qint64 read = FLocal->read(Data.data(), Count);
    if (read < 0) {
        Data.clear();
        return LocalCode(*FLocal);
    }
    Data.resize(read);
    return nwc::cc::Success;
}

nwc::Completion TWsFile::WriteAt(qint64 Offset, const QByteArray &Data)
{
    if (FHandle != 0)
        return Files().writeAt(FHandle, Offset, Data);
    if (!FLocal)
        return nwc::cc::InvalidParameter;
    if (!FLocal->seek(Offset))
        return LocalCode(*FLocal);
    const qint64 written = FLocal->write(Data);
    // A short write without an error is taken as lack of room.
    if (written != Data.size())
        return written < 0 ? LocalCode(*FLocal) : nwc::cc::InsufficientSpace;
    return nwc::cc::Success;
}

nwc::Completion TWsFile::Size(qint64 &Bytes)
{
    Bytes = 0;
    if (FHandle != 0)
        return Files().getOpenFileSize(FHandle, Bytes);
    if (!FLocal)
        return nwc::cc::InvalidParameter;
    Bytes = FLocal->size();
    return nwc::cc::Success;
}

nwc::Completion TWsFile::Close()
{
    nwc::Completion rc = nwc::cc::Success;
    if (FHandle != 0) {
        rc = Files().closeFile(FHandle);
        // The handle is forgotten even when closing failed, so a second Close or the destructor
        // does not close it again.
        FHandle = 0;
    }
    if (FLocal) {
        // Buffered data reaches the disk here; a full disk shows only now.
        if (!FLocal->flush())
            rc = LocalCode(*FLocal);
        FLocal->close();
        FLocal.reset();
    }
    return rc;
}

nwc::Completion WsServerFileCopy(TWsFile &From, TWsFile &To, qint64 FromOffset, qint64 ToOffset,
                                 std::uint32_t Count, std::uint32_t &Copied)
{
    Copied = 0;
    // Local files and closed ones both have handle 0, so this one test turns away either kind.
    if (From.Handle() == 0 || To.Handle() == 0)
        return nwc::cc::InvalidParameter;
    return Files().serverFileCopy(From.Handle(), To.Handle(), FromOffset, ToOffset, Count, Copied);
}

} // namespace nw
