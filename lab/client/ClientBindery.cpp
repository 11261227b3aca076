/*
 * Answers bindery lookups, scans and group-membership reads for a connection handle out of the
 * lab's store. Each call goes through state_.run under its own name and then state_.onServer,
 * which hands the body a database and the server behind the handle. Names are converted between
 * the OEM character set and QString at this boundary. A scan goes through a list built afresh on
 * every step, in which the server's own objects stand beside advertised servers and trees, so its
 * position lives in the caller's lastId alone. Output parameters are written once the answer is
 * known, so a refused call leaves them as they were.
 */
#include "lab/client/ClientBindery.h"

#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"

#include <algorithm>

namespace lab::client {

using namespace nwc::cc;

namespace {

// Ids of what the server has heard advertised on the network rather than keeps itself: above
// any id of its own objects.
constexpr std::uint32_t AdvertisedServerIds = 0x00FE0000;
// The low 16 bits are left free for the row's key: a server with key 5 gets 0x00FE0005 and a tree
// with key 5 gets 0x00FF0005, each combined with the scanned server's idBase. The two ranges keep
// a server and a tree with the same key apart.
constexpr std::uint32_t AdvertisedTreeIds = 0x00FF0000;
constexpr qsizetype TreeNameField = 32;
// A set property's segments: 128 bytes, 32 ids of 32 bits, high byte first.
constexpr std::uint8_t SetProperty = 0x02;
constexpr qsizetype SegmentSize = 128;
// 128 / 4 = 32 ids, so a group of 33 members takes two segments.
constexpr qsizetype IdsPerSegment = SegmentSize / 4;

// A tree is advertised under its name padded with '_' to the field's width and a suffix of
// its own; readers cut at the last '_'. A name that fills the field still gets one '_', so
// that the cut never falls inside it.
QString advertisedTreeName(const QString &tree)
{
    // "LAB" gets 29 underscores to reach 32 characters, and with the 8 digits of the suffix the
    // advertised name is 40 long. leftJustified does not cut a longer name, which is why the test
    // below is >= and not ==.
    QString name = tree.toUpper().leftJustified(TreeNameField, u'_');
    if (tree.size() >= TreeNameField)
        name += u'_';
    // This is the 32-bit FNV-1a scheme, taken over UTF-16 units of the upper-cased name, so one
    // tree gets the same suffix on every scan and in whatever case its name is stored. The
    // unsigned product wraps modulo 2^32, as the scheme expects.
    std::uint32_t hash = 2166136261u;
    for (const QChar c : tree.toUpper())
        hash = (hash ^ c.unicode()) * 16777619u;
    // Zero-padding keeps the suffix at 8 digits: a hash of 0x1A2B becomes 00001A2B. Hex digits
    // hold no '_', so the last '_' of the whole name remains the one before the suffix.
    return name + QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
}

// What a scan of the server's bindery goes through, by id: its own objects, the file servers
// it hears of on the network (itself among them) and the trees advertised there.
QList<server::servers::BinderyObject> scanList(db::Database &db,
                                               const server::servers::Server &server)
{
    QList<server::servers::BinderyObject> list = server::servers::binderyObjects(db, server);
    // Looks at the list by reference while it grows, so it also sees servers appended by the loop
    // below: of two servers whose names differ in case alone, one is listed.
    const auto own = [&](const QString &name, std::uint16_t type) {
        return std::any_of(
            list.cbegin(), list.cend(), [&](const server::servers::BinderyObject &o) {
                return o.type == type && o.name.compare(name, Qt::CaseInsensitive) == 0;
            });
    };
    // A server that is down is left out, except the one being scanned. One that already stands in
    // the list as a file server object keeps that object's id and gets no second entry.
    for (const server::servers::Server &other : server::servers::all(db))
        if ((other.up || other.key == server.key) && !own(other.name, nwc::ObjectTypeFileServer))
            list.append(server::servers::BinderyObject{
                server.idBase | AdvertisedServerIds | (std::uint32_t(other.key) & 0xFFFF),
                other.name, nwc::ObjectTypeFileServer, other.key});
    // DISTINCT folds the servers of one tree into a single row, and the join drops servers without
    // a tree. The second condition keeps this server's own tree listed while the server is marked
    // down.
    auto trees = db.query("SELECT DISTINCT t.id, t.name FROM servers s JOIN trees t "
                          "ON t.id = s.tree_id WHERE s.up = 1 OR s.id = ?",
                          server.key);
    while (trees.step())
        list.append(server::servers::BinderyObject{
            server.idBase | AdvertisedTreeIds | (std::uint32_t(trees.int64(0)) & 0xFFFF),
            advertisedTreeName(trees.text(1)), nwc::ObjectTypeTreeName, trees.int64(0)});
    // scanObject resumes at the first id above the last one handed out, so the list has to be in
    // ascending order; otherwise a step would jump over entries with smaller ids.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return list;
}

} // namespace

nwc::Completion BinderyFacet::getObjectId(nwc::ConnHandle handle, const nwc::OemString &name,
                                          std::uint16_t type, nwc::ObjectId &id)
{
    return state_.run("getObjectId", [&] {
        return state_.onServer(handle, [&](db::Database &db,
                                           const server::servers::Server &server) {
            // The stored names are QStrings, so the caller's OEM bytes are converted before the
            // lookup. On a miss id keeps its former value.
            auto object = server::servers::binderyByName(db, server, server::fromOem(name), type);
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
        return state_.onServer(handle,
                               [&](db::Database &db, const server::servers::Server &server) {
                                   auto object = server::servers::binderyById(db, server, id);
                                   if (!object)
                                       return NoSuchObject;
                                   name = server::toOem(object->name);
                                   type = object->type;
                                   return Success;
                               });
    });
}

// Every step rebuilds the list and returns the first match above lastId. With ids 1, 5 and 9 and
// lastId 5 the step answers 9, and it does so as well when 5 has been deleted since.
nwc::Completion BinderyFacet::scanObject(nwc::ConnHandle handle, const nwc::OemString &pattern,
                                         std::uint16_t type, nwc::ObjectId &lastId,
                                         nwc::OemString &name, std::uint16_t &foundType)
{
    return state_.run("scanObject", [&] {
        return state_.onServer(
            handle, [&](db::Database &db, const server::servers::Server &server) {
                // 0xFFFFFFFF starts the scan; every other id continues after it, also when its
                // object has gone since.
                const bool first = lastId == 0xFFFFFFFF;
                for (const server::servers::BinderyObject &o : scanList(db, server)) {
                    if ((!first && o.id <= lastId) ||
                        (type != server::servers::AnyType && o.type != type) ||
                        !server::fs::wildcardMatch(pattern, server::toOem(o.name)))
                        continue;
                    // Handing the id back through lastId is what moves the scan on. At the end
                    // lastId stays unchanged, so a repeated call answers NoSuchObject again unless
                    // a matching object with a higher id has appeared.
                    lastId = o.id;
                    name = server::toOem(o.name);
                    foundType = o.type;
                    return Success;
                }
                return NoSuchObject;
            });
    });
}

nwc::Completion BinderyFacet::readPropertyValue(nwc::ConnHandle handle,
                                                const nwc::OemString &objectName,
                                                std::uint16_t objectType,
                                                const nwc::OemString &property,
                                                std::uint8_t segment, QByteArray &value,
                                                bool &moreSegments, std::uint8_t &propertyFlags)
{
    return state_.run("readPropertyValue", [&] {
        return state_.onServer(handle, [&](db::Database &db,
                                           const server::servers::Server &server) {
            const auto object =
                server::servers::binderyByName(db, server, server::fromOem(objectName), objectType);
            if (!object)
                return NoSuchObject;
            // Upper-casing makes the property name case-insensitive for the two comparisons below.
            const QByteArray name = property.toUpper();
            QList<nwc::ObjectId> ids;
            // The type of the object found decides here, not the type asked for. Each of the two
            // properties belongs to one type, so GROUP_MEMBERS asked of a user answers
            // NoSuchProperty.
            if (name == "GROUP_MEMBERS" && object->type == nwc::ObjectTypeGroup)
                ids = server::servers::groupMembers(db, server, *object);
            else if (name == "GROUPS_I'M_IN" && object->type == nwc::ObjectTypeUser)
                ids = server::servers::groupsOf(db, server, *object);
            else
                return NoSuchProperty;
            // A set property is one segment at least, even when empty.
            const qsizetype segments =
                std::max<qsizetype>(1, (ids.size() + IdsPerSegment - 1) / IdsPerSegment);
            // Segments count from 1. Refusing 0 here also keeps the start index below from going
            // negative.
            if (segment == 0 || segment > segments)
                return NoSuchSegment;
            // The segment has its full 128 bytes whatever it holds; slots past the last id stay
            // zero.
            value = QByteArray(SegmentSize, '\0');
            // With 40 ids, segment 2 starts at index 32, the loop runs from 32 to 39 and fills
            // bytes 0 to 31.
            const qsizetype first = (segment - 1) * IdsPerSegment;
            for (qsizetype i = first; i < std::min(ids.size(), first + IdsPerSegment); ++i) {
                const nwc::ObjectId id = ids.at(i);
                char *at = value.data() + (i - first) * 4;
                // Written byte by byte so that the order does not depend on the host: id
                // 0x01020304 becomes 01 02 03 04.
                at[0] = char(id >> 24);
                at[1] = char(id >> 16);
                at[2] = char(id >> 8);
                at[3] = char(id);
            }
            moreSegments = segment < segments;
            propertyFlags = SetProperty;
            return Success;
        });
    });
}

} // namespace lab::client
