// The NDS facet's listing and search: the whole result taken at the first call, handed out a
// result buffer at a time through the context's iterations.
#include "lab/client/ClientNds.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"

#include <unordered_map>
#include <unordered_set>

namespace lab::client {

using namespace nwc::cc;

namespace {

namespace directory = server::directory;
namespace nds = server::nds;

// Names of searched objects by the context's name rules; the paths of the containers they
// are in are kept, so that a large container costs one walk up for all its objects.
class SearchNames
{
public:
    SearchNames(db::Database &db, const BoundContext &b)
        : db_(db), b_(b), base_(directory::path(db, b.base))
    {
    }

    QString nameOf(const directory::Entry &e)
    {
        if (e.isRoot())
            return nds::rootName();
        const nds::Rdns full = nds::Rdns{nds::Rdn{e.type, e.name}} + pathOf(*e.parent);
        if (!b_.style.canonicalize || base_.isEmpty())
            return nds::formatRdns(full, b_.style.typeless);
        if (auto relative = nds::relativeTo(full, base_))
            return nds::formatRdns(*relative, b_.style.typeless);
        // Not below the name context: a full name, marked as one so that it reads back.
        return u'.' + nds::formatRdns(full, b_.style.typeless);
    }

private:
    const nds::Rdns &pathOf(directory::Key container)
    {
        auto it = paths_.find(container);
        if (it == paths_.end())
            it = paths_.emplace(container, directory::path(db_, container)).first;
        return it->second;
    }

    db::Database &db_;
    const BoundContext &b_;
    nds::Rdns base_;
    std::unordered_map<directory::Key, nds::Rdns> paths_;
};

nwc::NdsListedObject listedObject(const QString &name, const directory::Listed &l)
{
    return nwc::NdsListedObject{server::toOem(name), objectInfo(l)};
}

} // namespace

nwc::Completion NdsFacet::listing(const char *call, Iteration::Kind kind, nwc::NdsContext context,
                                  std::uint32_t bufferSize, std::int32_t &iterationHandle,
                                  QList<nwc::NdsListedObject> &result, const BeginListing &begin)
{
    // Cleared first, so that a failed call, an injected fault too, hands out nothing.
    result.clear();
    return state_.run(call, [&] {
        auto c = state_.context(context);
        if (!c)
            return NdsInvalidContext;
        bool finished = false;
        auto serveObjects = [&](Iteration &it) {
            auto page = takeListBuffer(it.objects, it.nextObject, bufferSize);
            if (!page)
                return NdsInsufficientBuffer;
            result = std::move(*page);
            finished = it.nextObject >= it.objects.size();
            return Success;
        };
        if (iterationHandle != nwc::NoMoreIterations) {
            nwc::Completion rc = Success;
            const bool known = state_.withIteration(context, kind, iterationHandle,
                                                    [&](Iteration &it) { rc = serveObjects(it); });
            if (!known)
                return NdsInvalidIteration;
            if (rc != Success || finished) {
                state_.closeIteration(context, iterationHandle);
                iterationHandle = nwc::NoMoreIterations;
            }
            return rc;
        }
        Iteration iteration;
        iteration.context = context;
        iteration.kind = kind;
        if (const nwc::Completion rc = begin(*c, iteration))
            return rc;
        if (const nwc::Completion rc = serveObjects(iteration))
            return rc;
        if (!finished)
            iterationHandle = state_.newIteration(std::move(iteration));
        return Success;
    });
}

nwc::Completion NdsFacet::list(nwc::NdsContext context, const nwc::OemString &objectName,
                               bool containersOnly, std::uint32_t bufferSize,
                               std::int32_t &iterationHandle, QList<nwc::NdsListedObject> &result)
{
    auto begin = [&](const Context &c, Iteration &iteration) {
        return state_.lab.store().read([&](db::Database &db) {
            auto b = bindContext(db, c);
            if (!b)
                return NdsInvalidContext;
            auto key = resolveName(db, *b, server::fromOem(objectName));
            if (!key)
                return NdsNoSuchEntry;
            // A leaf has no subordinates, so that listing it lists nothing.
            for (const directory::Listed &l : directory::subordinates(db, *key)) {
                if (containersOnly && !l.entry.isContainer() && !l.aliasOfContainer)
                    continue;
                const QString own =
                    nds::formatRdns({nds::Rdn{l.entry.type, l.entry.name}}, b->style.typeless);
                iteration.objects.append(listedObject(own, l));
            }
            return Success;
        });
    };
    return listing("list", Iteration::Kind::List, context, bufferSize, iterationHandle, result,
                   begin);
}

nwc::Completion NdsFacet::search(nwc::NdsContext context, const nwc::OemString &baseObjectName,
                                 std::uint32_t scope, bool searchAliases,
                                 const QList<nwc::NdsFilterToken> &filter,
                                 std::uint32_t bufferSize, std::int32_t &iterationHandle,
                                 QList<nwc::NdsListedObject> &result)
{
    std::optional<directory::Filter> parsed;
    auto begin = [&](const Context &c, Iteration &iteration) {
        // The filter is checked whole before anything is searched.
        parsed = directory::parseFilter(filter);
        if (!parsed)
            return NdsSyntaxViolation;
        if (scope != nwc::DS_SEARCH_ENTRY && scope != nwc::DS_SEARCH_SUBORDINATES &&
            scope != nwc::DS_SEARCH_SUBTREE)
            return InvalidParameter;
        return state_.lab.store().read([&](db::Database &db) {
            auto b = bindContext(db, c);
            if (!b)
                return NdsInvalidContext;
            auto key = resolveName(db, *b, server::fromOem(baseObjectName));
            auto base = key ? directory::listed(db, *key) : std::nullopt;
            if (!base)
                return NdsNoSuchEntry;
            SearchNames names(db, *b);
            // With aliases followed an alias stands for its object, and each object is found
            // once however many aliases lead to it; else an alias is an object like any other.
            std::unordered_set<directory::Key> seen;
            auto follow = [&](directory::Listed l) -> std::optional<directory::Listed> {
                if (!searchAliases || !l.isAlias())
                    return l;
                return l.aliased ? directory::listed(db, *l.aliased) : std::nullopt;
            };
            auto visit = [&](const directory::Listed &l) {
                if (!seen.insert(l.entry.key).second)
                    return false;
                if (directory::matches(db, *parsed, l.entry))
                    iteration.objects.append(listedObject(names.nameOf(l.entry), l));
                return true;
            };
            const std::optional<directory::Listed> start = follow(*base);
            if (!start)
                return Success;
            if (scope == nwc::DS_SEARCH_ENTRY) {
                visit(*start);
                return Success;
            }
            if (scope == nwc::DS_SEARCH_SUBORDINATES) {
                for (const directory::Listed &l : directory::subordinates(db, start->entry.key))
                    if (auto o = follow(l))
                        visit(*o);
                return Success;
            }
            // The subtree depth first, each object before what it holds.
            QList<directory::Listed> pending{*start};
            while (!pending.isEmpty()) {
                const directory::Listed l = pending.takeLast();
                if (!visit(l) || !l.entry.isContainer())
                    continue;
                QList<directory::Listed> below = directory::subordinates(db, l.entry.key);
                for (auto it = below.rbegin(); it != below.rend(); ++it)
                    if (auto o = follow(*it))
                        pending.append(*o);
            }
            return Success;
        });
    };
    return listing("search", Iteration::Kind::Search, context, bufferSize, iterationHandle,
                   result, begin);
}

} // namespace lab::client
