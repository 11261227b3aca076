// What a copy or a move leaves when a step fails, on lab worlds: a fault at any step of a file,
// and the refusals of rights, attributes and use, lose nothing: the source stays unless its
// copy is in place, an old target stays whole or is replaced by a complete copy, no temporary
// file is left, and the boxes and counters say what happened.
#include "CopyEngineWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <map>

using namespace copytest;

namespace {

// The failures get a suite of their own, so that they run beside the rest.
class CopyFailureTest : public CopyEngineTest
{
};

// A fault at each step of one file, answered Ignore: the source and the old target stay, no
// temporary file is left, the file counts as skipped, and the next file still goes. A move
// whose source cannot go once its target is whole keeps both, says so, and counts as copied.
TEST_F(CopyFailureTest, AFaultAtAnyStepLosesNothing)
{
    using namespace nwc::cc;
    const struct
    {
        const char *what;
        const char *dest; // FS2: the stream; DATA: the server's copy
        bool move;
        const char *call;
        nwc::Completion code;
        int occurrence, times;
        const char *shown;
        bool arrives = false; // the new data took the target's place
    } cases[] = {
        {"source not opened", "FS2/SYS:E", false, "openFile", NoOpenRights, 1, 2,
         "Can not open file!"},
        {"target not created", "FS2/SYS:E", false, "openFile", NoCreateRights, 2, 1,
         "Can not create file!"},
        {"read fails", "FS2/SYS:E", false, "readAt", IoError, 2, 1, "Error reading file"},
        {"disk full mid-file", "FS2/SYS:E", false, "writeAt", InsufficientSpace, 2, 1,
         "Error writing file"},
        {"server copy fails mid-file", "FS1/DATA:E", false, "serverFileCopy", InsufficientSpace, 2,
         1, "Error writing file"},
        {"server copy fails at once", "FS1/DATA:E", false, "serverFileCopy", IoError, 1, 1,
         "Error writing file"},
        {"old target cannot step aside", "FS2/SYS:E", false, "renameFile", NoRenameRights, 1, 1,
         "Can not rename file!"},
        {"new data cannot take the name", "FS2/SYS:E", false, "renameFile", NoRenameRights, 2, 1,
         "Can not create file!"},
        {"old target cannot go", "FS2/SYS:E", false, "deleteFile", FileInUse, 1, 1,
         "Can not delete file!"},
        {"move, source not deleted", "FS2/SYS:E", true, "deleteFile", FileInUse, 2, 1,
         "Can not delete file!", true},
        {"move, server copy, source not deleted", "FS1/DATA:E", true, "deleteFile", FileInUse, 2, 1,
         "Can not delete file!", true},
        {"move, disk full", "FS2/SYS:E", true, "writeAt", InsufficientSpace, 1, 1,
         "Error writing file"},
        {"move, server copy fails", "FS1/DATA:E", true, "serverFileCopy", IoError, 2, 1,
         "Error writing file"},
        {"entry not read", "FS2/SYS:E", false, "getNSEntryInfo", IoError, 1, 1,
         "Can not open file!"},
        {"trustees not read", "FS2/SYS:E", false, "scanTrustees", IoError, 1, 1,
         "Error reading trustee list"},
    };
    int n = 0;
    for (const auto &c : cases) {
        world.file("FS1", "SYS:T\\B.DAT", Pattern(BSize));
        world.file("FS1", "SYS:T\\A.TXT", "alpha");
        const QString dest = QString(c.dest) + QString::number(n++);
        const QString dir = dest.section(u'/', 1);
        const QString server = dest.section(u'/', 0, 0);
        world.file(server, dir + "\\B.DAT", "old b");
        TCopyParams p = Params("FS1/SYS:T", {"B.DAT", "A.TXT"}, dest);
        p.Move = c.move;
        p.CopyTrustees = true;
        p.OverwriteExisting = asYesToAll;
        script.Errors = {TCopyAnswer::Ignore};
        script.Log.clear();
        world.calls().failOn(c.call, c.code, c.occurrence, c.times);
        ASSERT_NO_THROW(CopyFiles(p))
            << c.what
            << qPrintable(script.Log.join(" | ").replace(u'\n', u' ').replace(u'\r', u' '));
        world.calls().clearFaults();
        ASSERT_EQ(script.Log.size(), 1) << c.what;
        EXPECT_TRUE(script.Log[0].startsWith(QString("error ") + c.shown))
            << c.what << ": " << qPrintable(script.Log[0]);
        const QString unc = "\\\\" + server + "\\" + QString(dir).replace(u':', u'\\');
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT"), Pattern(BSize)) << c.what;
        EXPECT_EQ(Read(unc + "\\B.DAT"), c.arrives ? Pattern(BSize) : QByteArray("old b"))
            << c.what;
        EXPECT_EQ(Read(unc + "\\A.TXT"), QByteArray("alpha")) << c.what;
        EXPECT_EQ(p.CopiedFiles, c.arrives ? 2 : 1) << c.what;
        EXPECT_EQ(p.SkippedFiles, c.arrives ? 0 : 1) << c.what;
        EXPECT_TRUE(Leftovers().isEmpty()) << c.what << ": " << qPrintable(Leftovers().join(","));
    }
}

// Refusals of the user's rights, of the files' attributes and of their use over a copy or a
// move, on each road, as BOB: what the box says is what happened. The old target stays whole
// with its attributes, or a complete copy with the source's takes its place; a move's source
// goes only once its copy is in place, and what stays of it keeps its attributes; no name of
// the engine's own is left.
TEST_F(CopyFailureTest, RefusalsOfRightsAttributesAndUseOnEachRoad)
{
    enum Outcome { Replaced, Kept, SourceStays };
    struct Expect
    {
        Outcome outcome;
        const char *box; // the start of the one box shown; none when empty
    };
    constexpr std::uint16_t Normal = nwc::TR_NORMAL;
    constexpr std::uint32_t ReadOnly =
        nwc::FA_READ_ONLY | nwc::FA_DELETE_INHIBIT | nwc::FA_RENAME_INHIBIT;
    const Expect replaced{Replaced, ""};
    const Expect notDeleted{Kept, "Can not delete file!"};
    const Expect unsettable{Replaced, "Error setting attribute"};
    const struct
    {
        const char *what;
        std::uint16_t sourceRights, targetRights; // BOB's in the two folders
        std::uint32_t sourceAttributes, targetAttributes;
        bool oldTarget, sourceOpen, targetOpen;
        Expect copy, renameMove, dataMove; // a move by rename, a move by the data
    } cases[] = {
        {"no Erase on the source", Normal & ~nwc::TR_ERASE, Normal, 0, 0, true, false, false,
         replaced, replaced, notDeleted},
        {"no Read on the source, a read-only old target",
         Normal & ~nwc::TR_READ,
         Normal,
         0,
         ReadOnly,
         true,
         false,
         false,
         {Kept, "Can not open file!"},
         replaced,
         {Kept, "Can not open file!"}},
        {"no Erase on the target's folder", Normal, Normal & ~nwc::TR_ERASE, 0, 0, true, false,
         false, notDeleted, notDeleted, notDeleted},
        {"no Erase on the target's folder, a new target", Normal, Normal & ~nwc::TR_ERASE, 0, 0,
         false, false, false, replaced, replaced, replaced},
        {"no Modify on the target's folder, a new target", Normal, Normal & ~nwc::TR_MODIFY, 0, 0,
         false, false, false, unsettable, unsettable, unsettable},
        {"rename inhibit on the old target", Normal, Normal, 0, nwc::FA_RENAME_INHIBIT, true, false,
         false, replaced, replaced, replaced},
        {"rename inhibit on the source", Normal, Normal, nwc::FA_RENAME_INHIBIT, 0, true, false,
         false, replaced, replaced, replaced},
        {"read-only old target", Normal, Normal, 0, ReadOnly, true, false, false, replaced,
         replaced, replaced},
        {"read-only old target, no Erase", Normal, Normal & ~nwc::TR_ERASE, 0, ReadOnly, true,
         false, false, notDeleted, notDeleted, notDeleted},
        {"read-only old target held open",
         Normal,
         Normal,
         0,
         ReadOnly,
         true,
         false,
         true,
         {Kept, "Can not rename file!"},
         {Kept, "Can not rename file!"},
         {Kept, "Can not rename file!"}},
        {"read-only source", Normal, Normal, ReadOnly, 0, true, false, false, replaced, replaced,
         replaced},
        {"read-only source, old target held open", Normal, Normal, ReadOnly, 0, true, false, true,
         notDeleted, notDeleted, notDeleted},
        {"old target held open", Normal, Normal, 0, 0, true, false, true, notDeleted, notDeleted,
         notDeleted},
        {"source held open",
         Normal,
         Normal,
         0,
         0,
         true,
         true,
         false,
         replaced,
         unsettable,
         {SourceStays, "Can not delete file!"}},
    };
    const struct
    {
        const char *what, *server, *volume;
        bool move;
    } roads[] = {
        {"the server's copy within a volume", "FS1", "SYS", false},
        {"a move within a volume", "FS1", "SYS", true},
        {"a move by the server's copy", "FS1", "DATA", true},
        {"the stream to another server", "FS2", "SYS", false},
        {"a move by the stream", "FS2", "SYS", true},
    };
    world.login("FS1", Bob);
    world.login("FS2", Bob);
    const std::map<QString, std::uint32_t> stations{{"FS1", world.station("FS1", Admin)},
                                                    {"FS2", world.station("FS2", Admin)}};
    const auto attributesOf = [&](const QString &server, const QString &path) {
        try {
            return std::optional(world.entry(server, path).attributes & ~nwc::FA_ARCHIVE);
        } catch (const std::exception &) {
            return std::optional<std::uint32_t>();
        }
    };
    // Read from the volume's folder, whatever BOB may read.
    const auto onDisk = [&](const QString &server, const QString &path) -> QString {
        return world.volumeFolder(server, path.section(u':', 0, 0)) + u'/' +
               path.section(u':', 1).replace(u'\\', u'/');
    };
    const auto contents = [&](const QString &server, const QString &path) {
        return Read(onDisk(server, path));
    };
    // The engine's names in the two folders of a case.
    const auto leftovers = [&](const QString &server, const QString &source,
                               const QString &target) -> QStringList {
        const QStringList mask{QStringLiteral("~CP*")};
        return QDir(onDisk("FS1", source)).entryList(mask, QDir::Files | QDir::Hidden) +
               QDir(onDisk(server, target)).entryList(mask, QDir::Files | QDir::Hidden);
    };
    // Each case on each road has a source folder SYS:S<n> and a target folder D<n> of its own,
    // all made in one step.
    const auto folders = [](int n, const char *volume) {
        return std::pair<QString, QString>("SYS:S" + QString::number(n),
                                           QString(volume) + ":D" + QString::number(n));
    };
    world.build([&](lab::network::Builder &b) {
        int n = 0;
        for (const auto &c : cases) {
            for (const auto &r : roads) {
                const auto [source, target] = folders(n++, r.volume);
                b.file("FS1", source + "\\F.DAT", Pattern(40000),
                       {.attributes = c.sourceAttributes});
                if (c.oldTarget)
                    b.file(r.server, target + "\\F.DAT", "old", {.attributes = c.targetAttributes});
                else
                    b.directory(r.server, target);
                b.trustee("FS1", source, Bob, c.sourceRights);
                b.trustee(r.server, target, Bob, c.targetRights);
                if (c.sourceOpen)
                    b.openFile("FS1", source + "\\F.DAT", stations.at("FS1"));
                if (c.targetOpen)
                    b.openFile(r.server, target + "\\F.DAT", stations.at(r.server));
            }
        }
    });
    int n = 0;
    for (const auto &c : cases) {
        for (const auto &r : roads) {
            const std::string what = std::string(c.what) + ", " + r.what;
            const Expect &expected = !r.move ? c.copy
                                     : QString(r.server) == "FS1" && QString(r.volume) == "SYS"
                                         ? c.renameMove
                                         : c.dataMove;
            const auto [source, target] = folders(n++, r.volume);
            script.Log.clear();
            script.Errors = {TCopyAnswer::Ignore};
            TCopyParams p = Params("FS1/" + source, {"F.DAT"}, QString(r.server) + "/" + target);
            p.Move = r.move;
            p.OverwriteExisting = asYesToAll;
            p.OverwriteReadOnly = asYesToAll;
            ASSERT_NO_THROW(CopyFiles(p)) << what;

            if (std::string(expected.box).empty()) {
                EXPECT_TRUE(script.Log.isEmpty())
                    << what << ": " << qPrintable(script.Log.join('|'));
            } else {
                EXPECT_EQ(script.Log.size(), 1) << what;
                EXPECT_TRUE(script.Log.value(0).startsWith(QString("error ") + expected.box))
                    << what << ": " << qPrintable(script.Log.join('|'));
            }
            const QString targetFile = target + "\\F.DAT";
            const QString sourceFile = source + "\\F.DAT";
            const bool arrived = expected.outcome != Kept;
            const bool sourceGone = r.move && expected.outcome == Replaced;
            if (arrived) {
                EXPECT_EQ(contents(r.server, targetFile), Pattern(40000)) << what;
                EXPECT_EQ(attributesOf(r.server, targetFile), c.sourceAttributes) << what;
            } else if (c.oldTarget) {
                EXPECT_EQ(contents(r.server, targetFile), QByteArray("old")) << what;
                EXPECT_EQ(attributesOf(r.server, targetFile), c.targetAttributes) << what;
            } else {
                EXPECT_FALSE(contents(r.server, targetFile).has_value()) << what;
            }
            if (sourceGone) {
                EXPECT_FALSE(contents("FS1", sourceFile).has_value()) << what;
            } else {
                EXPECT_EQ(contents("FS1", sourceFile), Pattern(40000)) << what;
                EXPECT_EQ(attributesOf("FS1", sourceFile), c.sourceAttributes) << what;
            }
            EXPECT_EQ(p.CopiedFiles, arrived ? 1 : 0) << what;
            EXPECT_EQ(p.SkippedFiles, arrived ? 0 : 1) << what;
            const QStringList left = leftovers(r.server, source, target);
            EXPECT_TRUE(left.isEmpty()) << what << ": " << qPrintable(left.join(','));
        }
    }
}

// An old target that can neither go nor make way again once the new data holds its name (its
// delete refused, and then the new data's way back or its own): the new data holds the name,
// the box names where the old target waits, and Retry takes it away while Ignore leaves it
// where the box said.
TEST_F(CopyFailureTest, AnOldTargetThatCanNeitherGoNorComeBackIsNamed)
{
    const struct
    {
        const char *what, *dest;
        bool move;
    } roads[] = {{"a move within a volume", "FS1/SYS:W", true},
                 {"the stream to another server", "FS2/SYS:W", false}};
    // The renames are: the old target aside, the new data to its name, then the undoing: the
    // new data back, the old target back.
    const struct
    {
        const char *what;
        int rename;
    } undoing[] = {{"the new data's way back refused", 3},
                   {"the old target's way back refused", 4}};
    int n = 0;
    for (const auto &r : roads) {
        for (const auto &u : undoing) {
            for (const TCopyAnswer answer : {TCopyAnswer::Retry, TCopyAnswer::Ignore}) {
                const std::string what = std::string(r.what) + ", " + u.what +
                                         (answer == TCopyAnswer::Retry ? ", Retry" : ", Ignore");
                const QString dest = r.dest + QString::number(n++);
                const QString server = dest.section(u'/', 0, 0);
                const QString dir = dest.section(u'/', 1);
                const QString unc = "\\\\" + server + "\\" + QString(dir).replace(u':', u'\\');
                Tree();
                world.file(server, dir + "\\B.DAT", "old b");
                script.Log.clear();
                script.Errors = {answer};
                // The old target's delete refused twice: once in the placing, once more after.
                world.calls().failOn("deleteFile", nwc::cc::FileInUse, 1, 2);
                world.calls().failOn("renameFile", nwc::cc::IoError, u.rename);
                TCopyParams p = Params("FS1/SYS:T", {"B.DAT"}, dest);
                p.Move = r.move;
                p.OverwriteExisting = asYesToAll;
                ASSERT_NO_THROW(CopyFiles(p)) << what;
                world.calls().clearFaults();
                ASSERT_EQ(script.Log.size(), 1) << what;
                EXPECT_TRUE(
                    script.Log[0].startsWith("error Can not delete file!\n" + unc + "\\~CP"))
                    << what << ": " << qPrintable(script.Log[0]);
                EXPECT_EQ(Read(unc + "\\B.DAT"), Pattern(BSize)) << what;
                EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT").has_value(), !r.move) << what;
                EXPECT_EQ(p.CopiedFiles, 1) << what;
                const QStringList left = Leftovers();
                if (answer == TCopyAnswer::Retry) {
                    EXPECT_TRUE(left.isEmpty()) << what << ": " << qPrintable(left.join(','));
                } else {
                    ASSERT_EQ(left.size(), 1) << what;
                    EXPECT_TRUE(script.Log[0].contains(QFileInfo(left[0]).fileName()))
                        << what << ": " << qPrintable(script.Log[0]);
                    EXPECT_EQ(Read(left[0]), QByteArray("old b")) << what;
                    QFile::remove(left[0]);
                }
            }
        }
    }
}

// The answers to a failed file: Retry copies it whole, Abort ends the run with nothing lost.
TEST_F(CopyFailureTest, RetryCopiesAbortStops)
{
    world.file("FS2", "SYS:E\\B.DAT", "old b");
    world.calls().failOn("writeAt", nwc::cc::InsufficientSpace, 2);
    script.Errors = {TCopyAnswer::Retry};
    TCopyParams p = Params("FS1/SYS:T", {"B.DAT"}, "FS2/SYS:E");
    p.OverwriteExisting = asYesToAll;
    ASSERT_NO_THROW(CopyFiles(p));
    EXPECT_EQ(Read("\\\\FS2\\SYS\\E\\B.DAT"), Pattern(BSize));
    EXPECT_EQ(p.CopiedFiles, 1);
    EXPECT_EQ(p.SkippedFiles, 0);

    world.file("FS2", "SYS:E\\B.DAT", "old b");
    world.calls().failOn("writeAt", nwc::cc::InsufficientSpace, 2);
    script.Errors = {TCopyAnswer::Abort};
    TCopyParams q = Params("FS1/SYS:T", {"B.DAT", "A.TXT"}, "FS2/SYS:E");
    q.Move = true;
    q.OverwriteExisting = asYesToAll;
    EXPECT_THROW(CopyFiles(q), nw::EAbort);
    EXPECT_EQ(Read("\\\\FS2\\SYS\\E\\B.DAT"), QByteArray("old b"));
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT"), Pattern(BSize));
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\A.TXT"), QByteArray("alpha"));
    EXPECT_EQ(q.CopiedFiles, 0);
    EXPECT_TRUE(Leftovers().isEmpty());
}

// A directory whose space limit fills up in the middle of a file: the file fails whole, on the
// stream and on the server's copy, and the files that fit still go.
TEST_F(CopyFailureTest, ASpaceLimitRefusesMidFile)
{
    for (const QString dest : {"FS2/SYS:Q", "FS1/DATA:Q"}) {
        const QString server = dest.section(u'/', 0, 0);
        const QString dir = dest.section(u'/', 1);
        world.dir(server, dir).spaceLimit(server, dir, 5); // 20 KB
        script.Log.clear();
        script.Errors = {TCopyAnswer::Ignore};
        TCopyParams p = Params("FS1/SYS:T", {"B.DAT", "A.TXT"}, dest);
        ASSERT_NO_THROW(CopyFiles(p)) << qPrintable(dest);
        ASSERT_EQ(script.Log.size(), 1) << qPrintable(dest);
        EXPECT_TRUE(script.Log[0].startsWith("error Error writing file")) << qPrintable(dest);
        const QString unc = "\\\\" + server + "\\" + QString(dir).replace(u':', u'\\');
        EXPECT_FALSE(Read(unc + "\\B.DAT").has_value()) << qPrintable(dest);
        EXPECT_EQ(Read(unc + "\\A.TXT"), QByteArray("alpha")) << qPrintable(dest);
        EXPECT_EQ(p.CopiedFiles, 1) << qPrintable(dest);
        EXPECT_EQ(p.SkippedFiles, 1) << qPrintable(dest);
    }
    EXPECT_TRUE(Leftovers().isEmpty());
}

// Abort pressed in the middle of a file, on each road that copies data.
TEST_F(CopyFailureTest, AbortFromTheProgressMidFile)
{
    world.file("FS1", "SYS:T\\BIG.BIN", Pattern(600000));
    for (const QString dest : {"FS2/SYS:AB", "FS1/DATA:AB"}) {
        const QString unc = "\\\\" + dest.section(u'/', 0, 0) + "\\" +
                            dest.section(u'/', 1).replace(u':', u'\\') + "\\BIG.BIN";
        world.file(dest.section(u'/', 0, 0), dest.section(u'/', 1) + "\\BIG.BIN", "old");
        TCopyParams p = Params("FS1/SYS:T", {"BIG.BIN"}, dest);
        p.Move = true;
        p.OverwriteExisting = asYesToAll;
        progress.AbortAfter = 4;
        EXPECT_THROW(CopyFiles(p), nw::EAbort) << qPrintable(dest);
        EXPECT_EQ(Read(unc), QByteArray("old")) << qPrintable(dest);
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\BIG.BIN"), Pattern(600000)) << qPrintable(dest);
        EXPECT_EQ(p.CopiedFiles, 0);
        EXPECT_TRUE(Leftovers().isEmpty()) << qPrintable(dest);
    }
}

// A move whose source cannot be read, or whose target's information cannot be written, is a
// failure of that file, put to the user; the run goes on after it.
TEST_F(CopyFailureTest, FailuresAfterTheDataAreTheFilesOwn)
{
    // The source's attributes unread: nothing moves, nothing is reported as moved.
    world.dir("FS2", "SYS:M");
    script.Errors = {TCopyAnswer::Ignore};
    TCopyParams p = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, "FS2/SYS:M");
    p.Move = true;
    world.calls().failOn("getNSEntryInfo", nwc::cc::IoError, 1);
    ASSERT_NO_THROW(CopyFiles(p));
    world.calls().clearFaults();
    ASSERT_EQ(script.Log.size(), 1);
    EXPECT_TRUE(script.Log[0].startsWith("error Can not open file!\n\\\\FS1\\SYS\\T\\A.TXT"))
        << qPrintable(script.Log[0]);
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\A.TXT"), QByteArray("alpha"));
    EXPECT_FALSE(Read("\\\\FS2\\SYS\\M\\A.TXT").has_value());
    EXPECT_EQ(p.CopiedFiles, 1);
    EXPECT_EQ(p.SkippedFiles, 1);

    // The target's entry information refused: asked, and the next file still goes.
    Tree();
    script.Log.clear();
    script.Errors = {TCopyAnswer::Ignore};
    TCopyParams q = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, "FS2/SYS:N");
    world.calls().failOn("modifyDosInfo", nwc::cc::NoModifyRights, 1);
    ASSERT_NO_THROW(CopyFiles(q));
    world.calls().clearFaults();
    ASSERT_EQ(script.Log.size(), 1);
    EXPECT_TRUE(script.Log[0].startsWith("error ")) << qPrintable(script.Log[0]);
    EXPECT_EQ(q.CopiedFiles, 2);
    EXPECT_EQ(Read("\\\\FS2\\SYS\\N\\B.DAT"), Pattern(BSize));

    // A trustee refused: OK goes on, Abort stops.
    world.trustee("FS1", "SYS:T\\A.TXT", Bob, nwc::TR_READ)
        .trustee("FS1", "SYS:T\\A.TXT", Eve, nwc::TR_READ);
    for (const bool ok : {true, false}) {
        script.Log.clear();
        script.OkAborts = {ok};
        TCopyParams r = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, ok ? "FS2/SYS:TO" : "FS2/SYS:TA");
        r.CopyTrustees = true;
        world.calls().failOn("addTrustee", nwc::cc::NoModifyRights, 1);
        if (ok) {
            ASSERT_NO_THROW(CopyFiles(r));
            EXPECT_EQ(world.trustees("FS2", "SYS:TO\\A.TXT").size(), 1);
            EXPECT_EQ(r.CopiedFiles, 2);
        } else {
            EXPECT_THROW(CopyFiles(r), nw::EAbort);
            EXPECT_FALSE(Read("\\\\FS2\\SYS\\TA\\B.DAT").has_value());
        }
        world.calls().clearFaults();
        ASSERT_EQ(script.Log.size(), 1);
        EXPECT_TRUE(script.Log[0].startsWith("okabort Error adding/modifying trustee right"));
    }
}

} // namespace
