/*
 * Carries out a client's volume calls: looking volumes up, reporting their figures and space
 * restrictions, mounting and dismounting them, taking server paths apart and handing out directory
 * handles. Apart from a plain flag query, the public calls run inside state_.run, and from there
 * reach the database through state_.onServer, or through state_.withServer where they need the
 * caller's connection or a write transaction. Volumes asked for by number go through
 * mountedVolume, so a dismounted volume answers like an unknown one. The two figure calls work in
 * two stages, rows fetched in the transaction and counted after it. Directory handles likewise
 * resolve their path first and take a number once the transaction is over.
 */
#include "lab/client/ClientVolumes.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Directory.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"

namespace lab::client {

using namespace nwc::cc;

namespace {

// Volume names come as the library got them from a user: in any case, maybe with their ':'.
QString volumeName(const nwc::OemString &name)
{
    // The blanks go first, so that a ':' followed by blanks is still the last character: "sys: "
    // becomes "sys:" and then "SYS". One ':' is taken off, so "SYS::" stays "SYS:".
    QString text = server::fromOem(name).trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.toUpper();
}

// An unknown number and a dismounted volume both come back empty, and the callers here answer
// NoSuchVolume to either. Code that must reach a dismounted volume, as mounting does, cannot use
// this.
std::optional<server::fs::Volume>
mountedVolume(db::Database &db, const server::servers::Server &server, std::uint32_t number)
{
    auto volume = server::fs::volumeByNumber(db, server, number);
    if (!volume || !volume->mounted)
        return std::nullopt;
    return volume;
}

// The extended figures came with 4.11; 4.1 reports minor 1, 4.11 minor 11.
bool keepsExtendedFigures(const server::servers::Server &server)
{
    // The minor number counts only within major 4: 4.1 gives 1 >= 11 and fails, 4.11 passes, 5.0
    // passes by its major alone and 3.12 fails although its minor is above 11.
    return server.major > 4 || (server.major == 4 && server.minor >= 11);
}

// The value that stands for "no limit" on the server.
std::uint32_t noRestriction(const server::servers::Server &server)
{
    // Reading and setting a restriction both take the value from here, so what
    // getObjectVolumeRestriction reports for an unrestricted object can be written back and means
    // the same.
    return server.major >= 4 ? nwc::NoRestriction4 : nwc::NoRestriction3;
}

// Whether the server knows the id: one of its bindery's, or one of its tree's objects.
bool knowsObject(db::Database &db, const server::servers::Server &server, nwc::ObjectId id)
{
    if (server::servers::binderyById(db, server, id))
        return true;
    // An id may have no key in the tree; the test of key then ends the expression before the
    // directory is asked.
    const auto key = server::servers::objectKey(server, id);
    return key && server::directory::entry(db, *key).has_value();
}

// Reverses the order of the four bytes: 0x01020304 yields the parts 0x01, 0x0200, 0x030000 and
// 0x04000000, together 0x04030201. Applying it twice gives the first value back.
std::uint32_t swapBytes(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace

nwc::Completion VolumesFacet::getVolumeNumber(nwc::ConnHandle handle, const nwc::OemString &name,
                                              std::uint32_t &number)
{
    return state_.run("getVolumeNumber", [&] {
        return state_.onServer(
            handle, [&](db::Database &db, const server::servers::Server &server) {
                const auto volume = server::fs::volumeByName(db, server, volumeName(name));
                // The lookup by name can return a dismounted volume too, so the mounted state has
                // to be tested here.
                if (!volume || !volume->mounted)
                    return NoSuchVolume;
                number = volume->number;
                return Success;
            });
    });
}

nwc::Completion VolumesFacet::getVolumeName(nwc::ConnHandle handle, std::uint32_t number,
                                            nwc::OemString &name)
{
    return state_.run("getVolumeName", [&] {
        return state_.onServer(handle,
                               [&](db::Database &db, const server::servers::Server &server) {
                                   const auto volume = mountedVolume(db, server, number);
                                   if (!volume)
                                       return NoSuchVolume;
                                   name = server::toOem(volume->name);
                                   return Success;
                               });
    });
}

nwc::Completion VolumesFacet::getNameSpaces(nwc::ConnHandle handle, std::uint32_t volume,
                                            std::uint32_t room, QList<std::uint8_t> &nameSpaces)
{
    return state_.run("getNameSpaces", [&] {
        return state_.onServer(handle,
                               [&](db::Database &db, const server::servers::Server &server) {
                                   const auto found = mountedVolume(db, server, volume);
                                   if (!found)
                                       return NoSuchVolume;
                                   // The list is cut to the caller's room, and a cut list is still
                                   // Success: nothing tells the caller that more name spaces
                                   // exist. A room of 0 gives an empty list.
                                   nameSpaces = found->nameSpaces().mid(0, qsizetype(room));
                                   return Success;
                               });
    });
}

nwc::Completion VolumesFacet::getExtendedVolumeInfo(nwc::ConnHandle handle, std::uint32_t volume,
                                                    nwc::ExtendedVolumeInfo &info)
{
    return state_.run("getExtendedVolumeInfo", [&] {
        // The volume's files are counted outside the store's transaction: a large volume
        // would hold every other request up meanwhile.
        std::optional<server::fs::VolumeFigureRows> rows;
        const nwc::Completion rc =
            state_.onServer(handle, [&](db::Database &db, const server::servers::Server &server) {
                // The server's version is tested before the volume, so an older server answers
                // InvalidParameter even for a number it does not have.
                if (!keepsExtendedFigures(server))
                    return InvalidParameter;
                const auto found = mountedVolume(db, server, volume);
                if (!found)
                    return NoSuchVolume;
                // A server new enough may still hold a volume without these figures; that volume
                // gets the same answer as an old server.
                if (!found->extendedFigures)
                    return InvalidParameter;
                rows = server::fs::volumeFigureRows(db, *found);
                return Success;
            });
        // The callback fills rows just before it returns Success, which is what makes the
        // dereference valid. On any other completion info stays as the caller passed it.
        if (rc == Success)
            info = server::fs::extendedFigures(*rows);
        return rc;
    });
}

nwc::Completion VolumesFacet::getVolumeSpace(nwc::ConnHandle handle, std::uint32_t volume,
                                             nwc::VolumeSpace &space)
{
    return state_.run("getVolumeSpace", [&] {
        // Counted outside the store's transaction, as the extended figures are.
        std::optional<server::fs::VolumeFigureRows> rows;
        const nwc::Completion rc =
            state_.onServer(handle, [&](db::Database &db, const server::servers::Server &server) {
                const auto found = mountedVolume(db, server, volume);
                if (!found)
                    return NoSuchVolume;
                // Neither the server's version nor the volume's extendedFigures flag is asked
                // here, so the basic figures are also given where getExtendedVolumeInfo refuses.
                rows = server::fs::volumeFigureRows(db, *found);
                return Success;
            });
        // The basic figures are derived from the same count as the extended ones, together with
        // the volume record kept in rows, so the two calls cannot drift apart in how they count.
        if (rc == Success)
            space = server::fs::basicFigures(rows->volume, server::fs::extendedFigures(*rows));
        return rc;
    });
}

bool VolumesFacet::mountedVolumeListAvailable()
{
    // The flag is atomic because it may be switched while other threads ask. The scan tests it
    // again for itself, so an earlier true here is no promise.
    return listAvailable_;
}

nwc::Completion VolumesFacet::scanMountedVolumeList(nwc::ConnHandle handle, std::uint8_t nameSpace,
                                                    std::uint32_t room, std::uint32_t &iteration,
                                                    QList<nwc::MountedVolume> &volumes)
{
    return state_.run("scanMountedVolumeList", [&] {
        // Comes before any look at the handle: with the list switched off, a bad connection handle
        // answers RequesterFailure as well.
        if (!listAvailable_)
            return RequesterFailure;
        // With room 0 the loop below would find the page full at once and ask an empty list for
        // its last element. The name space is checked for its range and does not filter the
        // volumes.
        if (room == 0 || nameSpace > nwc::NsNt)
            return InvalidParameter;
        return state_.onServer(
            handle, [&](db::Database &db, const server::servers::Server &server) {
                // The iteration is the volume number to go on from, so that a volume mounted or
                // dismounted between two pages neither repeats nor hides another.
                QList<nwc::MountedVolume> page;
                // A next of 0 tells the caller that the list is finished; it is also the value a
                // scan starts with, so a caller who goes on after 0 begins again.
                std::uint32_t next = 0;
                // Paging relies on the volumes coming in ascending number. With 0, 1 and 3 mounted
                // and room 2, the first page holds 0 and 1 and sets next to 2; the call with
                // iteration 2 then returns 3 and leaves next at 0.
                for (const server::fs::Volume &v : server::fs::volumes(db, server)) {
                    if (!v.mounted || std::uint32_t(v.number) < iteration)
                        continue;
                    // Tested after the skip and before the append, so next is set only when
                    // another mounted volume really follows. A list that fits the room exactly
                    // ends with 0, not with an empty extra page.
                    if (page.size() == qsizetype(room)) {
                        next = page.last().number + 1;
                        break;
                    }
                    page.append(nwc::MountedVolume{std::uint32_t(v.number), server::toOem(v.name)});
                }
                // The loop compares against iteration, so it is overwritten only once the page is
                // complete.
                volumes = page;
                iteration = next;
                return Success;
            });
    });
}

nwc::Completion VolumesFacet::scanVolumeRestrictions(nwc::ConnHandle handle, std::uint32_t volume,
                                                     std::uint32_t sequence,
                                                     QList<nwc::VolumeRestriction> &entries)
{
    return state_.run("scanVolumeRestrictions", [&] {
        return state_.onServer(handle, [&](db::Database &db,
                                           const server::servers::Server &server) {
            const auto found = mountedVolume(db, server, volume);
            if (!found)
                return NoSuchVolume;
            const QList<server::fs::Restriction> all = server::fs::spaceRestrictions(db, *found);
            QList<nwc::VolumeRestriction> page;
            // The sequence is a position in the list, not an object id. It is clamped to the
            // list's size: 50 with 20 restrictions starts at 20 and gives an empty list with
            // Success, which marks the end. Ids go out with their bytes swapped, while the calls
            // for a single object take theirs as passed.
            for (qsizetype i = qsizetype(std::min<std::uint64_t>(sequence, all.size()));
                 i < all.size() && page.size() < qsizetype(nwc::MaxRestrictionsPerReply); ++i)
                page.append(nwc::VolumeRestriction{swapBytes(all[i].object), all[i].blocks});
            entries = page;
            return Success;
        });
    });
}

nwc::Completion VolumesFacet::getObjectVolumeRestriction(nwc::ConnHandle handle,
                                                         std::uint32_t volume, nwc::ObjectId object,
                                                         std::uint32_t &restriction,
                                                         std::uint32_t &inUse)
{
    return state_.run("getObjectVolumeRestriction", [&] {
        return state_.onServer(handle, [&](db::Database &db,
                                           const server::servers::Server &server) {
            const auto found = mountedVolume(db, server, volume);
            if (!found)
                return NoSuchVolume;
            // Without this an unknown id would look like an object that merely has no restriction.
            if (!knowsObject(db, server, object))
                return NoSuchObject;
            restriction =
                server::fs::spaceRestriction(db, *found, object).value_or(noRestriction(server));
            // The count is held at the largest 32-bit value, since a plain cast would wrap:
            // 0x100000000 blocks would be reported as 0.
            inUse = std::uint32_t(std::min<std::uint64_t>(
                server::fs::blocksOwnedBy(db, *found, object), 0xFFFFFFFFu));
            return Success;
        });
    });
}

nwc::Completion VolumesFacet::setObjectVolumeRestriction(nwc::ConnHandle handle,
                                                         std::uint32_t volume, nwc::ObjectId object,
                                                         std::uint32_t restriction)
{
    return state_.run("setObjectVolumeRestriction", [&] {
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                const auto found = mountedVolume(db, server, volume);
                if (!found)
                    return NoSuchVolume;
                // The empty path in the Location stands for the volume's root, where the right
                // must be held. The test comes before the object lookup, so a caller without it
                // gets NoModifyRights whether or not the object exists.
                if ((server::fs::effectiveRights(db, server, server::fs::Location{*found, {}},
                                                 userOf(c)) &
                     nwc::TR_SUPERVISOR) == 0)
                    return NoModifyRights;
                if (!knowsObject(db, server, object))
                    return NoSuchObject;
                const std::uint32_t none = noRestriction(server);
                // The limit itself passes, since it is the request to remove the restriction;
                // anything above it is refused.
                if (restriction > none)
                    return InvalidParameter;
                // An empty optional removes the entry, after which a read falls back to the same
                // limit value. A restriction of 0 is not that case: it is stored as a limit of 0
                // blocks.
                server::fs::setSpaceRestriction(
                    db, *found, object,
                    restriction == none ? std::nullopt : std::optional<std::uint32_t>(restriction));
                return Success;
            });
    });
}

// Shared by mounting and dismounting; call is the name under which state_.run runs the request, so
// the two stay distinct there.
nwc::Completion VolumesFacet::setMounted(const char *call, nwc::ConnHandle handle,
                                         const nwc::OemString &name, bool mounted,
                                         std::uint32_t &number)
{
    return state_.run(call, [&] {
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                if (!server::console::isConsoleOperator(db, server, userOf(c)))
                    return NoConsoleRights;
                // Looked up without regard to the mounted state, because a volume to be mounted is
                // normally a dismounted one.
                const auto volume = server::fs::volumeByName(db, server, volumeName(name));
                if (!volume)
                    return NoSuchVolume;
                // Success converts to false, so the branch is taken on a failure, which is passed
                // on and leaves number untouched.
                if (const nwc::Completion rc = server::fs::setMounted(db, *volume, mounted))
                    return rc;
                number = volume->number;
                return Success;
            });
    });
}

nwc::Completion VolumesFacet::mountVolume(nwc::ConnHandle handle, const nwc::OemString &name,
                                          std::uint32_t &number)
{
    return setMounted("mountVolume", handle, name, true, number);
}

nwc::Completion VolumesFacet::dismountVolume(nwc::ConnHandle handle, const nwc::OemString &name)
{
    // The shared method reports the volume's number both ways; this call has no place for it, so
    // it is dropped.
    std::uint32_t number = 0;
    return setMounted("dismountVolume", handle, name, false, number);
}

nwc::Completion VolumesFacet::parseServerPath(const nwc::OemString &path, nwc::OemString &server,
                                              nwc::OemString &volume, nwc::OemString &directory,
                                              nwc::ConnHandle &connHandle)
{
    return state_.run("parseServerPath", [&] {
        // For "LAB1/SYS:PUBLIC\X" the colon is at 8 and the slash at 4: the server is the first 4
        // characters, the volume the 8 - 4 - 1 = 3 after the slash, and the directory what follows
        // the colon.
        const qsizetype colon = path.indexOf(':');
        qsizetype slash = -1;
        // Stops at the first separator before the colon. Without a colon the bound is -1, the loop
        // does not run and slash stays -1, which the next test refuses.
        for (qsizetype i = 0; i < colon && slash < 0; ++i)
            if (path[i] == '/' || path[i] == '\\')
                slash = i;
        // Both names must have at least one character: "/SYS:" fails with slash 0, and "LAB1/:"
        // with colon 5 against slash + 1 = 5. A path that begins with a separator, as a UNC path
        // does, is refused too.
        if (slash <= 0 || colon <= slash + 1)
            return InvalidPath;
        QByteArray rest = path.mid(colon + 1);
        // Leading separators go, so "LAB1/SYS:/PUBLIC" gives "PUBLIC"; those further in stay as
        // written.
        while (rest.startsWith('\\') || rest.startsWith('/'))
            rest.remove(0, 1);

        QString serverName;
        // The callback picks the connection and openHandleWhere opens the handle on it. A server
        // that is unknown and one without a connection both answer NoSuchServer.
        const nwc::Completion rc = state_.openHandleWhere(
            [&](db::Database &db, nwc::ConnRef &ref) {
                const auto found = server::servers::find(db, server::fromOem(path.left(slash)));
                const auto c =
                    found ? server::conntable::findByServer(db, found->key) : std::nullopt;
                if (!c)
                    return NoSuchServer;
                serverName = found->name;
                ref = c->ref;
                return Success;
            },
            connHandle);
        if (rc != Success)
            return rc;
        // The server comes back under its stored name, not as the caller typed it. The volume is
        // only normalised and not looked up, so Success does not mean that it exists or is
        // mounted.
        server = server::toOem(serverName);
        volume = server::toOem(volumeName(path.mid(slash + 1, colon - slash - 1)));
        directory = rest;
        return Success;
    });
}

nwc::Completion VolumesFacet::allocate(nwc::ConnHandle handle, nwc::DirHandle base,
                                       const nwc::OemString &path, server::fs::Match match,
                                       std::uint8_t handleNameSpace, nwc::DirHandle &dirHandle)
{
    // Tested before the connection is looked at, so an unsupported name space is the answer even
    // on a bad handle.
    if (!matchOf(handleNameSpace))
        return NameSpaceNotLoaded;
    // These two carry the result out of the transaction to newDirHandle, and are used only after
    // Success.
    nwc::ConnRef ref = 0;
    server::fs::Location location;
    const nwc::Completion rc =
        state_.withServer(handle, db::Transaction::Kind::Read,
                          [&](db::Database &db, const server::conntable::Connection &c,
                              const server::servers::Server &server) {
                              if (const nwc::Completion found =
                                      state_.locate(db, server, c.ref, base, path, match, location))
                                  return found;
                              // Whether long names are there depends on the volume, which is known
                              // only after the path has been located.
                              if (handleNameSpace == nwc::NsLong && !location.volume.longNameSpace)
                                  return NameSpaceNotLoaded;
                              // A directory handle must stand on an existing directory; a path
                              // that leads to a file is as invalid as one that leads nowhere.
                              const auto entry = server::fs::entry(db, location);
                              if (!entry || !entry->directory)
                                  return InvalidPath;
                              ref = c.ref;
                              return Success;
                          });
    if (rc != Success)
        return rc;
    // The number is taken last, after every check, so a refused path uses up none of the
    // connection's handles and needs no cleanup.
    const auto number = state_.newDirHandle(ref, location, handleNameSpace);
    if (!number)
        return NoMoreDirHandles;
    dirHandle = *number;
    return Success;
}

nwc::Completion VolumesFacet::allocTempNSDirHandle(nwc::ConnHandle handle, nwc::DirHandle base,
                                                   const nwc::OemString &path,
                                                   std::uint8_t nameSpace,
                                                   std::uint8_t handleNameSpace,
                                                   nwc::DirHandle &dirHandle)
{
    return state_.run("allocTempNSDirHandle", [&] {
        // The two name spaces do different work: nameSpace decides how the names in path are
        // matched, handleNameSpace is the one the new handle is given.
        const auto match = matchOf(nameSpace);
        if (!match)
            return NameSpaceNotLoaded;
        return allocate(handle, base, path, *match, handleNameSpace, dirHandle);
    });
}

nwc::Completion VolumesFacet::allocTempDirHandle(nwc::ConnHandle handle, nwc::DirHandle base,
                                                 const nwc::OemString &path,
                                                 nwc::DirHandle &dirHandle)
{
    return state_.run("allocTempDirHandle", [&] {
        // Match::Any accepts the path in long or DOS names alike, while the handle itself is a DOS
        // one.
        return allocate(handle, base, path, server::fs::Match::Any, nwc::NsDos, dirHandle);
    });
}

nwc::Completion VolumesFacet::deallocDirHandle(nwc::ConnHandle handle, nwc::DirHandle dirHandle)
{
    return state_.run("deallocDirHandle", [&] {
        // Directory handles are kept by connection, not by connection handle, so the handle is
        // first turned into its connection's ref. A dirHandle that cannot be freed there, for
        // instance one freed before, answers BadDirectoryHandle.
        const auto ref = state_.refOf(handle);
        if (!ref)
            return InvalidConnection;
        return state_.freeDirHandle(*ref, dirHandle) ? Success : BadDirectoryHandle;
    });
}

} // namespace lab::client
