// The copy engine on lab worlds: FS1 and FS2 share the tree ORVEK, LEGACY is a bindery server.
// Each target takes its road (a rename within a volume, the server's own copy on one server,
// the workstation's stream otherwise) and nothing else; trees, masks, flattening, rename masks,
// attributes and trustees arrive as the options say; the questions' answers carry across the
// run. What a failure leaves is in CopyFailureTests.cpp.
#include "CopyEngineWorld.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

using namespace copytest;

namespace {

// The road each target takes, seen in the calls it makes, and what arrives.
TEST_F(CopyEngineTest, EachTargetTakesItsRoad)
{
    enum Road { Rename, ServerCopy, Stream };
    const struct
    {
        const char *what;
        QString dest;
        bool move;
        Road road;
    } cases[] = {
        {"move, same volume", "FS1/SYS:U", true, Rename},
        {"copy, same volume", "FS1/SYS:U", false, ServerCopy},
        {"move, other volume", "FS1/DATA:U", true, ServerCopy},
        {"copy, other volume", "FS1/DATA:U", false, ServerCopy},
        {"copy, other server of the tree", "FS2/SYS:U", false, Stream},
        {"move, other server of the tree", "FS2/SYS:U", true, Stream},
        {"copy, bindery server", "LEGACY/SYS:U", false, Stream},
        {"move, bindery server", "LEGACY/SYS:U", true, Stream},
        {"copy, volume path on the source's server", "DATA:V", false, ServerCopy},
    };
    int n = 0;
    for (const auto &c : cases) {
        Tree();
        const QString dest = c.dest + QString::number(n++);
        TCopyParams p = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, dest);
        p.Move = c.move;
        world.calls().resetCounts();
        ASSERT_NO_THROW(CopyFiles(p))
            << c.what
            << qPrintable(script.Log.join(" | ").replace(u'\n', u' ').replace(u'\r', u' '));
        EXPECT_EQ(p.CopiedFiles, 2) << c.what;
        EXPECT_EQ(p.SkippedFiles, 0) << c.what;
        EXPECT_EQ(p.CreatedDirs, 1) << c.what;
        EXPECT_EQ(Calls("openFile") == 0, c.road == Rename) << c.what;
        EXPECT_EQ(Calls("serverFileCopy") > 0, c.road == ServerCopy) << c.what;
        EXPECT_EQ(Calls("readAt") > 0 && Calls("writeAt") > 0, c.road == Stream) << c.what;
        const QString server = dest.contains(u'/') ? dest.section(u'/', 0, 0) : "FS1";
        const QString volumeDir = dest.section(u'/', -1).replace(u':', u'\\');
        const QString target = "\\\\" + server + "\\" + volumeDir;
        EXPECT_EQ(Read(target + "\\A.TXT"), QByteArray("alpha")) << c.what;
        EXPECT_EQ(Read(target + "\\B.DAT"), Pattern(BSize)) << c.what;
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\A.TXT").has_value(), !c.move) << c.what;
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT").has_value(), !c.move) << c.what;
        EXPECT_TRUE(script.Log.isEmpty()) << c.what;
        EXPECT_EQ(progress.Totals.mid(progress.Totals.size() - 2), (QList<int>{50, 100})) << c.what;
    }
    EXPECT_TRUE(Leftovers().isEmpty());
}

// Each file asks the servers what it needs once, on the server's copy and on the stream alike:
// its source's entry information read once (and no file information besides), the target's
// folder rights once for the list, and the dates written with the entry information, never on
// their own; the target still carries its source's dates.
TEST_F(CopyEngineTest, EachFileAsksOnceAndCarriesItsDates)
{
    namespace fs = lab::server::fs;
    const fs::EntrySettings dated{.created = QDateTime(QDate(2001, 3, 12), QTime(8, 30)),
                                  .modified = QDateTime(QDate(2003, 7, 1), QTime(17, 4))};
    world.file("FS1", "SYS:DT\\A.TXT", "alpha", dated)
        .file("FS1", "SYS:DT\\B.DAT", Pattern(BSize), dated);
    int n = 0;
    for (const QString dest : {"FS1/DATA:DT", "FS2/SYS:DT"}) {
        const QString target = dest + QString::number(n++);
        world.calls().resetCounts();
        TCopyParams p = Params("FS1/SYS:DT", {"A.TXT", "B.DAT"}, target);
        ASSERT_NO_THROW(CopyFiles(p)) << qPrintable(dest);
        EXPECT_EQ(p.CopiedFiles, 2) << qPrintable(dest);
        EXPECT_EQ(Calls("getNSEntryInfo"), 2) << qPrintable(dest);
        EXPECT_EQ(Calls("getEffectiveRights"), 1) << qPrintable(dest);
        EXPECT_EQ(Calls("setFileTimes"), 0) << qPrintable(dest);
        for (const QString file : {"A.TXT", "B.DAT"}) {
            const fs::Entry e =
                world.entry(target.section(u'/', 0, 0), target.section(u'/', 1) + "\\" + file);
            EXPECT_EQ(std::pair(e.modifyDate, e.modifyTime),
                      std::pair(fs::dosDate(dated.modified), fs::dosTime(dated.modified)))
                << qPrintable(target + file);
            EXPECT_EQ(std::pair(e.creationDate, e.creationTime),
                      std::pair(fs::dosDate(dated.created), fs::dosTime(dated.created)))
                << qPrintable(target + file);
        }
    }
}

// A volume without long names takes each file under its DOS name.
TEST_F(CopyEngineTest, LongNamesBecomeDosNamesWhereTheTargetHasNone)
{
    world.file("FS1", "SYS:L\\Quarterly report.text", "q");
    const QByteArray dosName = world.entry("FS1", "SYS:L\\Quarterly report.text").dosName;
    TCopyParams p = Params("FS1/SYS:L", {"Quarterly report.text"}, "LEGACY/SYS:L");
    ASSERT_NO_THROW(CopyFiles(p)) << qPrintable(script.Log.join(" | "));
    EXPECT_TRUE(p.LongNames);
    EXPECT_EQ(Read("\\\\LEGACY\\SYS\\L\\" + QString::fromLatin1(dosName)), QByteArray("q"));
}

// The server copies in chunks of ServerCopyChunk bytes: a full chunk asks for more, a short one
// ends.
TEST_F(CopyEngineTest, ServerSideCopyGoesInChunks)
{
    constexpr int Chunk = int(ServerCopyChunk);
    const struct
    {
        int size, calls;
    } cases[] = {{0, 1}, {100, 1}, {Chunk, 1}, {Chunk + 1, 2}, {2 * Chunk, 2}, {2 * Chunk + 1, 3}};
    for (const auto &c : cases) {
        world.file("FS1", "SYS:S\\F.BIN", Pattern(c.size));
        TCopyParams p = Params("FS1/SYS:S", {"F.BIN"}, "FS1/DATA:S" + QString::number(c.size));
        world.calls().resetCounts();
        ASSERT_NO_THROW(CopyFiles(p)) << c.size;
        EXPECT_EQ(Calls("serverFileCopy"), c.calls) << c.size;
        EXPECT_EQ(Read("\\\\FS1\\DATA\\S" + QString::number(c.size) + "\\F.BIN"), Pattern(c.size))
            << c.size;
        EXPECT_EQ(progress.LastFile, std::make_pair(qint64(c.size), qint64(c.size))) << c.size;
    }
}

// Directory copies by mask, with and without the tree, copied and moved, to each kind of target.
TEST_F(CopyEngineTest, TreesByOptionsAndTargets)
{
    const QStringList all = {"A.TXT", "B.DAT", "ONE\\C.TXT", "ONE\\DEEP\\D.TXT"};
    const struct
    {
        const char *what;
        bool subdirs;
        const char *mask;
        bool move;
        QStringList arrive;
        int createdDirs;
    } options[] = {
        {"top, every file", false, "", false, {"A.TXT", "B.DAT"}, 1},
        {"top, one mask", false, "*.TXT", false, {"A.TXT"}, 1},
        {"top, two masks", false, "*.TXT;*.DAT", false, {"A.TXT", "B.DAT"}, 1},
        {"tree", true, "*", false, all, 3},
        {"tree, by mask", true, "*.TXT", false, {"A.TXT", "ONE\\C.TXT", "ONE\\DEEP\\D.TXT"}, 3},
        {"tree, moved", true, "*", true, all, 3},
    };
    const QStringList targets = {"FS1/DATA:X", "FS2/SYS:X", "LEGACY/SYS:X"};
    int n = 0;
    for (const QString &target : targets) {
        for (const auto &o : options) {
            const QString what = target + " " + o.what;
            Tree();
            const QString dest = target + QString::number(n++);
            TCopyParams p = Params("FS1/SYS:T", {}, dest);
            p.Mask = o.mask;
            p.IncludeSubdirs = o.subdirs;
            p.Move = o.move;
            ASSERT_NO_THROW(CopyDirectory(p)) << qPrintable(
                what + script.Log.join(" | ").replace(u'\n', u' ').replace(u'\r', u' '));
            const QString unc = "\\\\" + dest.section(u'/', 0, 0) + "\\" +
                                dest.section(u'/', 1).replace(u':', u'\\');
            for (const QString &file : all)
                EXPECT_EQ(Read(unc + "\\" + file).has_value(), o.arrive.contains(file))
                    << qPrintable(what + " " + file);
            EXPECT_EQ(p.CopiedFiles, o.arrive.size()) << qPrintable(what);
            EXPECT_EQ(p.CreatedDirs, o.createdDirs) << qPrintable(what);
            // A moved tree leaves nothing behind, its directories included.
            EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\ONE\\C.TXT").has_value(), !o.move) << qPrintable(what);
            if (o.move) {
                EXPECT_THROW(world.entry("FS1", "SYS:T"), std::exception) << qPrintable(what);
            }
            if (o.subdirs) {
                EXPECT_EQ(progress.Pages.mid(progress.Pages.size() - 2),
                          (QStringList{"scan", "copy"}))
                    << qPrintable(what);
            }
        }
    }
    EXPECT_TRUE(script.Log.isEmpty());
}

// Volume paths from several directories: below the target with their paths, or all in it; a
// rename mask renames each.
TEST_F(CopyEngineTest, VolumePathsFlattenedOrKeptAndRenamed)
{
    const struct
    {
        bool flatten;
        const char *renameMask;
        QStringList arrive;
    } cases[] = {
        {false, "", {"T\\A.TXT", "T\\ONE\\C.TXT"}},
        {true, "", {"A.TXT", "C.TXT"}},
        {true, "*.BAK", {"A.BAK", "C.BAK"}},
    };
    const nwc::ConnHandle handle = world.handle(fs1);
    int n = 0;
    for (const auto &c : cases) {
        const QString dir = "F" + QString::number(n++);
        TCopyParams p = Params("FS1/", {"SYS:T\\A.TXT", "SYS:T\\ONE\\C.TXT"}, "FS2/SYS:" + dir);
        p.SourceHandle = handle;
        p.Flatten = c.flatten;
        p.RenameMask = c.renameMask;
        ASSERT_NO_THROW(CopyFiles(p))
            << qPrintable(script.Log.join(" | ").replace(u'\n', u' ').replace(u'\r', u' '));
        EXPECT_EQ(p.CopiedFiles, 2);
        for (const QString &file : c.arrive)
            EXPECT_TRUE(Read("\\\\FS2\\SYS\\" + dir + "\\" + file).has_value()) << qPrintable(file);
    }
    // The caller's handle stays open for the caller.
    EXPECT_EQ(world.client().connections().closeConnHandle(handle), 0);
}

// The source's attributes, or those given with the bits the grayed boxes keep from the source.
TEST_F(CopyEngineTest, AttributesFromTheSourceOrAsGiven)
{
    world.file("FS1", "SYS:T\\A.TXT", "alpha", {.attributes = nwc::FA_HIDDEN | nwc::FA_ARCHIVE});
    const struct
    {
        std::int64_t attributes, keep;
        std::uint32_t expected;
    } cases[] = {
        {-1, 0, nwc::FA_HIDDEN | nwc::FA_ARCHIVE},
        {nwc::FA_READ_ONLY, 0, nwc::FA_READ_ONLY},
        {nwc::FA_READ_ONLY, nwc::FA_HIDDEN, nwc::FA_READ_ONLY | nwc::FA_HIDDEN},
        {0, nwc::FA_ARCHIVE, nwc::FA_ARCHIVE},
    };
    constexpr std::uint32_t shown = nwc::FA_READ_ONLY | nwc::FA_HIDDEN | nwc::FA_ARCHIVE;
    int n = 0;
    for (const QString server : {"FS1", "FS2"}) {
        for (const auto &c : cases) {
            const QString dir = "AT" + QString::number(n++);
            TCopyParams p = Params("FS1/SYS:T", {"A.TXT"}, server + "/SYS:" + dir);
            p.Attributes = c.attributes;
            p.KeepMask = c.keep;
            ASSERT_NO_THROW(CopyFiles(p));
            EXPECT_EQ(world.entry(server, "SYS:" + dir + "\\A.TXT").attributes & shown, c.expected)
                << qPrintable(dir);
        }
    }
}

// Trustees go with each file when asked, to the same objects on another server of the tree,
// never to a server of another identity; each file takes its own.
TEST_F(CopyEngineTest, TrusteesGoWithEachFile)
{
    world.trustee("FS1", "SYS:T\\A.TXT", Bob, nwc::TR_READ | nwc::TR_FILE_SCAN)
        .trustee("FS1", "SYS:T\\B.DAT", Eve, nwc::TR_WRITE);
    const struct
    {
        QString dest;
        bool copyTrustees;
        bool expected;
    } cases[] = {
        {"FS1/DATA:R0", true, true},  {"FS2/SYS:R1", true, true}, {"LEGACY/SYS:R2", true, false},
        {"FS2/SYS:R3", false, false}, {"FS1/SYS:R4", true, true},
    };
    for (const auto &c : cases) {
        TCopyParams p = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, c.dest);
        p.CopyTrustees = c.copyTrustees;
        ASSERT_NO_THROW(CopyFiles(p)) << qPrintable(
            c.dest + script.Log.join(" | ").replace(u'\n', u' ').replace(u'\r', u' '));
        const QString server = c.dest.section(u'/', 0, 0);
        const QString dir = c.dest.section(u'/', 1);
        const auto a = world.trustees(server, dir + "\\A.TXT");
        const auto b = world.trustees(server, dir + "\\B.DAT");
        if (!c.expected) {
            EXPECT_TRUE(a.isEmpty() && b.isEmpty()) << qPrintable(c.dest);
            continue;
        }
        ASSERT_EQ(a.size(), 1) << qPrintable(c.dest);
        ASSERT_EQ(b.size(), 1) << qPrintable(c.dest);
        EXPECT_EQ(a[0].object, world.idOn(server, Bob)) << qPrintable(c.dest);
        EXPECT_EQ(a[0].rights, nwc::TR_READ | nwc::TR_FILE_SCAN) << qPrintable(c.dest);
        EXPECT_EQ(b[0].object, world.idOn(server, Eve)) << qPrintable(c.dest);
        EXPECT_EQ(b[0].rights, nwc::TR_WRITE) << qPrintable(c.dest);
    }
    // A directory's own trustees go with it too.
    world.trustee("FS1", "SYS:T\\ONE", Bob, nwc::TR_READ);
    TCopyParams p = Params("FS1/SYS:T\\ONE", {}, "FS2/SYS:RD");
    p.CopyTrustees = true;
    ASSERT_NO_THROW(CopyDirectory(p));
    const auto d = world.trustees("FS2", "SYS:RD");
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d[0].object, world.idOn("FS2", Bob));
}

// Existing and read-only targets: what each answer and each fixed state does to the files.
TEST_F(CopyEngineTest, OverwriteAnswersCarryAcrossTheRun)
{
    using A = TCopyAnswer;
    const QString exists = "ask File already exists. Do you want to overwrite it?";
    const QString readOnly =
        "ask File is marked as read-only or is transactional.\rDo you want to overwrite it?";
    const struct
    {
        const char *what;
        std::uint8_t existing, readOnlyState;
        bool targetsReadOnly;
        std::deque<std::pair<TCopyAnswer, bool>> asks;
        int asked;
        bool aReplaced, bReplaced;
        std::uint8_t existingAfter;
    } cases[] = {
        {"yes then no",
         asAsk,
         asAsk,
         false,
         {{A::Yes, false}, {A::No, false}},
         2,
         true,
         false,
         asAsk},
        {"no to all", asAsk, asAsk, false, {{A::No, true}}, 1, false, false, asNoToAll},
        {"yes to all", asAsk, asAsk, false, {{A::Yes, true}}, 1, true, true, asYesToAll},
        {"fixed yes", asYesToAll, asAsk, false, {}, 0, true, true, asYesToAll},
        {"fixed no", asNoToAll, asAsk, false, {}, 0, false, false, asNoToAll},
        {"read-only, yes then no",
         asYesToAll,
         asAsk,
         true,
         {{A::Yes, false}, {A::No, false}},
         2,
         true,
         false,
         asYesToAll},
        {"read-only, no to all",
         asYesToAll,
         asAsk,
         true,
         {{A::No, true}},
         1,
         false,
         false,
         asYesToAll},
        {"read-only, fixed yes", asYesToAll, asYesToAll, true, {}, 0, true, true, asYesToAll},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString dir = "O" + QString::number(n++);
        const lab::server::fs::EntrySettings old = {.attributes =
                                                        c.targetsReadOnly ? nwc::FA_READ_ONLY : 0u};
        world.file("FS2", "SYS:" + dir + "\\A.TXT", "old a", old)
            .file("FS2", "SYS:" + dir + "\\B.DAT", "old b", old);
        TCopyParams p = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, "FS2/SYS:" + dir);
        p.OverwriteExisting = c.existing;
        p.OverwriteReadOnly = c.readOnlyState;
        script.Asks = c.asks;
        script.Log.clear();
        ASSERT_NO_THROW(CopyFiles(p))
            << c.what
            << qPrintable(script.Log.join(" | ").replace(u'\n', u' ').replace(u'\r', u' '));
        ASSERT_EQ(script.Log.size(), c.asked) << c.what;
        if (c.asked > 0) {
            EXPECT_EQ(script.Log[0], (c.targetsReadOnly ? readOnly : exists) + " | \\\\FS2\\SYS\\" +
                                         dir + "\\A.TXT")
                << c.what;
        }
        const QString unc = "\\\\FS2\\SYS\\" + dir;
        EXPECT_EQ(Read(unc + "\\A.TXT"), c.aReplaced ? QByteArray("alpha") : QByteArray("old a"))
            << c.what;
        EXPECT_EQ(Read(unc + "\\B.DAT"), c.bReplaced ? Pattern(BSize) : QByteArray("old b"))
            << c.what;
        EXPECT_EQ(p.CopiedFiles, int(c.aReplaced) + int(c.bReplaced)) << c.what;
        EXPECT_EQ(p.SkippedFiles, 2 - p.CopiedFiles) << c.what;
        EXPECT_EQ(p.OverwriteExisting, c.existingAfter) << c.what;
        // A replaced read-only target takes the source's attributes; one left keeps its own.
        if (c.targetsReadOnly) {
            EXPECT_EQ(
                (world.entry("FS2", "SYS:" + dir + "\\A.TXT").attributes & nwc::FA_READ_ONLY) != 0,
                !c.aReplaced)
                << c.what;
        }
    }
    EXPECT_TRUE(Leftovers().isEmpty());
}

// A file copied or moved onto itself stays as it was, however the target is written.
TEST_F(CopyEngineTest, AFileOntoItselfStays)
{
    const struct
    {
        const char *dest;
        bool move;
    } cases[] = {
        {"FS1/SYS:T", false}, {"FS1/SYS:T", true}, {"\\\\fs1\\sys\\t", false}, {"SYS:t", true}};
    for (const auto &c : cases) {
        TCopyParams p = Params("FS1/SYS:T", {"A.TXT"}, c.dest);
        p.Move = c.move;
        p.OverwriteExisting = asYesToAll;
        p.OverwriteReadOnly = asYesToAll;
        ASSERT_NO_THROW(CopyFiles(p)) << c.dest;
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\A.TXT"), QByteArray("alpha")) << c.dest;
        EXPECT_EQ(p.CopiedFiles, 0) << c.dest;
        EXPECT_EQ(p.SkippedFiles, 1) << c.dest;
    }
    // The same on this machine's own files.
    QFile file(local.filePath("L.TXT"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("local");
    file.close();
    TCopyParams p = Params({}, {local.filePath("L.TXT")}, local.path());
    p.Flatten = true;
    p.OverwriteExisting = asYesToAll;
    ASSERT_NO_THROW(CopyFiles(p));
    EXPECT_EQ(Read(local.filePath("L.TXT")), QByteArray("local"));
    EXPECT_EQ(p.SkippedFiles, 1);
}

// A move within a volume renames: the file keeps its trustees; a refused rename falls back to
// a copy and a delete; the notifier hears of both ends inside the brackets.
TEST_F(CopyEngineTest, AMoveWithinAVolumeRenames)
{
    world.trustee("FS1", "SYS:T\\A.TXT", Bob, nwc::TR_READ);
    world.file("FS1", "SYS:T\\A.TXT", "alpha", {.attributes = nwc::FA_READ_ONLY});
    Recorder recorder;
    TCopyParams p = Params("FS1/SYS:T", {"A.TXT"}, "FS1/SYS:W");
    p.Move = true;
    ASSERT_NO_THROW(CopyFiles(p));
    EXPECT_EQ(Read("\\\\FS1\\SYS\\W\\A.TXT"), QByteArray("alpha"));
    EXPECT_FALSE(Read("\\\\FS1\\SYS\\T\\A.TXT").has_value());
    EXPECT_EQ(world.trustees("FS1", "SYS:W\\A.TXT").size(), 1);
    EXPECT_NE(world.entry("FS1", "SYS:W\\A.TXT").attributes & nwc::FA_READ_ONLY, 0u);
    EXPECT_EQ(recorder.Log,
              (QStringList{"begin", "begin", "1 SYS:T\\A.TXT", "0 SYS:W\\A.TXT", "end", "end"}));

    // The rename refused: the source gets its attributes back and goes by copy.
    world.calls().failOn("renameFile", nwc::cc::NoRenameRights, 1);
    world.calls().resetCounts();
    TCopyParams q = Params("FS1/SYS:T", {"B.DAT"}, "FS1/SYS:W");
    q.Move = true;
    ASSERT_NO_THROW(CopyFiles(q));
    EXPECT_GT(Calls("serverFileCopy"), 0);
    EXPECT_EQ(Read("\\\\FS1\\SYS\\W\\B.DAT"), Pattern(BSize));
    EXPECT_FALSE(Read("\\\\FS1\\SYS\\T\\B.DAT").has_value());
    EXPECT_EQ(q.CopiedFiles, 1);

    // Over an existing target the old one goes only once the file has arrived.
    world.file("FS1", "SYS:W\\C.TXT", "old c");
    TCopyParams r = Params("FS1/SYS:T\\ONE", {"C.TXT"}, "FS1/SYS:W");
    r.Move = true;
    r.OverwriteExisting = asYesToAll;
    ASSERT_NO_THROW(CopyFiles(r));
    EXPECT_EQ(Read("\\\\FS1\\SYS\\W\\C.TXT"), QByteArray("charlie"));
    EXPECT_FALSE(Read("\\\\FS1\\SYS\\T\\ONE\\C.TXT").has_value());
    EXPECT_TRUE(Leftovers().isEmpty());
}

// A read-only target directory is asked about once for the run with "Apply to all"; a moved
// tree whose skipped files stay keeps their directories, without a word.
TEST_F(CopyEngineTest, ReadOnlyDirectoriesAndPartlyMovedTrees)
{
    world.dir("FS2", "SYS:RO", {.attributes = nwc::FA_READ_ONLY})
        .dir("FS2", "SYS:RO\\ONE", {.attributes = nwc::FA_READ_ONLY});
    script.Asks = {{TCopyAnswer::No, true}};
    TCopyParams p = Params("FS1/SYS:T", {}, "FS2/SYS:RO");
    p.IncludeSubdirs = true;
    ASSERT_NO_THROW(CopyDirectory(p));
    ASSERT_EQ(script.Log.size(), 1);
    EXPECT_TRUE(script.Log[0].startsWith(
        "ask Directory is marked as read-only. Do you want to copy files?"));
    EXPECT_FALSE(Read("\\\\FS2\\SYS\\RO\\A.TXT").has_value());
    EXPECT_FALSE(Read("\\\\FS2\\SYS\\RO\\ONE\\C.TXT").has_value());
    EXPECT_TRUE(Read("\\\\FS2\\SYS\\RO\\ONE\\DEEP\\D.TXT").has_value());
    EXPECT_EQ(p.CopiedFiles, 1);
    EXPECT_EQ(p.SkippedFiles, 3);

    world.file("FS2", "SYS:PM\\ONE\\C.TXT", "old c");
    script.Log.clear();
    script.Asks = {{TCopyAnswer::No, false}};
    TCopyParams q = Params("FS1/SYS:T", {}, "FS2/SYS:PM");
    q.IncludeSubdirs = true;
    q.Move = true;
    ASSERT_NO_THROW(CopyDirectory(q));
    EXPECT_EQ(script.Log.size(), 1);
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\ONE\\C.TXT"), QByteArray("charlie"));
    EXPECT_FALSE(Read("\\\\FS1\\SYS\\T\\A.TXT").has_value());
    EXPECT_THROW(world.entry("FS1", "SYS:T\\ONE\\DEEP"), std::exception);
    EXPECT_EQ(q.CopiedFiles, 3);
    EXPECT_EQ(q.SkippedFiles, 1);
}

// To a folder of this workstation and back: the files stream both ways.
TEST_F(CopyEngineTest, ToTheWorkstationAndBack)
{
    const QString folder = local.filePath("in");
    TCopyParams p = Params("FS1/SYS:T", {}, folder);
    p.IncludeSubdirs = true;
    ASSERT_NO_THROW(CopyDirectory(p));
    EXPECT_EQ(Read(folder + "/A.TXT"), QByteArray("alpha"));
    EXPECT_EQ(Read(folder + "/ONE/DEEP/D.TXT"), QByteArray("delta"));
    EXPECT_EQ(p.CopiedFiles, 4);
    EXPECT_EQ(p.CreatedDirs, 3);

    world.calls().resetCounts();
    TCopyParams q =
        Params({}, {folder + "/A.TXT", folder + "/B.DAT", folder + "/ONE/C.TXT"}, "FS2/SYS:BACK");
    q.Flatten = true;
    q.Move = true;
    ASSERT_NO_THROW(CopyFiles(q));
    EXPECT_EQ(q.CopiedFiles, 3);
    EXPECT_EQ(Read("\\\\FS2\\SYS\\BACK\\B.DAT"), Pattern(BSize));
    EXPECT_EQ(Read("\\\\FS2\\SYS\\BACK\\C.TXT"), QByteArray("charlie"));
    EXPECT_FALSE(QFile::exists(folder + "/A.TXT"));
    EXPECT_GT(Calls("writeAt"), 0);
    EXPECT_EQ(Calls("readAt"), 0);

    // Without Flatten a workstation path keeps its folders below the target.
    TCopyParams r = Params({}, {folder + "/ONE/DEEP/D.TXT"}, local.filePath("out"));
    ASSERT_NO_THROW(CopyFiles(r));
    EXPECT_EQ(Read(local.filePath("out") + folder + "/ONE/DEEP/D.TXT"), QByteArray("delta"));
    EXPECT_TRUE(Leftovers().isEmpty());
}

} // namespace
