/*
 * Builds the snapshot for one scan: the server is found by its key, its simulation brought up to
 * the present, then the connections and open files the query asks for are copied into plain
 * records. All of it runs inside one store write call and uses one clock reading. The records
 * gather in a local ScanTables that replaces the caller's only at the end, so a failed read leaves
 * the caller's tables as they were.
 */
#include "lab/agents/ScanSource.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/Simulation.h"
#include "lab/server/Stations.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <map>

namespace lab::agents {

namespace {

constexpr std::uint16_t UserObjectType = 1;

// Tries the tree first on an NDS server and falls back to the bindery when the id has no key
// there. Empty when neither knows the id.
QByteArray userName(db::Database &db, const server::servers::Server &server, nwc::ObjectId id,
                    const std::optional<server::directory::Key> &context)
{
    if (server.isNds()) {
        if (const auto key = server::servers::objectKey(server, id)) {
            // Typeless and shortened, as the workstation's own naming gives them; outside the
            // context (or with one the tree does not hold) a full name marked as one.
            const QString name = context
                                     ? server::directory::render(db, *key, *context, {true, true})
                                     : u'.' + server::directory::renderFull(db, *key, true);
            return server::toOem(name);
        }
    }
    const auto object = server::servers::binderyById(db, server, id);
    return object ? server::toOem(object->name) : QByteArray();
}

// An empty result means the context text did not resolve; userName then writes full names with a
// leading dot.
std::optional<server::directory::Key>
contextKey(db::Database &db, const server::servers::Server &server, const QByteArray &nameContext)
{
    const QString text = server::fromOem(nameContext);
    if (text.isEmpty() || server::nds::isRootName(text))
        return server::directory::root(db, *server.tree);
    return server::directory::resolveFull(db, *server.tree, text);
}

void readConnections(db::Database &db, const server::servers::Server &server, const QDateTime &now,
                     const QByteArray &nameContext, ScanTables &tables)
{
    const auto context = server.isNds() ? contextKey(db, server, nameContext)
                                        : std::optional<server::directory::Key>();
    for (const server::stations::Row &row : server::stations::rows(db, server, now)) {
        ScanConnection s;
        s.number = row.number;
        s.status = row.licensed ? ConnLicensed : 0;
        // The length comes from the row, so row.address must not exceed the 14 bytes of s.address;
        // a shorter one leaves zeros at the end.
        std::copy(row.address.begin(), row.address.end(), s.address.begin());
        // Zero stands for nobody logged in, and both the object type and the name lookup below
        // depend on it.
        s.userId = row.loggedIn ? row.userId : 0;
        s.objectType = s.userId != 0 ? UserObjectType : 0;
        s.bytesRead = row.bytesRead;
        s.bytesWritten = row.bytesWritten;
        s.requests = row.requests;
        s.inactiveMinutes = row.inactiveMinutes;
        s.openFiles = row.openFiles;
        tables.connections.append(s);
        // A user logged in on connections 3 and 7 gives two records but one lookup. An empty name
        // is stored too, so an id that cannot be named is not looked up again.
        if (s.userId != 0 && !tables.userNames.contains(s.userId))
            tables.userNames.insert(s.userId, userName(db, server, s.userId, context));
    }
}

void readOpenFiles(db::Database &db, const server::servers::Server &server, ScanTables &tables)
{
    for (const server::stations::OpenFile &open : server::stations::allOpenFiles(db, server)) {
        ScanOpenFile file;
        file.connection = open.connection;
        file.dosPath = server::toOem(open.dosPath);
        file.longPath = server::toOem(open.longPath);
        tables.openFiles.append(file);
    }
}

} // namespace

nwc::Completion readLabTables(const ScanQuery &query, ScanTables &tables)
{
    server::Lab *lab = query.request.lab;
    if (!lab)
        return nwc::cc::NoMoreOrHardware;
    const QDateTime now = lab->clock().now();
    try {
        // The server's stations move on to the present moment before the snapshot is taken.
        return lab->store().write([&](db::Database &db) {
            const auto server = server::servers::byKey(db, query.request.serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            server::simulation::catchUp(db, *server, now);
            ScanTables read;
            // Set whatever the query asks for; a table not asked for stays empty.
            read.nds = server->isNds();
            if (query.connections)
                readConnections(db, *server, now, query.nameContext, read);
            if (query.openFiles)
                readOpenFiles(db, *server, read);
            tables = std::move(read);
            return nwc::cc::Success;
        });
    } catch (const std::exception &e) {
        qCWarning(db::logAgents) << "the scan of" << query.request.server
                                 << "could not read the server:" << e.what();
        return nwc::cc::IoError;
    }
}

} // namespace lab::agents
