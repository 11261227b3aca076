#include "lab/LabClient.h"

#include "lab/ClientBindery.h"
#include "lab/ClientConnections.h"
#include "lab/ClientNds.h"
#include "lab/ClientState.h"

namespace lab {

LabClient::LabClient(Lab &lab)
    : state_(std::make_unique<client::State>(lab)),
      connections_(std::make_unique<client::ConnectionsFacet>(*state_)),
      bindery_(std::make_unique<client::BinderyFacet>(*state_)),
      nds_(std::make_unique<client::NdsFacet>(*state_))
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

nwc::LoginUi *LabClient::loginUi()
{
    return loginUi_;
}

void LabClient::setLoginUi(nwc::LoginUi *ui)
{
    loginUi_ = ui;
}

Instrumentation &LabClient::instrumentation()
{
    return state_->calls;
}

Lab &LabClient::lab()
{
    return state_->lab;
}

} // namespace lab
