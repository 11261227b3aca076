/*
 * Works out a server's clock from the lab clock's moment and one stored offset in milliseconds.
 * wallTime adds the offset that setWallTime worked out and stored, both starting from
 * localWallTime.
 */
#include "lab/server/ServerTime.h"

#include "lab/db/Sqlite.h"

namespace lab::server::servertime {

namespace {

std::int64_t offsetMs(db::Database &db, const servers::Server &server)
{
    auto s = db.query("SELECT clock_offset_ms FROM servers WHERE id = ?", server.key);
    return s.step() ? s.int64(0) : 0;
}

} // namespace

QDateTime localWallTime(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime wallTime(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    return localWallTime(now).addMSecs(offsetMs(db, server));
}

void setWallTime(db::Database &db, const servers::Server &server, const QDateTime &now,
                 const QDateTime &wall)
{
    if (!wall.isValid())
        throw LabError("no valid date and time for the clock of " + server.name.toStdString());
    const QDateTime plain(wall.date(), wall.time(), Qt::UTC);
    // With the local wall time at 14:00 and wall at 15:30 the offset is 5400000, so wallTime shows
    // 15:30 for the same now.
    const std::int64_t offset = plain.toMSecsSinceEpoch() - localWallTime(now).toMSecsSinceEpoch();
    db.query("UPDATE servers SET clock_offset_ms = ? WHERE id = ?", offset, server.key).run();
}

} // namespace lab::server::servertime
