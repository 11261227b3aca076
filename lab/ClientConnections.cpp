/*
 * Opens, closes, enumerates and describes connections for one client program. The connections
 * themselves are rows in the lab's database, while the handles that point to them live in State's
 * memory. A handle is therefore first turned into a reference with refOf, and the reference is
 * then looked up in the connection table, where it may be gone. The public calls enter through
 * State::run; info and item do the shared lookups without it, so one client call is counted once.
 */
#include "lab/ClientConnections.h"

#include "lab/ConnTable.h"
#include "lab/Lab.h"
#include "lab/Oem.h"
#include "lab/Servers.h"
#include "lab/Workstation.h"

namespace lab::client {

using namespace nwc::cc;

nwc::Completion ConnectionsFacet::initialize()
{
    // There is nothing to set up, but going through run still counts the call and lets an injected
    // fault be answered.
    return state_.run("initialize", [] { return Success; });
}

nwc::Completion ConnectionsFacet::terminate()
{
    return state_.run("terminate", [&] {
        // Empties only the program's memory; the set of connections that clear() returns isn't
        // used here.
        state_.clear();
        return Success;
    });
}

nwc::Completion ConnectionsFacet::openConnByReference(nwc::ConnRef ref, std::uint32_t,
                                                      std::uint32_t, nwc::ConnHandle &handle)
{
    return state_.run("openConnByReference", [&] {
        // Only existence is checked, in a short read transaction. A connection that disappears
        // later is noticed on use, because the lookups by handle search the table again.
        const bool known = state_.lab.store().read(
            [&](sql::Database &db) { return conntable::find(db, ref).has_value(); });
        if (!known)
            return InvalidConnection;
        // Each successful open gets a new number, so two opens of one reference give two handles
        // that are closed separately.
        handle = state_.newHandle(ref);
        return Success;
    });
}

nwc::Completion ConnectionsFacet::closeConnHandle(nwc::ConnHandle handle)
{
    // The test is whether the optional holds a value, not what the reference is. Closing the same
    // handle twice gives Success, then InvalidConnection.
    return state_.run("closeConnHandle",
                      [&] { return state_.closeHandle(handle) ? Success : InvalidConnection; });
}

nwc::Completion ConnectionsFacet::scanConnRefs(std::uint32_t &iterator, nwc::ConnRef &ref)
{
    return state_.run("scanConnRefs", [&] {
        // The iterator is the last reference handed out, so a scan survives connections that
        // come and go while it runs.
        auto next = state_.lab.store().read(
            [&](sql::Database &db) { return conntable::next(db, iterator); });
        // At the end both arguments keep their values, so calling again with the same iterator
        // asks for the entry after the same reference.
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
        auto primary =
            state_.lab.store().read([&](sql::Database &db) { return conntable::primary(db); });
        if (!primary)
            return InvalidConnection;
        ref = *primary;
        return Success;
    });
}

nwc::Completion ConnectionsFacet::info(nwc::ConnRef ref, std::uint32_t level,
                                       nwc::ClientConnInfo &info)
{
    // The level is checked before the database is opened, so a wrong level gives InvalidParameter
    // even when the reference is unknown too.
    if (level != nwc::InfoLevel1 && level != nwc::InfoLevel2)
        return InvalidParameter;
    return state_.lab.store().read([&](sql::Database &db) {
        auto c = conntable::find(db, ref);
        // A missing connection and a missing server both end as an empty optional, so the single
        // test below covers the two cases.
        auto server = c ? servers::byKey(db, c->server) : std::nullopt;
        if (!server)
            return InvalidConnection;
        // Starts from a fresh value so nothing from an earlier call survives, such as version
        // numbers when level 1 is asked for after level 2.
        info = nwc::ClientConnInfo{};
        info.authenticationState = c->authState;
        info.connRef = c->ref;
        // A server without a tree leaves treeName at its default; otherwise the name is padded
        // before it is converted to OEM text.
        if (server->tree)
            info.treeName = toOem(nds::paddedTreeName(directory::treeName(db, *server->tree)));
        info.connectionNumber = c->number;
        // The stored user id is reported only for an authenticated connection; with AuthNone the
        // caller sees 0 whatever the row holds.
        info.userId = c->authState == AuthNone ? 0 : c->userId;
        info.serverName = toOem(server->name);
        info.ndsState = server->isNds() ? 1 : 0;
        if (level == nwc::InfoLevel2) {
            info.majorVersion = std::uint32_t(server->major);
            info.minorVersion = std::uint32_t(server->minor);
        }
        return Success;
    });
}

nwc::Completion ConnectionsFacet::item(nwc::ConnRef ref, nwc::ConnInfoItem item,
                                       nwc::ConnInfoValue &value)
{
    nwc::ClientConnInfo all;
    // Relies on Success being zero: a nonzero code is passed on and value is left alone. Level 1
    // is enough because the items below need no version numbers.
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
    case nwc::ConnInfoItem::NdsState:
        value.number = all.ndsState;
        return Success;
    }
    // Reached for an item not listed above; value has already been reset by then.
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
        // Two things can fail with the same code: the handle isn't open, or it is open but info no
        // longer finds its connection or server.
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
        // Zero means no starting handle. Another value must be open in this program, but it is
        // only checked and has no influence on the attach below.
        if (startHandle != 0 && !state_.refOf(startHandle))
            return InvalidConnection;
        if (nameFormat != nwc::NameFormatBindery)
            return InvalidParameter;
        nwc::ConnRef ref = 0;
        const nwc::Completion rc = state_.lab.store().write([&](sql::Database &db) {
            return workstation::attach(db, fromOem(name), state_.lab.clock().now(), ref);
        });
        if (rc != Success)
            return rc;
        // The handle is made after the write has returned Success, so a failed attach leaves no
        // handle behind.
        handle = state_.newHandle(ref);
        return Success;
    });
}

nwc::Completion ConnectionsFacet::makeConnectionPermanent(nwc::ConnHandle handle)
{
    return state_.run("makeConnectionPermanent", [&] {
        auto ref = state_.refOf(handle);
        if (!ref)
            return InvalidConnection;
        const bool known = state_.lab.store().write([&](sql::Database &db) {
            // Searching and marking share one write transaction, so the row can't vanish between
            // the two steps.
            if (!conntable::find(db, *ref))
                return false;
            conntable::setPermanent(db, *ref);
            return true;
        });
        return known ? Success : InvalidConnection;
    });
}

} // namespace lab::client
