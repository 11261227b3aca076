#pragma once
// FS1 (5.0) running the file agent, the library talking to the lab with console rights; while
// the library waits between two polls the agent works on, as on a server.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "testsupport/LabWorld.h"

#include <chrono>
#include <thread>

namespace filemgrtest {

struct AgentWorld
{
    static constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

    AgentWorld()
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw").server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    }
    ~AgentWorld() { nw::ClearNCPExtensionCache(); }

    // Logs ADMIN in once the world is built; the counters start from here.
    void Login()
    {
        ref = world.login("FS1", Admin, "pw");
        nw::ClearNCPExtensionCache();
        world.calls().resetCounts();
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    nw::ScopedSet privileges{nw::SetConsolePrivileges, true};
    nw::ScopedSet sleeper{nw::SetSleeper, [](std::chrono::milliseconds) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(2));
                          }};
    nwc::ConnRef ref = 0;
};

} // namespace filemgrtest
