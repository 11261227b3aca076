#pragma once
// The lab's Entries facet: entries of the lab's volumes, their metadata and trustees.
// Any thread may call any member.
//
// Codes the callers can rely on:
// - A lookup (getNSEntryInfo, modifyDosInfo) that finds nothing, or only an entry its search
//   attributes leave out, answers InvalidPath (0x899C), never NoMoreOrHardware.
// - A scan takes the matching entries when it starts (sequence 0xFFFFFFFF) and hands them out
//   from that picture; NoMoreOrHardware (0x89FF) after the last one ends it, and so does
//   freeing its directory handle. A sequence value that no running scan of the handle gave out
//   answers NoMoreOrHardware too. A user without File scan on the directory finds it empty.
// - getEffectiveRights answers NoSearchRights (0x8989) when the user has no right on the entry
//   and cannot see it from its parent either (a volume root has none), else the rights, 0
//   included.
// - Calls that need a directory handle (scans, space limits, deleted files) answer
//   BadDirectoryHandle for 0.
// - A deleted file's sequence is the same in every scan while it waits; purge and salvage
//   answer NoMoreOrHardware for a sequence that does not wait in the directory that the
//   handle, the volume number and the directory base (the directory's dirEntNum) all name.

#include "lab/client/ClientState.h"

#include <nwclient/Entries.h>

namespace lab::client {

class EntriesFacet final : public nwc::Entries
{
public:
    explicit EntriesFacet(State &state) : state_(state) {}

    nwc::Completion getNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                   const nwc::OemString &path, std::uint8_t srcNameSpace,
                                   std::uint8_t dstNameSpace, std::uint16_t searchAttributes,
                                   std::uint32_t infoMask, nwc::EntryInfo &info) override;
    nwc::Completion getNSPath(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                              const nwc::OemString &path, nwc::PathKind kind,
                              std::uint8_t srcNameSpace, std::uint8_t dstNameSpace,
                              std::uint32_t capacity, nwc::OemString &result) override;
    nwc::Completion getNameInNameSpace(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                       const nwc::OemString &path, std::uint8_t srcNameSpace,
                                       std::uint8_t dstNameSpace, std::uint32_t capacity,
                                       nwc::OemString &name) override;
    nwc::Completion scanNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                    std::uint8_t nameSpace, std::uint16_t searchAttributes,
                                    nwc::SearchSequence &sequence, const nwc::OemString &pattern,
                                    std::uint32_t infoMask, nwc::EntryInfo &info) override;
    nwc::Completion modifyDosInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                  const nwc::OemString &path, std::uint8_t nameSpace,
                                  std::uint16_t searchAttributes, std::uint32_t modifyMask,
                                  const nwc::ModifyDosInfo &info) override;
    nwc::Completion getEffectiveRights(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                       const nwc::OemString &path, std::uint16_t &rights) override;
    nwc::Completion scanTrustees(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                 const nwc::OemString &path, std::uint32_t &iteration,
                                 nwc::TrusteeBatch &batch) override;
    nwc::Completion addTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                               const nwc::OemString &path, nwc::ObjectId object,
                               std::uint16_t rights) override;
    nwc::Completion deleteTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                  const nwc::OemString &path, nwc::ObjectId object) override;
    nwc::Completion createDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                    const nwc::OemString &path, std::uint8_t rightsMask) override;
    nwc::Completion getDirSpaceLimits(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                      QList<nwc::SpaceLimit> &limits) override;
    nwc::Completion deleteNSEntry(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                  const nwc::OemString &path, std::uint8_t nameSpace,
                                  std::uint16_t searchAttributes) override;
    nwc::Completion removeDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                    const nwc::OemString &path) override;
    nwc::Completion renameFile(nwc::ConnHandle handle, nwc::DirHandle fromDir,
                               const nwc::OemString &from, std::uint8_t searchAttributes,
                               nwc::DirHandle toDir, const nwc::OemString &to) override;
    nwc::Completion renameDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                    const nwc::OemString &path,
                                    const nwc::OemString &newName) override;
    nwc::Completion scanDeletedFiles(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                     std::uint32_t &iteration, std::uint32_t &volume,
                                     std::uint32_t &dirBase, QByteArray &record) override;
    nwc::Completion purgeDeletedFile(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                     std::uint32_t sequence, std::uint32_t volume,
                                     std::uint32_t dirBase, const nwc::OemString &name) override;
    nwc::Completion recoverDeletedFile(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                       std::uint32_t sequence, std::uint32_t volume,
                                       std::uint32_t dirBase, const nwc::OemString &name,
                                       const nwc::OemString &newName) override;

private:
    // Runs f(db, connection, server, location, entry) for the entry path names, read in the
    // way match says, in a transaction of the given kind; a call that answers nothing of the
    // entry's DOS name looks it up with DosName::WhenCheap.
    using EntryCall = std::function<nwc::Completion(
        db::Database &, const server::conntable::Connection &, const server::servers::Server &,
        const server::fs::Location &, const server::fs::Entry &)>;
    nwc::Completion onEntry(nwc::ConnHandle handle, db::Transaction::Kind kind,
                            nwc::DirHandle dirHandle, const nwc::OemString &path,
                            server::fs::Match match, const EntryCall &f,
                            server::fs::DosName dosName = server::fs::DosName::Named);
    // Starts a scan and takes its first entry; NoMoreOrHardware when it has none.
    nwc::Completion startScan(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                              std::uint8_t nameSpace, std::uint16_t searchAttributes,
                              const nwc::OemString &pattern, ScanStep &first);
    // The entry of directory that a pattern without wildcards names, when the scan shows it.
    static bool literalEntry(db::Database &db, const server::servers::Server &server,
                             const server::fs::Location &directory, const QByteArray &name,
                             const EntryScan &scan, server::fs::Entry &entry);
    // Takes the scan's next entry, reading on where what was read is used up; false at its end.
    // Stops where the reader waits for prepare() (scan.reader->wantsPrepare()).
    static bool nextOf(db::Database *db, EntryScan &scan, server::fs::Entry &entry);
    // nextOf in read transactions of its own, with what the reader waits for done between
    // them, outside the store's turn.
    bool nextRead(EntryScan &scan, server::fs::Entry &entry);
    // Runs f(db, connection, directory, its entry) for the handle's directory when the user
    // has right there, else answers refusal.
    using DeletedCall =
        std::function<nwc::Completion(db::Database &, const server::conntable::Connection &,
                                      const server::fs::Location &, const server::fs::Entry &)>;
    nwc::Completion onDeletedFiles(nwc::ConnHandle handle, db::Transaction::Kind kind,
                                   nwc::DirHandle dirHandle, std::uint16_t right,
                                   nwc::Completion refusal, const DeletedCall &f);
    // A change of object's assignment, once the caller holds Access control on the entry: f
    // gets the assignment as it stands (none: nullopt) and the rights the caller holds.
    using TrusteeChange =
        std::function<nwc::Completion(db::Database &, const server::fs::Location &,
                                      std::optional<std::uint16_t> before, std::uint16_t held)>;
    nwc::Completion changeTrustee(const char *call, nwc::ConnHandle handle,
                                  nwc::DirHandle dirHandle, const nwc::OemString &path,
                                  nwc::ObjectId object, const TrusteeChange &f);

    State &state_;
};

} // namespace lab::client
