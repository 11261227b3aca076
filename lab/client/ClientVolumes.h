#pragma once
// The lab's Volumes facet: volumes of the lab's servers, their figures, and this program's
// directory handles. Any thread may call any member.
//
// Directory handles belong to a connection: numbered 1 to 255 on each, the lowest free number
// first and again once freed, NoMoreDirHandles (0x899D) when all are taken. Any handle of the
// connection (whichever connection handle opened it) reaches it; another connection's handle,
// a freed one or 0 where a handle is needed answers BadDirectoryHandle (0x899B). A handle
// stays until it is freed or the program terminates, also past the last connection handle.
//
// Console-operator rights, which mount and dismount need, are the server's supervisor's and
// those of whoever holds Supervisor on the root of SYS. A client set not to offer the mounted
// volume list (LabClient::setMountedVolumeListAvailable) answers RequesterFailure to the scan,
// as a requester without the call would.
//
// Space restrictions: the scan lists a volume's restrictions by object id; the "no limit" value
// is the server's by its major version (nwc::NoRestriction4 from 4 on, NoRestriction3 before);
// writing it takes the restriction away, any other value up to it is kept as it is. Setting
// needs Supervisor on the volume's root.

#include "lab/client/ClientState.h"

#include <atomic>
#include <nwclient/Volumes.h>

namespace lab::client {

class VolumesFacet final : public nwc::Volumes
{
public:
    explicit VolumesFacet(State &state) : state_(state) {}

    void setMountedVolumeListAvailable(bool available) { listAvailable_ = available; }

    nwc::Completion getVolumeNumber(nwc::ConnHandle handle, const nwc::OemString &name,
                                    std::uint32_t &number) override;
    nwc::Completion getVolumeName(nwc::ConnHandle handle, std::uint32_t number,
                                  nwc::OemString &name) override;
    nwc::Completion getNameSpaces(nwc::ConnHandle handle, std::uint32_t volume, std::uint32_t room,
                                  QList<std::uint8_t> &nameSpaces) override;
    nwc::Completion getExtendedVolumeInfo(nwc::ConnHandle handle, std::uint32_t volume,
                                          nwc::ExtendedVolumeInfo &info) override;
    nwc::Completion getVolumeSpace(nwc::ConnHandle handle, std::uint32_t volume,
                                   nwc::VolumeSpace &space) override;
    bool mountedVolumeListAvailable() override;
    nwc::Completion scanMountedVolumeList(nwc::ConnHandle handle, std::uint8_t nameSpace,
                                          std::uint32_t room, std::uint32_t &iteration,
                                          QList<nwc::MountedVolume> &volumes) override;
    nwc::Completion mountVolume(nwc::ConnHandle handle, const nwc::OemString &name,
                                std::uint32_t &number) override;
    nwc::Completion dismountVolume(nwc::ConnHandle handle, const nwc::OemString &name) override;
    nwc::Completion scanVolumeRestrictions(nwc::ConnHandle handle, std::uint32_t volume,
                                           std::uint32_t sequence,
                                           QList<nwc::VolumeRestriction> &entries) override;
    nwc::Completion getObjectVolumeRestriction(nwc::ConnHandle handle, std::uint32_t volume,
                                               nwc::ObjectId object, std::uint32_t &restriction,
                                               std::uint32_t &inUse) override;
    nwc::Completion setObjectVolumeRestriction(nwc::ConnHandle handle, std::uint32_t volume,
                                               nwc::ObjectId object,
                                               std::uint32_t restriction) override;
    nwc::Completion parseServerPath(const nwc::OemString &path, nwc::OemString &server,
                                    nwc::OemString &volume, nwc::OemString &directory,
                                    nwc::ConnHandle &connHandle) override;
    nwc::Completion allocTempNSDirHandle(nwc::ConnHandle handle, nwc::DirHandle base,
                                         const nwc::OemString &path, std::uint8_t nameSpace,
                                         std::uint8_t handleNameSpace,
                                         nwc::DirHandle &dirHandle) override;
    nwc::Completion allocTempDirHandle(nwc::ConnHandle handle, nwc::DirHandle base,
                                       const nwc::OemString &path,
                                       nwc::DirHandle &dirHandle) override;
    nwc::Completion deallocDirHandle(nwc::ConnHandle handle, nwc::DirHandle dirHandle) override;

private:
    nwc::Completion setMounted(const char *call, nwc::ConnHandle handle, const nwc::OemString &name,
                               bool mounted, std::uint32_t &number);
    nwc::Completion allocate(nwc::ConnHandle handle, nwc::DirHandle base,
                             const nwc::OemString &path, server::fs::Match match,
                             std::uint8_t handleNameSpace, nwc::DirHandle &dirHandle);

    State &state_;
    std::atomic<bool> listAvailable_{true};
};

} // namespace lab::client
