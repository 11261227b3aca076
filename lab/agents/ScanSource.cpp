#include "lab/agents/ScanSource.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <map>

namespace lab::agents {

namespace {

constexpr std::uint16_t UserObjectType = 1;

// The files each connection holds open by name: (connection, volume key, path key) rows in the
// order they were opened. The server keeps no function that lists them yet, so the table is
// read here.
struct OpenFileRow
{
    std::uint32_t connection = 0;
    std::int64_t volume = 0;
    QString pathKey;
};

QList<OpenFileRow> openFileRows(db::Database &db, std::int64_t server)
{
    QList<OpenFileRow> rows;
    auto s = db.query("SELECT number, volume_id, path_key FROM open_files WHERE server_id = ? "
                      "ORDER BY id",
                      server);
    while (s.step())
        rows.append({std::uint32_t(s.int64(0)), s.int64(1), s.text(2)});
    return rows;
}

// Both paths of an open file as the volume names it now; false when it is no longer there.
bool namePaths(db::Database &db, const server::servers::Server &server,
               const server::fs::Volume &volume, const QString &pathKey, ScanOpenFile &file)
{
    // The key is the long path folded to small letters; a DOS-only volume knows its names in
    // capitals.
    const QByteArray keyPath = server::toOem(volume.name + u':' + pathKey);
    server::fs::Location at;
    nwc::Completion rc =
        volume.longNameSpace
            ? server::fs::resolve(db, server, std::nullopt, keyPath, server::fs::Match::Long, at)
            : server::fs::resolve(db, server, std::nullopt, platform::oemUpper(keyPath),
                                  server::fs::Match::Dos, at);
    if (rc != nwc::cc::Success || at.isRoot())
        return false;
    QByteArray dosPath = server::toOem(volume.name) + ':';
    const QStringList parts = at.path.split(u'\\');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto e =
            server::fs::entry(db, server::fs::Location{volume, parts.mid(0, i + 1).join(u'\\')});
        if (!e)
            return false;
        if (i > 0)
            dosPath += '\\';
        dosPath += e->dosName;
    }
    file.dosPath = dosPath;
    file.longPath = volume.longNameSpace ? server::toOem(volume.name + u':' + at.path) : dosPath;
    return true;
}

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
    const QList<server::ServerConnection> table =
        server::conntable::serverConnections(db, server.key);
    std::map<std::uint32_t, std::uint32_t> named;
    for (const OpenFileRow &row : openFileRows(db, server.key))
        ++named[row.connection];
    const auto context = server.isNds() ? contextKey(db, server, nameContext)
                                        : std::optional<server::directory::Key>();
    for (const server::ServerConnection &c : table) {
        ScanConnection s;
        s.number = c.number;
        s.status = c.authState != server::AuthNone ? ConnLicensed : 0;
        s.userId = c.authState != server::AuthNone ? c.userId : 0;
        s.objectType = s.userId != 0 ? UserObjectType : 0;
        const qint64 idle = server::conntable::lastActivity(c).secsTo(now);
        s.inactiveMinutes = std::uint32_t(std::clamp<qint64>(idle / 60, 0, 0xFFFFFFFF));
        s.openFiles = std::max(c.openFiles, named[c.number]);
        tables.connections.append(s);
        if (s.userId != 0 && !tables.userNames.contains(s.userId))
            tables.userNames.insert(s.userId, userName(db, server, s.userId, context));
    }
}

void readOpenFiles(db::Database &db, const server::servers::Server &server, ScanTables &tables)
{
    std::map<std::int64_t, server::fs::Volume> volumes;
    for (const server::fs::Volume &v : server::fs::volumes(db, server))
        volumes.emplace(v.key, v);
    for (const OpenFileRow &row : openFileRows(db, server.key)) {
        const auto volume = volumes.find(row.volume);
        ScanOpenFile file;
        file.connection = row.connection;
        if (volume == volumes.end() || !volume->second.mounted ||
            !namePaths(db, server, volume->second, row.pathKey, file)) {
            qCInfo(db::logAgents) << "open file" << row.pathKey << "of" << server.name
                                  << "is no longer there";
            continue;
        }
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
        return lab->store().read([&](db::Database &db) {
            const auto server = server::servers::byKey(db, query.request.serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            ScanTables read;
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
