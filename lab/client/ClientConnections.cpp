/*
 * Opens, closes, scans and describes this program's connections, keeping the handles in the shared
 * State and the connections themselves in the store's connection table. Opening runs through
 * openHandle, which makes the handle inside the transaction that finds or attaches the connection.
 * Closing works the other way round: the handle goes first, then the agents are told, and last
 * release detaches a temporary connection nobody here holds any more. The info calls all end in
 * one reader, info, whether they start from a reference or a handle. That order of closing
 * matters, because release spares a connection that still has a handle.
 */
#include "lab/client/ClientConnections.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/Workstation.h"

#include <algorithm>

namespace lab::client {

using namespace nwc::cc;

namespace {

// Runs find(db) -> optional<ConnRef> in a transaction and opens a handle to what it answers
// inside it, so that no other thread of this program can detach the connection in between.
// A transaction that fails takes the handle with it.
template <typename Find>
nwc::Completion openHandle(State &state, bool write, nwc::ConnHandle &handle, Find &&find)
{
    // Lives outside the lambda so that the catch below can take the handle back. It stays 0 until
    // newHandle has run.
    nwc::ConnHandle opened = 0;
    auto step = [&](db::Database &db) {
        const std::optional<nwc::ConnRef> ref = find(db);
        if (ref)
            opened = state.newHandle(*ref);
        return ref.has_value();
    };
    // The lambda's bool comes back through the transaction: false means find had no connection to
    // offer, and no handle was made.
    try {
        if (!(write ? state.lab.store().write(step) : state.lab.store().read(step)))
            return InvalidConnection;
    } catch (...) {
        // The handle was made in memory and is not undone with the transaction, so it would
        // otherwise go on naming a connection whose attach did not happen.
        if (opened)
            state.closeHandle(opened);
        throw;
    }
    // The caller's variable is set after the transaction has ended well, so a failure leaves it
    // untouched.
    handle = opened;
    return Success;
}

// Detaches the temporary connections among refs to which this program holds no handle.
void release(State &state, const std::set<nwc::ConnRef> &refs)
{
    // Looked at first without the write lock: most connections are permanent, and programs
    // open and close handles all the time.
    const bool anyTemporary = state.lab.store().read([&](db::Database &db) {
        // A connection whose row has gone counts as not temporary: nothing is left to detach.
        return std::any_of(refs.begin(), refs.end(), [&](nwc::ConnRef ref) {
            auto c = server::conntable::find(db, ref);
            return c && !c->permanent;
        });
    });
    if (!anyTemporary)
        return;
    state.lab.store().write([&](db::Database &db) {
        for (const nwc::ConnRef ref : refs) {
            // Again under the write lock: another thread may have opened a handle, another
            // program made the connection permanent, since the look above.
            auto c = server::conntable::find(db, ref);
            // All three tests are needed: the row may have gone, the connection may have been made
            // permanent, or a handle may have been opened to it in the meantime.
            if (c && !c->permanent && !state.hasHandleTo(ref))
                server::conntable::detach(db, ref);
        }
    });
}

} // namespace

nwc::Completion ConnectionsFacet::initialize()
{
    return state_.run("initialize", [] { return Success; });
}

nwc::Completion ConnectionsFacet::terminate()
{
    return state_.run("terminate", [&] {
        // The handles are dropped before release runs, and clear answers the references they stood
        // for, since these could not be looked up from the handles afterwards.
        const std::set<nwc::ConnRef> refs = state_.clear();
        // The agents hear of each connection while its row can still be in the table; release may
        // detach it next.
        for (const nwc::ConnRef ref : refs)
            state_.agents.connectionReleased(ref);
        release(state_, refs);
        return Success;
    });
}

nwc::Completion ConnectionsFacet::openConnByReference(nwc::ConnRef ref, std::uint32_t,
                                                      std::uint32_t, nwc::ConnHandle &handle)
{
    return state_.run("openConnByReference", [&] {
        // A read transaction is enough, since opening by reference changes nothing in the store.
        // An unknown reference gives InvalidConnection through openHandle.
        return openHandle(state_, false, handle, [&](db::Database &db) {
            return server::conntable::find(db, ref) ? std::optional(ref) : std::nullopt;
        });
    });
}

nwc::Completion ConnectionsFacet::closeConnHandle(nwc::ConnHandle handle)
{
    return state_.run("closeConnHandle", [&] {
        // Closing answers the reference the handle stood for, which is needed below; an unknown
        // handle, or one closed before, answers nothing.
        const std::optional<nwc::ConnRef> ref = state_.closeHandle(handle);
        if (!ref)
            return InvalidConnection;
        // Other handles of this program to the same connection keep both it and its agents' work
        // alive.
        if (!state_.hasHandleTo(*ref)) {
            // What the agents run for this program on the connection ends with its last
            // handle, as a server ends a workstation's work when the workstation lets go.
            state_.agents.connectionReleased(*ref);
            release(state_, {*ref});
        }
        return Success;
    });
}

nwc::Completion ConnectionsFacet::scanConnRefs(std::uint32_t &iterator, nwc::ConnRef &ref)
{
    return state_.run("scanConnRefs", [&] {
        // The iterator is the last reference handed out, so a scan survives connections that
        // come and go while it runs.
        auto next = state_.lab.store().read(
            [&](db::Database &db) { return server::conntable::next(db, iterator); });
        // At the end neither ref nor iterator is written, so the caller keeps the last reference
        // it got.
        if (!next)
            return NoMoreEntries;
        ref = *next;
        iterator = *next;
        return Success;
    });
}

nwc::Completion ConnectionsFacet::getPrimaryConnRef(nwc::ConnRef &ref)
{
    return state_.run("getPrimaryConnRef", [&] {
        auto primary = state_.lab.store().read(
            [&](db::Database &db) { return server::conntable::primary(db); });
        if (!primary)
            return InvalidConnection;
        ref = *primary;
        return Success;
    });
}

// Fills info for a reference in one read transaction, so that connection, server and tree belong
// together. The level is checked first, and an unknown one costs no transaction.
nwc::Completion ConnectionsFacet::info(nwc::ConnRef ref, std::uint32_t level,
                                       nwc::ClientConnInfo &info)
{
    if (level != nwc::InfoLevel1 && level != nwc::InfoLevel2)
        return InvalidParameter;
    return state_.lab.store().read([&](db::Database &db) {
        auto c = server::conntable::find(db, ref);
        // A missing connection leaves server empty too, so the one test below covers both a
        // connection that is gone and a server that is gone.
        auto server = c ? server::servers::byKey(db, c->server) : std::nullopt;
        if (!server)
            return InvalidConnection;
        // Starts from defaults so that a reused structure keeps no tree name or version from an
        // earlier call.
        info = nwc::ClientConnInfo{};
        info.authenticationState = c->authState;
        info.connRef = c->ref;
        if (server->tree)
            info.treeName = server::toOem(
                server::nds::paddedTreeName(server::directory::treeName(db, *server->tree)));
        info.connectionNumber = c->number;
        // Without authentication the id is reported as 0, whatever the connection's row holds.
        info.userId = c->authState == server::AuthNone ? 0 : c->userId;
        info.serverName = server::toOem(server->name);
        info.ndsState = server->isNds() ? 1 : 0;
        if (level == nwc::InfoLevel2) {
            info.majorVersion = std::uint32_t(server->major);
            info.minorVersion = std::uint32_t(server->minor);
        }
        return Success;
    });
}

// Takes one field out of a level 1 answer. On a failed read value keeps what it had; with an item
// the switch does not know it comes back cleared, together with InvalidParameter.
nwc::Completion ConnectionsFacet::item(nwc::ConnRef ref, nwc::ConnInfoItem item,
                                       nwc::ConnInfoValue &value)
{
    nwc::ClientConnInfo all;
    if (const nwc::Completion rc = info(ref, nwc::InfoLevel1, all))
        return rc;
    value = nwc::ConnInfoValue{};
    switch (item) {
    case nwc::ConnInfoItem::AuthenticationState:
        value.number = all.authenticationState;
        return Success;
    case nwc::ConnInfoItem::TreeName:
        value.text = all.treeName;
        return Success;
    case nwc::ConnInfoItem::ServerName:
        value.text = all.serverName;
        return Success;
    case nwc::ConnInfoItem::NdsState:
        value.number = all.ndsState;
        return Success;
    }
    return InvalidParameter;
}

nwc::Completion ConnectionsFacet::getConnInfo(nwc::ConnRef ref, std::uint32_t level,
                                              nwc::ClientConnInfo &result)
{
    return state_.run("getConnInfo", [&] { return info(ref, level, result); });
}

nwc::Completion ConnectionsFacet::getConnHandleInfo(nwc::ConnHandle handle, std::uint32_t level,
                                                    nwc::ClientConnInfo &result)
{
    return state_.run("getConnHandleInfo", [&] {
        // The handle is turned into its reference and then follows the same path as getConnInfo,
        // so both calls give the same answers for one connection.
        auto ref = state_.refOf(handle);
        return ref ? info(*ref, level, result) : InvalidConnection;
    });
}

nwc::Completion ConnectionsFacet::getConnInfoItem(nwc::ConnRef ref, nwc::ConnInfoItem which,
                                                  nwc::ConnInfoValue &value)
{
    return state_.run("getConnInfoItem", [&] { return item(ref, which, value); });
}

nwc::Completion ConnectionsFacet::getConnHandleInfoItem(nwc::ConnHandle handle,
                                                        nwc::ConnInfoItem which,
                                                        nwc::ConnInfoValue &value)
{
    return state_.run("getConnHandleInfoItem", [&] {
        auto ref = state_.refOf(handle);
        return ref ? item(*ref, which, value) : InvalidConnection;
    });
}

nwc::Completion ConnectionsFacet::openConnByName(nwc::ConnHandle startHandle,
                                                 const nwc::OemString &name,
                                                 std::uint32_t nameFormat, std::uint32_t,
                                                 std::uint32_t, nwc::ConnHandle &handle)
{
    return state_.run("openConnByName", [&] {
        // A start handle is checked for being open and then has no further part: the attach below
        // goes by the name alone. 0 means none was given.
        if (startHandle != 0 && !state_.refOf(startHandle))
            return InvalidConnection;
        if (nameFormat != nwc::NameFormatBindery)
            return InvalidParameter;
        // Carries attach's own completion code out of the lambda. openHandle can say no more than
        // InvalidConnection, so its answer is dropped and rc returned; when attach succeeds, both
        // are Success.
        nwc::Completion rc = Success;
        // Needs the write transaction, since attaching may add a row to the connection table. The
        // connection is attached as temporary, which lets release detach it after the last handle.
        openHandle(state_, true, handle, [&](db::Database &db) -> std::optional<nwc::ConnRef> {
            nwc::ConnRef ref = 0;
            rc = server::workstation::attach(db, server::fromOem(name), state_.lab.clock().now(),
                                             server::conntable::Lifetime::Temporary, ref);
            return rc == Success ? std::optional(ref) : std::nullopt;
        });
        return rc;
    });
}

nwc::Completion ConnectionsFacet::makeConnectionPermanent(nwc::ConnHandle handle)
{
    return state_.run("makeConnectionPermanent", [&] {
        return state_.onConnection(handle, db::Transaction::Kind::Write,
                                   [](db::Database &db, const server::conntable::Connection &c) {
                                       // From here on release leaves the connection in place when
                                       // its last handle is closed.
                                       server::conntable::setPermanent(db, c.ref);
                                       return Success;
                                   });
    });
}

nwc::Completion ConnectionsFacet::checkConsolePrivileges(nwc::ConnHandle handle)
{
    return state_.run("checkConsolePrivileges", [&] {
        return state_.withServer(
            handle, db::Transaction::Kind::Read,
            [](db::Database &db, const server::conntable::Connection &c,
               const server::servers::Server &server) {
                // The question is put for the user of this connection on this server, so the same
                // program may get another answer through another handle.
                return server::console::isConsoleOperator(db, server, userOf(c)) ? Success
                                                                                 : NoConsoleRights;
            });
    });
}

} // namespace lab::client
