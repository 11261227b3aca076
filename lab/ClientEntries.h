/*
 * Declares the implementation of the nwc::Entries interface that belongs to one client program's
 * State. Callers work through the interface, name an entry by connection handle, directory handle
 * and path, and get a completion code back. Results travel through reference arguments, so the
 * code has to be checked before they are read. The object has no data of its own beyond a
 * reference to the shared State.
 */
#pragma once
// The lab's Entries facet: entries of the lab's volumes, their metadata and trustees.
// Any thread may call any member.

#include "lab/ClientState.h"

#include <nwclient/Entries.h>

namespace lab::client {

class EntriesFacet final : public nwc::Entries
{
public:
    // Keeps a reference, not a copy, so the State must outlive the facet. Being explicit, it
    // prevents a State from silently turning into a facet.
    explicit EntriesFacet(State &state) : state_(state) {}

    nwc::Completion getNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, std::uint8_t srcNameSpace, std::uint8_t dstNameSpace, std::uint16_t searchAttributes, std::uint32_t infoMask, nwc::EntryInfo &info) override;
    nwc::Completion getNSPath(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, nwc::PathKind kind, std::uint8_t srcNameSpace, std::uint8_t dstNameSpace, std::uint32_t capacity, nwc::OemString &result) override;
    nwc::Completion getNameInNameSpace(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, std::uint8_t srcNameSpace, std::uint8_t dstNameSpace, std::uint32_t capacity, nwc::OemString &name) override;
    // The sequence is passed by reference because it carries the scan's position from one call to
    // the next; info is the result for a single entry.
    nwc::Completion scanNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle, std::uint8_t nameSpace, std::uint16_t searchAttributes, nwc::SearchSequence &sequence, const nwc::OemString &pattern, std::uint32_t infoMask, nwc::EntryInfo &info) override;
    nwc::Completion modifyDosInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, std::uint8_t nameSpace, std::uint16_t searchAttributes, std::uint32_t modifyMask, const nwc::ModifyDosInfo &info) override;
    nwc::Completion getEffectiveRights(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, std::uint16_t &rights) override;
    nwc::Completion scanTrustees(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, std::uint32_t &iteration, nwc::TrusteeBatch &batch) override;
    nwc::Completion addTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, nwc::ObjectId object, std::uint16_t rights) override;
    nwc::Completion deleteTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, nwc::ObjectId object) override;
    nwc::Completion createDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle, const nwc::OemString &path, std::uint8_t rightsMask) override;
    nwc::Completion getDirSpaceLimits(nwc::ConnHandle handle, nwc::DirHandle dirHandle, QList<nwc::SpaceLimit> &limits) override;

private:
    // The same State can serve several facets, which is how a handle opened through one is known
    // to another.
    State &state_;
};

} // namespace lab::client
