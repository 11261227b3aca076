#pragma once
// A client whose answers to the library's scans a test writes itself, every other call going
// to a lab world's client: a server that hands back the same iteration handle, page or object
// again, or that never stops answering. The written answers are counted; past the guard the
// stand-in fails them with GuardCode, so that a loop that would not end by itself ends there
// and the test sees how far it went. Main thread only, like a test body.

#include "nwclient/Client.h"

#include <functional>
#include <memory>

class StandInClient final : public nwc::Client
{
public:
    // The stand-in's own end of a loop that did not end; no scan of the library ends on it
    // quietly.
    static constexpr nwc::Completion GuardCode = nwc::cc::RequesterFailure;

    // Written answers past the guard's number fail with GuardCode. The client interface stays
    // started by the lab's own scope: starting and ending it here does nothing.
    StandInClient(nwc::Client &lab, int guard);
    ~StandInClient() override;

    // The calls a test may answer; an empty function leaves the call to the lab.
    std::function<nwc::Completion(std::int32_t &iteration, QList<nwc::NdsAttribute> &result)> read;
    std::function<nwc::Completion(std::uint32_t start, nwc::LoadedModulePage &page)>
        loadedModuleList;
    // Not counted: it is asked once per module, not once per page.
    std::function<nwc::Completion(std::uint32_t number, nwc::ModuleInfo &info)> moduleInfo;
    // SET scans; the setters are not counted: each is one call.
    std::function<nwc::Completion(std::uint32_t sequence, nwc::SetCategoryInfo &info)>
        setCategories;
    std::function<nwc::Completion(std::uint32_t sequence, nwc::SetParameterInfo &info)>
        setParameters;
    std::function<nwc::Completion(const nwc::OemString &name, std::uint32_t value)> setInteger;
    std::function<nwc::Completion(const nwc::OemString &name, const nwc::OemString &value)>
        setString;
    // NDS listings and searches; while either is written, closeIteration of any iteration is
    // recorded in closedIterations rather than passed on.
    std::function<nwc::Completion(const nwc::OemString &objectName, bool containersOnly,
                                  std::int32_t &iteration, QList<nwc::NdsListedObject> &result)>
        list;
    std::function<nwc::Completion(const nwc::OemString &baseObjectName, std::uint32_t scope,
                                  const QList<nwc::NdsFilterToken> &filter, std::int32_t &iteration,
                                  QList<nwc::NdsListedObject> &result)>
        search;
    std::function<nwc::Completion(nwc::ObjectId &lastId, nwc::OemString &name)> scanObject;
    std::function<nwc::Completion(std::uint32_t &iteration, nwc::TrusteeBatch &batch)> scanTrustees;
    std::function<nwc::Completion(nwc::SearchSequence &sequence, nwc::EntryInfo &info)> scanEntries;
    std::function<nwc::Completion(std::uint32_t &iterator, nwc::ConnRef &ref)> scanConnRefs;
    // Not counted: lookups of one name and reads of one property segment.
    std::function<nwc::Completion(const nwc::OemString &name, nwc::ObjectId &id)> mapNameToId;
    std::function<nwc::Completion(const nwc::OemString &objectName, const nwc::OemString &property,
                                  std::uint8_t segment, QByteArray &value, bool &moreSegments)>
        readProperty;
    // The server connections facet a test writes (TableServerConnections.h, say); none: the
    // lab's.
    nwc::ServerConnections *serverConnectionsFacet = nullptr;
    // The same for the server statistics facet.
    nwc::ServerStatistics *serverStatisticsFacet = nullptr;

    // Counted calls so far, those the guard failed included.
    int answered() const { return FAnswered; }
    // The iteration handles the library gave back (closeIteration of a written read, list or
    // search).
    QList<std::int32_t> closedIterations;

    nwc::Connections &connections() override;
    nwc::Bindery &bindery() override;
    nwc::Nds &nds() override;
    nwc::NcpExtensions &ncpExtensions() override;
    nwc::Volumes &volumes() override;
    nwc::Entries &entries() override;
    nwc::WorkstationFiles &workstationFiles() override;
    nwc::ServerManagement &serverManagement() override;
    nwc::ServerConnections &serverConnections() override;
    nwc::ServerStatistics &serverStatistics() override;
    nwc::LoginUi *loginUi() override;

    // The answer of a counted call: GuardCode past the guard, else what answer says.
    nwc::Completion Counted(const std::function<nwc::Completion()> &answer);

private:
    struct Facets;
    nwc::Client &FLab;
    int FGuard;
    int FAnswered = 0;
    std::unique_ptr<Facets> FFacets;
};
