#pragma once
// The client the library talks through. A program's main sets it once before anything else
// runs and clears it after everything has stopped; any thread may read it in between.

#include "nwclient/Client.h"

#include <chrono>
#include <functional>

namespace nw {

// Installs the client and starts the client interface for the process (the client's
// initialisation call); the scope ends it (termination call) and puts back the client that was
// installed before, so that scopes nest.
class ClientInterfaceScope
{
public:
    explicit ClientInterfaceScope(nwc::Client &client);
    ~ClientInterfaceScope();
    ClientInterfaceScope(const ClientInterfaceScope &) = delete;
    ClientInterfaceScope &operator=(const ClientInterfaceScope &) = delete;

private:
    nwc::Client &FClient;
    nwc::Client *FPrevious;
};

// The installed client; calling it with none installed is a programming error.
nwc::Client &NWClient();
bool HasNWClient();
// Installs client (nullptr: none) without starting or ending the client interface, which its
// owner has done already: a plug-in's own copy of the library takes the host's client this way.
// Answers the client it replaces.
nwc::Client *SetNWClient(nwc::Client *client);

// Waits of the library (retries, settling after a module load) go through here so that tests
// can run them without real time passing. Returns the previous sleeper.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper SetSleeper(Sleeper sleeper);
void Sleep(std::chrono::milliseconds duration);
// A wait of the main thread that keeps the program's windows alive (a module settling after
// its load): the application's events are handled meanwhile. Goes through the sleeper too.
void SleepProcessingMessages(std::chrono::milliseconds duration);

// Milliseconds of a steady clock, for ages and timeouts of the library; tests replace the
// source to move time by hand. Returns the previous source.
using TickSource = std::function<std::int64_t()>;
TickSource SetTickSource(TickSource source);
std::int64_t TickCount();

// Opens a handle of a connection reference for the life of the object and closes it on every
// exit, so that no handle outlives the operation that needed it.
class ConnHandleScope
{
public:
    explicit ConnHandleScope(nwc::ConnRef ref);
    ~ConnHandleScope();
    ConnHandleScope(const ConnHandleScope &) = delete;
    ConnHandleScope &operator=(const ConnHandleScope &) = delete;

    bool IsOpen() const { return FHandle != 0; }
    nwc::ConnHandle Handle() const { return FHandle; }
    nwc::Completion OpenResult() const { return FResult; }

private:
    nwc::ConnHandle FHandle = 0;
    nwc::Completion FResult = 0;
};

} // namespace nw
