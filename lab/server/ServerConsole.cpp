/*
 * Runs command lines for a server, typed at its prompt or read from NCF files, and keeps the
 * console's lines and the search paths in the lab's database. Each run starts with a Budget of its
 * own and goes through runLine, which calls runFile when a line names a command file. That Budget
 * travels by reference, so nested files draw on one line count and a server going down ends them
 * all. Search path positions count from 1 without gaps, and insertion and deletion both keep them
 * so. Paths on drive C map to folders under the lab folder's "servers".
 */
#include "lab/server/ServerConsole.h"

#include "lab/db/LabLog.h"
#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerModules.h"
#include "lab/server/SetParameters.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <nwclient/CompletionCodes.h>

namespace lab::server::console {

using namespace nwc::cc;

namespace {

// An NCF file may run another by naming it, as the console runs a file typed at its prompt;
// a file that names itself stops here.
constexpr int MaxNcfDepth = 8;
// NCF files are short lists of commands; a larger file is no command file.
constexpr qint64 MaxNcfSize = 1024 * 1024;

// What one run may still do. Files that name others several times multiply their lines: eight
// levels of ten names each would run a hundred million of them.
struct Budget
{
    // Counts down over the whole run, nested files included. Blank lines and comments are not
    // charged, so a file that ends exactly on the last allowed line is not reported as cut.
    int lines = MaxNcfLines;
    bool cut = false;    // a line was left unrun
    bool halted = false; // the server went down: nothing more of the file runs
    // STARTUP.NCF runs while the server starts: it may set what only then can be set.
    setparams::When when = setparams::When::Running;
};

// One letter before the colon makes a drive, so "C:\X" is one and "SYS:X" is not. Callers test
// this before they look for a volume's colon, because both kinds of path contain one.
bool isDrivePath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

// Accepts a name only if it stays a single step below its folder. Separators, a colon, "." and
// ".." are refused, since dosPartitionFolder and dosPartitionFile join these names into paths on
// the host's disk.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 ||
            QStringLiteral("<>|\"*?").contains(c))
            return false;
    return true;
}

// Moves the search paths from position on by delta, in two steps so that no two rows share
// a position on the way.
void shiftSearchPaths(db::Database &db, const servers::Server &server, int from, int delta)
{
    // With from 2 and delta 1, rows 2 and 3 become -3 and -4 here and 3 and 4 in the second
    // statement. The second statement picks its rows by their sign alone, so stored positions must
    // be positive between calls.
    db.query("UPDATE search_paths SET position = -(position + ?) WHERE server_id = ? AND "
             "position >= ?",
             delta, server.key, from)
        .run();
    db.query("UPDATE search_paths SET position = -position WHERE server_id = ? AND position < 0",
             server.key)
        .run();
}

void insertSearchPath(db::Database &db, const servers::Server &server, const SearchPath &path,
                      int position)
{
    auto count = db.query("SELECT COUNT(*) FROM search_paths WHERE server_id = ?", server.key);
    count.step();
    const int last = count.integer(0);
    // A position outside 1 to last means "at the end", which is how 0 serves as the append value.
    // With three paths, 2 moves the second and third to 3 and 4 and takes 2, while 0 or 9 gives 4.
    if (position < 1 || position > last)
        position = last + 1;
    else
        shiftSearchPaths(db, server, position, 1);
    db.query("INSERT INTO search_paths (server_id, position, kind, path) VALUES (?, ?, ?, ?)",
             server.key, position, path.kind, path.path)
        .run();
}

// The NCF file a name stands for on disk; empty when there is none.
QString ncfFile(db::Database &db, const servers::Server &server, const QString &fileName)
{
    QString name = fileName.trimmed();
    name.replace(u'/', u'\\');
    // The part after the last backslash and colon decides about the extension, so a dot in a
    // folder's name does not count: "SYS:A.B\GO" becomes "SYS:A.B\GO.NCF". A path that ends in a
    // separator or a colon names no file.
    const QString last = name.section(u'\\', -1).section(u':', -1);
    if (last.isEmpty())
        return {};
    if (!last.contains(u'.'))
        name += QStringLiteral(".NCF");
    const QString lab = labFolder(db);
    if (isDrivePath(name)) {
        const QString file = dosPartitionFile(lab, server.name, name);
        // dosPartitionFile also answers with a path where nothing exists yet, so the kind has to
        // be checked before the name counts as found.
        return !file.isEmpty() && disk::kind(lab, file) == disk::Kind::File ? file : QString();
    }
    if (name.contains(u':')) {
        fs::Location at;
        if (fs::resolve(db, server, std::nullopt, toOem(name), fs::Match::Any, at) != Success)
            return {};
        const std::optional<fs::Entry> e = fs::entry(db, at);
        return e && !e->directory ? at.diskPath() : QString();
    }
    // A path with folders but neither drive nor volume has no starting point here and is refused.
    // Only a bare name goes on to the system folder search.
    if (name.contains(u'\\'))
        return {};
    return findSystemFile(lab, server.name, name);
}

// Opens an NCF file that ncfFile found, of a size a command file can have.
bool openNcf(db::Database &db, const QString &file, QFile &ncf)
{
    // The size is asked of the file once it is open, and callers read it whole afterwards, so this
    // limit also bounds what they hold in memory. An empty path, as ncfFile gives for nothing
    // found, simply answers false.
    return !file.isEmpty() && disk::open(ncf, labFolder(db), file, QIODevice::ReadOnly) &&
           ncf.size() <= MaxNcfSize;
}

// A line of an NCF file is kept on the console as it ran; a line typed at the prompt is there
// already, so only what the server answers is added.
enum class Mode { File, Typed };

// Declared ahead because runFile and runLine call each other. The answer is false only in Typed
// mode, for a blank line, a comment or a line that nothing recognised; a file's line always counts
// as dealt with.
bool runLine(db::Database &db, const servers::Server &server, const QString &line,
             const QDateTime &now, int depth, Budget &budget, Mode mode = Mode::File);

void runFile(db::Database &db, const servers::Server &server, const QByteArray &contents,
             const QDateTime &now, int depth, Budget &budget)
{
    for (QByteArray text : contents.split('\n')) {
        // Tested before each line, at every level: when an inner file runs out of lines or takes
        // the server down, the files that named it stop here too.
        if (budget.cut || budget.halted)
            return;
        if (text.endsWith('\r'))
            text.chop(1);
        // The mode is left at File, so the lines of a command file started from the prompt are
        // treated as file lines, although the name that started it was typed.
        runLine(db, server, fromOem(text), now, depth, budget);
    }
}

// The console says where a run stopped that had more to do.
void complainIfCut(db::Database &db, const servers::Server &server, const QDateTime &now,
                   const Budget &budget)
{
    if (budget.cut)
        addConsoleLine(db, server, now,
                       QStringLiteral("Command file stopped after %1 lines").arg(MaxNcfLines));
}

// The console shows the line as it was run, then what went wrong with it.
void fail(db::Database &db, const servers::Server &server, const QDateTime &now,
          const QString &line, const QString &complaint, Mode mode = Mode::File)
{
    if (mode == Mode::File)
        addConsoleLine(db, server, now, line);
    addConsoleLine(db, server, now, complaint);
}

// What the loader prints of a module it has just loaded.
void showBanner(db::Database &db, const servers::Server &server, const QDateTime &now,
                const modules::Module &m)
{
    addConsoleLine(db, server, now, QStringLiteral("Loading module %1").arg(m.fileName));
    addConsoleLine(db, server, now, QStringLiteral("  ") + m.description);
    addConsoleLine(db, server, now, QStringLiteral("  ") + modules::versionLine(m));
    if (!m.copyright.isEmpty())
        addConsoleLine(db, server, now, QStringLiteral("  ") + m.copyright);
}

void runSearch(db::Database &db, const servers::Server &server, const QString &line,
               const QStringList &words, const QDateTime &now, Mode mode)
{
    // value() gives an empty string when SEARCH stands alone, where at() would require a second
    // word.
    const QString sub = words.value(1).toUpper();
    if (sub == u"ADD" && words.size() >= 3) {
        bool numbered = false;
        const int position = words.at(2).toInt(&numbered);
        if (numbered && words.size() < 4)
            numbered = false; // a folder named by digits alone
        // "SEARCH ADD 2 SYS:PUBLIC" has four words, so 2 is the position and the path starts at
        // the fourth. Words are joined with one space each, so a folder name with a space
        // survives, but a run of spaces in it shrinks to one.
        const QString path = QStringList(words.mid(numbered ? 3 : 2)).join(u' ');
        // A typed number below 1 is refused here because searchAdd takes 0 to mean the end of the
        // list; passed on, it would append instead of failing.
        if (numbered && position < 1)
            return fail(db, server, now, line, QStringLiteral("Invalid search path number"), mode);
        if (const nwc::Completion rc = searchAdd(db, server, path, numbered ? position : 0))
            fail(db, server, now, line,
                 rc == FileExists ? QStringLiteral("%1 is already a search path").arg(path)
                                  : QStringLiteral("Invalid search path %1").arg(path),
                 mode);
        return;
    }
    if (sub == u"DEL" && words.size() == 3) {
        bool ok = false;
        const int index = words.at(2).toInt(&ok);
        if (!ok || !deleteSearchPath(db, server, index))
            fail(db, server, now, line, QStringLiteral("Invalid search path number"), mode);
        return;
    }
    // SEARCH alone lists the paths; nothing changes. A file's line is kept as it stands.
    if (mode == Mode::File)
        return addConsoleLine(db, server, now, line);
    // An incomplete ADD or DEL, such as "SEARCH DEL" without a number, ends up here as well and
    // gets the list. The numbers shown are counted, not read from the rows; they match what DEL
    // expects because the positions have no gaps.
    int number = 0;
    for (const SearchPath &p : searchPaths(db, server))
        addConsoleLine(
            db, server, now,
            QStringLiteral("Search %1: %2%3")
                .arg(++number)
                .arg(p.kind == VolumePathKind ? QString() : QStringLiteral("[DOS] "), p.path));
}

// SET as typed: name = value sets it and says so (or why not); a name alone shows its value and
// limits; SET alone lists the categories.
void runTypedSet(db::Database &db, const servers::Server &server, const QString &rest,
                 const QDateTime &now)
{
    // Only the first equals sign divides name from value, so a value may contain further ones. The
    // three forms follow from it: no sign and no text, no sign but a name, or an assignment.
    const qsizetype equals = rest.indexOf(u'=');
    if (equals < 0 && rest.isEmpty()) {
        addConsoleLine(db, server, now,
                       QStringLiteral("Settable configuration parameter categories"));
        int number = 0;
        for (const setparams::Category *c : setparams::serverCategories(server))
            addConsoleLine(db, server, now,
                           QStringLiteral("  %1. %2").arg(++number).arg(QLatin1String(c->name)));
        return;
    }
    // simplified() also reduces inner runs of spaces to one, so a parameter name of several words
    // is found however it was spaced.
    const QString name = (equals < 0 ? rest : rest.left(equals)).simplified();
    if (name.isEmpty())
        return addConsoleLine(db, server, now, QStringLiteral("SET needs a parameter name"));
    if (equals < 0) {
        const setparams::Parameter *p = setparams::find(server, name);
        if (!p)
            return addConsoleLine(db, server, now,
                                  QStringLiteral("Unknown SET parameter \"%1\"").arg(name));
        addConsoleLine(db, server, now,
                       QStringLiteral("%1: %2").arg(
                           QLatin1String(p->name),
                           setparams::valueText(*p, setparams::value(db, server, *p))));
        if (const QString limits = setparams::limitsText(*p); !limits.isEmpty())
            addConsoleLine(db, server, now, QStringLiteral("  Limits: ") + limits);
        return;
    }
    const setparams::ConsoleResult r = setparams::setFromConsole(
        db, server, name, rest.mid(equals + 1), setparams::When::Running, now);
    if (!r.line.isEmpty())
        addConsoleLine(db, server, now, r.line);
}

// A line of a loaded module's own console commands, given to the module.
bool runByModule(db::Database &db, const servers::Server &server, const QString &line,
                 const QDateTime &now)
{
    // Modules are asked in the table's order and the first that answers true takes the line; later
    // ones do not see it. A module without a registered class or without a console command handler
    // is passed over.
    for (const modules::Module &m : modules::table(db, server.key)) {
        const std::optional<ModuleClass> c = ModuleRegistry::instance().find(m.fileName);
        if (c && c->consoleCommand && c->consoleCommand(db, server, line, now))
            return true;
    }
    return false;
}

// Tries the built-in commands first, then a command file of that name, then the loaded modules. A
// file called LOAD.NCF is therefore not reached by typing LOAD, but is by "LOAD.NCF". What nobody
// takes is kept on the console from a file and answered with false when typed.
bool runLine(db::Database &db, const servers::Server &server, const QString &line,
             const QDateTime &now, int depth, Budget &budget, Mode mode)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';'))
        return mode == Mode::File;
    // Checked after blank lines and comments are dismissed, so only a line with something to run
    // can mark the run as cut. Callers still get true, and the complaint is added once, by the
    // function that made the budget.
    if (budget.lines == 0) {
        budget.cut = true;
        return true;
    }
    --budget.lines;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    const QString command = words.first().toUpper();
    // Cut from the text rather than joined from the words, so the spacing inside the arguments
    // reaches modules::load and SET unchanged. The text is trimmed, hence the first word starts at
    // index 0 and its length is the right offset.
    const QString rest = text.mid(words.first().size()).trimmed();

    // The server's own state: logins, transaction tracking, and going down (the rest of a
    // file is not run; its connections are gone, the caller's among them).
    const QString upper = text.simplified().toUpper();
    // The whole line is compared, with spaces reduced: "disable   login" matches, while "DISABLE
    // LOGIN NOW" does not and goes on to the later steps.
    if (upper == u"DISABLE LOGIN" || upper == u"ENABLE LOGIN") {
        if (mode == Mode::File)
            addConsoleLine(db, server, now, text);
        servers::setLoginEnabled(db, server.key, upper == u"ENABLE LOGIN");
        addConsoleLine(db, server, now,
                       upper == u"ENABLE LOGIN" ? QStringLiteral("Login is now enabled.")
                                                : QStringLiteral("Login is now disabled."));
        return true;
    }
    if (upper == u"DISABLE TTS" || upper == u"ENABLE TTS") {
        if (mode == Mode::File)
            addConsoleLine(db, server, now, text);
        const bool on = upper == u"ENABLE TTS";
        servers::setTtsEnabled(db, server.key, on);
        addConsoleLine(db, server, now,
                       on ? QStringLiteral("Transaction tracking enabled.")
                          : QStringLiteral("Transaction tracking disabled."));
        return true;
    }
    if (upper == u"DOWN" || upper == u"RESTART SERVER") {
        if (mode == Mode::File)
            addConsoleLine(db, server, now, text);
        addConsoleLine(db, server, now,
                       QStringLiteral("Server %1 has been shut down.").arg(server.name));
        if (upper == u"DOWN") {
            servers::down(db, server.key);
        } else {
            servers::restart(db, server.key);
            addConsoleLine(db, server, now,
                           QStringLiteral("Server %1 restarted.").arg(server.name));
        }
        budget.halted = true;
        return true;
    }
    if (command == u"LOAD" || command == u"UNLOAD") {
        if (rest.isEmpty()) {
            fail(db, server, now, text, QStringLiteral("%1 needs a module name").arg(command),
                 mode);
            return true;
        }
        const bool loading = command == u"LOAD";
        // The name as the table will know it, looked up before an unload takes it away.
        const std::optional<modules::Module> before =
            loading ? std::nullopt : modules::byName(db, server.key, words.at(1));
        // Only an unload can fill this with its own explanation. Otherwise the complaint is built
        // from the error, in the form "Loading NAME: reason".
        QString why;
        const modules::ModuleError error = loading ? modules::load(db, server, rest, now)
                                                   : modules::unload(db, server, rest, &why);
        if (error != modules::ModuleError::None) {
            fail(db, server, now, text,
                 !why.isEmpty()
                     ? why
                     : QStringLiteral("%1 %2: %3")
                           .arg(loading ? QStringLiteral("Loading") : QStringLiteral("Unloading"),
                                words.at(1).toUpper(), QLatin1String(modules::describe(error))),
                 mode);
        } else if (mode == Mode::Typed) {
            if (loading) {
                // The banner needs the module's table entry, found by the name as typed; if that
                // lookup finds nothing, the load still stands and only the banner is left out.
                if (const auto loaded = modules::byName(db, server.key, words.at(1)))
                    showBanner(db, server, now, *loaded);
            } else if (before) {
                addConsoleLine(db, server, now,
                               QStringLiteral("Module %1 unloaded").arg(before->fileName));
            }
        }
        return true;
    }
    if (command == u"SET") {
        if (mode == Mode::Typed) {
            runTypedSet(db, server, rest, now);
            return true;
        }
        const qsizetype equals = rest.indexOf(u'=');
        // Without a value SET shows the parameters (or one of them): nothing changes.
        if (equals < 0) {
            addConsoleLine(db, server, now, text);
            return true;
        }
        const QString name = rest.left(equals).simplified();
        if (name.isEmpty()) {
            // No mode is passed because typed SET lines have already left through runTypedSet; the
            // default File shows the line together with the complaint.
            fail(db, server, now, text, QStringLiteral("SET needs a parameter name"));
            return true;
        }
        // What a file sets goes by quietly; what the server refuses is shown with the line.
        const setparams::ConsoleResult r =
            setparams::setFromConsole(db, server, name, rest.mid(equals + 1), budget.when, now);
        if (r.refusal != setparams::Refusal::None)
            fail(db, server, now, text, r.line);
        return true;
    }
    if (command == u"SEARCH") {
        runSearch(db, server, text, words, now, mode);
        return true;
    }
    // Only a line of one word can name a command file. The run functions start at depth 0 for a
    // line and 1 for a file, so lines at depth 8 open no further file; a name there goes on to the
    // modules and is otherwise just kept as text.
    if (words.size() == 1 && depth < MaxNcfDepth) {
        QFile ncf;
        // A missing, unreadable or oversized file is no error at this point: the word falls
        // through to the modules.
        if (openNcf(db, ncfFile(db, server, command), ncf)) {
            runFile(db, server, ncf.readAll(), now, depth + 1, budget);
            return true;
        }
    }
    if (runByModule(db, server, text, now))
        return true;
    if (mode == Mode::Typed) {
        ++budget.lines; // nothing ran
        return false;
    }
    // An unknown line in a file draws no complaint; it is shown as it stands and the file goes on.
    addConsoleLine(db, server, now, text);
    return true;
}

} // namespace

QList<SearchPath> searchPaths(db::Database &db, const servers::Server &server)
{
    QList<SearchPath> list;
    auto s = db.query("SELECT kind, path FROM search_paths WHERE server_id = ? ORDER BY position",
                      server.key);
    while (s.step())
        list.append(SearchPath{s.integer(0), s.text(1)});
    return list;
}

// Stores the path as given, without searchAdd's capitals, its check that the folder exists or its
// search for duplicates. It goes to the end of the list, and an empty or overlong path throws
// LabError.
void addSearchPath(db::Database &db, const servers::Server &server, const SearchPath &path)
{
    if (path.path.trimmed().isEmpty() || path.path.size() > MaxSearchPathLength)
        throw LabError("not a search path: " + path.path.toStdString());
    insertSearchPath(db, server, path, 0);
}

bool deleteSearchPath(db::Database &db, const servers::Server &server, int index)
{
    if (index < 1 || !db.query("SELECT 1 FROM search_paths WHERE server_id = ? AND position = ?",
                               server.key, index)
                          .step())
        return false;
    // The row must go before the others move up. Deleting 2 of four paths leaves 1, 3 and 4, which
    // the shift turns into 1, 2 and 3; shifting first would put the third path on a position still
    // taken.
    db.query("DELETE FROM search_paths WHERE server_id = ? AND position = ?", server.key, index)
        .run();
    shiftSearchPaths(db, server, index + 1, -1);
    return true;
}

// Brings the path to one form, so "sys:public/" is kept as "SYS:PUBLIC", and accepts only an
// existing folder, on drive C or on a volume. Failures come back as codes, not exceptions:
// FileExists for a path already listed, InvalidPath or the resolver's own code otherwise.
nwc::Completion searchAdd(db::Database &db, const servers::Server &server, const QString &path,
                          int position)
{
    QString text = path.trimmed().toUpper();
    text.replace(u'/', u'\\');
    // Trailing backslashes go, except the one right after a colon, so the root "C:\" stays as it
    // is.
    while (text.endsWith(u'\\') && !text.endsWith(QStringLiteral(":\\")))
        text.chop(1);
    if (text.isEmpty() || text.size() > MaxSearchPathLength)
        return InvalidPath;
    SearchPath add{VolumePathKind, text};
    if (isDrivePath(text)) {
        const QString lab = labFolder(db);
        const QString folder = dosPartitionFile(lab, server.name, text);
        if (folder.isEmpty() || disk::kind(lab, folder) != disk::Kind::Folder)
            return InvalidPath;
        add.kind = DosPathKind;
    } else {
        // A path needs a volume name before its colon; without a colon, or with one at the very
        // start, it is refused before anything is looked up.
        if (text.indexOf(u':') <= 0)
            return InvalidPath;
        fs::Location at;
        if (const nwc::Completion rc =
                fs::resolve(db, server, std::nullopt, toOem(text), fs::Match::Any, at))
            return rc;
        const std::optional<fs::Entry> e = fs::entry(db, at);
        if (!e || !e->directory)
            return InvalidPath;
    }
    // Compared without regard to case although text is in capitals, because addSearchPath may have
    // stored a path in another case.
    for (const SearchPath &known : searchPaths(db, server))
        if (known.path.compare(text, Qt::CaseInsensitive) == 0)
            return FileExists;
    insertSearchPath(db, server, add, position);
    return Success;
}

// An unknown parameter name gives an empty string, not an error.
QString setParameter(db::Database &db, const servers::Server &server, const QString &name)
{
    const setparams::Parameter *p = setparams::find(server, name);
    return p ? setparams::valueText(*p, setparams::value(db, server, *p)) : QString();
}

void setSetParameter(db::Database &db, const servers::Server &server, const QString &name,
                     const QString &value, const QDateTime &now)
{
    // Set as if the server were starting, so parameters that can only be set then are accepted
    // too. A refusal becomes a LabError that carries the console's own wording.
    const setparams::ConsoleResult r =
        setparams::setFromConsole(db, server, name, value, setparams::When::Starting, now);
    if (r.refusal != setparams::Refusal::None)
        throw LabError("cannot set " + name.toStdString() + " on " + server.name.toStdString() +
                       ": " + r.line.toStdString());
}

QList<std::pair<QString, QString>> setParameters(db::Database &db, const servers::Server &server)
{
    return setparams::changed(db, server);
}

void addConsoleLine(db::Database &db, const servers::Server &server, const QDateTime &time,
                    const QString &line)
{
    db.query("INSERT INTO console_lines (server_id, time, line) VALUES (?, ?, ?)", server.key,
             time.toMSecsSinceEpoch(), line)
        .run();
}

QStringList consoleLines(db::Database &db, const servers::Server &server)
{
    // Ordered by id, not by time: the lines of one run share the same moment, and only the id
    // keeps them in the order they were added.
    QStringList lines;
    auto s = db.query("SELECT line FROM console_lines WHERE server_id = ? ORDER BY id", server.key);
    while (s.step())
        lines.append(s.text(0));
    return lines;
}

QList<ConsoleLine> lastConsoleLines(db::Database &db, const servers::Server &server, int count,
                                    std::int64_t after)
{
    QList<ConsoleLine> lines;
    // Takes the newest lines first and prepends each, so the result reads oldest to newest. With
    // ids 1 to 10, after 4 and count 3, the query gives 10, 9, 8 and the list 8, 9, 10. A negative
    // count is raised to 0 because SQLite reads a negative LIMIT as no limit.
    auto s = db.query("SELECT id, time, line FROM console_lines WHERE server_id = ? AND id > ? "
                      "ORDER BY id DESC LIMIT ?",
                      server.key, after, std::max(count, 0));
    while (s.step())
        lines.prepend(ConsoleLine{s.int64(0), QDateTime::fromMSecsSinceEpoch(s.int64(1), Qt::UTC),
                                  s.text(2)});
    return lines;
}

std::int64_t lastConsoleLineId(db::Database &db, const servers::Server &server)
{
    // An empty console gives 0, which passed as "after" to lastConsoleLines leaves no line out.
    auto s =
        db.query("SELECT COALESCE(MAX(id), 0) FROM console_lines WHERE server_id = ?", server.key);
    return s.step() ? s.int64(0) : 0;
}

void runConsoleLine(db::Database &db, const servers::Server &server, const QString &line,
                    const QDateTime &now)
{
    Budget budget;
    runLine(db, server, line, now, 0, budget);
    complainIfCut(db, server, now, budget);
}

bool runTypedLine(db::Database &db, const servers::Server &server, const QString &line,
                  const QDateTime &now)
{
    // On false nothing was added to the console here, so the caller has to answer for an unknown
    // line itself. A blank line or a comment gives false too.
    Budget budget;
    if (!runLine(db, server, line, now, 0, budget, Mode::Typed))
        return false;
    complainIfCut(db, server, now, budget);
    return true;
}

// ModuleNotFound means no such file, IoError one that cannot be opened or is too large.
// InvalidParameter means the line limit stopped it; what ran before that stays done. A file that
// takes the server down still ends in Success.
nwc::Completion runNcfFile(db::Database &db, const servers::Server &server, const QString &fileName,
                           const QDateTime &now, setparams::When when)
{
    const QString file = ncfFile(db, server, fileName);
    if (file.isEmpty())
        return ModuleNotFound;
    QFile ncf;
    if (!openNcf(db, file, ncf))
        return IoError;
    qCInfo(db::logAgents) << "running" << fileName << "on" << server.name;
    Budget budget;
    // Kept in the budget so that files named by this one set their parameters under the same
    // conditions.
    budget.when = when;
    runFile(db, server, ncf.readAll(), now, 1, budget);
    complainIfCut(db, server, now, budget);
    return budget.cut ? InvalidParameter : Success;
}

QString dosPartitionFolder(const QString &labFolder, const QString &serverName, bool create)
{
    if (!isPlainName(serverName))
        throw LabError("no folder can be named after the server " + serverName.toStdString());
    const QString servers = labFolder + QStringLiteral("/servers");
    if (!create) {
        // In capitals, as the lab makes it: one look spares listing the folders on the way.
        const QString capitals = servers + u'/' + serverName.toUpper() + QStringLiteral("/C");
        // The quick look may miss a folder made in another case, so a miss is followed by a search
        // that ignores it. If that finds nothing either, the capitals path is returned although it
        // does not exist, and callers must check.
        if (disk::kind(labFolder, capitals) == disk::Kind::Folder)
            return capitals;
        const QString server = findOrMakeFolder(servers, serverName, false);
        const QString c =
            server.isEmpty() ? QString() : findOrMakeFolder(server, QStringLiteral("C"), false);
        return !c.isEmpty() ? c : capitals;
    }
    if (disk::kind(labFolder, servers) != disk::Kind::Folder &&
        !disk::makeFolders(labFolder, servers))
        throw LabError("cannot create the folder " + servers.toStdString());
    return findOrMakeFolder(findOrMakeFolder(servers, serverName, true), QStringLiteral("C"), true);
}

// Turns a path on drive C into one on the host's disk; any other drive, or a step such as "..",
// gives an empty string. The path need not exist: with only NWSERVER present,
// "C:\nwserver\new\a.ncf" ends in "C/NWSERVER/NEW/A.NCF".
QString dosPartitionFile(const QString &labFolder, const QString &serverName,
                         const QString &dosPath)
{
    QString path = dosPath.trimmed();
    path.replace(u'/', u'\\');
    if (!isDrivePath(path) || path.at(0).toUpper() != u'C')
        return {};
    QString at = dosPartitionFolder(labFolder, serverName);
    for (const QString &name : path.mid(2).split(u'\\', Qt::SkipEmptyParts)) {
        if (!isPlainName(name))
            return {};
        // Links are not entries of the partition: none is found, none is walked through.
        const QString found =
            disk::kind(labFolder, at) == disk::Kind::Folder ? findAnyCase(at, name) : QString();
        // Once a step is missing, "at" is no folder any more, so each later step is appended in
        // capitals without a search.
        at = found.isEmpty() ? at + u'/' + name.toUpper() : found;
    }
    return at;
}

// An operator is a user whose effective rights at the root of SYS include the supervisor right. Id
// 0 and a server without a SYS volume both give false.
bool isConsoleOperator(db::Database &db, const servers::Server &server, nwc::ObjectId user)
{
    if (user == 0)
        return false;
    const auto sys = fs::volumeByName(db, server, QStringLiteral("SYS"));
    return sys && (fs::effectiveRights(db, server, fs::Location{*sys, {}}, user) &
                   nwc::TR_SUPERVISOR) != 0;
}

} // namespace lab::server::console
