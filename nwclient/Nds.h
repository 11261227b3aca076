#pragma once
// NDS facet: context handles, names and ids, object information and attribute reads.
// Any thread may call any member; a context handle is used by one thread at a time.
//
// Name rules the implementation follows (they are the requester's):
// - with DCV_CANONICALIZE_NAMES set, a name going in is relative to the context's name
//   context unless it begins with '.', and each trailing '.' moves one container up; with it
//   cleared, a name going in is a full name from [Root] (a leading '.' is allowed and ignored);
// - names coming out (mapIdToName, distinguished-name values of read, readObjectInfo's
//   distinguished name) are always full names without a leading '.';
// - abbreviateName shortens a full name relative to the name context when
//   DCV_CANONICALIZE_NAMES is set (a name outside the context comes back full with a leading
//   '.', so that it reads back correctly) and leaves it as it is when the flag is cleared;
// - with DCV_TYPELESS_NAMES set names come out typeless ("ADMIN.ORVEK"), else typeful
//   ("CN=ADMIN.O=ORVEK"); names going in may be either; this holds for the name context too;
// - a name context of "[Root]" is the root itself.

#include "nwclient/Types.h"

namespace nwc {

// Keys of the context.
constexpr std::uint32_t DCK_FLAGS = 1;
constexpr std::uint32_t DCK_NAME_CONTEXT = 3;

// Flag bits under DCK_FLAGS.
constexpr std::uint32_t DCV_DEREF_ALIASES = 0x0001;
constexpr std::uint32_t DCV_XLATE_STRINGS = 0x0002;
constexpr std::uint32_t DCV_TYPELESS_NAMES = 0x0004;
constexpr std::uint32_t DCV_CANONICALIZE_NAMES = 0x0010;

// Information types of read.
constexpr std::uint32_t DS_ATTRIBUTE_NAMES = 0;
constexpr std::uint32_t DS_ATTRIBUTE_VALUES = 1;

// Size of the client's result buffers; a read returns what fits into one and announces more
// through its iteration handle.
constexpr std::uint32_t NdsDefaultBufferSize = 4096;
// Iteration handle value of "no (further) iteration".
constexpr std::int32_t NoMoreIterations = -1;

// Output flags of an object's information (readObjectInfo, list, search).
constexpr std::uint32_t DS_ALIAS_ENTRY = 0x0001;
constexpr std::uint32_t DS_PARTITION_ROOT = 0x0002;
constexpr std::uint32_t DS_CONTAINER_ENTRY = 0x0004;
constexpr std::uint32_t DS_CONTAINER_ALIAS = 0x0008;

// Scopes of search.
constexpr std::uint32_t DS_SEARCH_ENTRY = 0;        // the base object itself
constexpr std::uint32_t DS_SEARCH_SUBORDINATES = 1; // its immediate subordinates
constexpr std::uint32_t DS_SEARCH_SUBTREE = 2;      // everything below it and itself

// Tokens of a search filter, in the order a filter expression is written; an expression ends
// with FTOK_END. A comparison is FTOK_ANAME (the attribute), a relation (FTOK_EQ, FTOK_GE,
// FTOK_LE, FTOK_APPROX) and FTOK_AVAL (the value); FTOK_PRESENT FTOK_ANAME tests that an
// attribute has a value. FTOK_AND binds tighter than FTOK_OR; FTOK_NOT applies to the term
// after it; parentheses group.
constexpr std::uint32_t FTOK_END = 0;
constexpr std::uint32_t FTOK_OR = 1;
constexpr std::uint32_t FTOK_AND = 2;
constexpr std::uint32_t FTOK_NOT = 3;
constexpr std::uint32_t FTOK_LPAREN = 4;
constexpr std::uint32_t FTOK_RPAREN = 5;
constexpr std::uint32_t FTOK_AVAL = 6;
constexpr std::uint32_t FTOK_EQ = 7;
constexpr std::uint32_t FTOK_GE = 8;
constexpr std::uint32_t FTOK_LE = 9;
constexpr std::uint32_t FTOK_APPROX = 10;
constexpr std::uint32_t FTOK_ANAME = 14;
constexpr std::uint32_t FTOK_PRESENT = 15;

// Syntax of a class name, the syntax of "Object Class" and of its values in a filter.
constexpr std::uint32_t SYN_CLASS_NAME = 20;

struct NdsFilterToken
{
    std::uint32_t token = FTOK_END;
    OemString value;          // attribute name (FTOK_ANAME) or value (FTOK_AVAL); else empty
    std::uint32_t syntax = 0; // syntax of the attribute or value; else 0
};

struct NdsObjectInfo
{
    OemString baseClass;
    std::uint32_t objectFlags = 0;
    std::uint32_t subordinateCount = 0;
};

// One object of a list or search result buffer.
struct NdsListedObject
{
    OemString name; // list: the object's own part, relative to the listed container;
                    // search: the object's name by the context's name rules
    NdsObjectInfo info;
};

struct NdsAttribute
{
    OemString name;
    std::uint32_t syntaxId = 0;
    QList<OemString> values; // texts; distinguished names follow the context's name rules
};

class Nds
{
public:
    virtual ~Nds();

    // The tree to which new context handles are bound; empty: the requester's default tree.
    virtual Completion setPreferredTree(const OemString &tree) = 0;
    virtual Completion getPreferredTree(OemString &tree) = 0;

    // A new context gets the default flags (canonicalise on, typeful names) and the
    // requester's default name context of its tree.
    virtual Completion createContextHandle(NdsContext &context) = 0;
    virtual Completion freeContext(NdsContext context) = 0;
    virtual Completion getContextFlags(NdsContext context, std::uint32_t &flags) = 0;
    virtual Completion setContextFlags(NdsContext context, std::uint32_t flags) = 0;
    virtual Completion getNameContext(NdsContext context, OemString &nameContext) = 0;
    virtual Completion setNameContext(NdsContext context, const OemString &nameContext) = 0;

    // 1 when the workstation is authenticated to NDS, else 0.
    virtual int isWorkstationAuthenticated() = 0;
    // Authenticates an attached connection with the workstation's NDS identity;
    // cc::NdsNotAuthenticated when a login is needed first.
    virtual Completion authenticateConnection(ConnHandle handle) = 0;

    virtual Completion mapIdToName(NdsContext context, ConnHandle handle, ObjectId id,
                                   OemString &name) = 0;
    virtual Completion mapNameToId(NdsContext context, ConnHandle handle, const OemString &name,
                                   ObjectId &id) = 0;
    // Shortens a full name relative to the context's name context; >= 0 is success.
    virtual Completion abbreviateName(NdsContext context, const OemString &name,
                                      OemString &abbreviated) = 0;
    virtual Completion readObjectInfo(NdsContext context, const OemString &name,
                                      OemString &distinguishedName, NdsObjectInfo &info) = 0;

    // Reads attributes of one object into one result buffer of bufferSize bytes. Start with
    // iterationHandle = NoMoreIterations; on return it is NoMoreIterations when all was read,
    // else pass it back to read on, or to closeIteration to give up.
    virtual Completion read(NdsContext context, const OemString &objectName, std::uint32_t infoType,
                            bool allAttributes, const QList<OemString> &attributeNames,
                            std::uint32_t bufferSize, std::int32_t &iterationHandle,
                            QList<NdsAttribute> &result) = 0;
    virtual Completion closeIteration(NdsContext context, std::int32_t iterationHandle) = 0;

    // Lists the immediate subordinates of objectName (containers only, or all), as many as fit
    // into one result buffer of bufferSize bytes, in the directory's order. The iteration
    // handle works as for read: NoMoreIterations to start and when all was listed.
    virtual Completion list(NdsContext context, const OemString &objectName, bool containersOnly,
                            std::uint32_t bufferSize, std::int32_t &iterationHandle,
                            QList<NdsListedObject> &result) = 0;
    // Searches below (or at) baseObjectName by scope for the objects the filter matches; the
    // filter's tokens end with FTOK_END, and an ill-formed filter fails the call. Aliases are
    // followed only when searchAliases is set. Names and buffers as for list; the iteration
    // handle as for read.
    virtual Completion search(NdsContext context, const OemString &baseObjectName,
                              std::uint32_t scope, bool searchAliases,
                              const QList<NdsFilterToken> &filter, std::uint32_t bufferSize,
                              std::int32_t &iterationHandle, QList<NdsListedObject> &result) = 0;
};

} // namespace nwc
