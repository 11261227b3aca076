/*
 * Answers client calls from a Script, so that input bytes decide both the completion codes and the
 * contents of the replies. Extensions, server management, bindery and NDS are scripted here, while
 * the remaining interfaces are passed on to a LabClient. The four scripted ones share one Script
 * and consume it in the order the calls are made, whichever interface they go through. A few calls
 * that set a caller up, such as creating an NDS context, answer success without touching the
 * script. InstalledScriptedClient makes the one instance a process uses, and SetScript must give
 * it a script before scripted calls can succeed.
 */
#include "ScriptedClient.h"

#include "nw/NwClient.h"
#include "platform/MessageBox.h"

namespace fuzz {
namespace {

using nwc::Completion;
namespace cc = nwc::cc;

// Whether the script answers the next call with success; consumes the code byte.
bool Succeeds(Script *S)
{
    // Only a zero byte means success: with bytes 00 05 left, a call that reads nothing more
    // succeeds and the next one fails. A null or spent script fails without a read, so a caller
    // that repeats a call until it fails comes to an end.
    return S && !S->Empty() && S->U8() == 0;
}

class ScriptedExtensions final : public nwc::NcpExtensions
{
public:
    Script *S = nullptr;

    // Succeeds without consulting the script, so no input bytes are spent on the lookup and
    // callers get as far as request().
    Completion getExtensionInfoByName(nwc::ConnHandle, const nwc::OemString &,
                                      nwc::NcpExtensionInfo &info) override
    {
        info = {};
        info.id = 1;
        return cc::Success;
    }
    Completion request(nwc::ConnHandle, std::uint32_t, const QByteArray &, std::uint16_t capacity,
                       QByteArray &reply) override
    {
        reply.clear();
        if (!Succeeds(S))
            return cc::NoMoreOrHardware;
        // The chunk is taken from the script first and cut afterwards, so the reply keeps to the
        // caller's capacity while the amount of script used does not depend on it.
        reply = S->Chunk16().left(capacity);
        return cc::Success;
    }
};

class ScriptedServerManagement final : public nwc::ServerManagement
{
public:
    // Null until SetScript is called; Succeeds() treats that as a failing call.
    Script *S = nullptr;

    Completion getLoadedModuleList(nwc::ConnHandle, std::uint32_t,
                                   nwc::LoadedModulePage &page) override
    {
        // Outputs are reset before the code byte is read, so a failed call leaves nothing of an
        // earlier page behind.
        page = {};
        if (!Succeeds(S))
            return cc::InvalidParameter;
        // The total is drawn apart from the numbers listed below, so the two may disagree and a
        // caller meets totals that are too large or too small.
        page.totalModules = S->U32();
        // The + 1 makes a full page reachable: the remainder runs from 0 to MaxModulesPerPage
        // inclusive. The loop also stops when the script runs out, so the page may hold fewer than
        // count.
        const int count = S->U16() % (nwc::MaxModulesPerPage + 1);
        for (int i = 0; i < count && !S->Empty(); ++i)
            page.moduleNumbers.append(S->U32());
        return cc::Success;
    }
    Completion getModuleInfo(nwc::ConnHandle, std::uint32_t, nwc::ModuleInfo &info) override
    {
        info = {};
        if (!Succeeds(S))
            return cc::NoSuchObject;
        info.fileName = S->Chunk8();
        info.name = S->Chunk8();
        info.copyright = S->Chunk8();
        // The order of this list settles which script bytes reach which field; changing it changes
        // what existing inputs mean. Values are not limited, so a month may be any 32-bit number.
        for (std::uint32_t *field :
             {&info.number, &info.flags, &info.type, &info.parent, &info.majorVersion,
              &info.minorVersion, &info.revision, &info.year, &info.month, &info.day})
            *field = S->U32();
        return cc::Success;
    }
    Completion loadModule(nwc::ConnHandle, const nwc::OemString &) override { return Code(); }
    Completion unloadModule(nwc::ConnHandle, const nwc::OemString &) override { return Code(); }
    Completion runNcfFile(nwc::ConnHandle, const nwc::OemString &) override { return Code(); }
    Completion getServerDateTime(nwc::ConnHandle, nwc::ServerDateTime &value) override
    {
        value = {};
        if (!Succeeds(S))
            return cc::InvalidConnection;
        // Each field takes any value from 0 to 255, so impossible dates and times reach the caller
        // too.
        for (std::uint8_t *field : {&value.year, &value.month, &value.day, &value.hour,
                                    &value.minute, &value.second, &value.dayOfWeek})
            *field = S->U8();
        return cc::Success;
    }
    Completion setServerDateTime(nwc::ConnHandle, const nwc::ServerDateTime &) override
    {
        return Code();
    }
    Completion getLoginStatus(nwc::ConnHandle, bool &enabled) override
    {
        enabled = false;
        if (!Succeeds(S))
            return cc::NoConsoleRights;
        // A second byte carries the state: 00 00 succeeds with login disabled, 00 01 succeeds with
        // it enabled, and 01 alone fails with enabled left false.
        enabled = S->U8() != 0;
        return cc::Success;
    }
    Completion disableLogin(nwc::ConnHandle) override { return Code(); }
    Completion enableLogin(nwc::ConnHandle) override { return Code(); }
    Completion getTtsStatus(nwc::ConnHandle, bool &enabled) override
    {
        enabled = false;
        if (!Succeeds(S))
            return cc::NoConsoleRights;
        enabled = S->U8() != 0;
        return cc::Success;
    }
    Completion disableTts(nwc::ConnHandle) override { return Code(); }
    Completion enableTts(nwc::ConnHandle) override { return Code(); }
    Completion downServer(nwc::ConnHandle, bool) override { return Code(); }
    Completion getModuleResourceTags(nwc::ConnHandle, std::uint32_t, std::uint32_t,
                                     nwc::ResourceTagPage &page) override
    {
        page = {};
        if (!Succeeds(S))
            return cc::NoSuchObject;
        page.totalTags = S->U32();
        // The tag count is independent of the entry bytes that follow, so it may promise more tags
        // than the entries hold. Only the size of the entries is limited, to one page.
        page.tagsInPage = S->U32();
        page.entries = S->Chunk16().left(nwc::ResourceTagPageBytes);
        return cc::Success;
    }
    Completion scanSetCategories(nwc::ConnHandle, std::uint32_t,
                                 nwc::SetCategoryInfo &info) override
    {
        info = {};
        if (!Succeeds(S))
            return cc::NoMoreOrHardware;
        info.numberOfCategories = S->U32();
        // The next sequence may repeat or go backwards. A walk that stops at the first failure
        // still ends, because each success uses up at least its code byte.
        info.nextSequence = S->U32();
        info.name = S->Chunk8();
        return cc::Success;
    }
    Completion scanSetParameters(nwc::ConnHandle, std::uint32_t,
                                 nwc::SetParameterInfo &info) override
    {
        info = {};
        if (!Succeeds(S))
            return cc::NoMoreOrHardware;
        for (std::uint32_t *field : {&info.numberOfParameters, &info.nextSequence, &info.type,
                                     &info.category, &info.flags})
            *field = S->U32();
        info.name = S->Chunk8();
        info.rawValue = S->Chunk8();
        return cc::Success;
    }
    Completion setSetValueInteger(nwc::ConnHandle, const nwc::OemString &, std::uint32_t) override
    {
        return Code();
    }
    Completion setSetValueString(nwc::ConnHandle, const nwc::OemString &,
                                 const nwc::OemString &) override
    {
        return Code();
    }

private:
    // For calls that return nothing but a code. One script byte decides, and any failure is
    // ModuleNotFound, even for the login, TTS and clock calls.
    Completion Code() { return Succeeds(S) ? cc::Success : cc::ModuleNotFound; }
};

class ScriptedBindery final : public nwc::Bindery
{
public:
    Script *S = nullptr;

    Completion getObjectId(nwc::ConnHandle, const nwc::OemString &, std::uint16_t,
                           nwc::ObjectId &id) override
    {
        // Unlike the server management calls, a failure here leaves the outputs as the caller
        // passed them.
        if (!Succeeds(S))
            return cc::NoSuchObject;
        id = S->U32();
        return cc::Success;
    }
    Completion getObjectName(nwc::ConnHandle, nwc::ObjectId, nwc::OemString &name,
                             std::uint16_t &type) override
    {
        if (!Succeeds(S))
            return cc::NoSuchObject;
        name = S->Chunk8();
        type = S->U16();
        return cc::Success;
    }
    Completion scanObject(nwc::ConnHandle, const nwc::OemString &, std::uint16_t,
                          nwc::ObjectId &lastId, nwc::OemString &name,
                          std::uint16_t &foundType) override
    {
        if (!Succeeds(S))
            return cc::NoSuchObject;
        // The caller's scan position is overwritten with a script value, so ids need not rise and
        // the same object may turn up again.
        lastId = S->U32();
        name = S->Chunk8();
        foundType = S->U16();
        return cc::Success;
    }
    Completion readPropertyValue(nwc::ConnHandle, const nwc::OemString &, std::uint16_t,
                                 const nwc::OemString &, std::uint8_t, QByteArray &, bool &,
                                 std::uint8_t &) override
    {
        // Fails without using script bytes or writing to the outputs.
        return cc::NoSuchProperty;
    }
};

class ScriptedNds final : public nwc::Nds
{
public:
    Script *S = nullptr;
    // Contexts created less contexts freed, which OpenContexts() reports. The handle passed to
    // freeContext is not looked at, so freeing one context twice lowers the count twice.
    int Open = 0;

    Completion setPreferredTree(const nwc::OemString &) override { return cc::Success; }
    Completion getPreferredTree(nwc::OemString &tree) override
    {
        tree = "ORVEK";
        return cc::Success;
    }
    Completion createContextHandle(nwc::NdsContext &context) override
    {
        // Incremented before use, so the first handle is 1 and 0 is not handed out unless the
        // counter wraps.
        context = nwc::NdsContext(++FNext);
        ++Open;
        return cc::Success;
    }
    Completion freeContext(nwc::NdsContext) override
    {
        --Open;
        return cc::Success;
    }
    Completion getContextFlags(nwc::NdsContext, std::uint32_t &flags) override
    {
        // Reports this flag whatever setContextFlags was given, as that call stores nothing.
        flags = nwc::DCV_CANONICALIZE_NAMES;
        return cc::Success;
    }
    Completion setContextFlags(nwc::NdsContext, std::uint32_t) override { return cc::Success; }
    Completion getNameContext(nwc::NdsContext, nwc::OemString &nameContext) override
    {
        return Name(nameContext);
    }
    Completion setNameContext(nwc::NdsContext, const nwc::OemString &) override
    {
        return cc::Success;
    }
    int isWorkstationAuthenticated() override { return 1; }
    Completion authenticateConnection(nwc::ConnHandle) override { return cc::Success; }
    Completion mapIdToName(nwc::NdsContext, nwc::ConnHandle, nwc::ObjectId,
                           nwc::OemString &name) override
    {
        return Name(name);
    }
    Completion mapNameToId(nwc::NdsContext, nwc::ConnHandle, const nwc::OemString &,
                           nwc::ObjectId &id) override
    {
        if (!Succeeds(S))
            return cc::NdsNoSuchEntry;
        id = S->U32();
        return cc::Success;
    }
    Completion abbreviateName(nwc::NdsContext, const nwc::OemString &,
                              nwc::OemString &abbreviated) override
    {
        return Name(abbreviated);
    }
    Completion readObjectInfo(nwc::NdsContext, const nwc::OemString &,
                              nwc::OemString &distinguishedName, nwc::NdsObjectInfo &info) override
    {
        if (!Succeeds(S))
            return cc::NdsNoSuchEntry;
        distinguishedName = S->Chunk8();
        info.baseClass = S->Chunk8();
        info.objectFlags = S->U32();
        info.subordinateCount = S->U32();
        return cc::Success;
    }
    Completion read(nwc::NdsContext, const nwc::OemString &, std::uint32_t, bool,
                    const QList<nwc::OemString> &, std::uint32_t, std::int32_t &iterationHandle,
                    QList<nwc::NdsAttribute> &result) override
    {
        result.clear();
        if (!Succeeds(S))
            return cc::NdsNoSuchAttribute;
        // The handle may be any 32-bit value, negative ones included: 0xFFFFFFFF arrives as -1. On
        // failure it is left unchanged, although the result list is already cleared.
        iterationHandle = std::int32_t(S->U32());
        // Both counts go up to 255, but the script is checked before each attribute and each
        // value. Without that, one count byte could add 255 entries with no input behind them.
        for (int a = S->U8(); a > 0 && !S->Empty(); --a) {
            nwc::NdsAttribute attribute;
            attribute.name = S->Chunk8();
            attribute.syntaxId = S->U32();
            for (int v = S->U8(); v > 0 && !S->Empty(); --v)
                attribute.values.append(S->Chunk16());
            result.append(attribute);
        }
        return cc::Success;
    }
    Completion closeIteration(nwc::NdsContext, std::int32_t) override { return cc::Success; }
    Completion list(nwc::NdsContext, const nwc::OemString &, bool, std::uint32_t,
                    std::int32_t &iterationHandle, QList<nwc::NdsListedObject> &result) override
    {
        return Listed(iterationHandle, result);
    }
    Completion search(nwc::NdsContext, const nwc::OemString &, std::uint32_t, bool,
                      const QList<nwc::NdsFilterToken> &, std::uint32_t,
                      std::int32_t &iterationHandle, QList<nwc::NdsListedObject> &result) override
    {
        return Listed(iterationHandle, result);
    }

private:
    // Shared by list and search, so the same script bytes give the same objects for either; the
    // name, filter and limits asked for play no part.
    Completion Listed(std::int32_t &iterationHandle, QList<nwc::NdsListedObject> &result)
    {
        result.clear();
        if (!Succeeds(S))
            return cc::NdsNoSuchEntry;
        iterationHandle = std::int32_t(S->U32());
        for (int n = S->U8(); n > 0 && !S->Empty(); --n) {
            nwc::NdsListedObject object;
            object.name = S->Chunk8();
            object.info.baseClass = S->Chunk8();
            object.info.objectFlags = S->U32();
            object.info.subordinateCount = S->U32();
            result.append(object);
        }
        return cc::Success;
    }
    // Shared by the calls that yield a single name. On failure the caller's name keeps its old
    // value.
    Completion Name(nwc::OemString &name)
    {
        if (!Succeeds(S))
            return cc::NdsNoSuchEntry;
        name = S->Chunk8();
        return cc::Success;
    }

    std::uint32_t FNext = 0;
};

} // namespace

struct ScriptedClient::Facets
{
    ScriptedExtensions Extensions;
    ScriptedServerManagement ServerManagement;
    ScriptedBindery Bindery;
    ScriptedNds Nds;
};

ScriptedClient::ScriptedClient(lab::client::LabClient &Lab)
    : FLab(Lab), FFacets(std::make_unique<Facets>())
{
}

// Defaulted here rather than in the class, because destroying the Facets needs its complete type.
ScriptedClient::~ScriptedClient() = default;

// The script is shared, not owned: it must outlive the calls made with it, or be replaced, by null
// if need be, before it goes away. The four pointers have to change together, or one interface
// would go on reading an earlier script.
void ScriptedClient::SetScript(Script *S)
{
    FFacets->Extensions.S = S;
    FFacets->ServerManagement.S = S;
    FFacets->Bindery.S = S;
    FFacets->Nds.S = S;
}

// Not reset by SetScript, so the count carries over from one script to the next.
int ScriptedClient::OpenContexts() const
{
    return FFacets->Nds.Open;
}

// Connections are the lab's own, while the scripted interfaces ignore the handles they are given.
nwc::Connections &ScriptedClient::connections()
{
    return FLab.connections();
}

nwc::Bindery &ScriptedClient::bindery()
{
    return FFacets->Bindery;
}

nwc::Nds &ScriptedClient::nds()
{
    return FFacets->Nds;
}

nwc::NcpExtensions &ScriptedClient::ncpExtensions()
{
    return FFacets->Extensions;
}

nwc::Volumes &ScriptedClient::volumes()
{
    return FLab.volumes();
}

nwc::Entries &ScriptedClient::entries()
{
    return FLab.entries();
}

nwc::WorkstationFiles &ScriptedClient::workstationFiles()
{
    return FLab.workstationFiles();
}

nwc::ServerManagement &ScriptedClient::serverManagement()
{
    return FFacets->ServerManagement;
}

nwc::ServerConnections &ScriptedClient::serverConnections()
{
    return FLab.serverConnections();
}

nwc::ServerStatistics &ScriptedClient::serverStatistics()
{
    return FLab.serverStatistics();
}

// Passes on whatever pointer the lab gives, null included.
nwc::LoginUi *ScriptedClient::loginUi()
{
    return FLab.loginUi();
}

ScriptedClient &InstalledScriptedClient()
{
    struct Installed
    {
        // TheLab() must already have a client, as the pointer is dereferenced unchecked.
        Installed() : Client(*TheLab().Client), Scope(Client)
        {
            // Answers Ok at once, whichever buttons were offered, so that no message waits for a
            // person during a run.
            platform::setMessageHandler(
                [](platform::MessageKind, const QString &, platform::MessageButtons) {
                    return platform::MessageAnswer::Ok;
                });
        }
        // Declared before Scope, which is built from it: members are constructed in this order and
        // destroyed in reverse, so the client outlives the scope.
        ScriptedClient Client;
        nw::ClientInterfaceScope Scope;
    };
    // Built on the first call and kept until the process exits, so later calls return the same
    // client with its script and context count as they were.
    static Installed installed;
    return installed.Client;
}

} // namespace fuzz
