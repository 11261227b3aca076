#include "lab/network/Network.h"

#include "lab/agents/AgentModules.h"
#include "lab/network/Builder.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/network/LabFolder.h"

#include <QtCore/QStandardPaths>

namespace lab::network {

std::unique_ptr<server::Lab> open(const QString &folder, std::shared_ptr<server::Clock> clock)
{
    agents::registerModuleClasses();
    return server::Lab::open(folder, std::move(clock));
}

std::unique_ptr<server::Lab> openDefault(std::shared_ptr<server::Clock> clock)
{
    return openDefault(defaultFolder(), std::move(clock));
}

std::unique_ptr<server::Lab> openDefault(const QString &folder,
                                         std::shared_ptr<server::Clock> clock)
{
    return openOrCreate(folder, buildDefaultNetwork, std::move(clock));
}

std::unique_ptr<server::Lab> openOrCreate(const QString &folder,
                                          const std::function<void(Builder &)> &content,
                                          std::shared_ptr<server::Clock> clock)
{
    // The content places the agents' module files, whose headers come from their classes.
    agents::registerModuleClasses();
    if (!clock)
        clock = std::make_shared<server::SystemClock>();
    ensure(folder, clock->now(), content);
    auto lab = open(folder, std::move(clock));
    // A lab made without a creation's mark (in place, or by an older build) is marked as the
    // user's own, so that once its user empties it, it stays empty instead of counting as a
    // lab never built.
    const bool marked = lab->store().read([](db::Database &db) {
        return db.query("SELECT 1 FROM meta WHERE key = 'network'").step();
    });
    if (!marked) {
        lab->store().write([](db::Database &db) {
            db.query("INSERT OR IGNORE INTO meta (key, value) VALUES ('network', 'own')").run();
        });
    }
    return lab;
}

QString defaultFolder()
{
    const QString fromEnv = qEnvironmentVariable("NODEWARDEN_LAB");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/nodewarden/lab");
}

void build(server::Lab &lab, const std::function<void(Builder &)> &steps)
{
    lab.store().write([&](db::Database &db) {
        Builder b(db, lab.clock().now());
        steps(b);
    });
}

} // namespace lab::network
