#pragma once
// What the connections of a server hold open: the open files of one connection or of the
// whole server, the connections that use a file, the logical locks, semaphores and physical
// record locks, rendered as the lines the connection and open-file pages split at '|'; and the
// renames of files and directories on a server. The listings run on the connection tree's
// update thread as well as on the main thread; locks, semaphores and renames on the main
// thread. Operations taking a ConnRef open their own handle and close it before they return.

#include "nw/WalkEnd.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <cstdint>
#include <optional>

namespace nw {

// Whether a server scan goes on after an answer: the handle came back neither at the end nor
// as it was asked (a server handing the same handle back would answer the same entry for ever).
bool Advanced(std::uint16_t asked, std::uint16_t answered);

// Whether the scan of all open files includes the server's own connection 0; off until the
// open-files page turns it on. The setter answers the value it replaces.
bool IncludeServerFiles();
bool SetIncludeServerFiles(bool on);

// "(Read/Write)", then "  Deny:(...)" and " Status:" with its flags, from an access byte.
QString AccessText(std::uint8_t accessControl);
// "Lock" or "Share" for the lock flags 0xFE and 0xFF, then the lock type's text.
QString LockText(std::uint8_t lockType, std::uint8_t lockFlag);
// The flag texts of a logical lock's status and of a connection's physical lock type.
QString LogicalLockFlags(std::uint8_t status);
QString PhysicalLockFlags(std::uint8_t lockType);

// The volume path ("VOL:DIR\NAME", OEM) of an open file from its volume and directory entry,
// cut after the last occurrence of fileName; empty when the volume or the path cannot be read.
QByteArray GetOpenFilePath(nwc::ConnHandle handle, std::uint8_t volumeNumber,
                           std::uint32_t dirEntry, const QByteArray &fileName);

// Adds the paths (or "path - access lock" lines) of a connection's open files that pass the
// masks (none: every file). GetConnOpenFiles answers Success when the scan came to its end (a
// number that holds no connection included), else the code that cut it short.
nwc::Completion GetConnOpenFiles(nwc::ConnHandle handle, QStringList &list, std::uint32_t connNo,
                                 const std::optional<QString> &masks = std::nullopt);
void GetConnOpenFileDetails(nwc::ConnHandle handle, QStringList &list, std::uint32_t connNo,
                            const std::optional<QString> &masks = std::nullopt);
// Adds "%3d: user access lock - address" per connection that has the file (OEM path) open.
void GetFileConnections(nwc::ConnHandle handle, QStringList &list, const QByteArray &filePath);
// Adds the paths of every open file of the server, or of those in dir (upper case, as the
// directory part of a path: "SYS:PUBLIC"). The agent's scan when RP_ScanOpen is on and it
// opens; else connection by connection through the client until stop is set. Answers how the
// walk ended; a walk stopped or failed half-way has added the part it read.
TWalkResult ListServerOpenFiles(nwc::ConnHandle handle, QStringList &list,
                                const std::optional<QString> &dir, const std::atomic<bool> *stop,
                                const std::optional<QString> &masks = std::nullopt);
// The directories holding open files and the number of open files, by the agent's scan only:
// nothing when that road is not there (list untouched); else how its walk ended, fileCount set
// only when it is whole.
std::optional<TWalkResult> ListOpenFileDirsRemote(nwc::ConnRef ref,
                                                  const std::optional<QString> &masks,
                                                  QStringList &list, const std::atomic<bool> *stop,
                                                  int &fileCount);

// Each clears list and answers whether it holds a line afterwards.
bool GetConnLogicalLocks(nwc::ConnRef ref, std::uint32_t connNo, QStringList &list);
bool GetConnSemaphores(nwc::ConnRef ref, std::uint32_t connNo, QStringList &list);
bool GetConnPhysicalLocks(nwc::ConnRef ref, std::uint32_t connNo, const QByteArray &filePath,
                          QStringList &list);
// Stops after 1000 lines; never for files in SYS:_NETWARE\ nor on servers before 4.11.
bool GetFilePhysicalLocks(nwc::ConnRef ref, const QByteArray &filePath, QStringList &list);

// Renames a file (OEM volume paths). Raises TNWException "Unable to rename file\r<old path>"
// with the client's code when the server refuses; false when no handle could be opened.
bool RenameNWFile(nwc::ConnRef ref, const QByteArray &oldPath, const QByteArray &newPath);
// Gives a directory a new name in its parent; false when refused, never raises.
bool RenameNWDirectory(nwc::ConnRef ref, const QByteArray &dirPath, const QByteArray &newName);

} // namespace nw
