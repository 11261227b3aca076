/*
 * Plays console scripts on a lab server by turning their items into key presses, and converts
 * script files between plain and encoded form. A console line starting with "!" comes in through
 * consoleCommand, which splits off the command word and hands the rest to play or recode; both
 * read the script from the server's system folder. A Player carries the console state through one
 * run, loading it at the start and saving it at the end. Scripts that cannot be read or played are
 * reported as console lines, while the returned bool only says whether the line was a command of
 * this agent.
 */
#include "lab/agents/FeskoAgent.h"

#include "lab/db/Sqlite.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/SystemFolder.h"
#include "nwclient/FeskoScript.h"

#include <QtCore/QFile>

namespace lab::agents {

namespace {

namespace fesko = nwc::fesko;
using server::servers::Server;

// The longest delay one item holds: a day, as the editor allows.
constexpr qint64 MaxDelaySeconds = 86400;

// Set while this thread plays a script. A "!play" typed by a script comes back into play() on the
// same thread and finds it set; scripts on other threads are not held up.
thread_local bool playing = false;

void say(db::Database &db, const Server &server, const QDateTime &now, const QString &line)
{
    server::console::addConsoleLine(db, server, now, line);
}

// The file name of "SYS:SYSTEM\NAME" or of a bare name; empty for anything else.
QString systemFileName(const QString &path)
{
    static const QString prefix = QStringLiteral("SYS:SYSTEM\\");
    // "sys:system\START" and "START" both give "START". "SYS:SYSTEM\SUB\START" leaves "SUB\START",
    // which the check below turns down for its backslash.
    QString name = path.startsWith(prefix, Qt::CaseInsensitive) ? path.mid(prefix.size()) : path;
    if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/') || name.contains(u':'))
        return {};
    return name;
}

// The script's bytes; nothing when there is no such file or it cannot be a script.
std::optional<QByteArray> readScript(db::Database &db, const Server &server, const QString &name)
{
    const QString lab = server::labFolder(db);
    const QString file = server::findSystemFile(lab, server.name, name);
    QFile script;
    // The size is asked only once the file is open. A script of exactly MaxScriptSize bytes is
    // still taken; a larger one is treated like a missing file.
    if (file.isEmpty() || !server::disk::open(script, lab, file, QIODevice::ReadOnly) ||
        script.size() > fesko::MaxScriptSize)
        return std::nullopt;
    return script.readAll();
}

// One run of a script. at_ is the run's own clock: it starts at the time of the command and moves
// only at delay items, without any real waiting.
class Player
{
public:
    Player(db::Database &db, const Server &server, const QDateTime &now)
        : db_(db), server_(server), at_(now), state_(server::screens::loadState(db, server))
    {
    }

    void play(const QList<fesko::ScriptItem> &items)
    {
        for (const fesko::ScriptItem &item : items) {
            switch (item.kind) {
            case fesko::ItemScreen:
                activate(QString::fromLatin1(item.text));
                break;
            case fesko::ItemDelay: {
                bool ok = false;
                const qint64 seconds = item.text.toLongLong(&ok);
                // Text that does not parse, which includes a number too large for 64 bits, counts
                // as the longest delay, and 90000 seconds are cut to 86400.
                at_ = at_.addSecs(ok ? std::min(seconds, MaxDelaySeconds) : MaxDelaySeconds);
                break;
            }
            case fesko::ItemKey:
                // An unknown key is reported and skipped; the rest of the script still plays.
                if (const std::optional<std::uint16_t> code = fesko::keyCode(item.text))
                    press(*code);
                else
                    say(db_, server_, at_,
                        QStringLiteral("FESKO: unknown key %1")
                            .arg(QString::fromLatin1(item.text)));
                break;
            default:
                // Goes through an unsigned byte because char may be signed: 0xE4 would otherwise
                // reach press() as 0xFFE4.
                for (const char c : item.text)
                    press(std::uint8_t(c));
                break;
            }
        }
        server::screens::saveState(db_, server_, state_);
    }

private:
    void activate(const QString &name)
    {
        // The first screen whose name matches in any case wins. Without a match the active screen
        // stays as it is, and the following keys go to it.
        for (const server::screens::Screen &screen : server::screens::screens(db_, server_))
            if (screen.name.compare(name, Qt::CaseInsensitive) == 0) {
                server::screens::activate(state_, screen);
                return;
            }
        say(db_, server_, at_, QStringLiteral("FESKO: there is no screen %1").arg(name));
    }

    void press(std::uint16_t key)
    {
        // Each key sees the screens as they are now: a line run may have opened or closed one.
        const QList<server::screens::Screen> list = server::screens::screens(db_, server_);
        // The active index is worked out against the list just read, as an index from an earlier
        // list could mean another screen by now.
        server::screens::pressKey(db_, server_, list, server::screens::activeIndex(list, state_),
                                  key, state_, at_);
    }

    // The database and the server are borrowed, so a Player must not outlive the call that made
    // it.
    db::Database &db_;
    const Server &server_;
    QDateTime at_;
    server::screens::ConsoleState state_;
};

// Returns true on each path, even when the script is refused, because the line was this agent's to
// handle. The file is looked up before the playing check, so a nested "!play" of a missing script
// reports the missing script.
bool play(db::Database &db, const Server &server, const QString &name, const QDateTime &now)
{
    const QString file = systemFileName(name);
    const std::optional<QByteArray> bytes =
        file.isEmpty() ? std::nullopt : readScript(db, server, file);
    if (!bytes) {
        say(db, server, now, QStringLiteral("FESKO: cannot open script %1").arg(name));
        return true;
    }
    if (playing) {
        say(db, server, now, QStringLiteral("FESKO: a script is playing already"));
        return true;
    }
    const QByteArray text = fesko::isEncoded(*bytes) ? *fesko::decodeScript(*bytes) : *bytes;
    playing = true;
    // Clears the flag on every way out, an exception included; left set, it would make this thread
    // refuse all later scripts.
    struct Done
    {
        ~Done() { playing = false; }
    } done;
    Player(db, server, now).play(fesko::parseScript(text));
    return true;
}

bool recode(db::Database &db, const Server &server, const QString &path, bool encode,
            const QDateTime &now)
{
    const QString file = systemFileName(path);
    const std::optional<QByteArray> bytes =
        file.isEmpty() ? std::nullopt : readScript(db, server, file);
    if (!bytes) {
        say(db, server, now, QStringLiteral("FESKO: cannot open script %1").arg(path));
        return true;
    }
    // Comparing the file's present form with the one asked for also keeps a script from being
    // encoded twice.
    if (fesko::isEncoded(*bytes) == encode)
        return true; // as asked already
    const QByteArray changed =
        encode ? fesko::encodeForAgent(*bytes) : *fesko::decodeScript(*bytes);
    server::placeSystemFile(server::labFolder(db), server.name, file, changed, now);
    return true;
}

// False means the line is not for this agent, which includes lines that start with "!" but name
// none of its three commands.
bool consoleCommand(db::Database &db, const Server &server, const QString &line,
                    const QDateTime &now)
{
    if (!line.startsWith(u'!'))
        return false;
    const qsizetype blank = line.indexOf(u' ');
    // "!Play  START " gives the command "!play" and the argument "START". A command without a
    // blank gets an empty argument, which ends in the "cannot open script" line.
    const QString command = line.left(blank < 0 ? line.size() : blank).toLower();
    const QString argument = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
    if (command == u"!play")
        return play(db, server, argument, now);
    if (command == u"!encode")
        return recode(db, server, argument, true, now);
    if (command == u"!decode")
        return recode(db, server, argument, false, now);
    return false;
}

} // namespace

server::ModuleClass feskoModuleClass()
{
    server::ModuleClass c;
    c.fileName = QString::fromLatin1(FeskoFileName);
    c.description = QStringLiteral("Nodewarden Console Extender");
    c.majorVersion = 1;
    c.minorVersion = 10;
    c.revision = 0;
    c.copyright = QStringLiteral("(C) Copyright 1998-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 2, 12);
    // The agent's one way in: all its work starts from console lines passed to this function.
    c.consoleCommand = consoleCommand;
    return c;
}

} // namespace lab::agents
