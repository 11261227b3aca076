#pragma once
// A lab world with the library talking to it through the client interface, as a program's
// main would set it up, and the library's process-wide state back at its start values.

#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "testsupport/LabWorld.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

class LibraryTest : public ::testing::Test {
protected:
    explicit LibraryTest(testsupport::LabWorld::Network network =
                             testsupport::LabWorld::EmptyNetwork)
        : world(network), scope(world.client())
    {
        nw::SetNameContext({});
        nw::SetPreferredTree({});
        nw::SetCanonicBox(false);
        previousSleeper = nw::SetSleeper(
            [this](std::chrono::milliseconds duration) { sleeps.push_back(duration); });
        world.calls().resetCounts();
    }
    ~LibraryTest() override { nw::SetSleeper(previousSleeper); }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    std::vector<std::chrono::milliseconds> sleeps;

private:
    nw::Sleeper previousSleeper;
};
