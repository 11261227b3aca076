// The deleted files of a directory through the Entries facet, as a server keeps them for
// salvage: a scan hands out each with its own sequence and a record of what it was; a purge
// frees it for good; a salvage brings it back as it was deleted (contents, attributes, owner,
// dates and ids, trustees) under the name asked for, and refuses a taken name, a name the
// server cannot hold, a user without the right, and a directory without room.
#include "LabTestUtil.h"
#include "lab/network/DefaultNetwork.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>
#include <nwclient/Nds.h>
#include <nwclient/Volumes.h>

using namespace nwc::cc;

namespace {

// Taken from the shared fixture, so the names given as owners, trustees and logins here stay the
// ones its servers know.
constexpr const char *Admin = labtest::OrvekServers::Admin;
constexpr const char *Bob = labtest::OrvekServers::Bob;
// The report is created hidden, so a delete has to search with hidden files included to reach it.
constexpr std::uint16_t FilesAll = nwc::SA_FILES_ALL;

// One hit of a scan. Purge and recover need both the sequence and the name back, so the two are
// kept beside the raw record.
struct Deleted
{
    // The iteration value as the scan call left it for this file. It means something only together
    // with the volume and directory base the same scan reported.
    std::uint32_t sequence = 0;
    QByteArray name;
    QByteArray record;
};

// Each test builds its own instance, so deletes, rights and clock changes never carry over from
// one test to the next. The helpers that prepare a step throw when it fails: that ends the test at
// once, where an EXPECT would let it run on with a useless handle or number.
struct Salvage : labtest::OrvekServers
{
    Salvage()
    {
        dir("FS1", "SYS:DOCS");
        // The three dates differ from each other and the modifier differs from the owner, so a
        // salvage that mixed up these fields would show. The seconds are even because DOS times
        // count in steps of two. The mixed-case name with a space does not fit DOS 8.3 form, so
        // the file has a separate short name.
        file("FS1", "SYS:DOCS\\Report 2001.txt", "the report",
             {.attributes = nwc::FA_SHAREABLE | nwc::FA_HIDDEN,
              .owner = Bob,
              .modifier = Admin,
              .archiver = Bob,
              .created = QDateTime(QDate(2001, 3, 4), QTime(5, 6, 8), Qt::UTC),
              .modified = QDateTime(QDate(2002, 7, 8), QTime(9, 10, 12), Qt::UTC),
              .archived = QDateTime(QDate(2003, 11, 12), QTime(13, 14, 16), Qt::UTC)});
        trustee("FS1", "SYS:DOCS\\Report 2001.txt", Bob, nwc::TR_READ | nwc::TR_FILE_SCAN);
        trustee("FS1", "SYS:DOCS\\Report 2001.txt", "[Public]", nwc::TR_READ);
        // A mask that names just two rights can be told from one reset to a default when the file
        // comes back.
        inheritedRightsMask("FS1", "SYS:DOCS\\Report 2001.txt", nwc::TR_READ | nwc::TR_FILE_SCAN);
        // Each file holds its own name as its contents, so reading one after a salvage shows
        // whether the right file came back.
        for (const char *name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"})
            file("FS1", QStringLiteral("SYS:DOCS\\") + QLatin1String(name), name);
        // The only file made on the second server, for the test of a volume with DOS names alone.
        file("OLD", "SYS:PUBLIC\\X.TXT", "x");
    }
    nwc::Entries &ents() { return client().entries(); }

    nwc::DirHandle dirHandle(nwc::ConnHandle h, const QByteArray &path)
    {
        nwc::DirHandle d = 0;
        if (client().volumes().allocTempDirHandle(h, 0, path, d) != Success)
            throw std::runtime_error("no directory handle");
        return d;
    }
    // Goes through the client call and not the fixture, so the server itself files the entry for
    // salvage and records the user of h as its deletor.
    void remove(nwc::ConnHandle h, const QByteArray &path)
    {
        if (ents().deleteNSEntry(h, 0, path, nwc::NsLong, FilesAll) != Success)
            throw std::runtime_error("delete refused");
    }
    // The whole scan; its code when it ends otherwise than after the last file.
    QList<Deleted> scan(nwc::ConnHandle h, nwc::DirHandle d, nwc::Completion *end = nullptr,
                        std::uint32_t *volume = nullptr, std::uint32_t *dirBase = nullptr)
    {
        QList<Deleted> found;
        // All bits set asks for the first deleted file. After that the server's own value is
        // passed back in unchanged.
        std::uint32_t iteration = 0xFFFFFFFF, vol = 0, base = 0;
        for (;;) {
            QByteArray record;
            // iteration goes both ways: in, it says where to go on from; out, it is the sequence
            // of the file just found.
            const nwc::Completion rc = ents().scanDeletedFiles(h, d, iteration, vol, base, record);
            // Every failure ends the loop, not just running out of files. Without end, a scan that
            // was refused looks like an empty or short list, so a test that cares about the
            // difference has to pass it.
            if (rc != Success) {
                if (end)
                    *end = rc;
                break;
            }
            // An EXPECT, since the ASSERT macros return without a value and cannot stand in a
            // function that returns a list.
            EXPECT_EQ(record.size(), nwc::DeletedRecordSize);
            // The name has a fixed place in the record and a length byte before use. The cast to
            // unsigned matters where char is signed: a length of 200 would otherwise read as -56.
            found.append({iteration,
                          record.mid(nwc::DR_Name, std::uint8_t(record[nwc::DR_NameLength])),
                          record});
            // Written only when a file was found, so after an empty scan the caller's own starting
            // values are still there.
            if (volume)
                *volume = vol;
            if (dirBase)
                *dirBase = base;
        }
        return found;
    }
    // The directory number as the entry call reports it, a second source to hold a scan's
    // directory base against.
    std::uint32_t dirEntNum(nwc::ConnHandle h, const QByteArray &path)
    {
        nwc::EntryInfo info;
        if (ents().getNSEntryInfo(h, 0, path, nwc::NsLong, nwc::NsLong, nwc::SA_ALL,
                                  nwc::IM_DIRECTORY, info) != Success)
            throw std::runtime_error("no entry");
        return info.dirEntNum;
    }
    QByteArray contents(const QString &path)
    {
        // Reads the file straight from the folder behind FS1's SYS volume, past the server and its
        // rights. The marker for a file that cannot be opened keeps it apart from one that is
        // empty.
        QFile f(volumeFolder("FS1", "SYS") + u'/' + QString(path).replace(u'\\', u'/'));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// Record fields are little-endian whatever the host. There is no bounds check, so the record must
// be full-sized, as scan() expects of each.
std::uint32_t u32At(const QByteArray &record, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(record.constData() + at);
}

// Keeps the order of the scan, so comparing with a list of names checks the order too.
QByteArrayList namesOf(const QList<Deleted> &list)
{
    QByteArrayList names;
    for (const Deleted &d : list)
        names.append(d.name);
    return names;
}

TEST(LabSalvage, WhatWasDeletedComesBackAsItWas)
{
    Salvage w;
    const nwc::ConnHandle admin = w.as(Admin);
    // The snapshot has to come before the delete, since the live entry is gone afterwards.
    const lab::server::fs::Entry before = w.entry("FS1", "SYS:DOCS\\Report 2001.txt");
    const QList<lab::server::fs::Trustee> trusteesBefore =
        w.trustees("FS1", "SYS:DOCS\\Report 2001.txt");
    ASSERT_EQ(trusteesBefore.size(), 2);
    // Thirty hours move both the date and the time of day, so the deletion stamp cannot match the
    // moment of setup by chance.
    w.clock().advance(std::chrono::hours(30));
    w.remove(admin, "SYS:DOCS\\Report 2001.txt");

    const nwc::DirHandle d = w.dirHandle(admin, "SYS:DOCS");
    // Volume starts at 99 so that the 0 checked below must have come from the scan.
    std::uint32_t volume = 99, dirBase = 0;
    const QList<Deleted> found = w.scan(admin, d, nullptr, &volume, &dirBase);
    ASSERT_EQ(found.size(), 1);
    const QByteArray &r = found[0].record;
    EXPECT_EQ(found[0].name, QByteArray("Report 2001.txt"));
    // The date sits in the high 16 bits and the time in the low. For 2001-03-04 05:06:08 the DOS
    // date is 0x2A64 and the time 0x28C4, which gives 0x2A6428C4. The cast comes first so the
    // shift is done in 32 unsigned bits.
    EXPECT_EQ(u32At(r, nwc::DR_CreationDateTime),
              std::uint32_t(before.creationDate) << 16 | before.creationTime);
    EXPECT_EQ(u32At(r, nwc::DR_OwnerId), w.idOn("FS1", Bob));
    // "the report" is ten bytes long.
    EXPECT_EQ(u32At(r, nwc::DR_Size), 10u);
    // The test clock moves only when told to, so its present time is still that of the delete.
    const QDateTime now = w.clock().now();
    EXPECT_EQ(u32At(r, nwc::DR_DeletedDateTime),
              std::uint32_t(lab::server::fs::dosDate(now)) << 16 | lab::server::fs::dosTime(now));
    EXPECT_EQ(u32At(r, nwc::DR_DeletorId), w.idOn("FS1", Admin));
    EXPECT_EQ(volume, 0u);
    EXPECT_EQ(dirBase, w.dirEntNum(admin, "SYS:DOCS"));

    // Another file took the name meanwhile: the salvage goes under another one.
    w.file("FS1", "SYS:DOCS\\Report 2001.txt", "new");
    // The same sequence is used again further down, so this refusal must leave the deleted file
    // waiting as well as the live one unharmed.
    EXPECT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "Report 2001.txt"),
              FileExists);
    EXPECT_EQ(w.contents("DOCS\\Report 2001.txt"), QByteArray("new"));
    ASSERT_EQ(w.scan(admin, d).size(), 1);
    ASSERT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "Report 2001 old.txt"),
              Success);

    const lab::server::fs::Entry after = w.entry("FS1", "SYS:DOCS\\Report 2001 old.txt");
    EXPECT_EQ(w.contents("DOCS\\Report 2001 old.txt"), QByteArray("the report"));
    EXPECT_EQ(after.attributes, before.attributes);
    EXPECT_EQ(after.inheritedRightsMask, nwc::TR_READ | nwc::TR_FILE_SCAN);
    EXPECT_EQ(after.creator, before.creator);
    EXPECT_EQ(after.modifier, before.modifier);
    EXPECT_EQ(after.archiver, before.archiver);
    // All six date and time fields are compared at once, each on its own, so none can stand in for
    // another.
    EXPECT_EQ(std::tuple(after.creationDate, after.creationTime, after.modifyDate, after.modifyTime,
                         after.archiveDate, after.archiveTime),
              std::tuple(before.creationDate, before.creationTime, before.modifyDate,
                         before.modifyTime, before.archiveDate, before.archiveTime));
    // Made as for a new file, beside the live one's REPORT~1.TXT.
    EXPECT_EQ(after.dosName, QByteArray("REPORT~2.TXT"));
    const QList<lab::server::fs::Trustee> trusteesAfter =
        w.trustees("FS1", "SYS:DOCS\\Report 2001 old.txt");
    ASSERT_EQ(trusteesAfter.size(), trusteesBefore.size());
    // Pairs the trustees by position, so they must also come back in their old order. The size
    // check before it keeps the index within both lists.
    for (qsizetype i = 0; i < trusteesAfter.size(); ++i) {
        EXPECT_EQ(trusteesAfter[i].object, trusteesBefore[i].object);
        EXPECT_EQ(trusteesAfter[i].rights, trusteesBefore[i].rights);
    }
    // Salvaged, it waits no more, and its sequence names nothing.
    nwc::Completion end = Success;
    EXPECT_TRUE(w.scan(admin, d, &end).isEmpty());
    EXPECT_EQ(end, NoMoreOrHardware);
    // The new name is free, so the refusal can only be due to the sequence.
    EXPECT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "again.txt"),
              NoMoreOrHardware);
}

TEST(LabSalvage, SequencesStayWhileOthersArePurgedOrSalvaged)
{
    Salvage w;
    const nwc::ConnHandle admin = w.as(Admin);
    for (const char *name : {"SYS:DOCS\\A.TXT", "SYS:DOCS\\B.TXT", "SYS:DOCS\\C.TXT",
                             "SYS:DOCS\\D.TXT", "SYS:DOCS\\E.TXT"})
        w.remove(admin, name);
    const nwc::DirHandle d = w.dirHandle(admin, "SYS:DOCS");
    std::uint32_t volume = 0, dirBase = 0;
    const QList<Deleted> all = w.scan(admin, d, nullptr, &volume, &dirBase);
    // The files were deleted in name order, so this list fits both orders and does not tell which
    // one the server follows.
    ASSERT_EQ(namesOf(all), QByteArrayList({"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}));

    // Takes out the second and the fourth of five, leaving gaps between the files that stay.
    // Sequences that were mere positions would shift here.
    ASSERT_EQ(w.ents().purgeDeletedFile(admin, d, all[1].sequence, volume, dirBase, all[1].name),
              Success);
    ASSERT_EQ(w.ents().recoverDeletedFile(admin, d, all[3].sequence, volume, dirBase, all[3].name,
                                          "D.TXT"),
              Success);
    EXPECT_EQ(w.contents("DOCS\\D.TXT"), QByteArray("D.TXT"));
    const QList<Deleted> left = w.scan(admin, d);
    ASSERT_EQ(namesOf(left), QByteArrayList({"A.TXT", "C.TXT", "E.TXT"}));
    // The three left were at 0, 2 and 4 in the first scan and must still carry the sequences they
    // had then.
    EXPECT_EQ(left[0].sequence, all[0].sequence);
    EXPECT_EQ(left[1].sequence, all[2].sequence);
    EXPECT_EQ(left[2].sequence, all[4].sequence);

    // A scan goes on from a sequence whose file went meanwhile.
    std::uint32_t iteration = all[1].sequence, v = 0, b = 0;
    QByteArray record;
    ASSERT_EQ(w.ents().scanDeletedFiles(admin, d, iteration, v, b, record), Success);
    EXPECT_EQ(iteration, all[2].sequence);

    // A purged file is gone for good; a sequence given with another directory names nothing.
    EXPECT_EQ(w.ents().purgeDeletedFile(admin, d, all[1].sequence, volume, dirBase, all[1].name),
              NoMoreOrHardware);
    // A.TXT is still waiting under this sequence, so the wrong directory base alone makes the call
    // fail. The next check does the same with the volume.
    EXPECT_EQ(
        w.ents().purgeDeletedFile(admin, d, all[0].sequence, volume, dirBase + 1, all[0].name),
        NoMoreOrHardware);
    EXPECT_EQ(
        w.ents().purgeDeletedFile(admin, d, all[0].sequence, volume + 1, dirBase, all[0].name),
        NoMoreOrHardware);
    // Here handle and directory base agree with each other, but both name the root, while the
    // sequence belongs to a file of DOCS.
    const nwc::DirHandle root = w.dirHandle(admin, "SYS:");
    EXPECT_EQ(w.ents().purgeDeletedFile(admin, root, all[0].sequence, volume,
                                        w.dirEntNum(admin, "SYS:"), all[0].name),
              NoMoreOrHardware);
    // Five deleted, one purged and one salvaged leave three, so none of the refused purges took
    // anything.
    EXPECT_EQ(w.deletedFiles("FS1", "SYS:DOCS").size(), 3);
    // The store keeps nothing of a purged file.
    EXPECT_FALSE(QFile::exists(w.folder() + QStringLiteral("/salvage/FS1/SYS/") +
                               QString::number(all[1].sequence)));
}

TEST(LabSalvage, RefusalsChangeNothing)
{
    Salvage w;
    const nwc::ConnHandle admin = w.as(Admin);
    w.remove(admin, "SYS:DOCS\\A.TXT");
    w.file("FS1", "SYS:DOCS\\TAKEN.TXT", "taken");
    const nwc::ConnHandle bob = w.as(Bob);
    // Asked as the administrator, so the number does not depend on the rights Bob has at the
    // moment.
    const std::uint32_t dirBase = w.dirEntNum(admin, "SYS:DOCS");
    // Read from the store and not from a scan, since the key there is the sequence the client
    // calls use, cut to 32 bits.
    const std::uint32_t sequence = std::uint32_t(w.deletedFiles("FS1", "SYS:DOCS")[0].key);
    enum class Call { Scan, Purge, Recover };
    // Each of the first three rows holds back just the right its call needs. The rows with all
    // rights fail on the name alone: "taken.txt" meets TAKEN.TXT because case does not count.
    const struct
    {
        const char *what;
        std::uint16_t bobRights; // on SYS:DOCS
        Call call;
        QByteArray newName;
        nwc::Completion rc;
    } cases[] = {
        {"scan without File scan",
         nwc::TR_READ | nwc::TR_ERASE | nwc::TR_CREATE,
         Call::Scan,
         {},
         NoSearchRights},
        {"purge without Erase",
         nwc::TR_FILE_SCAN | nwc::TR_CREATE,
         Call::Purge,
         {},
         NoDeleteRights},
        {"salvage without Create", nwc::TR_FILE_SCAN | nwc::TR_ERASE, Call::Recover, "A.TXT",
         NoCreateRights},
        {"salvage to a taken long name", nwc::TR_ALL, Call::Recover, "taken.txt", FileExists},
        {"salvage to a name nobody may have", nwc::TR_ALL, Call::Recover, "A*B.TXT",
         InvalidFilename},
        {"salvage to no name", nwc::TR_ALL, Call::Recover, "", InvalidFilename},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Has to replace what the row before gave: the purge row expects a refusal although the
        // scan row had granted Erase.
        w.trustee("FS1", "SYS:DOCS", Bob, c.bobRights);
        // Allocated anew for each row, after its rights are set.
        const nwc::DirHandle d = w.dirHandle(bob, "SYS:DOCS");
        std::uint32_t iteration = 0xFFFFFFFF, volume = 0, base = 0;
        QByteArray record;
        switch (c.call) {
        case Call::Scan:
            EXPECT_EQ(w.ents().scanDeletedFiles(bob, d, iteration, volume, base, record), c.rc);
            break;
        case Call::Purge:
            EXPECT_EQ(w.ents().purgeDeletedFile(bob, d, sequence, 0, dirBase, "A.TXT"), c.rc);
            break;
        case Call::Recover:
            EXPECT_EQ(w.ents().recoverDeletedFile(bob, d, sequence, 0, dirBase, "A.TXT", c.newName),
                      c.rc);
            break;
        }
        // Checked after every row: A.TXT must still wait for salvage, or the later rows would fail
        // for want of a file and not for their own reason.
        EXPECT_EQ(w.deletedFiles("FS1", "SYS:DOCS").size(), 1);
        EXPECT_EQ(w.contents("DOCS\\TAKEN.TXT"), QByteArray("taken"));
    }
    std::uint32_t iteration = 0xFFFFFFFF, volume = 0, base = 0;
    QByteArray record;
    // The administrator has the rights, so the missing handle is what is refused. Other calls here
    // take handle 0 with a full path, but a scan has no path to give.
    EXPECT_EQ(w.ents().scanDeletedFiles(admin, 0, iteration, volume, base, record),
              BadDirectoryHandle);
}

TEST(LabSalvage, AFullDirectoryRefusesTheSalvageAndAFaultFailsOneCall)
{
    Salvage w;
    const nwc::ConnHandle admin = w.as(Admin);
    // Five blocks of 4096 bytes, 20480 in all.
    w.file("FS1", "SYS:DOCS\\BIG.DAT", QByteArray(5 * 4096, 'b'));
    w.remove(admin, "SYS:DOCS\\BIG.DAT");
    // The report and the five small files take six blocks.
    w.spaceLimit("FS1", "SYS:DOCS", 8);
    const nwc::DirHandle d = w.dirHandle(admin, "SYS:DOCS");
    std::uint32_t volume = 0, dirBase = 0;
    const QList<Deleted> found = w.scan(admin, d, nullptr, &volume, &dirBase);
    ASSERT_EQ(found.size(), 1);
    // A limit of 8 with six blocks in use leaves two, too few for the five of BIG.DAT.
    EXPECT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "BIG.DAT"),
              InsufficientSpace);
    // With 16 the same salvage fits, as 6 + 5 makes 11, so from here on space is no reason to
    // fail.
    w.spaceLimit("FS1", "SYS:DOCS", 16);

    // The fault is set for one call only. The next salvage fails with it and the one after goes
    // through with the same arguments, which shows that the failed call used nothing up.
    w.calls().failOn("recoverDeletedFile", IoError, 1);
    EXPECT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "BIG.DAT"),
              IoError);
    EXPECT_EQ(w.deletedFiles("FS1", "SYS:DOCS").size(), 1);
    EXPECT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "BIG.DAT"),
              Success);
    EXPECT_EQ(w.entry("FS1", "SYS:DOCS\\BIG.DAT").size, 5u * 4096);
}

TEST(LabSalvage, ARemovedFolderKeepsItsFilesSalvageableInDeletedSav)
{
    Salvage w;
    const nwc::ConnHandle admin = w.as(Admin);
    w.dir("FS1", "SYS:OLDDIR");
    w.file("FS1", "SYS:OLDDIR\\KEPT.TXT", "kept", {.owner = Bob});
    w.trustee("FS1", "SYS:OLDDIR\\KEPT.TXT", Bob, nwc::TR_NORMAL);
    w.remove(admin, "SYS:OLDDIR\\KEPT.TXT");
    // The folder counts as empty although a deleted file of it still waits for salvage.
    ASSERT_EQ(w.ents().removeDirectory(admin, 0, "SYS:OLDDIR"), Success);

    const nwc::DirHandle d = w.dirHandle(admin, "SYS:DELETED.SAV");
    std::uint32_t volume = 0, dirBase = 0;
    const QList<Deleted> found = w.scan(admin, d, nullptr, &volume, &dirBase);
    ASSERT_EQ(namesOf(found), QByteArrayList({"KEPT.TXT"}));
    // The file now belongs to DELETED.SAV, so a salvage needs the directory base from this scan.
    // The number of the removed folder would no longer fit.
    EXPECT_EQ(dirBase, w.dirEntNum(admin, "SYS:DELETED.SAV"));
    ASSERT_EQ(w.ents().recoverDeletedFile(admin, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "KEPT.TXT"),
              Success);
    EXPECT_EQ(w.contents("DELETED.SAV\\KEPT.TXT"), QByteArray("kept"));
    // Owner and trustee were set in the old folder, so they have to survive both the move and the
    // salvage.
    EXPECT_EQ(w.entry("FS1", "SYS:DELETED.SAV\\KEPT.TXT").creator, w.idOn("FS1", Bob));
    const QList<lab::server::fs::Trustee> t = w.trustees("FS1", "SYS:DELETED.SAV\\KEPT.TXT");
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].rights, nwc::TR_NORMAL);
}

TEST(LabSalvage, ADosOnlyVolumeNamesItsFilesInDosNames)
{
    Salvage w;
    const nwc::ConnHandle super = w.handle(w.login("OLD", "SUPERVISOR", "pw"));
    // Called directly, since remove() names its file in the long name space and this volume has
    // only DOS names.
    ASSERT_EQ(w.ents().deleteNSEntry(super, 0, "SYS:PUBLIC\\X.TXT", nwc::NsDos, FilesAll), Success);
    const nwc::DirHandle d = w.dirHandle(super, "SYS:PUBLIC");
    std::uint32_t volume = 0, dirBase = 0;
    const QList<Deleted> found = w.scan(super, d, nullptr, &volume, &dirBase);
    ASSERT_EQ(namesOf(found), QByteArrayList({"X.TXT"}));
    // A long name the volume cannot hold is refused; the salvage goes under its DOS form.
    EXPECT_EQ(w.ents().recoverDeletedFile(super, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "a long name.txt"),
              InvalidFilename);
    ASSERT_EQ(w.ents().recoverDeletedFile(super, d, found[0].sequence, volume, dirBase,
                                          found[0].name, "y.txt"),
              Success);
    // Asked for as "y.txt", the file is stored in capitals, as DOS names are.
    EXPECT_EQ(w.entry("OLD", "SYS:PUBLIC\\Y.TXT").dosName, QByteArray("Y.TXT"));
}

// The default network's administrator finds enough deleted files to page through, one whose
// name a live file has taken, deletors whose ids name no object any more, and one that comes
// back with its trustees.
TEST(LabSalvage, TheDefaultNetworkHasDeletedFilesToTrySalvageOn)
{
    testsupport::LabWorld d(testsupport::LabWorld::DefaultNetwork);
    const nwc::ConnHandle admin = d.handle(d.login(
        "FS1", "CN=ADMIN.O=ORVEK", QString::fromLatin1(lab::network::DefaultAdminPassword)));
    nwc::DirHandle dir = 0;
    ASSERT_EQ(
        d.client().volumes().allocTempDirHandle(admin, 0, "DATA:SHARED\\Quarterly Reports", dir),
        Success);
    QList<Deleted> found;
    std::uint32_t iteration = 0xFFFFFFFF, volume = 0, dirBase = 0;
    QSet<nwc::ObjectId> deletors;
    // Walks the list as scan() does, which belongs to the other fixture. Any failure ends the
    // loop, so a scan that broke off early shows up only in the count below.
    for (QByteArray record; d.client().entries().scanDeletedFiles(admin, dir, iteration, volume,
                                                                  dirBase, record) == Success;) {
        found.append({iteration, record.mid(nwc::DR_Name, std::uint8_t(record[nwc::DR_NameLength])),
                      record});
        // A set, so that a user who deleted many files counts once.
        deletors.insert(u32At(record, nwc::DR_DeletorId));
    }
    EXPECT_GE(found.size(), 40);
    const nwc::NdsContext context = d.context();
    int unnamed = 0;
    for (const nwc::ObjectId id : deletors) {
        QByteArray name;
        // The comparison adds 1 for each id that cannot be mapped to a name and 0 for the others.
        unnamed += d.client().nds().mapIdToName(context, admin, id, name) != Success;
    }
    EXPECT_GE(deletors.size(), 4);
    // Counts ids and not files: a single deletor is gone from the directory, however many files
    // carry its id.
    EXPECT_EQ(unnamed, 1);

    const QByteArrayList names = namesOf(found);
    const qsizetype summary = names.indexOf("Q4 Summary.docx");
    const qsizetype budget = names.indexOf("Budget draft.xlsx");
    // indexOf gives -1 for a name not found, which must stop the test before it is used as an
    // index into found.
    ASSERT_GE(summary, 0);
    ASSERT_GE(budget, 0);
    // A live file holds this name, so salvaging under the old name is refused. The budget file's
    // name is free, and the same kind of call succeeds.
    EXPECT_EQ(d.client().entries().recoverDeletedFile(admin, dir, found[summary].sequence, volume,
                                                      dirBase, found[summary].name,
                                                      found[summary].name),
              FileExists);
    ASSERT_EQ(d.client().entries().recoverDeletedFile(admin, dir, found[budget].sequence, volume,
                                                      dirBase, found[budget].name,
                                                      found[budget].name),
              Success);
    EXPECT_EQ(d.trustees("FS1", "DATA:SHARED\\Quarterly Reports\\Budget draft.xlsx").size(), 2);
}

} // namespace
