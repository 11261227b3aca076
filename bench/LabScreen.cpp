// Makes one screen of a server's console the active one in the lab the programs use (opened,
// and made with the default network when new, as `kord` and `pelto` open it), so that a remote
// console started next shows that screen:
//   bench_lab_screen SERVER "SCREEN NAME"
#include "lab/agents/AgentModules.h"
#include "lab/network/Network.h"
#include "lab/server/ConsoleScreens.h"
#include "lab/server/Lab.h"

#include <QtCore/QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SERVER \"SCREEN NAME\"\n", argv[0]);
        return 2;
    }
    const QString serverName = QString::fromLocal8Bit(argv[1]);
    const QString screenName = QString::fromLocal8Bit(argv[2]);
    try {
        lab::agents::registerModuleClasses();
        const std::unique_ptr<lab::server::Lab> lab = lab::network::openDefault();
        namespace screens = lab::server::screens;
        const bool found = lab->store().write([&](lab::db::Database &db) {
            const auto server = lab::server::servers::find(db, serverName);
            if (!server)
                return false;
            for (const screens::Screen &screen : screens::screens(db, *server)) {
                if (screen.name.compare(screenName, Qt::CaseInsensitive) == 0) {
                    screens::ConsoleState state = screens::loadState(db, *server);
                    screens::activate(state, screen);
                    screens::saveState(db, *server, state);
                    return true;
                }
            }
            return false;
        });
        if (!found) {
            std::fprintf(stderr, "bench_lab_screen: %s has no screen \"%s\"\n", argv[1], argv[2]);
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_lab_screen: %s\n", e.what());
        return 1;
    }
    return 0;
}
