// NDS names as text, without a lab: parsing, writing back, relative names, padded tree names.
#include "LabTestUtil.h"
#include "lab/server/NdsName.h"

#include <gtest/gtest.h>

using lab::server::nds::parseName;
using lab::server::nds::Rdn;
using lab::server::nds::Rdns;

namespace {

// Checks the text side of NDS names with plain function calls, so no server, tree or connection is
// needed. Rows of a table run through parseName, which splits text into parts from the leaf
// upwards and reports root and dots apart from them. The later tests take such part lists onwards:
// formatRdns writes them out and parseName must read them back, and relativeTo cuts a context off
// their end. Tree name padding stands alone.
struct ParseCase
{
    const char *text;
    bool root;
    bool leadingDot;
    // Counted rather than kept as empty parts: "CN=BOB.OU=HQ.." gives 2 and still only two parts.
    int trailingDots;
    // Leaf first. An empty type means the text named none, so "cn=BOB.SALES" gives {CN, BOB} and
    // {"", SALES}.
    Rdns rdns;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.text});
}

class LabParseName : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(LabParseName, SplitsIntoRelativeNames)
{
    const ParseCase &c = GetParam();
    auto parsed = parseName(QString::fromUtf8(c.text));
    // Stops here on failure, because the lines below dereference the optional.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->root, c.root);
    EXPECT_EQ(parsed->leadingDot, c.leadingDot);
    EXPECT_EQ(parsed->trailingDots, c.trailingDots);
    // Both lists are read with one index below, so unequal sizes must end the test first.
    ASSERT_EQ(parsed->rdns.size(), c.rdns.size());
    for (qsizetype i = 0; i < c.rdns.size(); ++i) {
        EXPECT_EQ(parsed->rdns[i].type, c.rdns[i].type) << c.text << " #" << i;
        EXPECT_EQ(parsed->rdns[i].value, c.rdns[i].value) << c.text << " #" << i;
    }
}

const Rdn Bob{"CN", "BOB"};
const Rdn Sales{"OU", "SALES"};
const Rdn Orvek{"O", "ORVEK"};

INSTANTIATE_TEST_SUITE_P(
    Lab, LabParseName,
    ::testing::Values(
        ParseCase{"CN=BOB.OU=SALES.O=ORVEK", false, false, 0, {Bob, Sales, Orvek}},
        ParseCase{"BOB.SALES.ORVEK", false, false, 0, {{"", "BOB"}, {"", "SALES"}, {"", "ORVEK"}}},
        ParseCase{"cn=BOB.SALES", false, false, 0, {Bob, {"", "SALES"}}},
        ParseCase{".CN=BOB.O=ORVEK", false, true, 0, {Bob, Orvek}},
        ParseCase{"BOB.", false, false, 1, {{"", "BOB"}}},
        ParseCase{"CN=BOB.OU=HQ..", false, false, 2, {Bob, {"OU", "HQ"}}},
        ParseCase{"[Root]", true, false, 0, {}}, ParseCase{".[ROOT]", true, true, 0, {}},
        ParseCase{"CN=A\\.B.O=ORVEK", false, false, 0, {{"CN", "A.B"}, Orvek}},
        ParseCase{"A\\=B", false, false, 0, {{"", "A=B"}}},
        ParseCase{"CN=John Smith.O=ORVEK", false, false, 0, {{"CN", "John Smith"}, Orvek}}));

// Refused are empty text, dots alone, an empty part in the middle, an unknown type, a type without
// a value, leading and trailing dots together, and a final backslash with nothing left to escape.
TEST(LabParseNameErrors, RefusesMalformedNames)
{
    for (const char *text :
         {"", ".", "..", "BOB..SALES", "XX=BOB.O=ORVEK", "CN=.O=ORVEK", ".BOB.ORVEK.", "BOB\\"})
        EXPECT_FALSE(parseName(QString::fromUtf8(text)).has_value()) << text;
}

TEST(LabFormatRdns, EscapesWhatParsingWouldSplitOn)
{
    // The value is A.B=C\D. Its dot, equals sign and backslash each gain a backslash, while the
    // dot before O=ORVEK stays bare as the separator.
    const Rdns odd{{"CN", "A.B=C\\D"}, Orvek};
    const QString text = lab::server::nds::formatRdns(odd, false);
    EXPECT_EQ(text, QStringLiteral("CN=A\\.B\\=C\\\\D.O=ORVEK"));
    auto back = parseName(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rdns, odd);
    EXPECT_EQ(lab::server::nds::formatRdns(odd, true), QStringLiteral("A\\.B\\=C\\\\D.ORVEK"));
}

TEST(LabFormatRdns, AValueNamedLikeTheRootReadsBackAsThatValue)
{
    for (const bool typeless : {false, true}) {
        // Written bare, this value would parse as the root, which is matched in any case. The
        // typeless form is the hard one, since no CN= sets it apart.
        const Rdns alone{{"CN", "[root]"}};
        const auto back = parseName(lab::server::nds::formatRdns(alone, typeless));
        ASSERT_TRUE(back.has_value()) << typeless;
        EXPECT_FALSE(back->root) << typeless;
        ASSERT_EQ(back->rdns.size(), 1) << typeless;
        EXPECT_EQ(back->rdns.first().value, QStringLiteral("[root]")) << typeless;
    }
}

TEST(LabRelativeTo, StripsTheContextOnlyForNamesStrictlyBelowIt)
{
    const Rdns context{Sales, Orvek};
    auto below = lab::server::nds::relativeTo({Bob, Sales, Orvek}, context);
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(*below, (Rdns{Bob}));
    // Typeless parts match any type, in any case.
    auto typeless =
        lab::server::nds::relativeTo({{"", "bob"}, {"", "sales"}, {"", "orvek"}}, context);
    ASSERT_TRUE(typeless.has_value());
    // The result keeps the spelling of the name passed in, not that of the context.
    EXPECT_EQ(typeless->first().value, QStringLiteral("bob"));

    // EXPECT_FALSE tests whether the optional holds a value, so an empty list returned for the
    // context itself would fail.
    EXPECT_FALSE(lab::server::nds::relativeTo({Sales, Orvek}, context)); // the context itself
    EXPECT_FALSE(lab::server::nds::relativeTo({Bob, {"OU", "HQ"}, Orvek}, context));   // beside it
    EXPECT_FALSE(lab::server::nds::relativeTo({Bob, {"L", "SALES"}, Orvek}, context)); // other type
}

TEST(LabPaddedTreeName, FillsToThirtyTwoWithUnderscores)
{
    EXPECT_EQ(lab::server::nds::paddedTreeName(QStringLiteral("ORVEK")),
              QStringLiteral("ORVEK___________________________"));
    // ORVEK has 5 letters, so 27 underscores follow; the size check does not depend on counting
    // them in the literal.
    EXPECT_EQ(lab::server::nds::paddedTreeName(QStringLiteral("ORVEK")).size(), 32);
}

} // namespace
