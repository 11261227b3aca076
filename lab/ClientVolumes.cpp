/*
 * Defines the volume and directory handle calls. Those that return a completion code answer
 * RequesterFailure at once, without looking at the connection handle, opening a transaction or
 * writing an output. State::run isn't entered, so nothing is counted here.
 */
#include "lab/ClientVolumes.h"

namespace lab::client {

nwc::Completion VolumesFacet::getVolumeNumber(nwc::ConnHandle, const nwc::OemString &, std::uint32_t &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::getVolumeName(nwc::ConnHandle, std::uint32_t, nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::getNameSpaces(nwc::ConnHandle, std::uint32_t, std::uint32_t, QList<std::uint8_t> &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::getExtendedVolumeInfo(nwc::ConnHandle, std::uint32_t, nwc::ExtendedVolumeInfo &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::getVolumeSpace(nwc::ConnHandle, std::uint32_t, nwc::VolumeSpace &)
{
    return nwc::cc::RequesterFailure;
}

bool VolumesFacet::mountedVolumeListAvailable()
{
    // A plain bool, not a completion code: false tells the caller that the mounted volume list
    // can't be used.
    return false;
}

nwc::Completion VolumesFacet::scanMountedVolumeList(nwc::ConnHandle, std::uint8_t, std::uint32_t, std::uint32_t &, QList<nwc::MountedVolume> &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::mountVolume(nwc::ConnHandle, const nwc::OemString &, std::uint32_t &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::dismountVolume(nwc::ConnHandle, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::parseServerPath(const nwc::OemString &, nwc::OemString &, nwc::OemString &, nwc::OemString &, nwc::ConnHandle &)
{
    // The three name parts and the connection handle keep the caller's values, so they mean
    // nothing after this code.
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::allocTempNSDirHandle(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint8_t, std::uint8_t, nwc::DirHandle &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::allocTempDirHandle(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, nwc::DirHandle &)
{
    // No directory handle is handed out, so the caller has none to give back through
    // deallocDirHandle.
    return nwc::cc::RequesterFailure;
}

nwc::Completion VolumesFacet::deallocDirHandle(nwc::ConnHandle, nwc::DirHandle)
{
    return nwc::cc::RequesterFailure;
}

} // namespace lab::client
