// Requests to the remote-console agent come from any workstation: whatever they hold, the agent
// answers a completion code, and what it answers keeps to the protocol's shapes (a screen
// packet within the workstation's reply buffer, a name of 256 bytes with its terminator, an
// active screen in the status's bits). Lines typed at the console are anyone's text too:
// whatever a line holds, the console runs it and draws itself with the cursor on the screen.
//
// An input is a script of steps, each: u8 kind, then by kind % 5
//   0  a frame as it stands: u16 length, that many bytes;
//   1  a screen request on the input's process: u16 screen, u16 key, u8 auto-activate;
//   2  a name request: u32 screen;
//   3  an activation, then a request for the active screen;
//   4  a console line: u8 length, that many bytes, run at FS1's prompt.
// Every input talks to an instance of its own of the module on the lab world's FS1, so that
// what it keeps in memory starts afresh. Keys that would run a line (Enter) are left out of
// frames, since what a line does outlives the input; the lines of kind 4 run inside a
// transaction that is undone afterwards instead.
#include "FuzzLab.h"
#include "lab/agents/ProcessEngine.h"
#include "lab/agents/Rc3Agent.h"
#include "lab/agents/ScreenEncoder.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"
#include "nwclient/Bytes.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;
using namespace lab::agents;
namespace screens = lab::server::screens;

struct Undo
{
};

constexpr qsizetype CallFixed = 9;

// The frame with the key of a screen request taken out when it would run a line.
QByteArray withoutEnter(QByteArray frame)
{
    if (frame.size() >= CallFixed + 4 && std::uint8_t(frame.at(0)) == CallFrame &&
        nwc::ByteReader(frame.mid(5, 4)).u32() == GetScreenCall &&
        nwc::ByteReader(frame.mid(CallFixed + 2, 2)).u16() == screens::keys::Enter) {
        frame[CallFixed + 2] = 0;
        frame[CallFixed + 3] = 0;
    }
    return frame;
}

void checkReply(const QByteArray &frame, nwc::Completion rc, const QByteArray &reply)
{
    if (rc != nwc::cc::Success) {
        Check(reply.isEmpty());
        return;
    }
    if (frame.isEmpty() || std::uint8_t(frame.at(0)) != CallFrame) {
        Check(reply.size() == 4);
        return;
    }
    nwc::ByteReader in(frame.mid(5, 4));
    switch (in.u32()) {
    case GetScreenCall: {
        Check(reply.size() >= 8 && std::size_t(reply.size()) <= 8 + ScreenMaxDataBytes);
        nwc::ByteReader header(reply);
        const std::uint16_t dataBytes = header.u16();
        Check(dataBytes <= reply.size() - 8);
        break;
    }
    case ScreenNameCall:
        Check(reply.size() == ScreenNameSize && reply.indexOf('\0') > 0 &&
              reply.mid(reply.indexOf('\0')).count('\0') == reply.size() - reply.indexOf('\0'));
        break;
    case ActivateCall:
        Check(reply.isEmpty());
        break;
    case ActiveScreenCall:
        Check(reply.size() == 4 && nwc::ByteReader(reply).u32() <= ActiveMask);
        break;
    default:
        Check(false);
    }
}

void runLine(FuzzLab &world, const QByteArray &line)
{
    try {
        world.Lab->store().write([&](lab::db::Database &db) {
            const std::optional<lab::server::servers::Server> fs1 =
                lab::server::servers::find(db, "FS1");
            Check(fs1.has_value());
            screens::ConsoleState state;
            state.input = lab::server::fromOem(line);
            const QList<screens::Screen> list = screens::screens(db, *fs1);
            screens::pressKey(db, *fs1, list, 0, screens::keys::Enter, state, world.Clock->now());
            for (const screens::Screen &screen : screens::screens(db, *fs1)) {
                const screens::Picture p =
                    screens::draw(db, *fs1, screen, state, world.Clock->now());
                Check(p.cursor == screens::NoCursor ||
                      ((p.cursor & 0xFF) < screens::Columns && (p.cursor >> 8) < screens::Rows));
            }
            throw Undo();
        });
    } catch (const Undo &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    TheLab();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzLab &world = TheLab();
    static ProcessControls controls;
    const std::optional<lab::server::servers::Server> fs1 = world.Lab->store().read(
        [](lab::db::Database &db) { return lab::server::servers::find(db, "FS1"); });
    Check(fs1.has_value());
    const lab::server::ModuleEnvironment env{world.Lab.get(), fs1->name, fs1->key, &controls};
    const std::unique_ptr<lab::server::ModuleInstance> module = rc3ModuleClass().create(env);
    lab::server::RequestContext context;
    context.lab = world.Lab.get();
    context.server = fs1->name;
    context.serverKey = fs1->key;
    context.connRef = world.Fs1;
    // The admin, whose console it is.
    static const nwc::ObjectId admin =
        world.Lab->idOn(QStringLiteral("FS1"), QStringLiteral("CN=ADMIN.O=ORVEK"));
    context.userId = admin;

    const auto send = [&](const QByteArray &frame) {
        QByteArray reply;
        const nwc::Completion rc = module->request(context, frame, reply);
        checkReply(frame, rc, reply);
        return reply;
    };
    const QByteArray opened =
        send(nwc::ByteWriter().u8(OpenFrame).u32(RemoteConsoleCode).u32(0).data());
    const std::int32_t process = nwc::ByteReader(opened).i32();
    Check(process > 0);
    const auto call = [&](std::uint32_t subCode, const QByteArray &callData) {
        return send(
            nwc::ByteWriter().u8(CallFrame).i32(process).u32(subCode).bytes(callData).data());
    };

    Script script(data, size);
    while (!script.Empty()) {
        switch (script.U8() % 5) {
        case 0:
            send(withoutEnter(script.Chunk16()));
            break;
        case 1: {
            const std::uint16_t screen = script.U16() % 4;
            std::uint16_t key = script.U16();
            if (key == screens::keys::Enter)
                key = 0;
            call(GetScreenCall,
                 nwc::ByteWriter().u16(screen).u16(key).u8(script.U8() % 2).u8(0).data());
            break;
        }
        case 2:
            call(ScreenNameCall, nwc::ByteWriter().u32(script.U32() % 4).data());
            break;
        case 3:
            call(ActivateCall, {});
            call(ActiveScreenCall, {});
            break;
        default:
            runLine(world, script.Chunk8());
            break;
        }
    }
    return 0;
}
