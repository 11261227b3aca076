/*
 * Answers bindery lookups by name or by id from the lab's database. A lookup passes through
 * State::run, which counts it and turns exceptions into a completion code, then State::onServer,
 * which resolves the handle to a server inside a read transaction. Results are written only on
 * success.
 */
#include "lab/ClientBindery.h"

#include "lab/Oem.h"
#include "lab/Servers.h"

namespace lab::client {

using namespace nwc::cc;

nwc::Completion BinderyFacet::getObjectId(nwc::ConnHandle handle, const nwc::OemString &name,
                                          std::uint16_t type, nwc::ObjectId &id)
{
    return state_.run("getObjectId", [&] {
        return state_.onServer(handle, [&](sql::Database &db, const servers::Server &server) {
            auto object = servers::binderyByName(db, server, fromOem(name), type);
            if (!object)
                return NoSuchObject;
            // Assigned only once the object is found, so after NoSuchObject or a bad handle the
            // caller's id keeps its old value.
            id = object->id;
            return Success;
        });
    });
}

nwc::Completion BinderyFacet::getObjectName(nwc::ConnHandle handle, nwc::ObjectId id,
                                            nwc::OemString &name, std::uint16_t &type)
{
    return state_.run("getObjectName", [&] {
        return state_.onServer(handle, [&](sql::Database &db, const servers::Server &server) {
            auto object = servers::binderyById(db, server, id);
            if (!object)
                return NoSuchObject;
            name = toOem(object->name);
            type = object->type;
            return Success;
        });
    });
}

nwc::Completion BinderyFacet::scanObject(nwc::ConnHandle, const nwc::OemString &, std::uint16_t,
                                         nwc::ObjectId &, nwc::OemString &, std::uint16_t &)
{
    // Returned without State::run, so the call isn't counted, the handle isn't checked and the
    // output arguments stay as they were.
    return nwc::cc::RequesterFailure;
}

} // namespace lab::client
