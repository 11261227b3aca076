#pragma once
// A server's SET parameters: the catalogue of what servers have (categories in the server's
// order, each parameter with its type, default, limits and flags; SetCatalogue.cpp, written by
// scripts/set-catalogue.py together with the console's help texts), the values a server keeps
// (table set_values, only those ever set; the rest read as their defaults), the setters the
// client's calls and the console use, and the console's texts of values.
//
// Which parameters a server has follows its version: 3.x servers have the nine older
// categories, 4.x thirteen, 5.x all seventeen; a few parameters came or went with a version.
// A parameter is named in any case and with any blanks; it is found by nameKey.
//
// Values: numbers, ticks (18.2 a second), blocks (of 512 bytes) and time (seconds) are 32-bit
// integers; on/off and trigger are 0 or 1; strings are text. A trigger always reads OFF: set
// ON it does what it stands for, says so on the console, and falls back.
//
// Every function runs inside a transaction its caller holds.

#include "lab/server/Servers.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <nwclient/ServerManagement.h>
#include <optional>
#include <span>
#include <utility>

namespace lab::db {
class Database;
}

namespace lab::server::setparams {

struct Category
{
    const char *name;
    int since; // the oldest major version that has it
};

struct Parameter
{
    const char *name;    // as the server shows it
    int category;        // in categories()
    std::uint32_t type;  // nwc::SetParameterType
    std::uint32_t flags; // nwc::SetFlag...
    std::uint32_t value; // the default on 5.x servers
    std::uint32_t older; // the default on older ones
    std::uint32_t minimum;
    std::uint32_t maximum; // strings: the longest text, in bytes
    const char *text;      // strings: the default
    const char *choices;   // strings: the only values taken, separated by '|'; empty: any
    const char *action;    // triggers: what the console says once it was set ON
    int since;             // the major versions that have it
    int until;
};

// The whole catalogue, in the order servers list them: by category, then as the category has
// them.
std::span<const Category> categories();
std::span<const Parameter> catalogue();

// What a parameter's name is found by: upper case, without blanks.
QString nameKey(const QString &name);

// What a server has, in its order; a parameter's category is its position in the first list.
QList<const Category *> serverCategories(const servers::Server &server);
QList<const Parameter *> serverParameters(const servers::Server &server);
int categoryNumber(const servers::Server &server, const Parameter &p);
// nullptr when the server has no parameter of that name.
const Parameter *find(const servers::Server &server, const QString &name);

struct Value
{
    std::uint32_t number = 0; // every type but string
    QString text;             // strings
};
Value value(db::Database &db, const servers::Server &server, const Parameter &p);
// As a scan reports it: 4 bytes little-endian, one byte for on/off and trigger, a string's
// text and its terminating zero.
QByteArray rawValue(const Parameter &p, const Value &v);
// As the console shows it: decimal numbers, ON or OFF, intervals ("4 Min 56.6 Sec"), blocks
// in bytes, time as days, hours, minutes and seconds ("0 Days 0 Hours 30 Min 0 Sec"), text.
QString valueText(const Parameter &p, const Value &v);
// The limits as the console shows them, "" for on/off, triggers and strings.
QString limitsText(const Parameter &p);
// Clock ticks as an interval text; the ticks of such a text, or of a bare number of ticks.
QString ticksText(std::uint32_t ticks);
std::optional<std::uint32_t> ticksOf(const QString &text);

// When a value is set: while the server starts (STARTUP.NCF, the building of a lab) every
// parameter may be set; once it runs, startup-only ones are refused.
enum class When { Starting, Running };

enum class Refusal {
    None,
    UnknownName,
    StartupOnly,
    WrongSetter, // the setter does not suit the type
    BadValue,    // not a value of the type (or not one of a string's choices)
    OutOfRange,
    TooLong,
};
nwc::Completion completionOf(Refusal r);

// The client's setters: numbers, ticks, blocks (in blocks) and time (seconds) by the integer;
// strings by the text, on/off and trigger by the text as well: up to its first zero byte,
// empty for OFF, one nonzero byte for ON. Nothing changes when refused. A trigger set ON
// says what it did on the console at now.
Refusal setInteger(db::Database &db, const servers::Server &server, const QString &name,
                   std::uint32_t value, When when, const QDateTime &now);
Refusal setText(db::Database &db, const servers::Server &server, const QString &name,
                const QByteArray &value, When when, const QDateTime &now);

// "SET name = value" as the console takes it: the value as the console shows values (a bare
// number is a count of ticks for a ticks parameter, of seconds for a time one, of bytes for
// blocks, which must be a multiple of 512), ON or OFF in any case. The console's answer: what
// was set, or why not; empty for a trigger set ON, which has said on the console what it did.
struct ConsoleResult
{
    Refusal refusal = Refusal::None;
    QString line;
};
ConsoleResult setFromConsole(db::Database &db, const servers::Server &server, const QString &name,
                             const QString &value, When when, const QDateTime &now);

// The parameters whose value differs from its default, in the server's order, by name: what
// the console lists as changed.
QList<std::pair<QString, QString>> changed(db::Database &db, const servers::Server &server);

// The migration that moved the values of older labs (one text per name) to set_values.
void moveOldValues(db::Database &db);

} // namespace lab::server::setparams
