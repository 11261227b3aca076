#pragma once
// The antivirus blocker a server runs while its agent module (MULA.NLM, extension ORVEK:MULA)
// is loaded. It holds the protection state (0 disabled, 1 reporting, 2 protecting), the
// parameters of SYS:SYSTEM\MULA.DAT as it last read them, and the stamp of its log
// SYS:ETC\MULA.LOG, in the lab's table blocker_states with the module's load: it starts from
// the file's default state when first asked after a load, and goes with the unload.
//
// Every write of a whole file by a workstation passes checkWrite. A file whose contents hold
// the lab's test pattern (TestPattern: the lab's stand-in for an infected file), whose name
// matches a protected mask and which is no exception, is logged as found while reporting; while
// protecting it is logged as blocked and the write is refused with WriteRefused, and nothing of
// it is written. Every line added to the log moves the stamp on.
//
// Functions take the caller's transaction; checkWrite and setState need a write transaction.

#include "lab/server/Servers.h"
#include "nwclient/MulaFile.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <cstdint>
#include <optional>

namespace lab::db {
class Database;
}

namespace lab::server::blocker {

inline constexpr const char *ParamsFolder = "SYS:SYSTEM";
inline constexpr const char *LogFolder = "SYS:ETC";
// What the blocker looks for in a written file.
inline constexpr const char *TestPattern = "NODEWARDEN-LAB-BLOCKER-TEST-PATTERN";
// The refusal of a blocked write: access denied.
constexpr nwc::Completion WriteRefused = 0x89A8;

struct Held
{
    std::uint8_t state = 0;
    std::uint32_t stamp = 0;
    nwc::mula::Params params;
};

// Whether the agent is loaded on the server.
bool running(db::Database &db, const servers::Server &server);
// What the blocker holds, started from MULA.DAT when nothing is held for the current load;
// nothing while the agent is not loaded.
std::optional<Held> held(db::Database &db, const servers::Server &server);
// Sets the running state (above 2: refused, False). False while the agent is not loaded.
bool setState(db::Database &db, const servers::Server &server, std::uint8_t state);
// Reads MULA.DAT again, keeping the running state. False while the agent is not loaded.
bool reload(db::Database &db, const servers::Server &server);

// The check of a write of contents to volumePath ("SYS:PUBLIC\X.EXE") on the server, now the
// lab clock's moment: Success, or WriteRefused when the blocker refuses it.
nwc::Completion checkWrite(db::Database &db, const servers::Server &server,
                           const QByteArray &volumePath, const QByteArray &contents,
                           const QDateTime &now);

// A line as MULA.LOG holds it: the server's time, two spaces, the text, CR LF.
QByteArray logLine(const QDateTime &serverTime, const QByteArray &text);

} // namespace lab::server::blocker
