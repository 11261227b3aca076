#pragma once
// The workstation's files as one API, whatever holds them: UNC paths ("\\FS1\SYS\X") and paths
// on mapped drives ("H:\X") reach the servers through the client's workstation files; absolute
// paths of this machine ("/home/x") are its own files. Opening, reading and writing at an
// offset, the server's own copy between two open files, existence, attributes, dates, deletes,
// renames and new directories with their parents. Any thread may call these; one handle is
// used by one thread at a time.
//
// Attributes are the file-system word of WsFileInfo: read-only 0x1, hidden 0x2, system 0x4,
// directory 0x10, archive 0x20. This machine's files show read-only when their owner may not
// write them.

#include "nwclient/WorkstationFiles.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <cstdint>
#include <memory>

namespace nw {

// A path of this machine's own file system (as against a server's through the client).
bool IsLocalPath(const QString &Path);

// The path's directory and its file part, at the last '\' or '/' (a local path keeps its '/').
QString WsExtractFileDir(const QString &Path);
QString WsExtractFileName(const QString &Path);
// Dir and Name with the separator of Dir's kind between them.
QString WsJoinPath(const QString &Dir, const QString &Name);
// The form two paths are compared in: separators unified, no trailing separator, and for
// server paths (whose names ignore case) in capitals.
QString WsNormalizedPath(const QString &Path);

nwc::Completion WsGetFileInfo(const QString &Path, nwc::WsFileInfo &Info);
bool WsFileExists(const QString &Path);
bool WsDirectoryExists(const QString &Path);
// Creates the directory and every missing parent; Created counts the directories made. An
// existing directory is no failure.
nwc::Completion WsForceDirectories(const QString &Path, int &Created);
nwc::Completion WsDeleteFile(const QString &Path);
// Within one directory or volume; the target must not exist.
nwc::Completion WsRenameFile(const QString &From, const QString &To);
nwc::Completion WsSetFileAttributes(const QString &Path, std::uint32_t Attributes);
// The modification time (an invalid one leaves it).
nwc::Completion WsSetFileTime(const QString &Path, const QDateTime &Modified);

// One open file, closed when the object goes.
class TWsFile
{
public:
    TWsFile() = default;
    ~TWsFile();
    TWsFile(const TWsFile &) = delete;
    TWsFile &operator=(const TWsFile &) = delete;

    nwc::Completion Open(const QString &Path, nwc::WsOpenMode Mode, nwc::WsShare Share);
    bool IsOpen() const;
    bool IsLocal() const { return FLocal != nullptr; }
    nwc::WsFileHandle Handle() const { return FHandle; }
    // Data emptied first; fewer bytes than Count at the end of the file.
    nwc::Completion ReadAt(qint64 Offset, qint32 Count, QByteArray &Data);
    // InsufficientSpace when the disk or the server's limits have no room.
    nwc::Completion WriteAt(qint64 Offset, const QByteArray &Data);
    nwc::Completion Size(qint64 &Bytes);
    // Closing a written file may fail (its last data not stored); the code says so.
    nwc::Completion Close();

private:
    std::unique_ptr<QFile> FLocal;
    nwc::WsFileHandle FHandle = 0;
};

// The server copies up to Count bytes from one open server file to another; InvalidParameter
// when either is a local file.
nwc::Completion WsServerFileCopy(TWsFile &From, TWsFile &To, qint64 FromOffset, qint64 ToOffset,
                                 std::uint32_t Count, std::uint32_t &Copied);

} // namespace nw
