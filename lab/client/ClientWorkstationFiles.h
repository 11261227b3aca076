#pragma once
// The lab's WorkstationFiles facet: the workstation's drive table and files on the lab's
// volumes. Any thread may call any member.
//
// A drive is mapped to a connection; a path on it reaches the server only while that
// connection is logged in, a UNC path through any logged-in connection of this workstation to
// the server it names (NoSuchServer otherwise). Names are matched by either name, as the
// desktop sees them. The rights of the connection's user decide, with these codes:
//   reading                          Read       NoOpenRights (0x8982)
//   writing an existing file         Write      NoOpenRights
//   writing a new file               Create     NoCreateRights (0x8984)
//   deleting                         Erase      NoDeleteRights (0x898A)
//   renaming                         Modify     NoRenameRights (0x898B)
//   setting times or attributes      Modify     NoModifyRights (0x898C)
//   making a directory               Create     NoCreateRights
// A directory without File scan lists empty. A path naming a directory where a file is meant
// (reading, deleting) is InvalidPath; so is renaming to another server or volume. Attributes and
// use refuse as the server's own calls do: a read-only or delete-inhibited file is not deleted
// (ReadOnly 0x8990), nor one a connection holds open (FileInUse 0x898E), and Rename inhibit
// refuses a rename (NoRenameRights). A deleted file waits for salvage as after the server's
// delete.
//
// Open files are this program's (State::files), each on the volume's real file; rights are
// checked when it is opened. A handle whose connection logged out, went, or now has another
// user is closed at its next use (InvalidParameter) or at the next open, as a server closes a
// station's files when it logs out. Room for a write is counted from figures the program keeps
// per volume, directory with a space limit and owner with a restriction: walked once, kept up
// by its own writes, forgotten after a write beside the handles, and walked afresh before a
// write is refused.

#include "lab/client/ClientState.h"

#include <functional>
#include <nwclient/WorkstationFiles.h>

namespace lab::client {

class WorkstationFilesFacet final : public nwc::WorkstationFiles
{
public:
    explicit WorkstationFilesFacet(State &state) : state_(state) {}

    nwc::Completion getDriveMappings(QList<nwc::DriveMapping> &mappings) override;
    nwc::Completion mapDrive(QChar drive, nwc::ConnHandle handle,
                             const nwc::OemString &volumePath) override;
    nwc::Completion deleteDriveMapping(QChar drive) override;
    nwc::Completion parseNetWarePath(const QString &path, nwc::ConnHandle &handle,
                                     nwc::OemString &volumePath) override;
    nwc::Completion listDirectory(const QString &path, QList<nwc::WsFileInfo> &entries) override;
    nwc::Completion getFileInfo(const QString &path, nwc::WsFileInfo &info) override;
    nwc::Completion readFile(const QString &path, QByteArray &contents) override;
    nwc::Completion writeFile(const QString &path, const QByteArray &contents,
                              bool failIfExists) override;
    nwc::Completion copyFile(const QString &from, const QString &to, bool failIfExists) override;
    nwc::Completion deleteFile(const QString &path) override;
    nwc::Completion renameFile(const QString &from, const QString &to) override;
    nwc::Completion setFileTimes(const QString &path, const QDateTime &created,
                                 const QDateTime &modified) override;
    nwc::Completion setFileAttributes(const QString &path, std::uint32_t attributes) override;
    nwc::Completion createDirectory(const QString &path) override;
    nwc::Completion openFile(const QString &path, nwc::WsOpenMode mode, nwc::WsShare share,
                             nwc::WsFileHandle &handle) override;
    nwc::Completion openFileAt(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                               const nwc::OemString &path, std::uint8_t nameSpace,
                               std::uint16_t searchAttributes, nwc::WsOpenMode mode,
                               nwc::WsShare share, nwc::WsFileHandle &file) override;
    // The opens in one read transaction, which walks to the directory once.
    nwc::Completion openFilesAt(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                const QList<nwc::OemString> &names, std::uint8_t nameSpace,
                                std::uint16_t searchAttributes, nwc::WsShare share,
                                QList<nwc::WsOpened> &opened) override;
    nwc::Completion readAt(nwc::WsFileHandle handle, qint64 offset, qint32 count,
                           QByteArray &data) override;
    nwc::Completion writeAt(nwc::WsFileHandle handle, qint64 offset,
                            const QByteArray &data) override;
    nwc::Completion getOpenFileSize(nwc::WsFileHandle handle, qint64 &size) override;
    nwc::Completion closeFile(nwc::WsFileHandle handle) override;
    nwc::Completion serverFileCopy(nwc::WsFileHandle from, nwc::WsFileHandle to, qint64 fromOffset,
                                   qint64 toOffset, std::uint32_t count,
                                   std::uint32_t &copied) override;

private:
    nwc::Completion write(db::Database &db, const QString &path, const QByteArray &contents,
                          bool failIfExists);
    nwc::Completion openForReading(db::Database &db, const QString &path,
                                   const std::shared_ptr<OpenWsFile> &file,
                                   nwc::WsFileHandle &opened);
    nwc::Completion openForWriting(db::Database &db, const QString &path,
                                   const std::shared_ptr<OpenWsFile> &file,
                                   nwc::WsFileHandle &opened);
    // The open of an entry found already: the other opens and the disk's file (the one found
    // holds opened, where resolve opened it).
    nwc::Completion openFound(db::Database &db, const server::conntable::Connection &connection,
                              const server::servers::Server &server,
                              const server::fs::Location &location,
                              const std::shared_ptr<OpenWsFile> &file, nwc::WsFileHandle &opened,
                              server::fs::Found *found = nullptr);
    // The open for reading of an entry path led to: the entry's kind and attributes, then as
    // openFound.
    nwc::Completion openLocated(db::Database &db, const server::conntable::Connection &connection,
                                const server::servers::Server &server,
                                const server::fs::Location &location, server::fs::Found &found,
                                const nwc::OemString &path, std::uint16_t searchAttributes,
                                const std::shared_ptr<OpenWsFile> &file, nwc::WsFileHandle &opened);
    // One open of openFilesAt, in its transaction, from what its handle stands for (and
    // whether that was found a folder in this request): the handle when it succeeds, none
    // reserved otherwise.
    nwc::Completion openOneAt(db::Database &db, const server::conntable::Connection &connection,
                              const server::servers::Server &server,
                              const std::optional<server::fs::Location> &base, bool baseIsFolder,
                              const nwc::OemString &name, server::fs::Match match,
                              std::uint8_t nameSpace, std::uint16_t searchAttributes,
                              nwc::WsShare share, nwc::WsFileHandle &opened);
    nwc::Completion createIn(db::Database &db, const server::conntable::Connection &connection,
                             const server::servers::Server &server,
                             const server::fs::Location &parent, QByteArray name,
                             const std::shared_ptr<OpenWsFile> &file, nwc::WsFileHandle &opened);
    // Runs open(opened), which may reserve a handle: the handle when it succeeds, else the
    // handle released again.
    nwc::Completion reserved(nwc::WsFileHandle &handle,
                             const std::function<nwc::Completion(nwc::WsFileHandle &)> &open);
    std::shared_ptr<OpenWsFile> liveFile(nwc::WsFileHandle handle);
    void closeFilesOfGoneConnections();
    // InsufficientSpace when a file growing from oldSize to newSize bytes finds no room on its
    // volume or under a space limit of one of its directories. Without a database (no
    // transaction), NeedsTransaction when the file grows: only a write within the file's bytes
    // takes no room.
    static constexpr nwc::Completion NeedsTransaction = -1;
    nwc::Completion room(db::Database *db, const OpenWsFile &file, qint64 oldSize, qint64 newSize);
    // Writes length bytes at offset, chunk(done) giving the next bytes, once there is room for
    // them all; nothing of a write that fails is kept. Without a database, NeedsTransaction, with
    // nothing written, when the write would grow the file. Where given, direct(fd, at, length)
    // first moves what it can of them into the file's descriptor itself and says how much;
    // chunk gives the rest.
    using DirectWrite = std::function<qint64(int, qint64, qint64)>;
    nwc::Completion writeBytes(db::Database *db, OpenWsFile &file, qint64 offset, qint64 length,
                               const std::function<QByteArray(qint64)> &chunk,
                               const DirectWrite &direct = {});

    State &state_;
};

} // namespace lab::client
