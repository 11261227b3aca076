// The remote-console agent ZP5RC.NLM on ORVEK:RC3, through the client's NcpExtensions facet as
// the workstation drives it: its process opened and closed, screen names, the active screen and
// its activation, screen packets applied to a workstation's cells as the workstation applies
// them, keys typed into the System Console and the monitor, the status bits that tell of a
// changed list of screens and a new active screen, refused requests and injected faults.
#include "lab/agents/Rc3Agent.h"

#include "AgentTestUtil.h"
#include "lab/network/Network.h"
#include "lab/server/ConsoleScreens.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using lab::agents::ActiveKnown;
using lab::agents::ActiveMask;
using lab::agents::BadFrame;
using lab::agents::ListChanged;
using lab::agents::NoSuchProcess;
using lab::agents::NoSuchScreen;
using lab::agents::RemoteConsoleCode;
using labtest::callFrame;
using labtest::closeFrame;
using labtest::openFrame;
using labtest::u32;
namespace keys = lab::server::screens::keys;

namespace {

// The 8 is the packet's header of four 16-bit words, the rest is room for its data. send offers
// this much with each request, and poll throws on a longer reply.
constexpr std::uint16_t ReplyCapacity = 8 + 6146;

// A workstation's copy of the screen it views: packets applied as the protocol lays them out.
struct ClientScreen
{
    // The four words that begin each packet, in the order they are sent. The cursor holds its row
    // in the high byte and its column in the low one.
    struct Header
    {
        std::uint16_t dataBytes = 0;
        std::uint16_t layout = 0;
        std::uint16_t cursor = 0;
        std::uint16_t status = 0;
        // A packet brings cell data only if both tests hold: a byte count of 0 or a layout of
        // 0xFFFF means the cells stay as they are, and only the cursor and status are news.
        bool image() const { return dataBytes != 0 && layout != 0xFFFF; }
    };

    // One word a cell, with the character in the low byte and its colours in the high byte. XOR
    // and packed packets are differences from what is held here, so a process's packets must be
    // applied in order to the same object, and a fresh one used when another screen is asked for.
    lab::server::screens::Cells cells{};
    Header last;

    void clear() { cells.fill(0); }

    // False for a packet that does not decode.
    bool apply(const QByteArray &packet)
    {
        nwc::ByteReader in(packet);
        // Braced initialisers are evaluated from left to right, so the four reads fill the fields
        // in the order of the packet. Arguments in parentheses would not promise that.
        last = Header{in.u16(), in.u16(), in.u16(), in.u16()};
        if (!in.ok())
            return false;
        // Without an image the packet must be the bare 8-byte header; anything after it makes the
        // packet invalid.
        if (!last.image())
            return in.atEnd();
        const QByteArray data = packet.mid(8);
        // The low 12 bits mean the first cell for raw and XOR data, but the number of nibbles for
        // packed data. The top two bits choose between the forms: layout 0x8142 is XOR data from
        // cell 0x142, or 322, which is row 4, column 2 on a screen 80 cells wide.
        const std::size_t param = last.layout & 0x0FFF;
        switch (last.layout & 0xC000) {
        case 0x0000:
            return applyRaw(data, param);
        case 0x8000:
            return applyXor(data, param);
        case 0x4000:
            return applyPacked(data, param);
        default:
            return false;
        }
    }

    // Overwrites the cells from the given one on, a word a cell, whatever they held before. Cells
    // written before a failure stay written, so after false the copy is of no use.
    bool applyRaw(const QByteArray &data, std::size_t from)
    {
        nwc::ByteReader in(data);
        for (std::size_t k = from; k < from + last.dataBytes / 2u; ++k) {
            if (k >= cells.size())
                return false;
            cells[k] = in.u16();
        }
        return in.ok();
    }

    // Each word is XORed into the next cell, unless its top two bits are both set: then its low 12
    // bits are a run length and the following word is the value for the whole run. 0xC003 0x0700
    // flips the same bits in three cells and counts as two words. A run of value 0 passes over
    // unchanged cells.
    bool applyXor(const QByteArray &data, std::size_t k)
    {
        nwc::ByteReader in(data);
        std::size_t words = 0;
        while (words < last.dataBytes / 2u) {
            const std::uint16_t word = in.u16();
            ++words;
            std::size_t length = 1;
            std::uint16_t value = word;
            // A value that itself has both top bits set cannot stand alone, as it would be read as
            // a run; it has to come as a run of one, 0xC001 and then the value.
            if ((word & 0xC000) == 0xC000) {
                length = word & 0x0FFF;
                value = in.u16();
                ++words;
            }
            for (std::size_t i = 0; i < length; ++i, ++k) {
                // Checked for each cell, not once a word, because a run of up to 4095 may start on
                // the screen and end past it.
                if (k >= cells.size())
                    return false;
                cells[k] ^= value;
            }
        }
        return in.ok();
    }

    // Unpacks a whole screen into a buffer of bytes and XORs that into the cells. The data begins
    // with a table of 14 byte values, followed by a stream of nibbles, high half first, in which a
    // nibble below 13 stands for the table's value at that place and 13 to 15 start longer codes.
    // The cells are untouched unless the buffer comes out at exactly the right size.
    bool applyPacked(const QByteArray &data, std::size_t nibbleCount)
    {
        if (data.size() < 14)
            return false;
        const QByteArray table = data.left(14);
        const QByteArray stream = data.mid(14);
        std::size_t at = 0; // nibbles read
        bool ok = true;
        const auto nibble = [&]() -> std::uint8_t {
            // Past the end, the reads give 0 and clear ok, so the callers need no checks of their
            // own; the loop below stops at its next test and the packet is refused.
            if (at / 2 >= std::size_t(stream.size())) {
                ok = false;
                return 0;
            }
            const auto byte = std::uint8_t(stream.at(qsizetype(at / 2)));
            return at++ % 2 == 0 ? byte >> 4 : byte & 0x0F;
        };
        const auto byte = [&]() {
            // Read in a statement of its own because C++ leaves the order of the operands of |
            // open, and the halves could otherwise be swapped.
            const std::uint8_t high = nibble();
            return std::uint8_t(high << 4 | nibble());
        };
        // A count takes one, three or four nibbles. 2 to 15 stand for themselves; 0 puts the count
        // in the next byte, so 0 2 5 is 0x25, or 37; 1 puts it in the next three nibbles, so 1 7 D
        // 0 is 0x7D0, or 2000.
        const auto count = [&]() -> std::size_t {
            const std::uint8_t n = nibble();
            if (n >= 2)
                return n;
            if (n == 0)
                return byte();
            const std::size_t high = nibble();
            return high << 8 | byte();
        };
        std::vector<std::uint8_t> frame;
        // Stops at the announced number of nibbles or at a full buffer, whichever comes first. A
        // run can still carry the buffer past its full size, which the test after the loop
        // catches.
        while (ok && at < nibbleCount && frame.size() < 2 * cells.size()) {
            const std::uint8_t code = nibble();
            if (code < 13) {
                frame.push_back(std::uint8_t(table.at(code)));
            } else if (code == 13) {
                // Code 13 is a stretch of literal bytes: a count, then that many bytes of two
                // nibbles each. The count is read once, before the first byte.
                for (std::size_t n = count(); n > 0; --n)
                    frame.push_back(byte());
            } else if (code == 14) {
                // Code 14 repeats one value: the count comes first, then the value as a table
                // place, or 15 and a literal byte. 14 0 5 0 2 gives 0x50, or 80, copies of the
                // table's value at place 2. The table's last value, at place 13, can only be had
                // this way, since a plain 13 starts a literal stretch.
                const std::size_t n = count();
                const std::uint8_t c = nibble();
                const std::uint8_t value = c == 15 ? byte() : std::uint8_t(table.at(c));
                frame.insert(frame.end(), n, value);
            } else {
                // What is left is code 15, a single literal byte.
                frame.push_back(byte());
            }
        }
        // A short buffer and an overlong one are both refused, and before any cell is changed.
        if (!ok || frame.size() != 2 * cells.size())
            return false;
        // The buffer holds the low bytes of all cells first and then all the high bytes, so cell k
        // is put together from places k and k plus the number of cells.
        for (std::size_t k = 0; k < cells.size(); ++k)
            cells[k] ^= std::uint16_t(frame[k] | frame[cells.size() + k] << 8);
        return true;
    }

    // Turns each byte into the character of the same number, so codes above 0x7F do not come out
    // as the code page shows them. Tests of such characters compare the bytes of rowText instead.
    QString row(int r) const
    {
        return QString::fromLatin1(lab::server::screens::rowText(cells, r));
    }
    QStringList rows() const
    {
        QStringList all;
        for (int r = 0; r < lab::server::screens::Rows; ++r)
            all.append(row(r));
        return all;
    }
    // The rows that hold text, without the blank ones.
    QStringList text() const
    {
        // A place in this list is a screen row only while no blank row stands above it; tests that
        // take the prompt's row from the list's size depend on that.
        QStringList shown;
        for (const QString &r : rows())
            if (!r.isEmpty())
                shown.append(r);
        return shown;
    }
};

QByteArray getScreenData(std::uint16_t index, std::uint16_t key = 0, bool autoActivate = false)
{
    // Six bytes: screen, key, the auto-activate flag and a zero. Key 0 means that no key is typed,
    // only the screen asked for.
    return nwc::ByteWriter().u16(index).u16(key).u8(autoActivate ? 1 : 0).u8(0).data();
}

// One program's way to the agent on FS1: its client, its handle and the extension's id.
struct Program
{
    // Looks the extension up at once, so the agent must be loaded by then. The client is kept by
    // reference and has to outlive this object.
    Program(nwc::Client &client, nwc::ConnHandle handle) : via(client), conn(handle)
    {
        nwc::NcpExtensionInfo info;
        if (via.ncpExtensions().getExtensionInfoByName(conn, lab::agents::Rc3Extension, info) !=
            Success)
            throw std::runtime_error("ORVEK:RC3 is not registered");
        extension = info.id;
    }

    // Hands back the completion code as it is; tests that expect a refusal use this or call,
    // because open and poll throw on one.
    nwc::Completion send(const QByteArray &frame, QByteArray &reply)
    {
        return via.ncpExtensions().request(conn, extension, frame, ReplyCapacity, reply);
    }

    std::int32_t open()
    {
        // The open carries four zero parameter bytes, and the answer starts with the process
        // number that each later call has to name.
        QByteArray reply;
        if (send(openFrame(RemoteConsoleCode, QByteArray(4, '\0')), reply) != Success)
            throw std::runtime_error("the remote console's process did not open");
        return nwc::ByteReader(reply).i32();
    }

    nwc::Completion call(std::int32_t process, std::uint32_t subCode, const QByteArray &data,
                         QByteArray &reply)
    {
        return send(callFrame(process, subCode, data), reply);
    }

    // Asks for a screen as the workstation does and applies the packet; its status.
    std::uint16_t poll(std::int32_t process, ClientScreen &screen, std::uint16_t index,
                       std::uint16_t key = 0, bool autoActivate = false)
    {
        // The packet is applied even when a test only wants the status: the next one may be a
        // difference from it, and a skipped packet would leave the cells wrong from then on.
        QByteArray reply;
        const nwc::Completion rc = call(process, lab::agents::GetScreenCall,
                                        getScreenData(index, key, autoActivate), reply);
        if (rc != Success)
            throw std::runtime_error("a screen request failed");
        if (reply.size() > ReplyCapacity || !screen.apply(reply))
            throw std::runtime_error("a screen packet does not decode");
        return screen.last.status;
    }

    // Types the text (and Enter) at screen index, a key a request.
    void type(std::int32_t process, ClientScreen &screen, std::uint16_t index, const char *text,
              bool enter = true)
    {
        for (const char *c = text; *c; ++c)
            poll(process, screen, index, std::uint8_t(*c));
        if (enter)
            poll(process, screen, index, keys::Enter);
    }

    QByteArray name(std::int32_t process, std::uint32_t index)
    {
        QByteArray reply;
        if (call(process, lab::agents::ScreenNameCall, u32(index), reply) != Success)
            return "(none)";
        return reply;
    }

    std::uint32_t active(std::int32_t process)
    {
        QByteArray reply;
        // Also 0xFFFF when the answer is not exactly four bytes, so a malformed answer never
        // passes for a screen number.
        if (call(process, lab::agents::ActiveScreenCall, {}, reply) != Success || reply.size() != 4)
            return 0xFFFF;
        return nwc::ByteReader(reply).u32();
    }

    QStringList loadedModules()
    {
        QStringList names;
        nwc::LoadedModulePage page;
        if (via.serverManagement().getLoadedModuleList(conn, 0, page) != Success)
            return names;
        for (const std::uint32_t number : page.moduleNumbers) {
            nwc::ModuleInfo info;
            if (via.serverManagement().getModuleInfo(conn, number, info) == Success)
                names.append(QString::fromLatin1(info.fileName));
        }
        return names;
    }

    nwc::Client &via;
    nwc::ConnHandle conn = 0;
    std::uint32_t extension = 0;
};

// FS1 (5.0) as a server starts: the operating system loaded, then the console logger (with its
// screen) and ZP5RC; MONITOR.NLM in SYS:SYSTEM, not loaded. ADMIN logged in.
struct Rc3World : testsupport::LabWorld, Program
{
    Rc3World() : Program(client(), startFs1()) {}
    using Program::open;

    // Program looks up the extension with the handle returned here, so ZP5RC has to be loaded
    // before the login returns it.
    nwc::ConnHandle startFs1()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        const struct
        {
            const char *file, *description;
        } files[] = {{"SERVER.NLM", "NetWare Server Operating System"},
                     {"CONLOG.NLM", "System Console Logger"},
                     {"MONITOR.NLM", "NetWare Console Monitor"}};
        for (const auto &f : files) {
            lab::server::ModuleHeader h;
            h.name = QLatin1String(f.file);
            h.description = QLatin1String(f.description);
            // Version and date reappear on the console when a module loads: 5, 23 and the date
            // below become "Version 5.23  September 3, 1999".
            h.majorVersion = 5;
            h.minorVersion = 23;
            h.date = QDate(1999, 9, 3);
            module("FS1", h.name, h);
        }
        // Screens are numbered from the System Console at 0, so the logger's is 1 and the
        // monitor's, once loaded, 2. The tests use these numbers throughout.
        loadAtConsole("FS1", "SERVER").loadAtConsole("FS1", "CONLOG");
        moduleFile("FS1", lab::agents::Rc3FileName).loadAtConsole("FS1", "ZP5RC");
        return handle(login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    }
};

QByteArray nameBytes(const char *name)
{
    // Names are answered in a fixed size with zeros after the text, and comparing the whole of it
    // checks the padding too. The name must not be longer than ScreenNameSize.
    QByteArray bytes(name);
    return bytes + QByteArray(lab::agents::ScreenNameSize - bytes.size(), '\0');
}

TEST(LabRc3Agent, NamesTheServersScreensAndCloses)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ASSERT_GT(process, 0);
    EXPECT_EQ(w.name(process, 0), nameBytes("System Console"));
    EXPECT_EQ(w.name(process, 1), nameBytes("Logger Screen"));
    // Filled beforehand to show that a refused call empties the reply instead of leaving the
    // caller's old bytes in it.
    QByteArray reply("stale");
    EXPECT_EQ(w.call(process, lab::agents::ScreenNameCall, u32(2), reply), NoSuchScreen);
    EXPECT_TRUE(reply.isEmpty());

    ASSERT_EQ(w.send(closeFrame(process), reply), Success);
    EXPECT_EQ(w.call(process, lab::agents::ScreenNameCall, u32(0), reply), NoSuchProcess);

    // The console is its operator's: a user without rights to the server gets no process.
    w.user("ORVEK", "CN=BOB.O=ORVEK", "pw");
    // BOB finds the extension as ADMIN does; only opening a process is refused.
    Program bob(w.client(), w.handle(w.login("FS1", "CN=BOB.O=ORVEK", "pw")));
    EXPECT_EQ(bob.send(openFrame(RemoteConsoleCode, QByteArray(4, '\0')), reply), NoConsoleRights);
    EXPECT_TRUE(reply.isEmpty());
}

TEST(LabRc3Agent, RefusesWhatTheProtocolDoesNotSay)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    // Gives the process a view first, so that the check after the refusals has cells to compare
    // with.
    w.poll(process, screen, 0);
    // The sub-codes are plain numbers here: 0 asks for a screen, 1 for a name, 3 activates and 4
    // asks for the active screen. Most frames break a rule of form and get BadFrame; a screen past
    // the last is well formed and so gets NoSuchScreen.
    const struct
    {
        const char *what;
        QByteArray frame;
        nwc::Completion expected;
    } cases[] = {
        {"open with 3 parameter bytes", openFrame(RemoteConsoleCode, QByteArray(3, '\0')),
         BadFrame},
        {"open with 5 parameter bytes", openFrame(RemoteConsoleCode, QByteArray(5, '\0')),
         BadFrame},
        {"open with a parameter byte set", openFrame(RemoteConsoleCode, u32(1)), BadFrame},
        {"screen request of 5 bytes", callFrame(process, 0, getScreenData(0).left(5)), BadFrame},
        {"screen request of 7 bytes", callFrame(process, 0, getScreenData(0) + '\0'), BadFrame},
        {"auto-activate of 2", callFrame(process, 0, QByteArray::fromHex("000000000200")),
         BadFrame},
        {"last byte set", callFrame(process, 0, QByteArray::fromHex("000000000001")), BadFrame},
        {"screen past the last", callFrame(process, 0, getScreenData(2)), NoSuchScreen},
        {"name index of 3 bytes", callFrame(process, 1, u32(0).left(3)), BadFrame},
        {"name index of 5 bytes", callFrame(process, 1, u32(0) + '\0'), BadFrame},
        {"activate with data", callFrame(process, 3, QByteArray(1, '\0')), BadFrame},
        {"active screen with data", callFrame(process, 4, u32(0)), BadFrame},
        {"sub-code 2", callFrame(process, 2), BadFrame},
        {"sub-code 5", callFrame(process, 5), BadFrame},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray reply("stale");
        EXPECT_EQ(w.send(c.frame, reply), c.expected);
        EXPECT_TRUE(reply.isEmpty());
    }
    // Nothing of that touched the process or the server's console; the workstation cleared
    // its cells for the screen it asked for in vain, so it gets the whole one it views again.
    EXPECT_EQ(w.agents().processCount(), 1);
    // The refused requests named screens and activation as well, yet the System Console is still
    // the active screen.
    EXPECT_EQ(w.active(process), 0u);
    ClientScreen cleared;
    w.poll(process, cleared, 0);
    EXPECT_EQ(cleared.cells, screen.cells);
}

TEST(LabRc3Agent, SendsTheScreenOnceThenOnlyWhatChanged)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    // The first packet says which screen is active, as the workstation cannot know.
    EXPECT_EQ(w.poll(process, screen, 0), ActiveKnown | 0);
    EXPECT_TRUE(screen.last.image());
    EXPECT_EQ(screen.text().last(), QStringLiteral("FS1:"));
    // The console's lines fill the screen from the top without gaps, so the last line of text is
    // also the last row in use.
    const int promptRow = int(screen.text().size()) - 1;
    EXPECT_EQ(screen.last.cursor, promptRow << 8 | 4);

    // A plain 0 means there is nothing to tell. News that screen 0 is active would carry the
    // ActiveKnown bit as well.
    EXPECT_EQ(w.poll(process, screen, 0), 0);
    EXPECT_FALSE(screen.last.image());
    EXPECT_EQ(screen.last.dataBytes, 0);
    EXPECT_EQ(screen.last.cursor, promptRow << 8 | 4);

    // One key changes one cell and moves the cursor.
    w.poll(process, screen, 0, 'v');
    EXPECT_TRUE(screen.last.image());
    EXPECT_EQ(screen.row(promptRow), QStringLiteral("FS1:v"));
    EXPECT_EQ(screen.last.cursor, promptRow << 8 | 5);
    // One changed cell needs 2 bytes as a single word or 4 as a run, so 8 leaves the agent its
    // choice of form but rules out sending the screen again.
    EXPECT_LE(screen.last.dataBytes, 8);
}

TEST(LabRc3Agent, StartsFromClearedCellsWhenAnotherScreenIsAsked)
{
    Rc3World w;
    // A console line for the logger to show.
    w.file("FS1", "SYS:SYSTEM\\BIND.NCF", "BIND IPX TO NE2000\r\n");
    ASSERT_EQ(w.lab().runNcf("FS1", "BIND"), Success);
    const std::int32_t process = w.open();
    ClientScreen console;
    w.poll(process, console, 0);
    // The workstation clears its cells whenever it views another screen; each packet then
    // brings it the whole screen.
    for (int round = 0; round < 2; ++round) {
        ClientScreen logger;
        w.poll(process, logger, 1);
        EXPECT_TRUE(logger.text().join(u'\n').contains(QStringLiteral("BIND IPX TO NE2000")))
            << round;
        EXPECT_EQ(logger.last.cursor, lab::server::screens::NoCursor);
        ClientScreen again;
        w.poll(process, again, 0);
        // Compares cells and not text, so that colours count too. The second round shows that
        // going back and forth leaves nothing over from the view before.
        EXPECT_EQ(again.cells, console.cells) << round;
    }
}

TEST(LabRc3Agent, ActivatesTheScreenAskedForOrLastPolled)
{
    Rc3World w;
    const std::int32_t one = w.open();
    const std::int32_t two = w.open();
    ClientScreen a, b;
    QByteArray reply;
    // Activation names no screen but takes the one the process last asked for, and this process
    // has not asked for any yet.
    EXPECT_EQ(w.call(one, lab::agents::ActivateCall, {}, reply), NoSuchScreen);

    w.poll(one, a, 1);
    // Asking for a screen does not make it active by itself.
    EXPECT_EQ(w.active(one), 0u);
    ASSERT_EQ(w.call(one, lab::agents::ActivateCall, {}, reply), Success);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(w.active(one), 1u);
    EXPECT_EQ(w.active(two), 1u);
    // Each process's next packet tells it; the one after has nothing to tell.
    EXPECT_EQ(w.poll(two, b, 0), ActiveKnown | 1);
    EXPECT_EQ(w.poll(one, a, 1), ActiveKnown | 1);
    // The news is kept for each process separately: telling the second did not use it up for the
    // first, which got it once and now has none.
    EXPECT_EQ(w.poll(one, a, 1), 0);

    // Auto-activate makes the screen asked for active with the request.
    EXPECT_EQ(w.poll(two, b, 0, 0, true), ActiveKnown | 0);
    EXPECT_EQ(w.active(one), 0u);
    EXPECT_EQ(w.poll(one, a, 1), ActiveKnown | 0);
}

TEST(LabRc3Agent, AltEscMakesTheNextScreenActive)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    w.poll(process, screen, 0);
    EXPECT_EQ(w.poll(process, screen, 0, keys::AltEscape), ActiveKnown | 1);
    // The step is taken from the active screen, not from the one asked for. Both requests ask for
    // screen 0, yet the second goes on from 1 and so round to 0.
    EXPECT_EQ(w.active(process), 1u);
    // From the last screen it goes round to the System Console.
    EXPECT_EQ(w.poll(process, screen, 0, keys::AltEscape), ActiveKnown | 0);
}

TEST(LabRc3Agent, SaysWhenAModuleOpenedOrClosedItsScreen)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    // Only this bit is looked at, since the first packet also tells of the active screen.
    EXPECT_FALSE(w.poll(process, screen, 0) & ListChanged);

    // Loaded by another program sharing the lab, through its own client.
    auto otherLab = lab::network::open(w.folder());
    lab::client::LabClient otherClient(*otherLab);
    nwc::ConnHandle h = 0;
    ASSERT_EQ(otherClient.connections().openConnByReference(w.lab().connections().first().ref,
                                                            nwc::OpenStateOpen, 0, h),
              Success);
    Program other(otherClient, h);
    ASSERT_EQ(otherClient.serverManagement().loadModule(h, "MONITOR"), Success);
    EXPECT_TRUE(w.poll(process, screen, 0) & ListChanged);
    EXPECT_EQ(w.name(process, 2), nameBytes("Console Monitor"));
    // The change is told once; the packet before has already reported it.
    EXPECT_FALSE(w.poll(process, screen, 0) & ListChanged);

    // Both programs' System Consoles show the same lines.
    w.type(process, screen, 0, "NAME");
    const std::int32_t theirs = other.open();
    ClientScreen their;
    other.poll(theirs, their, 0);
    EXPECT_EQ(their.text().mid(their.text().size() - 3),
              (QStringList{"FS1:NAME", "This is server FS1", "FS1:"}));

    // It is one console: a line half typed here shows at their prompt, and the screen made
    // active here is the active one there, told with their next packet.
    w.type(process, screen, 0, "VOL", false);
    other.poll(theirs, their, 0);
    EXPECT_EQ(their.text().last(), "FS1:VOL");
    // The cells of screen are not cleared for this change of view, so from here on only its status
    // bits are used.
    EXPECT_EQ(w.poll(process, screen, 2, 0, true) & (ActiveKnown | ActiveMask), ActiveKnown | 2);
    EXPECT_EQ(other.poll(theirs, their, 0) & (ActiveKnown | ActiveMask), ActiveKnown | 2);
    EXPECT_EQ(other.active(theirs), 2u);
    // Escape drops the half typed VOL, and auto-activation makes the System Console active again
    // before the monitor is unloaded.
    w.poll(process, screen, 0, keys::Escape, true);

    // A module without a screen changes nothing.
    ASSERT_EQ(otherClient.serverManagement().unloadModule(h, "SERVER"), Success);
    EXPECT_FALSE(w.poll(process, screen, 0) & ListChanged);

    ASSERT_EQ(otherClient.serverManagement().unloadModule(h, "MONITOR"), Success);
    EXPECT_TRUE(w.poll(process, screen, 0) & ListChanged);
    EXPECT_EQ(w.name(process, 2), "(none)");
}

TEST(LabRc3Agent, RunsALineTypedAtTheSystemConsole)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    w.poll(process, screen, 0);
    w.type(process, screen, 0, "LOAD MONITOR", false);
    EXPECT_EQ(screen.text().last(), QStringLiteral("FS1:LOAD MONITOR"));
    // Typing alone runs nothing; the module must not appear before Enter.
    EXPECT_FALSE(w.loadedModules().contains(QStringLiteral("MONITOR.NLM")));

    // Enter runs it: the module is loaded for every client and its screen opens.
    EXPECT_TRUE(w.poll(process, screen, 0, keys::Enter) & ListChanged);
    EXPECT_TRUE(w.loadedModules().contains(QStringLiteral("MONITOR.NLM")));
    EXPECT_EQ(w.name(process, 2), nameBytes("Console Monitor"));
    const QStringList shown = screen.text();
    const qsizetype echo = shown.indexOf(QStringLiteral("FS1:LOAD MONITOR"));
    // Without this, a missing echo would give -1 and the comparison below would start at the top
    // row.
    ASSERT_GE(echo, 0);
    EXPECT_EQ(shown.mid(echo + 1, 3),
              (QStringList{"Loading module MONITOR.NLM", "  NetWare Console Monitor",
                           "  Version 5.23  September 3, 1999"}));
    EXPECT_EQ(shown.last(), QStringLiteral("FS1:"));
    // The line is also among the server's own console lines, not just in the cells sent to the
    // workstation.
    EXPECT_TRUE(w.consoleLines("FS1").contains(QStringLiteral("FS1:LOAD MONITOR")));

    // MODULES lists what is loaded; the list scrolls up and ends with the newest module.
    w.type(process, screen, 0, "modules");
    const QStringList listed = screen.text();
    // Keeps the start of the last four lines from going negative.
    ASSERT_GE(listed.size(), 4);
    EXPECT_EQ(listed.mid(listed.size() - 4),
              (QStringList{"MONITOR.NLM", "  NetWare Console Monitor",
                           "  Version 5.23  September 3, 1999", "FS1:"}));
    EXPECT_TRUE(listed.contains(QStringLiteral("ZP5RC.NLM")));
    EXPECT_TRUE(listed.contains(QStringLiteral("  Nodewarden Remote Console Agent")));
}

TEST(LabRc3Agent, EditsThePromptsLine)
{
    const struct
    {
        const char *what;
        // Keys are 16 bits wide because extended ones have codes above 0xFF, such as 0x3B00. In
        // the case of the oldest line, the first Up brings B, the second A, and the third finds
        // nothing older and stays at A.
        std::vector<std::uint16_t> keys;
        const char *prompt;
    } cases[] = {
        {"backspace", {'A', 'B', keys::Backspace, 'C'}, "FS1:AC"},
        {"backspace on nothing", {keys::Backspace}, "FS1:"},
        {"escape", {'A', 'B', keys::Escape}, "FS1:"},
        {"up recalls", {'N', 'A', 'M', 'E', keys::Enter, keys::Up}, "FS1:NAME"},
        {"up and down", {'N', 'A', 'M', 'E', keys::Enter, keys::Up, keys::Down}, "FS1:"},
        {"up stops at the oldest",
         {'A', keys::Enter, 'B', keys::Enter, keys::Up, keys::Up, keys::Up},
         "FS1:A"},
        {"control characters", {0x01, 0x07, 'x'}, "FS1:x"},
        {"code page characters", {0x8E, 0x99}, "FS1:\x8E\x99"},
        {"an extended key without a use", {0x3B00, 'x'}, "FS1:x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, because lines entered earlier would be recalled by Up and
        // would move the prompt down.
        Rc3World w;
        const std::int32_t process = w.open();
        ClientScreen screen;
        for (const std::uint16_t key : c.keys)
            w.poll(process, screen, 0, key);
        // Bytes are compared, as the code page characters in the table are not valid UTF-8 text.
        // The row comes from the cursor, since Enter moves the prompt to a lower one.
        EXPECT_EQ(lab::server::screens::rowText(screen.cells, screen.last.cursor >> 8),
                  QByteArray(c.prompt));
        // The cursor stands right after the prompt's text: "FS1:AC" is six characters long, so the
        // column is 6.
        EXPECT_EQ(std::size_t(screen.last.cursor & 0xFF), qstrlen(c.prompt));
    }
}

TEST(LabRc3Agent, ClearsTheConsoleAndComplainsOfUnknownCommands)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    w.type(process, screen, 0, "NAME");
    EXPECT_TRUE(screen.text().contains(QStringLiteral("This is server FS1")));
    w.type(process, screen, 0, "CLS");
    EXPECT_EQ(screen.text(), QStringList{"FS1:"});
    // Row 0, column 4: after CLS the prompt is on the top row.
    EXPECT_EQ(screen.last.cursor, 4);
    w.type(process, screen, 0, "FROB 1");
    EXPECT_EQ(screen.text(), (QStringList{"FS1:FROB 1", "Unknown command \"FROB\"", "FS1:"}));
}

TEST(LabRc3Agent, AKeyTheLabCannotTakeIsRefusedAndTheViewStaysWhole)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ClientScreen screen;
    w.type(process, screen, 0, "NA", false);
    QByteArray reply;
    {
        // Holds the lab's write lock to the end of this block only; the typing after it needs the
        // lock free again.
        labtest::WriteLock busy(w);
        EXPECT_NE(w.call(process, lab::agents::GetScreenCall, getScreenData(0, 'M'), reply),
                  Success);
        EXPECT_TRUE(reply.isEmpty());
    }
    // The key was not taken: typing goes on from what was there.
    w.type(process, screen, 0, "ME");
    EXPECT_TRUE(screen.text().contains(QStringLiteral("This is server FS1")));
    ClientScreen logger, again;
    w.poll(process, logger, 1);
    w.poll(process, again, 0);
    // One copy was built up from differences across the refusal, the other was sent whole after a
    // change of screen; equal cells show that the agent's idea of the view did not drift.
    EXPECT_EQ(again.cells, screen.cells);
}

TEST(LabRc3Agent, MonitorRedrawsItsFiguresAsTheClockMoves)
{
    Rc3World w;
    w.loadAtConsole("FS1", "MONITOR");
    // A second connection beside ADMIN's, which makes the 2 that the monitor shows below.
    w.station("FS1");
    const std::int32_t process = w.open();
    ClientScreen monitor;
    w.poll(process, monitor, 2);
    EXPECT_EQ(monitor.last.cursor, lab::server::screens::NoCursor);
    const auto line = [&](const char *label) {
        for (const QString &r : monitor.rows())
            if (r.contains(QLatin1String(label)))
                return r.mid(r.indexOf(QLatin1String(label)), 37).simplified();
        return QString();
    };
    EXPECT_EQ(line("Server up time:"), QStringLiteral("Server up time: 0:00:00:00"));
    EXPECT_EQ(line("Current connections:"), QStringLiteral("Current connections: 2"));
    EXPECT_EQ(line("Loaded modules:"), QStringLiteral("Loaded modules: 4"));

    // The clock stands still: nothing to send.
    w.poll(process, monitor, 2);
    EXPECT_FALSE(monitor.last.image());

    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as days, hours, minutes and seconds:
    // 0:01:02:05.
    w.clock().advance(std::chrono::seconds(3725));
    w.poll(process, monitor, 2);
    EXPECT_TRUE(monitor.last.image());
    EXPECT_EQ(line("Server up time:"), QStringLiteral("Server up time: 0:01:02:05"));

    // Down moves the menu's bar: the item's row turns to the bar's colours.
    const auto barRow = [&] {
        // Looks at column 40 of rows 16 to 23, at 80 cells a row, for the bar's colours in the
        // high byte.
        for (int r = 16; r < 24; ++r)
            if (monitor.cells[std::size_t(r * 80 + 40)] >> 8 == 0x70)
                return r;
        return -1;
    };
    const int before = barRow();
    w.poll(process, monitor, 2, keys::Down);
    // A bar that is never found cannot pass: both searches would give -1, and 0 would be expected.
    EXPECT_EQ(barRow(), before + 1);
}

TEST(LabRc3Agent, InjectedFaultsFailScreenRequests)
{
    Rc3World w;
    // Both faults are set before the process opens. The failed second call does not count as a
    // step, so steps 1 to 4 are calls 1, 3, 4 and 5.
    w.agents().processes().failCall(RemoteConsoleCode, lab::agents::GetScreenCall, IoError, 2);
    w.agents().processes().failAtStep(RemoteConsoleCode, 4, ServerBusy);
    const std::int32_t process = w.open();
    const QByteArray request = callFrame(process, lab::agents::GetScreenCall, getScreenData(0));
    QByteArray reply;
    nwc::Completion answers[5];
    for (nwc::Completion &rc : answers)
        rc = w.send(request, reply);
    // The second call is answered without being done; the fourth screen request (the fifth
    // call) breaks the process for good.
    EXPECT_EQ(answers[0], Success);
    EXPECT_EQ(answers[1], IoError);
    EXPECT_EQ(answers[2], Success);
    EXPECT_EQ(answers[3], Success);
    EXPECT_EQ(answers[4], ServerBusy);
    EXPECT_EQ(w.send(request, reply), ServerBusy);
    // Only screen requests stay broken; the same process still answers for names.
    EXPECT_EQ(w.name(process, 0), nameBytes("System Console"));
}

TEST(LabRc3Agent, ProcessesEndWithTheirModule)
{
    Rc3World w;
    const std::int32_t process = w.open();
    ASSERT_EQ(w.lab().unloadAtConsole("FS1", "ZP5RC"), Success);
    QByteArray reply;
    EXPECT_NE(w.call(process, lab::agents::GetScreenCall, getScreenData(0), reply), Success);
    // Unloading the module ended the process without a close from its client.
    EXPECT_EQ(w.agents().processCount(), 0);
}

} // namespace
