/*
 * Ties one client State to the facets that work on it. The constructor hands each facet the same
 * State, so they all act on one lab, and the accessors return references to objects the client
 * keeps.
 */
#include "lab/LabClient.h"

#include "lab/ClientBindery.h"
#include "lab/ClientConnections.h"
#include "lab/ClientNcpExtensions.h"
#include "lab/ClientNds.h"
#include "lab/ClientState.h"

namespace lab {

// Members are initialised in the order of their declaration, so state_ must stay declared ahead of
// the facets that dereference it.
LabClient::LabClient(Lab &lab)
    : state_(std::make_unique<client::State>(lab)),
      connections_(std::make_unique<client::ConnectionsFacet>(*state_)),
      bindery_(std::make_unique<client::BinderyFacet>(*state_)),
      nds_(std::make_unique<client::NdsFacet>(*state_)),
      ncpExtensions_(std::make_unique<client::NcpExtensionsFacet>(*state_))
{
}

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

nwc::LoginUi *LabClient::loginUi()
{
    return loginUi_;
}

void LabClient::setLoginUi(nwc::LoginUi *ui)
{
    // Keeps the bare pointer; nothing here deletes it.
    loginUi_ = ui;
}

Instrumentation &LabClient::instrumentation()
{
    return state_->calls;
}

agents::Runtime &LabClient::agents()
{
    return state_->agents;
}

Lab &LabClient::lab()
{
    return state_->lab;
}

} // namespace lab
