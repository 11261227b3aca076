#pragma once
// What one program's client keeps in memory: its handles, NDS contexts and their read, list
// and search iterations, its directory handles and entry scans, its preferred tree, and its
// side of the agents (agents::Runtime, which guards itself). Everything else is read from the lab
// on every call. Any thread may call any member; the mutex guards the maps, never a database
// transaction. A member may be called inside a transaction of the lab (so that a handle and the
// connection it refers to change together), never the other way round: nothing here waits for the
// lab under the lock.

#include "lab/agents/Runtime.h"
#include "lab/client/ClientFileHandles.h"
#include "lab/client/Instrumentation.h"
#include "lab/client/ReadBuffer.h"
#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/Directory.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Servers.h"

#include <functional>
#include <map>
#include <mutex>
#include <nwclient/CompletionCodes.h>
#include <nwclient/Nds.h>
#include <optional>
#include <set>

namespace lab::server {
class Lab;
}

namespace lab::server::conntable {
struct Connection;
}

namespace lab::server::servers {
struct Server;
}

namespace lab::client {

struct Context
{
    QString tree;
    std::uint32_t flags = nwc::DCV_CANONICALIZE_NAMES;
    std::optional<server::directory::Key> nameContext; // none: [Root]
};

// A directory handle: numbered per connection, as a server numbers them.
struct DirHandleState
{
    nwc::ConnRef ref = 0;
    server::fs::Location location;
    std::uint8_t nameSpace = nwc::NsDos;
};

// A scan of a directory's entries: read from the disk a page at a time as the client asks for
// them, as a server reads its directory table, and sifted by what it was started with. Each step
// hands out a sequence value of its own, which carries the scan on.
struct EntryScan
{
    nwc::ConnRef ref = 0;
    nwc::DirHandle dirHandle = 0;
    std::uint8_t nameSpace = nwc::NsDos;
    std::uint32_t volume = 0;
    std::uint32_t dirBase = 0; // the directory's entry number
    std::uint16_t searchAttributes = 0;
    QByteArray pattern;
    std::unique_ptr<server::fs::FolderReader> reader; // null: nothing to read
    QList<server::fs::Entry> ahead;                   // read and sifted, not handed out yet
    qsizetype next = 0;                               // in ahead
};

// One step of a scan: the entry, the sequence value that continues after it, and what the
// scan was started with.
struct ScanStep
{
    server::fs::Entry entry;
    std::uint32_t sequence = 0;
    std::uint8_t nameSpace = nwc::NsDos;
    std::uint32_t volume = 0;
    std::uint32_t dirBase = 0;
};

// An NDS read, list or search that has handed out buffers and has more to give. The whole
// result is taken when it begins, so that all its buffers show one state of the directory.
// Each belongs to its context and is only carried on by the call that began it.
struct Iteration
{
    enum class Kind { Read, List, Search };

    nwc::NdsContext context = 0;
    Kind kind = Kind::Read;
    // Read
    QList<nwc::NdsAttribute> attributes;
    ReadCursor cursor;
    bool namesOnly = false;
    // List and search
    QList<nwc::NdsListedObject> objects;
    qsizetype nextObject = 0;
};

// The live contexts one program may hold, as a requester bounds them; a context beyond it is
// refused.
constexpr std::size_t MaxContextsPerProcess = 256;

class State
{
public:
    explicit State(server::Lab &lab) : lab(lab), agents(lab) {}

    // Counts the call, answers an injected fault, else runs f. A failure of the lab's
    // database reaches the caller as a completion code, never as an exception: cc::IoError
    // when the file is damaged or cannot be read, as a server answers for a failing disk,
    // cc::RequesterFailure for the rest (another program holding the lock past the timeout).
    template <typename F> nwc::Completion run(const char *call, F &&f)
    {
        if (const nwc::Completion fault = calls.enter(call))
            return fault;
        // A request looks at its folders more than once; they are walked to once.
        const server::disk::WalkScope walks;
        try {
            return f();
        } catch (const db::Error &e) {
            qCWarning(db::logClient) << call << "failed:" << e.what();
            return e.isDamage() ? nwc::cc::IoError : nwc::cc::RequesterFailure;
        } catch (const std::exception &e) {
            qCWarning(db::logClient) << call << "failed:" << e.what();
            return nwc::cc::RequesterFailure;
        }
    }

    std::optional<nwc::ConnRef> refOf(nwc::ConnHandle handle);
    nwc::ConnHandle newHandle(nwc::ConnRef ref);
    // Runs find(db, ref) in a read transaction and, when it answers Success, opens a handle to
    // the connection it set inside that transaction, so that the connection cannot go in
    // between; a transaction that fails takes the handle with it.
    using FindConnection = std::function<nwc::Completion(db::Database &, nwc::ConnRef &)>;
    nwc::Completion openHandleWhere(const FindConnection &find, nwc::ConnHandle &handle);
    // The connection the handle was open to; nullopt when it was not open.
    std::optional<nwc::ConnRef> closeHandle(nwc::ConnHandle handle);
    bool hasHandleTo(nwc::ConnRef ref);

    // The connection ref stands for now, as committed; nullopt when it is gone. Read in a
    // transaction of its own only when something was committed since it was last read.
    std::optional<server::conntable::Connection> connection(nwc::ConnRef ref);

    // Runs f(db, connection) in a transaction of the given kind for the connection behind one
    // of this program's handles; cc::InvalidConnection when the handle is not open or its
    // connection is gone.
    using ConnectionCall =
        std::function<nwc::Completion(db::Database &, const server::conntable::Connection &)>;
    nwc::Completion onConnection(nwc::ConnHandle handle, db::Transaction::Kind kind,
                                 const ConnectionCall &f);
    // The same in a read transaction for the connection's server.
    using ServerCall =
        std::function<nwc::Completion(db::Database &, const server::servers::Server &)>;
    nwc::Completion onServer(nwc::ConnHandle handle, const ServerCall &f);
    // The same in a transaction of the given kind, for calls that need both the connection
    // (whose user's rights apply) and its server.
    using ServerConnectionCall = std::function<nwc::Completion(
        db::Database &, const server::conntable::Connection &, const server::servers::Server &)>;
    nwc::Completion withServer(nwc::ConnHandle handle, db::Transaction::Kind kind,
                               const ServerConnectionCall &f);

    std::optional<Context> context(nwc::NdsContext context);
    // nullopt when the program holds MaxContextsPerProcess contexts already.
    std::optional<nwc::NdsContext> newContext(const Context &c);
    bool updateContext(nwc::NdsContext id, const Context &c);
    bool freeContext(nwc::NdsContext context);

    std::int32_t newIteration(Iteration iteration);
    // Runs f(Iteration &) on the context's iteration of that kind under the lock; false when
    // there is none.
    template <typename F>
    bool withIteration(nwc::NdsContext context, Iteration::Kind kind, std::int32_t handle, F &&f)
    {
        std::lock_guard lock(mutex_);
        auto it = iterations_.find(handle);
        if (it == iterations_.end() || it->second.context != context || it->second.kind != kind)
            return false;
        f(it->second);
        return true;
    }
    bool closeIteration(nwc::NdsContext context, std::int32_t handle);

    // The lowest number free on the connection; nullopt when all 255 are taken.
    std::optional<nwc::DirHandle>
    newDirHandle(nwc::ConnRef ref, const server::fs::Location &location, std::uint8_t nameSpace);
    std::optional<DirHandleState> dirHandle(nwc::ConnRef ref, nwc::DirHandle dirHandle);
    // Whether the connection holds the handle, without copying what it stands for.
    bool hasDirHandle(nwc::ConnRef ref, nwc::DirHandle dirHandle);
    // Ends the handle's scans with it; false when the connection holds no such handle.
    bool freeDirHandle(nwc::ConnRef ref, nwc::DirHandle dirHandle);

    // Resolves path on the connection's server, relative to one of its directory handles or,
    // with dirHandle 0, as a full volume path: BadDirectoryHandle for a handle the connection
    // does not hold, else as resolvePath.
    nwc::Completion locate(db::Database &db, const server::servers::Server &server,
                           nwc::ConnRef ref, nwc::DirHandle dirHandle, const QByteArray &path,
                           server::fs::Match match, server::fs::Location &location,
                           server::fs::Found *found = nullptr);
    // The two halves of locate, for a request that resolves several paths from one handle:
    // what the handle stands for (none for dirHandle 0), and a path resolved from it; a caller
    // that found base a folder in this request (fs::isFolder) says so with baseIsFolder.
    nwc::Completion locateBase(db::Database &db, const server::servers::Server &server,
                               nwc::ConnRef ref, nwc::DirHandle dirHandle,
                               std::optional<server::fs::Location> &base);
    nwc::Completion locateFrom(db::Database &db, const server::servers::Server &server,
                               const std::optional<server::fs::Location> &base,
                               const QByteArray &path, server::fs::Match match,
                               server::fs::Location &location, server::fs::Found *found = nullptr,
                               bool baseIsFolder = false);

    // Keeps a scan that has handed out an entry; answers the sequence value that carries it on.
    std::uint32_t keepScan(EntryScan scan);
    // Takes out the scan of the handle that handed out sequence last; nullopt when there is
    // none, as for a value an ended scan handed out.
    std::optional<EntryScan> takeScan(nwc::ConnRef ref, nwc::DirHandle dirHandle,
                                      std::uint32_t sequence);

    QString preferredTree();
    void setPreferredTree(const QString &tree);

    // Forgets every handle, context, iteration, directory handle, scan and open file of this
    // program; answers the connections that had handles.
    std::set<nwc::ConnRef> clear();

    server::Lab &lab;
    Instrumentation calls;
    agents::Runtime agents;
    // The files this program holds open through the workstation.
    WsFileTable files;

private:
    // A connection and its server as a transaction read them, and the database's mark taken
    // before that transaction began: while the mark stays the same, nothing was committed since
    // and they stand as read. Another program may clear a connection at any time; its commit
    // moves the mark.
    struct Known
    {
        db::ChangeMark mark;
        std::optional<server::conntable::Connection> connection;
        std::optional<server::servers::Server> server; // read once asked for
        bool serverRead = false;
    };
    // The connection (and, when asked, its server) behind ref, as kept when mark is the one
    // they were read at, else read in db's transaction, which began after mark was taken.
    Known known(db::Database &db, nwc::ConnRef ref, const db::ChangeMark &mark, bool withServer);

    std::mutex mutex_; // guards the members below
    std::map<nwc::ConnRef, Known> known_;
    std::map<nwc::ConnHandle, nwc::ConnRef> handles_;
    std::map<nwc::NdsContext, Context> contexts_;
    std::map<std::int32_t, Iteration> iterations_;
    // Unlike the numbers below, directory handles take the lowest free number, as a server
    // hands them out, and are reused once freed.
    std::map<std::pair<nwc::ConnRef, nwc::DirHandle>, DirHandleState> dirHandles_;
    std::map<std::uint32_t, EntryScan> scans_; // by the sequence value each handed out last
    // Runs on across scans, so that a sequence value of an ended scan leads to no other one.
    std::uint32_t nextSequence_ = 1;
    QString preferredTree_;
    // Handles, contexts and iterations are numbered in ranges of their own and never reused,
    // so that a stale or mixed-up number is refused instead of meaning something else.
    nwc::ConnHandle nextHandle_ = 0x0101;
    nwc::NdsContext nextContext_ = 0x4001;
    std::int32_t nextIteration_ = 1;
};

// How a path read in a name space is matched; nullopt for the name spaces that no volume of
// the lab carries.
std::optional<server::fs::Match> matchOf(std::uint8_t nameSpace);

// The user whose rights apply on the connection: 0 until it is logged in.
nwc::ObjectId userOf(const server::conntable::Connection &c);

// fs::resolve with the rule of the server's own folder SYS:_NETWARE: it and everything inside
// it answer NoSearchRights, even to the supervisor, as the server keeps it to itself. Only
// scans of the volume root list it.
nwc::Completion resolvePath(db::Database &db, const server::servers::Server &server,
                            const std::optional<server::fs::Location> &base, const QByteArray &path,
                            server::fs::Match match, server::fs::Location &location,
                            server::fs::BaseVolume baseVolume = server::fs::BaseVolume::Reread,
                            server::fs::Found *found = nullptr);

// The directory an entry is in; the root for the root.
server::fs::Location parentOf(const server::fs::Location &location);

} // namespace lab::client
