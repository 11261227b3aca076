/*
 * Declares the bindery facet, which implements the nwclient interface on top of the client state
 * and keeps nothing of its own between calls.
 */
#pragma once
// The lab's Bindery facet. Any thread may call any member.

#include "lab/client/ClientState.h"

#include <nwclient/Bindery.h>

namespace lab::client {

class BinderyFacet final : public nwc::Bindery
{
public:
    // Keeps a reference, so the State must outlive the facet.
    explicit BinderyFacet(State &state) : state_(state) {}

    nwc::Completion getObjectId(nwc::ConnHandle handle, const nwc::OemString &name,
                                std::uint16_t type, nwc::ObjectId &id) override;
    nwc::Completion getObjectName(nwc::ConnHandle handle, nwc::ObjectId id, nwc::OemString &name,
                                  std::uint16_t &type) override;
    // lastId goes in as the scan's position and comes out as the id found; 0xFFFFFFFF starts a
    // scan.
    nwc::Completion scanObject(nwc::ConnHandle handle, const nwc::OemString &pattern,
                               std::uint16_t type, nwc::ObjectId &lastId, nwc::OemString &name,
                               std::uint16_t &foundType) override;
    // Segments are numbered from 1; ask for the next one while moreSegments comes back true.
    nwc::Completion readPropertyValue(nwc::ConnHandle handle, const nwc::OemString &objectName,
                                      std::uint16_t objectType, const nwc::OemString &property,
                                      std::uint8_t segment, QByteArray &value, bool &moreSegments,
                                      std::uint8_t &propertyFlags) override;

private:
    State &state_;
};

} // namespace lab::client
