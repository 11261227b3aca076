// Space restrictions of a volume through the Volumes facet: the scan in replies by count, an
// object's restriction and use, setting one with the server's "no limit" value by version; and
// the file counts of the volume's extended figures.
#include "LabTestUtil.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

// Sets up a small network in each test and drives the Volumes facet against it: restrictions and
// files are planted on the server side, then read or changed through the client and compared. The
// Restrictions fixture carries two servers because the value that means no limit differs between a
// 5.0 and a 3.12 server. Each test makes its own world, so nothing set in one is seen by another.
// A scan gives object ids with their bytes reversed; swapped() turns 0x04030201 back into
// 0x01020304, the form idOn() returns.
std::uint32_t swapped(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// FS1 (5.0) with DATA and 30 users, OLD (3.12) with its bindery.
struct Restrictions : LabWorld
{
    Restrictions()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        user("ORVEK", "CN=BOB.O=ORVEK", "pw");
        // Thirty users take more than two replies of twelve, so the scan test meets full replies,
        // a short one and an empty one.
        for (int i = 0; i < 30; ++i)
            user("ORVEK", QStringLiteral("CN=U%1.O=ORVEK").arg(i));
        // The SYS volume that the tests address as number 0 comes with the server; only DATA has
        // to be added by hand.
        server("FS1", 5, 0, "ORVEK");
        server("OLD", 3, 12);
        binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        volume({.server = "FS1", .name = "DATA", .number = 1});
    }
    nwc::Volumes &vols() { return client().volumes(); }
    nwc::ConnHandle admin() { return handle(login("FS1", "CN=ADMIN.O=ORVEK", "pw")); }
    nwc::ObjectId u(int i) { return idOn("FS1", QStringLiteral("CN=U%1.O=ORVEK").arg(i)); }
};

TEST(LabVolumeRestrictions, ScanPagesByCountWithSwappedIdsAndEveryValue)
{
    Restrictions w;
    QMap<nwc::ObjectId, std::uint32_t> expected;
    for (int i = 0; i < 30; ++i) {
        // Values at and above the listing bound are served like any other.
        const std::uint32_t blocks = i == 7 ? 0x10000000u : std::uint32_t(i + 1);
        // U0 gets 1 block, U29 gets 30 and U7 the one large value.
        w.spaceRestriction("FS1", "DATA", QStringLiteral("CN=U%1.O=ORVEK").arg(i), blocks);
        expected.insert(w.u(i), blocks);
    }
    const nwc::ConnHandle h = w.admin();

    QMap<nwc::ObjectId, std::uint32_t> seen;
    QList<qsizetype> counts;
    std::uint32_t sequence = 0;
    // The sequence is the number of entries received so far, so it runs 0, 12, 24, 30. Only an
    // empty reply ends the scan; the short third one does not.
    for (;;) {
        QList<nwc::VolumeRestriction> reply;
        ASSERT_EQ(w.vols().scanVolumeRestrictions(h, 1, sequence, reply), Success);
        counts.append(reply.size());
        if (reply.isEmpty())
            break;
        for (const nwc::VolumeRestriction &r : reply)
            seen.insert(swapped(r.swappedObjectId), r.restriction);
        sequence += std::uint32_t(reply.size());
    }
    EXPECT_EQ(counts, (QList<qsizetype>{12, 12, 6, 0}));
    // A repeated entry would vanish in the map, so the counts above are needed too: 12 + 12 + 6
    // entries that give 30 different ids leave no room for a duplicate.
    EXPECT_EQ(seen, expected);

    QList<nwc::VolumeRestriction> reply;
    EXPECT_EQ(w.vols().scanVolumeRestrictions(h, 7, 0, reply), NoSuchVolume);
}

TEST(LabVolumeRestrictions, AnObjectReadsItsRestrictionAndTheBlocksItsFilesTake)
{
    Restrictions w;
    w.dir("FS1", "DATA:HOME");
    // 9000 bytes fill two blocks of 4096 and part of a third, so U1 is charged 3.
    w.file("FS1", "DATA:HOME\\A.DAT", QByteArray(9000, 'a'), {.owner = "CN=U1.O=ORVEK"});
    w.file("FS1", "DATA:HOME\\HUGE.DAT", {}, {.owner = "CN=U2.O=ORVEK"});
    // A sparse file of 600 GB: more blocks than any restriction can hold.
    {
        // The file is grown directly in the folder behind the volume, after file() has created it
        // with its owner. The LL suffix matters: 600 shifted by 30 does not fit in 32 bits.
        QFile huge(w.volumeFolder("FS1", "DATA") + "/HOME/HUGE.DAT");
        ASSERT_TRUE(huge.resize(600LL << 30));
    }
    w.spaceRestriction("FS1", "DATA", "CN=U1.O=ORVEK", 25);
    const nwc::ConnHandle h = w.admin();

    std::uint32_t restriction = 0, inUse = 0;
    ASSERT_EQ(w.vols().getObjectVolumeRestriction(h, 1, w.u(1), restriction, inUse), Success);
    EXPECT_EQ(restriction, 25u);
    EXPECT_EQ(inUse, 3u);
    ASSERT_EQ(w.vols().getObjectVolumeRestriction(h, 1, w.u(2), restriction, inUse), Success);
    // Nothing was set for U2, which is not an error: the call succeeds and reports the no-limit
    // value beside the use.
    EXPECT_EQ(restriction, nwc::NoRestriction4);
    // 600 * 2^30 / 4096 is 157286400, or 0x09600000, so the use is reported in full and not cut
    // off at 0x08000000.
    EXPECT_EQ(inUse, std::uint32_t((600LL << 30) / 4096));
    EXPECT_GE(inUse, 0x08000000u);
    EXPECT_EQ(w.vols().getObjectVolumeRestriction(h, 1, 0x0BADF00D, restriction, inUse),
              NoSuchObject);
}

// An empty kept means the restriction is gone. That differs from a kept of 0, which is a
// restriction like any other, and from 100, which shows that a refused call left the old one
// alone.
struct SetCase
{
    const char *server;
    std::uint32_t value;
    nwc::Completion rc;
    std::optional<std::uint32_t> kept; // what the server then holds
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SetCase.
void PrintTo(const SetCase &c, std::ostream *os)
{
    *os << c.server << " 0x" << std::hex << c.value;
}

class LabSetVolumeRestriction : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(LabSetVolumeRestriction, TheServersNoLimitValueTakesTheRestrictionAway)
{
    const SetCase &c = GetParam();
    Restrictions w;
    const bool old = QByteArray(c.server) == "OLD";
    const QString user = old ? QStringLiteral("JOE") : QStringLiteral("CN=U3.O=ORVEK");
    // A restriction must exist beforehand, or taking it away would look the same as never having
    // had one.
    w.spaceRestriction(c.server, "SYS", user, 100);
    const nwc::ConnHandle h = old ? w.handle(w.login("OLD", "SUPERVISOR", {})) : w.admin();
    const nwc::ObjectId id = w.idOn(c.server, user);

    EXPECT_EQ(w.vols().setObjectVolumeRestriction(h, 0, id, c.value), c.rc);
    std::uint32_t held = 0, inUse = 0;
    ASSERT_EQ(w.vols().getObjectVolumeRestriction(h, 0, id, held, inUse), Success);
    // An empty kept falls back to the no-limit value of the server's own version, as that is what
    // a read gives once no restriction is left.
    EXPECT_EQ(held, c.kept.value_or(old ? nwc::NoRestriction3 : nwc::NoRestriction4));
}

// The same number changes meaning with the version: 0x40000000 is stored as a plain restriction on
// FS1 but removes it on OLD, while 0x80000000 removes it on FS1 and is refused on OLD.
INSTANTIATE_TEST_SUITE_P(ByVersion, LabSetVolumeRestriction,
                         ::testing::Values(SetCase{"FS1", 0x80000000u, Success, std::nullopt},
                                           SetCase{"FS1", 0x40000000u, Success, 0x40000000u},
                                           SetCase{"FS1", 0x80000001u, InvalidParameter, 100u},
                                           SetCase{"FS1", 5, Success, 5u},
                                           SetCase{"FS1", 0, Success, 0u},
                                           SetCase{"OLD", 0x40000000u, Success, std::nullopt},
                                           SetCase{"OLD", 0x80000000u, InvalidParameter, 100u},
                                           SetCase{"OLD", 7, Success, 7u}));

TEST(LabVolumeRestrictions, SettingNeedsSupervisorAndAKnownObject)
{
    Restrictions w;
    const nwc::ConnHandle bob = w.handle(w.login("FS1", "CN=BOB.O=ORVEK", "pw"));
    // Object and volume are both valid here, so only the missing rights can cause the refusal.
    EXPECT_EQ(w.vols().setObjectVolumeRestriction(bob, 1, w.u(1), 10), NoModifyRights);
    EXPECT_EQ(w.vols().setObjectVolumeRestriction(w.admin(), 1, 0x0BADF00D, 10), NoSuchObject);
    EXPECT_EQ(w.vols().setObjectVolumeRestriction(w.admin(), 9, w.u(1), 10), NoSuchVolume);
}

TEST(LabVolumeFigures, FilesAreCountedByWhatTheirAttributesSay)
{
    constexpr std::uint32_t CantCompress = 0x20000000;
    Restrictions w;
    // The volume has to be declared with extendedFigures, as one without them answers the call
    // with InvalidParameter.
    w.volume({.server = "FS1", .name = "FIG", .number = 2, .extendedFigures = true});
    w.dir("FS1", "FIG:D");
    w.file("FS1", "FIG:D\\PLAIN1", "x");
    w.file("FS1", "FIG:D\\PLAIN2", "x", {.attributes = CantCompress});
    w.file("FS1", "FIG:D\\PACKED", "x", {.attributes = nwc::FA_COMPRESSED});
    w.file("FS1", "FIG:D\\AWAY", "x", {.attributes = nwc::FA_MIGRATED});
    w.file("FS1", "FIG:D\\GONE1", "x");
    w.file("FS1", "FIG:D\\GONE2", "x", {.attributes = nwc::FA_COMPRESSED});
    const nwc::ConnHandle h = w.admin();
    nwc::DirHandle dir = 0;
    ASSERT_EQ(w.vols().allocTempDirHandle(h, 0, "FIG:D", dir), Success);
    // Deleted files are still counted, as limbo streams, so both must go before the figures are
    // read.
    for (const char *name : {"GONE1", "GONE2"})
        ASSERT_EQ(w.client().entries().deleteNSEntry(h, dir, name, nwc::NsDos, 6), Success);

    nwc::ExtendedVolumeInfo info;
    ASSERT_EQ(w.vols().getExtendedVolumeInfo(h, 2, info), Success);
    // Compressed, migrated and deleted files are left out of this count, but PLAIN2 is in it and
    // again among the non-compressible ones. Six files therefore give figures that add up to 7.
    EXPECT_EQ(info.dataStreams, 2u); // PLAIN1, PLAIN2
    EXPECT_EQ(info.compressedDataStreams, 1u);
    EXPECT_EQ(info.nonCompressibleDataStreams, 1u);
    EXPECT_EQ(info.migratedDataStreams, 1u);
    // GONE1 alone; GONE2 was compressed and is counted only in the next figure.
    EXPECT_EQ(info.limboDataStreams, 1u);
    EXPECT_EQ(info.compressedLimboDataStreams, 1u);
}

} // namespace
