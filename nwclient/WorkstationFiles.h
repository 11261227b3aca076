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

struct WsFileInfo
{
    QString name;
    bool directory = false;
    qint64 size = 0;
    std::uint32_t attributes = 0;
    QDateTime created;
    QDateTime modified;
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
};

} // namespace nwc
