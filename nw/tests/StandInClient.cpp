#include "StandInClient.h"

namespace {

using nwc::Completion;

// The owner's function is looked up at the time of the call, not when the facet is built, so a
// test may write or clear scanConnRefs after the library has already taken its reference to this
// facet. Only that scan can be replaced here; opening, closing and querying connections works on
// the lab's handles and references.
class StandInConnections final : public nwc::Connections
{
public:
    StandInConnections(StandInClient &owner, nwc::Connections &lab) : FOwner(owner), FLab(lab) {}

    Completion initialize() override { return nwc::cc::Success; }
    Completion terminate() override { return nwc::cc::Success; }
    Completion openConnByReference(nwc::ConnRef ref, std::uint32_t openState,
                                   std::uint32_t reserved, nwc::ConnHandle &handle) override
    {
        return FLab.openConnByReference(ref, openState, reserved, handle);
    }
    Completion closeConnHandle(nwc::ConnHandle handle) override
    {
        return FLab.closeConnHandle(handle);
    }
    Completion scanConnRefs(std::uint32_t &iterator, nwc::ConnRef &ref) override
    {
        // The test is made on every step, so a scan whose function is cleared halfway goes on in
        // the lab with whatever iterator the written answers left behind.
        if (!FOwner.scanConnRefs)
            return FLab.scanConnRefs(iterator, ref);
        // The iterator is the caller's own variable. A function that leaves it alone makes the
        // library ask the same question again, which is the kind of loop the guard has to end.
        // Capturing by reference is enough, because Counted runs the lambda before this call
        // returns.
        return FOwner.Counted([&] { return FOwner.scanConnRefs(iterator, ref); });
    }
    Completion getPrimaryConnRef(nwc::ConnRef &ref) override { return FLab.getPrimaryConnRef(ref); }
    Completion getConnInfo(nwc::ConnRef ref, std::uint32_t level,
                           nwc::ClientConnInfo &info) override
    {
        return FLab.getConnInfo(ref, level, info);
    }
    Completion getConnHandleInfo(nwc::ConnHandle handle, std::uint32_t level,
                                 nwc::ClientConnInfo &info) override
    {
        return FLab.getConnHandleInfo(handle, level, info);
    }
    Completion getConnInfoItem(nwc::ConnRef ref, nwc::ConnInfoItem item,
                               nwc::ConnInfoValue &value) override
    {
        return FLab.getConnInfoItem(ref, item, value);
    }
    Completion getConnHandleInfoItem(nwc::ConnHandle handle, nwc::ConnInfoItem item,
                                     nwc::ConnInfoValue &value) override
    {
        return FLab.getConnHandleInfoItem(handle, item, value);
    }
    Completion openConnByName(nwc::ConnHandle startHandle, const nwc::OemString &name,
                              std::uint32_t nameFormat, std::uint32_t openState,
                              std::uint32_t transport, nwc::ConnHandle &handle) override
    {
        return FLab.openConnByName(startHandle, name, nameFormat, openState, transport, handle);
    }
    Completion makeConnectionPermanent(nwc::ConnHandle handle) override
    {
        return FLab.makeConnectionPermanent(handle);
    }
    Completion checkConsolePrivileges(nwc::ConnHandle handle) override
    {
        return FLab.checkConsolePrivileges(handle);
    }

private:
    StandInClient &FOwner;
    nwc::Connections &FLab;
};

// Object scans and property reads can be replaced one without the other. The two id and name
// lookups stay with the lab, so an object that exists only in a written scan is not known to
// getObjectId or getObjectName unless the lab has it too.
class StandInBindery final : public nwc::Bindery
{
public:
    StandInBindery(StandInClient &owner, nwc::Bindery &lab) : FOwner(owner), FLab(lab) {}

    Completion getObjectId(nwc::ConnHandle handle, const nwc::OemString &name, std::uint16_t type,
                           nwc::ObjectId &id) override
    {
        return FLab.getObjectId(handle, name, type, id);
    }
    Completion getObjectName(nwc::ConnHandle handle, nwc::ObjectId id, nwc::OemString &name,
                             std::uint16_t &type) override
    {
        return FLab.getObjectName(handle, id, name, type);
    }
    Completion scanObject(nwc::ConnHandle handle, const nwc::OemString &pattern, std::uint16_t type,
                          nwc::ObjectId &lastId, nwc::OemString &name,
                          std::uint16_t &foundType) override
    {
        // A written scan is given neither the connection, the pattern nor the type, so nothing
        // here filters its objects: a test that cares about matching has to hand out only names
        // that fit the request.
        if (!FOwner.scanObject)
            return FLab.scanObject(handle, pattern, type, lastId, name, foundType);
        // The written function has no parameter for the type, so the requested one is echoed back,
        // even if it was a wildcard. It is set before the count is taken and therefore also
        // changes on a call the guard fails; name, by contrast, keeps the caller's value until the
        // function assigns it.
        foundType = type;
        return FOwner.Counted([&] { return FOwner.scanObject(lastId, name); });
    }
    Completion readPropertyValue(nwc::ConnHandle handle, const nwc::OemString &objectName,
                                 std::uint16_t objectType, const nwc::OemString &property,
                                 std::uint8_t segment, QByteArray &value, bool &moreSegments,
                                 std::uint8_t &propertyFlags) override
    {
        // The object type is not handed to a written function, so two objects with the same name
        // but different types get the same answer from it.
        if (!FOwner.readProperty)
            return FLab.readPropertyValue(handle, objectName, objectType, property, segment, value,
                                          moreSegments, propertyFlags);
        // The outputs are reset first so that a function which only fills value describes a
        // property of a single segment. To offer a second one it must set moreSegments itself
        // while answering the first.
        value.clear();
        moreSegments = false;
        propertyFlags = 0x02; // a set property
        // The flags are not passed on, so a written property keeps the value set above. As the
        // guard does not watch this path, a function that sets moreSegments has to stop doing so
        // at some segment by itself.
        return FOwner.readProperty(objectName, property, segment, value, moreSegments);
    }

private:
    StandInClient &FOwner;
    nwc::Bindery &FLab;
};

// Contexts, flags, name handling and authentication stay with the lab even while reads, listings
// or searches are written. The context the library passes to those calls is thus one the lab made,
// and a written answer never gets to see it.
class StandInNds final : public nwc::Nds
{
public:
    StandInNds(StandInClient &owner, nwc::Nds &lab) : FOwner(owner), FLab(lab) {}

    Completion setPreferredTree(const nwc::OemString &tree) override
    {
        return FLab.setPreferredTree(tree);
    }
    Completion getPreferredTree(nwc::OemString &tree) override
    {
        return FLab.getPreferredTree(tree);
    }
    Completion createContextHandle(nwc::NdsContext &context) override
    {
        return FLab.createContextHandle(context);
    }
    Completion freeContext(nwc::NdsContext context) override { return FLab.freeContext(context); }
    Completion getContextFlags(nwc::NdsContext context, std::uint32_t &flags) override
    {
        return FLab.getContextFlags(context, flags);
    }
    Completion setContextFlags(nwc::NdsContext context, std::uint32_t flags) override
    {
        return FLab.setContextFlags(context, flags);
    }
    Completion getNameContext(nwc::NdsContext context, nwc::OemString &nameContext) override
    {
        return FLab.getNameContext(context, nameContext);
    }
    Completion setNameContext(nwc::NdsContext context, const nwc::OemString &nameContext) override
    {
        return FLab.setNameContext(context, nameContext);
    }
    int isWorkstationAuthenticated() override { return FLab.isWorkstationAuthenticated(); }
    Completion authenticateConnection(nwc::ConnHandle handle) override
    {
        return FLab.authenticateConnection(handle);
    }
    Completion mapIdToName(nwc::NdsContext context, nwc::ConnHandle handle, nwc::ObjectId id,
                           nwc::OemString &name) override
    {
        return FLab.mapIdToName(context, handle, id, name);
    }
    Completion mapNameToId(nwc::NdsContext context, nwc::ConnHandle handle,
                           const nwc::OemString &name, nwc::ObjectId &id) override
    {
        // Without a context or a connection the written function knows just the name as the
        // library passed it, so it must recognise whatever spelling the caller uses, abbreviated
        // or full.
        if (!FOwner.mapNameToId)
            return FLab.mapNameToId(context, handle, name, id);
        return FOwner.mapNameToId(name, id);
    }
    Completion abbreviateName(nwc::NdsContext context, const nwc::OemString &name,
                              nwc::OemString &abbreviated) override
    {
        return FLab.abbreviateName(context, name, abbreviated);
    }
    Completion readObjectInfo(nwc::NdsContext context, const nwc::OemString &name,
                              nwc::OemString &distinguishedName, nwc::NdsObjectInfo &info) override
    {
        return FLab.readObjectInfo(context, name, distinguishedName, info);
    }
    Completion read(nwc::NdsContext context, const nwc::OemString &objectName,
                    std::uint32_t infoType, bool allAttributes,
                    const QList<nwc::OemString> &attributeNames, std::uint32_t bufferSize,
                    std::int32_t &iterationHandle, QList<nwc::NdsAttribute> &result) override
    {
        // The attribute names, the info type and the buffer size are dropped for a written read.
        // The function decides alone how much one page holds and whether it matches what was asked
        // for.
        if (!FOwner.read)
            return FLab.read(context, objectName, infoType, allAttributes, attributeNames,
                             bufferSize, iterationHandle, result);
        // Clearing comes before counting, so a call failed by the guard leaves an empty result and
        // not the attributes of the previous page. The iteration handle is not reset: the function
        // sees what the caller passed in, normally the value its own last answer left there.
        result.clear();
        return FOwner.Counted([&] { return FOwner.read(iterationHandle, result); });
    }
    Completion closeIteration(nwc::NdsContext context, std::int32_t iterationHandle) override
    {
        // A handle does not tell which call made it, so one written function of the three is
        // enough to divert all closes. With list written and read left to the lab, closing handle
        // 7 of either kind appends 7 here and the lab is not asked.
        if (!FOwner.read && !FOwner.list && !FOwner.search)
            return FLab.closeIteration(context, iterationHandle);
        // Handles are kept in the order of closing and without removing duplicates, so a handle
        // closed twice shows up twice and a test can check for exactly one close per iteration.
        FOwner.closedIterations.append(iterationHandle);
        return nwc::cc::Success;
    }
    Completion list(nwc::NdsContext context, const nwc::OemString &objectName, bool containersOnly,
                    std::uint32_t bufferSize, std::int32_t &iterationHandle,
                    QList<nwc::NdsListedObject> &result) override
    {
        // Only the buffer size, the context and the info the lab would need are left out. The
        // function does get objectName and containersOnly, so one function can answer for a whole
        // tree by branching on the container it is asked about.
        if (!FOwner.list)
            return FLab.list(context, objectName, containersOnly, bufferSize, iterationHandle,
                             result);
        result.clear();
        // A walk that lists several containers spends one count per page of each, all from the
        // same budget. Three containers of two pages take six answers, so a guard of 5 would fail
        // the last page.
        return FOwner.Counted(
            [&] { return FOwner.list(objectName, containersOnly, iterationHandle, result); });
    }
    Completion search(nwc::NdsContext context, const nwc::OemString &baseObjectName,
                      std::uint32_t scope, bool searchAliases,
                      const QList<nwc::NdsFilterToken> &filter, std::uint32_t bufferSize,
                      std::int32_t &iterationHandle, QList<nwc::NdsListedObject> &result) override
    {
        // The filter tokens reach the written function, but no code here evaluates them: it
        // returns the objects it wants to count as matches. The searchAliases choice is not passed
        // on, so the function cannot tell the two settings apart.
        if (!FOwner.search)
            return FLab.search(context, baseObjectName, scope, searchAliases, filter, bufferSize,
                               iterationHandle, result);
        result.clear();
        return FOwner.Counted(
            [&] { return FOwner.search(baseObjectName, scope, filter, iterationHandle, result); });
    }

private:
    StandInClient &FOwner;
    nwc::Nds &FLab;
};

// Just the entry scan and the trustee scan can be written. Calls that change something, such as
// deleteNSEntry, addTrustee or renameFile, go to the lab even when the entries came from a written
// scan, so the paths they name have to exist there if they are to succeed.
class StandInEntries final : public nwc::Entries
{
public:
    StandInEntries(StandInClient &owner, nwc::Entries &lab) : FOwner(owner), FLab(lab) {}

    Completion getNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                              const nwc::OemString &path, std::uint8_t srcNameSpace,
                              std::uint8_t dstNameSpace, std::uint16_t searchAttributes,
                              std::uint32_t infoMask, nwc::EntryInfo &info) override
    {
        return FLab.getNSEntryInfo(handle, dirHandle, path, srcNameSpace, dstNameSpace,
                                   searchAttributes, infoMask, info);
    }
    Completion getNSPath(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                         const nwc::OemString &path, nwc::PathKind kind, std::uint8_t srcNameSpace,
                         std::uint8_t dstNameSpace, std::uint32_t capacity,
                         nwc::OemString &result) override
    {
        return FLab.getNSPath(handle, dirHandle, path, kind, srcNameSpace, dstNameSpace, capacity,
                              result);
    }
    Completion getNameInNameSpace(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                  const nwc::OemString &path, std::uint8_t srcNameSpace,
                                  std::uint8_t dstNameSpace, std::uint32_t capacity,
                                  nwc::OemString &name) override
    {
        return FLab.getNameInNameSpace(handle, dirHandle, path, srcNameSpace, dstNameSpace,
                                       capacity, name);
    }
    Completion scanNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                               std::uint8_t nameSpace, std::uint16_t searchAttributes,
                               nwc::SearchSequence &sequence, const nwc::OemString &pattern,
                               std::uint32_t infoMask, nwc::EntryInfo &info) override
    {
        // Name space, attributes, pattern and mask are not applied to written entries. The
        // function sees the search sequence and nothing else to tell it where the scan stands.
        if (!FOwner.scanEntries)
            return FLab.scanNSEntryInfo(handle, dirHandle, nameSpace, searchAttributes, sequence,
                                        pattern, infoMask, info);
        // The caller may reuse one EntryInfo for the whole scan. Starting from an empty value
        // keeps fields the function does not fill from carrying over from the entry before.
        info = {};
        return FOwner.Counted([&] { return FOwner.scanEntries(sequence, info); });
    }
    Completion modifyDosInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                             const nwc::OemString &path, std::uint8_t nameSpace,
                             std::uint16_t searchAttributes, std::uint32_t modifyMask,
                             const nwc::ModifyDosInfo &info) override
    {
        return FLab.modifyDosInfo(handle, dirHandle, path, nameSpace, searchAttributes, modifyMask,
                                  info);
    }
    Completion getEffectiveRights(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                  const nwc::OemString &path, std::uint16_t &rights) override
    {
        return FLab.getEffectiveRights(handle, dirHandle, path, rights);
    }
    Completion scanTrustees(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                            const nwc::OemString &path, std::uint32_t &iteration,
                            nwc::TrusteeBatch &batch) override
    {
        // The path is not passed on, so a written scan gives the same trustees for each entry it
        // is asked about, unless the function keeps track of its calls itself.
        if (!FOwner.scanTrustees)
            return FLab.scanTrustees(handle, dirHandle, path, iteration, batch);
        // The batch is emptied even if the guard then fails the call, so trustees of an earlier
        // batch cannot be taken for part of this one. The iteration value stays as the caller
        // passed it until the function changes it.
        batch = {};
        return FOwner.Counted([&] { return FOwner.scanTrustees(iteration, batch); });
    }
    Completion addTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                          const nwc::OemString &path, nwc::ObjectId object,
                          std::uint16_t rights) override
    {
        return FLab.addTrustee(handle, dirHandle, path, object, rights);
    }
    Completion deleteTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                             const nwc::OemString &path, nwc::ObjectId object) override
    {
        return FLab.deleteTrustee(handle, dirHandle, path, object);
    }
    Completion createDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                               const nwc::OemString &path, std::uint8_t rightsMask) override
    {
        return FLab.createDirectory(handle, dirHandle, path, rightsMask);
    }
    Completion getDirSpaceLimits(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                 QList<nwc::SpaceLimit> &limits) override
    {
        return FLab.getDirSpaceLimits(handle, dirHandle, limits);
    }
    Completion deleteNSEntry(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                             const nwc::OemString &path, std::uint8_t nameSpace,
                             std::uint16_t searchAttributes) override
    {
        return FLab.deleteNSEntry(handle, dirHandle, path, nameSpace, searchAttributes);
    }
    Completion removeDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                               const nwc::OemString &path) override
    {
        return FLab.removeDirectory(handle, dirHandle, path);
    }
    Completion renameFile(nwc::ConnHandle handle, nwc::DirHandle fromDir,
                          const nwc::OemString &from, std::uint8_t searchAttributes,
                          nwc::DirHandle toDir, const nwc::OemString &to) override
    {
        return FLab.renameFile(handle, fromDir, from, searchAttributes, toDir, to);
    }
    Completion renameDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                               const nwc::OemString &path, const nwc::OemString &newName) override
    {
        return FLab.renameDirectory(handle, dirHandle, path, newName);
    }
    Completion scanDeletedFiles(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                std::uint32_t &iteration, std::uint32_t &volume,
                                std::uint32_t &dirBase, QByteArray &record) override
    {
        return FLab.scanDeletedFiles(handle, dirHandle, iteration, volume, dirBase, record);
    }
    Completion purgeDeletedFile(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                std::uint32_t sequence, std::uint32_t volume, std::uint32_t dirBase,
                                const nwc::OemString &name) override
    {
        return FLab.purgeDeletedFile(handle, dirHandle, sequence, volume, dirBase, name);
    }
    Completion recoverDeletedFile(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                  std::uint32_t sequence, std::uint32_t volume,
                                  std::uint32_t dirBase, const nwc::OemString &name,
                                  const nwc::OemString &newName) override
    {
        return FLab.recoverDeletedFile(handle, dirHandle, sequence, volume, dirBase, name, newName);
    }

private:
    StandInClient &FOwner;
    nwc::Entries &FLab;
};

// Module pages, module details, SET scans and SET setters are each switched on their own, so a
// test may list modules of its own while moduleInfo still asks the lab. Loading, unloading, login,
// clock and shutdown calls have no written form and act on the lab.
class StandInServerManagement final : public nwc::ServerManagement
{
public:
    StandInServerManagement(StandInClient &owner, nwc::ServerManagement &lab)
        : FOwner(owner), FLab(lab)
    {
    }

    Completion getLoadedModuleList(nwc::ConnHandle handle, std::uint32_t startNumber,
                                   nwc::LoadedModulePage &page) override
    {
        // startNumber is passed by value, so the function cannot move it. What it puts in the page
        // and the code it returns are all the caller has to work out the next start, and a page
        // that leads back to the same start brings an endless loop.
        if (!FOwner.loadedModuleList)
            return FLab.getLoadedModuleList(handle, startNumber, page);
        page = {};
        return FOwner.Counted([&] { return FOwner.loadedModuleList(startNumber, page); });
    }
    Completion getModuleInfo(nwc::ConnHandle handle, std::uint32_t moduleNumber,
                             nwc::ModuleInfo &info) override
    {
        // The module number comes from the caller, usually out of a page it has read. When only
        // loadedModuleList is written, the lab is asked here for numbers the test made up.
        if (!FOwner.moduleInfo)
            return FLab.getModuleInfo(handle, moduleNumber, info);
        info = {};
        return FOwner.moduleInfo(moduleNumber, info);
    }
    Completion loadModule(nwc::ConnHandle handle, const nwc::OemString &commandLine) override
    {
        return FLab.loadModule(handle, commandLine);
    }
    Completion unloadModule(nwc::ConnHandle handle, const nwc::OemString &name) override
    {
        return FLab.unloadModule(handle, name);
    }
    Completion runNcfFile(nwc::ConnHandle handle, const nwc::OemString &fileName) override
    {
        return FLab.runNcfFile(handle, fileName);
    }
    Completion getServerDateTime(nwc::ConnHandle handle, nwc::ServerDateTime &value) override
    {
        return FLab.getServerDateTime(handle, value);
    }
    Completion setServerDateTime(nwc::ConnHandle handle, const nwc::ServerDateTime &value) override
    {
        return FLab.setServerDateTime(handle, value);
    }
    Completion getLoginStatus(nwc::ConnHandle handle, bool &enabled) override
    {
        return FLab.getLoginStatus(handle, enabled);
    }
    Completion disableLogin(nwc::ConnHandle handle) override { return FLab.disableLogin(handle); }
    Completion enableLogin(nwc::ConnHandle handle) override { return FLab.enableLogin(handle); }
    Completion getTtsStatus(nwc::ConnHandle handle, bool &enabled) override
    {
        return FLab.getTtsStatus(handle, enabled);
    }
    Completion disableTts(nwc::ConnHandle handle) override { return FLab.disableTts(handle); }
    Completion enableTts(nwc::ConnHandle handle) override { return FLab.enableTts(handle); }
    Completion downServer(nwc::ConnHandle handle, bool force) override
    {
        return FLab.downServer(handle, force);
    }
    Completion getModuleResourceTags(nwc::ConnHandle handle, std::uint32_t moduleNumber,
                                     std::uint32_t startNumber, nwc::ResourceTagPage &page) override
    {
        return FLab.getModuleResourceTags(handle, moduleNumber, startNumber, page);
    }
    Completion scanSetCategories(nwc::ConnHandle handle, std::uint32_t sequence,
                                 nwc::SetCategoryInfo &info) override
    {
        // The sequence is the caller's and goes in by value, so the function cannot steer the scan
        // through it; it can only fill info or return a code. Categories and parameters draw on
        // the same count, so a guard has to leave room for both scans.
        if (!FOwner.setCategories)
            return FLab.scanSetCategories(handle, sequence, info);
        info = {};
        return FOwner.Counted([&] { return FOwner.setCategories(sequence, info); });
    }
    Completion scanSetParameters(nwc::ConnHandle handle, std::uint32_t sequence,
                                 nwc::SetParameterInfo &info) override
    {
        if (!FOwner.setParameters)
            return FLab.scanSetParameters(handle, sequence, info);
        info = {};
        return FOwner.Counted([&] { return FOwner.setParameters(sequence, info); });
    }
    Completion setSetValueInteger(nwc::ConnHandle handle, const nwc::OemString &name,
                                  std::uint32_t value) override
    {
        // The written setter replaces the call: the lab's parameter keeps its value, and a later
        // scan shows the change only if a written setParameters reports it. Strings have a switch
        // of their own, so writing this one leaves setSetValueString with the lab.
        if (!FOwner.setInteger)
            return FLab.setSetValueInteger(handle, name, value);
        return FOwner.setInteger(name, value);
    }
    Completion setSetValueString(nwc::ConnHandle handle, const nwc::OemString &name,
                                 const nwc::OemString &value) override
    {
        if (!FOwner.setString)
            return FLab.setSetValueString(handle, name, value);
        return FOwner.setString(name, value);
    }

private:
    StandInClient &FOwner;
    nwc::ServerManagement &FLab;
};

} // namespace

struct StandInClient::Facets
{
    Facets(StandInClient &owner, nwc::Client &lab)
        : Connections(owner, lab.connections()), Bindery(owner, lab.bindery()),
          Nds(owner, lab.nds()), Entries(owner, lab.entries()),
          ServerManagement(owner, lab.serverManagement())
    {
    }
    StandInConnections Connections;
    StandInBindery Bindery;
    StandInNds Nds;
    StandInEntries Entries;
    StandInServerManagement ServerManagement;
};

StandInClient::StandInClient(nwc::Client &lab, int guard)
    : FLab(lab), FGuard(guard), FFacets(std::make_unique<Facets>(*this, lab))
{
}

// Defaulted here and not in the class, because the unique_ptr can only delete Facets where that
// type is complete.
StandInClient::~StandInClient() = default;

nwc::Completion StandInClient::Counted(const std::function<nwc::Completion()> &answer)
{
    // On the guard's branch answer is not run at all, so the iteration value and any state inside
    // the test's function stay as the last real answer left them.
    return ++FAnswered > FGuard ? GuardCode : answer();
}

nwc::Connections &StandInClient::connections()
{
    return FFacets->Connections;
}

nwc::Bindery &StandInClient::bindery()
{
    return FFacets->Bindery;
}

nwc::Nds &StandInClient::nds()
{
    return FFacets->Nds;
}

// Taken from the lab afresh on each call, unlike the facets wrapped in Facets, whose lab side is
// fixed at construction.
nwc::NcpExtensions &StandInClient::ncpExtensions()
{
    return FLab.ncpExtensions();
}

nwc::Volumes &StandInClient::volumes()
{
    return FLab.volumes();
}

nwc::Entries &StandInClient::entries()
{
    return FFacets->Entries;
}

nwc::WorkstationFiles &StandInClient::workstationFiles()
{
    return FLab.workstationFiles();
}

nwc::ServerManagement &StandInClient::serverManagement()
{
    return FFacets->ServerManagement;
}

nwc::ServerConnections &StandInClient::serverConnections()
{
    // The pointer is read when the facet is fetched. A reference taken earlier goes on using the
    // facet it was given, so the test should set the pointer before the library asks. It is not
    // owned here: the test keeps the object alive.
    if (serverConnectionsFacet != nullptr)
        return *serverConnectionsFacet;
    return FLab.serverConnections();
}

nwc::ServerStatistics &StandInClient::serverStatistics()
{
    // Switched apart from serverConnectionsFacet, so a test can replace the statistics and still
    // use the lab's connections, or the other way round.
    if (serverStatisticsFacet != nullptr)
        return *serverStatisticsFacet;
    return FLab.serverStatistics();
}

// Passed on as the pointer it is, null included, so the caller has to check it just as it would
// with the lab's client.
nwc::LoginUi *StandInClient::loginUi()
{
    return FLab.loginUi();
}
