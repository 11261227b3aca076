#pragma once
// The lab's NDS facet: contexts, names, reads (ClientNds.cpp), listing and search
// (ClientNdsListing.cpp). Any thread may call any member; a context handle is used by one
// thread at a time.

#include "lab/client/ClientState.h"
#include "lab/server/DirectorySearch.h"

#include <nwclient/Nds.h>

namespace lab::client {

// A context as it stands in the lab at this moment.
struct BoundContext
{
    std::int64_t tree = 0;
    server::directory::Key base = 0;
    server::directory::NameStyle style;
};

// The context's tree and name context in the lab; nullopt when either is gone.
std::optional<BoundContext> bindContext(db::Database &db, const Context &c);
// An object's name by the context's name rules; nullopt when it names nothing.
std::optional<server::directory::Key> resolveName(db::Database &db, const BoundContext &b,
                                                  const QString &name);

// What readObjectInfo, list and search answer of an object.
nwc::NdsObjectInfo objectInfo(const server::directory::Listed &l);

class NdsFacet final : public nwc::Nds
{
public:
    explicit NdsFacet(State &state) : state_(state) {}

    nwc::Completion setPreferredTree(const nwc::OemString &tree) override;
    nwc::Completion getPreferredTree(nwc::OemString &tree) override;
    nwc::Completion createContextHandle(nwc::NdsContext &context) override;
    nwc::Completion freeContext(nwc::NdsContext context) override;
    nwc::Completion getContextFlags(nwc::NdsContext context, std::uint32_t &flags) override;
    nwc::Completion setContextFlags(nwc::NdsContext context, std::uint32_t flags) override;
    nwc::Completion getNameContext(nwc::NdsContext context, nwc::OemString &nameContext) override;
    nwc::Completion setNameContext(nwc::NdsContext context,
                                   const nwc::OemString &nameContext) override;
    int isWorkstationAuthenticated() override;
    nwc::Completion authenticateConnection(nwc::ConnHandle handle) override;
    nwc::Completion mapIdToName(nwc::NdsContext context, nwc::ConnHandle handle, nwc::ObjectId id,
                                nwc::OemString &name) override;
    nwc::Completion mapNameToId(nwc::NdsContext context, nwc::ConnHandle handle,
                                const nwc::OemString &name, nwc::ObjectId &id) override;
    nwc::Completion abbreviateName(nwc::NdsContext context, const nwc::OemString &name,
                                   nwc::OemString &abbreviated) override;
    nwc::Completion readObjectInfo(nwc::NdsContext context, const nwc::OemString &name,
                                   nwc::OemString &distinguishedName,
                                   nwc::NdsObjectInfo &info) override;
    nwc::Completion read(nwc::NdsContext context, const nwc::OemString &objectName,
                         std::uint32_t infoType, bool allAttributes,
                         const QList<nwc::OemString> &attributeNames, std::uint32_t bufferSize,
                         std::int32_t &iterationHandle, QList<nwc::NdsAttribute> &result) override;
    nwc::Completion closeIteration(nwc::NdsContext context, std::int32_t iterationHandle) override;
    nwc::Completion list(nwc::NdsContext context, const nwc::OemString &objectName,
                         bool containersOnly, std::uint32_t bufferSize,
                         std::int32_t &iterationHandle,
                         QList<nwc::NdsListedObject> &result) override;
    nwc::Completion search(nwc::NdsContext context, const nwc::OemString &baseObjectName,
                           std::uint32_t scope, bool searchAliases,
                           const QList<nwc::NdsFilterToken> &filter, std::uint32_t bufferSize,
                           std::int32_t &iterationHandle,
                           QList<nwc::NdsListedObject> &result) override;

private:
    nwc::Completion beginRead(nwc::NdsContext context, const Context &c,
                              const nwc::OemString &objectName, bool namesOnly, bool allAttributes,
                              const QList<nwc::OemString> &attributeNames, Iteration &iteration);
    nwc::Completion serve(Iteration &iteration, std::uint32_t bufferSize, bool &finished,
                          QList<nwc::NdsAttribute> &result);
    // The paging that list and search share: begin takes the whole result into a new
    // iteration at the first call; a later call carries on the iteration of its kind.
    using BeginListing = std::function<nwc::Completion(const Context &, Iteration &)>;
    nwc::Completion listing(const char *call, Iteration::Kind kind, nwc::NdsContext context,
                            std::uint32_t bufferSize, std::int32_t &iterationHandle,
                            QList<nwc::NdsListedObject> &result, const BeginListing &begin);

    State &state_;
};

} // namespace lab::client
