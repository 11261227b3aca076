#pragma once
// Directory object names, ids, classes and kinds over NDS and bindery connections, and the
// library's NDS name context. Any thread may call the lookups; only the main thread changes
// NameContext, PreferredTree and CanonicBox. No NDS context handle outlives a call.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>

namespace nwc {
struct NdsAttribute;
}

namespace nw {

// --- Process-wide state (each setter answers the value it replaces) -------------------------

// The console's current name context, without a leading '.'; empty: the requester's default.
QByteArray NameContext();
QByteArray SetNameContext(const QByteArray &context);
// The tree new context handles are bound to; empty: the requester's default tree.
QByteArray PreferredTree();
QByteArray SetPreferredTree(const QByteArray &tree);
// Library copy of the option "Use short object names".
bool CanonicBox();
bool SetCanonicBox(bool on);

// --- Context handles ------------------------------------------------------------------------

// Each answers the creation's completion code; on success the caller frees the context
// (NdsContextScope does it on every exit).
nwc::Completion CreateNameContext(nwc::NdsContext &context, const QByteArray &nameContext);
nwc::Completion CreateTreeContext(nwc::NdsContext &context, const QByteArray &treeName,
                                  const QByteArray &nameContext);
nwc::Completion CreateDefaultContext(nwc::NdsContext &context);

class NdsContextScope
{
public:
    explicit NdsContextScope(nwc::NdsContext context) : FContext(context) {}
    ~NdsContextScope();
    NdsContextScope(const NdsContextScope &) = delete;
    NdsContextScope &operator=(const NdsContextScope &) = delete;

private:
    nwc::NdsContext FContext;
};

// --- Connections ----------------------------------------------------------------------------

bool IsNDSConnection(nwc::ConnRef ref);
bool IsNDSConnHandle(nwc::ConnHandle handle);
// The tree name of a handle with its trailing '_' run, at most 32 characters; "" on failure.
QByteArray GetHandleTreeName(nwc::ConnHandle handle);

// --- Names of ids (empty when the object cannot be named) -----------------------------------

void MapObjectIDToName(nwc::ConnHandle handle, nwc::ObjectId objectId, bool noAbbreviation,
                       QByteArray &name, const QByteArray &nameContext);
QByteArray GetNDSObjectName(nwc::ConnHandle handle, nwc::ObjectId objectId);
QByteArray GetObjectNameIn(nwc::ConnHandle handle, nwc::ObjectId objectId,
                           const QByteArray &nameContext);
QByteArray GetObjectName(nwc::ConnHandle handle, nwc::ObjectId objectId);
QByteArray GetObjectFullName(nwc::ConnHandle handle, nwc::ObjectId objectId);
QByteArray GetObjectNameOf(nwc::ConnRef ref, nwc::ObjectId objectId);
QByteArray GetObjectFullNameOf(nwc::ConnRef ref, nwc::ObjectId objectId);
bool ObjectIDExists(nwc::ConnHandle handle, nwc::ObjectId objectId);

// --- Ids of names ---------------------------------------------------------------------------

// The id, or -1 when the name is not found.
std::int32_t GetObjectID(nwc::ConnHandle handle, const QByteArray &name);
// As GetObjectID through a handle of ref; 0 when no handle opens.
std::int32_t GetObjectIDByRef(nwc::ConnRef ref, const QByteArray &name);
// The id on the destination server of what objectId names on the source: 0 for 0 and when a
// step raises, -1 when the destination lacks the name.
std::int32_t TranslateObjectID(nwc::ConnHandle sourceHandle, nwc::ConnHandle destHandle,
                               nwc::ObjectId objectId);

// --- Classes and kinds ----------------------------------------------------------------------

// Base class of a directory object; "Unknown" for an empty name or when the read fails ("User"
// for a failed "[Supervisor]"). The library shows nothing itself: a caller that reports the
// failure passes errorCode and, when it is nonzero, shows ObjectInfoErrorText on the main
// thread.
QByteArray GetObjectClassName(const QByteArray &name, std::int32_t *errorCode = nullptr);
QString ObjectInfoErrorText(const QByteArray &name, std::int32_t code);

// Fixed kinds beside those of the class table.
enum : int {
    okNone = 0,
    okRootOrPublic = 1,
    okBinderyGroup = 4,
    okBinderyUser = 5,
    okTree = 16,
    okPlaceholder = -1,
};
int ObjectKindOfClass(const QByteArray &className);
int GetObjectKind(nwc::ConnHandle handle, nwc::ObjectId objectId);

// --- Name contexts as text ------------------------------------------------------------------

// Raises Exception("NWDSgetContext failed <8 hex digits>") when the context cannot be read.
QByteArray GetDefaultNameContext();
QByteArray GetCurrentNameContext();
void GetConnNameContext(nwc::ConnRef ref, QByteArray &context);
void GetTreeNameContext(const QByteArray &treeName, QByteArray &context);
// The name shortened relative to the requester's default context; unchanged when it cannot be.
QByteArray AbbreviateName(const QByteArray &name);

// --- Attributes -----------------------------------------------------------------------------

// Result buffers a read of one attribute takes at most: 256 MB of values, far more than the
// largest group's members fill.
constexpr int MaxReadBuffers = 65536;

// Adds every value of one attribute of one object to list, reading all result buffers. Raises
// TNDSException "NWDSRead" when a read fails, and when the server's answers cannot end: a
// buffer announcing more that brings no value not read before, or more buffers than
// MaxReadBuffers (code NdsInvalidIteration); the server's iteration is given back first.
void ReadObjectAttribute(const QByteArray &objectName, const QByteArray &attributeName,
                         QList<QByteArray> &list);
// The same with objectName read relative to nameContext rather than to the current context.
void ReadObjectAttribute(const QByteArray &objectName, const QByteArray &attributeName,
                         QList<QByteArray> &list, const QByteArray &nameContext);
// Adds every value of every attribute of one read result to list.
void ReadAttributeValues(const QList<nwc::NdsAttribute> &result, QList<QByteArray> &list);

} // namespace nw
