#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QHash>
#include <map>
#include <memory>
#include <nwclient/Bindery.h>
#include <optional>

// Trustees and the rights they give.

namespace lab::server::fs {

namespace {

// The trustees of an entry's row in the order they were assigned, kept until a trustee changes
// or another program commits: a rights check reads those of every folder on an entry's path.
QList<Trustee> trusteesOfRow(db::Database &db, std::int64_t row)
{
    using Kept = QHash<std::int64_t, QList<Trustee>>;
    constexpr qsizetype MostKept = 4096;
    Kept *kept = db.keptFrom<Kept>("fs::trustees", {"trustees"});
    if (kept) {
        const auto it = kept->constFind(row);
        if (it != kept->cend())
            return *it;
    }
    QList<Trustee> list;
    auto s = db.query("SELECT object_id, rights FROM trustees WHERE entry_id = ? ORDER BY id", row);
    while (s.step())
        list.append(Trustee{nwc::ObjectId(s.int64(0)), std::uint16_t(s.integer(1))});
    if (kept) {
        if (kept->size() >= MostKept)
            kept->clear();
        kept->insert(row, list);
    }
    return list;
}

QHash<nwc::ObjectId, std::uint16_t> assignments(db::Database &db, std::int64_t row)
{
    QHash<nwc::ObjectId, std::uint16_t> found;
    for (const Trustee &t : trusteesOfRow(db, row))
        found.insert(t.object, t.rights);
    return found;
}

// The bindery's SUPERVISOR, or the ADMIN an NDS tree is installed with, directly below its
// organisation.
bool readServerSupervisor(db::Database &db, const servers::Server &server, nwc::ObjectId user)
{
    if (!server.isNds()) {
        const auto object = servers::binderyById(db, server, user);
        return object && object->type == nwc::ObjectTypeUser && object->name == u"SUPERVISOR";
    }
    const auto key = servers::objectKey(server, user);
    const auto e = key ? directory::entry(db, *key) : std::nullopt;
    if (!e || !e->parent || e->name.compare(u"ADMIN", Qt::CaseInsensitive) != 0 ||
        e->baseClass.compare(u"User", Qt::CaseInsensitive) != 0)
        return false;
    const auto organisation = directory::entry(db, *e->parent);
    if (!organisation || !organisation->parent ||
        organisation->type.compare(u"O", Qt::CaseInsensitive) != 0)
        return false;
    const auto top = directory::entry(db, *organisation->parent);
    return top && top->isRoot();
}

// Everything whose trustee assignments count for the user: itself, [Public], and on an NDS
// server its groups, the objects it is security equal to and every container above it.
QList<nwc::ObjectId> readIdentities(db::Database &db, const servers::Server &server,
                                    nwc::ObjectId user)
{
    QList<nwc::ObjectId> ids{PublicObjectId};
    if (user == 0)
        return ids;
    ids.append(user);
    const auto key = servers::objectKey(server, user);
    if (!server.isNds() || !key)
        return ids;
    auto s = db.query("SELECT v.ref_id FROM attributes a JOIN attribute_values v ON "
                      "v.attribute_id = a.id WHERE a.object_id = ? AND a.name IN "
                      "('Group Membership', 'Security Equals') AND v.ref_id IS NOT NULL",
                      *key);
    while (s.step()) {
        const nwc::ObjectId id = servers::objectId(server, s.int64(0));
        if (!ids.contains(id))
            ids.append(id);
    }
    for (auto e = directory::entry(db, *key); e && e->parent;) {
        e = directory::entry(db, *e->parent);
        if (e)
            ids.append(servers::objectId(server, e->key));
    }
    return ids;
}

// What rights are worked out from for a user: whether it is the server's supervisor, and who
// it counts as. Kept with the connection until an object, its attributes or a server change,
// or another program commits: every open asks, and the answer reads several objects of the
// directory.
struct UserRights
{
    std::optional<bool> supervisor;                 // read once asked for
    std::optional<QList<nwc::ObjectId>> identities; // read once asked for
};
using KeptUserRights = std::map<std::pair<std::int64_t, nwc::ObjectId>, UserRights>;

// The user's entry as kept, nullptr when nothing can be kept (see db::Database::keptFrom).
UserRights *keptRights(db::Database &db, const servers::Server &server, nwc::ObjectId user)
{
    static const std::string name = "fs::userRights";
    KeptUserRights *kept = db.keptFrom<KeptUserRights>(
        name, {"objects", "attributes", "attribute_values", "bindery_objects", "servers"});
    return kept ? &(*kept)[std::make_pair(server.key, user)] : nullptr;
}

bool isServerSupervisor(db::Database &db, const servers::Server &server, nwc::ObjectId user)
{
    UserRights *kept = keptRights(db, server, user);
    if (kept && kept->supervisor)
        return *kept->supervisor;
    const bool is = readServerSupervisor(db, server, user);
    if (kept)
        kept->supervisor = is;
    return is;
}

QList<nwc::ObjectId> identities(db::Database &db, const servers::Server &server, nwc::ObjectId user)
{
    UserRights *kept = keptRights(db, server, user);
    if (kept && kept->identities)
        return *kept->identities;
    QList<nwc::ObjectId> ids = readIdentities(db, server, user);
    if (kept)
        kept->identities = ids;
    return ids;
}

} // namespace

std::uint16_t effectiveRights(db::Database &db, const servers::Server &server,
                              const Location &location, nwc::ObjectId user)
{
    if (user != 0 && isServerSupervisor(db, server, user))
        return nwc::TR_ALL;
    const QList<nwc::ObjectId> ids = identities(db, server, user);
    QHash<nwc::ObjectId, std::uint16_t> held;
    QStringList levels{QString()};
    if (!location.isRoot()) {
        QString path;
        for (const QString &part : location.path.split(u'\\')) {
            path = detail::childPath(path, part);
            levels.append(path);
        }
    }
    std::uint16_t combined = 0;
    for (const QString &level : levels) {
        const auto row = detail::row(db, location.volume, level);
        const std::uint16_t mask = row ? row->meta.inheritedRightsMask : nwc::TR_ALL;
        const auto given = row ? assignments(db, row->id) : QHash<nwc::ObjectId, std::uint16_t>();
        combined = 0;
        for (const nwc::ObjectId id : ids) {
            const auto it = given.constFind(id);
            std::uint16_t &rights = held[id];
            rights = it != given.cend() ? *it : std::uint16_t(rights & mask);
            combined |= rights;
        }
        // Supervisor reaches everything below, whatever a mask or a lesser assignment says.
        if (combined & nwc::TR_SUPERVISOR)
            return nwc::TR_ALL;
    }
    return combined & nwc::TR_ALL;
}

std::uint16_t maskAfter(std::uint16_t mask, const nwc::ModifyDosInfo &info)
{
    return std::uint16_t(((mask & ~info.inheritanceRevokeMask) | info.inheritanceGrantMask) &
                         nwc::TR_ALL);
}

bool mayAssign(std::uint16_t before, std::uint16_t after, std::uint16_t rights)
{
    if ((rights & nwc::TR_ACCESS_CONTROL) == 0)
        return false;
    return ((before ^ after) & nwc::TR_SUPERVISOR) == 0 || (rights & nwc::TR_SUPERVISOR) != 0;
}

bool mayModify(std::uint32_t modifyMask, const nwc::ModifyDosInfo &info, std::uint16_t irmBefore,
               std::uint16_t rights)
{
    constexpr std::uint32_t supervisorChanges = nwc::DM_CREATOR_ID | nwc::DM_MAXIMUM_SPACE;
    constexpr std::uint32_t modifyChanges =
        nwc::DM_ATTRIBUTES | nwc::DM_CREATE_DATE | nwc::DM_CREATE_TIME | nwc::DM_ARCHIVE_DATE |
        nwc::DM_ARCHIVE_TIME | nwc::DM_ARCHIVER_ID | nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME |
        nwc::DM_MODIFIER_ID | nwc::DM_LAST_ACCESS_DATE;
    auto needs = [&](std::uint32_t changes, std::uint16_t right) {
        return (modifyMask & changes) == 0 || (rights & right) != 0;
    };
    if ((modifyMask & nwc::DM_INHERITED_RIGHTS_MASK) &&
        !mayAssign(irmBefore, maskAfter(irmBefore, info), rights))
        return false;
    return needs(supervisorChanges, nwc::TR_SUPERVISOR) && needs(modifyChanges, nwc::TR_MODIFY);
}

QList<Trustee> trustees(db::Database &db, const Location &location)
{
    const auto row = detail::row(db, location.volume, location.path);
    return row ? trusteesOfRow(db, row->id) : QList<Trustee>();
}

void setTrustee(db::Database &db, const Location &location, nwc::ObjectId object,
                std::uint16_t rights)
{
    if (!location.isRoot())
        detail::prune(db, Location{location.volume, detail::parentPath(location.path)});
    const std::int64_t row = detail::ensureRow(db, location);
    db.query("INSERT INTO trustees (entry_id, object_id, rights) VALUES (?, ?, ?) "
             "ON CONFLICT (entry_id, object_id) DO UPDATE SET rights = excluded.rights",
             row, object, std::uint16_t(rights & nwc::TR_ALL))
        .run();
}

bool removeTrustee(db::Database &db, const Location &location, nwc::ObjectId object)
{
    const auto row = detail::row(db, location.volume, location.path);
    if (!row)
        return false;
    db.query("DELETE FROM trustees WHERE entry_id = ? AND object_id = ?", row->id, object).run();
    auto s = db.query("SELECT changes()");
    return s.step() && s.int64(0) > 0;
}

} // namespace lab::server::fs
