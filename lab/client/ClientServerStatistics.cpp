#include "lab/client/ClientServerStatistics.h"

namespace lab::client {

// The figures are served from the next commit on; until then every call says the server
// could not answer.

nwc::Completion ServerStatisticsFacet::getCacheInfo(nwc::ConnHandle, nwc::CacheInfo &)
{
    return state_.run("getCacheInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getCpuInfo(nwc::ConnHandle, std::uint32_t, nwc::CpuInfo &)
{
    return state_.run("getCpuInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getDirCacheInfo(nwc::ConnHandle, nwc::DirCacheInfo &)
{
    return state_.run("getDirCacheInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getFileServerInfo(nwc::ConnHandle, nwc::FileServerInfo &)
{
    return state_.run("getFileServerInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getGarbageCollectionInfo(nwc::ConnHandle, nwc::GarbageCollectionInfo &)
{
    return state_.run("getGarbageCollectionInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getIpxSpxInfo(nwc::ConnHandle, nwc::IpxSpxInfo &)
{
    return state_.run("getIpxSpxInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getLslInfo(nwc::ConnHandle, nwc::LslInfo &)
{
    return state_.run("getLslInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getPacketBurstInfo(nwc::ConnHandle, nwc::PacketBurstInfo &)
{
    return state_.run("getPacketBurstInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getLanConfigInfo(nwc::ConnHandle, std::uint32_t, nwc::LanConfigInfo &)
{
    return state_.run("getLanConfigInfo", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getLanCommonCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t, nwc::LanCommonCounters &)
{
    return state_.run("getLanCommonCounters", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getLanProtocolStacks(nwc::ConnHandle, std::uint32_t, QList<std::uint32_t> &)
{
    return state_.run("getLanProtocolStacks", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackConfig(nwc::ConnHandle, std::uint32_t, nwc::ProtocolStackConfig &)
{
    return state_.run("getProtocolStackConfig", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackStats(nwc::ConnHandle, std::uint32_t, nwc::ProtocolStackStats &)
{
    return state_.run("getProtocolStackStats", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getProtocolStackCustomCounters(nwc::ConnHandle, std::uint32_t, std::uint32_t, nwc::CustomCountersPage &)
{
    return state_.run("getProtocolStackCustomCounters", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getNcpExtensionList(nwc::ConnHandle, std::uint32_t, nwc::NcpExtensionListPage &)
{
    return state_.run("getNcpExtensionList", [] { return nwc::cc::RequesterFailure; });
}

nwc::Completion ServerStatisticsFacet::getNcpExtensionInfo(nwc::ConnHandle, std::uint32_t, nwc::NcpExtensionDetails &)
{
    return state_.run("getNcpExtensionInfo", [] { return nwc::cc::RequesterFailure; });
}

} // namespace lab::client
