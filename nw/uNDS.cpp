/*
 * Resolves directory object ids, names, classes and attribute values, using bindery calls where
 * the connection is not a directory one. The name context, preferred tree and canonical-name
 * switch are process-wide defaults, read at the time of a call. A directory lookup creates a
 * context through CreateContextIn, leaves freeing it to an NdsContextScope and makes its requests
 * in between. Failure to create the context raises, except in TranslateObjectID, while an
 * unresolved name or id gives an empty text, -1 or okNone.
 */
#include "nw/uNDS.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uNWError.h"
#include "nwclient/Client.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>
#include <atomic>
#include <mutex>
#include <utility>

namespace nw {
namespace {

// Workers read the name context and the preferred tree while the main thread may change them.
std::mutex gStateLock; // guards gNameContext, gPreferredTree
QByteArray gNameContext;
QByteArray gPreferredTree;
std::atomic<bool> gCanonicBox{false};

// The requester's preferred tree is one value per process: choosing it and creating the
// context that binds to it must not interleave with another thread doing the same.
std::mutex gContextCreationLock;

const QByteArray kRoot = QByteArrayLiteral("[Root]");

struct ObjectKindRow
{
    const char *fragment;
    int kind;
};

// Searched in order; the first fragment found in the class name wins, so the longer names
// ("Organizational Unit", the GroupWise classes, "NDPS Printer") depend on their position.
constexpr ObjectKindRow kObjectKindTable[] = {
    {"User", 5},
    {"Alias", 6},
    {"Tree", 2},
    {"Profile", 23},
    {"Locality", 25},
    {"Printer", 12},
    {"Queue", 18},
    {"Volume", 17},
    {"Computer", 13},
    {"Country", 24},
    {"NCP Server", 8},
    {"AFP Server", 19},
    {"Print Server", 11},
    {"Mail Server", 10},
    {"Directory Map", 21},
    {"NLS:License Server", 31},
    {"NLS:Product Container", 32},
    {"NLS:License Certificate", 15},
    {"Audit:File Object", 26},
    {"Organizational Unit", 3},
    {"Organizational Role", 22},
    {"Comunication Server", 9},
    {"Organization", 2},
    {"LDAP Server", 27},
    {"LDAP Group", 28},
    {"SAS:Service", 29},
    {"SAS:Security", 30},
    {"NDSPKI:Key Material", 33},
    {"Bindery Object", 7},
    {"Application", 20},
    {"DNIP:DHCP Server", 37},
    {"DNIP:DNS Server", 38},
    {"NDPS Broker", 39},
    {"NDPS Manager", 40},
    {"NDPS Printer", 41},
    {"SLP Directory Agent", 42},
    {"SLP Scope Unit", 43},
    {"GroupWise Domain", 49},
    {"GroupWise Agent", 45},
    {"GroupWise Library", 46},
    {"GroupWise List", 47},
    {"GroupWise Post Office", 48},
    {"GroupWise", 44},
    {"File", 15},
    {"Group", 4},
    {"Server", 8},
};
// A row added or removed must change this count too, or the build stops.
static_assert(std::size(kObjectKindTable) == 46);

nwc::Nds &Nds()
{
    return NWClient().nds();
}

// Binds a new context to tree (none when empty) and applies flags and name context. A context
// that did not take its settings is freed rather than handed out: names would resolve against
// the requester's default context and reach other objects.
nwc::Completion CreateContextIn(nwc::NdsContext &context, const QByteArray &tree, bool setFlags,
                                bool canonicalise, const QByteArray &nameContext)
{
    nwc::Nds &nds = Nds();
    {
        std::lock_guard lock(gContextCreationLock);
        // Set even when tree is empty, or the context would bind to whatever tree the previous
        // caller chose.
        nds.setPreferredTree(tree);
        const nwc::Completion result = nds.createContextHandle(context);
        if (result != 0)
            return result;
    }
    nwc::Completion result = 0;
    // Without setFlags the context keeps the requester's own flags. With it, names come back
    // typeless, as JOE.SALES rather than CN=JOE.OU=SALES, and the canonicalise bit is set or
    // cleared explicitly instead of being left as found.
    if (setFlags) {
        std::uint32_t flags = 0;
        result = nds.getContextFlags(context, flags);
        if (result == 0) {
            flags |= nwc::DCV_TYPELESS_NAMES;
            if (canonicalise)
                flags |= nwc::DCV_CANONICALIZE_NAMES;
            else
                flags &= ~nwc::DCV_CANONICALIZE_NAMES;
            result = nds.setContextFlags(context, flags);
        }
    }
    if (result == 0 && !nameContext.isEmpty())
        result = nds.setNameContext(context, nameContext);
    if (result != 0) {
        nds.freeContext(context);
        context = 0;
    }
    return result;
}

// A context from CreateNameContext, or TNDSException with the given call name.
nwc::NdsContext NameContextOrRaise(const QByteArray &nameContext)
{
    nwc::NdsContext context = 0;
    CheckNDSError(QStringLiteral("CreateContextHandle"), CreateNameContext(context, nameContext));
    return context;
}

// Reads the name context that a fresh context in tree starts with. No flags or name context are
// set on it, so the answer is the requester's default and not NameContext(). Raises when either
// the creation or the reading fails.
QByteArray DefaultNameContextIn(const QByteArray &tree)
{
    nwc::NdsContext context = 0;
    CheckNDSError(QStringLiteral("CreateContextHandle"),
                  CreateContextIn(context, tree, false, false, {}));
    NdsContextScope scope(context);
    QByteArray name;
    // The code is shown as eight upper-case hex digits: -601 reads FFFFFDA7.
    const nwc::Completion result = Nds().getNameContext(context, name);
    if (result != 0)
        throw Exception(QStringLiteral("NWDSgetContext failed ") +
                        QStringLiteral("%1")
                            .arg(static_cast<std::uint32_t>(result), 8, 16, QLatin1Char('0'))
                            .toUpper());
    return name;
}

// Switches between a name relative to the context and one from the root: "JOE.SALES" gives
// ".JOE.SALES" and the reverse.
QByteArray ToggledDot(const QByteArray &name)
{
    return name.startsWith('.') ? name.mid(1) : QByteArray(".") + name;
}

} // namespace

QByteArray NameContext()
{
    std::lock_guard lock(gStateLock);
    return gNameContext;
}

// Stores the context without one leading dot, ".SALES.ACME" as "SALES.ACME", and answers the
// previous value so that a caller can put it back.
QByteArray SetNameContext(const QByteArray &context)
{
    std::lock_guard lock(gStateLock);
    return std::exchange(gNameContext, context.startsWith('.') ? context.mid(1) : context);
}

QByteArray PreferredTree()
{
    std::lock_guard lock(gStateLock);
    return gPreferredTree;
}

QByteArray SetPreferredTree(const QByteArray &tree)
{
    std::lock_guard lock(gStateLock);
    return std::exchange(gPreferredTree, tree);
}

bool CanonicBox()
{
    return gCanonicBox.load();
}

bool SetCanonicBox(bool on)
{
    return gCanonicBox.exchange(on);
}

// PreferredTree takes and releases gStateLock before CreateContextIn takes gContextCreationLock,
// so the two locks are not nested here.
nwc::Completion CreateNameContext(nwc::NdsContext &context, const QByteArray &nameContext)
{
    return CreateContextIn(context, PreferredTree(), true, CanonicBox(), nameContext);
}

// Takes the tree from the caller and leaves PreferredTree alone. Canonicalising is off here
// whatever CanonicBox says.
nwc::Completion CreateTreeContext(nwc::NdsContext &context, const QByteArray &treeName,
                                  const QByteArray &nameContext)
{
    return CreateContextIn(context, treeName, true, false, nameContext);
}

nwc::Completion CreateDefaultContext(nwc::NdsContext &context)
{
    return CreateContextIn(context, PreferredTree(), false, false, {});
}

NdsContextScope::~NdsContextScope()
{
    Nds().freeContext(FContext);
}

bool IsNDSConnection(nwc::ConnRef ref)
{
    nwc::ConnInfoValue value;
    return NWClient().connections().getConnInfoItem(ref, nwc::ConnInfoItem::NdsState, value) == 0 &&
           value.number != 0;
}

// Decides between directory and bindery calls in the lookups below; a failed query sends them to
// the bindery.
bool IsNDSConnHandle(nwc::ConnHandle handle)
{
    nwc::ConnInfoValue value;
    return NWClient().connections().getConnHandleInfoItem(handle, nwc::ConnInfoItem::NdsState,
                                                          value) == 0 &&
           value.number != 0;
}

QByteArray GetHandleTreeName(nwc::ConnHandle handle)
{
    nwc::ConnInfoValue value;
    if (NWClient().connections().getConnHandleInfoItem(handle, nwc::ConnInfoItem::TreeName,
                                                       value) != 0)
        return {};
    return value.text.left(32);
}

// Leaves name empty when the id cannot be mapped, but raises when no context can be created. The
// short form is relative to nameContext, so passing [Root] yields the full name even without
// noAbbreviation.
void MapObjectIDToName(nwc::ConnHandle handle, nwc::ObjectId objectId, bool noAbbreviation,
                       QByteArray &name, const QByteArray &nameContext)
{
    name.clear();
    const nwc::NdsContext context = NameContextOrRaise(nameContext);
    NdsContextScope scope(context);
    QByteArray mapped;
    if (Nds().mapIdToName(context, handle, objectId, mapped) != 0)
        return;
    name = mapped;
    if (noAbbreviation || name.isEmpty())
        return;
    QByteArray shortened;
    if (Nds().abbreviateName(context, name, shortened) >= 0)
        name = shortened;
}

QByteArray GetNDSObjectName(nwc::ConnHandle handle, nwc::ObjectId objectId)
{
    QByteArray name;
    MapObjectIDToName(handle, objectId, false, name, NameContext());
    return name;
}

QByteArray GetObjectNameIn(nwc::ConnHandle handle, nwc::ObjectId objectId,
                           const QByteArray &nameContext)
{
    QByteArray name;
    if (IsNDSConnHandle(handle)) {
        MapObjectIDToName(handle, objectId, false, name, nameContext);
        return name;
    }
    std::uint16_t type = 0;
    if (NWClient().bindery().getObjectName(handle, objectId, name, type) != 0)
        return {};
    return name;
}

QByteArray GetObjectName(nwc::ConnHandle handle, nwc::ObjectId objectId)
{
    return GetObjectNameIn(handle, objectId, NameContext());
}

QByteArray GetObjectFullName(nwc::ConnHandle handle, nwc::ObjectId objectId)
{
    return GetObjectNameIn(handle, objectId, kRoot);
}

QByteArray GetObjectNameOf(nwc::ConnRef ref, nwc::ObjectId objectId)
{
    ConnHandleScope handle(ref);
    return handle.IsOpen() ? GetObjectName(handle.Handle(), objectId) : QByteArray();
}

QByteArray GetObjectFullNameOf(nwc::ConnRef ref, nwc::ObjectId objectId)
{
    ConnHandleScope handle(ref);
    return handle.IsOpen() ? GetObjectFullName(handle.Handle(), objectId) : QByteArray();
}

// A lookup that fails for another reason also reads as a missing object, and a context that cannot
// be created raises.
bool ObjectIDExists(nwc::ConnHandle handle, nwc::ObjectId objectId)
{
    return !GetObjectName(handle, objectId).isEmpty();
}

// Answers -1 when no attempt finds the name. The id is cast to a signed number, so one with its
// top bit set is negative: compare with -1 instead of testing for below zero.
std::int32_t GetObjectID(nwc::ConnHandle handle, const QByteArray &name)
{
    nwc::ObjectId id = 0;
    if (!IsNDSConnHandle(handle)) {
        nwc::Bindery &bindery = NWClient().bindery();
        if (bindery.getObjectId(handle, name, nwc::ObjectTypeUser, id) == 0 ||
            bindery.getObjectId(handle, name, nwc::ObjectTypeGroup, id) == 0)
            return static_cast<std::int32_t>(id);
        return -1;
    }

    const nwc::NdsContext context = NameContextOrRaise(NameContext());
    NdsContextScope scope(context);
    // The name is tried as given, then in the bindery if the directory has no such entry, then
    // with its dot toggled. The last try finds "JOE.SALES.ACME" from the root when the name
    // context made it relative.
    const nwc::Completion mapped = Nds().mapNameToId(context, handle, name, id);
    if (mapped == 0)
        return static_cast<std::int32_t>(id);
    // A name unknown to the directory may still be a bindery user of the server's context.
    if (mapped == nwc::cc::NdsNoSuchEntry &&
        NWClient().bindery().getObjectId(handle, name, nwc::ObjectTypeUser, id) == 0)
        return static_cast<std::int32_t>(id);
    if (Nds().mapNameToId(context, handle, ToggledDot(name), id) == 0)
        return static_cast<std::int32_t>(id);
    return -1;
}

// 0 says that the connection gave no handle, as opposed to -1 for a name that was not found.
std::int32_t GetObjectIDByRef(nwc::ConnRef ref, const QByteArray &name)
{
    ConnHandleScope handle(ref);
    return handle.IsOpen() ? GetObjectID(handle.Handle(), name) : 0;
}

// Ids are local to a server, so the object is carried over by its full name. That name has no
// leading dot: GetObjectID tries it in the current name context first and from the root later.
// Answers 0 for id 0 or an exception, -1 when the destination does not know the name.
std::int32_t TranslateObjectID(nwc::ConnHandle sourceHandle, nwc::ConnHandle destHandle,
                               nwc::ObjectId objectId)
{
    if (objectId == 0)
        return 0;
    try {
        return GetObjectID(destHandle, GetObjectFullName(sourceHandle, objectId));
    } catch (const std::exception &) {
        return 0;
    }
}

// A leading dot asks for reading from the root: ".JOE.SALES" is read as "JOE.SALES" in a [Root]
// context, other names in NameContext(). errorCode receives a failure of the read itself; a
// context that cannot be created raises instead.
QByteArray GetObjectClassName(const QByteArray &name, std::int32_t *errorCode)
{
    if (errorCode)
        *errorCode = 0;
    if (name.isEmpty())
        return QByteArrayLiteral("Unknown");
    const bool fromRoot = name.startsWith('.');
    const nwc::NdsContext context = NameContextOrRaise(fromRoot ? kRoot : NameContext());
    NdsContextScope scope(context);
    QByteArray distinguishedName;
    nwc::NdsObjectInfo info;
    const nwc::Completion result =
        Nds().readObjectInfo(context, fromRoot ? name.mid(1) : name, distinguishedName, info);
    if (result == 0)
        return info.baseClass;
    // The supervisor pseudo-object has no entry to read, yet it is a user.
    if (name.startsWith("[Supervisor]"))
        return QByteArrayLiteral("User");
    if (errorCode)
        *errorCode = result;
    return QByteArrayLiteral("Unknown");
}

QString ObjectInfoErrorText(const QByteArray &name, std::int32_t code)
{
    return platform::oemToUnicode(name) + QStringLiteral(" - Error reading object info (") +
           QString::number(code) + QLatin1Char(')');
}

// Matches fragments case-sensitively anywhere in the name. "Organizational Unit" meets its own row
// before "Organization" and gives 3, "Organization" gives 2, and "Unknown" matches no row and
// gives okNone.
int ObjectKindOfClass(const QByteArray &className)
{
    for (const ObjectKindRow &row : kObjectKindTable) {
        if (className.contains(row.fragment))
            return row.kind;
    }
    return okNone;
}

// A directory object goes from id to full name to class to kind. A class that cannot be read
// arrives as "Unknown" and so ends as okNone.
int GetObjectKind(nwc::ConnHandle handle, nwc::ObjectId objectId)
{
    if (IsNDSConnHandle(handle)) {
        QByteArray name;
        MapObjectIDToName(handle, objectId, true, name, NameContext());
        if (name == "[Public]" || name == kRoot)
            return okRootOrPublic;
        if (name.isEmpty())
            return okNone;
        // The mapped name is a full one: read it from the root, or a name context other than
        // the root would make it relative when short names are in use.
        return ObjectKindOfClass(GetObjectClassName(QByteArray(".") + name));
    }
    QByteArray name;
    std::uint16_t type = 0;
    if (NWClient().bindery().getObjectName(handle, objectId, name, type) != 0)
        return okNone;
    if (type == nwc::ObjectTypeUser)
        return okBinderyUser;
    if (type == nwc::ObjectTypeGroup)
        return okBinderyGroup;
    return okNone;
}

QByteArray GetDefaultNameContext()
{
    return DefaultNameContextIn(PreferredTree());
}

QByteArray GetCurrentNameContext()
{
    const QByteArray current = NameContext();
    return current.isEmpty() ? GetDefaultNameContext() : current;
}

void GetConnNameContext(nwc::ConnRef ref, QByteArray &context)
{
    context = GetConnUserContext(ref);
    // The tree is passed down rather than swapped into PreferredTree, which workers read.
    if (context.isEmpty())
        context = DefaultNameContextIn(GetTreeName(ref));
}

void GetTreeNameContext(const QByteArray &treeName, QByteArray &context)
{
    context = DefaultNameContextIn(treeName);
}

// Shortens against the requester's default name context, not NameContext(). Unlike
// MapObjectIDToName it accepts a completion of 0 alone and otherwise hands back name unchanged.
QByteArray AbbreviateName(const QByteArray &name)
{
    if (name.isEmpty())
        return {};
    nwc::NdsContext context = 0;
    CheckNDSError(QStringLiteral("CreateContextHandle"), CreateDefaultContext(context));
    NdsContextScope scope(context);
    QByteArray shortened;
    if (Nds().abbreviateName(context, name, shortened) != 0)
        return name;
    return shortened;
}

void ReadObjectAttribute(const QByteArray &objectName, const QByteArray &attributeName,
                         QList<QByteArray> &list)
{
    ReadObjectAttribute(objectName, attributeName, list, NameContext());
}

// Appends to list without clearing it. Values are added buffer by buffer, so when a later read
// raises, those of the earlier buffers are already in list.
void ReadObjectAttribute(const QByteArray &objectName, const QByteArray &attributeName,
                         QList<QByteArray> &list, const QByteArray &nameContext)
{
    const nwc::NdsContext context = NameContextOrRaise(nameContext);
    NdsContextScope scope(context);
    // This value makes the first read start a new iteration; the loop runs until a read sets it
    // again.
    std::int32_t iteration = nwc::NoMoreIterations;
    // An attribute's values are a set and the server hands each out once, under one iteration
    // handle for all buffers: a buffer that announces more yet brings no value not read before
    // is a server going round, which would be read for ever.
    QSet<QByteArray> seen;
    int buffers = 0;
    // Values of a large group fill many result buffers: read until the iteration ends, and
    // release the server's iteration when a read fails half-way.
    try {
        do {
            QList<nwc::NdsAttribute> result;
            CheckNDSError(QStringLiteral("NWDSRead"),
                          Nds().read(context, objectName, nwc::DS_ATTRIBUTE_VALUES, false,
                                     {attributeName}, nwc::NdsDefaultBufferSize, iteration,
                                     result));
            ++buffers;
            const qsizetype known = seen.size();
            for (const nwc::NdsAttribute &attribute : std::as_const(result))
                for (const QByteArray &value : attribute.values)
                    seen.insert(value);
            // Tested only while more is announced: a last buffer with no new value is fine, and so
            // is ending on exactly MaxReadBuffers. Otherwise this raises before the buffer reaches
            // list, and the handler below closes the iteration.
            if (iteration != nwc::NoMoreIterations &&
                (seen.size() == known || buffers >= MaxReadBuffers))
                CheckNDSError(QStringLiteral("NWDSRead"), nwc::cc::NdsInvalidIteration);
            ReadAttributeValues(result, list);
        } while (iteration != nwc::NoMoreIterations);
    } catch (...) {
        // The context is still valid here, because scope lies outside the try block and has not
        // freed it yet.
        if (iteration != nwc::NoMoreIterations)
            Nds().closeIteration(context, iteration);
        throw;
    }
}

// Flattens the attributes into one list in the order received. Which attribute a value came from
// is lost, so the read above asks for a single one.
void ReadAttributeValues(const QList<nwc::NdsAttribute> &result, QList<QByteArray> &list)
{
    for (const nwc::NdsAttribute &attribute : result)
        list.append(attribute.values);
}

} // namespace nw
