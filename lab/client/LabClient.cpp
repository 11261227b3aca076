/*
 * Builds one program's client over a lab and hands out its facets. All facets are constructed on
 * the same State, so what one of them records there is visible to the others. The accessors return
 * references to objects this client owns, which stay valid only while it lives. Instrumentation
 * and the agents' runtime are reached through that State as well, not held separately.
 */
#include "lab/client/LabClient.h"

#include "lab/agents/AgentModules.h"
#include "lab/client/ClientBindery.h"
#include "lab/client/ClientConnections.h"
#include "lab/client/ClientEntries.h"
#include "lab/client/ClientNcpExtensions.h"
#include "lab/client/ClientNds.h"
#include "lab/client/ClientServerConnections.h"
#include "lab/client/ClientServerManagement.h"
#include "lab/client/ClientServerStatistics.h"
#include "lab/client/ClientState.h"
#include "lab/client/ClientVolumes.h"
#include "lab/client/ClientWorkstationFiles.h"

namespace lab::client {

// Members are initialised in the header's order, not this list's, so state_ must stay declared
// ahead of the facets, each of which is given a reference to it.
LabClient::LabClient(server::Lab &lab)
    : state_(std::make_unique<client::State>(lab)),
      connections_(std::make_unique<client::ConnectionsFacet>(*state_)),
      bindery_(std::make_unique<client::BinderyFacet>(*state_)),
      nds_(std::make_unique<client::NdsFacet>(*state_)),
      ncpExtensions_(std::make_unique<client::NcpExtensionsFacet>(*state_)),
      volumes_(std::make_unique<client::VolumesFacet>(*state_)),
      entries_(std::make_unique<client::EntriesFacet>(*state_)),
      workstationFiles_(std::make_unique<client::WorkstationFilesFacet>(*state_)),
      serverManagement_(std::make_unique<client::ServerManagementFacet>(*state_)),
      serverConnections_(std::make_unique<client::ServerConnectionsFacet>(*state_)),
      serverStatistics_(std::make_unique<client::ServerStatisticsFacet>(*state_))
{
    // A client may stand on a lab opened without the network layer (Lab::open).
    agents::registerModuleClasses();
}

// Defined here because the header only forward-declares the facets and State, and unique_ptr needs
// their complete types to delete them. Destruction runs in reverse order of declaration, so the
// facets go before the State they refer to.
LabClient::~LabClient() = default;

nwc::Connections &LabClient::connections()
{
    return *connections_;
}

nwc::Bindery &LabClient::bindery()
{
    return *bindery_;
}

nwc::Nds &LabClient::nds()
{
    return *nds_;
}

nwc::NcpExtensions &LabClient::ncpExtensions()
{
    return *ncpExtensions_;
}

nwc::Volumes &LabClient::volumes()
{
    return *volumes_;
}

nwc::Entries &LabClient::entries()
{
    return *entries_;
}

nwc::WorkstationFiles &LabClient::workstationFiles()
{
    return *workstationFiles_;
}

nwc::ServerManagement &LabClient::serverManagement()
{
    return *serverManagement_;
}

nwc::ServerConnections &LabClient::serverConnections()
{
    return *serverConnections_;
}

nwc::ServerStatistics &LabClient::serverStatistics()
{
    return *serverStatistics_;
}

nwc::LoginUi *LabClient::loginUi()
{
    return loginUi_;
}

void LabClient::setLoginUi(nwc::LoginUi *ui)
{
    // Replaces the pointer without a lock and deletes nothing. The caller keeps the dialog alive
    // until another pointer, or nullptr, takes its place.
    loginUi_ = ui;
}

void LabClient::setMountedVolumeListAvailable(bool available)
{
    volumes_->setMountedVolumeListAvailable(available);
}

Instrumentation &LabClient::instrumentation()
{
    return state_->calls;
}

agents::Runtime &LabClient::agents()
{
    return state_->agents;
}

server::Lab &LabClient::lab()
{
    return state_->lab;
}

} // namespace lab::client
