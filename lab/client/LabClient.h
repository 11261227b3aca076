#pragma once
// The client interface implemented over the lab: what a program's main hands to the library
// when it runs on the simulated network. Any thread may call the facets; setLoginUi and
// loginUi belong to the main thread.
//
// Handles, NDS contexts, read iterations, the preferred tree and the agents' remote processes
// belong to this object (one program); the connection table, the loaded modules and everything
// else live in the lab and are shared with every program using the same lab folder.

#include "nwclient/Client.h"

#include <memory>

namespace lab::server {
class Lab;
}

namespace lab::agents {
class Runtime;
}

namespace lab::client {

class Instrumentation;
class State;
class ConnectionsFacet;
class BinderyFacet;
class NdsFacet;
class NcpExtensionsFacet;
class VolumesFacet;
class EntriesFacet;
class WorkstationFilesFacet;
class ServerManagementFacet;
class ServerConnectionsFacet;
class ServerStatisticsFacet;

class LabClient final : public nwc::Client
{
public:
    explicit LabClient(server::Lab &lab);
    ~LabClient() override;
    LabClient(const LabClient &) = delete;
    LabClient &operator=(const LabClient &) = delete;

    nwc::Connections &connections() override;
    nwc::Bindery &bindery() override;
    nwc::Nds &nds() override;
    nwc::NcpExtensions &ncpExtensions() override;
    nwc::Volumes &volumes() override;
    nwc::Entries &entries() override;
    nwc::WorkstationFiles &workstationFiles() override;
    nwc::ServerManagement &serverManagement() override;
    nwc::ServerConnections &serverConnections() override;
    nwc::ServerStatistics &serverStatistics() override;
    nwc::LoginUi *loginUi() override;

    // nullptr (the default) means there is no login dialog. The client does not own it.
    void setLoginUi(nwc::LoginUi *ui);
    // Whether the Volumes facet offers the mounted-volume list (true unless set), so that the
    // library's way without it can be tried.
    void setMountedVolumeListAvailable(bool available);
    // Counters, faults and latency of this client's calls.
    Instrumentation &instrumentation();
    // This program's side of the agent modules: handlers of bare extensions, and the remote
    // processes with their pacing and faults.
    agents::Runtime &agents();
    server::Lab &lab();

private:
    std::unique_ptr<client::State> state_;
    std::unique_ptr<client::ConnectionsFacet> connections_;
    std::unique_ptr<client::BinderyFacet> bindery_;
    std::unique_ptr<client::NdsFacet> nds_;
    std::unique_ptr<client::NcpExtensionsFacet> ncpExtensions_;
    std::unique_ptr<client::VolumesFacet> volumes_;
    std::unique_ptr<client::EntriesFacet> entries_;
    std::unique_ptr<client::WorkstationFilesFacet> workstationFiles_;
    std::unique_ptr<client::ServerManagementFacet> serverManagement_;
    std::unique_ptr<client::ServerConnectionsFacet> serverConnections_;
    std::unique_ptr<client::ServerStatisticsFacet> serverStatistics_;
    nwc::LoginUi *loginUi_ = nullptr;
};

} // namespace lab::client
