/*
 * Finds, checks, stores and shows the SET parameters that a server of a given version has. Names
 * go through find, which compares nameKey forms and leaves out what the server's major version
 * lacks. The setters (setInteger, setText, setFromConsole) start at settable, check the value, and
 * end in store, or in fire for a trigger; moveOldValues feeds old rows through setFromConsole. A
 * parameter that was not set has no row in set_values, so value falls back to defaultOf. Numbers
 * are kept in the parameter's own unit (ticks, blocks, seconds), and valueText turns them into
 * text.
 */
#include "lab/server/SetParameters.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"

#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <cmath>
#include <nwclient/CompletionCodes.h>

namespace lab::server::setparams {

namespace {

// The server's clock: 18.205 ticks a second; tenths of a second are counted at 18.2, so that
// every interval text the console writes reads back as the same ticks.
constexpr double TicksPerDay = 1572912;
// Each unit is built from the one below it: 18.205 x 60 = 1092.3, x 60 = 65538, x 24 = 1572912.
// Change one and the others have to follow, or ticksText and ticksOf carry wrongly between units.
constexpr double TicksPerHour = 65538;
constexpr double TicksPerMinute = 1092.3;
constexpr double TicksPerSecond = 18.205;
constexpr double TicksPerSecondForTenths = 18.2;

bool has(const servers::Server &server, const Category &c)
{
    return c.since <= server.major;
}

bool has(const servers::Server &server, const Parameter &p)
{
    // Both ends of the version range count, and only the major version is looked at. The category
    // has to exist on the server too, or categoryNumber would have no fitting number for the
    // parameter.
    return p.since <= server.major && server.major <= p.until &&
           has(server, categories()[std::size_t(p.category)]);
}

bool isSwitch(const Parameter &p)
{
    return p.type == nwc::SetTypeOnOff || p.type == nwc::SetTypeTrigger;
}

Value defaultOf(const servers::Server &server, const Parameter &p)
{
    return Value{server.major >= 5 ? p.value : p.older, QString::fromLatin1(p.text)};
}

// One row per server and parameter: setting again overwrites. The key is the catalogue's name
// through nameKey, the same form value and changed look up, not the name as typed.
void store(db::Database &db, const servers::Server &server, const Parameter &p, const Value &v)
{
    db.query("INSERT INTO set_values (server_id, name_key, number, text) VALUES (?, ?, ?, ?) "
             "ON CONFLICT (server_id, name_key) DO UPDATE SET number = excluded.number, "
             "text = excluded.text",
             server.key, nameKey(QLatin1String(p.name)), std::int64_t(v.number), v.text)
        .run();
}

// A trigger set ON does what it stands for and reads OFF again: nothing is kept.
void fire(db::Database &db, const servers::Server &server, const Parameter &p, const QDateTime &now)
{
    qCInfo(db::logModel) << server.name << "carries out" << p.name;
    console::addConsoleLine(db, server, now, QLatin1String(p.action));
}

QString timeText(std::uint32_t seconds)
{
    return QStringLiteral("%1 Days %2 Hours %3 Min %4 Sec")
        .arg(seconds / 86400)
        .arg(seconds / 3600 % 24)
        .arg(seconds / 60 % 60)
        .arg(seconds % 60);
}

// The parts of an interval text: days, hours, minutes, seconds and a tenth of a second, each
// unit written once and in this order; nothing for any other text.
struct Interval
{
    double days = 0, hours = 0, minutes = 0, seconds = 0, tenths = 0;
};

std::optional<Interval> intervalOf(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(
            "^(?:(\\d+)\\s*DAYS?\\s*)?(?:(\\d+)\\s*HOURS?\\s*)?"
            "(?:(\\d+)\\s*MIN(?:UTES?)?\\s*)?(?:(\\d+)(?:\\.(\\d))?\\s*SEC(?:ONDS?)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch() || text.trimmed().isEmpty())
        return std::nullopt;
    const auto part = [&](int i) {
        return m.captured(i).isEmpty() ? 0.0 : m.captured(i).toDouble();
    };
    // tenths holds the digit itself: 2.5 Sec gives seconds 2 and tenths 5.
    return Interval{part(1), part(2), part(3), part(4), part(5)};
}

// A plain number without a unit, of up to 20 digits. tooLarge tells such a number that does not
// fit 32 bits from text that is no number at all, so numberOf can answer OutOfRange for the one
// and BadValue for the other; 4294967296 sets it.
std::optional<std::uint32_t> bareNumber(const QString &text, bool &tooLarge)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,20}$"));
    tooLarge = false;
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    if (!ok || n > 0xFFFFFFFFull) {
        tooLarge = true;
        return std::nullopt;
    }
    return std::uint32_t(n);
}

// A value typed at the console for a parameter other than a string.
struct Typed
{
    Refusal refusal = Refusal::None;
    std::uint32_t number = 0;
};

Typed numberOf(const Parameter &p, const QString &typed)
{
    const QString text = typed.trimmed();
    bool tooLarge = false;
    const std::optional<std::uint32_t> bare = bareNumber(text, tooLarge);
    if (tooLarge)
        return {Refusal::OutOfRange};
    switch (p.type) {
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger:
        if (text.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0)
            return {Refusal::None, 1};
        if (text.compare(QLatin1String("OFF"), Qt::CaseInsensitive) == 0)
            return {Refusal::None, 0};
        return {Refusal::BadValue};
    case nwc::SetTypeBlocks:
        // Shown in bytes, so taken in bytes: whole blocks only.
        if (!bare || *bare % 512 != 0)
            return {Refusal::BadValue};
        // The limits are kept in blocks too, so the value is divided before checkRange sees it:
        // 1024 becomes 2, while 1000 was refused above.
        return {Refusal::None, *bare / 512};
    case nwc::SetTypeTicks: {
        if (bare)
            return {Refusal::None, *bare};
        const std::optional<std::uint32_t> ticks = ticksOf(text);
        if (!ticks)
            return {Refusal::BadValue};
        return {Refusal::None, *ticks};
    }
    case nwc::SetTypeTime: {
        if (bare)
            return {Refusal::None, *bare};
        const std::optional<Interval> i = intervalOf(text);
        if (!i)
            return {Refusal::BadValue};
        // i->tenths is left out, as the value is kept in whole seconds: 1.5 Sec is stored as 1.
        // The sum is a double, so it can be compared with the 32-bit limit before the cast.
        const double seconds = i->days * 86400 + i->hours * 3600 + i->minutes * 60 + i->seconds;
        if (seconds > 0xFFFFFFFFu)
            return {Refusal::OutOfRange};
        return {Refusal::None, std::uint32_t(seconds)};
    }
    default:
        if (!bare)
            return {Refusal::BadValue};
        return {Refusal::None, *bare};
    }
}

// Works in the stored unit. setFromConsole sends ON and OFF through here too, so a switch's limits
// in the catalogue have to admit 0 and 1.
Refusal checkRange(const Parameter &p, std::uint32_t n)
{
    return n < p.minimum || n > p.maximum ? Refusal::OutOfRange : Refusal::None;
}

// A string's text, checked: its length in the server's code page, and its choices if it has
// any (kept as the choice is spelled).
Refusal checkText(const Parameter &p, QString &text)
{
    if (toOem(text).size() > qsizetype(p.maximum))
        return Refusal::TooLong;
    const QString choices = QLatin1String(p.choices);
    if (choices.isEmpty())
        return Refusal::None;
    for (const QString &choice : choices.split(u'|'))
        if (choice.compare(text, Qt::CaseInsensitive) == 0) {
            text = choice;
            return Refusal::None;
        }
    return Refusal::BadValue;
}

const Parameter *settable(const servers::Server &server, const QString &name, When when,
                          Refusal &refusal)
{
    const Parameter *p = find(server, name);
    refusal = !p                                                              ? Refusal::UnknownName
              : (p->flags & nwc::SetFlagStartupOnly) && when == When::Running ? Refusal::StartupOnly
                                                                              : Refusal::None;
    return refusal == Refusal::None ? p : nullptr;
}

QString refusalLine(const Parameter *p, const QString &name, const QString &value, Refusal r)
{
    const QString shown = p ? QLatin1String(p->name) : name;
    switch (r) {
    case Refusal::None:
        break;
    case Refusal::UnknownName:
        return QStringLiteral("Unknown SET parameter \"%1\"").arg(name);
    case Refusal::StartupOnly:
        return QStringLiteral("%1 can only be set in STARTUP.NCF").arg(shown);
    case Refusal::WrongSetter:
    case Refusal::BadValue:
        if (p && *p->choices)
            return QStringLiteral("\"%1\" is not a value of %2; it takes %3")
                .arg(value, shown,
                     QString::fromLatin1(p->choices).replace(u'|', QLatin1String(", ")));
        return QStringLiteral("\"%1\" is not a value of %2").arg(value, shown);
    case Refusal::OutOfRange:
        return QStringLiteral("Value %1 is out of range for %2 (limits: %3)")
            .arg(value, shown, p ? limitsText(*p) : QString());
    case Refusal::TooLong:
        return QStringLiteral("Value for %1 is too long (at most %2 characters)")
            .arg(shown)
            .arg(p ? p->maximum : 0);
    }
    return {};
}

} // namespace

// Makes case and spacing irrelevant: "Maximum  Alerts" and "maximumalerts" both become
// MAXIMUMALERTS. The rows of set_values are keyed with this form, so a change here would lose
// sight of rows already stored.
QString nameKey(const QString &name)
{
    QString key = name.toUpper();
    key.removeIf([](QChar c) { return c.isSpace(); });
    return key;
}

// The pointers lead into the table that categories() hands out, as those of serverParameters and
// find lead into catalogue(), so both tables have to outlive their users.
QList<const Category *> serverCategories(const servers::Server &server)
{
    QList<const Category *> list;
    for (const Category &c : categories())
        if (has(server, c))
            list.append(&c);
    return list;
}

QList<const Parameter *> serverParameters(const servers::Server &server)
{
    QList<const Parameter *> list;
    for (const Parameter &p : catalogue())
        if (has(server, p))
            list.append(&p);
    return list;
}

// Counts the categories before p's that the server has, which gives p's place in serverCategories.
// With only category 1 missing on the server, a parameter of category 3 gets number 2.
int categoryNumber(const servers::Server &server, const Parameter &p)
{
    int number = 0;
    for (int i = 0; i < p.category; ++i)
        number += has(server, categories()[std::size_t(i)]) ? 1 : 0;
    return number;
}

const Parameter *find(const servers::Server &server, const QString &name)
{
    const QString key = nameKey(name);
    if (key.isEmpty())
        return nullptr;
    for (const Parameter &p : catalogue())
        if (has(server, p) && nameKey(QLatin1String(p.name)) == key)
            return &p;
    return nullptr;
}

Value value(db::Database &db, const servers::Server &server, const Parameter &p)
{
    // A trigger has no row, as fire keeps nothing, so the table is not asked.
    if (p.type == nwc::SetTypeTrigger)
        return Value{};
    auto s = db.query("SELECT number, text FROM set_values WHERE server_id = ? AND name_key = ?",
                      server.key, nameKey(QLatin1String(p.name)));
    if (!s.step())
        return defaultOf(server, p);
    return Value{std::uint32_t(s.int64(0)), s.text(1)};
}

QByteArray rawValue(const Parameter &p, const Value &v)
{
    if (p.type == nwc::SetTypeString)
        return toOem(v.text) + '\0';
    if (isSwitch(p))
        return QByteArray(1, v.number ? '\x01' : '\0');
    // Lowest byte first, whatever the machine's byte order: 512 gives 00 02 00 00.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(v.number >> (8 * i) & 0xFF);
    return bytes;
}

QString valueText(const Parameter &p, const Value &v)
{
    switch (p.type) {
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger:
        return v.number ? QStringLiteral("ON") : QStringLiteral("OFF");
    case nwc::SetTypeTicks:
        return ticksText(v.number);
    case nwc::SetTypeBlocks:
        // Multiplied in 64 bits, as a block count from 8388608 up times 512 would not fit in 32.
        return QString::number(std::uint64_t(v.number) * 512);
    case nwc::SetTypeTime:
        return timeText(v.number);
    case nwc::SetTypeString:
        return v.text;
    default:
        return QString::number(v.number);
    }
}

QString limitsText(const Parameter &p)
{
    switch (p.type) {
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger:
    case nwc::SetTypeString:
        return {};
    case nwc::SetTypeTicks:
        return ticksText(p.minimum) + QStringLiteral(" to ") + ticksText(p.maximum);
    case nwc::SetTypeBlocks:
        return QStringLiteral("%1 to %2")
            .arg(std::uint64_t(p.minimum) * 512)
            .arg(std::uint64_t(p.maximum) * 512);
    default:
        return QStringLiteral("%1 to %2").arg(p.minimum).arg(p.maximum);
    }
}

QString ticksText(std::uint32_t ticks)
{
    double rest = ticks;
    // Takes as many whole units as fit and lowers rest by their ticks, cut to a whole number, so
    // rest stays whole. The order from days to seconds matters, as each call works on what the one
    // before left.
    const auto take = [&rest](double unit) {
        const double part = std::trunc(rest / unit);
        rest = std::max(0.0, rest - std::trunc(part * unit));
        return std::max(part, 0.0);
    };
    double days = take(TicksPerDay);
    double hours = take(TicksPerHour);
    double minutes = take(TicksPerMinute);
    double seconds = take(TicksPerSecond);
    // A remainder of 18 ticks is nearer a whole second than 0.9 of one.
    if (rest > 17) {
        ++seconds;
        rest = 0;
    }
    // The rounding above can reach 60, so it is carried up. 1092 ticks are 59 seconds (1074 ticks)
    // and a rest of 18; that makes 60 seconds, then 1 Min.
    if (seconds > 59) {
        ++minutes;
        seconds = 0;
    }
    if (minutes > 59) {
        ++hours;
        minutes = 0;
    }
    if (hours > 23) {
        ++days;
        hours = 0;
    }
    QStringList parts;
    if (days > 0)
        parts.append(QString::number(days, 'f', 0) + QStringLiteral(" Days"));
    if (hours > 0)
        parts.append(QString::number(hours, 'f', 0) + QStringLiteral(" Hours"));
    if (minutes > 0)
        parts.append(QString::number(minutes, 'f', 0) + QStringLiteral(" Min"));
    // rest is 17 at most here, so tenths never reaches 10. It is cut, not rounded: 9 ticks are 4.9
    // tenths and show as 0.4 Sec, and a single tick shows as 0 Sec.
    const double tenths = std::trunc(rest / TicksPerSecondForTenths * 10);
    const double withTenths = (seconds * 10 + tenths) / 10;
    if (withTenths > 0)
        parts.append(QString::number(withTenths, 'g', 15) + QStringLiteral(" Sec"));
    return parts.isEmpty() ? QStringLiteral("0 Sec") : parts.join(u' ');
}

std::optional<std::uint32_t> ticksOf(const QString &text)
{
    bool tooLarge = false;
    // A bare number is taken as ticks. One too large for 32 bits falls through to intervalOf,
    // which finds no unit in it and gives nothing.
    if (const std::optional<std::uint32_t> bare = bareNumber(text.trimmed(), tooLarge))
        return bare;
    const std::optional<Interval> i = intervalOf(text);
    if (!i)
        return std::nullopt;
    // Tenths are rounded to whole ticks on their own, before the sum: 0.5 Sec is 9.1 and counts 9.
    // 1 Min 30 Sec is 1092.3 + 546.15 and gives 1638.
    const double tenthTicks = std::nearbyint(i->tenths * TicksPerSecondForTenths / 10);
    const double ticks =
        std::nearbyint(i->seconds * TicksPerSecond + tenthTicks + i->minutes * TicksPerMinute +
                       i->hours * TicksPerHour + i->days * TicksPerDay);
    // Checked as a double, since casting a value beyond the target's range is undefined in C++.
    if (ticks > 0xFFFFFFFFu)
        return std::nullopt;
    return std::uint32_t(ticks);
}

nwc::Completion completionOf(Refusal r)
{
    switch (r) {
    case Refusal::None:
        return nwc::cc::Success;
    case Refusal::UnknownName:
        return nwc::cc::NoSuchObject;
    case Refusal::StartupOnly:
        return nwc::cc::AccessDenied;
    default:
        return nwc::cc::InvalidParameter;
    }
}

// value is in the stored unit, so a block parameter takes blocks here, not bytes as at the
// console. The time is not used: a trigger, which would need it, is refused with WrongSetter.
Refusal setInteger(db::Database &db, const servers::Server &server, const QString &name,
                   std::uint32_t value, When when, const QDateTime &)
{
    Refusal r = Refusal::None;
    const Parameter *p = settable(server, name, when, r);
    if (!p)
        return r;
    if (isSwitch(*p) || p->type == nwc::SetTypeString)
        return Refusal::WrongSetter;
    if (const Refusal range = checkRange(*p, value); range != Refusal::None)
        return range;
    store(db, server, *p, Value{value, {}});
    return Refusal::None;
}

Refusal setText(db::Database &db, const servers::Server &server, const QString &name,
                const QByteArray &value, When when, const QDateTime &now)
{
    Refusal r = Refusal::None;
    const Parameter *p = settable(server, name, when, r);
    if (!p)
        return r;
    // The server reads the text up to its zero byte, as it arrives.
    const QByteArray bytes =
        value.left(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0'));
    if (isSwitch(*p)) {
        // ON is one byte other than zero, OFF an empty text, which is what a lone zero byte has
        // become by now; the pair matches rawValue. Two or more bytes before the zero are refused.
        if (bytes.size() > 1)
            return Refusal::BadValue;
        const bool on = bytes.size() == 1;
        if (p->type == nwc::SetTypeTrigger) {
            if (on)
                fire(db, server, *p, now);
            return Refusal::None;
        }
        store(db, server, *p, Value{on ? 1u : 0u, {}});
        return Refusal::None;
    }
    if (p->type != nwc::SetTypeString)
        return Refusal::WrongSetter;
    if (bytes.size() > qsizetype(p->maximum))
        return Refusal::TooLong;
    QString text = fromOem(bytes);
    if (const Refusal t = checkText(*p, text); t != Refusal::None)
        return t;
    store(db, server, *p, Value{0, text});
    return Refusal::None;
}

ConsoleResult setFromConsole(db::Database &db, const servers::Server &server, const QString &name,
                             const QString &value, When when, const QDateTime &now)
{
    Refusal r = Refusal::None;
    const Parameter *p = settable(server, name, when, r);
    const QString typed = value.trimmed();
    // settable gave null for a startup-only parameter too, so find is asked again: with a hit the
    // line shows the catalogue's name, otherwise the name as typed.
    if (!p)
        return {r, refusalLine(find(server, name), name.simplified(), typed, r)};
    Value v;
    if (p->type == nwc::SetTypeString) {
        v.text = typed;
        r = checkText(*p, v.text);
    } else {
        const Typed t = numberOf(*p, typed);
        r = t.refusal != Refusal::None ? t.refusal : checkRange(*p, t.number);
        v.number = t.number;
    }
    if (r != Refusal::None)
        return {r, refusalLine(p, name, typed, r)};
    if (p->type == nwc::SetTypeTrigger) {
        // Once fired, it has said what it did.
        if (v.number)
            fire(db, server, *p, now);
        return {Refusal::None,
                v.number ? QString() : QStringLiteral("%1 set to OFF").arg(QLatin1String(p->name))};
    }
    store(db, server, *p, v);
    return {Refusal::None,
            QStringLiteral("%1 set to %2").arg(QLatin1String(p->name), valueText(*p, v))};
}

QList<std::pair<QString, QString>> changed(db::Database &db, const servers::Server &server)
{
    // All rows are read into a map first, then the catalogue is walked, so the list follows the
    // catalogue's order and rows of names the server lacks drop out.
    QMap<QString, Value> kept;
    auto s =
        db.query("SELECT name_key, number, text FROM set_values WHERE server_id = ?", server.key);
    while (s.step())
        kept.insert(s.text(0), Value{std::uint32_t(s.int64(1)), s.text(2)});
    QList<std::pair<QString, QString>> list;
    for (const Parameter *p : serverParameters(server)) {
        const auto at = kept.constFind(nameKey(QLatin1String(p->name)));
        if (at == kept.constEnd())
            continue;
        const Value d = defaultOf(server, *p);
        // A row whose value equals the default is not listed; being stored alone does not count as
        // changed.
        if (at->number != d.number || (p->type == nwc::SetTypeString && at->text != d.text))
            list.append({QLatin1String(p->name), valueText(*p, *at)});
    }
    return list;
}

void moveOldValues(db::Database &db)
{
    struct Old
    {
        std::int64_t server;
        QString name;
        QString value;
    };
    // Rows are copied out and the query ended by the inner block before the loop, as SQLite
    // refuses to drop a table that a statement is still reading. With rowid order, a later row for
    // the same parameter overwrites an earlier one.
    QList<Old> rows;
    {
        auto s = db.query("SELECT server_id, name, value FROM set_parameters ORDER BY rowid");
        while (s.step())
            rows.append(Old{s.int64(0), s.text(1), s.text(2)});
    }
    for (const Old &row : rows) {
        const std::optional<servers::Server> server = servers::byKey(db, row.server);
        const Parameter *p = server ? find(*server, row.name) : nullptr;
        // A value the server never had, or cannot hold, was never in force: it goes.
        if (!p || p->type == nwc::SetTypeTrigger) {
            qCWarning(db::logDb) << "dropping the SET value" << row.name << "=" << row.value
                                 << (server ? "of " + server->name : QString())
                                 << ": no parameter of the server has that name";
            continue;
        }
        // When::Starting lets startup-only parameters through. The empty time is enough, since
        // only triggers use it and they were skipped above.
        const ConsoleResult r =
            setFromConsole(db, *server, row.name, row.value, When::Starting, QDateTime());
        if (r.refusal != Refusal::None)
            qCWarning(db::logDb) << "dropping the SET value" << row.name << "=" << row.value << "of"
                                 << server->name << ":" << r.line;
    }
    db.exec("DROP TABLE set_parameters");
}

} // namespace lab::server::setparams
