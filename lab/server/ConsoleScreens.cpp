/*
 * Draws a server's console screens into grids of character cells and turns key presses into typed
 * commands, menu moves or the unloading of a module. The screens are the System Console and one
 * for each loaded module that the screen table knows, so the list follows the module table.
 * ConsoleState carries the typed line, the history, the active screen and the menu bars from call
 * to call: loadState reads it, pressKey changes it, draw only looks at it, and changes are stored
 * only by saveState. The monitor's figures mix counts from the database with numbers hashed from
 * the server and the time, so the same data in the same second draws the same picture.
 */
#include "lab/server/ConsoleScreens.h"

#include "lab/db/Sqlite.h"
#include "lab/server/ConnTable.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "lab/server/ServerConsole.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <iterator>

namespace lab::server::screens {

namespace {

// The menus of the utilities that open a screen, as their main screens list them.
constexpr const char *MonitorMenu[] = {"Connection information",
                                       "Disk information",
                                       "LAN/WAN information",
                                       "System module information",
                                       "Lock file server console",
                                       "File open/lock activity",
                                       "Cache utilization",
                                       "Processor utilization",
                                       "Resource utilization",
                                       "Memory utilization",
                                       "Scheduling information",
                                       "Server parameters",
                                       "Exit"};
// In each of these menus the way out must stay the last item, because pressKey unloads the module
// when Enter is pressed on the last one, whatever its text says.
constexpr const char *ConfigMenu[] = {
    "Driver options",    "Standard disk options", "NSS disk options",
    "License options",   "Copy files options",    "Directory options",
    "NCF files options", "Product options",       "Exit"};
constexpr const char *InstallMenu[] = {"Driver options",    "Disk options",
                                       "Volume options",    "License option",
                                       "Copy files option", "Directory options",
                                       "NCF files options", "Multi CPU options",
                                       "Product options",   "Exit"};
constexpr const char *ManagerMenu[] = {"Server parameters",  "Storage information",
                                       "Volume information", "Network information",
                                       "System resources",   "Exit"};
constexpr const char *RepairMenu[] = {"Single object repair",
                                      "Unattended full repair",
                                      "Time synchronization",
                                      "Report synchronization status",
                                      "View repair log file",
                                      "Advanced options menu",
                                      "Exit"};

// Ties a module's file to its screen. No menu and zero items mark a screen without a menu, for
// which pressKey ignores keys other than the one that switches screens.
struct ModuleScreen
{
    const char *file;
    const char *name;
    Kind kind;
    const char *const *menu = nullptr;
    int items = 0;
};

// Takes the item count from the array's own type, so a menu can gain or lose lines without a
// number to keep in step.
template <std::size_t N>
constexpr ModuleScreen menuScreen(const char *file, const char *name, Kind kind,
                                  const char *const (&menu)[N])
{
    return ModuleScreen{file, name, kind, menu, int(N)};
}

// The modules that open a screen when they load, and what the screen is called.
constexpr ModuleScreen ModuleScreens[] = {
    menuScreen("MONITOR.NLM", "Console Monitor", Kind::Monitor, MonitorMenu),
    ModuleScreen{"CONLOG.NLM", "Logger Screen", Kind::Logger},
    menuScreen("NWCONFIG.NLM", "Configuration Options", Kind::Menu, ConfigMenu),
    menuScreen("INSTALL.NLM", "Installation Options", Kind::Menu, InstallMenu),
    menuScreen("SERVMAN.NLM", "Server Manager", Kind::Menu, ManagerMenu),
    menuScreen("DSREPAIR.NLM", "DSRepair", Kind::Menu, RepairMenu),
};

// Finds the screen a module opens, or nullptr when it opens none. The pointer leads into a
// constant table and stays valid.
const ModuleScreen *moduleScreen(const QString &fileName)
{
    for (const ModuleScreen &s : ModuleScreens)
        if (fileName.compare(QLatin1String(s.file), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Colours of the utilities' screens: white and yellow on blue, the menu's bar in reverse.
constexpr std::uint8_t Backdrop = 0x17;
// The high four bits are the background and the low four the foreground: 0x1F is white (15) on
// blue (1).
constexpr std::uint8_t Heading = 0x1F;
constexpr std::uint8_t InfoFrame = 0x1E;
constexpr std::uint8_t MenuFrame = 0x1B;
constexpr std::uint8_t MenuItem = 0x1F;
constexpr std::uint8_t MenuBar = 0x70;
constexpr std::uint8_t HelpLine = 0x30;
constexpr std::uint8_t LogTime = 0x03;

// Box-drawing characters of code page 437.
struct Frame
{
    // The frames below are filled in by position, so the order of these fields must not change.
    std::uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr Frame SingleFrame{0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
constexpr Frame DoubleFrame{0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

// The grid a picture is composed on. Later writes cover earlier ones, and since each of them goes
// through put, a caller may pass positions outside the screen.
class Canvas
{
public:
    explicit Canvas(std::uint8_t colour) { fill(0, 0, Rows - 1, Columns - 1, colour); }

    void put(int row, int column, std::uint8_t ch, std::uint8_t colour)
    {
        // This check does the clipping for all the drawing methods; without it a column past the
        // edge would land in the next row or outside the array.
        if (row < 0 || row >= Rows || column < 0 || column >= Columns)
            return;
        // The character is the low byte and the colour the high one: 'A' (0x41) in colour 0x1F is
        // stored as 0x1F41.
        cells_[std::size_t(row * Columns + column)] = std::uint16_t(ch | colour << 8);
    }
    // All four bounds are included; when bottom is less than top, or right less than left, nothing
    // is drawn.
    void fill(int top, int left, int bottom, int right, std::uint8_t colour)
    {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                put(r, c, ' ', colour);
    }
    // Text in the OEM code page, control characters shown as blanks; cut at the right edge.
    void text(int row, int column, const QByteArray &oem, std::uint8_t colour)
    {
        for (qsizetype i = 0; i < oem.size(); ++i) {
            const auto ch = std::uint8_t(oem.at(i));
            put(row, column + int(i), ch < 0x20 ? std::uint8_t(' ') : ch, colour);
        }
    }
    void text(int row, int column, const QString &s, std::uint8_t colour)
    {
        text(row, column, toOem(s), colour);
    }
    void rightText(int row, int right, const QString &s, std::uint8_t colour)
    {
        // Measured after the conversion, since one OEM byte takes one column. The text ends on
        // column right itself: four bytes with right at 37 start at column 34.
        const QByteArray oem = toOem(s);
        text(row, right - int(oem.size()) + 1, oem, colour);
    }
    void box(int top, int left, int bottom, int right, const Frame &f, std::uint8_t colour,
             const QString &title = {})
    {
        // The inside is blanked first, then come the edges and the corners, and the title goes
        // last because it replaces part of the top edge.
        fill(top + 1, left + 1, bottom - 1, right - 1, colour);
        for (int c = left + 1; c < right; ++c) {
            put(top, c, f.horizontal, colour);
            put(bottom, c, f.horizontal, colour);
        }
        for (int r = top + 1; r < bottom; ++r) {
            put(r, left, f.vertical, colour);
            put(r, right, f.vertical, colour);
        }
        put(top, left, f.topLeft, colour);
        put(top, right, f.topRight, colour);
        put(bottom, left, f.bottomLeft, colour);
        put(bottom, right, f.bottomRight, colour);
        if (!title.isEmpty()) {
            const QByteArray oem = toOem(QStringLiteral(" %1 ").arg(title));
            // Centres the title, blanks included: 19 bytes in a box 29 wide start 5 columns from
            // its left edge.
            text(top, left + (right - left + 1 - int(oem.size())) / 2, oem, colour);
        }
    }
    const Cells &cells() const { return cells_; }

private:
    Cells cells_{};
};

// Text cut into rows of width; an empty text takes one row.
QList<QByteArray> wrap(const QByteArray &text, int width = Columns)
{
    QList<QByteArray> rows;
    // A text that fills its last row exactly gets no empty row after it, which is why
    // drawSystemConsole adds one for the cursor.
    for (qsizetype at = 0; at < text.size(); at += width)
        rows.append(text.mid(at, width));
    if (rows.isEmpty())
        rows.append(QByteArray());
    return rows;
}

// Packs the position into one number, row in the high byte: row 3, column 12 gives 0x030C.
std::uint16_t cursorAt(int row, int column)
{
    return std::uint16_t(column | row << 8);
}

// The last lines of the console, wrapped, and the prompt with what is typed; a console scrolls
// once they fill it and starts at the top after it was cleared.
Picture drawSystemConsole(db::Database &db, const servers::Server &server,
                          const ConsoleState &state)
{
    // Asking for Rows lines is enough, since each takes at least one row and only the last Rows
    // rows are shown.
    QList<QByteArray> rows;
    for (const console::ConsoleLine &line :
         console::lastConsoleLines(db, server, Rows, state.clearedUpTo))
        rows += wrap(toOem(line.text));
    // Must be taken before the prompt is added, as it is the index of the prompt's first row.
    const qsizetype promptRow = rows.size();
    const QByteArray prompt = toOem(server.name + u':' + state.input);
    rows += wrap(prompt);
    // A prompt that wraps moves the cursor down with it. When its length is an exact multiple of
    // Columns, the cursor belongs in column 0 of a row that wrap did not make.
    const int cursorRow = int(promptRow + prompt.size() / Columns);
    if (cursorRow >= rows.size())
        rows.append(QByteArray()); // the cursor waits at the start of the next row
    // Drops the rows that scrolled off the top. The cursor's row is the last one, so it stays in
    // view once first is taken from it.
    const int first = int(std::max<qsizetype>(0, rows.size() - Rows));
    Canvas canvas(ConsoleColour);
    for (int r = first; r < rows.size(); ++r)
        canvas.text(r - first, 0, rows.at(r), ConsoleColour);
    return Picture{canvas.cells(), cursorAt(cursorRow - first, int(prompt.size() % Columns))};
}

Picture drawLogger(db::Database &db, const servers::Server &server)
{
    struct Row
    {
        QByteArray time;
        QByteArray text;
    };
    QList<Row> rows;
    // A line too long for its row goes on in the next, under its own text.
    constexpr int TimeWidth = 10;
    // The cleared mark is not passed on, so clearing the System Console does not empty this
    // screen.
    for (const console::ConsoleLine &line : console::lastConsoleLines(db, server, Rows)) {
        QByteArray time = line.time.toString(QStringLiteral("hh:mm:ss")).toLatin1();
        for (const QByteArray &part : wrap(toOem(line.text), Columns - TimeWidth)) {
            rows.append(Row{time, QByteArray(TimeWidth, ' ') + part});
            // Only the first part of a wrapped line shows the time; the parts after it get an
            // empty one.
            time.clear();
        }
    }
    const int first = int(std::max<qsizetype>(0, rows.size() - Rows));
    Canvas canvas(ConsoleColour);
    for (int r = first; r < rows.size(); ++r) {
        canvas.text(r - first, 0, rows.at(r).text, ConsoleColour);
        // Drawn after the text, whose ten leading blanks would otherwise wipe the time out. The
        // time takes eight of those columns and leaves two as a gap.
        canvas.text(r - first, 0, rows.at(r).time, LogTime);
    }
    return Picture{canvas.cells(), NoCursor};
}

std::optional<modules::Module> moduleByNumber(db::Database &db, const servers::Server &server,
                                              std::uint32_t number)
{
    return modules::byNumber(db, server.key, number);
}

// Pads the minor number, so 5 and 1 read "5.01".
QString twoDigitVersion(std::uint32_t major, std::uint32_t minor)
{
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

// The heading of a utility's screen: what it is, and which server it runs on.
void drawHeading(Canvas &canvas, db::Database &db, const servers::Server &server,
                 const modules::Module &module)
{
    canvas.box(0, 0, 4, Columns - 1, SingleFrame, Heading);
    canvas.text(
        1, 2, module.description + u' ' + twoDigitVersion(module.majorVersion, module.minorVersion),
        Heading);
    canvas.rightText(1, Columns - 3, QStringLiteral("NetWare Loadable Module"), Heading);
    const ServerInfo info = servers::info(db, server);
    canvas.text(2, 2,
                info.tree.isEmpty() ? QStringLiteral("Server name: '%1'").arg(server.name)
                                    : QStringLiteral("Server name: '%1' in Directory tree '%2'")
                                          .arg(server.name, info.tree),
                Heading);
    QString version = QStringLiteral("Server version: NetWare %1")
                          .arg(twoDigitVersion(server.major, server.minor));
    const std::optional<modules::Module> os =
        modules::byName(db, server.key, QStringLiteral("SERVER.NLM"));
    // The date is added only when the server's own module is in the table and carries a valid one.
    if (os && os->date.isValid())
        version +=
            QStringLiteral(" - ") + QLocale::c().toString(os->date, QStringLiteral("MMMM d, yyyy"));
    canvas.text(3, 2, version, Heading);
}

// A menu in a box centred at the foot of the screen, its bar on the selected item; a list
// longer than the box scrolls with the bar.
void drawMenu(Canvas &canvas, int top, int bottom, const ModuleScreen &screen, int selected)
{
    int width = 0;
    for (int i = 0; i < screen.items; ++i)
        width = std::max(width, int(qstrlen(screen.menu[i])));
    // Two columns for the frame and a blank on either side of the longest item.
    width += 4;
    const int left = (Columns - width) / 2;
    const int right = left + width - 1;
    canvas.box(top, left, bottom, right, SingleFrame, MenuFrame,
               QStringLiteral("Available Options"));
    const int visible = bottom - top - 1;
    // Keeps the bar inside the box. The monitor's menu has 13 items in 6 visible rows: item 2
    // leaves first at 0, item 8 moves it to 3 with the bar on the bottom row, and item 12 gives 7,
    // the highest it can be. The inner max keeps the upper bound from going below 0 for a short
    // menu, where std::clamp would be undefined.
    const int first = std::clamp(selected - visible + 1, 0, std::max(0, screen.items - visible));
    for (int i = first; i < screen.items && i - first < visible; ++i) {
        const int row = top + 1 + i - first;
        const std::uint8_t colour = i == selected ? MenuBar : MenuItem;
        canvas.fill(row, left + 1, row, right - 1, colour);
        canvas.text(row, left + 2, QLatin1String(screen.menu[i]), colour);
    }
}

void drawHelpLine(Canvas &canvas)
{
    canvas.fill(Rows - 1, 0, Rows - 1, Columns - 1, HelpLine);
    canvas.text(Rows - 1, 1, QStringLiteral("Enter=Select  Esc=Previous list  Alt+F10=Exit"),
                HelpLine);
    canvas.rightText(Rows - 1, Columns - 2, QStringLiteral("F1=Help"), HelpLine);
}

// Looks the module up without adding it, since drawing must leave the state alone; a menu whose
// bar was never moved starts at item 0.
int selectedItem(const ConsoleState &state, std::uint32_t module)
{
    const auto it = state.selected.find(module);
    return it == state.selected.end() ? 0 : it->second;
}

// The locale is fixed, so 12345 reads "12,345" on any machine.
QString grouped(std::uint64_t value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(value));
}

// Days, hours, minutes and seconds, all but the days padded: 93784 seconds give "1:02:03:04".
QString upTimeText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(seconds / 86400)
        .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

Picture drawMonitor(db::Database &db, const servers::Server &server, const ModuleScreen &screen,
                    const modules::Module &module, const ConsoleState &state, const QDateTime &now)
{
    Canvas canvas(Backdrop);
    drawHeading(canvas, db, server, module);
    const MonitorFigures f = monitorFigures(db, server, now);
    canvas.box(5, 0, 15, Columns - 1, DoubleFrame, InfoFrame,
               QStringLiteral("General Information"));
    // Writes a label at column and its value so that it ends 35 columns further on, which lines
    // the two groups up at columns 37 and 76.
    const auto figure = [&](int row, int column, const char *label, const QString &value) {
        canvas.text(row, column, QLatin1String(label), Backdrop);
        canvas.rightText(row, column + 35, value, Heading);
    };
    const QString percent = QStringLiteral("%1%");
    figure(6, 2, "Utilization:", percent.arg(f.utilization));
    figure(7, 2, "Server up time:", upTimeText(f.upSeconds));
    figure(8, 2, "Online processors:", QStringLiteral("1"));
    figure(9, 2, "Original cache buffers:", grouped(f.originalCacheBuffers));
    figure(10, 2, "Total cache buffers:", grouped(f.totalCacheBuffers));
    figure(11, 2, "Dirty cache buffers:", grouped(f.dirtyCacheBuffers));
    figure(12, 2, "Long term cache hits:", percent.arg(f.cacheHits));
    figure(13, 2, "Current disk requests:", grouped(f.diskRequests));
    figure(14, 2, "Packet receive buffers:", grouped(f.packetReceiveBuffers));
    figure(6, 41, "Directory cache buffers:", grouped(f.directoryCacheBuffers));
    figure(7, 41, "Maximum service processes:", grouped(f.maximumServiceProcesses));
    figure(8, 41, "Current service processes:", grouped(f.serviceProcesses));
    figure(9, 41, "Current connections:", grouped(f.connections));
    figure(10, 41, "Current licensed connections:", grouped(f.licensedConnections));
    figure(11, 41, "Open files:", grouped(f.openFiles));
    figure(12, 41, "Loaded modules:", grouped(f.loadedModules));
    // The heading takes rows 0 to 4 and the figures rows 5 to 15, so the menu starts at 16; its
    // box shows six items and scrolls for the others.
    drawMenu(canvas, 16, 23, screen, selectedItem(state, module.number));
    drawHelpLine(canvas);
    return Picture{canvas.cells(), NoCursor};
}

Picture drawMenuScreen(db::Database &db, const servers::Server &server, const ModuleScreen &screen,
                       const modules::Module &module, const ConsoleState &state)
{
    Canvas canvas(Backdrop);
    drawHeading(canvas, db, server, module);
    // The box is made just high enough for its items: nine of them put the bottom at row 18, with
    // nine rows between the edges. If that would go past Rows - 3 the box is cut there and
    // drawMenu scrolls.
    drawMenu(canvas, 8, std::min(8 + screen.items + 1, Rows - 3), screen,
             selectedItem(state, module.number));
    drawHelpLine(canvas);
    return Picture{canvas.cells(), NoCursor};
}

void systemConsoleKey(db::Database &db, const servers::Server &server, std::uint16_t key,
                      ConsoleState &state, const QDateTime &now)
{
    if (key == keys::Up || key == keys::Down) {
        const qsizetype size = state.history.size();
        // recall runs from 0 to size, where size stands for the empty line after the newest entry.
        // With three entries Up goes from 3 to 2 and shows the newest, and Down from there returns
        // to 3 and empties the line. Text typed but not entered is overwritten.
        state.recall = std::clamp<qsizetype>(state.recall + (key == keys::Up ? -1 : 1), 0, size);
        state.input = state.recall < size ? state.history.at(state.recall) : QString();
        return;
    }
    // The code below treats the key as a single OEM byte, so larger codes must not reach it.
    if (key > 0xFF)
        return;
    switch (key) {
    case keys::Backspace:
        state.input.chop(1);
        return;
    case keys::Escape:
        state.input.clear();
        state.recall = state.history.size();
        return;
    case keys::Enter: {
        const QString line = state.input;
        state.input.clear();
        // Blank lines and an immediate repeat of the newest entry are not remembered, though they
        // are still run below.
        if (!line.trimmed().isEmpty() && (state.history.isEmpty() || state.history.last() != line))
            state.history.append(line);
        while (state.history.size() > MaxHistory)
            state.history.removeFirst();
        // Set after the history has grown or been trimmed, so that the next Up starts from the
        // newest entry.
        state.recall = state.history.size();
        runCommand(db, server, line, state, now);
        return;
    }
    default:
        break;
    }
    // Besides limiting the length, this keeps control characters out of the input; saveState
    // depends on that, as it joins the history with line feeds.
    if (key < 0x20 || key == 0x7F || state.input.size() >= MaxInput)
        return;
    // Converted from the OEM code page, so that codes from 0x80 up become the characters they
    // stand for there.
    state.input += fromOem(QByteArray(1, char(key)));
}

// The same number for the same inputs, spread over all 64 bits.
std::uint64_t mix(std::uint64_t x)
{
    // Without this addition 0 would stay 0 through the shifts and multiplications. The arithmetic
    // is unsigned, so overflow simply wraps.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A SET value as a number; fallback when it was never set or is no number.
std::uint32_t setNumber(db::Database &db, const servers::Server &server, const char *name,
                        std::uint32_t fallback)
{
    bool ok = false;
    // An empty or non-numeric value leaves ok false and gives the fallback; a stored 0 is a number
    // and is kept.
    const std::uint32_t value = console::setParameter(db, server, QLatin1String(name)).toUInt(&ok);
    return ok ? value : fallback;
}

// Files each connection holds open: the files the server knows by name, or the count it keeps
// of the connection's activity, whichever is more.
std::uint32_t openFileCount(db::Database &db, const servers::Server &server,
                            const QList<ServerConnection> &connections)
{
    // Counted in one query for the whole server. Rows whose number belongs to no connection in the
    // list add nothing to the total.
    std::map<std::uint32_t, std::uint32_t> named;
    auto s = db.query("SELECT number, COUNT(*) FROM open_files WHERE server_id = ? GROUP BY number",
                      server.key);
    while (s.step())
        named[std::uint32_t(s.int64(0))] = std::uint32_t(s.int64(1));
    std::uint32_t files = 0;
    for (const ServerConnection &c : connections)
        files += std::max(c.openFiles, named[c.number]);
    return files;
}

} // namespace

QList<Screen> screens(db::Database &db, const servers::Server &server)
{
    // The System Console comes first and has module 0; activeIndex relies on that place when it
    // falls back to index 0.
    QList<Screen> list{Screen{QStringLiteral("System Console"), Kind::SystemConsole, 0}};
    for (const modules::Module &m : modules::table(db, server.key))
        if (const ModuleScreen *s = moduleScreen(m.fileName))
            list.append(Screen{QLatin1String(s->name), s->kind, m.number});
    return list;
}

ConsoleState loadState(db::Database &db, const servers::Server &server)
{
    ConsoleState state;
    auto s = db.query("SELECT active, input, history, recall, cleared_up_to, selected "
                      "FROM console_states WHERE server_id = ?",
                      server.key);
    // A server without a stored row starts with the default state.
    if (!s.step())
        return state;
    state.active = std::uint32_t(s.int64(0));
    state.input = s.text(1);
    const QString history = s.text(2);
    // Splitting an empty string would give one empty entry, which Up would then recall as a line.
    if (!history.isEmpty())
        state.history = history.split(u'\n');
    // Keeps the stored position within the history that was read, so that the next arrow key
    // starts from a valid place.
    state.recall = std::clamp<qsizetype>(s.int64(3), 0, state.history.size());
    state.clearedUpTo = s.int64(4);
    const QStringList bars = s.text(5).split(u'\n', Qt::SkipEmptyParts);
    // Each line is a module number and its selected item, such as "7=3"; a line that does not
    // parse as two numbers is skipped.
    for (const QString &bar : bars) {
        bool moduleOk = false;
        bool itemOk = false;
        const std::uint32_t module = bar.section(u'=', 0, 0).toUInt(&moduleOk);
        const int item = bar.section(u'=', 1, 1).toInt(&itemOk);
        if (moduleOk && itemOk)
            state.selected[module] = item;
    }
    return state;
}

void saveState(db::Database &db, const servers::Server &server, const ConsoleState &state)
{
    QStringList bars;
    for (const auto &[module, item] : state.selected)
        bars << QStringLiteral("%1=%2").arg(module).arg(item);
    // One row per server, inserted the first time and overwritten afterwards. The values are bound
    // by position and must stay in the order of the column list.
    db.query("INSERT INTO console_states (server_id, active, input, history, recall, "
             "cleared_up_to, selected) VALUES (?, ?, ?, ?, ?, ?, ?) "
             "ON CONFLICT (server_id) DO UPDATE SET active = excluded.active, "
             "input = excluded.input, history = excluded.history, recall = excluded.recall, "
             "cleared_up_to = excluded.cleared_up_to, selected = excluded.selected",
             server.key, std::int64_t(state.active), state.input, state.history.join(u'\n'),
             std::int64_t(state.recall), state.clearedUpTo, bars.join(u'\n'))
        .run();
}

// Finds the active screen by its module number. If that module is gone from the list the answer is
// 0, which is the System Console in a list made by screens.
int activeIndex(const QList<Screen> &list, const ConsoleState &state)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).module == state.active)
            return i;
    return 0;
}

void activate(ConsoleState &state, const Screen &screen)
{
    // The module's number is kept and not the list index, which shifts when other modules load or
    // unload.
    state.active = screen.module;
}

void pressKey(db::Database &db, const servers::Server &server, const QList<Screen> &list, int index,
              std::uint16_t key, ConsoleState &state, const QDateTime &now)
{
    // Also turns away an empty list, so the remainder by its size below never divides by zero.
    if (index < 0 || index >= list.size())
        return;
    if (key == keys::AltEscape) {
        // Steps on from the active screen, not from index, and wraps round: with three screens, 2
        // is followed by 0.
        activate(state, list.at((activeIndex(list, state) + 1) % list.size()));
        return;
    }
    const Screen &screen = list.at(index);
    if (screen.kind == Kind::SystemConsole)
        return systemConsoleKey(db, server, key, state, now);
    // Looked up afresh, because the module may have been unloaded since the list was read; the key
    // is then ignored.
    const std::optional<modules::Module> module = moduleByNumber(db, server, screen.module);
    const ModuleScreen *s = module ? moduleScreen(module->fileName) : nullptr;
    if (!s || s->items == 0)
        return;
    // Creates the entry at 0 on the first key. The reference is dead once the entry is erased
    // below, so it must not be used after that. When the unload fails, the entry and the bar's
    // place remain.
    int &selected = state.selected[screen.module];
    if (key == keys::Up || key == keys::Down) {
        selected = std::clamp(selected + (key == keys::Up ? -1 : 1), 0, s->items - 1);
        return;
    }
    // The menu's last item leaves the utility: the module unloads and its screen closes.
    if (key == keys::Enter && selected == s->items - 1 &&
        modules::unload(db, server, module->fileName) == modules::ModuleError::None)
        state.selected.erase(screen.module);
}

Picture draw(db::Database &db, const servers::Server &server, const Screen &screen,
             const ConsoleState &state, const QDateTime &now)
{
    // These two screens need nothing from the module table, so they are drawn before the module is
    // looked up.
    if (screen.kind == Kind::SystemConsole)
        return drawSystemConsole(db, server, state);
    if (screen.kind == Kind::Logger)
        return drawLogger(db, server);
    const std::optional<modules::Module> module = moduleByNumber(db, server, screen.module);
    const ModuleScreen *s = module ? moduleScreen(module->fileName) : nullptr;
    if (!s) // its module went since the list was read: the server shows its console
        return drawSystemConsole(db, server, state);
    return screen.kind == Kind::Monitor ? drawMonitor(db, server, *s, *module, state, now)
                                        : drawMenuScreen(db, server, *s, *module, state);
}

QByteArray rowText(const Cells &cells, int row)
{
    QByteArray text;
    if (row < 0 || row >= Rows)
        return text;
    for (int c = 0; c < Columns; ++c)
        text.append(char(cells[std::size_t(row * Columns + c)] & 0xFF));
    // Only the end is trimmed, so leading blanks keep the text at its column; a row outside the
    // screen gives an empty text.
    while (text.endsWith(' ') || text.endsWith('\0'))
        text.chop(1);
    return text;
}

// For callers without a connection list at hand; monitorFigures passes the one it has already read
// to the other overload.
std::uint32_t openFileCount(db::Database &db, const servers::Server &server)
{
    return openFileCount(db, server, conntable::serverConnections(db, server.key));
}

MonitorFigures monitorFigures(db::Database &db, const servers::Server &server, const QDateTime &now)
{
    MonitorFigures f;
    const QList<modules::Module> table = modules::table(db, server.key);
    const QList<ServerConnection> connections = conntable::serverConnections(db, server.key);
    // Counts every volume in the list, dismounted ones included, so the buffer figures below do
    // not change when one is dismounted.
    const qsizetype volumes = fs::volumes(db, server).size();
    f.loadedModules = std::uint32_t(table.size());
    f.connections = std::uint32_t(connections.size());
    int busy = 0; // connections that asked something in the last five minutes
    for (const ServerConnection &c : connections) {
        // Only connections that have authenticated count as licensed; one that is merely attached
        // does not.
        if (c.authState != AuthNone)
            ++f.licensedConnections;
        // lastActivity falls back to the login or attach time, so a connection that has just
        // arrived counts as busy before its first request.
        if (conntable::lastActivity(c).secsTo(now) < 300)
            ++busy;
    }
    f.openFiles = openFileCount(db, server, connections);
    if (!table.isEmpty()) {
        QDateTime started = table.first().loadTime;
        // The server has been up since its earliest module was loaded. A load time later than now
        // gives 0 and not a negative up time.
        for (const modules::Module &m : table)
            started = std::min(started, m.loadTime);
        f.upSeconds = std::max<qint64>(0, started.secsTo(now));
    }

    // What the server measures moves from second to second around what its load makes likely.
    const std::uint64_t seed =
        mix((std::uint64_t(server.serial) << 20) ^ std::uint64_t(server.key));
    const auto second = std::uint64_t(now.toSecsSinceEpoch());
    // Gives a number that holds for period seconds and then jumps: with a period of 300, seconds
    // 600 to 899 all use 2. The salt sits in the top byte and differs from figure to figure, so
    // that they do not move together.
    const auto tick = [&](std::uint64_t period, std::uint64_t salt) {
        return mix(seed ^ (salt << 56) ^ (second / period));
    };
    // What the stations ask makes the load likely; it drifts from one five minutes to the next,
    // and now and then a burst (a backup, a large copy, a run of logins) drives the processor
    // near its limit for two minutes.
    const int likely = std::min(70, 2 + int(seed % 3) + int(f.connections) + 4 * busy);
    // True in about one of six two-minute spans.
    const bool burst = tick(120, 6) % 6 == 0;
    // Outside a burst the load is 25 to 100 percent of the likely one. Ten connections, three of
    // them busy, and a seed remainder of 1 make 25 likely, so load lies between 6 and 25.
    const int load = burst ? 88 : likely * (25 + int(tick(300, 5) % 76)) / 100;
    // The width of the jitter from second to second. A load of 25 gives 15, so utilization moves
    // between 18 and 32; a burst moves between 82 and 93. It is at least 3, so the remainder below
    // is never taken by zero.
    const int spread = burst ? 12 : load / 2 + 3;
    f.utilization = std::clamp(load + int(tick(1, 1) % std::uint64_t(spread)) - spread / 2, 0, 99);

    // 64, 128 or 256, fixed for a server because it depends on the seed alone.
    const std::uint32_t memoryMB = 64u << ((seed >> 8) % 3);
    // At 256 buffers to the megabyte, 64 gives 16384, and between 14185 and 14584 are left after
    // the deductions.
    f.originalCacheBuffers = memoryMB * 256 - 1800 - std::uint32_t((seed >> 16) % 400);
    const std::uint32_t taken =
        1200 + 160 * f.loadedModules + 350 * std::uint32_t(volumes) + 4 * f.connections;
    // These are unsigned, so a plain subtraction would wrap to a huge number once the modules,
    // volumes and connections take more than there is. Twenty modules, two volumes and ten
    // connections take 5140.
    f.totalCacheBuffers = f.originalCacheBuffers > taken ? f.originalCacheBuffers - taken : 0;
    // Nothing is dirty while no connection is busy; three busy ones give 0 to 18, changing every
    // three seconds.
    f.dirtyCacheBuffers = busy > 0 ? std::uint32_t(tick(3, 2) % std::uint64_t(6 * busy + 1)) : 0;
    f.cacheHits = 90 + int(tick(60, 3) % 9);
    f.diskRequests = busy > 0 ? std::uint32_t(tick(2, 4) % 3) : 0;
    const std::uint32_t maxPackets = setNumber(db, server, "MAXIMUM PACKET RECEIVE BUFFERS", 500);
    // Grows by two for each connection from the minimum and stops at the maximum: with the
    // fallbacks, ten connections give 70 of at most 500.
    f.packetReceiveBuffers =
        std::min(maxPackets,
                 setNumber(db, server, "MINIMUM PACKET RECEIVE BUFFERS", 50) + 2 * f.connections);
    f.directoryCacheBuffers = setNumber(db, server, "MINIMUM DIRECTORY CACHE BUFFERS", 20) +
                              120 * std::uint32_t(volumes) + std::uint32_t((seed >> 24) % 80);
    f.maximumServiceProcesses =
        setNumber(db, server, "MAXIMUM SERVICE PROCESSES", server.major >= 5 ? 750 : 40);
    // Two processes, one for each connection and two more for each busy one: ten connections with
    // three busy give 18, unless the SET maximum is lower.
    f.serviceProcesses =
        std::min(f.maximumServiceProcesses, 2 + f.connections + 2 * std::uint32_t(busy));
    return f;
}

} // namespace lab::server::screens
