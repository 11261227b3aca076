// Attribute reads through the NDS facet: buffers, iterations and their handles.
#include "LabTestUtil.h"
#include "lab/client/ReadBuffer.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// Exercises paged attribute reads, where a read fills a list of attributes up to a given buffer
// size and passes an iteration handle back through a reference. A handle of NoMoreIterations
// starts a read, and getting it back means nothing is left; with another value the caller repeats
// the same read to go on. Most tests work on the group that BigGroup builds and whose member list
// it keeps for comparison. The last test leaves the client out and drives the buffer filling
// directly through a cursor.
const QString Group = QStringLiteral(".CN=CREW.O=ORVEK");

// A group whose members take several buffers of the client's size.
struct BigGroup : LabWorld
{
    // By used()'s count the default 150 members take far more than the largest size paged here: 15
    // bytes for the name "Member" and 40 for each 35-character value make 6015 bytes.
    explicit BigGroup(int members = 150)
    {
        tree("ORVEK", "O=ORVEK");
        build([&](lab::network::Builder &b) {
            for (int i = 0; i < members; ++i) {
                const QString name = QStringLiteral("CN=MEMBER%1.OU=DEPARTMENT%2.O=ORVEK")
                                         .arg(i, 3, 10, QLatin1Char('0'))
                                         .arg(i % 4);
                b.user("ORVEK", name);
                all.append(name);
            }
            // The leading dot in Group marks a complete name for reads through a context; the
            // builder takes names without it, so mid(1) drops it.
            b.group("ORVEK", Group.mid(1), all);
            b.attribute("ORVEK", Group.mid(1), "Description", {"The crew"});
        });
        ctx = context();
        EXPECT_EQ(client().nds().setContextFlags(ctx, 0), Success); // full names out
    }
    nwc::Nds &nds() { return client().nds(); }

    // Members in the order the group received them, which is the order reads are expected to
    // return.
    QStringList all;
    nwc::NdsContext ctx = 0;
};

// What one buffer's contents take, counted as the client counts them.
qsizetype used(const QList<nwc::NdsAttribute> &buffer)
{
    // Each attribute costs 8 bytes plus its name and one more byte, and each value 4 bytes plus
    // its contents and one more. An attribute continued in a later buffer pays for its name again
    // there.
    qsizetype n = 0;
    for (const nwc::NdsAttribute &a : buffer) {
        n += 8 + a.name.size() + 1;
        for (const QByteArray &v : a.values)
            n += 4 + v.size() + 1;
    }
    return n;
}

class LabReadPaging : public ::testing::TestWithParam<std::uint32_t>
{
};

TEST_P(LabReadPaging, EveryValueExactlyOnceInOrderWhateverTheBufferSize)
{
    const std::uint32_t bufferSize = GetParam();
    BigGroup w;
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<QByteArray> values;
    int buffers = 0;
    do {
        QList<nwc::NdsAttribute> buffer;
        ASSERT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Member"},
                               bufferSize, iteration, buffer),
                  Success);
        ASSERT_LE(used(buffer), qsizetype(bufferSize));
        // An empty buffer with a live handle would mean the read makes no progress.
        ASSERT_FALSE(buffer.isEmpty());
        for (const nwc::NdsAttribute &a : buffer) {
            EXPECT_EQ(a.name, QByteArray("Member"));
            values += a.values;
        }
        // The count also bounds the loop, so a handle that never ends fails the comparison below
        // instead of hanging the test.
        ++buffers;
        if (iteration != nwc::NoMoreIterations) {
            EXPECT_GE(iteration, 0);
        }
    } while (iteration != nwc::NoMoreIterations && buffers < 1000);

    QList<QByteArray> expected;
    for (const QString &m : w.all)
        expected.append(oem(m));
    // Comparing whole lists catches lost, repeated and reordered values at once, including at the
    // seams between buffers.
    EXPECT_EQ(values, expected);
    // At 4096 bytes, (4096 - 15) / 40 gives 102 values, so 150 members need two buffers. At 300
    // bytes 7 values fit, which takes 22 buffers; at 60 just one fits, which takes 150.
    EXPECT_GT(buffers, bufferSize >= 4096 ? 1 : 10);
}

// One member needs 15 + 40 = 55 bytes, so even the smallest size here holds one value. A size
// below that could not be paged at all.
INSTANTIATE_TEST_SUITE_P(Lab, LabReadPaging, ::testing::Values(60u, 61u, 97u, 300u, 4096u));

TEST(LabRead, AllAttributesInTheOrderGivenAcrossBuffers)
{
    BigGroup w(40);
    QList<QByteArray> names;
    int descriptions = 0;
    std::int32_t iteration = nwc::NoMoreIterations;
    do {
        QList<nwc::NdsAttribute> buffer;
        ASSERT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, true, {}, 512,
                               iteration, buffer),
                  Success);
        for (const nwc::NdsAttribute &a : buffer) {
            // An attribute split over buffers comes back under the same name each time, so only a
            // change of name counts. A name returning after another one would be added again and
            // fail the comparison.
            if (names.isEmpty() || names.last() != a.name)
                names.append(a.name);
            if (a.name == "Description")
                descriptions += int(a.values.size());
        }
    } while (iteration != nwc::NoMoreIterations);
    EXPECT_EQ(names, (QList<QByteArray>{"Member", "Description"}));
    EXPECT_EQ(descriptions, 1);
}

TEST(LabRead, NamesOnlyLeavesTheValuesOut)
{
    BigGroup w(3);
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsAttribute> result;
    ASSERT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_NAMES, true, {},
                           nwc::NdsDefaultBufferSize, iteration, result),
              Success);
    EXPECT_EQ(iteration, nwc::NoMoreIterations);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0].name, QByteArray("Member"));
    EXPECT_EQ(result[0].syntaxId, 1u);
    EXPECT_TRUE(result[0].values.isEmpty());
    EXPECT_EQ(result[1].syntaxId, 3u);
}

TEST(LabRead, AttributesTheObjectLacksAreLeftOutAndOnlyThoseFail)
{
    BigGroup w(2);
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsAttribute> result;
    // The missing attribute is dropped silently because the other one is found, and "description"
    // matches "Description" regardless of case.
    ASSERT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false,
                           {"Telephone Number", "description"}, 4096, iteration, result),
              Success);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].values, (QList<QByteArray>{"The crew"}));
    // The handle can be reused as it is because the read before fitted in one buffer and left it
    // at NoMoreIterations.
    EXPECT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Telephone Number"},
                           4096, iteration, result),
              NdsNoSuchAttribute);
    EXPECT_EQ(w.nds().read(w.ctx, ".CN=NOBODY.O=ORVEK", nwc::DS_ATTRIBUTE_VALUES, true, {}, 4096,
                           iteration, result),
              NdsNoSuchEntry);
}

TEST(LabRead, AValueLargerThanTheBufferIsRefused)
{
    LabWorld w;
    w.tree("ORVEK", "O=ORVEK");
    w.user("ORVEK", "CN=BOB.O=ORVEK");
    // The value costs 8 + 12 + 1 for the name and 4 + 200 + 1 for itself, 226 bytes together: too
    // much for 100, within 300.
    w.attribute("ORVEK", "CN=BOB.O=ORVEK", "Login Script", {QString(200, u'x')}, 9);
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsAttribute> result;
    EXPECT_EQ(w.client().nds().read(w.context(), "BOB", nwc::DS_ATTRIBUTE_VALUES, false,
                                    {"Login Script"}, 100, iteration, result),
              NdsInsufficientBuffer);
    // The refusal leaves no iteration open, so the same variable can start the larger read.
    EXPECT_EQ(iteration, nwc::NoMoreIterations);
    ASSERT_EQ(w.client().nds().read(w.context(), "BOB", nwc::DS_ATTRIBUTE_VALUES, false,
                                    {"Login Script"}, 300, iteration, result),
              Success);
    EXPECT_EQ(result[0].values[0].size(), 200);
}

TEST(LabRead, IterationHandlesAreCheckedAndReleased)
{
    BigGroup w;
    std::int32_t iteration = nwc::NoMoreIterations;
    QList<nwc::NdsAttribute> result;
    ASSERT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Member"}, 512,
                           iteration, result),
              Success);
    ASSERT_NE(iteration, nwc::NoMoreIterations);
    // Reads change the handle they are given, so the tries below work on copies and this one keeps
    // the original number.
    const std::int32_t open = iteration;

    std::int32_t bogus = open + 100;
    EXPECT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Member"}, 512,
                           bogus, result),
              NdsInvalidIteration);
    // An iteration belongs to its context.
    const nwc::NdsContext other = w.context();
    std::int32_t borrowed = open;
    EXPECT_EQ(w.nds().read(other, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Member"}, 512,
                           borrowed, result),
              NdsInvalidIteration);
    EXPECT_EQ(w.nds().closeIteration(other, open), NdsInvalidIteration);

    // Success here also shows that the refused read and close through the other context left the
    // iteration open.
    EXPECT_EQ(w.nds().closeIteration(w.ctx, open), Success);
    EXPECT_EQ(w.nds().closeIteration(w.ctx, open), NdsInvalidIteration);
    iteration = open;
    EXPECT_EQ(w.nds().read(w.ctx, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Member"}, 512,
                           iteration, result),
              NdsInvalidIteration);

    // Freeing the context ends its iterations.
    iteration = nwc::NoMoreIterations;
    ASSERT_EQ(w.nds().read(other, oem(Group), nwc::DS_ATTRIBUTE_VALUES, false, {"Member"}, 512,
                           iteration, result),
              Success);
    ASSERT_EQ(w.nds().freeContext(other), Success);
    const nwc::NdsContext fresh = w.context();
    // A new context does not inherit the handle either.
    EXPECT_EQ(w.nds().closeIteration(fresh, iteration), NdsInvalidIteration);
}

TEST(LabRead, TheLastBufferEndsTheIteration)
{
    BigGroup w;
    auto all = labtest::readAll(w.nds(), w.ctx, oem(Group), "Member", 1024);
    ASSERT_EQ(all.rc, Success);
    EXPECT_EQ(all.values.size(), w.all.size());
    // With 1024 bytes, 25 values fit (15 + 25 * 40 = 1015), so the 150 members arrive in six
    // buffers.
    EXPECT_GT(all.buffers, 1);
}

TEST(LabReadBuffer, PutsAnAttributeOnlyWithAValueAndContinuesItUnderItsName)
{
    const QList<nwc::NdsAttribute> all{{"A", 3, {"xxxx", "yyyy"}}, {"BB", 3, {"z"}}};
    // A: 8+1+1 = 10, values 4+4+1 = 9 each; BB: 8+2+1 = 11, value 4+1+1 = 6.
    lab::client::ReadCursor cursor;
    auto first = lab::client::takeReadBuffer(all, cursor, 28, false); // A with both values
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 1);
    EXPECT_EQ(first->at(0).values.size(), 2);
    // The same cursor goes on where the first call stopped. A filled all 28 bytes (10 + 9 + 9),
    // which left BB, needing 17, for this call.
    auto second = lab::client::takeReadBuffer(all, cursor, 28, false);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->at(0).name, QByteArray("BB"));
    EXPECT_TRUE(lab::client::readFinished(all, cursor));

    lab::client::ReadCursor split;
    auto part = lab::client::takeReadBuffer(all, split, 19, false); // A with one value
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->at(0).values, (QList<QByteArray>{"xxxx"}));
    auto rest = lab::client::takeReadBuffer(all, split, 19, false);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->at(0).name, QByteArray("A"));
    EXPECT_EQ(rest->at(0).values, (QList<QByteArray>{"yyyy"}));

    lab::client::ReadCursor tooSmall;
    // The name of A would fit in 18 bytes, but with its first value it needs 19. Nothing is
    // returned rather than a name without a value.
    EXPECT_FALSE(lab::client::takeReadBuffer(all, tooSmall, 18, false).has_value());
}

} // namespace
