#pragma once
// The screens of the lab's servers' consoles: the System Console, always the first, then one
// screen for each loaded module that opens one, in the order the modules loaded. The list is
// read from the server's module table, so a module loaded or unloaded by any program sharing
// the lab opens or closes its screen for all of them. Each screen is drawn afresh from the lab
// when asked: the System Console from the console lines (every program sees the same history),
// the monitor from the server's live figures at the lab clock's time.
//
// What the console keeps between two keys (the line being typed, the lines typed before, where
// the System Console was last cleared, which screen is active, a menu's bar) is its
// ConsoleState, kept with the server in the lab, so that every workstation looking at the
// console, from whichever program, sees one console as on a real server. Every function that
// takes a database runs inside a transaction that its caller holds (a write one for pressKey,
// runCommand and saveState, which may change the server).

#include "lab/server/ServerModules.h"
#include "lab/server/Servers.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <cstdint>
#include <map>

namespace lab::server::screens {

constexpr int Columns = 80;
constexpr int Rows = 25;
// Cells are character | attribute << 8, row by row; characters in the OEM code page.
using Cells = std::array<std::uint16_t, std::size_t(Columns *Rows)>;
constexpr std::uint16_t NoCursor = 0xFFFF;

// Colours of the cells, as a PC's text mode shows them.
constexpr std::uint8_t ConsoleColour = 0x07; // grey on black

// The keys a console takes, as a PC keyboard gives them: a character of the OEM code page in
// the low byte, or an extended key's scan code in the high byte.
namespace keys {
constexpr std::uint16_t Backspace = 0x0008;
constexpr std::uint16_t Enter = 0x000D;
constexpr std::uint16_t Escape = 0x001B;
constexpr std::uint16_t AltEscape = 0x0100; // the next screen becomes the active one
constexpr std::uint16_t Up = 0x4800;
constexpr std::uint16_t Down = 0x5000;
} // namespace keys

// The longest line the System Console takes at its prompt.
constexpr int MaxInput = 255;
// Lines typed at the prompt that Up and Down bring back.
constexpr int MaxHistory = 32;

enum class Kind {
    SystemConsole,
    Monitor, // the server's figures, live, and a menu
    Logger,  // the console lines with the time each was shown
    Menu,    // a utility's main menu
};

struct Screen
{
    QString name;
    Kind kind = Kind::SystemConsole;
    std::uint32_t module = 0; // the number of the module that opened it; 0: the System Console
    friend bool operator==(const Screen &, const Screen &) = default;
};

// The server's screens now.
QList<Screen> screens(db::Database &db, const servers::Server &server);

struct ConsoleState
{
    std::uint32_t active = 0;     // the active screen, by its module; 0: the System Console
    QString input;                // typed at the System Console's prompt, not yet run
    QStringList history;          // lines run at the prompt, oldest first
    qsizetype recall = 0;         // where Up and Down stand in history; its size: below the last
    std::int64_t clearedUpTo = 0; // console lines up to this one were cleared away
    std::map<std::uint32_t, int> selected; // the bar of a screen's menu, by its module
    friend bool operator==(const ConsoleState &, const ConsoleState &) = default;
};

// The server's console state as the lab keeps it; a console never looked at starts blank.
ConsoleState loadState(db::Database &db, const servers::Server &server);
void saveState(db::Database &db, const servers::Server &server, const ConsoleState &state);

// Where the active screen is in list: the System Console once the active one's module is gone.
int activeIndex(const QList<Screen> &list, const ConsoleState &state);
void activate(ConsoleState &state, const Screen &screen);

// A key typed at list[index], as the server's keyboard handles it there: the System Console
// edits, recalls and runs its prompt's line; a menu moves its bar with Up and Down, and Enter on
// its last item (Exit) unloads the utility; Alt+Esc anywhere makes the screen after the active
// one active.
void pressKey(db::Database &db, const servers::Server &server, const QList<Screen> &list, int index,
              std::uint16_t key, ConsoleState &state, const QDateTime &now);

// Runs a line typed at the System Console's prompt: the console shows it after the prompt, then
// what the server answers. LOAD, UNLOAD, SET, SEARCH and NCF files run as in a command file
// (see console::runTypedLine); the console itself answers MODULES, VOLUMES, MOUNT, DISMOUNT,
// CLEAR STATION, BROADCAST, CLS, HELP, VERSION, NAME, TIME and CONFIG, and complains of anything
// else.
void runCommand(db::Database &db, const servers::Server &server, const QString &line,
                ConsoleState &state, const QDateTime &now);

// What a screen shows now and where its cursor is (low byte the column, high byte the row).
struct Picture
{
    Cells cells{};
    std::uint16_t cursor = NoCursor;
};
Picture draw(db::Database &db, const servers::Server &server, const Screen &screen,
             const ConsoleState &state, const QDateTime &now);

// The characters of one row of a picture, trailing blanks left out (for logs and tests).
QByteArray rowText(const Cells &cells, int row);

// The figures the monitor shows. They follow the server's tables (connections, open files,
// modules, volumes, SET values); what a real server measures is made up, the same for the
// same server and moment, and moves as the lab's clock does.
struct MonitorFigures
{
    qint64 upSeconds = 0; // since the first module loaded (the operating system)
    int utilization = 0;  // percent
    std::uint32_t originalCacheBuffers = 0;
    std::uint32_t totalCacheBuffers = 0;
    std::uint32_t dirtyCacheBuffers = 0;
    int cacheHits = 0; // long-term hits, percent
    std::uint32_t diskRequests = 0;
    std::uint32_t packetReceiveBuffers = 0;
    std::uint32_t directoryCacheBuffers = 0;
    std::uint32_t maximumServiceProcesses = 0;
    std::uint32_t serviceProcesses = 0;
    std::uint32_t connections = 0; // in use
    std::uint32_t licensedConnections = 0;
    std::uint32_t openFiles = 0;
    std::uint32_t loadedModules = 0;
};
MonitorFigures monitorFigures(db::Database &db, const servers::Server &server,
                              const QDateTime &now);
// The files the server's connections hold open, as MONITOR counts them (openFiles above).
std::uint32_t openFileCount(db::Database &db, const servers::Server &server);

} // namespace lab::server::screens
