#pragma once
// A server's clock. It runs with the lab's clock: what it shows is the lab clock's moment as
// local wall time, moved by an offset kept with the server (servers.clock_offset_ms, 0 until
// the server's date or time is set). Setting the clock changes only the offset, so the clock
// runs on from the time set, and every program sharing the lab reads the same time. Every
// function runs inside a transaction that its caller holds; setWallTime needs a write one.
//
// Wall times are plain dates and times, as a server's console shows them: the QDateTimes here
// are in UTC only so that no zone's rules shift their fields.

#include "lab/server/Servers.h"

#include <QtCore/QDateTime>
#include <cstdint>

namespace lab::server::servertime {

// The lab clock's moment now (UTC) as the local wall time of this machine, as plain fields.
QDateTime localWallTime(const QDateTime &now);

// What the server's clock shows when the lab clock shows now.
QDateTime wallTime(db::Database &db, const servers::Server &server, const QDateTime &now);
// Sets the server's clock so that it shows wall at now (the lab clock's moment). Throws
// LabError for a wall time that is no valid date and time.
void setWallTime(db::Database &db, const servers::Server &server, const QDateTime &now,
                 const QDateTime &wall);

} // namespace lab::server::servertime
