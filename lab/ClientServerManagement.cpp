/*
 * Defines the server module calls, each of which returns RequesterFailure at once. Arguments are
 * ignored, outputs keep their values, and neither the lab's database nor State::run is involved,
 * so the calls aren't counted.
 */
#include "lab/ClientServerManagement.h"

namespace lab::client {

nwc::Completion ServerManagementFacet::getLoadedModuleList(nwc::ConnHandle, std::uint32_t, nwc::LoadedModulePage &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion ServerManagementFacet::getModuleInfo(nwc::ConnHandle, std::uint32_t, nwc::ModuleInfo &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion ServerManagementFacet::loadModule(nwc::ConnHandle, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion ServerManagementFacet::unloadModule(nwc::ConnHandle, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion ServerManagementFacet::runNcfFile(nwc::ConnHandle, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

} // namespace lab::client
