/*
 * Carries out a client's management requests on a simulated server: modules, date and time, login
 * and transaction tracking switches, shutdown and SET parameters. asOperator is the common path;
 * it opens a read or write transaction for the handle's server, refuses users who are not console
 * operators and then runs the request. getServerDateTime needs no operator, and downServer does
 * the same check itself because it also needs the caller's connection. Text is converted from and
 * to the OEM character set at this border, and module and parameter errors are turned into
 * completions by their completionOf functions.
 */
#include "lab/client/ClientServerManagement.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/ModuleResources.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/ServerModules.h"
#include "lab/server/ServerTime.h"
#include "lab/server/Servers.h"
#include "lab/server/SetParameters.h"
#include "lab/server/Simulation.h"

#include <nwclient/Bytes.h>

namespace lab::client {

using namespace nwc::cc;

namespace {

// The wall time the record stands for; an invalid QDateTime when it names no date and time a
// server's clock may show.
QDateTime wallOf(const nwc::ServerDateTime &value)
{
    // The record counts years from 1900, so 95 stands for 1995 and 124 for 2024.
    const int year = 1900 + value.year;
    const QDate date(year, value.month, value.day);
    const QTime time(value.hour, value.minute, value.second);
    // QDate and QTime take impossible values without complaint and become invalid, so 30 February
    // or hour 24 is caught here. dayOfWeek is not looked at, so a wrong weekday does not spoil the
    // record.
    if (year < nwc::MinServerYear || year > nwc::MaxServerYear || !date.isValid() ||
        !time.isValid())
        return {};
    // UTC serves as a zone without daylight saving, so Qt neither shifts nor rejects an hour of
    // the server's wall time.
    return QDateTime(date, time, Qt::UTC);
}

// The reverse of wallOf. The year has to lie from 1900 to 2155 to fit the byte: 2024 is stored as
// 124.
nwc::ServerDateTime recordOf(const QDateTime &wall)
{
    const QDate date = wall.date();
    const QTime time = wall.time();
    nwc::ServerDateTime value;
    value.year = std::uint8_t(date.year() - 1900);
    value.month = std::uint8_t(date.month());
    value.day = std::uint8_t(date.day());
    value.hour = std::uint8_t(time.hour());
    value.minute = std::uint8_t(time.minute());
    value.second = std::uint8_t(time.second());
    // The remainder turns Sunday's 7 into 0 and leaves Monday to Saturday as 1 to 6.
    value.dayOfWeek = std::uint8_t(date.dayOfWeek() % 7); // Qt counts Monday 1 to Sunday 7
    return value;
}

} // namespace

// Runs f for console operators only. The caller picks the transaction kind, and Write is needed as
// soon as f stores anything. Unlike onTable of the connections facet it does not catch the server
// up with the clock, so a request that depends on live state has to do that itself.
nwc::Completion ServerManagementFacet::asOperator(const char *call, nwc::ConnHandle handle,
                                                  db::Transaction::Kind kind, const ConsoleCall &f)
{
    return state_.run(call, [&] {
        return state_.withServer(handle, kind,
                                 [&](db::Database &db, const server::conntable::Connection &c,
                                     const server::servers::Server &server) {
                                     // Comes before f, so a user without rights gets
                                     // NoConsoleRights even when the arguments are wrong as well.
                                     if (!server::console::isConsoleOperator(db, server, userOf(c)))
                                         return NoConsoleRights;
                                     return f(db, server);
                                 });
    });
}

// Answers one page of module numbers. startNumber is a position in the table and not a module
// number; the next page starts at startNumber plus the count just received, and the last one is
// reached when that sum equals totalModules.
nwc::Completion ServerManagementFacet::getLoadedModuleList(nwc::ConnHandle handle,
                                                           std::uint32_t startNumber,
                                                           nwc::LoadedModulePage &page)
{
    return asOperator(
        "getLoadedModuleList", handle, db::Transaction::Kind::Read,
        [&](db::Database &db, const server::servers::Server &server) {
            const QList<server::modules::Module> table = server::modules::table(db, server.key);
            // Pages are taken by position in the server's list: 0, then where the last
            // page ended.
            if (startNumber > 0 && startNumber >= std::uint32_t(table.size()))
                return InvalidParameter;
            page.totalModules = std::uint32_t(table.size());
            page.moduleNumbers.clear();
            for (qsizetype i = startNumber;
                 i < table.size() && page.moduleNumbers.size() < nwc::MaxModulesPerPage; ++i)
                page.moduleNumbers.append(table.at(i).number);
            return Success;
        });
}

// Combines the stored module record with a memory figure worked out from the server's load at this
// moment.
nwc::Completion ServerManagementFacet::getModuleInfo(nwc::ConnHandle handle,
                                                     std::uint32_t moduleNumber,
                                                     nwc::ModuleInfo &info)
{
    // Write: the module's memory follows the server's load, caught up to the clock first.
    return asOperator("getModuleInfo", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          // Looked up before the catch-up, so an unknown number ends the request
                          // without advancing the server's state.
                          const auto m = server::modules::byNumber(db, server.key, moduleNumber);
                          if (!m)
                              return NoSuchObject;
                          // Read once and used for both the catch-up and the load, so that the two
                          // speak of the same moment.
                          const QDateTime now = state_.lab.clock().now();
                          server::simulation::catchUp(db, server, now);
                          info = nwc::ModuleInfo{};
                          info.fileName = server::toOem(m->fileName);
                          info.name = server::toOem(m->description);
                          info.copyright = server::toOem(m->copyright);
                          info.number = m->number;
                          info.flags = m->flags;
                          info.type = m->type;
                          info.majorVersion = m->majorVersion;
                          info.minorVersion = m->minorVersion;
                          info.revision = m->revision;
                          // A module without a valid date keeps the defaults of a fresh ModuleInfo
                          // in its date fields.
                          if (m->date.isValid()) {
                              info.year = std::uint32_t(m->date.year());
                              info.month = std::uint32_t(m->date.month());
                              info.day = std::uint32_t(m->date.day());
                          }
                          info.allocAvailableBytes =
                              server::modules::moduleResources(
                                  *m, server::modules::serverLoad(db, server, now))
                                  .allocAvailableBytes;
                          return Success;
                      });
}

// Packs a module's resource tags into a page of bytes. The tags come from the same load
// calculation as the memory figure in getModuleInfo, which is why this request writes and catches
// up too. The next page starts at startNumber plus tagsInPage.
nwc::Completion ServerManagementFacet::getModuleResourceTags(nwc::ConnHandle handle,
                                                             std::uint32_t moduleNumber,
                                                             std::uint32_t startNumber,
                                                             nwc::ResourceTagPage &page)
{
    return asOperator(
        "getModuleResourceTags", handle, db::Transaction::Kind::Write,
        [&](db::Database &db, const server::servers::Server &server) {
            const auto m = server::modules::byNumber(db, server.key, moduleNumber);
            if (!m)
                return NoSuchObject;
            const QDateTime now = state_.lab.clock().now();
            server::simulation::catchUp(db, server, now);
            const QList<server::modules::ResourceTag> tags =
                server::modules::moduleResources(*m, server::modules::serverLoad(db, server, now))
                    .tags;
            page = nwc::ResourceTagPage{};
            page.totalTags = std::uint32_t(tags.size());
            // Whole entries from the start on, as many as the page holds; a start at or past
            // the last tag answers a page without any.
            for (qsizetype i = startNumber; i < tags.size(); ++i) {
                const server::modules::ResourceTag &tag = tags.at(i);
                nwc::ByteWriter entry;
                // An entry is three 4-byte numbers, the description and a zero byte that ends it,
                // so a description of 10 bytes makes an entry of 23.
                entry.u32(tag.number).u32(tag.signature).u32(tag.count);
                entry.bytes(server::toOem(tag.description)).u8(0);
                // Built apart and measured first, so an entry that does not fit is left out whole
                // and none is ever cut in two.
                if (page.entries.size() + entry.data().size() > nwc::ResourceTagPageBytes)
                    break;
                page.entries += entry.data();
                ++page.tagsInPage;
            }
            return Success;
        });
}

// Passes the whole command line on, the module's name and its parameters together; splitting it is
// left to modules::load.
nwc::Completion ServerManagementFacet::loadModule(nwc::ConnHandle handle,
                                                  const nwc::OemString &commandLine)
{
    return asOperator("loadModule", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          return server::modules::completionOf(server::modules::load(
                              db, server, server::fromOem(commandLine), state_.lab.clock().now()));
                      });
}

nwc::Completion ServerManagementFacet::unloadModule(nwc::ConnHandle handle,
                                                    const nwc::OemString &name)
{
    return asOperator("unloadModule", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          // Stays empty unless unload has something to say, and only then is a
                          // console line written. The completion comes from error alone, so the
                          // text does not change what the client is told.
                          QString why;
                          const server::modules::ModuleError error =
                              server::modules::unload(db, server, server::fromOem(name), &why);
                          // The server's console tells why the module stays, whoever asked.
                          if (!why.isEmpty())
                              server::console::addConsoleLine(db, server, state_.lab.clock().now(),
                                                              why);
                          return server::modules::completionOf(error);
                      });
}

// The console function already answers with a completion, so none has to be mapped here as
// loadModule does.
nwc::Completion ServerManagementFacet::runNcfFile(nwc::ConnHandle handle,
                                                  const nwc::OemString &fileName)
{
    return asOperator("runNcfFile", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          return server::console::runNcfFile(db, server, server::fromOem(fileName),
                                                             state_.lab.clock().now());
                      });
}

// Open to any connection, so it goes through onServer instead of asOperator. The time is the
// server's own wall time, derived from the lab's clock, and may differ from that clock.
nwc::Completion ServerManagementFacet::getServerDateTime(nwc::ConnHandle handle,
                                                         nwc::ServerDateTime &value)
{
    return state_.run("getServerDateTime", [&] {
        return state_.onServer(handle, [&](db::Database &db,
                                           const server::servers::Server &server) {
            value = recordOf(server::servertime::wallTime(db, server, state_.lab.clock().now()));
            return Success;
        });
    });
}

nwc::Completion ServerManagementFacet::setServerDateTime(nwc::ConnHandle handle,
                                                         const nwc::ServerDateTime &value)
{
    // Converted before the transaction but judged inside it, so a user without operator rights
    // learns nothing about the date and gets NoConsoleRights.
    const QDateTime wall = wallOf(value);
    return asOperator("setServerDateTime", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          if (!wall.isValid())
                              return InvalidParameter;
                          server::servertime::setWallTime(db, server, state_.lab.clock().now(),
                                                          wall);
                          return Success;
                      });
}

// Reading the switch takes operator rights just as changing it does; enabled is left alone when
// the request is refused.
nwc::Completion ServerManagementFacet::getLoginStatus(nwc::ConnHandle handle, bool &enabled)
{
    return asOperator("getLoginStatus", handle, db::Transaction::Kind::Read,
                      [&](db::Database &db, const server::servers::Server &server) {
                          enabled = server::servers::loginEnabled(db, server.key);
                          return Success;
                      });
}

// Sets a fixed state instead of toggling, so a repeated call asks for the same result. enableLogin
// is its counterpart.
nwc::Completion ServerManagementFacet::disableLogin(nwc::ConnHandle handle)
{
    return asOperator("disableLogin", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          server::servers::setLoginEnabled(db, server.key, false);
                          return Success;
                      });
}

nwc::Completion ServerManagementFacet::enableLogin(nwc::ConnHandle handle)
{
    return asOperator("enableLogin", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          server::servers::setLoginEnabled(db, server.key, true);
                          return Success;
                      });
}

namespace {

// Transaction tracking answers to the client on servers before 4.02 only.
bool ttsByRequest(const server::servers::Server &server)
{
    // Puts the version into one number: 4.01 becomes 401 and passes, 4.02 becomes 402 and does
    // not. This orders versions properly as long as minor stays below 100.
    return server.major * 100 + server.minor < 402;
}

} // namespace

// The rights test in asOperator comes first, so on a newer server an operator gets UnknownRequest
// and another user NoConsoleRights. disableTts and enableTts answer in the same order.
nwc::Completion ServerManagementFacet::getTtsStatus(nwc::ConnHandle handle, bool &enabled)
{
    return asOperator("getTtsStatus", handle, db::Transaction::Kind::Read,
                      [&](db::Database &db, const server::servers::Server &server) {
                          if (!ttsByRequest(server))
                              return UnknownRequest;
                          enabled = server::servers::ttsEnabled(db, server.key);
                          return Success;
                      });
}

nwc::Completion ServerManagementFacet::disableTts(nwc::ConnHandle handle)
{
    return asOperator("disableTts", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          if (!ttsByRequest(server))
                              return UnknownRequest;
                          server::servers::setTtsEnabled(db, server.key, false);
                          return Success;
                      });
}

nwc::Completion ServerManagementFacet::enableTts(nwc::ConnHandle handle)
{
    return asOperator("enableTts", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          if (!ttsByRequest(server))
                              return UnknownRequest;
                          server::servers::setTtsEnabled(db, server.key, true);
                          return Success;
                      });
}

// Takes the server down. Without force, a file held open by another connection stops it; with
// force, open files are not looked at. The check and the shutdown share one write transaction, so
// they act on the same state of the tables.
nwc::Completion ServerManagementFacet::downServer(nwc::ConnHandle handle, bool force)
{
    return state_.run("downServer", [&] {
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                if (!server::console::isConsoleOperator(db, server, userOf(c)))
                    return NoConsoleRights;
                if (!force) {
                    // The caller's own files do not count. If connection 5 asks and only
                    // connection 5 has files open, the server goes down; a file open on connection
                    // 7 gives FileInUse. One row is enough to decide.
                    auto s =
                        db.query("SELECT 1 FROM open_files WHERE server_id = ? AND number != ?",
                                 server.key, c.number);
                    if (s.step())
                        return FileInUse;
                }
                server::servers::down(db, server.key);
                return Success;
            });
    });
}

// Gives one category per call, with sequence as a zero-based index. Of three categories, 0, 1 and
// 2 answer and 3 ends the scan; the last one still carries nextSequence 3, so the end shows only
// in the next call or by comparison with numberOfCategories.
nwc::Completion ServerManagementFacet::scanSetCategories(nwc::ConnHandle handle,
                                                         std::uint32_t sequence,
                                                         nwc::SetCategoryInfo &info)
{
    return asOperator("scanSetCategories", handle, db::Transaction::Kind::Read,
                      [&](db::Database &, const server::servers::Server &server) {
                          const auto list = server::setparams::serverCategories(server);
                          if (sequence >= std::uint32_t(list.size()))
                              return NoMoreOrHardware;
                          info.numberOfCategories = std::uint32_t(list.size());
                          info.nextSequence = sequence + 1;
                          info.name = server::toOem(QLatin1String(list.at(sequence)->name));
                          return Success;
                      });
}

// Walks the parameters of all categories in one sequence and names the category of each, so a
// caller who wants a single category has to filter. Indexing and ending work as in
// scanSetCategories.
nwc::Completion ServerManagementFacet::scanSetParameters(nwc::ConnHandle handle,
                                                         std::uint32_t sequence,
                                                         nwc::SetParameterInfo &info)
{
    return asOperator(
        "scanSetParameters", handle, db::Transaction::Kind::Read,
        [&](db::Database &db, const server::servers::Server &server) {
            const auto list = server::setparams::serverParameters(server);
            if (sequence >= std::uint32_t(list.size()))
                return NoMoreOrHardware;
            const server::setparams::Parameter &p = *list.at(sequence);
            info.numberOfParameters = std::uint32_t(list.size());
            info.nextSequence = sequence + 1;
            info.type = p.type;
            info.category = std::uint32_t(server::setparams::categoryNumber(server, p));
            info.flags = p.flags;
            info.name = server::toOem(QLatin1String(p.name));
            // The current value is read for this server and then put into the raw form that fits
            // the parameter's type.
            info.rawValue = server::setparams::rawValue(p, server::setparams::value(db, server, p));
            return Success;
        });
}

// Finds the parameter by its name, not by its place in the scan. When::Running tells setInteger
// that the change is made on a server already up.
nwc::Completion ServerManagementFacet::setSetValueInteger(nwc::ConnHandle handle,
                                                          const nwc::OemString &name,
                                                          std::uint32_t value)
{
    return asOperator("setSetValueInteger", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          return server::setparams::completionOf(server::setparams::setInteger(
                              db, server, server::fromOem(name), value,
                              server::setparams::When::Running, state_.lab.clock().now()));
                      });
}

nwc::Completion ServerManagementFacet::setSetValueString(nwc::ConnHandle handle,
                                                         const nwc::OemString &name,
                                                         const nwc::OemString &value)
{
    return asOperator("setSetValueString", handle, db::Transaction::Kind::Write,
                      [&](db::Database &db, const server::servers::Server &server) {
                          // Only the name is converted from OEM; the value is handed over in the
                          // client's own bytes.
                          return server::setparams::completionOf(server::setparams::setText(
                              db, server, server::fromOem(name), value,
                              server::setparams::When::Running, state_.lab.clock().now()));
                      });
}

} // namespace lab::client
