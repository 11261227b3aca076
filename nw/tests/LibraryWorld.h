#pragma once
// A lab world with the library talking to it through the client interface, as a program's
// main would set it up, and the library's process-wide state at its start values for the test
// and back as it was after it, whatever the test set in between.

#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uNDS.h"
#include "nw/uNameCache.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Recorded.h"

#include <QtCore/QByteArray>
#include <chrono>
#include <gtest/gtest.h>

class LibraryTest : public ::testing::Test
{
protected:
    explicit LibraryTest(
        testsupport::LabWorld::Network network = testsupport::LabWorld::EmptyNetwork)
        : world(network), scope(world.client())
    {
        world.calls().resetCounts();
        // Object ids repeat from one lab world to the next: no name may outlive its world.
        nw::ClearNameCache();
    }
    ~LibraryTest() override { nw::ClearNameCache(); }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    // Workers sleep too, alongside the main thread.
    testsupport::Recorded<std::chrono::milliseconds> sleeps;

private:
    nw::ScopedSet restoreNameContext{nw::SetNameContext, QByteArray()};
    nw::ScopedSet restorePreferredTree{nw::SetPreferredTree, QByteArray()};
    nw::ScopedSet restoreCanonicBox{nw::SetCanonicBox, false};
    nw::ScopedSet restoreConsolePrivileges{nw::SetConsolePrivileges, true};
    nw::ScopedSet restoreSleeper{
        nw::SetSleeper, [this](std::chrono::milliseconds duration) { sleeps.push_back(duration); }};
};
