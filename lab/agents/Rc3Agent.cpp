/*
 * Shows a server's console screens to workstations and takes their keys. Rc3Module passes each
 * request to its RemoteProcessEngine, and the procedure it registers opens a RemoteConsoleProcess
 * per console window. The process keeps what its own workstation has been told: the encoder's
 * cells, the known screen list and the active index. The console's state is loaded from the lab's
 * store in each transaction, through withConsole, and saved there when a call changed it. A screen
 * request must come before an activate, which works on the screen last asked for.
 */
#include "lab/agents/Rc3Agent.h"

#include "lab/agents/ProcessEngine.h"
#include "lab/agents/ScreenEncoder.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

#include <memory>
#include <type_traits>

namespace lab::agents {

namespace screens = server::screens;

static_assert(std::is_same_v<screens::Cells, ScreenImage>,
              "the server draws the cells the encoder sends");

namespace {

// The server whose console the module shows. What the console keeps between two keys lives
// with the server in the lab, so that every workstation sees one console.
struct KeptConsole
{
    // Null when the module runs without a lab; an open is then refused before anything reads
    // through it.
    server::Lab *lab = nullptr;
    // Looked up afresh in every transaction, since the server may be gone by then.
    std::int64_t serverKey = 0;
};

// One console window of one workstation. The constructor decides whether it may open and leaves
// the answer in refusal_; the sub-calls rely on that check having passed, as they use the lab
// without testing it for null.
class RemoteConsoleProcess final : public RemoteProcedure
{
public:
    RemoteConsoleProcess(const OpenContext &context, std::shared_ptr<KeptConsole> console)
        : console_(std::move(console)),
          fault_(context.controls ? context.controls->faultFor(context.procedureCode)
                                  : std::nullopt)
    {
        if (!console_->lab) {
            refusal_ = nwc::cc::NoMoreOrHardware; // no server whose console could be shown
            return;
        }
        refusal_ = console_->lab->store().read([&](db::Database &db) {
            const std::optional<server::servers::Server> server =
                server::servers::byKey(db, console_->serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            // Whoever views the console may type at it: the console operator's alone.
            if (!server::console::isConsoleOperator(db, *server, context.request.userId))
                return nwc::cc::NoConsoleRights;
            // The workstation reads the names as it opens; changes count from here.
            known_ = screens::screens(db, *server);
            return nwc::cc::Success;
        });
    }

    nwc::Completion refusal() const override { return refusal_; }

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override
    {
        switch (subCode) {
        case GetScreenCall:
            return getScreen(data, reply);
        case ScreenNameCall:
            return screenName(data, reply);
        case ActivateCall:
            return data.isEmpty() ? activate() : BadFrame;
        case ActiveScreenCall:
            return data.isEmpty() ? activeScreen(reply) : BadFrame;
        default:
            return BadFrame;
        }
    }

private:
    // Runs f(db, server, state) in one transaction; a write one keeps what f changed of the
    // console's state.
    template <typename F> nwc::Completion withConsole(bool writes, F &&f)
    {
        const auto work = [&](db::Database &db) -> nwc::Completion {
            const std::optional<server::servers::Server> server =
                server::servers::byKey(db, console_->serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            const screens::ConsoleState before = screens::loadState(db, *server);
            // f works on a copy, so that a call that leaves the state as it was writes nothing.
            screens::ConsoleState state = before;
            const nwc::Completion rc = f(db, *server, state);
            // The state of a failed call is dropped, and so is a change made in a read-only one;
            // all three conditions must hold to save.
            if (writes && rc == nwc::cc::Success && state != before)
                screens::saveState(db, *server, state);
            return rc;
        };
        return writes ? console_->lab->store().write(work) : console_->lab->store().read(work);
    }

    // Checks the frame, applies activation and key to the console, draws the screen and encodes it
    // against what this process sent before. The record of what the workstation has been told is
    // updated last, once the transaction has succeeded.
    nwc::Completion getScreen(const QByteArray &data, QByteArray &reply)
    {
        if (data.size() != GetScreenDataSize)
            return BadFrame;
        nwc::ByteReader in(data);
        const std::uint16_t index = in.u16();
        const std::uint16_t key = in.u16();
        const std::uint8_t autoActivate = in.u8();
        const std::uint8_t reserved = in.u8();
        if (!in.atEnd() || autoActivate > 1 || reserved != 0)
            return BadFrame;
        // The workstation cleared its cells for another screen.
        if (index != lastScreen_)
            encoder_.reset();
        lastScreen_ = index;
        if (failure_ != nwc::cc::Success)
            return failure_;
        // Requests are counted only when a fault is set: with step 3 the first two go through, the
        // third sets failure_, and the check above answers every later one.
        if (fault_ && ++requests_ == fault_->step) {
            failure_ = fault_->code;
            return failure_;
        }
        const QDateTime now = console_->lab->clock().now();
        screens::Picture picture;
        QList<screens::Screen> list;
        int active = 0;
        // Only a key or auto-activate can change the console, so a plain refresh runs as a read.
        const nwc::Completion rc =
            withConsole(key != 0 || autoActivate != 0,
                        [&](db::Database &db, const server::servers::Server &server,
                            screens::ConsoleState &state) {
                            list = screens::screens(db, server);
                            if (index >= list.size())
                                return NoSuchScreen;
                            if (autoActivate)
                                screens::activate(state, list.at(index));
                            if (key != 0) {
                                screens::pressKey(db, server, list, index, key, state, now);
                                // A command typed may have loaded or unloaded a module with a
                                // screen.
                                list = screens::screens(db, server);
                                if (index >= list.size())
                                    return NoSuchScreen;
                            }
                            // Drawn from the state as the key left it and in the same transaction,
                            // so the picture and the active index agree.
                            picture = screens::draw(db, server, list.at(index), state, now);
                            active = screens::activeIndex(list, state);
                            return nwc::cc::Success;
                        });
        if (rc != nwc::cc::Success)
            return rc;
        // What this process told its workstation changes only with a packet that went out, so
        // a transaction that failed leaves it as it was.
        std::uint16_t status = 0;
        if (list != known_) {
            status |= ListChanged;
            known_ = list;
        }
        // toldActive_ starts at -1, so the first packet names an active screen of index 0 or more.
        // Index 2 gives 0x4002, and 0xC002 when the list changed as well.
        if (active != toldActive_) {
            status |= std::uint16_t(ActiveKnown | (active & ActiveMask));
            toldActive_ = active;
        }
        // Encoding moves the encoder's record of the workstation's cells forward, so it belongs
        // after the last return that sends no packet.
        reply = encoder_.encode(picture.cells, picture.cursor, status);
        return nwc::cc::Success;
    }

    nwc::Completion screenName(const QByteArray &data, QByteArray &reply)
    {
        if (data.size() != 4)
            return BadFrame;
        const std::uint32_t index = nwc::ByteReader(data).u32();
        return withConsole(false, [&](db::Database &db, const server::servers::Server &server,
                                      screens::ConsoleState &) {
            const QList<screens::Screen> list = screens::screens(db, server);
            if (index >= std::uint32_t(list.size()))
                return NoSuchScreen;
            // Cutting at 255 bytes leaves room for at least one zero: a name of 14 bytes is
            // followed by 242 of them, one of 255 or more by exactly one.
            reply = server::toOem(list.at(qsizetype(index)).name).left(ScreenNameSize - 1);
            reply.append(QByteArray(ScreenNameSize - reply.size(), '\0'));
            return nwc::cc::Success;
        });
    }

    nwc::Completion activate()
    {
        if (lastScreen_ < 0)
            return NoSuchScreen;
        return withConsole(true, [&](db::Database &db, const server::servers::Server &server,
                                     screens::ConsoleState &state) {
            // The list is read again because the screen may have gone since it was asked for.
            const QList<screens::Screen> list = screens::screens(db, server);
            if (lastScreen_ >= list.size())
                return NoSuchScreen;
            screens::activate(state, list.at(lastScreen_));
            return nwc::cc::Success;
        });
    }

    // Leaves toldActive_ alone, so the next screen packet still reports a change that this answer
    // already showed.
    nwc::Completion activeScreen(QByteArray &reply)
    {
        return withConsole(false, [&](db::Database &db, const server::servers::Server &server,
                                      screens::ConsoleState &state) {
            reply =
                nwc::ByteWriter()
                    .u32(std::uint32_t(screens::activeIndex(screens::screens(db, server), state)))
                    .data();
            return nwc::cc::Success;
        });
    }

    std::shared_ptr<KeptConsole> console_;
    // Taken once at the open; a fault set later does not reach this process.
    std::optional<StepFault> fault_;
    nwc::Completion refusal_ = nwc::cc::Success;
    nwc::Completion failure_ = nwc::cc::Success; // once a fault broke the process
    int requests_ = 0;                           // screen requests, for the fault's step
    ScreenEncoder encoder_;                      // what the workstation's cells hold
    // Set by getScreen and used by activate. Starting at -1 it differs from every index, so the
    // first request resets the encoder and an activate before it is refused.
    int lastScreen_ = -1;
    QList<screens::Screen> known_; // the screens as this process's last packet found them
    int toldActive_ = -1;
};

// The module on one server, for this program: the console it keeps and the processes that
// show it.
class Rc3Module final : public server::ModuleInstance
{
public:
    explicit Rc3Module(const server::ModuleEnvironment &env)
        : console_(std::make_shared<KeptConsole>()),
          engine_(QByteArray(Rc3Extension), *env.controls, procedures_)
    {
        console_->lab = env.lab;
        console_->serverKey = env.serverKey;
        // The factory holds its own reference to the console and hands it to each process it
        // makes.
        procedures_.add(QByteArray(Rc3Extension), RemoteConsoleCode,
                        [console = console_](const OpenContext &context, const QByteArray &params)
                            -> std::unique_ptr<RemoteProcedure> {
                            if (params != QByteArray(4, '\0'))
                                return nullptr;
                            return std::make_unique<RemoteConsoleProcess>(context, console);
                        });
    }

    nwc::Completion request(const server::RequestContext &context, const QByteArray &request,
                            QByteArray &reply) override
    {
        return engine_.handle(context, request, reply);
    }
    // Gives the runtime access to the processes, to end those of a released connection, to count
    // them and to advance them.
    RemoteProcessEngine *engine() override { return &engine_; }

private:
    std::shared_ptr<KeptConsole> console_;
    ProcedureRegistry procedures_; // this instance's alone: its processes share its console
    RemoteProcessEngine engine_;   // ends its processes before the two above go
};

} // namespace

// Builds the description afresh on each call from constants, with no shared state. Each call of
// create makes a separate module with its own registry and engine.
server::ModuleClass rc3ModuleClass()
{
    server::ModuleClass c;
    c.fileName = QString::fromLatin1(Rc3FileName);
    c.description = QStringLiteral("Nodewarden Remote Console Agent");
    c.majorVersion = 3;
    c.minorVersion = 0;
    c.revision = 1;
    c.copyright = QStringLiteral("(C) Copyright 1997-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 1, 22);
    c.extensions = {server::ExtensionDef{QByteArray(Rc3Extension), 3, 0, 1}};
    c.create = [](const server::ModuleEnvironment &env) -> std::unique_ptr<server::ModuleInstance> {
        return std::make_unique<Rc3Module>(env);
    };
    return c;
}

} // namespace lab::agents
