#include "lab/ClientBindery.h"

#include "lab/ConnTable.h"
#include "lab/Lab.h"
#include "lab/Oem.h"
#include "lab/Servers.h"

namespace lab::client {

using namespace nwc::cc;

namespace {

// Runs f(db, server) for the server behind a handle.
template <typename F> nwc::Completion onServer(State &state, nwc::ConnHandle handle, F &&f)
{
    auto ref = state.refOf(handle);
    if (!ref)
        return InvalidConnection;
    return state.lab.store().read([&](sql::Database &db) {
        auto c = conntable::find(db, *ref);
        if (!c)
            return InvalidConnection;
        return f(db, *servers::byKey(db, c->server));
    });
}

} // namespace

nwc::Completion BinderyFacet::getObjectId(nwc::ConnHandle handle, const nwc::OemString &name,
                                          std::uint16_t type, nwc::ObjectId &id)
{
    return state_.run("getObjectId", [&] {
        return onServer(state_, handle, [&](sql::Database &db, const servers::Server &server) {
            auto object = servers::binderyByName(db, server, fromOem(name), type);
            if (!object)
                return NoSuchObject;
            id = object->id;
            return Success;
        });
    });
}

nwc::Completion BinderyFacet::getObjectName(nwc::ConnHandle handle, nwc::ObjectId id,
                                            nwc::OemString &name, std::uint16_t &type)
{
    return state_.run("getObjectName", [&] {
        return onServer(state_, handle, [&](sql::Database &db, const servers::Server &server) {
            auto object = servers::binderyById(db, server, id);
            if (!object)
                return NoSuchObject;
            name = toOem(object->name);
            type = object->type;
            return Success;
        });
    });
}

} // namespace lab::client
