#include "nw/NwClient.h"

#include <QtCore/QtGlobal>
#include <atomic>
#include <mutex>
#include <thread>

namespace nw {
namespace {

std::atomic<nwc::Client *> gClient{nullptr};

std::mutex gSleeperLock;  // guards gSleeper
Sleeper gSleeper;

} // namespace

ClientInterfaceScope::ClientInterfaceScope(nwc::Client &client)
{
    gClient.store(&client);
    client.connections().initialize();
}

ClientInterfaceScope::~ClientInterfaceScope()
{
    if (nwc::Client *client = gClient.exchange(nullptr))
        client->connections().terminate();
}

nwc::Client &NWClient()
{
    nwc::Client *client = gClient.load();
    Q_ASSERT_X(client, "NWClient", "no client installed");
    return *client;
}

bool HasNWClient()
{
    return gClient.load() != nullptr;
}

Sleeper SetSleeper(Sleeper sleeper)
{
    std::lock_guard lock(gSleeperLock);
    std::swap(sleeper, gSleeper);
    return sleeper;
}

void Sleep(std::chrono::milliseconds duration)
{
    Sleeper sleeper;
    {
        std::lock_guard lock(gSleeperLock);
        sleeper = gSleeper;
    }
    if (sleeper)
        sleeper(duration);
    else
        std::this_thread::sleep_for(duration);
}

ConnHandleScope::ConnHandleScope(nwc::ConnRef ref)
{
    if (ref == 0) {
        FResult = nwc::cc::InvalidConnection;
        return;
    }
    nwc::ConnHandle handle = 0;
    FResult = NWClient().connections().openConnByReference(ref, nwc::OpenStateOpen, 0, handle);
    if (FResult == 0)
        FHandle = handle;
}

ConnHandleScope::~ConnHandleScope()
{
    if (FHandle != 0)
        NWClient().connections().closeConnHandle(FHandle);
}

} // namespace nw
