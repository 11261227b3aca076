// Volumes, their figures, mount and dismount, server paths and directory handles as the library
// sees them through the Volumes facet.
#include "LabTestUtil.h"

#include <gtest/gtest.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// Checks how the client library sees a server's volumes: lookups, figures, paged listing,
// mounting, server paths and directory handles. Tests mostly start from the Network fixture, open
// a connection handle by attaching or logging in, and pass it to the Volumes facet, comparing the
// completion code and the output arguments. Connection handles and directory handles are separate
// things: the latter are numbered within a connection and can serve as the base of a relative
// path. Table-driven suites build a new world for each case, so mounts and handles do not carry
// over.
lab::server::fs::VolumeSettings volumeSettings(const char *server, const char *name, int number,
                                               bool mounted = true)
{
    lab::server::fs::VolumeSettings s;
    s.server = QString::fromLatin1(server);
    s.name = QString::fromLatin1(name);
    s.number = number;
    s.mounted = mounted;
    // The extended figures test expects exactly this number back as totalDirectoryEntries.
    s.totalDirEntries = 1000;
    return s;
}

// FS1 (5.0) with SYS, DATA, a dismounted ARCH and VOL3; OLD, a 3.12 server with a DOS-only SYS.
struct Network : LabWorld
{
    // SYS is not added here, since server() already brings it as volume 0. OLD has no PUBLIC
    // directory; a test that needs one there adds it.
    Network()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        user("ORVEK", "CN=BOB.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK");
        server("OLD", 3, 12);
        volume(volumeSettings("FS1", "DATA", 1));
        volume(volumeSettings("FS1", "ARCH", 2, false));
        volume(volumeSettings("FS1", "VOL3", 3));
        dir("FS1", "SYS:PUBLIC");
        file("FS1", "SYS:PUBLIC\\README.TXT", "text");
    }
    nwc::Volumes &vols() { return client().volumes(); }
    // Logs in on FS1 only, with the password both users share.
    nwc::ConnHandle as(const char *user) { return handle(login("FS1", user, "pw")); }
    // Attaches without logging in, so calls made with this handle carry no user's rights.
    nwc::ConnHandle attached(const char *server) { return handle(attach(server)); }
};

TEST(LabVolumes, NumbersAndNamesOfMountedVolumesOnly)
{
    Network w;
    const nwc::ConnHandle h = w.attached("FS1");
    // Starting from 99 makes sure that the 1 checked below was written by the call.
    std::uint32_t number = 99;
    ASSERT_EQ(w.vols().getVolumeNumber(h, "data", number), Success);
    EXPECT_EQ(number, 1u);
    // A dismounted volume is answered just like a name that does not exist, and its number 2 fares
    // no better in the lookup by number below.
    EXPECT_EQ(w.vols().getVolumeNumber(h, "ARCH", number), NoSuchVolume);
    EXPECT_EQ(w.vols().getVolumeNumber(h, "NOPE", number), NoSuchVolume);

    QByteArray name;
    ASSERT_EQ(w.vols().getVolumeName(h, 3, name), Success);
    EXPECT_EQ(name, QByteArray("VOL3"));
    EXPECT_EQ(w.vols().getVolumeName(h, 2, name), NoSuchVolume);
    EXPECT_EQ(w.vols().getVolumeName(h, 4, name), NoSuchVolume);
    EXPECT_EQ(w.vols().getVolumeName(4711, 0, name), InvalidConnection);
}

TEST(LabVolumes, NameSpacesOfLongAndDosOnlyVolumesWithinRoom)
{
    Network w;
    QList<std::uint8_t> spaces;
    ASSERT_EQ(w.vols().getNameSpaces(w.attached("FS1"), 0, 8, spaces), Success);
    EXPECT_EQ(spaces, (QList<std::uint8_t>{nwc::NsDos, nwc::NsLong}));
    // Too little room is not an error: the list is cut to what fits, with the DOS name space
    // first.
    ASSERT_EQ(w.vols().getNameSpaces(w.attached("FS1"), 0, 1, spaces), Success);
    EXPECT_EQ(spaces, (QList<std::uint8_t>{nwc::NsDos}));
    ASSERT_EQ(w.vols().getNameSpaces(w.attached("OLD"), 0, 8, spaces), Success);
    EXPECT_EQ(spaces, (QList<std::uint8_t>{nwc::NsDos}));
}

struct ExtendedCase
{
    int major;
    int minor;
    bool keepsFigures;
    nwc::Completion rc;
};

// Gives a case readable parts such as "4.11" and "figures" where GoogleTest would otherwise print
// raw bytes.
void PrintTo(const ExtendedCase &c, std::ostream *os)
{
    labtest::printPlain(os, {std::to_string(c.major) + "." + std::to_string(c.minor),
                             c.keepsFigures ? "figures" : "nofigures"});
}

class LabExtendedVolumeInfo : public ::testing::TestWithParam<ExtendedCase>
{
};

// Builds on a bare LabWorld rather than Network, because the server's version is itself part of
// the case.
TEST_P(LabExtendedVolumeInfo, OnlyFrom411AndOnVolumesThatKeepThem)
{
    const ExtendedCase &c = GetParam();
    LabWorld w;
    w.server("FS", c.major, c.minor);
    lab::server::fs::VolumeSettings data = volumeSettings("FS", "DATA", 1);
    data.extendedFigures = c.keepsFigures;
    w.volume(data);
    nwc::ExtendedVolumeInfo info;
    ASSERT_EQ(w.client().volumes().getExtendedVolumeInfo(w.handle(w.attach("FS")), 1, info), c.rc);
    // A refused call must leave the figures at zero, so the 1000 entries set on the volume may
    // show up only on success.
    EXPECT_EQ(info.totalDirectoryEntries, c.rc == Success ? 1000u : 0u);
}

// The limit lies between 4.10 and 4.11. A new enough server whose volume keeps no figures gives
// the same InvalidParameter as an old server, so the code does not tell the two reasons apart.
INSTANTIATE_TEST_SUITE_P(Lab, LabExtendedVolumeInfo,
                         ::testing::Values(ExtendedCase{5, 0, true, Success},
                                           ExtendedCase{4, 11, true, Success},
                                           ExtendedCase{4, 10, true, InvalidParameter},
                                           ExtendedCase{3, 12, true, InvalidParameter},
                                           ExtendedCase{5, 0, false, InvalidParameter}));

TEST(LabVolumes, BasicFiguresOfEveryServerButNotOfADismountedVolume)
{
    Network w;
    nwc::VolumeSpace space;
    ASSERT_EQ(w.vols().getVolumeSpace(w.attached("OLD"), 0, space), Success);
    // 8 sectors of 512 bytes make the 4096-byte block.
    EXPECT_EQ(space.sectorsPerBlock, 8u); // 4 KB blocks
    EXPECT_GT(space.totalBlocks, 0u);
    EXPECT_EQ(w.vols().getVolumeSpace(w.attached("FS1"), 2, space), NoSuchVolume);
}

TEST(LabMountedVolumeList, PagesByRoomAndSkipsDismountedVolumes)
{
    Network w;
    const nwc::ConnHandle h = w.attached("FS1");
    // Joins number and name, so "3VOL3" is volume 3 named VOL3 and one comparison covers both
    // fields and their order.
    auto names = [](const QList<nwc::MountedVolume> &page) {
        QByteArrayList out;
        for (const nwc::MountedVolume &v : page)
            out.append(QByteArray::number(v.number) + v.name);
        return out;
    };
    // The iteration value goes in and out: 0 starts a scan, a returned value other than 0 asks for
    // another call, and a returned 0 says that the list is complete.
    std::uint32_t iteration = 0;
    QList<nwc::MountedVolume> page;
    ASSERT_EQ(w.vols().scanMountedVolumeList(h, nwc::NsDos, 2, iteration, page), Success);
    EXPECT_EQ(names(page), (QByteArrayList{"0SYS", "1DATA"}));
    // Stops the test here if the value is 0, since the next call would then start over instead of
    // continuing.
    ASSERT_NE(iteration, 0u);
    ASSERT_EQ(w.vols().scanMountedVolumeList(h, nwc::NsDos, 2, iteration, page), Success);
    // The second page goes from volume 1 straight to 3, as the dismounted ARCH is number 2.
    EXPECT_EQ(names(page), (QByteArrayList{"3VOL3"}));
    EXPECT_EQ(iteration, 0u);

    // The finished scan left iteration at 0, so this call starts from the beginning; with room for
    // 10, all three mounted volumes come in one page.
    ASSERT_EQ(w.vols().scanMountedVolumeList(h, nwc::NsLong, 10, iteration, page), Success);
    EXPECT_EQ(page.size(), 3);
    EXPECT_EQ(iteration, 0u);
}

TEST(LabMountedVolumeList, AClientWithoutTheListSaysSoAndRefusesTheScan)
{
    Network w;
    EXPECT_TRUE(w.vols().mountedVolumeListAvailable());
    w.client().setMountedVolumeListAvailable(false);
    EXPECT_FALSE(w.vols().mountedVolumeListAvailable());
    std::uint32_t iteration = 0;
    QList<nwc::MountedVolume> page;
    // Only failure is required, not a particular code. A caller should ask
    // mountedVolumeListAvailable() first.
    EXPECT_NE(w.vols().scanMountedVolumeList(w.attached("FS1"), nwc::NsDos, 4, iteration, page),
              Success);
    EXPECT_TRUE(page.isEmpty());
}

// The steps build on each other and cannot be reordered: DATA has to be dismounted before the
// second attempt can fail, and ARCH mounted before mounting it again can.
TEST(LabMount, TheSupervisorMountsAndDismountsWhatThereIsToChange)
{
    Network w;
    const nwc::ConnHandle h = w.as("CN=ADMIN.O=ORVEK");
    std::uint32_t number = 0;
    ASSERT_EQ(w.vols().dismountVolume(h, "DATA"), Success);
    EXPECT_EQ(w.vols().getVolumeNumber(h, "DATA", number), NoSuchVolume);
    // Asking for the state a volume is already in is a MountFailure, while a name the server does
    // not know gives NoSuchVolume.
    EXPECT_EQ(w.vols().dismountVolume(h, "DATA"), MountFailure);
    ASSERT_EQ(w.vols().mountVolume(h, "arch", number), Success);
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(w.vols().getVolumeNumber(h, "ARCH", number), Success);
    EXPECT_EQ(w.vols().mountVolume(h, "ARCH", number), MountFailure);
    // SYS is refused even to the supervisor, although it is mounted.
    EXPECT_EQ(w.vols().dismountVolume(h, "SYS"), MountFailure);
    EXPECT_EQ(w.vols().mountVolume(h, "NOPE", number), NoSuchVolume);
}

TEST(LabMount, OthersHaveNoConsoleRights)
{
    Network w;
    std::uint32_t number = 0;
    // One handle belongs to a user without supervisor rights, the other to nobody logged in.
    // Rights are checked before the volume: OLD has no ARCH, yet the answer is NoConsoleRights and
    // not NoSuchVolume.
    for (const nwc::ConnHandle h : {w.as("CN=BOB.O=ORVEK"), w.attached("OLD")}) {
        EXPECT_EQ(w.vols().mountVolume(h, "ARCH", number), NoConsoleRights);
        EXPECT_EQ(w.vols().dismountVolume(h, "SYS"), NoConsoleRights);
    }
    // Confirms that the refused mount changed nothing: ARCH is still not found.
    EXPECT_EQ(w.vols().getVolumeNumber(w.attached("FS1"), "ARCH", number), NoSuchVolume);
}

// The three expected parts matter only when rc is Success; the failing cases leave them empty and
// they are not compared.
struct ServerPathCase
{
    const char *path;
    nwc::Completion rc;
    const char *server;
    const char *volume;
    const char *directory;
};

void PrintTo(const ServerPathCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.path});
}

class LabParseServerPath : public ::testing::TestWithParam<ServerPathCase>
{
};

TEST_P(LabParseServerPath, SplitsAndOpensAHandleOfTheExistingConnection)
{
    const ServerPathCase &c = GetParam();
    Network w;
    w.server("FS2", 5, 0, "ORVEK"); // no connection to it
    // Kept so that the handle returned by the parser can be shown to belong to this connection and
    // not to a new one.
    const nwc::ConnRef ref = w.attach("FS1");
    QByteArray server, volume, directory;
    nwc::ConnHandle h = 0;
    ASSERT_EQ(w.vols().parseServerPath(c.path, server, volume, directory, h), c.rc);
    if (c.rc != Success) {
        // A failed parse gives no handle, so there is nothing to close.
        EXPECT_EQ(h, 0u);
        return;
    }
    EXPECT_EQ(server, QByteArray(c.server));
    EXPECT_EQ(volume, QByteArray(c.volume));
    EXPECT_EQ(directory, QByteArray(c.directory));
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.client().connections().getConnHandleInfo(h, nwc::InfoLevel1, info), Success);
    EXPECT_EQ(info.connRef, ref);
    // The parser opened this handle for its caller, who has to close it.
    EXPECT_EQ(w.client().connections().closeConnHandle(h), Success);
}

// Server and volume come back in upper case, either slash may separate them, and a backslash right
// after the colon is dropped. A missing server, colon or volume name is InvalidPath. NoSuchServer
// covers an unknown server as well as FS2, which exists but has no connection.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabParseServerPath,
    ::testing::Values(ServerPathCase{"FS1/SYS:PUBLIC\\X", Success, "FS1", "SYS", "PUBLIC\\X"},
                      ServerPathCase{"fs1/data:", Success, "FS1", "DATA", ""},
                      ServerPathCase{"FS1\\SYS:\\PUBLIC", Success, "FS1", "SYS", "PUBLIC"},
                      ServerPathCase{"SYS:PUBLIC", InvalidPath, "", "", ""},
                      ServerPathCase{"FS1/SYS", InvalidPath, "", "", ""},
                      ServerPathCase{"FS1/:PUBLIC", InvalidPath, "", "", ""},
                      ServerPathCase{"NOWHERE/SYS:", NoSuchServer, "", "", ""},
                      ServerPathCase{"FS2/SYS:", NoSuchServer, "", "", ""}));

TEST(LabDirHandles, NumberedPerConnectionFromOneAndReusedOnceFreed)
{
    Network w;
    const nwc::ConnHandle h = w.attached("FS1");
    const nwc::ConnHandle other = w.attached("OLD");
    nwc::DirHandle a = 0, b = 0, c = 0;
    ASSERT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:PUBLIC", a), Success);
    ASSERT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:", b), Success);
    ASSERT_EQ(w.vols().allocTempDirHandle(other, 0, "SYS:", c), Success);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // The first handle on OLD is 1 again, because numbering does not run on across connections.
    EXPECT_EQ(c, 1);
    ASSERT_EQ(w.vols().deallocDirHandle(h, a), Success);
    EXPECT_EQ(w.vols().deallocDirHandle(h, a), BadDirectoryHandle);
    // The path is relative to b, the root of SYS, so it leads to PUBLIC again; the new handle
    // takes the freed number 1 instead of 3.
    ASSERT_EQ(w.vols().allocTempDirHandle(h, b, "PUBLIC", a), Success);
    EXPECT_EQ(a, 1);

    // Another handle of the same connection reaches the directory handles; another
    // connection's numbers are its own.
    nwc::EntryInfo info;
    EXPECT_EQ(w.client().entries().getNSEntryInfo(w.attached("FS1"), a, "README.TXT", nwc::NsDos,
                                                  nwc::NsDos, 0, nwc::IM_NAME, info),
              Success);
    // OLD's connection holds only handle 1, so number 2, valid on FS1, is unknown there both for
    // freeing and as a base.
    EXPECT_EQ(w.vols().deallocDirHandle(other, b), BadDirectoryHandle);
    EXPECT_EQ(w.vols().allocTempDirHandle(other, 2, "SYS:", c), BadDirectoryHandle);
}

TEST(LabDirHandles, AConnectionRunsOutAt255)
{
    Network w;
    const nwc::ConnHandle h = w.attached("FS1");
    nwc::DirHandle d = 0;
    for (int i = 1; i <= 255; ++i)
        ASSERT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:", d), Success) << i;
    EXPECT_EQ(d, 255);
    EXPECT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:", d), NoMoreDirHandles);
    // With all 255 numbers taken, freeing one from the middle shows that the next handle gets
    // exactly that gap.
    ASSERT_EQ(w.vols().deallocDirHandle(h, 77), Success);
    ASSERT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:", d), Success);
    EXPECT_EQ(d, 77);
    // The limit is counted per connection, so a full one on FS1 does not hinder OLD.
    ASSERT_EQ(w.vols().allocTempDirHandle(w.attached("OLD"), 0, "SYS:", d), Success);
}

// nameSpace says how the path is read and handleNameSpace which name space the new handle works
// in. They are chosen separately, but the volume has to carry both.
struct AllocCase
{
    const char *server;
    const char *path;
    std::uint8_t nameSpace;
    std::uint8_t handleNameSpace;
    nwc::Completion rc;
};

void PrintTo(const AllocCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.server, c.path, "ns" + std::to_string(c.nameSpace),
                             "handle" + std::to_string(c.handleNameSpace)});
}

class LabAllocDirHandle : public ::testing::TestWithParam<AllocCase>
{
};

TEST_P(LabAllocDirHandle, OnlyToDirectoriesInNameSpacesTheVolumeCarries)
{
    const AllocCase &c = GetParam();
    Network w;
    w.dir("FS1", "SYS:_NETWARE", {.attributes = nwc::FA_HIDDEN | nwc::FA_SYSTEM});
    // Network gives OLD no PUBLIC, and without it the successful case on that server would have no
    // directory to open.
    w.dir("OLD", "SYS:PUBLIC");
    // The supervisor, as the server's own folder is refused even to it.
    const nwc::ConnHandle h = QByteArray(c.server) == "OLD"
                                  ? w.attached("OLD")
                                  : w.handle(w.login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    nwc::DirHandle d = 0;
    EXPECT_EQ(w.vols().allocTempNSDirHandle(h, 0, c.path, c.nameSpace, c.handleNameSpace, d), c.rc);
    // Ties the handle to the code in both directions: a success must give a number other than 0,
    // and a refusal must leave d at 0.
    EXPECT_EQ(d != 0, c.rc == Success);
}

// Lower-case "public" is found as a long name but not as a DOS name, which must match in upper
// case. A file and a missing directory both give InvalidPath. The two NameSpaceNotLoaded cases on
// OLD show that either argument alone is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabAllocDirHandle,
    ::testing::Values(AllocCase{"FS1", "SYS:public", nwc::NsLong, nwc::NsLong, Success},
                      AllocCase{"FS1", "SYS:PUBLIC", nwc::NsDos, nwc::NsLong, Success},
                      AllocCase{"FS1", "SYS:public", nwc::NsDos, nwc::NsDos, InvalidPath},
                      AllocCase{"FS1", "SYS:PUBLIC\\README.TXT", nwc::NsDos, nwc::NsDos,
                                InvalidPath},
                      AllocCase{"FS1", "SYS:NOPE", nwc::NsLong, nwc::NsDos, InvalidPath},
                      AllocCase{"FS1", "ARCH:", nwc::NsDos, nwc::NsDos, NoSuchVolume},
                      AllocCase{"FS1", "SYS:PUBLIC", nwc::NsMac, nwc::NsDos, NameSpaceNotLoaded},
                      AllocCase{"FS1", "SYS:_NETWARE", nwc::NsDos, nwc::NsDos, NoSearchRights},
                      AllocCase{"OLD", "SYS:PUBLIC", nwc::NsDos, nwc::NsDos, Success},
                      AllocCase{"OLD", "SYS:PUBLIC", nwc::NsLong, nwc::NsDos, NameSpaceNotLoaded},
                      AllocCase{"OLD", "SYS:PUBLIC", nwc::NsDos, nwc::NsLong, NameSpaceNotLoaded}));

TEST(LabDirHandles, AllocTempDirHandleReadsEitherNameRelativeToItsBase)
{
    Network w;
    w.dir("FS1", "SYS:PUBLIC\\Long Folder Name", {.dosName = "LONGFOLD"});
    const nwc::ConnHandle h = w.attached("FS1");
    nwc::DirHandle base = 0, d = 0;
    ASSERT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:PUBLIC", base), Success);
    // The first name is the DOS one, the second the long one in other case; both must lead to the
    // same directory.
    for (const char *name : {"LONGFOLD", "long folder name"}) {
        ASSERT_EQ(w.vols().allocTempDirHandle(h, base, name, d), Success) << name;
        nwc::EntryInfo info;
        // An empty path means the directory of the handle itself. Its long name is asked for, so
        // the answer has the stored spelling whichever name opened it.
        ASSERT_EQ(w.client().entries().getNSEntryInfo(h, d, "", nwc::NsDos, nwc::NsLong, 0,
                                                      nwc::IM_NAME, info),
                  Success);
        EXPECT_EQ(info.name, QByteArray("Long Folder Name"));
    }
}

TEST(LabDirHandles, InjectedFaultsComeFirstAndCount)
{
    Network w;
    const nwc::ConnHandle h = w.attached("FS1");
    // The fault is used up by one call, which is why the same request succeeds the second time.
    w.calls().failOn("allocTempDirHandle", ServerBusy);
    nwc::DirHandle d = 0;
    EXPECT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:", d), ServerBusy);
    EXPECT_EQ(w.vols().allocTempDirHandle(h, 0, "SYS:", d), Success);
    EXPECT_EQ(d, 1); // the refused call took no handle
    // The call that was made to fail is counted along with the one that succeeded.
    EXPECT_EQ(w.calls().count("allocTempDirHandle"), 2);
}

} // namespace
