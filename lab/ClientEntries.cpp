/*
 * Defines the entry and trustee calls of the facet, each of which returns RequesterFailure at
 * once. No handle is resolved, no transaction is opened and no output argument is written. Since
 * State::run isn't entered, these calls are neither counted nor open to injected faults.
 */
#include "lab/ClientEntries.h"

namespace lab::client {

nwc::Completion EntriesFacet::getNSEntryInfo(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint8_t, std::uint8_t, std::uint16_t, std::uint32_t, nwc::EntryInfo &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::getNSPath(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, nwc::PathKind, std::uint8_t, std::uint8_t, std::uint32_t, nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::getNameInNameSpace(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint8_t, std::uint8_t, std::uint32_t, nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::scanNSEntryInfo(nwc::ConnHandle, nwc::DirHandle, std::uint8_t, std::uint16_t, nwc::SearchSequence &, const nwc::OemString &, std::uint32_t, nwc::EntryInfo &)
{
    // The search sequence isn't advanced, and a caller looping until a nonzero code stops at the
    // first call.
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::modifyDosInfo(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint8_t, std::uint16_t, std::uint32_t, const nwc::ModifyDosInfo &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::getEffectiveRights(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint16_t &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::scanTrustees(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint32_t &, nwc::TrusteeBatch &)
{
    // Neither the iteration value nor the batch is touched, so a caller must look at the code
    // before reading the batch.
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::addTrustee(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, nwc::ObjectId, std::uint16_t)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::deleteTrustee(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, nwc::ObjectId)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::createDirectory(nwc::ConnHandle, nwc::DirHandle, const nwc::OemString &, std::uint8_t)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion EntriesFacet::getDirSpaceLimits(nwc::ConnHandle, nwc::DirHandle, QList<nwc::SpaceLimit> &)
{
    // The list isn't cleared either; entries the caller left in it are still there afterwards.
    return nwc::cc::RequesterFailure;
}

} // namespace lab::client
