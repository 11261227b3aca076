/*
 * Declares an implementation of the client library's statistics interface. Each query names its
 * server through a connection handle, hands its figures back through the reference that is its
 * last parameter, and returns a completion code to tell whether the call succeeded. The object has
 * no data of its own beyond a reference to the program's State, which owns the handles those calls
 * are given.
 */
#pragma once
// The lab's ServerStatistics facet: the figures of server::statistics on the handle's server,
// caught up with the lab's clock first. Any thread may call any member.

#include "lab/client/ClientState.h"

#include <nwclient/ServerStatistics.h>

namespace lab::client {

class ServerStatisticsFacet final : public nwc::ServerStatistics
{
public:
    // Only the reference is kept, so the State must outlive the facet.
    explicit ServerStatisticsFacet(State &state) : state_(state) {}

    nwc::Completion getCacheInfo(nwc::ConnHandle, nwc::CacheInfo &) override;
    nwc::Completion getCpuInfo(nwc::ConnHandle, std::uint32_t, nwc::CpuInfo &) override;
    nwc::Completion getDirCacheInfo(nwc::ConnHandle, nwc::DirCacheInfo &) override;
    nwc::Completion getFileServerInfo(nwc::ConnHandle, nwc::FileServerInfo &) override;
    nwc::Completion getGarbageCollectionInfo(nwc::ConnHandle,
                                             nwc::GarbageCollectionInfo &) override;
    nwc::Completion getIpxSpxInfo(nwc::ConnHandle, nwc::IpxSpxInfo &) override;
    nwc::Completion getLslInfo(nwc::ConnHandle, nwc::LslInfo &) override;
    nwc::Completion getPacketBurstInfo(nwc::ConnHandle, nwc::PacketBurstInfo &) override;
    nwc::Completion getLanConfigInfo(nwc::ConnHandle, std::uint32_t, nwc::LanConfigInfo &) override;
    // Two std::uint32_t arguments stand side by side, here and in getProtocolStackCustomCounters:
    // the compiler cannot notice a caller that swaps them.
    nwc::Completion getLanCommonCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t,
                                         nwc::LanCommonCounters &) override;
    nwc::Completion getLanProtocolStacks(nwc::ConnHandle, std::uint32_t,
                                         QList<std::uint32_t> &) override;
    nwc::Completion getProtocolStackConfig(nwc::ConnHandle, std::uint32_t,
                                           nwc::ProtocolStackConfig &) override;
    nwc::Completion getProtocolStackStats(nwc::ConnHandle, std::uint32_t,
                                          nwc::ProtocolStackStats &) override;
    nwc::Completion getProtocolStackCustomCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t,
                                                   nwc::CustomCountersPage &) override;
    nwc::Completion getNcpExtensionList(nwc::ConnHandle, std::uint32_t,
                                        nwc::NcpExtensionListPage &) override;
    nwc::Completion getNcpExtensionInfo(nwc::ConnHandle, std::uint32_t,
                                        nwc::NcpExtensionDetails &) override;

    // The third argument is only 16 bits wide, unlike the 32-bit one before it. A larger value
    // passed there is cut by the implicit conversion: 0x10004 arrives as 4.
    nwc::Completion getKnownServers(nwc::ConnHandle, std::uint32_t, std::uint16_t,
                                    nwc::KnownServersPage &) override;
    nwc::Completion getKnownNetworks(nwc::ConnHandle, std::uint32_t,
                                     nwc::KnownNetworksPage &) override;
    nwc::Completion getProtocolStackList(nwc::ConnHandle, std::uint32_t,
                                         nwc::ProtocolStackListPage &) override;
    nwc::Completion getLanBoardList(nwc::ConnHandle, std::uint32_t,
                                    nwc::LanBoardListPage &) override;

private:
    // Being a reference, it cannot be reseated, and it leaves the class without an assignment
    // operator.
    State &state_;
};

} // namespace lab::client
