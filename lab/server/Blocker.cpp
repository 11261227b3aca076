/*
 * Decides whether a file write may go ahead, from a state kept in one database row per server. The
 * functions that need that state go through held(), which ties the row to the current load of the
 * agent module and starts a fresh one from the parameter file when the load has changed. Changes
 * are made on the returned copy and last only once store() has written it back. A finding is
 * written to the log file first, and the stamp moves after that.
 */
#include "lab/server/Blocker.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"
#include "lab/server/ServerTime.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QFile>

namespace lab::server::blocker {

namespace mula = nwc::mula;

namespace {

// The key of the loaded module that registered the agent's extension on this server. The join
// needs both rows, so an extension without its module counts as not loaded.
std::optional<std::int64_t> agentModule(db::Database &db, const servers::Server &server)
{
    auto s = db.query("SELECT m.id FROM ncp_extensions e JOIN loaded_modules m ON "
                      "m.id = e.module_id WHERE e.server_id = ? AND e.name = ?",
                      server.key, QByteArray(mula::AgentExtension));
    if (!s.step())
        return std::nullopt;
    return s.int64(0);
}

std::optional<fs::Location> locate(db::Database &db, const servers::Server &server,
                                   const QByteArray &path)
{
    fs::Location at;
    if (fs::resolve(db, server, std::nullopt, path, fs::Match::Long, at) != nwc::cc::Success)
        return std::nullopt;
    return at;
}

// A missing file, one that cannot be opened and an empty one all come back as empty bytes.
QByteArray readFile(db::Database &db, const servers::Server &server, const QByteArray &path)
{
    const std::optional<fs::Location> file = locate(db, server, path);
    if (!file)
        return {};
    QFile f;
    if (!disk::open(f, file->volume.labFolder, file->nativePath(), QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

mula::Params readParams(db::Database &db, const servers::Server &server)
{
    return mula::parseParams(
        readFile(db, server, QByteArray(ParamsFolder) + '\\' + QByteArray(mula::ParamsFileName)));
}

// Ends each item with a newline, the last one too, so that split() can tell an empty list from a
// list with one empty item: none gives "", one empty item gives "\n". Items must not hold a
// newline themselves.
QByteArray joined(const QList<QByteArray> &items)
{
    QByteArray out;
    for (const QByteArray &i : items)
        out += i + '\n';
    return out;
}

QList<QByteArray> split(const QByteArray &text)
{
    QList<QByteArray> out = text.split('\n');
    // The text ends in a newline, so the last piece is always an empty extra: "A\nB\n" splits into
    // A, B and "". Empty text gives a single empty piece, and removing it leaves an empty list.
    out.removeLast();
    return out;
}

// Inserts or overwrites the server's row, so a new load replaces what an earlier one left. Of the
// parameters just the masks and exceptions are kept; the file's default state is not.
void store(db::Database &db, const servers::Server &server, std::int64_t module, const Held &h)
{
    db.query("INSERT INTO blocker_states (server_id, module_id, state, stamp, masks, exceptions) "
             "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (server_id) DO UPDATE SET module_id = "
             "excluded.module_id, state = excluded.state, stamp = excluded.stamp, masks = "
             "excluded.masks, exceptions = excluded.exceptions",
             server.key, module, int(h.state), std::int64_t(h.stamp), joined(h.params.masks),
             joined(h.params.exceptions))
        .run();
}

// Appends a line to MULA.LOG, making the folder and the file when missing.
bool appendLog(db::Database &db, const servers::Server &server, const QDateTime &now,
               const QByteArray &text)
{
    std::optional<fs::Location> folder = locate(db, server, LogFolder);
    if (!folder) {
        const std::optional<fs::Location> root = locate(db, server, "SYS:");
        fs::Location made;
        // mid(4) drops "SYS:", as the folder is made by its bare name, ETC, below the volume's
        // root.
        if (!root || fs::createDirectory(db, *root, QByteArray(LogFolder).mid(4), 0, now, &made) !=
                         nwc::cc::Success)
            return false;
        folder = made;
    }
    const QByteArray path = QByteArray(LogFolder) + '\\' + QByteArray(mula::LogFileName);
    // The file is written whole each time: the old contents with the new line behind them, stamped
    // with the server's own wall time.
    const QByteArray contents =
        readFile(db, server, path) + logLine(servertime::wallTime(db, server, now), text);
    return fs::writeFile(db, *folder, QByteArray(mula::LogFileName), contents, 0, now) ==
           nwc::cc::Success;
}

} // namespace

QByteArray logLine(const QDateTime &serverTime, const QByteArray &text)
{
    // The month comes first, and hours run from 00 to 23, as the format has no AM/PM part.
    return serverTime.toString(QStringLiteral("MM-dd-yyyy hh:mm:ss")).toLatin1() + "  " + text +
           "\r\n";
}

bool running(db::Database &db, const servers::Server &server)
{
    return agentModule(db, server).has_value();
}

// The first call after a load writes the new row, so it needs a transaction that may write.
std::optional<Held> held(db::Database &db, const servers::Server &server)
{
    const std::optional<std::int64_t> module = agentModule(db, server);
    if (!module)
        return std::nullopt;
    auto s = db.query("SELECT module_id, state, stamp, masks, exceptions FROM blocker_states "
                      "WHERE server_id = ?",
                      server.key);
    // A row with another module's key belongs to an earlier load and is passed over.
    if (s.step() && s.int64(0) == *module) {
        Held h;
        h.state = static_cast<std::uint8_t>(s.integer(1));
        h.stamp = static_cast<std::uint32_t>(s.int64(2));
        h.params.masks = split(s.blob(3));
        h.params.exceptions = split(s.blob(4));
        return h;
    }
    // A new load starts from the file's default state; a state outside the three disables.
    Held h;
    h.params = readParams(db, server);
    // A 2 in the file starts as protecting; a 7 or a negative number starts as disabled.
    h.state = h.params.state >= 0 && h.params.state <= mula::StateProtecting
                  ? static_cast<std::uint8_t>(h.params.state)
                  : mula::StateDisabled;
    h.stamp = 1;
    store(db, server, *module, h);
    return h;
}

bool setState(db::Database &db, const servers::Server &server, std::uint8_t state)
{
    std::optional<Held> h = held(db, server);
    if (!h || state > mula::StateProtecting)
        return false;
    h->state = state;
    store(db, server, *agentModule(db, server), *h);
    return true;
}

bool reload(db::Database &db, const servers::Server &server)
{
    std::optional<Held> h = held(db, server);
    if (!h)
        return false;
    // Masks and exceptions are replaced together; h->state is left alone, even when the file now
    // names another default.
    h->params = readParams(db, server);
    store(db, server, *agentModule(db, server), *h);
    return true;
}

nwc::Completion checkWrite(db::Database &db, const servers::Server &server,
                           const QByteArray &volumePath, const QByteArray &contents,
                           const QDateTime &now)
{
    // The cheapest test comes first: contents without the pattern pass before the database is
    // asked.
    if (!contents.contains(TestPattern))
        return nwc::cc::Success;
    std::optional<Held> h = held(db, server);
    if (!h || h->state == mula::StateDisabled)
        return nwc::cc::Success;
    bool protectedFile = false;
    for (const QByteArray &mask : std::as_const(h->params.masks))
        protectedFile = protectedFile || mula::maskMatches(mask, volumePath);
    // Exceptions are checked after all masks, so one of them outweighs any number of matching
    // masks. An exception is a full path compared without regard to case, not a mask.
    for (const QByteArray &e : std::as_const(h->params.exceptions))
        if (mula::trimLine(e).compare(volumePath, Qt::CaseInsensitive) == 0)
            protectedFile = false;
    if (!protectedFile)
        return nwc::cc::Success;
    const bool blocking = h->state == mula::StateProtecting;
    if (appendLog(db, server, now,
                  (blocking ? "Blocked write of infected file " : "Infected file written ") +
                      volumePath)) {
        // Moves on just when the line was written, and goes from 0xFFFFFFFF back to 1, skipping 0.
        // The new stamp is part of the caller's transaction, so it stays only if that is
        // committed, on a refusal too.
        h->stamp = h->stamp == 0xFFFFFFFFu ? 1 : h->stamp + 1;
        store(db, server, *agentModule(db, server), *h);
    } else {
        qCWarning(db::logModel) << "the blocker of" << server.name << "cannot write its log";
    }
    // The answer does not depend on the log: a protecting blocker refuses the write even when its
    // line could not be added.
    return blocking ? WriteRefused : nwc::cc::Success;
}

} // namespace lab::server::blocker
