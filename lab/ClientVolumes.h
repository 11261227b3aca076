/*
 * Declares the implementation of the nwc::Volumes interface for one client program. Volumes are
 * addressed by name or by number on a connection handle, and results come back through reference
 * arguments beside a completion code. The facet stores nothing except a reference to the State.
 */
#pragma once
// The lab's Volumes facet: volumes of the lab's servers, their figures, and directory handles.
// Any thread may call any member.

#include "lab/ClientState.h"

#include <nwclient/Volumes.h>

namespace lab::client {

class VolumesFacet final : public nwc::Volumes
{
public:
    // The State is borrowed and must outlive the facet.
    explicit VolumesFacet(State &state) : state_(state) {}

    nwc::Completion getVolumeNumber(nwc::ConnHandle handle, const nwc::OemString &name, std::uint32_t &number) override;
    nwc::Completion getVolumeName(nwc::ConnHandle handle, std::uint32_t number, nwc::OemString &name) override;
    nwc::Completion getNameSpaces(nwc::ConnHandle handle, std::uint32_t volume, std::uint32_t room, QList<std::uint8_t> &nameSpaces) override;
    nwc::Completion getExtendedVolumeInfo(nwc::ConnHandle handle, std::uint32_t volume, nwc::ExtendedVolumeInfo &info) override;
    nwc::Completion getVolumeSpace(nwc::ConnHandle handle, std::uint32_t volume, nwc::VolumeSpace &space) override;
    // The one member without a completion code, so it can't report an error; it goes with
    // scanMountedVolumeList, which lists the volumes.
    bool mountedVolumeListAvailable() override;
    nwc::Completion scanMountedVolumeList(nwc::ConnHandle handle, std::uint8_t nameSpace, std::uint32_t room, std::uint32_t &iteration, QList<nwc::MountedVolume> &volumes) override;
    nwc::Completion mountVolume(nwc::ConnHandle handle, const nwc::OemString &name, std::uint32_t &number) override;
    nwc::Completion dismountVolume(nwc::ConnHandle handle, const nwc::OemString &name) override;
    nwc::Completion parseServerPath(const nwc::OemString &path, nwc::OemString &server, nwc::OemString &volume, nwc::OemString &directory, nwc::ConnHandle &connHandle) override;
    // Takes two name space arguments, nameSpace and handleNameSpace, both of type std::uint8_t, so
    // swapping them compiles without a warning.
    nwc::Completion allocTempNSDirHandle(nwc::ConnHandle handle, nwc::DirHandle base, const nwc::OemString &path, std::uint8_t nameSpace, std::uint8_t handleNameSpace, nwc::DirHandle &dirHandle) override;
    nwc::Completion allocTempDirHandle(nwc::ConnHandle handle, nwc::DirHandle base, const nwc::OemString &path, nwc::DirHandle &dirHandle) override;
    nwc::Completion deallocDirHandle(nwc::ConnHandle handle, nwc::DirHandle dirHandle) override;

private:
    // A reference member can't be rebound, so a facet stays with one State for life and can't be
    // assigned.
    State &state_;
};

} // namespace lab::client
