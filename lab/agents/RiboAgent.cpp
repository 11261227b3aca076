/*
 * Answers the two one-byte requests of the scheduler page, a reload and a stamp. Both run in one
 * write transaction that finds the server, lets its scheduler catch up and only then serves the
 * request. The module holds no state of its own: events and stamp are reached through the server's
 * scheduler and the lab's store.
 */
#include "lab/agents/RiboAgent.h"

#include "lab/server/Lab.h"
#include "lab/server/Scheduler.h"
#include "nwclient/Bytes.h"

#include <memory>

namespace lab::agents {

// Compared as string views, since == on two char pointers would compare addresses, not text.
static_assert(std::string_view(RiboFileName) == server::scheduler::AgentFileName &&
                  std::string_view(RiboExtension) == server::scheduler::AgentExtension,
              "the agent is the module the server's scheduler runs under");

namespace {

// What the module keeps per program is nothing: the server holds the events, so that every
// program sees one scheduler.
class RiboModule final : public server::ModuleInstance
{
public:
    nwc::Completion request(const server::RequestContext &context, const QByteArray &request,
                            QByteArray &reply) override
    {
        // The length test comes first, so at(0) is never reached on an empty request.
        if (request.size() != 1 || (request.at(0) != RiboReload && request.at(0) != RiboStamp))
            return nwc::cc::InvalidParameter;
        if (!context.lab)
            return nwc::cc::NoMoreOrHardware; // no server whose events it could run
        const QDateTime now = context.lab->clock().now();
        // A stamp needs a write transaction too, because catching up with the clock comes before
        // it and may change the store.
        return context.lab->store().write([&](db::Database &db) {
            const std::optional<server::servers::Server> server =
                server::servers::byKey(db, context.serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            server::scheduler::catchUp(db, *server, now);
            if (request.at(0) == RiboReload) {
                // A reload that returns false and a missing stamp answer the same code as a server
                // that is gone.
                if (!server::scheduler::reload(db, *server, now))
                    return nwc::cc::InvalidConnection;
                reply = QByteArray(RiboReplySize, '\0');
                return nwc::cc::Success;
            }
            const std::optional<std::uint32_t> stamp = server::scheduler::stamp(db, *server);
            if (!stamp)
                return nwc::cc::InvalidConnection;
            reply = nwc::ByteWriter().u32(*stamp).data();
            return nwc::cc::Success;
        });
    }
};

} // namespace

server::ModuleClass riboModuleClass()
{
    server::ModuleClass c;
    c.fileName = QString::fromLatin1(RiboFileName);
    c.description = QStringLiteral("Nodewarden Event Scheduler");
    c.majorVersion = 1;
    c.minorVersion = 20;
    c.revision = 1;
    c.copyright = QStringLiteral("(C) Copyright 1998-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 3, 5);
    c.extensions = {server::ExtensionDef{QByteArray(RiboExtension), 1, 20, 1}};
    // The environment goes unused: request takes the lab and the server from its context.
    c.create = [](const server::ModuleEnvironment &) -> std::unique_ptr<server::ModuleInstance> {
        return std::make_unique<RiboModule>();
    };
    return c;
}

} // namespace lab::agents
