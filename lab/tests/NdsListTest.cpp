// Listing and searching through the NDS facet: names in and out, the directory's order,
// result buffers and their iterations, filters, faults and the bound on contexts.
#include "LabTestUtil.h"
#include "lab/client/ClientState.h"
#include "lab/client/ReadBuffer.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

using Tokens = QList<nwc::NdsFilterToken>;

// A token on its own, with no text and syntax 0. It comes as a list of one so that filters can be
// put together with +.
Tokens tok(std::uint32_t token)
{
    return {nwc::NdsFilterToken{token, {}, 0}};
}
// A comparison is three tokens in a fixed order: attribute name, relation, value. isA("User")
// therefore gives the name "Object Class", FTOK_EQ and the value "User". The same syntax is passed
// for names, classes and distinguished names alike.
Tokens cmp(const char *attribute, std::uint32_t relation, const char *value)
{
    return {{nwc::FTOK_ANAME, attribute, nwc::SYN_CLASS_NAME},
            {relation, {}, 0},
            {nwc::FTOK_AVAL, value, nwc::SYN_CLASS_NAME}};
}
Tokens isA(const char *objectClass)
{
    return cmp("Object Class", nwc::FTOK_EQ, objectClass);
}
// Unlike a comparison, this puts the operator before the attribute and has no value.
Tokens present(const char *attribute)
{
    return tok(nwc::FTOK_PRESENT) + Tokens{{nwc::FTOK_ANAME, attribute, 0}};
}
// A filter has to finish with this token. One without it is refused with NdsSyntaxViolation.
const Tokens End = tok(nwc::FTOK_END);
const Tokens Or = tok(nwc::FTOK_OR);
const Tokens And = tok(nwc::FTOK_AND);
const Tokens Not = tok(nwc::FTOK_NOT);
const Tokens Open = tok(nwc::FTOK_LPAREN);
const Tokens Close = tok(nwc::FTOK_RPAREN);

constexpr std::uint32_t Typeless = nwc::DCV_TYPELESS_NAMES;
constexpr std::uint32_t Canonical = nwc::DCV_CANONICALIZE_NAMES;

// A small tree with every kind of container, aliases of a leaf and of a container, and a
// leaf with attributes to filter on.
struct SmallTree : LabWorld
{
    // Adding an object creates the containers above it, so OU=SALES needs no line of its own,
    // while OU=HQ needs one because nothing is placed in it. BOB is added before ANNA so that the
    // order of a listing can't be the order of creation.
    SmallTree()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK");
        user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK");
        user("ORVEK", "CN=ANNA.OU=SALES.O=ORVEK");
        group("ORVEK", "CN=SALESTEAM.OU=SALES.O=ORVEK");
        container("ORVEK", "OU=HQ.O=ORVEK");
        object("ORVEK", "CN=FS1.O=ORVEK", "NCP Server");
        object("ORVEK", "CN=NETWARE 5 SERVER.O=ORVEK", "NLS:Product Container");
        // The certificate lies below an object named by CN, so this tree has a container that its
        // naming attribute does not give away.
        object("ORVEK", "CN=SN-1.CN=NETWARE 5 SERVER.O=ORVEK", "NLS:License Certificate");
        object("ORVEK", "CN=SALESLINK.O=ORVEK", "Alias");
        // One alias points to a container and the other to a leaf. Listings of containers and
        // searches that follow aliases treat the two differently.
        dnAttribute("ORVEK", "CN=SALESLINK.O=ORVEK", "Aliased Object Name", {"OU=SALES.O=ORVEK"});
        object("ORVEK", "CN=BOBLINK.O=ORVEK", "Alias");
        dnAttribute("ORVEK", "CN=BOBLINK.O=ORVEK", "Aliased Object Name",
                    {"CN=BOB.OU=SALES.O=ORVEK"});
        attribute("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "Surname", {"Builder"});
        attribute("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "Title", {"Engineer"});
        attribute("ORVEK", "CN=ANNA.OU=SALES.O=ORVEK", "Surname", {"Anderson"});
        container("ORVEK", "L=HELSINKI.C=FI");
        container("ORVEK", "O=NORDIC.C=FI");
    }
    nwc::Nds &nds() { return client().nds(); }
    // Returns a context with just these flags, replacing the canonicalising one it starts with.
    // Without DCV_CANONICALIZE_NAMES, names are read from the root whatever the name context is.
    // The caller frees the context.
    nwc::NdsContext contextWith(std::uint32_t flags, const char *nameContext = "[Root]")
    {
        const nwc::NdsContext c = context();
        EXPECT_EQ(nds().setContextFlags(c, flags), Success);
        EXPECT_EQ(nds().setNameContext(c, nameContext), Success);
        return c;
    }
};

// The objects of all buffers in the order they came. After a failure it still holds those of the
// buffers before it, so rc has to be checked first.
struct Collected
{
    nwc::Completion rc = Success;
    QList<nwc::NdsListedObject> objects;
    int buffers = 0;
};

// Reads a listing or search to its end, as the library's scanner does; a failure closes the
// iteration it leaves open.
template <typename Call>
Collected collect(nwc::Nds &nds, nwc::NdsContext context, std::uint32_t bufferSize, Call call)
{
    Collected c;
    std::int32_t iteration = nwc::NoMoreIterations;
    do {
        // A new list per call: each call hands over only its own objects, and these are added to
        // the total below.
        QList<nwc::NdsListedObject> buffer;
        c.rc = call(bufferSize, iteration, buffer);
        // A failed call may leave the iteration open, as it does when a later buffer is hit by a
        // fault. It is closed here so that it does not stay behind in the context.
        if (c.rc != Success) {
            if (iteration != nwc::NoMoreIterations)
                nds.closeIteration(context, iteration);
            return c;
        }
        // Adds up the cost of the objects by the lab's own measure. A buffer may never hold more
        // than the caller made room for.
        qsizetype used = 0;
        for (const nwc::NdsListedObject &o : buffer)
            used += lab::client::listedObjectCost(o);
        EXPECT_LE(used, qsizetype(bufferSize));
        c.objects += buffer;
        // The count lets a test prove that paging took place. It also ends the loop after 10000
        // buffers if the iteration should never finish.
        ++c.buffers;
    } while (iteration != nwc::NoMoreIterations && c.buffers < 10000);
    return c;
}

Collected listAll(nwc::Nds &nds, nwc::NdsContext context, const QString &name, bool containersOnly,
                  std::uint32_t bufferSize = nwc::NdsDefaultBufferSize)
{
    // The lambda fixes everything but the buffer size, the iteration and the output, which are
    // what collect varies from call to call. Capturing by reference is fine because collect is
    // done with it before this returns.
    return collect(nds, context, bufferSize, [&](std::uint32_t size, std::int32_t &it, auto &out) {
        return nds.list(context, oem(name), containersOnly, size, it, out);
    });
}

// The same loop for a search. The filter is passed again with each buffer, along with the open
// iteration.
Collected searchAll(nwc::Nds &nds, nwc::NdsContext context, const QString &base,
                    std::uint32_t scope, bool aliases, const Tokens &filter,
                    std::uint32_t bufferSize = nwc::NdsDefaultBufferSize)
{
    return collect(nds, context, bufferSize, [&](std::uint32_t size, std::int32_t &it, auto &out) {
        return nds.search(context, oem(base), scope, aliases, filter, size, it, out);
    });
}

QStringList namesOf(const Collected &c)
{
    QStringList names;
    // The names in these trees are plain ASCII, so reading them as Latin-1 loses nothing.
    for (const nwc::NdsListedObject &o : c.objects)
        names.append(QString::fromLatin1(o.name));
    return names;
}

struct ListCase
{
    const char *what;
    std::uint32_t flags;
    const char *nameContext;
    const char *object;
    bool containersOnly;
    nwc::Completion rc;
    // In the expected order, since the comparison covers the order as well as the names.
    QStringList names;
};

TEST(LabList, NamesOrderAndWhatIsListed)
{
    // Names are sorted without their type, so OU=HQ comes before CN=NETWARE 5 SERVER. Asking for
    // containers only keeps SALESLINK, whose target is a container, and drops BOBLINK. In the
    // context SALES.ORVEK the trailing dot of "NETWARE 5 SERVER." drops SALES and gives NETWARE 5
    // SERVER.ORVEK. A leaf and an empty container succeed with nothing listed, while an unknown
    // name is an error. A bare SALES fails once canonicalising is off, because it is then looked
    // for at the root.
    const ListCase cases[] = {
        {"root, containers", Typeless, "[Root]", "[Root]", true, Success, {"FI", "ORVEK"}},
        {"root with a dot", Typeless, "[Root]", ".[Root]", false, Success, {"FI", "ORVEK"}},
        {"typeful", 0, "[Root]", "[Root]", true, Success, {"C=FI", "O=ORVEK"}},
        {"country", 0, "[Root]", "C=FI", false, Success, {"L=HELSINKI", "O=NORDIC"}},
        {"all, by name without case",
         Typeless,
         "[Root]",
         "ORVEK",
         false,
         Success,
         {"ADMIN", "BOBLINK", "FS1", "HQ", "NETWARE 5 SERVER", "SALES", "SALESLINK"}},
        {"containers and aliases of containers",
         0,
         "[Root]",
         ".O=ORVEK",
         true,
         Success,
         {"OU=HQ", "CN=NETWARE 5 SERVER", "OU=SALES", "CN=SALESLINK"}},
        {"relative name, canonicalised",
         Typeless | Canonical,
         "ORVEK",
         "SALES",
         false,
         Success,
         {"ANNA", "BOB", "SALESTEAM"}},
        {"full name while canonicalised", Canonical, "OU=SALES.O=ORVEK", ".CN=NETWARE 5 SERVER.O=ORVEK",
         false, Success, {"CN=SN-1"}},
        {"trailing dot", Typeless | Canonical, "SALES.ORVEK", "NETWARE 5 SERVER.", false, Success,
         {"SN-1"}},
        {"a leaf", Typeless, "[Root]", "BOB.SALES.ORVEK", false, Success, {}},
        {"an empty container", Typeless, "[Root]", "HQ.ORVEK", false, Success, {}},
        {"unknown", Typeless, "[Root]", "NOBODY.ORVEK", false, NdsNoSuchEntry, {}},
        {"relative name, not canonicalised", Typeless, "ORVEK", "SALES", false, NdsNoSuchEntry,
         {}},
        {"a special trustee", Typeless, "[Root]", "[Public]", false, NdsNoSuchEntry, {}},
    };
    SmallTree w;
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        const nwc::NdsContext ctx = w.contextWith(c.flags, c.nameContext);
        const Collected got = listAll(w.nds(), ctx, c.object, c.containersOnly);
        EXPECT_EQ(got.rc, c.rc);
        EXPECT_EQ(namesOf(got), c.names);
        ASSERT_EQ(w.nds().freeContext(ctx), Success);
    }
}

TEST(LabList, EachObjectCarriesItsClassFlagsAndSubordinates)
{
    SmallTree w;
    const nwc::NdsContext ctx = w.contextWith(Typeless);
    const Collected got = listAll(w.nds(), ctx, "ORVEK", false);
    ASSERT_EQ(got.rc, Success);
    // SALES counts its three direct members BOB, ANNA and SALESTEAM. An alias of a container has
    // both alias flags but neither DS_CONTAINER_ENTRY nor the subordinates of its target: those
    // belong to the object it points to.
    struct Want
    {
        const char *name;
        const char *baseClass;
        std::uint32_t flags;
        std::uint32_t subordinates;
    };
    const Want want[] = {
        {"ADMIN", "User", 0, 0},
        {"BOBLINK", "Alias", nwc::DS_ALIAS_ENTRY, 0},
        {"FS1", "NCP Server", 0, 0},
        {"HQ", "Organizational Unit", nwc::DS_CONTAINER_ENTRY, 0},
        {"NETWARE 5 SERVER", "NLS:Product Container", nwc::DS_CONTAINER_ENTRY, 1},
        {"SALES", "Organizational Unit", nwc::DS_CONTAINER_ENTRY, 3},
        {"SALESLINK", "Alias", nwc::DS_ALIAS_ENTRY | nwc::DS_CONTAINER_ALIAS, 0},
    };
    // Asserted and not just expected, because the loop below uses the same index for both lists.
    ASSERT_EQ(got.objects.size(), qsizetype(std::size(want)));
    for (qsizetype i = 0; i < got.objects.size(); ++i) {
        const nwc::NdsListedObject &o = got.objects.at(i);
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(o.name, QByteArray(want[i].name));
        EXPECT_EQ(o.info.baseClass, QByteArray(want[i].baseClass));
        EXPECT_EQ(o.info.objectFlags, want[i].flags);
        EXPECT_EQ(o.info.subordinateCount, want[i].subordinates);
        // readObjectInfo says the same of each.
        nwc::NdsObjectInfo info;
        QByteArray dn;
        // A listing gives the name relative to the listed container. The context reads names from
        // the root, so .ORVEK has to be added to find the object again.
        ASSERT_EQ(w.nds().readObjectInfo(ctx, o.name + ".ORVEK", dn, info), Success);
        EXPECT_EQ(info.objectFlags, o.info.objectFlags);
        EXPECT_EQ(info.subordinateCount, o.info.subordinateCount);
    }
}

// There is no result code here because each of these searches must succeed, the one that finds
// nothing included.
struct SearchCase
{
    const char *what;
    std::uint32_t flags;
    const char *nameContext;
    const char *base;
    std::uint32_t scope;
    bool aliases;
    Tokens filter;
    QStringList names;
};

TEST(LabSearch, ScopesFiltersAndNames)
{
    // Two comparisons joined by Or without parentheses. Put next to an And, it therefore needs
    // Open and Close around it to be taken as a whole.
    const Tokens users = isA("User") + Or + isA("Group");
    // A subtree is walked depth first in sorted order, so BOBLINK.ORVEK comes before the members
    // of SALES. And binds tighter than Or: Group or (User and Anderson) finds ANNA and SALESTEAM,
    // where the other grouping would find ANNA alone. When aliases are followed, BOB is met first
    // through BOBLINK and not repeated under SALES. In canonicalised output an object outside the
    // name context gets its full name with a leading dot, as .CN=ADMIN.O=ORVEK does.
    const SearchCase cases[] = {
        {"users or groups, the subtree depth first",
         Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBTREE, false, users + End,
         {"ADMIN.ORVEK", "ANNA.SALES.ORVEK", "BOB.SALES.ORVEK", "SALESTEAM.SALES.ORVEK"}},
        {"immediate subordinates only", Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBORDINATES,
         false, users + End, {"ADMIN.ORVEK"}},
        {"a superclass", Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBTREE, false,
         isA("Person") + End, {"ADMIN.ORVEK", "ANNA.SALES.ORVEK", "BOB.SALES.ORVEK"}},
        {"and", Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBTREE, false,
         isA("User") + And + cmp("Surname", nwc::FTOK_EQ, "builder") + End, {"BOB.SALES.ORVEK"}},
        {"not", Typeless, "[Root]", "SALES.ORVEK", nwc::DS_SEARCH_SUBORDINATES, false,
         Not + isA("User") + End, {"SALESTEAM.SALES.ORVEK"}},
        {"parentheses bind first", Typeless, "[Root]", "SALES.ORVEK", nwc::DS_SEARCH_SUBTREE,
         false, Open + users + Close + And + Not + cmp("CN", nwc::FTOK_EQ, "anna") + End,
         {"BOB.SALES.ORVEK", "SALESTEAM.SALES.ORVEK"}},
        {"and before or", Typeless, "[Root]", "SALES.ORVEK", nwc::DS_SEARCH_SUBTREE, false,
         isA("Group") + Or + isA("User") + And + cmp("Surname", nwc::FTOK_EQ, "Anderson") + End,
         {"ANNA.SALES.ORVEK", "SALESTEAM.SALES.ORVEK"}},
        {"present", Typeless, "[Root]", "[Root]", nwc::DS_SEARCH_SUBTREE, false,
         present("Title") + End, {"BOB.SALES.ORVEK"}},
        {"approximately, with wildcards", Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBTREE,
         false, cmp("CN", nwc::FTOK_APPROX, "b*") + Or + cmp("CN", nwc::FTOK_APPROX, "*nn*") + End,
         {"BOBLINK.ORVEK", "ANNA.SALES.ORVEK", "BOB.SALES.ORVEK"}},
        {"between, as text", Typeless, "[Root]", "SALES.ORVEK", nwc::DS_SEARCH_SUBTREE, false,
         cmp("CN", nwc::FTOK_GE, "b") + And + cmp("CN", nwc::FTOK_LE, "c") + End,
         {"BOB.SALES.ORVEK"}},
        {"naming attribute of a container", 0, "[Root]", "[Root]", nwc::DS_SEARCH_SUBTREE, false,
         cmp("OU", nwc::FTOK_EQ, "sales") + Or + cmp("C", nwc::FTOK_EQ, "FI") + End,
         {"C=FI", "OU=SALES.O=ORVEK"}},
        {"the base itself", Typeless, "[Root]", "SALES.ORVEK", nwc::DS_SEARCH_ENTRY, false,
         isA("Organizational Unit") + End, {"SALES.ORVEK"}},
        {"the root", Typeless, "[Root]", "[Root]", nwc::DS_SEARCH_ENTRY, false, isA("Top") + End,
         {"[Root]"}},
        {"the base itself not matching", Typeless, "[Root]", "SALES.ORVEK", nwc::DS_SEARCH_ENTRY,
         false, isA("User") + End, {}},
        {"certificates in their product container", Typeless, "[Root]", "[Root]",
         nwc::DS_SEARCH_SUBTREE, false, isA("NLS:License Certificate") + End,
         {"SN-1.NETWARE 5 SERVER.ORVEK"}},
        {"canonicalised, typeful, inside and outside the name context", Canonical,
         "OU=SALES.O=ORVEK", ".O=ORVEK", nwc::DS_SEARCH_SUBTREE, false, isA("User") + End,
         {".CN=ADMIN.O=ORVEK", "CN=ANNA", "CN=BOB"}},
        {"aliases as themselves", Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBTREE, false,
         isA("Alias") + End, {"BOBLINK.ORVEK", "SALESLINK.ORVEK"}},
        {"aliases followed, each object once", Typeless, "[Root]", "ORVEK",
         nwc::DS_SEARCH_SUBTREE, true, isA("User") + End,
         {"ADMIN.ORVEK", "BOB.SALES.ORVEK", "ANNA.SALES.ORVEK"}},
        {"an alias of a container as base", Typeless, "[Root]", "SALESLINK.ORVEK",
         nwc::DS_SEARCH_SUBORDINATES, true, isA("Group") + End, {"SALESTEAM.SALES.ORVEK"}},
        {"a distinguished name", Typeless, "[Root]", "ORVEK", nwc::DS_SEARCH_SUBORDINATES, false,
         cmp("Aliased Object Name", nwc::FTOK_EQ, ".ou=sales.o=orvek") + End,
         {"SALESLINK.ORVEK"}},
    };
    SmallTree w;
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A context per case, freed at the end of the round, so no flags or name context carry
        // over and the bound on contexts is not reached.
        const nwc::NdsContext ctx = w.contextWith(c.flags, c.nameContext);
        const Collected got = searchAll(w.nds(), ctx, c.base, c.scope, c.aliases, c.filter);
        EXPECT_EQ(got.rc, Success);
        EXPECT_EQ(namesOf(got), c.names);
        ASSERT_EQ(w.nds().freeContext(ctx), Success);
    }
}

TEST(LabSearch, IllFormedFiltersAreRefusedBeforeAnythingIsSearched)
{
    // Each filter breaks one rule of the grammar: an operand missing on either side, parentheses
    // that do not pair up, tokens in the wrong place, or an end that is absent or comes too early.
    const std::pair<const char *, Tokens> cases[] = {
        {"nothing", {}},
        {"only the end", End},
        {"no end", isA("User")},
        {"something after the end", isA("User") + End + isA("Group")},
        {"a dangling or", isA("User") + Or + End},
        {"or first", Or + isA("User") + End},
        {"and without a right side", isA("User") + And + End},
        {"a relation without a value", tok(nwc::FTOK_ANAME) + tok(nwc::FTOK_EQ) + End},
        {"a value without a relation", Tokens{{nwc::FTOK_ANAME, "CN", 0}} + tok(nwc::FTOK_AVAL) +
                                           End},
        {"an unclosed parenthesis", Open + isA("User") + End},
        {"a parenthesis too many", isA("User") + Close + End},
        {"empty parentheses", Open + Close + End},
        {"not twice", Not + Not + isA("User") + End},
        {"present of a value", tok(nwc::FTOK_PRESENT) + tok(nwc::FTOK_AVAL) + End},
        {"an unknown token", tok(99) + End},
    };
    SmallTree w;
    const nwc::NdsContext ctx = w.contextWith(Typeless);
    for (const auto &[what, filter] : cases) {
        SCOPED_TRACE(what);
        std::int32_t iteration = nwc::NoMoreIterations;
        // Starts with an entry in it, so the check below shows that a refused search empties the
        // list and does not just leave it alone.
        QList<nwc::NdsListedObject> result{nwc::NdsListedObject{"stale", {}}};
        // The base does not exist either. Getting NdsSyntaxViolation and not NdsNoSuchEntry shows
        // that the filter is checked before the name is looked up.
        EXPECT_EQ(w.nds().search(ctx, "NOBODY.ORVEK", nwc::DS_SEARCH_SUBTREE, false, filter,
                                 nwc::NdsDefaultBufferSize, iteration, result),
                  NdsSyntaxViolation);
        EXPECT_EQ(iteration, nwc::NoMoreIterations);
        EXPECT_TRUE(result.isEmpty());
    }
    // Nesting is bounded; within the bound it is fine.
    Tokens deep = isA("User");
    // 200 pairs of parentheses around a comparison that is valid by itself, so the depth is the
    // only thing left to refuse.
    for (int i = 0; i < 200; ++i)
        deep = Open + deep + Close;
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsListedObject> result;
    EXPECT_EQ(w.nds().search(ctx, "ORVEK", nwc::DS_SEARCH_SUBTREE, false, deep + End,
                             nwc::NdsDefaultBufferSize, iteration, result),
              NdsSyntaxViolation);
    // Two levels are within the bound, and the search runs as if they were not there.
    EXPECT_EQ(namesOf(searchAll(w.nds(), ctx, "ORVEK", nwc::DS_SEARCH_SUBTREE, false,
                                Open + Open + isA("Group") + Close + Close + End)),
              QStringList{"SALESTEAM.SALES.ORVEK"});
}

// A container of a few hundred objects made in an order other than the directory's, names in
// both cases.
struct WideContainer : LabWorld
{
    static constexpr int Count = 300;
    WideContainer()
    {
        tree("ORVEK", "O=ORVEK");
        // All users are added within one build call on the network's builder.
        build([&](lab::network::Builder &b) {
            // Counts down, so the objects are created in the reverse of the directory's order.
            // Prepending each name leaves expected in ascending order.
            for (int i = Count - 1; i >= 0; --i) {
                // Padded to three digits, so 7 becomes USER007. Without the zeros, text order
                // would put USER10 before USER2.
                QString name = QStringLiteral("USER%1").arg(i, 3, 10, QLatin1Char('0'));
                // Odd numbers are in lower case. Sorted without regard to case, user001 falls
                // between USER000 and USER002; a sort by bytes would put all the lower-case names
                // last.
                if (i % 2)
                    name = name.toLower();
                b.user("ORVEK", QStringLiteral("CN=%1.OU=WIDE.O=ORVEK").arg(name));
                expected.prepend(name);
            }
        });
        ctx = context();
        // Canonicalising is switched off, so the tests give names from the root, such as
        // WIDE.ORVEK, and get found objects back in the same form.
        EXPECT_EQ(nds().setContextFlags(ctx, Typeless), Success);
    }
    nwc::Nds &nds() { return client().nds(); }

    QStringList expected; // in the directory's order
    nwc::NdsContext ctx = 0;
};

class LabListPaging : public ::testing::TestWithParam<std::uint32_t>
{
};

// The parameter is the buffer size. However the 300 objects are split, the parts put together must
// give the same list, with nothing lost or repeated where one buffer ends and the next begins.
TEST_P(LabListPaging, EveryObjectOnceInOrderAcrossBuffers)
{
    WideContainer w;
    const std::uint32_t size = GetParam();
    const Collected listed = listAll(w.nds(), w.ctx, "WIDE.ORVEK", false, size);
    ASSERT_EQ(listed.rc, Success);
    EXPECT_EQ(namesOf(listed), w.expected);
    // Guards the test itself: if everything came in one buffer, no boundary would have been
    // crossed. The smaller sizes have to take more than 10 buffers, and 4096 at least 2.
    EXPECT_GT(listed.buffers, size < 4096 ? 10 : 1);

    const Collected found = searchAll(w.nds(), w.ctx, "WIDE.ORVEK", nwc::DS_SEARCH_SUBORDINATES,
                                      false, isA("User") + End, size);
    ASSERT_EQ(found.rc, Success);
    QStringList full;
    // A search names objects from the root here, while the listing named them relative to the
    // container, so the rest of the name is added.
    for (const QString &n : w.expected)
        full.append(n + ".WIDE.ORVEK");
    EXPECT_EQ(namesOf(found), full);
}

// From little more than one object to a buffer up to many. A size of 20 would not hold even one of
// these objects, which another test uses for its failure.
INSTANTIATE_TEST_SUITE_P(Lab, LabListPaging, ::testing::Values(40u, 60u, 500u, 4096u));

TEST(LabListIteration, AnIterationShowsTheDirectoryAsItWasAndBelongsToItsCall)
{
    WideContainer w;
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsListedObject> buffer;
    // 200 bytes are far too few for 300 objects, so the iteration stays open for the steps that
    // follow.
    ASSERT_EQ(w.nds().list(w.ctx, "WIDE.ORVEK", false, 200, iteration, buffer), Success);
    ASSERT_NE(iteration, nwc::NoMoreIterations);
    QStringList names = namesOf(Collected{Success, buffer, 1});

    // Made after the first buffer: not in this listing.
    w.user("ORVEK", "CN=AAA.OU=WIDE.O=ORVEK");
    // ZZZ sorts after all the others, in the part not yet read. A listing that looked at the
    // directory again for each buffer would pick it up.
    w.user("ORVEK", "CN=ZZZ.OU=WIDE.O=ORVEK");

    // A list iteration is no read's or search's, and no other context's.
    const nwc::NdsContext other = w.context();
    // The wrong calls get a copy, so that whatever they do to their argument, the real iteration
    // is still at hand for the loop below.
    std::int32_t borrowed = iteration;
    QList<nwc::NdsListedObject> none;
    EXPECT_EQ(w.nds().list(other, "WIDE.ORVEK", false, 200, borrowed, none), NdsInvalidIteration);
    borrowed = iteration;
    EXPECT_EQ(w.nds().search(w.ctx, "WIDE.ORVEK", nwc::DS_SEARCH_SUBORDINATES, false,
                             isA("User") + End, 200, borrowed, none),
              NdsInvalidIteration);
    borrowed = iteration;
    QList<nwc::NdsAttribute> attributes;
    EXPECT_EQ(w.nds().read(w.ctx, "WIDE.ORVEK", nwc::DS_ATTRIBUTE_NAMES, true, {}, 200, borrowed,
                           attributes),
              NdsInvalidIteration);
    // The refused close must not end the iteration: the loop below still reads it to its end.
    EXPECT_EQ(w.nds().closeIteration(other, iteration), NdsInvalidIteration);

    // Starts at 1 for the buffer already read. The limit of 1000 stops the loop if the iteration
    // never ends.
    int buffers = 1;
    while (iteration != nwc::NoMoreIterations && buffers < 1000) {
        ASSERT_EQ(w.nds().list(w.ctx, "WIDE.ORVEK", false, 200, iteration, buffer), Success);
        names += namesOf(Collected{Success, buffer, 1});
        ++buffers;
    }
    // The first buffer and all later ones together give the 300 original names, without AAA and
    // ZZZ.
    EXPECT_EQ(names, w.expected);
}

TEST(LabListIteration, ClosingMidWayEndsTheIterationAndTooSmallABufferFails)
{
    WideContainer w;
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsListedObject> buffer;
    ASSERT_EQ(w.nds().search(w.ctx, "ORVEK", nwc::DS_SEARCH_SUBTREE, false, isA("User") + End,
                             300, iteration, buffer),
              Success);
    ASSERT_NE(iteration, nwc::NoMoreIterations);
    // Keeps the number, since it is used again after the iteration has been closed.
    const std::int32_t open = iteration;
    EXPECT_EQ(w.nds().closeIteration(w.ctx, open), Success);
    EXPECT_EQ(w.nds().closeIteration(w.ctx, open), NdsInvalidIteration);
    // An iteration that was closed is refused. It does not start the search over, which only
    // NoMoreIterations does.
    EXPECT_EQ(w.nds().search(w.ctx, "ORVEK", nwc::DS_SEARCH_SUBTREE, false, isA("User") + End,
                             300, iteration, buffer),
              NdsInvalidIteration);

    // One object does not fit: the call fails and leaves nothing open.
    iteration = nwc::NoMoreIterations;
    // 20 bytes can't take even the first object. Returning an empty buffer with an open iteration
    // would let a caller loop without ever getting further, so the call fails outright.
    EXPECT_EQ(w.nds().list(w.ctx, "WIDE.ORVEK", false, 20, iteration, buffer),
              NdsInsufficientBuffer);
    EXPECT_EQ(iteration, nwc::NoMoreIterations);
    EXPECT_TRUE(buffer.isEmpty());

    // Freeing the context ends its iterations.
    const nwc::NdsContext other = w.context();
    // This context still canonicalises with the default name context O=ORVEK, unlike ctx, so the
    // leading dot is needed to mark the name as a full one.
    ASSERT_EQ(w.nds().list(other, ".WIDE.ORVEK", false, 200, iteration, buffer), Success);
    ASSERT_EQ(w.nds().freeContext(other), Success);
    // The iteration is tried through a new context, as the one it belonged to is gone.
    EXPECT_EQ(w.nds().closeIteration(w.context(), iteration), NdsInvalidIteration);
}

TEST(LabListIteration, AFaultInTheSecondCallLeavesTheIterationOpenAndNothingWhole)
{
    for (const char *call : {"list", "search"}) {
        SCOPED_TRACE(call);
        // A new world for each of the two calls, so the count of calls starts from zero and the
        // fault set for one does not reach the other.
        WideContainer w;
        auto next = [&](std::int32_t &iteration, QList<nwc::NdsListedObject> &buffer) {
            // The name is compared as a string_view because == on two char pointers would compare
            // addresses and not text.
            return std::string_view(call) == "list"
                       ? w.nds().list(w.ctx, "WIDE.ORVEK", false, 500, iteration, buffer)
                       : w.nds().search(w.ctx, "WIDE.ORVEK", nwc::DS_SEARCH_SUBORDINATES, false,
                                        isA("User") + End, 500, iteration, buffer);
        };
        // The first call passes and opens the iteration, and the second one fails. The fault hits
        // just that call: the third goes through.
        w.calls().failOn(call, ServerBusy, 2);
        std::int32_t iteration = nwc::NoMoreIterations;
        QList<nwc::NdsListedObject> buffer;
        ASSERT_EQ(next(iteration, buffer), Success);
        const std::int32_t open = iteration;
        ASSERT_NE(open, nwc::NoMoreIterations);
        EXPECT_EQ(next(iteration, buffer), ServerBusy);
        // The number is unchanged and the buffer empty, so a caller can repeat the call without
        // having taken anything in twice.
        EXPECT_EQ(iteration, open);
        EXPECT_TRUE(buffer.isEmpty());
        // The call that failed is counted as well.
        EXPECT_EQ(w.calls().count(call), 2);
        // The iteration stands: it carries on after the fault, or it can be closed.
        ASSERT_EQ(next(iteration, buffer), Success);
        EXPECT_FALSE(buffer.isEmpty());
        // Which answer is right depends on whether the third buffer was the last. If it was, the
        // iteration has ended by itself and there is nothing left to close.
        EXPECT_EQ(w.nds().closeIteration(w.ctx, iteration),
                  iteration == nwc::NoMoreIterations ? NdsInvalidIteration : Success);
    }
}

TEST(LabNdsContexts, AProgramHoldsABoundedNumberOfContexts)
{
    SmallTree w;
    nwc::Nds &nds = w.nds();
    QList<nwc::NdsContext> held;
    nwc::Completion rc = Success;
    // Allows one attempt more than the bound, which is the one that has to fail. The condition
    // also stops the loop if no attempt ever does.
    while (held.size() <= qsizetype(lab::client::MaxContextsPerProcess)) {
        nwc::NdsContext c = 0;
        rc = nds.createContextHandle(c);
        if (rc != Success)
            break;
        held.append(c);
    }
    EXPECT_EQ(rc, NdsContextCreation);
    // Exactly the bound was reached, so the refused attempt came neither too early nor too late.
    EXPECT_EQ(held.size(), qsizetype(lab::client::MaxContextsPerProcess));
    // A freed context makes room for one more.
    ASSERT_EQ(nds.freeContext(held.takeLast()), Success);
    nwc::NdsContext again = 0;
    EXPECT_EQ(nds.createContextHandle(again), Success);
    held.append(again);
    // Each context held is still good after the refusal and can be freed once.
    for (nwc::NdsContext c : held)
        EXPECT_EQ(nds.freeContext(c), Success);
}

} // namespace
