// The commands the System Console answers itself (declared in ConsoleScreens.h); LOAD,
// UNLOAD, SET, SEARCH and NCF files are the console unit's (ServerConsole.h).
#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/ServerTime.h"
#include "lab/server/Stations.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <functional>
#include <nwclient/CompletionCodes.h>

namespace lab::server::screens {

namespace {

// What a command's handler gets to work with. The references are borrowed from runCommand's
// arguments and the object lives only for the one call, so a handler must not keep it, or anything
// that points into it, after it returns.
struct Run
{
    db::Database &db;
    const servers::Server &server;
    ConsoleState &state;
    const QDateTime &now;
    // For "clear station 5" this holds "5" alone, and rest is "5" too; both are empty when nothing
    // follows the command's name.
    QStringList words; // after the command's own words
    QString rest;      // the same, as typed

    void say(const QString &line) const { console::addConsoleLine(db, server, now, line); }
};

// One row of the command table. The name is written in upper case with a single blank between two
// words, because runCommand splits it at that blank and HELP compares its upper-cased topic with
// it exactly.
struct Command
{
    const char *name; // one word or two
    const char *help;
    std::function<void(Run &)> run;
};

// The minor number is padded to two digits, so 4 and 2 give "4.02", which cannot be taken for
// 4.20.
QString twoDigits(int major, int minor)
{
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

// Pads with zeros to eight digits and raises the letters afterwards: 0x1a2b becomes "00001A2B".
QString hex8(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

void modulesCommand(Run &r)
{
    // MODULES MON lists the modules whose names begin so.
    const QString prefix = r.words.value(0).toUpper();
    // Without a word the prefix is empty, and as every name starts with an empty string the whole
    // table is listed.
    for (const modules::Module &m : modules::table(r.db, r.server.key)) {
        if (!m.fileName.startsWith(prefix))
            continue;
        r.say(m.fileName);
        r.say(QStringLiteral("  ") + m.description);
        r.say(QStringLiteral("  ") + modules::versionLine(m));
    }
}

QString nameSpaceNames(const fs::Volume &volume)
{
    // The position in this array is the name space's number, so the order must stay as it is. A
    // volume with 0 and 4 gives "DOS, LONG"; a number past the end, such as 7, is shown as the
    // number itself.
    static const char *const Names[] = {"DOS", "MAC", "NFS", "FTAM", "LONG", "NT"};
    QStringList names;
    for (const std::uint8_t ns : volume.nameSpaces())
        names.append(std::size_t(ns) < std::size(Names) ? QString::fromLatin1(Names[ns])
                                                        : QString::number(ns));
    return names.join(QStringLiteral(", "));
}

void volumesCommand(Run &r)
{
    r.say(QStringLiteral("Mounted Volumes     Name Spaces     Flags"));
    int mounted = 0;
    // The list holds dismounted volumes as well, so they are skipped here and the closing count is
    // taken from those printed.
    for (const fs::Volume &v : fs::volumes(r.db, r.server)) {
        if (!v.mounted)
            continue;
        ++mounted;
        QStringList flags;
        // The bits are independent and tested in the order they are shown: statusFlags 0x3 prints
        // "Cp Sa".
        if (v.statusFlags & 0x2)
            flags.append(QStringLiteral("Cp"));
        if (v.statusFlags & 0x1)
            flags.append(QStringLiteral("Sa"));
        if (v.statusFlags & 0x4)
            flags.append(QStringLiteral("Mg"));
        // A negative width pads on the right, which lines the columns up under the heading; a
        // longer text is not cut and pushes the rest of its row along.
        r.say(QStringLiteral("%1%2%3")
                  .arg(v.name, -20)
                  .arg(nameSpaceNames(v), -16)
                  .arg(flags.join(u' ')));
    }
    r.say(mounted == 1 ? QStringLiteral("There is 1 volume mounted.")
                       : QStringLiteral("There are %1 volumes mounted.").arg(mounted));
}

// Serves both MOUNT and DISMOUNT, told apart by mounting.
void mount(Run &r, bool mounting)
{
    const QString name = r.words.value(0).toUpper();
    if (name.isEmpty())
        return r.say(QStringLiteral("Specify a volume name"));
    // ALL is special only for MOUNT and only as the sole word; otherwise it is looked up like any
    // volume name. Volumes that are mounted already or fail to mount are passed over without a
    // line.
    if (mounting && name == u"ALL" && r.words.size() == 1) {
        for (const fs::Volume &v : fs::volumes(r.db, r.server))
            if (!v.mounted && fs::setMounted(r.db, v, true) == nwc::cc::Success)
                r.say(QStringLiteral("Volume %1 mounted").arg(v.name));
        return;
    }
    const std::optional<fs::Volume> v = fs::volumeByName(r.db, r.server, name);
    if (!v)
        return r.say(QStringLiteral("Volume %1 could not be found").arg(name));
    // Settled before setMounted is called, so a volume already in the wanted state is only
    // reported.
    if (v->mounted == mounting)
        return r.say(
            QStringLiteral("Volume %1 is %2 mounted")
                .arg(v->name, mounting ? QStringLiteral("already") : QStringLiteral("not")));
    const nwc::Completion rc = fs::setMounted(r.db, *v, mounting);
    // The DOS partition's volume is known only while its module runs.
    if (rc == nwc::cc::NoSuchVolume)
        return r.say(QStringLiteral("Volume %1 could not be found").arg(v->name));
    if (rc != nwc::cc::Success)
        return r.say(QStringLiteral("Volume %1 cannot be dismounted").arg(v->name));
    r.say(QStringLiteral("Volume %1 %2")
              .arg(v->name, mounting ? QStringLiteral("mounted") : QStringLiteral("dismounted")));
}

void clearStation(Run &r)
{
    bool ok = false;
    const std::uint32_t number = r.words.value(0).toUInt(&ok);
    // A missing word reads as an empty string, which toUInt refuses, so it gets the same answer as
    // text, zero or a surplus word.
    if (!ok || r.words.size() != 1 || number == 0)
        return r.say(QStringLiteral("Specify a connection number"));
    // Only a failure prints a line here; a connection that was cleared is passed over in silence.
    if (!conntable::clearConnection(r.db, r.server.key, number))
        r.say(QStringLiteral("Connection %1 is not in use").arg(number));
}

// BROADCAST "message" [[TO] number [[AND|,] number]...]: the message goes to every station, or
// to those numbered, as the console's messages do; a station that takes none is left out.
void broadcast(Run &r)
{
    // Without an opening quote all of the text is the message, numbers at its end included, and it
    // goes to every station.
    QString message = r.rest;
    QString to;
    if (message.startsWith(u'"')) {
        // For "Back at 5" TO 1, 2 AND 3, typed with its quotes, close is 10, the message is the
        // nine characters between the quotes and to is left with TO 1, 2 AND 3. If the closing
        // quote is missing, everything after the first one is the message and to stays empty.
        const qsizetype close = message.indexOf(u'"', 1);
        to = close < 0 ? QString() : message.mid(close + 1).trimmed();
        message = message.mid(1, close < 0 ? -1 : close - 1);
    }
    if (message.trimmed().isEmpty())
        return r.say(QStringLiteral("Specify a message to send"));
    QList<std::uint32_t> numbers;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QStringList words = to.split(separators, Qt::SkipEmptyParts);
    if (!words.isEmpty() && words.first().compare(u"TO", Qt::CaseInsensitive) == 0)
        words.removeFirst();
    // All the numbers are read before anything is delivered, so one bad word stops the command
    // with nothing sent.
    for (const QString &word : std::as_const(words)) {
        if (word.compare(u"AND", Qt::CaseInsensitive) == 0)
            continue;
        bool ok = false;
        const std::uint32_t number = word.toUInt(&ok);
        if (!ok || number == 0)
            return r.say(QStringLiteral("Specify the connection numbers to send to"));
        numbers.append(number);
    }
    // No number means every station, and a bare TO with nothing after it counts as no number.
    if (numbers.isEmpty())
        for (const stations::Row &row : stations::rows(r.db, r.server, r.now))
            numbers.append(row.number);
    // The list is not freed of duplicates: a number typed twice is delivered to twice.
    for (const std::uint32_t number : std::as_const(numbers))
        stations::deliver(r.db, r.server, number, toOem(message), true, r.now);
}

void versionCommand(Run &r)
{
    r.say(QStringLiteral("NetWare %1 Server").arg(twoDigits(r.server.major, r.server.minor)));
    if (const auto os = modules::byName(r.db, r.server.key, QStringLiteral("SERVER.NLM"))) {
        r.say(os->description + QStringLiteral("  ") + modules::versionLine(*os));
        if (!os->copyright.isEmpty())
            r.say(os->copyright);
    }
    // A count of zero prints no licence line.
    if (r.server.licensedConnections > 0)
        r.say(QStringLiteral("Licensed for %1 connections").arg(r.server.licensedConnections));
    r.say(QStringLiteral("Serial number: %1").arg(hex8(r.server.serial)));
}

void timeCommand(Run &r)
{
    const QString zone = console::setParameter(r.db, r.server, QStringLiteral("TIME ZONE"));
    if (!zone.isEmpty())
        r.say(QStringLiteral("Time zone string: \"%1\"").arg(zone));
    // The C locale keeps day and month names in English whatever the machine's own locale is,
    // while wallTime turns now into the server's time.
    r.say(QLocale::c().toString(servertime::wallTime(r.db, r.server, r.now),
                                QStringLiteral("dddd, MMMM d, yyyy   h:mm:ss ap")));
}

void configCommand(Run &r)
{
    const ServerInfo info = servers::info(r.db, r.server);
    r.say(QStringLiteral("File server name: %1").arg(r.server.name));
    r.say(QStringLiteral("IPX internal network number: %1").arg(hex8(r.server.serial)));
    // Taken from the monitor's figures so that CONFIG and the monitor screen agree on the up time.
    const qint64 up = monitorFigures(r.db, r.server, r.now).upSeconds;
    // Each unit is what remains after the larger ones: 93784 seconds give 1 day, 2 hours, 3
    // minutes and 4 seconds.
    r.say(QStringLiteral("Server Up Time: %1 Days %2 Hours %3 Minutes %4 Seconds")
              .arg(up / 86400)
              .arg(up / 3600 % 24)
              .arg(up / 60 % 60)
              .arg(up % 60));
    for (const modules::Module &m : modules::table(r.db, r.server.key)) {
        if (m.type != ModuleTypeLanDriver)
            continue;
        r.say(m.description);
        r.say(QStringLiteral("  ") + modules::versionLine(m));
        r.say(QStringLiteral("  Hardware setting: %1").arg(m.arguments));
    }
    if (!info.tree.isEmpty())
        r.say(QStringLiteral("Tree Name: %1").arg(info.tree));
    const QString context =
        console::setParameter(r.db, r.server, QStringLiteral("BINDERY CONTEXT"));
    if (!context.isEmpty())
        r.say(QStringLiteral("Bindery Context(s): %1").arg(context));
}

// DISABLE LOGIN and ENABLE LOGIN: whether the server takes new logins; the connections
// logged in already stay either way.
void setLogin(Run &r, bool enabled)
{
    servers::setLoginEnabled(r.db, r.server.key, enabled);
    r.say(enabled ? QStringLiteral("Login is now enabled.")
                  : QStringLiteral("Login is now disabled."));
}

// Deletes nothing: it moves a mark to the newest line, and drawSystemConsole shows only what comes
// after it. The echo of the command itself was logged before this runs, so it disappears as well.
void clearScreen(Run &r)
{
    r.state.clearedUpTo = console::lastConsoleLineId(r.db, r.server);
}

// Declared ahead because helpCommand reads the table and the table in turn holds helpCommand.
const QList<Command> &commands();

void helpCommand(Run &r)
{
    // Joining the split words with one blank lets "help clear   station" find "CLEAR STATION".
    const QString topic = r.words.join(u' ').toUpper();
    if (!topic.isEmpty()) {
        for (const Command &c : commands())
            if (topic == QLatin1String(c.name))
                return r.say(QStringLiteral("%1: %2").arg(topic, QLatin1String(c.help)));
        return r.say(QStringLiteral("There is no help for %1").arg(topic));
    }
    QStringList names;
    for (const Command &c : commands())
        names.append(QLatin1String(c.name));
    names.sort();
    // Five names of 15 characters make a row of 75; the longest name, RESTART SERVER, has 14 and
    // so keeps a blank behind it. The last row takes whatever is left.
    for (qsizetype at = 0; at < names.size(); at += 5) {
        QString row;
        for (const QString &name : names.mid(at, 5))
            row += QStringLiteral("%1").arg(name, -15);
        r.say(row.trimmed());
    }
    r.say(QStringLiteral("For help on one command, type HELP and its name"));
}

// Puts the command's name back in front of its arguments, since runTypedLine takes a whole line:
// "load   monitor" is passed on as "LOAD monitor".
void typed(Run &r, const char *name)
{
    console::runTypedLine(r.db, r.server, QLatin1String(name) + u' ' + r.rest, r.now);
}

const QList<Command> &commands()
{
    // Built at the first call and kept from then on. runCommand takes the first entry that
    // matches, so a one-word name that is also the first word of a longer name would have to stand
    // after it.
    static const QList<Command> list{
        {"BROADCAST", "sends a message to every station, or to the connections named", broadcast},
        {"CLEAR STATION", "clears a connection: its files are closed, its locks released",
         clearStation},
        {"CLS", "clears the console screen", clearScreen},
        {"CONFIG", "shows the server's name, network number, up time and network boards",
         configCommand},
        {"DISABLE LOGIN", "turns new logins away until ENABLE LOGIN; those logged in stay",
         [](Run &r) { setLogin(r, false); }},
        {"DISABLE TTS", "stops transaction tracking until ENABLE TTS",
         [](Run &r) { typed(r, "DISABLE TTS"); }},
        {"DOWN", "clears every connection and takes the server off the network",
         [](Run &r) { typed(r, "DOWN"); }},
        {"DISMOUNT", "takes a volume out of use", [](Run &r) { mount(r, false); }},
        {"ENABLE LOGIN", "lets users log in again after DISABLE LOGIN",
         [](Run &r) { setLogin(r, true); }},
        {"ENABLE TTS", "starts transaction tracking again after DISABLE TTS",
         [](Run &r) { typed(r, "ENABLE TTS"); }},
        {"HELP", "lists the console commands, or says what one does", helpCommand},
        {"LOAD", "loads a module from SYS:SYSTEM or the search paths",
         [](Run &r) { typed(r, "LOAD"); }},
        {"MODULES", "lists the loaded modules with their descriptions and versions",
         modulesCommand},
        {"MOUNT", "puts a volume (or ALL of them) into use", [](Run &r) { mount(r, true); }},
        {"NAME", "shows the server's name",
         [](Run &r) { r.say(QStringLiteral("This is server %1").arg(r.server.name)); }},
        {"OFF", "clears the console screen", clearScreen},
        {"RESTART SERVER", "downs the server and starts it again; every connection is cleared",
         [](Run &r) { typed(r, "RESTART SERVER"); }},
        {"SEARCH", "lists, adds (SEARCH ADD) or removes (SEARCH DEL) search paths",
         [](Run &r) { typed(r, "SEARCH"); }},
        {"SET", "shows or changes a server parameter: SET name = value",
         [](Run &r) { typed(r, "SET"); }},
        {"TIME", "shows the server's date, time and time zone", timeCommand},
        {"UNLOAD", "unloads a module", [](Run &r) { typed(r, "UNLOAD"); }},
        {"VERSION", "shows the server's version, licence and serial number", versionCommand},
        {"VOLUMES", "lists the mounted volumes with their name spaces", volumesCommand},
    };
    return list;
}

} // namespace

// Logs the line, then tries the command table, then hands the text to runTypedLine, and only when
// that answers false reports an unknown command.
void runCommand(db::Database &db, const servers::Server &server, const QString &line,
                ConsoleState &state, const QDateTime &now)
{
    // The echo comes before anything else, so it stands above the command's output, and an empty
    // line still leaves its prompt on the console.
    console::addConsoleLine(db, server, now, server.name + u':' + line);
    const QString text = line.trimmed();
    if (text.isEmpty())
        return;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    for (const Command &c : commands()) {
        const QStringList name = QString::fromLatin1(c.name).split(u' ');
        // Guards the comparison below, which reads words.at(i) for each word of the name.
        if (words.size() < name.size())
            continue;
        bool match = true;
        for (qsizetype i = 0; i < name.size() && match; ++i)
            match = words.at(i).compare(name.at(i), Qt::CaseInsensitive) == 0;
        if (!match)
            continue;
        // What follows the command's words, as typed.
        QString rest = text;
        // Cuts off one typed word at a time. From "clear   station 5" the first pass leaves
        // "station 5" and the second "5". The typed words are searched for, not the table's,
        // because their case may differ; what remains keeps its own case and inner blanks.
        for (qsizetype i = 0; i < name.size(); ++i)
            rest = rest.mid(rest.indexOf(words.at(i)) + words.at(i).size()).trimmed();
        Run run{db, server, state, now, words.mid(name.size()), rest};
        c.run(run);
        return;
    }
    // The name of an NCF file runs it.
    if (console::runTypedLine(db, server, text, now))
        return;
    console::addConsoleLine(db, server, now,
                            server.major >= 5
                                ? QStringLiteral("Unknown command \"%1\"").arg(words.first())
                                : QStringLiteral("???  Unknown command  ???"));
}

} // namespace lab::server::screens
