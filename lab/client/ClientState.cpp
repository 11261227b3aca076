/*
 * Implements the in-memory tables behind a program's handles and turns them into database calls. A
 * call on a connection looks up its handle, takes the database's change mark, opens a transaction
 * and fetches the connection, and its server if needed, through a cache checked against that mark.
 * Paths go from a directory handle to a base location and then through resolvePath, which also
 * shields the server's own folder. One mutex guards the tables; it is released before any database
 * read, while transactions may take it briefly.
 */
#include "lab/client/ClientState.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Servers.h"

#include <algorithm>

namespace lab::client {

using namespace nwc::cc;

namespace {

// Scans that a program leaves half way are never ended by it; the oldest go beyond this many.
constexpr std::size_t MaxScans = 32;
// 0xFFFFFFFF starts a scan, so no scan hands it out.
constexpr std::uint32_t LastSequence = 0xFFFFFFFE;

// Only the first component counts: "_netware\X\Y" on SYS matches, while "DOCS\_NETWARE" and
// "_NETWARE2" do not.
bool isServersOwn(const server::fs::Location &location)
{
    return location.volume.name.compare(u"SYS", Qt::CaseInsensitive) == 0 &&
           location.path.section(u'\\', 0, 0).compare(u"_NETWARE", Qt::CaseInsensitive) == 0;
}

qsizetype separatorFrom(const QByteArray &path, qsizetype from)
{
    for (qsizetype i = from; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/')
            return i;
    return -1;
}

// The part of path that names an entry directly below the volume root, when the path starts
// there: "SYS:_NETWARE" of "SYS:_NETWARE\X", or of a path relative to a root handle.
std::optional<QByteArray> topComponent(const std::optional<server::fs::Location> &base,
                                       const QByteArray &path)
{
    // Without a colon this is -1, so that colon + 1 below is 0, the start of a relative path.
    const qsizetype colon = path.indexOf(':');
    // A relative path from anywhere but a root begins deeper down, so its first component is no
    // top-level entry.
    if (colon < 0 && (!base || !base->isRoot()))
        return std::nullopt;
    // In "SYS:_NETWARE\X" the colon is at 3 and the separator at 12, so the first 12 bytes are
    // returned.
    const qsizetype end = separatorFrom(path, colon + 1);
    // Covers -1 as well: without a separator the path is a single component, and the caller has
    // already resolved it whole.
    if (end <= colon + 1)
        return std::nullopt;
    return path.left(end);
}

} // namespace

// The answer is a snapshot: another thread may close the handle as soon as the lock is released.
std::optional<nwc::ConnRef> State::refOf(nwc::ConnHandle handle)
{
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return std::nullopt;
    return it->second;
}

nwc::ConnHandle State::newHandle(nwc::ConnRef ref)
{
    std::lock_guard lock(mutex_);
    const nwc::ConnHandle handle = nextHandle_++;
    handles_.emplace(handle, ref);
    return handle;
}

// handle is written only on Success; on any other code, or an exception, the caller's value stays
// as it was.
nwc::Completion State::openHandleWhere(const FindConnection &find, nwc::ConnHandle &handle)
{
    nwc::ConnHandle opened = 0;
    nwc::Completion rc = Success;
    try {
        rc = lab.store().read([&](db::Database &db) {
            nwc::ConnRef ref = 0;
            const nwc::Completion found = find(db, ref);
            // newHandle takes the mutex inside the transaction, which is the permitted order of
            // the two locks.
            if (found == Success)
                opened = newHandle(ref);
            return found;
        });
    } catch (...) {
        // Numbering starts at 0x0101, so 0 means that newHandle was not reached. Otherwise the
        // transaction failed after the handle was made, and it must not survive.
        if (opened)
            closeHandle(opened);
        throw;
    }
    if (rc == Success)
        handle = opened;
    return rc;
}

std::optional<nwc::ConnRef> State::closeHandle(nwc::ConnHandle handle)
{
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return std::nullopt;
    const nwc::ConnRef ref = it->second;
    handles_.erase(it);
    return ref;
}

// The map is keyed by handle, and several handles may lead to one connection, so the values are
// searched one by one.
bool State::hasHandleTo(nwc::ConnRef ref)
{
    std::lock_guard lock(mutex_);
    return std::any_of(handles_.begin(), handles_.end(),
                       [&](const auto &h) { return h.second == ref; });
}

// Looks in three places: known_, valid for an equal mark; the map kept with the database, valid
// until one of the named tables changes; and the tables themselves. A connection that is gone is
// remembered too, as an empty optional.
State::Known State::known(db::Database &db, nwc::ConnRef ref, const db::ChangeMark &mark,
                          bool withServer)
{
    {
        // The inner block releases the lock before the database is touched.
        std::lock_guard lock(mutex_);
        auto it = known_.find(ref);
        // An entry read without its server serves only callers that do not ask for it. serverRead
        // tells "not read yet" from "read, but not there".
        if (it != known_.end() && it->second.mark == mark && (it->second.serverRead || !withServer))
            return it->second;
    }
    // This program's own commits move the mark at every change it makes; the connection and
    // its server stay as read until a row they are read from changes.
    using Kept = std::map<nwc::ConnRef, Known>;
    Kept *kept =
        db.keptFrom<Kept>("client::known", {"ws_connections", "server_connections", "servers"});
    Known k;
    // kept may be null; it is tested first in the condition, so the default-made iterator is never
    // compared.
    if (const auto it = kept ? kept->find(ref) : Kept::iterator{};
        kept && it != kept->end() && (it->second.serverRead || !withServer)) {
        k = it->second;
    } else {
        k.connection = server::conntable::find(db, ref);
        if (withServer && k.connection) {
            k.server = server::servers::byKey(db, k.connection->server);
            k.serverRead = true;
        }
        if (kept)
            (*kept)[ref] = k;
    }
    // An entry from kept bears the mark of an earlier read and is stamped anew. The mark predates
    // the transaction, so a commit in between merely causes another read next time, never a stale
    // answer.
    k.mark = mark;
    std::lock_guard lock(mutex_);
    known_[ref] = k;
    return k;
}

// With an unchanged mark this answers from memory without opening a transaction.
std::optional<server::conntable::Connection> State::connection(nwc::ConnRef ref)
{
    const db::ChangeMark mark = lab.store().changeMark();
    {
        std::lock_guard lock(mutex_);
        auto it = known_.find(ref);
        if (it != known_.end() && it->second.mark == mark)
            return it->second.connection;
    }
    return lab.store().read(
        [&](db::Database &db) { return known(db, ref, mark, false).connection; });
}

nwc::Completion State::onConnection(nwc::ConnHandle handle, db::Transaction::Kind kind,
                                    const ConnectionCall &f)
{
    // Looked up before the transaction, so a handle that is not open costs no database access.
    auto ref = refOf(handle);
    if (!ref)
        return nwc::cc::InvalidConnection;
    // Taken before the transaction begins: what the transaction reads is at least as new.
    const db::ChangeMark mark = lab.store().changeMark();
    auto call = [&](db::Database &db) {
        const Known k = known(db, *ref, mark, false);
        // The handle may outlive its connection, for instance when another program clears it, so
        // the connection is checked again inside the transaction.
        return k.connection ? f(db, *k.connection) : nwc::cc::InvalidConnection;
    };
    return kind == db::Transaction::Kind::Write ? lab.store().write(call) : lab.store().read(call);
}

nwc::Completion State::onServer(nwc::ConnHandle handle, const ServerCall &f)
{
    return withServer(handle, db::Transaction::Kind::Read,
                      [&](db::Database &db, const server::conntable::Connection &,
                          const server::servers::Server &server) { return f(db, server); });
}

nwc::Completion State::withServer(nwc::ConnHandle handle, db::Transaction::Kind kind,
                                  const ServerConnectionCall &f)
{
    auto ref = refOf(handle);
    if (!ref)
        return nwc::cc::InvalidConnection;
    const db::ChangeMark mark = lab.store().changeMark();
    auto call = [&](db::Database &db) {
        const Known k = known(db, *ref, mark, true);
        // A missing server is answered like a missing connection, and f can rely on both being
        // present.
        return k.connection && k.server ? f(db, *k.connection, *k.server) : InvalidConnection;
    };
    return kind == db::Transaction::Kind::Write ? lab.store().write(call) : lab.store().read(call);
}

std::optional<nwc::DirHandle>
State::newDirHandle(nwc::ConnRef ref, const server::fs::Location &location, std::uint8_t nameSpace)
{
    std::lock_guard lock(mutex_);
    // Starts at 1 because locateBase takes 0 as "no handle". With 1, 2 and 4 taken on this
    // connection the new handle is 3; other connections have numbers of their own.
    for (unsigned n = 1; n <= 255; ++n) {
        const auto key = std::make_pair(ref, nwc::DirHandle(n));
        if (!dirHandles_.contains(key)) {
            dirHandles_.emplace(key, DirHandleState{ref, location, nameSpace});
            return nwc::DirHandle(n);
        }
    }
    return std::nullopt;
}

// Returns a copy, which stays usable after the lock is released even if the handle is freed
// meanwhile.
std::optional<DirHandleState> State::dirHandle(nwc::ConnRef ref, nwc::DirHandle dirHandle)
{
    std::lock_guard lock(mutex_);
    auto it = dirHandles_.find({ref, dirHandle});
    if (it == dirHandles_.end())
        return std::nullopt;
    return it->second;
}

bool State::hasDirHandle(nwc::ConnRef ref, nwc::DirHandle dirHandle)
{
    std::lock_guard lock(mutex_);
    return dirHandles_.contains({ref, dirHandle});
}

bool State::freeDirHandle(nwc::ConnRef ref, nwc::DirHandle dirHandle)
{
    std::lock_guard lock(mutex_);
    if (dirHandles_.erase({ref, dirHandle}) == 0)
        return false;
    // The freed number may be given out again at once. A scan left behind would then match the new
    // handle in takeScan and carry on in the wrong directory.
    std::erase_if(scans_, [&](const auto &s) {
        return s.second.ref == ref && s.second.dirHandle == dirHandle;
    });
    return true;
}

nwc::Completion State::locate(db::Database &db, const server::servers::Server &server,
                              nwc::ConnRef ref, nwc::DirHandle dirHandle, const QByteArray &path,
                              server::fs::Match match, server::fs::Location &location,
                              server::fs::Found *found)
{
    std::optional<server::fs::Location> base;
    if (const nwc::Completion rc = locateBase(db, server, ref, dirHandle, base))
        return rc;
    return locateFrom(db, server, base, path, match, location, found);
}

nwc::Completion State::locateBase(db::Database &db, const server::servers::Server &server,
                                  nwc::ConnRef ref, nwc::DirHandle dirHandle,
                                  std::optional<server::fs::Location> &base)
{
    // Clears what the caller had there, so that with dirHandle 0 no earlier base is mistaken for
    // this one's.
    base.reset();
    if (dirHandle == 0)
        return Success;
    // this-> is needed because the parameter hides the method of the same name.
    const std::optional<DirHandleState> held = this->dirHandle(ref, dirHandle);
    if (!held)
        return BadDirectoryHandle;
    // The handle holds the volume as it was when it was made; one dismounted (or another
    // mounted under its number) since is gone for the handle as well.
    const auto volume = server::fs::volumeByNumber(db, server, held->location.volume.number);
    // The number alone is not enough, since another volume may be mounted under it; the key tells
    // the two apart.
    if (!volume || volume->key != held->location.volume.key || !volume->mounted)
        return NoSuchVolume;
    // Pairs the volume as just read with the stored path. Whether that path still exists is not
    // checked here.
    base = server::fs::Location{*volume, held->location.path};
    return Success;
}

// base must come from locateBase in the same transaction, because its volume is passed on as
// current. One kept from an earlier transaction could name a volume dismounted since.
nwc::Completion State::locateFrom(db::Database &db, const server::servers::Server &server,
                                  const std::optional<server::fs::Location> &base,
                                  const QByteArray &path, server::fs::Match match,
                                  server::fs::Location &location, server::fs::Found *found,
                                  bool baseIsFolder)
{
    // The base's volume was read in this transaction: the path need not read it again.
    return resolvePath(db, server, base, path, match, location,
                       baseIsFolder ? server::fs::BaseVolume::CurrentFolder
                                    : server::fs::BaseVolume::Current,
                       found);
}

std::uint32_t State::keepScan(EntryScan scan)
{
    std::lock_guard lock(mutex_);
    // After 0xFFFFFFFE the counter stands at 0xFFFFFFFF, which must not be handed out, so it goes
    // back to 1. 0 is not handed out either.
    if (nextSequence_ > LastSequence)
        nextSequence_ = 1;
    const std::uint32_t sequence = nextSequence_++;
    // After the counter wrapped, a scan left since must not be carried on by the new value.
    scans_.erase(sequence);
    // The map is ordered by sequence value, and each step gives a scan a new one, so until the
    // counter wraps begin() is the scan left untouched longest. With 32 kept, one goes and the
    // insert brings the count back to 32.
    while (scans_.size() >= MaxScans)
        scans_.erase(scans_.begin());
    scans_.emplace(sequence, std::move(scan));
    return sequence;
}

// A sequence value works once: the scan is moved out, and going on needs keepScan, which gives it
// a new value. Meanwhile no other thread can find it, so its reader is not shared. A mismatched
// connection or handle leaves the scan in place.
std::optional<EntryScan> State::takeScan(nwc::ConnRef ref, nwc::DirHandle dirHandle,
                                         std::uint32_t sequence)
{
    std::lock_guard lock(mutex_);
    auto it = scans_.find(sequence);
    if (it == scans_.end() || it->second.ref != ref || it->second.dirHandle != dirHandle)
        return std::nullopt;
    EntryScan scan = std::move(it->second);
    scans_.erase(it);
    return scan;
}

std::optional<Context> State::context(nwc::NdsContext context)
{
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(context);
    if (it == contexts_.end())
        return std::nullopt;
    return it->second;
}

std::optional<nwc::NdsContext> State::newContext(const Context &c)
{
    std::lock_guard lock(mutex_);
    if (contexts_.size() >= MaxContextsPerProcess)
        return std::nullopt;
    const nwc::NdsContext id = nextContext_++;
    contexts_.emplace(id, c);
    return id;
}

// Replaces the whole context. Two threads that each copy, change and store it do not merge their
// changes; the last one wins.
bool State::updateContext(nwc::NdsContext id, const Context &c)
{
    std::lock_guard lock(mutex_);
    auto it = contexts_.find(id);
    if (it == contexts_.end())
        return false;
    it->second = c;
    return true;
}

bool State::freeContext(nwc::NdsContext context)
{
    std::lock_guard lock(mutex_);
    if (contexts_.erase(context) == 0)
        return false;
    // An iteration is usable only through its context, so without this it would stay in memory
    // until clear().
    std::erase_if(iterations_, [&](const auto &i) { return i.second.context == context; });
    return true;
}

std::int32_t State::newIteration(Iteration iteration)
{
    std::lock_guard lock(mutex_);
    const std::int32_t handle = nextIteration_++;
    iterations_.emplace(handle, std::move(iteration));
    return handle;
}

// Unlike withIteration this does not look at the kind, so it closes a read, a list or a search
// alike.
bool State::closeIteration(nwc::NdsContext context, std::int32_t handle)
{
    std::lock_guard lock(mutex_);
    auto it = iterations_.find(handle);
    if (it == iterations_.end() || it->second.context != context)
        return false;
    iterations_.erase(it);
    return true;
}

QString State::preferredTree()
{
    std::lock_guard lock(mutex_);
    return preferredTree_;
}

void State::setPreferredTree(const QString &tree)
{
    std::lock_guard lock(mutex_);
    preferredTree_ = tree;
}

// The counters are not reset, so numbers from before the call are still refused afterwards. The
// preferred tree is kept as well.
std::set<nwc::ConnRef> State::clear()
{
    std::lock_guard lock(mutex_);
    std::set<nwc::ConnRef> refs;
    // The set merges duplicates: three handles to one connection yield it once.
    for (const auto &[handle, ref] : handles_)
        refs.insert(ref);
    handles_.clear();
    known_.clear();
    contexts_.clear();
    iterations_.clear();
    dirHandles_.clear();
    scans_.clear();
    files.clear();
    return refs;
}

std::optional<server::fs::Match> matchOf(std::uint8_t nameSpace)
{
    switch (nameSpace) {
    case nwc::NsDos:
        return server::fs::Match::Dos;
    case nwc::NsLong:
        return server::fs::Match::Long;
    default:
        return std::nullopt;
    }
}

// With AuthNone the stored userId is ignored, whatever it holds.
nwc::ObjectId userOf(const server::conntable::Connection &c)
{
    return c.authState == server::AuthNone ? 0 : c.userId;
}

// location may have been filled in even when the answer is a refusal, so callers must go by the
// code.
nwc::Completion resolvePath(db::Database &db, const server::servers::Server &server,
                            const std::optional<server::fs::Location> &base, const QByteArray &path,
                            server::fs::Match match, server::fs::Location &location,
                            server::fs::BaseVolume baseVolume, server::fs::Found *found)
{
    const nwc::Completion rc =
        server::fs::resolve(db, server, base, path, match, location, baseVolume, found);
    if (rc == Success) {
        // Tested before the folder rule, so a volume without long names answers NameSpaceNotLoaded
        // even for its own folder.
        if (match == server::fs::Match::Long && !location.volume.longNameSpace)
            return NameSpaceNotLoaded;
        return isServersOwn(location) ? NoSearchRights : Success;
    }
    // A path into the server's folder is refused as the folder is, whether or not the rest
    // of it names anything.
    if (const auto top = topComponent(base, path)) {
        // A location of its own, so that this second look does not overwrite the caller's. For
        // "SYS:_NETWARE\NONE" the whole path fails, but "SYS:_NETWARE" resolves, and the answer is
        // NoSearchRights instead of a code that reveals what is missing.
        server::fs::Location topLocation;
        if (server::fs::resolve(db, server, base, *top, match, topLocation) == Success &&
            isServersOwn(topLocation))
            return NoSearchRights;
    }
    return rc;
}

server::fs::Location parentOf(const server::fs::Location &location)
{
    const qsizetype cut = location.path.lastIndexOf(u'\\');
    // "A\B\C" gives "A\B". "A" has no separator and gives the empty path, which is the root, as
    // does the root itself.
    return server::fs::Location{location.volume, cut < 0 ? QString() : location.path.left(cut)};
}

} // namespace lab::client
