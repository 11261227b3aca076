// The requester's name rules through the NDS facet: names going in (mapNameToId), names coming
// out (mapIdToName, readObjectInfo, read) and abbreviation, against name contexts and flags.
#include "LabTestUtil.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// Runs the NDS name calls against a small tree that each test builds afresh as a Names object, so
// no state passes between tests. A test first makes a context holding a name context and flags,
// then sends names or ids through it on a server connection. Tables of rows cover names read in,
// names written out and abbreviation separately; the LabNameRules tests chain these steps and
// require the original id back. The last tests cover ids across two servers and the details
// reported for an entry.
constexpr std::uint32_t Canon = nwc::DCV_CANONICALIZE_NAMES;
// Shapes names on the way out. Input without types is accepted even when it is off, as the
// ADMIN.ORVEK row with flags 0 shows.
constexpr std::uint32_t Typeless = nwc::DCV_TYPELESS_NAMES;

const QString Bob = QStringLiteral("CN=BOB.OU=SALES.O=ORVEK");
const QString Admin = QStringLiteral("CN=ADMIN.O=ORVEK");
const QString Carol = QStringLiteral("CN=CAROL.OU=HQ.O=ORVEK");
// Mixed case with an umlaut, so the tests can tell the stored spelling from the one used for
// looking up.
const QString Mueller = QStringLiteral("CN=Müller.OU=SALES.O=ORVEK");
const QString Asa = QStringLiteral("CN=ÅSA.OU=KÖLN.O=ORVEK");
const QString SalesOu = QStringLiteral("OU=SALES.O=ORVEK");
const QString OrvekO = QStringLiteral("O=ORVEK");
const QString Root = QStringLiteral("[Root]");

// The tree all tests start from. OU=HQ and OU=KÖLN are not set up by name; they exist because
// Carol and Asa are placed in them, and later tests count on them. Adding a user here changes the
// subordinate counts expected in LabReadObjectInfo.
struct Names : LabWorld
{
    Names()
    {
        // The tree comes first, since the users and the server below refer to it by name.
        tree("ORVEK", SalesOu);
        user("ORVEK", Bob);
        user("ORVEK", Admin);
        user("ORVEK", Carol);
        user("ORVEK", Mueller);
        user("ORVEK", Asa);
        server("FS1", 5, 0, "ORVEK");
        conn = handle(attach("FS1"));
    }

    nwc::Nds &nds() { return client().nds(); }

    // Makes a new context on each call, so one test can hold several with different settings. The
    // checks are EXPECT because the fatal ASSERT macros return without a value and do not compile
    // in a function that returns one.
    nwc::NdsContext contextWith(const QString &nameContext, std::uint32_t flags)
    {
        const nwc::NdsContext c = context();
        // Set before the flags, so the name context is read under the flags a new context starts
        // with, not under those of the test case.
        EXPECT_EQ(nds().setNameContext(c, oem(nameContext)), Success) << nameContext.toStdString();
        EXPECT_EQ(nds().setContextFlags(c, flags), Success);
        return c;
    }

    // Asks FS1, the server behind conn. Ids differ per server, so one taken from elsewhere would
    // not compare equal.
    nwc::ObjectId idOf(const QString &object) { return idOn("FS1", object); }

    nwc::ConnHandle conn = 0;
};

struct InCase
{
    const char *nameContext;
    std::uint32_t flags;
    const char *input;
    const char *object; // full name, nullptr: not found
};

// The context and flags are printed too, because the input alone does not identify a row: BOB
// appears both with Canon and with flags 0.
void PrintTo(const InCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.input, "in", c.nameContext, "flags" + std::to_string(c.flags)});
}

class LabNameIn : public ::testing::TestWithParam<InCase>
{
};

TEST_P(LabNameIn, ResolvesAsTheRequesterDoes)
{
    const InCase &c = GetParam();
    Names w;
    const nwc::NdsContext ctx = w.contextWith(QString::fromUtf8(c.nameContext), c.flags);
    nwc::ObjectId id = 0;
    // Input goes through oem() because some rows hold letters outside ASCII, such as åsa.
    const nwc::Completion rc = w.nds().mapNameToId(ctx, w.conn, oem(c.input), id);
    // A row without an object expects this exact error and ends here, as there is no id to
    // compare.
    if (!c.object) {
        EXPECT_EQ(rc, NdsNoSuchEntry) << c.input;
        return;
    }
    ASSERT_EQ(rc, Success) << c.input;
    // Compares ids, not text, so the rules for names coming out play no part in this test.
    EXPECT_EQ(id, w.idOf(QString::fromUtf8(c.object))) << c.input;
}

// With Canon under OU=SALES.O=ORVEK, BOB gets the whole context appended. ADMIN. drops SALES first
// and becomes ADMIN.O=ORVEK; ORVEK.. drops both parts and starts at the root; a third dot has
// nothing left to drop, so nothing is found. ADMIN.ORVEK without dots is looked up below SALES and
// fails, with no second try from the root. OU=BOB fails because a written type must match, and
// MULLER because folding case does not remove the umlaut.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabNameIn,
    ::testing::Values(
        // Relative to the name context.
        InCase{"OU=SALES.O=ORVEK", Canon, "BOB", "CN=BOB.OU=SALES.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "cn=bob", "CN=BOB.OU=SALES.O=ORVEK"},
        InCase{"SALES.ORVEK", Canon, "BOB", "CN=BOB.OU=SALES.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "OU=BOB", nullptr},
        InCase{"OU=SALES.O=ORVEK", Canon, "ADMIN.ORVEK", nullptr},
        // Each trailing dot goes one container up.
        InCase{"OU=SALES.O=ORVEK", Canon, "ADMIN.", "CN=ADMIN.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "CN=CAROL.OU=HQ.", "CN=CAROL.OU=HQ.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "ORVEK..", "O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "ADMIN.ORVEK..", "CN=ADMIN.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "ORVEK...", nullptr},
        // A leading dot starts at the root.
        InCase{"OU=SALES.O=ORVEK", Canon, ".CN=ADMIN.O=ORVEK", "CN=ADMIN.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, ".ADMIN.ORVEK", "CN=ADMIN.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, ".BOB", nullptr},
        InCase{"OU=SALES.O=ORVEK", Canon, "[Root]", "[Root]"},
        // [Root] as name context is the root itself.
        InCase{"[Root]", Canon, "ADMIN.ORVEK", "CN=ADMIN.O=ORVEK"},
        InCase{"[Root]", Canon, "BOB", nullptr},
        // Canonicalisation off: full names only.
        InCase{"OU=SALES.O=ORVEK", 0, "ADMIN.ORVEK", "CN=ADMIN.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", 0, ".CN=BOB.OU=SALES.O=ORVEK", "CN=BOB.OU=SALES.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Typeless, "BOB.SALES.ORVEK", "CN=BOB.OU=SALES.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", 0, "BOB", nullptr},
        InCase{"OU=SALES.O=ORVEK", 0, "ADMIN.", nullptr},
        // Case is ignored in every letter of the code page, in names and name contexts.
        InCase{"OU=SALES.O=ORVEK", Canon, "MÜLLER", "CN=Müller.OU=SALES.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "cn=müller", "CN=Müller.OU=SALES.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", Canon, "MULLER", nullptr},
        InCase{"OU=köln.O=ORVEK", Canon, "åsa", "CN=ÅSA.OU=KÖLN.O=ORVEK"},
        InCase{"OU=SALES.O=ORVEK", 0, "åsa.kÖln.orvek", "CN=ÅSA.OU=KÖLN.O=ORVEK"}));

struct OutCase
{
    const char *nameContext;
    std::uint32_t flags;
    const char *object;
    // A full name in every row: the name context never shortens it, and only Typeless changes its
    // form.
    const char *shown;
};

void PrintTo(const OutCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.object, "in", c.nameContext, "flags" + std::to_string(c.flags)});
}

class LabNameOut : public ::testing::TestWithParam<OutCase>
{
};

TEST_P(LabNameOut, ComesOutFullInTheContextsStyle)
{
    const OutCase &c = GetParam();
    Names w;
    const nwc::NdsContext ctx = w.contextWith(QString::fromUtf8(c.nameContext), c.flags);
    const QString object = QString::fromUtf8(c.object);
    nwc::OemString name;
    // The id comes from the same server as the connection, as it must to map back.
    ASSERT_EQ(w.nds().mapIdToName(ctx, w.conn, w.idOf(object), name), Success);
    EXPECT_EQ(name, oem(c.shown));

    // readObjectInfo reports its distinguished name the same way.
    nwc::OemString dn;
    nwc::NdsObjectInfo info;
    // The leading dot makes the lookup start at the root. Without it, a row with Canon would
    // append its name context to a name that is already full.
    ASSERT_EQ(w.nds().readObjectInfo(ctx, oem(u'.' + object), dn, info), Success);
    EXPECT_EQ(dn, oem(c.shown));
}

// ADMIN and CAROL lie outside OU=SALES yet come out without a leading dot, unlike abbreviated
// names. Typeless removes every type, so CN=CAROL.OU=HQ.O=ORVEK becomes CAROL.HQ.ORVEK.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabNameOut,
    ::testing::Values(
        OutCase{"OU=SALES.O=ORVEK", Canon, "CN=BOB.OU=SALES.O=ORVEK", "CN=BOB.OU=SALES.O=ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Canon | Typeless, "CN=BOB.OU=SALES.O=ORVEK", "BOB.SALES.ORVEK"},
        OutCase{"[Root]", Canon, "CN=BOB.OU=SALES.O=ORVEK", "CN=BOB.OU=SALES.O=ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Canon, "CN=ADMIN.O=ORVEK", "CN=ADMIN.O=ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Canon | Typeless, "CN=CAROL.OU=HQ.O=ORVEK", "CAROL.HQ.ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Canon, "OU=SALES.O=ORVEK", "OU=SALES.O=ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Canon, "[Root]", "[Root]"},
        OutCase{"OU=SALES.O=ORVEK", 0, "CN=BOB.OU=SALES.O=ORVEK", "CN=BOB.OU=SALES.O=ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Typeless, "CN=BOB.OU=SALES.O=ORVEK", "BOB.SALES.ORVEK"},
        // Names come out as they were written, whatever case they were looked up in.
        OutCase{"OU=KÖLN.O=ORVEK", Canon | Typeless, "CN=Müller.OU=SALES.O=ORVEK",
                "Müller.SALES.ORVEK"},
        OutCase{"OU=SALES.O=ORVEK", Canon, "CN=ÅSA.OU=KÖLN.O=ORVEK", "CN=ÅSA.OU=KÖLN.O=ORVEK"}));

// What the library does with a name that came out: abbreviate it when the context
// canonicalises, then hand it back in through the same context.
TEST(LabNameRules, EveryNameThatComesOutReadsBackThroughTheSameContext)
{
    // One world serves all 200 combinations: 5 name contexts, 4 flag settings and 10 objects.
    Names w;
    const QString kolnOu = QStringLiteral("OU=KÖLN.O=ORVEK");
    const QStringList objects{
        Bob, Admin, Carol, Mueller, Asa, SalesOu, OrvekO, kolnOu, QStringLiteral("OU=HQ.O=ORVEK"),
        Root};
    const QStringList contexts{SalesOu, OrvekO, kolnOu, QStringLiteral("OU=HQ.O=ORVEK"), Root};
    for (const QString &nameContext : contexts)
        for (std::uint32_t flags : {0u, Canon, Typeless, Canon | Typeless})
            for (const QString &object : objects) {
                const nwc::NdsContext ctx = w.contextWith(nameContext, flags);
                nwc::OemString name;
                ASSERT_EQ(w.nds().mapIdToName(ctx, w.conn, w.idOf(object), name), Success);
                nwc::OemString in = name;
                // The result counts as success when it is not negative, so it is not compared with
                // Success. Under OU=SALES.O=ORVEK with Canon, Admin turns into .CN=ADMIN.O=ORVEK,
                // and that dot is what lets the next call find it.
                ASSERT_GE(w.nds().abbreviateName(ctx, name, in), 0);
                nwc::ObjectId back = 0;
                // EXPECT rather than ASSERT, so a failed combination still reaches freeContext and
                // the loop goes on to the others.
                EXPECT_EQ(w.nds().mapNameToId(ctx, w.conn, in, back), Success)
                    << in.toStdString() << " in " << nameContext.toStdString();
                EXPECT_EQ(back, w.idOf(object))
                    << object.toStdString() << " as " << in.toStdString() << " in "
                    << nameContext.toStdString() << " flags " << flags;
                // Each pass makes its own context, so it is given back here instead of piling up
                // in the one client.
                w.nds().freeContext(ctx);
            }
}

struct AbbreviateCase
{
    const char *nameContext;
    std::uint32_t flags;
    const char *full;
    const char *abbreviated;
};

void PrintTo(const AbbreviateCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.full, "in", c.nameContext, "flags" + std::to_string(c.flags)});
}

class LabAbbreviate : public ::testing::TestWithParam<AbbreviateCase>
{
};

// The call takes a context and text but no connection, which fits the rows that shorten names of
// objects the tree lacks.
TEST_P(LabAbbreviate, ShortensRelativeToTheNameContext)
{
    const AbbreviateCase &c = GetParam();
    Names w;
    const nwc::NdsContext ctx = w.contextWith(QString::fromUtf8(c.nameContext), c.flags);
    nwc::OemString out;
    // The full name is passed without oem(), which works because these rows are plain ASCII; a row
    // with an umlaut would need the conversion.
    ASSERT_GE(w.nds().abbreviateName(ctx, c.full, out), 0);
    EXPECT_EQ(out, QByteArray(c.abbreviated)) << c.full;
}

// A name below the context loses the context's parts: under O=ORVEK, Bob keeps CN=BOB.OU=SALES. A
// name outside it gains a leading dot, because CN=ADMIN.O=ORVEK read back under OU=SALES.O=ORVEK
// would have the context appended. Under [Root] there is nothing to cut and no dot is needed. A
// leading dot on the input is dropped where the name can be shortened, but stays when Canon is
// off.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabAbbreviate,
    ::testing::Values(
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon, "CN=BOB.OU=SALES.O=ORVEK", "CN=BOB"},
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon, ".CN=BOB.OU=SALES.O=ORVEK", "CN=BOB"},
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon | Typeless, "CN=BOB.OU=SALES.O=ORVEK", "BOB"},
        // Without canonicalisation names stay as they are.
        AbbreviateCase{"OU=SALES.O=ORVEK", 0, "CN=BOB.OU=SALES.O=ORVEK", "CN=BOB.OU=SALES.O=ORVEK"},
        AbbreviateCase{"OU=SALES.O=ORVEK", Typeless, ".CN=BOB.OU=SALES.O=ORVEK",
                       ".CN=BOB.OU=SALES.O=ORVEK"},
        AbbreviateCase{"O=ORVEK", Canon, "CN=BOB.OU=SALES.O=ORVEK", "CN=BOB.OU=SALES"},
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon, "CN=ADMIN.O=ORVEK", ".CN=ADMIN.O=ORVEK"},
        AbbreviateCase{"[Root]", Canon, "CN=ADMIN.O=ORVEK", "CN=ADMIN.O=ORVEK"},
        AbbreviateCase{"[Root]", Canon, "[Root]", "[Root]"},
        // Names the tree does not hold are shortened as written.
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon, "CN=GHOST.OU=SALES.O=ORVEK", "CN=GHOST"},
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon, "GHOST.SALES.ORVEK", "GHOST"},
        AbbreviateCase{"OU=SALES.O=ORVEK", Canon, "CN=GHOST.O=ELSEWHERE", ".CN=GHOST.O=ELSEWHERE"},
        AbbreviateCase{"[Root]", Canon, "CN=GHOST.O=ELSEWHERE", "CN=GHOST.O=ELSEWHERE"}));

TEST(LabNameRules, AbbreviatedNamesReadBackWithCanonicalisation)
{
    Names w;
    const nwc::NdsContext ctx = w.contextWith(SalesOu, Canon);
    // Covers an object below the context, objects beside it, the context itself and its parent.
    // The context itself is the edge case, as nothing would remain after cutting.
    for (const QString &object : {Bob, Admin, Carol, SalesOu, OrvekO}) {
        nwc::OemString shortName;
        ASSERT_GE(w.nds().abbreviateName(ctx, oem(object), shortName), 0);
        nwc::ObjectId id = 0;
        ASSERT_EQ(w.nds().mapNameToId(ctx, w.conn, shortName, id), Success)
            << shortName.toStdString();
        EXPECT_EQ(id, w.idOf(object)) << shortName.toStdString();
    }
}

TEST(LabNameRules, DistinguishedNameValuesAreFullNamesInTheContextsStyle)
{
    Names w;
    // Both reads below fetch this one value, so a difference in the text can only come from the
    // reading context.
    w.dnAttribute("ORVEK", Carol, "Manager", {Bob});
    const nwc::NdsContext relative = w.contextWith(OrvekO, Canon | Typeless);
    const nwc::NdsContext full = w.contextWith(SalesOu, 0);
    // Both pairs must have the same type for the braced list to be deduced; std::pair turns the
    // two literals of different length into const char pointers.
    for (auto [ctx, expected] :
         {std::pair{relative, "BOB.SALES.ORVEK"}, std::pair{full, "CN=BOB.OU=SALES.O=ORVEK"}}) {
        // Reset for each read, so the second starts from the beginning and does not carry on from
        // the first.
        std::int32_t iteration = nwc::NoMoreIterations;
        QList<nwc::NdsAttribute> result;
        ASSERT_EQ(w.nds().read(ctx, oem(u'.' + Carol), nwc::DS_ATTRIBUTE_VALUES, false, {"Manager"},
                               nwc::NdsDefaultBufferSize, iteration, result),
                  Success);
        ASSERT_EQ(result.size(), 1);
        EXPECT_EQ(result[0].syntaxId, 1u);
        // Under O=ORVEK with Canon the value is still BOB.SALES.ORVEK and not BOB.SALES: values
        // are not shortened to the name context.
        EXPECT_EQ(result[0].values, (QList<QByteArray>{expected}));
    }
}

TEST(LabSpecialTrustees, HaveFixedIdsBothWaysButNoEntry)
{
    Names w;
    // A second server in the same tree, needed to show that these ids, unlike those of ordinary
    // objects, do not depend on the server.
    w.server("FS2", 4, 11, "ORVEK");
    const nwc::ConnHandle fs2 = w.handle(w.attach("FS2"));
    const nwc::NdsContext ctx = w.context();
    for (const char *name : {"[Public]", "[Supervisor]"}) {
        nwc::ObjectId one = 0;
        nwc::ObjectId two = 0;
        ASSERT_EQ(w.nds().mapNameToId(ctx, w.conn, name, one), Success);
        ASSERT_EQ(w.nds().mapNameToId(ctx, fs2, name, two), Success);
        EXPECT_EQ(one, two) << name;
        nwc::OemString back;
        // The id came from FS1 but is mapped back through FS2, which fails for an ordinary object.
        ASSERT_EQ(w.nds().mapIdToName(ctx, fs2, one, back), Success);
        EXPECT_EQ(back, QByteArray(name));
        nwc::OemString dn;
        nwc::NdsObjectInfo info;
        // The name maps to an id, yet there is no entry behind it to describe.
        EXPECT_EQ(w.nds().readObjectInfo(ctx, name, dn, info), NdsNoSuchEntry) << name;
    }
    nwc::ObjectId pub = 0;
    nwc::ObjectId sup = 0;
    w.nds().mapNameToId(ctx, w.conn, "[Public]", pub);
    w.nds().mapNameToId(ctx, w.conn, "[Supervisor]", sup);
    // The loop compares each name only with itself, so it would also pass if both names shared one
    // id.
    EXPECT_NE(pub, sup);
}

TEST(LabObjectIds, DifferPerServerAndMapBackOnlyThroughTheirOwnServer)
{
    Names w;
    w.server("FS2", 4, 11, "ORVEK");
    const nwc::ConnHandle fs2 = w.handle(w.attach("FS2"));
    // With the root as name context, full names resolve as written even though Canon is on.
    const nwc::NdsContext ctx = w.contextWith(Root, Canon);

    // Gathers the ids from both servers, so the 6 objects must yield 12 different values.
    QSet<nwc::ObjectId> seen;
    for (const QString &object : {Bob, Admin, Carol, SalesOu, OrvekO, Root}) {
        nwc::ObjectId on1 = 0;
        nwc::ObjectId on2 = 0;
        ASSERT_EQ(w.nds().mapNameToId(ctx, w.conn, oem(object), on1), Success);
        ASSERT_EQ(w.nds().mapNameToId(ctx, fs2, oem(object), on2), Success);
        // Checked on its own because neither id is in the set yet when the two lookups below run.
        EXPECT_NE(on1, on2) << object.toStdString();
        EXPECT_FALSE(seen.contains(on1));
        EXPECT_FALSE(seen.contains(on2));
        seen << on1 << on2;

        nwc::OemString name;
        ASSERT_EQ(w.nds().mapIdToName(ctx, fs2, on2, name), Success);
        EXPECT_EQ(name, oem(object));
        // FS2 must refuse the id that FS1 gave for the same object, not quietly resolve it to
        // something else.
        EXPECT_EQ(w.nds().mapIdToName(ctx, fs2, on1, name), NdsNoSuchEntry);
    }
}

TEST(LabReadObjectInfo, ReportsClassSubordinatesAndEntryKind)
{
    Names w;
    // Adds a third entry under OU=SALES beside Bob and Müller, and one that is neither a user nor
    // a container.
    w.object("ORVEK", "CN=LASER.OU=SALES.O=ORVEK", "Printer");
    const nwc::NdsContext ctx = w.contextWith(SalesOu, Canon);
    struct Case
    {
        const char *name;
        const char *baseClass;
        std::uint32_t subordinates;
        bool container;
    };
    // Only direct children count: the root has just O=ORVEK, while O=ORVEK has ADMIN, SALES, HQ
    // and KÖLN. ORVEK.. climbs two levels from OU=SALES.O=ORVEK to the root and so names the
    // organization.
    for (const Case &c : {Case{"[Root]", "Top", 1, true}, Case{"ORVEK..", "Organization", 4, true},
                          Case{".OU=SALES.O=ORVEK", "Organizational Unit", 3, true},
                          Case{"LASER", "Printer", 0, false}, Case{"BOB", "User", 0, false}}) {
        nwc::OemString dn;
        nwc::NdsObjectInfo info;
        ASSERT_EQ(w.nds().readObjectInfo(ctx, c.name, dn, info), Success) << c.name;
        EXPECT_EQ(info.baseClass, QByteArray(c.baseClass)) << c.name;
        EXPECT_EQ(info.subordinateCount, c.subordinates) << c.name;
        // Only this bit is tested, so other bits in objectFlags may change without failing here.
        EXPECT_EQ((info.objectFlags & 0x04) != 0, c.container) << c.name;
    }
    nwc::OemString dn;
    nwc::NdsObjectInfo info;
    EXPECT_EQ(w.nds().readObjectInfo(ctx, "NOBODY", dn, info), NdsNoSuchEntry);
    // A malformed name, which parseName refuses, gives the same error as a well-formed name that
    // does not exist.
    EXPECT_EQ(w.nds().readObjectInfo(ctx, "BOB..SALES", dn, info), NdsNoSuchEntry);
}

} // namespace
