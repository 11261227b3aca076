/*
 * Answers the antivirus blocker's requests, which carry their code in the first byte, and
 * describes the module that serves them. A request first passes checks on its length and code;
 * then one write on the lab's store finds the server by the context's key and reads or changes the
 * blocker there. The module object has no fields, so its answers come from the store and the
 * blocker, not from itself.
 */
#include "lab/agents/MulaAgent.h"

#include "lab/server/Blocker.h"
#include "lab/server/Lab.h"
#include "nwclient/Bytes.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/MulaFile.h"

#include <memory>

namespace lab::agents {

namespace {

namespace mula = nwc::mula;

// The server holds the blocker, so that every program sees one state.
class MulaModule final : public server::ModuleInstance
{
public:
    nwc::Completion request(const server::RequestContext &context, const QByteArray &request,
                            QByteArray &reply) override
    {
        if (request.isEmpty())
            return nwc::cc::InvalidParameter;
        const auto code = static_cast<std::uint8_t>(request.at(0));
        // Set state alone carries an argument byte, so a set of 1 byte or a get of 2 is refused,
        // and at(1) further down is in range.
        const qsizetype expected = code == mula::RequestSetState ? 2 : 1;
        // The upper bound leaves reload as the one code that can reach the default branch below.
        if (code > mula::RequestReload || request.size() != expected)
            return nwc::cc::InvalidParameter;
        if (!context.lab)
            return nwc::cc::NoMoreOrHardware;
        // Reads go through write as well, so the server lookup and the action share one call on
        // the store.
        return context.lab->store().write([&](db::Database &db) {
            const std::optional<server::servers::Server> server =
                server::servers::byKey(db, context.serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            switch (code) {
            case mula::RequestGetState: {
                const auto h = server::blocker::held(db, *server);
                if (!h)
                    return nwc::cc::InvalidConnection;
                reply = QByteArray(1, static_cast<char>(h->state));
                return nwc::cc::Success;
            }
            case mula::RequestSetState: {
                const auto state = static_cast<std::uint8_t>(request.at(1));
                // Tested before the blocker is called, so a 3 is refused and the state stays as it
                // was.
                if (state > mula::StateProtecting)
                    return nwc::cc::InvalidParameter;
                return server::blocker::setState(db, *server, state) ? nwc::cc::Success
                                                                     : nwc::cc::InvalidConnection;
            }
            case mula::RequestLogStamp: {
                const auto h = server::blocker::held(db, *server);
                if (!h)
                    return nwc::cc::InvalidConnection;
                // A stamp of 258 goes out as the bytes 02 01 00 00.
                reply = nwc::ByteWriter().u32(h->stamp).data();
                return nwc::cc::Success;
            }
            default:
                return server::blocker::reload(db, *server) ? nwc::cc::Success
                                                            : nwc::cc::InvalidConnection;
            }
        });
    }
};

} // namespace

server::ModuleClass mulaModuleClass()
{
    server::ModuleClass c;
    c.fileName = QString::fromLatin1(mula::AgentFileName);
    c.description = QStringLiteral("Nodewarden Antivirus Protector");
    c.majorVersion = 1;
    c.minorVersion = 10;
    c.revision = 2;
    c.copyright = QStringLiteral("(C) Copyright 1998-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 2, 12);
    c.extensions = {server::ExtensionDef{QByteArray(mula::AgentExtension), 1, 10, 2}};
    c.create = [](const server::ModuleEnvironment &) -> std::unique_ptr<server::ModuleInstance> {
        return std::make_unique<MulaModule>();
    };
    return c;
}

} // namespace lab::agents
