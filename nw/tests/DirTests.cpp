/*
 * Runs the library's directory and file functions against a made-up world of two servers and
 * checks both what they return and what they leave on the server. A fixture builds the world and
 * logs in; each test then adds its files and directories, plants faults where it needs them, calls
 * the library and reads the entry back from the world. Name lists have two roads, an agent on the
 * server and the client's own scan, chosen by a global switch. Since both give the same answer,
 * the tests tell them apart by counting scan calls, which is why counters are reset right before
 * the call under test.
 */
#include "LibraryWorld.h"
#include "StandInClient.h"
#include "lab/agents/DirSearchProcedure.h"
#include "nw/rpDirSearch.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"

#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

using namespace nw;

namespace {

// The date-time every setter writes: 3 Feb 2001, 13:05:06.
constexpr std::uint16_t NewDate = (21 << 9) | (2 << 5) | 3;
// DOS times keep seconds in units of two, so the 3 stands for 6 seconds. DOS years count from
// 1980, so the 21 in the date is 2001.
constexpr std::uint16_t NewTime = (13 << 11) | (5 << 5) | 3;

lab::server::fs::VolumeSettings Volume(const QString &server, const QString &name)
{
    lab::server::fs::VolumeSettings settings;
    settings.server = server;
    settings.name = name;
    return settings;
}

lab::server::fs::EntrySettings Attributes(std::uint32_t attributes)
{
    lab::server::fs::EntrySettings settings;
    settings.attributes = attributes;
    return settings;
}

// Owner, modifier and archiver.
lab::server::fs::EntrySettings Ids(const QString &object)
{
    lab::server::fs::EntrySettings settings;
    settings.owner = settings.modifier = settings.archiver = object;
    return settings;
}

// FS1 (NDS, long names on its volumes) with the volume DATA, logged in as the tree's ADMIN;
// OLD (bindery, DOS names only) logged in as SUPERVISOR. Name lists take the client road.
class DirTest : public LibraryTest
{
protected:
    // The order matters: the tree comes before its users and servers, and the logins before the
    // handles and ids taken from them. Resetting the counts comes last, so that the calls made by
    // the logins don't show up in a test that expects no call at all.
    DirTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .server("OLD", 3, 12)
            .volume(Volume("FS1", "DATA"));
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        old = world.login("OLD", "SUPERVISOR");
        fs1Handle = world.handle(fs1);
        oldHandle = world.handle(old);
        admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
        bob = world.idOn("FS1", "CN=BOB.O=ORVEK");
        world.calls().resetCounts();
    }

    // Library calls take paths as OEM bytes while the world is addressed with QString, so a path
    // with characters beyond ASCII must pass through here.
    static QByteArray Oem(const QString &path) { return AnsiToOemStr(path); }

    // As a member with an initializer it takes effect before the constructor's body, so the set-up
    // already runs with the agent switched off. Tests that want the agent lay a second ScopedSet
    // over this one.
    ScopedSet clientRoad{SetRP_DirScan, false};
    // Both forms of each connection are kept because some library functions take the reference and
    // others the handle.
    nwc::ConnRef fs1 = 0;
    nwc::ConnRef old = 0;
    nwc::ConnHandle fs1Handle = 0;
    nwc::ConnHandle oldHandle = 0;
    // These are the ids as FS1 gives them, so they are compared with entries on FS1 and not with
    // those on OLD.
    nwc::ObjectId admin = 0;
    nwc::ObjectId bob = 0;
};

// Packs the fields into a tuple so that one comparison covers them all. This is what lets the
// setter test prove that nothing else changed: a field takes part in that proof only if it is
// listed here.
auto Fields(const lab::server::fs::Entry &e)
{
    return std::make_tuple(e.attributes, e.creationDate, e.creationTime, e.creator, e.modifyDate,
                           e.modifyTime, e.modifier, e.lastAccessDate, e.archiveDate, e.archiveTime,
                           e.archiver, e.inheritedRightsMask, e.spaceLimit);
}

// Takes a copy, so the caller's list keeps its order. The order is by bytes, capitals before small
// letters, and expected lists compared with the result must be written that way.
QByteArrayList Sorted(QByteArrayList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Each setter changes its own fields and nothing else, finds hidden and system entries, and
// raises its own message with the path as the workstation shows it.
TEST_F(DirTest, SettersChangeTheirFieldOnlyAndRaiseTheirMessage)
{
    // The umlauts have different codes in the ANSI and OEM character sets, so these names show
    // whether a setter finds the entry by its OEM bytes and turns the path back for its message.
    const QString file = QStringLiteral("DATA:TEST\\Ä.DAT");
    const QString dir = QStringLiteral("DATA:TEST\\DIRÄ");
    lab::server::fs::EntrySettings hiddenSystem = Ids("CN=ADMIN.O=ORVEK");
    hiddenSystem.attributes = nwc::FA_HIDDEN | nwc::FA_SYSTEM;
    // The four dates all differ from each other and from the date the setters write, so a setter
    // that touches the wrong one is noticed. The seconds are even because DOS times can't hold odd
    // ones.
    hiddenSystem.created = QDateTime(QDate(1999, 1, 2), QTime(3, 4, 6));
    hiddenSystem.modified = QDateTime(QDate(1999, 5, 6), QTime(7, 8, 10));
    hiddenSystem.accessed = QDateTime(QDate(1999, 9, 10), QTime(0, 0));
    hiddenSystem.archived = QDateTime(QDate(1999, 11, 12), QTime(13, 14, 16));
    world.file("FS1", file, "x", hiddenSystem).dir("FS1", dir, hiddenSystem);
    // Starts at 100 so that the space limit case, which writes 300, makes a visible change.
    world.spaceLimit("FS1", dir, 100);

    using Apply = std::function<void(const QByteArray &path)>;
    // One setter call and its effect: apply makes the call, expect makes the same change by hand
    // on a copy of the entry as it was, and message is the text raised on failure, with %1 where
    // the path belongs.
    struct Case
    {
        const char *name;
        bool isFile;
        Apply apply;
        std::function<void(lab::server::fs::Entry &)> expect;
        QString message;
    };
    const std::uint32_t dateTime = PackDosDateTime(NewDate, NewTime);
    // Hidden and system are already set on the entries, so delete inhibit is the bit that changes.
    // For the directory the expected value also has the directory bit, which the setter is not
    // given but must keep.
    const std::uint32_t attributes = nwc::FA_HIDDEN | nwc::FA_SYSTEM | nwc::FA_DELETE_INHIBIT;
    const std::uint16_t mask = nwc::TR_READ | nwc::TR_FILE_SCAN;
    const nwc::ConnHandle h = fs1Handle;
    const nwc::ConnRef r = fs1;
    const nwc::ObjectId id = bob;
    const QString attributeError = QStringLiteral("Error setting attribute of\r%1");
    // The lambdas hold references to the locals above, so they may run only inside this test.
    // Files and directories have cases of their own where a setter takes a flag for the kind of
    // entry.
    const Case cases[] = {
        {"file attributes", true, [&](auto &p) { SetNWFileAttributes(h, p, attributes); },
         [&](auto &e) { e.attributes = attributes; }, attributeError},
        {"file attributes by reference", true,
         [&](auto &p) { SetNWFileAttributesOf(r, p, attributes); },
         [&](auto &e) { e.attributes = attributes; }, attributeError},
        {"directory attributes", false, [&](auto &p) { SetNWDirAttributes(h, p, attributes); },
         [&](auto &e) { e.attributes = nwc::FA_DIRECTORY | attributes; }, attributeError},
        {"file mask", true, [&](auto &p) { SetInheritedRightsMask(r, p, true, mask); },
         [&](auto &e) { e.inheritedRightsMask = mask; },
         QStringLiteral("Error setting inheritance mask of\r%1")},
        {"directory mask", false, [&](auto &p) { SetInheritedRightsMask(r, p, false, mask); },
         [&](auto &e) { e.inheritedRightsMask = mask; },
         QStringLiteral("Error setting inheritance mask of\r%1")},
        {"file owner", true, [&](auto &p) { SetOwnerID(r, p, true, id, false); },
         [&](auto &e) { e.creator = id; }, QStringLiteral("Error modifying owner id")},
        {"directory owner", false, [&](auto &p) { SetOwnerID(r, p, false, id, false); },
         [&](auto &e) { e.creator = id; }, QStringLiteral("Error modifying owner id")},
        {"file modifier", true, [&](auto &p) { SetModifierID(r, p, true, id); },
         [&](auto &e) { e.modifier = id; }, QStringLiteral("Error modifying modifier id")},
        {"directory modifier", false, [&](auto &p) { SetModifierID(r, p, false, id); },
         [&](auto &e) { e.modifier = id; }, QStringLiteral("Error modifying modifier id")},
        {"file archiver", true, [&](auto &p) { SetArchiverID(r, p, true, id); },
         [&](auto &e) { e.archiver = id; }, QStringLiteral("Error modifying archiver id")},
        {"directory archiver", false, [&](auto &p) { SetArchiverID(r, p, false, id); },
         [&](auto &e) { e.archiver = id; }, QStringLiteral("Error modifying archiver id")},
        {"creation date", true, [&](auto &p) { SetCreationDate(r, p, true, dateTime); },
         [&](auto &e) {
             e.creationDate = NewDate;
             e.creationTime = NewTime;
         },
         QStringLiteral("Error modifying creation date\r%1")},
        {"modify date", false, [&](auto &p) { SetModifyDate(r, p, false, dateTime); },
         [&](auto &e) {
             e.modifyDate = NewDate;
             e.modifyTime = NewTime;
         },
         QStringLiteral("Error modifying last modification date\r%1")},
        {"archive date", false, [&](auto &p) { SetArchiveDate(r, p, false, dateTime); },
         [&](auto &e) {
             e.archiveDate = NewDate;
             e.archiveTime = NewTime;
         },
         QStringLiteral("Error modifying archive date\r%1")},
        {"last access date", true, [&](auto &p) { SetLastAccessDate(r, p, dateTime); },
         [&](auto &e) { e.lastAccessDate = NewDate; },
         QStringLiteral("Error modifying last access date\r%1")},
        {"space limit", false, [&](auto &p) { SetDirSpaceLimit(r, p, 300); },
         [&](auto &e) { e.spaceLimit = 300; },
         QStringLiteral("Error setting maximum space restriction\r%1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.isFile ? file : dir;
        // Read anew in each pass, as the base for both comparisons: after the refused call the
        // entry must equal it, and after the good call it must equal it with the one change
        // applied.
        const lab::server::fs::Entry before = world.entry("FS1", path);

        // One refusal is planted per case. It is used up by the first apply, so the second one
        // goes through without any clearing in between.
        world.calls().failOn("modifyDosInfo", nwc::cc::NoModifyRights);
        try {
            c.apply(Oem(path));
            ADD_FAILURE() << "no failure raised";
        } catch (const TNWException &e) {
            // Some messages have no place for the path, and QString::arg prints a warning when it
            // finds no marker, so the path is filled in only where %1 occurs. The raised text then
            // goes on with a carriage return and the text of the error code.
            const QString message =
                c.message.contains(QLatin1String("%1")) ? c.message.arg(path) : c.message;
            EXPECT_EQ(e.Message(), message + QChar(13) + GetNWErrorText(nwc::cc::NoModifyRights));
            EXPECT_EQ(LastNWError(), nwc::cc::NoModifyRights);
        }
        // A refused change must leave the entry as it was, with no part of it written.
        EXPECT_EQ(Fields(world.entry("FS1", path)), Fields(before));

        // The same call again, now with no fault waiting, so its effect can be compared.
        c.apply(Oem(path));
        lab::server::fs::Entry expected = before;
        c.expect(expected);
        EXPECT_EQ(Fields(world.entry("FS1", path)), Fields(expected));

        // Puts both entries back so that the next case doesn't start from this one's change. The
        // mask and the space limit aren't part of hiddenSystem and are set separately; resetting
        // the mask on this case's path is enough, since the other entry wasn't touched.
        world.file("FS1", file, "x", hiddenSystem).dir("FS1", dir, hiddenSystem);
        world.inheritedRightsMask("FS1", path, nwc::TR_ALL).spaceLimit("FS1", dir, 100);
    }
}

// The DOS name space holds names in capitals; changes that name the entry as typed still find it.
TEST_F(DirTest, AttributeChangesUpperCaseDosPaths)
{
    world.file("OLD", "SYS:DOSDIR\\FILE.DAT");
    nwc::EntryInfo info;
    info.attributes = nwc::FA_READ_ONLY;
    // SetEntryInfo writes the mask it is given as it stands, so a full mask is passed here rather
    // than leaving the field at its default.
    info.inheritedRightsMask = nwc::TR_ALL;

    SetNWFileAttributes(oldHandle, "sys:dosdir\\file.dat", nwc::FA_SHAREABLE);
    EXPECT_EQ(world.entry("OLD", "SYS:DOSDIR\\FILE.DAT").attributes, nwc::FA_SHAREABLE);
    // Passing false for the id check leaves the ids alone, so the empty ids in info don't matter
    // here.
    SetEntryInfo(oldHandle, "sys:dosdir\\file.dat", info, nwc::SA_FILES_ALL, false);
    EXPECT_EQ(world.entry("OLD", "SYS:DOSDIR\\FILE.DAT").attributes, nwc::FA_READ_ONLY);
    // A directory keeps its directory bit although the caller passes only delete inhibit.
    SetNWDirAttributes(oldHandle, "sys:dosdir", nwc::FA_DELETE_INHIBIT);
    EXPECT_EQ(world.entry("OLD", "SYS:DOSDIR").attributes,
              nwc::FA_DIRECTORY | nwc::FA_DELETE_INHIBIT);
}

// Ids are written only when asked to and only while their object exists; the mask becomes
// exactly the given one.
TEST_F(DirTest, SetEntryInfoWritesIdsOfExistingObjectsOnly)
{
    // An id that belongs to no object in this world, standing for an owner that has since been
    // deleted.
    const nwc::ObjectId vanished = 0x7A7A7A7A;
    struct Case
    {
        bool checkIDs;
        nwc::ObjectId id;
        nwc::ObjectId expected;
    };
    // With the check on, admin exists and replaces bob, while the vanished id is passed over and
    // bob stays. With the check off bob stays too, even though admin exists.
    const Case cases[] = {{true, admin, admin}, {true, vanished, bob}, {false, admin, bob}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkIDs << " " << c.id);
        // Written again in each pass so that bob is the owner once more. Without this the second
        // case would find the admin id written by the first and fail.
        world.file("FS1", "DATA:F.TXT", "x", Ids("CN=BOB.O=ORVEK"));
        nwc::EntryInfo info;
        // Filling info from the server first means the fields not set below go back with the
        // values the entry already has.
        ASSERT_TRUE(GetEntryInfo(fs1, "DATA:", "F.TXT", info));
        info.creatorId = info.modifierId = info.archiverId = c.id;
        info.attributes = nwc::FA_READ_ONLY;
        info.modifyDate = NewDate;
        info.inheritedRightsMask = nwc::TR_READ;

        SetEntryInfo(fs1Handle, "DATA:F.TXT", info, nwc::SA_FILES_ALL, c.checkIDs);

        // The attributes, date and mask must be written in all three cases: an id that is skipped
        // must not hold up the rest.
        const lab::server::fs::Entry e = world.entry("FS1", "DATA:F.TXT");
        EXPECT_EQ(e.creator, c.expected);
        EXPECT_EQ(e.modifier, c.expected);
        EXPECT_EQ(e.archiver, c.expected);
        EXPECT_EQ(e.attributes, nwc::FA_READ_ONLY);
        EXPECT_EQ(e.modifyDate, NewDate);
        EXPECT_EQ(e.inheritedRightsMask, nwc::TR_READ);
    }
}

// Covers the ways of reading an entry and how each reports a missing one. The directory and its
// file get different attributes and masks, so an answer taken from the wrong entry shows.
TEST_F(DirTest, ReadsEntriesVolumeRootsAndMasks)
{
    world.dir("FS1", "DATA:HOME", Attributes(nwc::FA_HIDDEN))
        .file("FS1", "DATA:HOME\\A.TXT", "abc", Attributes(nwc::FA_READ_ONLY))
        .inheritedRightsMask("FS1", "DATA:HOME", nwc::TR_READ)
        .inheritedRightsMask("FS1", "DATA:HOME\\A.TXT", nwc::TR_WRITE);
    nwc::EntryInfo info;

    // The directory is given with a closing backslash here and without one below; both forms must
    // lead to the right entry.
    ASSERT_TRUE(GetEntryInfo(fs1, "DATA:HOME\\", "A.TXT", info));
    EXPECT_EQ(info.dataStreamSize, 3u);
    EXPECT_EQ(info.name, QByteArray("A.TXT"));
    EXPECT_FALSE(GetEntryInfo(fs1, "DATA:HOME", "NONE.TXT", info));
    // A volume root has no entry name of its own, yet it must read as a directory. Success is 0
    // and failure is -1.
    EXPECT_EQ(ReadEntryInfo(fs1Handle, "DATA:", info, nwc::SA_ALL), 0);
    EXPECT_NE(info.attributes & nwc::FA_DIRECTORY, 0u);
    EXPECT_EQ(ReadEntryInfo(fs1Handle, "DATA:NOWHERE\\A.TXT", info, nwc::SA_ALL), -1);

    EXPECT_EQ(GetNWFileAttributes(fs1Handle, "DATA:HOME\\A.TXT"), nwc::FA_READ_ONLY);
    EXPECT_EQ(GetEntryAttributes(fs1Handle, "DATA:HOME"), nwc::FA_DIRECTORY | nwc::FA_HIDDEN);
    // A missing entry in an existing directory gives 0, and an unknown volume gives -1. An
    // existing directory can't be mistaken for the first, since its directory bit makes the value
    // nonzero.
    EXPECT_EQ(GetEntryAttributes(fs1Handle, "DATA:HOME\\NONE"), 0);
    EXPECT_EQ(GetEntryAttributes(fs1Handle, "NOVOL:"), -1);

    EXPECT_EQ(GetInheritedRightsMask(fs1, "DATA:HOME", false), nwc::TR_READ);
    EXPECT_EQ(GetInheritedRightsMask(fs1, "DATA:HOME\\A.TXT", true), nwc::TR_WRITE);
    // For a file that doesn't exist the mask reads as 0 and nothing is raised.
    EXPECT_EQ(GetInheritedRightsMask(fs1, "DATA:HOME\\NONE.TXT", true), 0);
}

// The answer must be false without a single call to the server. The total of 0 relies on the
// fixture having reset the counts after its logins.
TEST_F(DirTest, TheServersOwnFolderIsNeverAsked)
{
    nwc::EntryInfo info;
    EXPECT_FALSE(GetEntryInfo(fs1, "SYS:_NETWARE\\", {}, info));
    EXPECT_EQ(world.calls().total(), 0);
}

// The name depends on the server: NEWDIR with a bare number on the DOS-only server, New Folder
// with the number in brackets where long names exist. Names are compared without regard to case,
// so an existing "new folder" already takes the first candidate.
TEST_F(DirTest, NewFolderTakesTheFirstFreeName)
{
    struct Case
    {
        const char *server;
        QList<QString> existing;
        QByteArray expected;
    };
    // The two FS1 cases share DATA:WORK and must stay in this order. The first creates New
    // Folder(1) there, and the second then finds the plain name and (1) taken and moves on to (2).
    // The other way round, the first number would already be gone.
    const Case cases[] = {
        {"OLD", {"SYS:WORK\\NEWDIR", "SYS:WORK\\NEWDIR1"}, "NEWDIR2"},
        {"FS1", {"DATA:WORK\\new folder"}, "New Folder(1)"},
        {"FS1", {"DATA:WORK\\New Folder", "DATA:WORK\\NEW FOLDER(1)"}, "New Folder(2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.constData());
        const QString server = QString::fromLatin1(c.server);
        const QString parent =
            server == u"OLD" ? QStringLiteral("SYS:WORK") : QStringLiteral("DATA:WORK");
        for (const QString &dir : c.existing)
            world.dir(server, dir);
        QByteArray name;

        CreateNewDirectory(server == u"OLD" ? old : fs1, Oem(parent), name);

        EXPECT_EQ(name, c.expected);
        EXPECT_TRUE(world.entry(server, parent + u'\\' + QString::fromLatin1(name)).directory);
    }
}

// A refusal for lack of rights must not be taken for a name in use. The fault strikes one call, so
// a retry with the next number would succeed and end in the failure line. The candidate is still
// handed back although nothing was created.
TEST_F(DirTest, NewFolderNamesTheCandidateWhenTheServerRefuses)
{
    world.dir("FS1", "DATA:WORK");
    world.calls().failOn("createDirectory", nwc::cc::NoCreateRights);
    QByteArray name;
    try {
        CreateNewDirectory(fs1, "DATA:WORK", name);
        ADD_FAILURE() << "no failure raised";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error creating new directory\r") +
                                   GetNWErrorText(nwc::cc::NoCreateRights));
    }
    EXPECT_EQ(name, QByteArray("New Folder"));
}

// The agent and the client list the same names and answer the same, also for an empty
// directory.
TEST_F(DirTest, FileNamesByMaskOnBothRoads)
{
    // The agent's road needs this module loaded on the server, so each test that switches the
    // agent on begins with this.
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    world.file("FS1", "DATA:LIST\\README")
        .file("FS1", "DATA:LIST\\A.TXT")
        .file("FS1", "DATA:LIST\\B.DAT")
        .dir("FS1", "DATA:LIST\\SUB")
        .dir("FS1", "DATA:EMPTY");
    struct Case
    {
        QByteArray mask;
        QByteArray dir;
        QByteArrayList expected;
    };
    // "*." matches names without an extension, and "*.*" also takes README, which has no dot. The
    // subdirectory SUB appears in none of the lists.
    const Case cases[] = {
        {"*.", "DATA:LIST", {"README"}},
        {"*.*", "DATA:LIST", {"A.TXT", "B.DAT", "README"}},
        {"*.TXT", "DATA:LIST", {"A.TXT"}},
        {"*.*", "DATA:EMPTY", {}},
    };
    for (const bool agent : {false, true}) {
        const ScopedSet road(SetRP_DirScan, agent);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (agent ? "agent " : "client ") << c.mask.constData()
                                            << " " << c.dir.constData());
            world.calls().resetCounts();
            QByteArrayList names;
            // The return value says whether any name was found, so it is false for the empty
            // directory.
            EXPECT_EQ(GetDirFileNamesOf(fs1, c.mask, c.dir, names), !c.expected.isEmpty());
            EXPECT_EQ(Sorted(names), c.expected);
            // No scan calls means the agent answered, and any scan call means the client did. The
            // names can't show this, as they are the same either way.
            EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, agent);
        }
    }
}

// DOS names on both roads: the DOS name of a long-named file, and the one name of a file on a
// volume without long names.
TEST_F(DirTest, DosFileNamesComeFromTheDosNameSpace)
{
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    lab::server::fs::VolumeSettings dosOnly = Volume("FS1", "DOSVOL");
    // Without the long name space the DOS name is the file's one name, and asking for DOS names
    // must still find it.
    dosOnly.longNameSpace = false;
    world.volume(dosOnly);
    world.file("FS1", "DATA:LIST\\Long Name.text").file("FS1", "DATA:LIST\\SHORT.TXT");
    world.file("FS1", "DOSVOL:LIST\\REPORT.TXT");
    // The server makes up this name, so it is read back rather than written out here. The check
    // after it makes sure it really differs from the long name, as otherwise the test would prove
    // nothing.
    const QByteArray longDos = world.entry("FS1", "DATA:LIST\\Long Name.text").dosName;
    ASSERT_NE(longDos, QByteArray("Long Name.text"));
    for (const bool agent : {false, true}) {
        const ScopedSet road(SetRP_DirScan, agent);
        world.calls().resetCounts();
        QByteArrayList names;
        // The true before the list asks for DOS names.
        EXPECT_TRUE(GetDirFileNames(fs1Handle, "*.*", "DATA:LIST", true, names));
        EXPECT_EQ(Sorted(names), Sorted({longDos, "SHORT.TXT"})) << agent;
        names.clear();
        EXPECT_TRUE(GetDirFileNames(fs1Handle, "*.*", "DOSVOL:LIST", true, names));
        EXPECT_EQ(names, QByteArrayList{"REPORT.TXT"}) << agent;
        EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, agent);
    }
}

// A listing the agent fails at any point of its life answers what the client road answers; a
// part of it is never taken for the whole. What the listing never asks for, and a batch that
// fails once, leave it on the agent's road.
TEST_F(DirTest, NameListsTheAgentFailsAnswerAsTheClientRoad)
{
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    // 40 entries: step 1 enters the directory, steps 2 to 4 look at 16, 16 and 8 of them.
    for (int i = 1; i <= 20; ++i) {
        // Pads to two digits, so 7 gives F07.TXT and D07. Files and directories are created in
        // turn, 20 of each.
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        world.file("FS1", QStringLiteral("DATA:LIST\\F%1.TXT").arg(n));
        world.dir("FS1", QStringLiteral("DATA:LIST\\D%1").arg(n));
    }
    using lab::agents::DirSearchCode;
    lab::agents::ProcessControls &controls = world.agents().processes();
    const auto listSubdirs = [&] {
        QByteArrayList names;
        GetSubdirNames(fs1Handle, "DATA:LIST", names, false);
        return Sorted(names);
    };
    const auto listFiles = [&] {
        QByteArrayList names;
        GetDirFileNames(fs1Handle, "*.*", "DATA:LIST", false, names);
        return Sorted(names);
    };
    // The reference answers are taken while the fixture still keeps the agent off, so they come
    // from the client's scan. The size checks make sure the later comparisons aren't made between
    // two short lists.
    const QByteArrayList subdirs = listSubdirs();
    const QByteArrayList files = listFiles();
    ASSERT_EQ(subdirs.size(), 20);
    ASSERT_EQ(files.size(), 20);

    // fault plants the failure just before a listing. agentRoad tells whether the agent's answer
    // should still stand, and is used only where step is 0; otherwise the step decides.
    struct Case
    {
        std::string what;
        std::function<void()> fault;
        bool agentRoad;
        int step = 0; // of the walk the fault strikes at, 0 for none
    };
    // The last number given to failOn picks the call that fails: the first request opens the
    // listing and the second asks for its status. For failCall, 1 and INT_MAX mean from the first
    // call on without end, while the shorter form fails once, which a retry gets over.
    std::vector<Case> cases = {
        {"no fault", [] {}, true},
        {"the open refused", [&] { world.calls().failOn("request", nwc::cc::IoError, 1); }, false},
        {"the first status refused", [&] { world.calls().failOn("request", nwc::cc::IoError, 2); },
         false},
        {"a question", [&] { controls.askAtStep(DirSearchCode, 3, 17); }, false},
        {"a batch refused once",
         [&] { controls.failCall(DirSearchCode, DS_Batch, nwc::cc::IoError); }, true},
        {"every batch refused",
         [&] { controls.failCall(DirSearchCode, DS_Batch, nwc::cc::IoError, 1, INT_MAX); }, false},
        {"every directory name refused",
         [&] { controls.failCall(DirSearchCode, DS_DirName, nwc::cc::IoError, 1, INT_MAX); }, true},
    };
    // Step 5 lies beyond the end of both walks, so its fault finds nothing to strike and the
    // agent's answer stands. The step is captured by value because the lambda runs after this loop
    // has ended.
    for (int step = 1; step <= 5; ++step)
        cases.push_back(
            {"failing at step " + std::to_string(step),
             [&controls, step] { controls.failAtStep(DirSearchCode, step, nwc::cc::IoError); },
             false, step});

    const ScopedSet agentFirst(SetRP_DirScan, true);
    for (const Case &c : cases) {
        for (const bool ofFiles : {false, true}) {
            SCOPED_TRACE(c.what + (ofFiles ? ", files" : ", subdirectories"));
            world.calls().resetCounts();
            c.fault();
            // Whichever road ends up answering, the list must equal the client's reference. A list
            // cut short by the fault would be missing names.
            EXPECT_EQ(ofFiles ? listFiles() : listSubdirs(), ofFiles ? files : subdirs);
            // The walk enters the folder, then takes 16 entries a step: the 40 entries of
            // the files' walk end at step 4, the 20 directories of the other (whose walk passes
            // the files over) at step 3; a fault after the end strikes nothing.
            const bool agentRoad = c.step ? c.step > (ofFiles ? 4 : 3) : c.agentRoad;
            EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, agentRoad);
            // A fault that found nothing to strike, such as the one at step 5, would otherwise
            // still be waiting for the next listing.
            controls.clearFaults();
            world.calls().clearFaults();
        }
    }

    // Where the client road fails too, the list raises rather than answering the agent's part.
    controls.failAtStep(DirSearchCode, 3, nwc::cc::IoError);
    // With the agent failing half-way and the client's scan failing throughout, no full list can
    // be had. Neither fault is cleared between the two calls below, so both kinds of list meet
    // both.
    world.calls().failAlways("scanNSEntryInfo", nwc::cc::IoError);
    QByteArrayList names;
    EXPECT_THROW(GetSubdirNames(fs1Handle, "DATA:LIST", names, false), TNWException);
    EXPECT_THROW(GetDirFileNames(fs1Handle, "*.*", "DATA:LIST", false, names), TNWException);
}

// A tree operation over a tree whose listing the agent fails half-way reaches every directory
// and file all the same.
TEST_F(DirTest, TreeOperationsReachEverythingWhenTheAgentFailsHalfWay)
{
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    // The top directory comes first, and the check loop relies on that to skip it when it looks
    // for FILE.TXT.
    QList<QString> dirs = {QStringLiteral("DATA:TREE")};
    for (int i = 1; i <= 40; ++i) {
        dirs.append(QStringLiteral("DATA:TREE\\S%1").arg(i, 2, 10, QLatin1Char('0')));
        world.file("FS1", dirs.last() + QStringLiteral("\\FILE.TXT"));
    }
    // The top's listing fails at its third step, after 16 of its subdirectories were found;
    // the listings of the subdirectories end before that step.
    world.agents().processes().failAtStep(lab::agents::DirSearchCode, 3, nwc::cc::IoError);
    const ScopedSet agentFirst(SetRP_DirScan, true);

    // Both operations have to list the tree to find their way, so each of them meets the failing
    // step. If the agent's part were taken for the whole, only the top and 16 of the 40
    // subdirectories would be changed.
    SetDirAttributesInTree(fs1, "DATA:TREE", nwc::FA_HIDDEN, true);
    SetOwnerID(fs1, "DATA:TREE", false, bob, true);
    int changed = 0;
    for (const QString &dir : std::as_const(dirs)) {
        const lab::server::fs::Entry d = world.entry("FS1", dir);
        EXPECT_EQ(d.attributes & nwc::FA_HIDDEN, nwc::FA_HIDDEN) << dir.toStdString();
        EXPECT_EQ(d.creator, bob) << dir.toStdString();
        // The top holds no FILE.TXT, so it is left out, and the 40 subdirectories must give 40
        // files with the new owner.
        if (dir != dirs.first())
            changed += world.entry("FS1", dir + QStringLiteral("\\FILE.TXT")).creator == bob;
    }
    EXPECT_EQ(changed, 40);
}

// The attribute words come with the names on both roads, so that a tree colours hidden and
// read-only directories whichever road listed them.
TEST_F(DirTest, SubdirectoriesWithAttributesAndInCaseInsensitiveOrder)
{
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    world.dir("FS1", "DATA:TOP\\beta")
        .dir("FS1", "DATA:TOP\\Alpha", Attributes(nwc::FA_HIDDEN))
        .dir("FS1", "DATA:TOP\\GAMMA", Attributes(nwc::FA_SYSTEM | nwc::FA_READ_ONLY))
        .file("FS1", "DATA:TOP\\FILE.TXT");

    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "agent" : "client");
        const ScopedSet road(SetRP_DirScan, agent);
        world.calls().resetCounts();
        // Both lists start with an entry of their own to show that the call appends to them. The
        // names and attributes must stay in step, so that the same index belongs to the same
        // directory.
        QByteArrayList names{"kept"};
        QList<std::uint32_t> attributes{0x1234};
        GetSubdirNames(fs1Handle, "DATA:TOP", names, true, &attributes);
        EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, agent);
        // Stops the test here if the lengths differ, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(names.size(), attributes.size());
        // A map takes the order out of the comparison, as the two roads may list in different
        // orders.
        QMap<QByteArray, std::uint32_t> byName;
        for (qsizetype i = 0; i < names.size(); ++i)
            byName.insert(names[i], attributes[i]);
        EXPECT_EQ(byName, (QMap<QByteArray, std::uint32_t>{
                              {"kept", 0x1234},
                              {"DATA:TOP\\Alpha", nwc::FA_DIRECTORY | nwc::FA_HIDDEN},
                              {"DATA:TOP\\beta", nwc::FA_DIRECTORY},
                              {"DATA:TOP\\GAMMA",
                               nwc::FA_DIRECTORY | nwc::FA_SYSTEM | nwc::FA_READ_ONLY}}));
    }

    // Sorting by bytes would put GAMMA before beta, so this order shows that case is ignored.
    // These functions return bare names without the directory.
    EXPECT_EQ(GetSortedSubdirs(fs1Handle, "DATA:TOP"), (QByteArrayList{"Alpha", "beta", "GAMMA"}));
    EXPECT_EQ(GetSortedAnsiSubdirs(fs1Handle, "DATA:TOP"), (QStringList{"Alpha", "beta", "GAMMA"}));
    QByteArrayList names;
    // A directory that doesn't exist gives an empty list here and raises nothing.
    GetSubdirNames(fs1Handle, "DATA:NOWHERE", names, false);
    EXPECT_TRUE(names.isEmpty());
}

// The agent and the client list the same subdirectories, hidden and system ones and long names
// with DOS names of their own included, with and without the directory in front.
TEST_F(DirTest, SubdirectoryNamesOnBothRoads)
{
    world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
    lab::server::fs::EntrySettings longName;
    // The directory has a separate DOS name, so a list that took names from the wrong name space
    // would show LONGSUB.
    longName.dosName = "LONGSUB";
    world.dir("FS1", "DATA:TOP\\beta")
        .dir("FS1", "DATA:TOP\\Alpha", Attributes(nwc::FA_HIDDEN))
        .dir("FS1", "DATA:TOP\\GAMMA", Attributes(nwc::FA_SYSTEM))
        .dir("FS1", "DATA:TOP\\Long Sub Directory", longName)
        .dir("FS1", "DATA:TOP\\beta\\DEEP")
        .file("FS1", "DATA:TOP\\FILE.TXT")
        .dir("FS1", "DATA:EMPTY");
    struct Case
    {
        QByteArray dir;
        bool fullPaths;
        QByteArrayList expected;
    };
    // The closing backslash after TOP must not be doubled in the full paths, whereas a bare volume
    // gets one added, giving DATA:\TOP. DEEP lies one level further down and must not appear.
    const Case cases[] = {
        {"DATA:TOP", false, {"Alpha", "beta", "GAMMA", "Long Sub Directory"}},
        {"DATA:TOP\\",
         true,
         {"DATA:TOP\\Alpha", "DATA:TOP\\beta", "DATA:TOP\\GAMMA", "DATA:TOP\\Long Sub Directory"}},
        {"DATA:TOP",
         true,
         {"DATA:TOP\\Alpha", "DATA:TOP\\beta", "DATA:TOP\\GAMMA", "DATA:TOP\\Long Sub Directory"}},
        {"DATA:", true, {"DATA:\\EMPTY", "DATA:\\TOP"}},
        {"DATA:EMPTY", false, {}},
    };
    for (const bool agent : {false, true}) {
        const ScopedSet road(SetRP_DirScan, agent);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (agent ? "agent " : "client ") << c.dir.constData()
                                            << " " << c.fullPaths);
            world.calls().resetCounts();
            QByteArrayList names{"kept"};
            GetSubdirNames(fs1Handle, c.dir, names, c.fullPaths);
            // takeFirst needs a list that isn't empty, so the test stops here if it is. The entry
            // that was there before must still come first.
            ASSERT_FALSE(names.isEmpty());
            EXPECT_EQ(names.takeFirst(), QByteArray("kept"));
            // The roads may differ in order, so the names are sorted without regard to case, which
            // is how the expected lists are written.
            std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
                return a.toUpper() < b.toUpper();
            });
            EXPECT_EQ(names, c.expected);
            EXPECT_EQ(world.calls().count("scanNSEntryInfo") == 0, agent);
        }
    }
}

// A server whose entry scan cannot end: both name lists raise long before the stand-in would
// stop answering. The bound is the scan's, the same for both lists: one of them runs up to it.
TEST_F(DirTest, NameListsWhoseScanCannotEndRaise)
{
    world.dir("FS1", "DATA:TOP");
    // sequence gives the position number the server returns for the nth entry asked for, counting
    // from 0. The entries asked for must lie between fewest and most, and subdirLists tells which
    // kinds of list to run.
    struct Case
    {
        const char *server;
        std::function<std::uint32_t(int entry)> sequence;
        int fewest, most; // entries asked for
        QList<bool> subdirLists;
    };
    // For three in turn the numbers run 5, 6, 7, 5, so the fourth entry is the first that can
    // reveal the loop; up to 9 leaves the scan some room in how it detects one. Numbers that never
    // repeat can be stopped only by the limit, one entry past MaxDirEntries.
    const Case cases[] = {
        {"the same entry again", [](int) { return 5u; }, 2, 2, {true, false}},
        {"three entries in turn", [](int entry) { return 5u + entry % 3; }, 4, 9, {true, false}},
        {"new entries without end",
         [](int entry) { return std::uint32_t(entry); },
         MaxDirEntries + 1,
         MaxDirEntries + 1,
         {false}},
    };
    for (const Case &c : cases) {
        for (const bool subdirs : c.subdirLists) {
            SCOPED_TRACE(testing::Message() << c.server << (subdirs ? " subdirs" : " files"));
            StandInClient server(world.client(), 2 * MaxDirEntries);
            // Declared inside the loop so that the numbering starts again from 0 for each listing.
            int entry = 0;
            server.scanEntries = [&](nwc::SearchSequence &sequence, nwc::EntryInfo &info) {
                sequence.sequence = c.sequence(entry++);
                // Every entry has the same name, even where the numbers are new, so a repeat has
                // to be recognised by the position number and not by the name.
                info.name = "SAME";
                info.attributes = nwc::FA_DIRECTORY;
                return nwc::cc::Success;
            };
            // Declared after the server so that it is destroyed first, while the server it refers
            // to still exists.
            ClientInterfaceScope scope(server);
            try {
                QByteArrayList names;
                if (subdirs)
                    GetSubdirNames(fs1Handle, "DATA:TOP", names, false);
                else
                    GetDirFileNames(fs1Handle, "*.*", "DATA:TOP", false, names);
                ADD_FAILURE() << "listed " << names.size() << " names";
            } catch (const TNWException &e) {
                EXPECT_EQ(e.ErrorCode(), nwc::cc::InvalidParameter);
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error getting file list\r")));
            }
            // The lower bound shows that the scan didn't give up before a repeat could be seen,
            // the upper one that it didn't go on much longer.
            EXPECT_GE(server.answered(), c.fewest);
            EXPECT_LE(server.answered(), c.most);
        }
    }
}

// A subdirectory doesn't count as a file, and a missing directory gives false rather than an
// error.
TEST_F(DirTest, FileExistence)
{
    world.file("FS1", "DATA:DOCS\\Report 2026.txt").dir("FS1", "DATA:DOCS\\SUB");
    world.file("OLD", "SYS:DOCS\\REPORT.TXT");
    EXPECT_TRUE(NWFileExists(fs1, "DATA:DOCS", "Report 2026.txt"));
    EXPECT_FALSE(NWFileExists(fs1, "DATA:DOCS", "SUB"));
    EXPECT_FALSE(NWFileExists(fs1, "DATA:NOWHERE", "Report 2026.txt"));
    EXPECT_TRUE(NWFileExists(old, "SYS:DOCS", "REPORT.TXT"));
}

TEST_F(DirTest, SpaceLimitReadsAsZeroWhenNoneOrUnreadable)
{
    world.dir("FS1", "DATA:FREE").dir("FS1", "DATA:CAPPED").spaceLimit("FS1", "DATA:CAPPED", 256);
    // The 10000 bytes take up 3 blocks of 4096 bytes when rounded up, which is the current value
    // expected below.
    world.file("FS1", "DATA:CAPPED\\DATA.BIN", QByteArray(10000, 'x'));
    struct Case
    {
        QByteArray path;
        std::uint32_t limit;
        std::uint32_t current;
    };
    const Case cases[] = {{"DATA:FREE", 0, 0}, {"DATA:CAPPED", 256, 3}, {"DATA:NOWHERE", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.constData());
        // Both start at 99 so that a call that leaves them untouched fails the test: where there
        // is no limit or no directory, they must be set to 0.
        std::uint32_t limit = 99;
        std::uint32_t current = 99;
        GetDirSpaceLimit(fs1, c.path, limit, current);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(current, c.current);
    }
}

TEST(DosDateTimeTest, ShowsTheLocalesDateAndTime)
{
    // A QLocale made without arguments copies the current default. The default holds for the whole
    // process, so it is kept here and put back at the end for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    struct Case
    {
        std::uint16_t date;
        std::uint16_t time;
        QString expected;
    };
    // The date decides first: a zero date or month 13 gives the fallback text, whatever the time.
    // With a good date, a time of 0 or 0x0C5E shows the date alone, while hour 24 makes the whole
    // value count as none.
    const Case cases[] = {
        {0, 0, "none"},
        {NewDate, NewTime, "03/02/2001 13:05:06"},
        {NewDate, 0x0C5E, "03/02/2001"},
        {NewDate, 0, "03/02/2001"},
        {(21 << 9) | (13 << 5) | 3, 0, "none"}, // month 13
        {NewDate, 24 << 11, "none"},
        {0, NewTime, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.time);
        EXPECT_EQ(DosDateTimeToStr(PackDosDateTime(c.date, c.time), "none"), c.expected);
    }
    QLocale::setDefault(previous);
}
