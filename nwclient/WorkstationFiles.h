#pragma once
// Workstation files facet: the workstation's drive letters mapped to server directories, and
// files reached through them or through UNC paths (\\FS1\SYS\PUBLIC\X.TXT), as the desktop's
// own file calls reach them. Any thread may call any member.
//
// Paths here are the workstation's, in Unicode: "H:\PUBLIC\X.TXT" on a mapped drive (either
// separator; drive letters in any case) or "\\SERVER\VOLUME\..." . They reach a server only
// through a connection of this workstation that is logged in (NoSuchServer otherwise), with the
// rights of its user; a path that leaves the volume ("..") is InvalidPath.

#include "nwclient/Volumes.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace nwc {

struct DriveMapping
{
    QChar drive; // 'A'..'Z'
    ConnRef ref = 0;
    OemString volumePath; // "SYS:USERS\ADMIN", a root "SYS:"
};

// A file opened through this facet; 0 is no file. Handles belong to the workstation, not to a
// connection: they stay valid until closed, and any thread may use one (one call at a time).
using WsFileHandle = std::uint32_t;

// How openFile opens a file.
enum class WsOpenMode : std::uint8_t {
    Read,         // an existing file, for reading
    CreateAlways, // a new empty file for writing (an existing one is emptied), Create or Write
    CreateNew,    // a new empty file for writing; FileExists where a file has the name, as one
                  // step, so that nothing made in between is emptied
};
// What other opens of the same file may do meanwhile.
enum class WsShare : std::uint8_t { DenyNone, DenyWrite, DenyAll };

struct WsFileInfo
{
    QString name;
    bool directory = false;
    qint64 size = 0;
    std::uint32_t attributes = 0;
    QDateTime created;
    QDateTime modified;
};

// What an open of openFilesAt answered for one file: its code and, where that is Success, its
// handle.
struct WsOpened
{
    Completion result = 0;
    WsFileHandle handle = 0;
};

class WorkstationFiles
{
public:
    virtual ~WorkstationFiles();

    // By drive letter.
    virtual Completion getDriveMappings(QList<DriveMapping> &mappings) = 0;
    // InvalidParameter for a letter outside A..Z, InvalidPath when the directory does not exist.
    // A drive mapped already is mapped anew.
    virtual Completion mapDrive(QChar drive, ConnHandle handle, const OemString &volumePath) = 0;
    // InvalidParameter when the drive is not mapped.
    virtual Completion deleteDriveMapping(QChar drive) = 0;

    // The volume path of a path on a mapped drive or a UNC path, with a handle of the server's
    // connection that the caller closes. InvalidPath for a path not on NetWare (a local drive,
    // a drive not mapped).
    virtual Completion parseNetWarePath(const QString &path, ConnHandle &handle,
                                        OemString &volumePath) = 0;

    // The entries of a directory, without "." and "..".
    virtual Completion listDirectory(const QString &path, QList<WsFileInfo> &entries) = 0;
    virtual Completion getFileInfo(const QString &path, WsFileInfo &info) = 0;
    virtual Completion readFile(const QString &path, QByteArray &contents) = 0;
    // Replaces the file's contents (creating it when missing); FileExists with failIfExists.
    virtual Completion writeFile(const QString &path, const QByteArray &contents,
                                 bool failIfExists) = 0;
    virtual Completion copyFile(const QString &from, const QString &to, bool failIfExists) = 0;
    virtual Completion deleteFile(const QString &path) = 0;
    virtual Completion renameFile(const QString &from, const QString &to) = 0;
    // An invalid time leaves that time as it is.
    virtual Completion setFileTimes(const QString &path, const QDateTime &created,
                                    const QDateTime &modified) = 0;
    // The file-system attributes of a file or directory (read-only 0x1, hidden 0x2, system
    // 0x4, archive 0x20); the entry's other attribute bits stay as they are. NoModifyRights
    // without Modify.
    virtual Completion setFileAttributes(const QString &path, std::uint32_t attributes) = 0;
    // One new directory (its parent must exist): FileExists when the name is taken,
    // NoCreateRights without Create in the parent, InvalidPath when the parent is missing.
    virtual Completion createDirectory(const QString &path) = 0;

    // Files by handle, as the desktop's file calls reach them. openFile: InvalidPath when the
    // file (Read) or its folder (CreateAlways) is missing or a directory; NoOpenRights without
    // Read (Read) or Write (an existing file); NoCreateRights without Create (a new file);
    // ReadOnly for CreateAlways over a read-only or transactional file; FileInUse when an open
    // of another handle denies what this one asks, or this one denies what an open one does.
    virtual Completion openFile(const QString &path, WsOpenMode mode, WsShare share,
                                WsFileHandle &handle) = 0;
    // The same open as a server's own, by a path relative to one of the connection's directory
    // handles (dirHandle 0: a full volume path "SYS:PUBLIC\X.TXT") in a name space; hidden and
    // system files are found only with their bit in searchAttributes. The handle is this facet's,
    // as openFile's. InvalidConnection for a connection handle not open; BadDirectoryHandle for
    // a directory handle the connection does not hold; NameSpaceNotLoaded for a name space the
    // volume lacks; InvalidPath when the file is missing, hidden from the search attributes, a
    // directory, or its directory is gone (removed since the handle was made); the
    // rest as openFile, with the rights of the connection's user (none before it logs in).
    virtual Completion openFileAt(ConnHandle handle, DirHandle dirHandle, const OemString &path,
                                  std::uint8_t nameSpace, std::uint16_t searchAttributes,
                                  WsOpenMode mode, WsShare share, WsFileHandle &file) = 0;
    // Several files of one directory opened for reading, each as openFileAt(handle, dirHandle,
    // names[i], nameSpace, searchAttributes, WsOpenMode::Read, share) would open it, in one
    // request where the client can: opened[i] is what the open of names[i] answered, and the
    // caller closes each handle it got. The answer is the request's own: Success when opened
    // holds one answer for each name, else opened is empty and no file was opened. Unless a
    // client does better, the opens one by one.
    virtual Completion openFilesAt(ConnHandle handle, DirHandle dirHandle,
                                   const QList<OemString> &names, std::uint8_t nameSpace,
                                   std::uint16_t searchAttributes, WsShare share,
                                   QList<WsOpened> &opened);
    // Up to count bytes from offset (fewer at the end of the file, none past it).
    // InvalidParameter for a handle not open or not opened for reading.
    virtual Completion readAt(WsFileHandle handle, qint64 offset, qint32 count,
                              QByteArray &data) = 0;
    // The bytes at offset, growing the file as needed. InsufficientSpace when the volume, a
    // space limit of one of the file's directories or the space restriction of the file's
    // owner on the volume (the user's, for a file this handle made) has no room for them:
    // nothing of that write is kept, what was written before is. A handle whose connection
    // logged out is closed: InvalidParameter, here and in every call on it.
    virtual Completion writeAt(WsFileHandle handle, qint64 offset, const QByteArray &data) = 0;
    virtual Completion getOpenFileSize(WsFileHandle handle, qint64 &size) = 0;
    // InvalidParameter for a handle not open. A file written through the handle gets its
    // modification time when it is closed.
    virtual Completion closeFile(WsFileHandle handle) = 0;
    // The server copies count bytes from one open file to another without the data passing
    // through the workstation; copied tells how many it did (fewer at the end of the source,
    // 0 when it fails).
    // Both files must be on one server: InvalidParameter otherwise, and for handles not open
    // for reading (from) or writing (to); InsufficientSpace as writeAt.
    virtual Completion serverFileCopy(WsFileHandle from, WsFileHandle to, qint64 fromOffset,
                                      qint64 toOffset, std::uint32_t count,
                                      std::uint32_t &copied) = 0;
};

} // namespace nwc
