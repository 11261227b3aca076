/*
 * Answers the NDS calls on contexts, names and attribute reads from the lab's directory. Calls
 * that take a context handle look up the program's record of it, and those that need the directory
 * then bind it to the tree and base entry as they stand in the current transaction, so a tree or
 * name context that has gone is noticed at the next such call. Names are converted from OEM text,
 * parsed and resolved against that binding, and rendered back by the context's flags. A read
 * collects its whole result first and hands it out by buffers, keeping an iteration between calls
 * only while something is left.
 */
#include "lab/client/ClientNds.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"
#include "lab/server/Workstation.h"

namespace lab::client {

using namespace nwc::cc;

namespace {

// Tries the name as given first, so that a tree whose own name ends in '_' is still found. Only
// then is the padding cut: "ACME____" is looked up again as "ACME". A name of nothing but '_'
// becomes empty and finds nothing, and one without padding is not looked up twice.
std::optional<std::int64_t> findTree(db::Database &db, const QString &name)
{
    if (auto tree = server::directory::findTree(db, name))
        return tree;
    // Tree names often come back as the client reports them, padded with '_'.
    QString bare = name;
    while (bare.endsWith(u'_'))
        bare.chop(1);
    return bare.isEmpty() || bare == name ? std::nullopt : server::directory::findTree(db, bare);
}

// Takes off one dot at most: ".[Public]" becomes "[Public]", but "..[Public]" keeps a dot and so
// matches no special name.
QString withoutLeadingDot(const QString &name)
{
    return name.startsWith(u'.') ? name.mid(1) : name;
}

// Case does not matter and one leading dot is allowed, so ".[PUBLIC]" gives the public id. Callers
// ask this before resolving a name, because these trustees have no entry to resolve to.
std::optional<nwc::ObjectId> specialId(const QString &name)
{
    const QString bare = withoutLeadingDot(name);
    if (bare.compare(QStringLiteral("[Public]"), Qt::CaseInsensitive) == 0)
        return server::PublicObjectId;
    if (bare.compare(QStringLiteral("[Supervisor]"), Qt::CaseInsensitive) == 0)
        return server::SupervisorObjectId;
    return std::nullopt;
}

// The reverse of specialId, giving the one spelling that mapIdToName hands out.
std::optional<QString> specialName(nwc::ObjectId id)
{
    if (id == server::PublicObjectId)
        return QStringLiteral("[Public]");
    if (id == server::SupervisorObjectId)
        return QStringLiteral("[Supervisor]");
    return std::nullopt;
}

// Runs f(db, bound, server) for a context and one of this program's handles to a server of
// the context's tree, the one whose ids the call maps.
template <typename F>
nwc::Completion onTreeServer(State &state, nwc::NdsContext context, nwc::ConnHandle handle, F &&f)
{
    auto c = state.context(context);
    if (!c)
        return NdsInvalidContext;
    return state.onServer(handle, [&](db::Database &db, const server::servers::Server &server) {
        auto b = bindContext(db, *c);
        // The order matters: server.tree is dereferenced only once isNds() has held. A server in
        // another tree is refused because the call would otherwise map ids of objects that the
        // context cannot name.
        if (!b || !server.isNds() || *server.tree != b->tree)
            return NdsInvalidContext;
        return f(db, *b, server);
    });
}

} // namespace

// A context keeps its tree by name and its name context by key, so both are looked up anew in the
// caller's transaction. The keys in the result belong to that transaction's view and should not be
// kept beyond it.
std::optional<BoundContext> bindContext(db::Database &db, const Context &c)
{
    auto tree = server::directory::findTree(db, c.tree);
    if (!tree)
        return std::nullopt;
    BoundContext b;
    b.tree = *tree;
    if (c.nameContext) {
        auto e = server::directory::entry(db, *c.nameContext);
        // A key that still exists is not enough, as the entry must also be in the context's tree.
        // Otherwise names would be resolved from a base in a different tree.
        if (!e || e->tree != *tree)
            return std::nullopt;
        b.base = e->key;
    } else {
        // A context without a name context stands at the root, which is also how setNameContext
        // stores the root.
        b.base = server::directory::root(db, *tree);
    }
    b.style.canonicalize = (c.flags & nwc::DCV_CANONICALIZE_NAMES) != 0;
    b.style.typeless = (c.flags & nwc::DCV_TYPELESS_NAMES) != 0;
    return b;
}

// A name that does not parse and a name that leads nowhere both give nullopt, so callers answer
// NdsNoSuchEntry for either.
std::optional<server::directory::Key> resolveName(db::Database &db, const BoundContext &b,
                                                  const QString &name)
{
    auto parsed = server::nds::parseName(name);
    if (!parsed)
        return std::nullopt;
    return server::directory::resolve(db, b.tree, *parsed, b.style.canonicalize, b.base);
}

// The flags are set independently of each other, so one object can carry several: an alias that
// leads to a container gets both DS_ALIAS_ENTRY and DS_CONTAINER_ALIAS.
nwc::NdsObjectInfo objectInfo(const server::directory::Listed &l)
{
    nwc::NdsObjectInfo info;
    info.baseClass = server::toOem(l.entry.baseClass);
    info.subordinateCount = std::uint32_t(l.subordinateCount);
    if (l.entry.isContainer())
        info.objectFlags |= nwc::DS_CONTAINER_ENTRY;
    if (l.entry.isRoot())
        info.objectFlags |= nwc::DS_PARTITION_ROOT;
    if (l.isAlias())
        info.objectFlags |= nwc::DS_ALIAS_ENTRY;
    if (l.aliasOfContainer)
        info.objectFlags |= nwc::DS_CONTAINER_ALIAS;
    return info;
}

nwc::Completion NdsFacet::setPreferredTree(const nwc::OemString &tree)
{
    // The name is stored without a look at the lab. A tree that does not exist shows up only in
    // createContextHandle, as NdsNoTree.
    return state_.run("setPreferredTree", [&] {
        state_.setPreferredTree(server::fromOem(tree));
        return Success;
    });
}

nwc::Completion NdsFacet::getPreferredTree(nwc::OemString &tree)
{
    return state_.run("getPreferredTree", [&] {
        tree = server::toOem(state_.preferredTree());
        return Success;
    });
}

// Chooses the tree in a fixed order: the preferred tree, the tree of the workstation's identity,
// the tree of the primary connection's server, and last the first tree of the lab. The context
// handle is written only when all has succeeded.
nwc::Completion NdsFacet::createContextHandle(nwc::NdsContext &context)
{
    return state_.run("createContextHandle", [&] {
        const QString preferred = state_.preferredTree();
        std::optional<Context> c = state_.lab.store().read([&](db::Database &db) {
            std::optional<std::int64_t> tree;
            if (!preferred.isEmpty()) {
                tree = findTree(db, preferred);
                // A preferred tree that is not found ends the search. Falling through to the other
                // choices would quietly bind the program to a tree it did not ask for.
                if (!tree)
                    return std::optional<Context>();
            } else if (auto identity = server::conntable::identity(db)) {
                tree = identity->tree;
            } else if (auto primary = server::conntable::primary(db)) {
                tree =
                    server::servers::byKey(db, server::conntable::find(db, *primary)->server)->tree;
            }
            // Reached without a tree when there is neither identity nor primary connection, or
            // when the source that was chosen names no tree.
            if (!tree)
                tree = server::directory::firstTree(db);
            if (!tree)
                return std::optional<Context>();
            Context bound;
            // The stored name is taken instead of the preferred one, which may be padded with '_'.
            // bindContext looks the name up exactly as it is kept and would not strip the padding.
            bound.tree = server::directory::treeName(db, *tree);
            bound.nameContext = server::conntable::defaultNameContext(db, *tree);
            return std::optional(bound);
        });
        if (!c)
            return NdsNoTree;
        const std::optional<nwc::NdsContext> made = state_.newContext(*c);
        if (!made)
            return NdsContextCreation;
        context = *made;
        return Success;
    });
}

nwc::Completion NdsFacet::freeContext(nwc::NdsContext context)
{
    return state_.run("freeContext",
                      [&] { return state_.freeContext(context) ? Success : NdsInvalidContext; });
}

nwc::Completion NdsFacet::getContextFlags(nwc::NdsContext context, std::uint32_t &flags)
{
    return state_.run("getContextFlags", [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        flags = c->flags;
        return Success;
    });
}

nwc::Completion NdsFacet::setContextFlags(nwc::NdsContext context, std::uint32_t flags)
{
    return state_.run("setContextFlags", [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        // This changes only a local copy, and updateContext puts it back. The flags are stored
        // whole and unchecked, though bindContext acts on just the canonicalize and typeless bits.
        c->flags = flags;
        return state_.updateContext(context, *c) ? Success : NdsInvalidContext;
    });
}

nwc::Completion NdsFacet::getNameContext(nwc::NdsContext context, nwc::OemString &nameContext)
{
    return state_.run("getNameContext", [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        return state_.lab.store().read([&](db::Database &db) {
            auto b = bindContext(db, *c);
            if (!b)
                return NdsInvalidContext;
            // Rendered with canonicalizing off whatever the context's flag says, because a name
            // context shortened against itself would tell the caller nothing. The typeless flag
            // still applies.
            nameContext = server::toOem(
                server::directory::render(db, b->base, 0, {false, b->style.typeless}));
            return Success;
        });
    });
}

nwc::Completion NdsFacet::setNameContext(nwc::NdsContext context, const nwc::OemString &nameContext)
{
    return state_.run("setNameContext", [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        auto parsed = server::nds::parseName(server::fromOem(nameContext));
        // Trailing dots make a name relative to the current name context, while the new context is
        // resolved from the root below, so such a name is refused.
        if (!parsed || parsed->trailingDots > 0)
            return NdsNoSuchEntry;
        const nwc::Completion rc = state_.lab.store().read([&](db::Database &db) {
            auto b = bindContext(db, *c);
            if (!b)
                return NdsInvalidContext;
            // The root has no key stored for it. An empty nameContext stands for it, and
            // bindContext turns that back into the root's key.
            if (parsed->root) {
                c->nameContext.reset();
                return Success;
            }
            auto key = server::directory::resolveRdns(db, b->tree, parsed->rdns);
            auto e = key ? server::directory::entry(db, *key) : std::nullopt;
            // Only a container can be a name context; a leaf is answered like a missing entry.
            if (!e || !e->isContainer())
                return NdsNoSuchEntry;
            // Still the local copy. The stored context changes only in updateContext after the
            // read, so a failure up to there leaves the old name context in force.
            c->nameContext = e->key;
            return Success;
        });
        if (rc != Success)
            return rc;
        return state_.updateContext(context, *c) ? Success : NdsInvalidContext;
    });
}

int NdsFacet::isWorkstationAuthenticated()
{
    // The call can return no completion code, so the result of run is dropped. Starting from 0
    // means that a run which fails before the lookup reports "not authenticated".
    int authenticated = 0;
    state_.run("isWorkstationAuthenticated", [&] {
        authenticated = state_.lab.store().read(
            [&](db::Database &db) { return server::conntable::identity(db) ? 1 : 0; });
        return Success;
    });
    return authenticated;
}

nwc::Completion NdsFacet::authenticateConnection(nwc::ConnHandle handle)
{
    return state_.run("authenticateConnection", [&] {
        // Opened as a write transaction from the start, so that the connection handed in and the
        // work authenticate does on it belong to one transaction.
        return state_.onConnection(handle, db::Transaction::Kind::Write,
                                   [&](db::Database &db, const server::conntable::Connection &c) {
                                       return server::workstation::authenticate(
                                           db, c, state_.lab.clock().now());
                                   });
    });
}

nwc::Completion NdsFacet::mapIdToName(nwc::NdsContext context, nwc::ConnHandle handle,
                                      nwc::ObjectId id, nwc::OemString &name)
{
    auto map = [&](db::Database &db, const BoundContext &b, const server::servers::Server &server) {
        // Special ids come first because they stand for no directory entry, and the lookup below
        // would answer NdsNoSuchEntry for them.
        if (auto special = specialName(id)) {
            name = server::toOem(*special);
            return Success;
        }
        // Ids are read in terms of the given server, which is why the call needs a connection as
        // well as a context. An id has to be mapped back through the same server.
        auto key = server::servers::objectKey(server, id);
        auto e = key ? server::directory::entry(db, *key) : std::nullopt;
        if (!e || e->tree != b.tree)
            return NdsNoSuchEntry;
        // The name is always the full one; of the context's flags only typeless has a say.
        name = server::toOem(server::directory::renderFull(db, e->key, b.style.typeless));
        return Success;
    };
    return state_.run("mapIdToName", [&] { return onTreeServer(state_, context, handle, map); });
}

nwc::Completion NdsFacet::mapNameToId(nwc::NdsContext context, nwc::ConnHandle handle,
                                      const nwc::OemString &name, nwc::ObjectId &id)
{
    auto map = [&](db::Database &db, const BoundContext &b, const server::servers::Server &server) {
        if (auto special = specialId(server::fromOem(name))) {
            id = *special;
            return Success;
        }
        // Unlike in mapIdToName, the name goes through the context's own rules, so a name relative
        // to the name context is accepted here.
        auto key = resolveName(db, b, server::fromOem(name));
        if (!key)
            return NdsNoSuchEntry;
        id = server::servers::objectId(server, *key);
        return Success;
    };
    return state_.run("mapNameToId", [&] { return onTreeServer(state_, context, handle, map); });
}

nwc::Completion NdsFacet::abbreviateName(nwc::NdsContext context, const nwc::OemString &name,
                                         nwc::OemString &abbreviated)
{
    return state_.run("abbreviateName", [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        // Parsed before the flags are looked at, so a malformed name fails even when the context
        // would hand names back unchanged.
        auto parsed = server::nds::parseName(server::fromOem(name));
        if (!parsed || parsed->trailingDots > 0)
            return NdsNoSuchEntry;
        return state_.lab.store().read([&](db::Database &db) {
            auto b = bindContext(db, *c);
            if (!b)
                return NdsInvalidContext;
            // Without canonicalizing there is nothing to shorten against, and the caller's own
            // bytes are returned.
            if (!b->style.canonicalize) {
                abbreviated = name;
                return Success;
            }
            const bool typeless = b->style.typeless;
            // The root is let in by its own flag, so that it takes this branch even if resolving
            // its name parts yields no key. An entry that is found is rendered from the directory
            // and not from the caller's text.
            if (auto key = server::directory::resolveRdns(db, b->tree, parsed->rdns);
                key || parsed->root) {
                const server::directory::Key k = key ? *key : server::directory::root(db, b->tree);
                abbreviated =
                    server::toOem(server::directory::render(db, k, b->base, {true, typeless}));
                return Success;
            }
            // A name the tree does not hold is shortened as written.
            const server::nds::Rdns contextPath = server::directory::path(db, b->base);
            // With O=Acme as name context, CN=Bob.OU=Sales.O=Acme becomes CN=Bob.OU=Sales, or
            // Bob.Sales when typeless. At the root the full name is already relative and needs no
            // dot. A name outside the context, such as CN=Bob.O=Other, gets a leading dot to mark
            // it as full, or it would be read as relative to O=Acme.
            QString text;
            if (contextPath.isEmpty())
                text = server::nds::formatRdns(parsed->rdns, typeless);
            else if (auto relative = server::nds::relativeTo(parsed->rdns, contextPath))
                text = server::nds::formatRdns(*relative, typeless);
            else
                text = u'.' + server::nds::formatRdns(parsed->rdns, typeless);
            abbreviated = server::toOem(text);
            return Success;
        });
    });
}

nwc::Completion NdsFacet::readObjectInfo(nwc::NdsContext context, const nwc::OemString &name,
                                         nwc::OemString &distinguishedName,
                                         nwc::NdsObjectInfo &info)
{
    return state_.run("readObjectInfo", [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        // The special trustees have ids but no entry.
        if (specialId(server::fromOem(name)))
            return NdsNoSuchEntry;
        return state_.lab.store().read([&](db::Database &db) {
            auto b = bindContext(db, *c);
            if (!b)
                return NdsInvalidContext;
            auto key = resolveName(db, *b, server::fromOem(name));
            auto l = key ? server::directory::listed(db, *key) : std::nullopt;
            if (!l)
                return NdsNoSuchEntry;
            // Both outputs are written only after the entry is found. The name is the full one
            // even when the caller gave a relative name.
            distinguishedName =
                server::toOem(server::directory::renderFull(db, l->entry.key, b->style.typeless));
            info = objectInfo(*l);
            return Success;
        });
    });
}

// Collects everything a read will hand out into the iteration, which is not yet registered with
// the state. On failure the caller just drops it, with nothing to close.
nwc::Completion NdsFacet::beginRead(nwc::NdsContext context, const Context &c,
                                    const nwc::OemString &objectName, bool namesOnly,
                                    bool allAttributes, const QList<nwc::OemString> &attributeNames,
                                    Iteration &iteration)
{
    iteration.context = context;
    iteration.namesOnly = namesOnly;
    return state_.lab.store().read([&](db::Database &db) {
        auto b = bindContext(db, c);
        if (!b)
            return NdsInvalidContext;
        auto key = resolveName(db, *b, server::fromOem(objectName));
        if (!key)
            return NdsNoSuchEntry;
        const QList<server::directory::Attribute> stored = server::directory::attributes(db, *key);
        // These point into stored, which must stay alive and unchanged until the copying below is
        // done.
        QList<const server::directory::Attribute *> chosen;
        if (allAttributes) {
            for (const server::directory::Attribute &a : stored)
                chosen.append(&a);
        } else {
            // The result follows the order of the request, not that of the directory. Names
            // compare without case, and the pointer check drops repeats, so asking for "Surname"
            // and "SURNAME" gives one attribute. An empty request succeeds with no attributes.
            for (const nwc::OemString &wanted : attributeNames) {
                const QString n = server::fromOem(wanted);
                auto it = std::find_if(stored.begin(), stored.end(), [&](const auto &a) {
                    return a.name.compare(n, Qt::CaseInsensitive) == 0;
                });
                if (it != stored.end() && !chosen.contains(&*it))
                    chosen.append(&*it);
            }
            // Attributes the object lacks are left out; only a read of nothing but those fails.
            if (chosen.isEmpty() && !attributeNames.isEmpty())
                return NdsNoSuchAttribute;
        }
        // The whole read is taken at once, so that its buffers show one state of the object.
        for (const server::directory::Attribute *a : chosen) {
            nwc::NdsAttribute out{server::toOem(a->name), std::uint32_t(a->syntax), {}};
            // A names-only read keeps its value lists empty. Otherwise a value that refers to an
            // object is rendered as that object's full name at this moment, so a later rename does
            // not show in buffers still to come.
            if (!namesOnly)
                for (const server::directory::Value &v : a->values)
                    out.values.append(server::toOem(
                        v.ref ? server::directory::renderFull(db, *v.ref, b->style.typeless)
                              : v.text));
            iteration.attributes.append(out);
        }
        return Success;
    });
}

// Hands out the next buffer and moves the iteration's cursor past it. When no page can be made for
// bufferSize, result and finished stay untouched.
nwc::Completion NdsFacet::serve(Iteration &iteration, std::uint32_t bufferSize, bool &finished,
                                QList<nwc::NdsAttribute> &result)
{
    auto page =
        takeReadBuffer(iteration.attributes, iteration.cursor, bufferSize, iteration.namesOnly);
    if (!page)
        return NdsInsufficientBuffer;
    result = std::move(*page);
    finished = readFinished(iteration.attributes, iteration.cursor);
    return Success;
}

// The iteration handle goes both ways. NoMoreIterations on entry starts a read; on return it means
// that nothing is left. For a result of three buffers the first call sets a handle, the second
// leaves it, and the third closes the iteration and sets NoMoreIterations again.
nwc::Completion NdsFacet::read(nwc::NdsContext context, const nwc::OemString &objectName,
                               std::uint32_t infoType, bool allAttributes,
                               const QList<nwc::OemString> &attributeNames,
                               std::uint32_t bufferSize, std::int32_t &iterationHandle,
                               QList<nwc::NdsAttribute> &result)
{
    return state_.run("read", [&] {
        result.clear();
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        bool finished = false;
        // When carrying on, the object, info type and attribute list of this call are ignored,
        // since the result was fixed by the first call. Only bufferSize counts anew.
        if (iterationHandle != nwc::NoMoreIterations) {
            nwc::Completion rc = Success;
            const bool known = state_.withIteration(
                context, Iteration::Kind::Read, iterationHandle,
                [&](Iteration &it) { rc = serve(it, bufferSize, finished, result); });
            if (!known)
                return NdsInvalidIteration;
            // An error ends the iteration just as the last buffer does. After
            // NdsInsufficientBuffer the caller cannot retry with a larger buffer on the same
            // handle and has to start the read again.
            if (rc != Success || finished) {
                state_.closeIteration(context, iterationHandle);
                iterationHandle = nwc::NoMoreIterations;
            }
            return rc;
        }
        if (infoType != nwc::DS_ATTRIBUTE_NAMES && infoType != nwc::DS_ATTRIBUTE_VALUES)
            return InvalidParameter;
        Iteration iteration;
        // Success converts to false, so this branch is taken on failure codes only. The same holds
        // for the call below.
        if (const nwc::Completion rc =
                beginRead(context, *c, objectName, infoType == nwc::DS_ATTRIBUTE_NAMES,
                          allAttributes, attributeNames, iteration))
            return rc;
        if (const nwc::Completion rc = serve(iteration, bufferSize, finished, result))
            return rc;
        // Only an unfinished read is registered. One that fits the first buffer leaves the handle
        // at NoMoreIterations and needs no close.
        if (!finished)
            iterationHandle = state_.newIteration(std::move(iteration));
        return Success;
    });
}

// For callers that stop early, as a read that reaches its end or fails has closed its own
// iteration. No kind is asked for, so it serves listings and searches too. The context is checked
// first to tell a bad context from a bad iteration handle.
nwc::Completion NdsFacet::closeIteration(nwc::NdsContext context, std::int32_t iterationHandle)
{
    return state_.run("closeIteration", [&] {
        if (!state_.context(context))
            return NdsInvalidContext;
        return state_.closeIteration(context, iterationHandle) ? Success : NdsInvalidIteration;
    });
}

} // namespace lab::client
