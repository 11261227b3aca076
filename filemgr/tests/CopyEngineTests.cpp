// The copy engine on lab worlds: FS1 and FS2 share the tree ORVEK, LEGACY is a bindery server.
// Each target takes its road (a rename within a volume, the server's own copy on one server,
// the workstation's stream otherwise) and nothing else; trees, masks, flattening, rename masks,
// attributes and trustees arrive as the options say; the questions' answers carry across the
// run; a fault at any step of a file loses nothing (the source stays, an old target stays or is
// replaced whole, no temporary file is left) and the counters say what happened.
#include "filemgr/uCopyDir.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/WsFiles.h"
#include "nw/uFileNotificator.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace filemgr;
using testsupport::LabWorld;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";
constexpr const char *Eve = "CN=EVE.O=ORVEK";

class FakeProgress final : public ICopyProgress
{
public:
    bool Aborted() const override { return AbortAfter == 0; }
    void ProcessMessages() override
    {
        if (AbortAfter > 0)
            --AbortAfter;
    }
    void ShowScanPage() override { Pages << "scan"; }
    void ShowCopyPage() override { Pages << "copy"; }
    void SetScanDir(const QString &Dir) override { ScanDirs << Dir; }
    void SetFromTo(const QString &From, const QString &) override { Froms << From; }
    void SetFileProgress(qint64 Done, qint64 Size) override { LastFile = {Done, Size}; }
    void SetTotalProgress(int Percent) override { Totals << Percent; }

    int AbortAfter = -1; // messages processed before Abort is pressed; -1 never
    QStringList Pages, ScanDirs, Froms;
    QList<int> Totals;
    std::pair<qint64, qint64> LastFile{-1, -1};
};

// Answers from scripts; an unscripted question aborts, so that none goes unnoticed.
struct Script
{
    std::deque<std::pair<TCopyAnswer, bool>> Asks; // answer, Apply to all
    std::deque<TCopyAnswer> Errors;
    std::deque<bool> OkAborts;
    QStringList Log;
};

class ScriptedPrompts final : public ICopyPrompts
{
public:
    explicit ScriptedPrompts(Script &S) : FS(S) {}
    TCopyAnswer Ask(const QString &Message, const QString &Path, bool, bool &ApplyToAll) override
    {
        FS.Log << "ask " + Message + " | " + Path;
        ApplyToAll = false;
        if (FS.Asks.empty())
            return TCopyAnswer::Abort;
        const auto [answer, all] = FS.Asks.front();
        FS.Asks.pop_front();
        ApplyToAll = all;
        return answer;
    }
    TCopyAnswer FileError(const QString &Text) override
    {
        FS.Log << "error " + Text;
        if (FS.Errors.empty())
            return TCopyAnswer::Abort;
        const TCopyAnswer answer = FS.Errors.front();
        FS.Errors.pop_front();
        return answer;
    }
    bool OkAbort(const QString &Text) override
    {
        FS.Log << "okabort " + Text;
        if (FS.OkAborts.empty())
            return false;
        const bool ok = FS.OkAborts.front();
        FS.OkAborts.pop_front();
        return ok;
    }

private:
    Script &FS;
};

class Recorder final : public nw::IFileListNotify, public nw::IFileChangeNotify
{
public:
    Recorder() { nw::FileNotificator().AddListener({}, this); }
    ~Recorder() override { nw::FileNotificator().RemoveListener(this); }
    void BeginUpdate() override { Log << QStringLiteral("begin"); }
    void EndUpdate() override { Log << QStringLiteral("end"); }
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *) override
    {
        Log << QString::number(Action) + u' ' + QString::fromLatin1(FileName);
    }
    QStringList Log;
};

QByteArray Pattern(int Size)
{
    QByteArray bytes(Size, '\0');
    for (int i = 0; i < Size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// FS1 (SYS and DATA), FS2 and LEGACY, all logged in. FS1 SYS:T holds A.TXT (the alpha text),
// B.DAT (40000 bytes), ONE\C.TXT and ONE\DEEP\D.TXT.
class CopyEngineTest : public ::testing::Test
{
protected:
    CopyEngineTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .user("ORVEK", Bob)
            .user("ORVEK", Eve)
            .server("FS1", 5, 0, "ORVEK")
            .server("FS2", 4, 11, "ORVEK")
            .server("LEGACY", 3, 12)
            .volume({.server = "FS1", .name = "DATA"});
        Tree();
        fs1 = world.login("FS1", Admin, "pw");
        fs2 = world.login("FS2", Admin, "pw");
        legacy = world.login("LEGACY", "SUPERVISOR");
    }
    void Tree()
    {
        world.file("FS1", "SYS:T\\A.TXT", "alpha")
            .file("FS1", "SYS:T\\B.DAT", Pattern(40000))
            .file("FS1", "SYS:T\\ONE\\C.TXT", "charlie")
            .file("FS1", "SYS:T\\ONE\\DEEP\\D.TXT", "delta");
    }
    TCopyParams Params(const QString &Source, const QStringList &Names, const QString &Dest)
    {
        TCopyParams p;
        InitCopyParams(p);
        p.Source = Source;
        p.Names = Names;
        p.Dest = Dest;
        p.Progress = &progress;
        return p;
    }
    // A file's contents through the workstation's view of the servers; none when missing.
    std::optional<QByteArray> Read(const QString &Unc)
    {
        if (nw::IsLocalPath(Unc)) {
            QFile file(Unc);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        }
        QByteArray bytes;
        if (world.client().workstationFiles().readFile(Unc, bytes) != 0)
            return std::nullopt;
        return bytes;
    }
    // Temporary files of the engine anywhere in the lab or the local folder.
    QStringList Leftovers()
    {
        QStringList found;
        for (const QString &root : {world.folder(), local.path()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileName().startsWith(QLatin1String("~CP"), Qt::CaseInsensitive))
                    found << path;
            }
        }
        return found;
    }
    int Calls(const char *Name) { return world.calls().count(Name); }

    LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    Script script;
    nw::ScopedSet prompts{SetCopyPromptsFactory, TCopyPromptsFactory([this] {
                              return std::make_unique<ScriptedPrompts>(script);
                          })};
    FakeProgress progress;
    QTemporaryDir local;
    nwc::ConnRef fs1 = 0, fs2 = 0, legacy = 0;
};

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
        EXPECT_EQ(Read(target + "\\B.DAT"), Pattern(40000)) << c.what;
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\A.TXT").has_value(), !c.move) << c.what;
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT").has_value(), !c.move) << c.what;
        EXPECT_TRUE(script.Log.isEmpty()) << c.what;
        EXPECT_EQ(progress.Totals.mid(progress.Totals.size() - 2), (QList<int>{50, 100})) << c.what;
    }
    EXPECT_TRUE(Leftovers().isEmpty());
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

// The server copies in chunks of 32768 bytes: a full chunk asks for more, a short one ends.
TEST_F(CopyEngineTest, ServerSideCopyGoesInChunks)
{
    const struct
    {
        int size, calls;
    } cases[] = {{0, 1}, {100, 1}, {32768, 1}, {40000, 2}, {65536, 2}, {65537, 3}};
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
        EXPECT_EQ(Read(unc + "\\B.DAT"), c.bReplaced ? Pattern(40000) : QByteArray("old b"))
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

// A fault at each step of one file, answered Ignore: the source and the old target stay, no
// temporary file is left, the file counts as skipped, and the next file still goes.
TEST_F(CopyEngineTest, AFaultAtAnyStepLosesNothing)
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
         "Can not create file!"},
        {"new data cannot take the name", "FS2/SYS:E", false, "renameFile", NoRenameRights, 2, 1,
         "Can not create file!"},
        {"move, source not deleted", "FS2/SYS:E", true, "deleteFile", NoDeleteRights, 2, 1,
         "Can not delete file!"},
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
        world.file("FS1", "SYS:T\\B.DAT", Pattern(40000));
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
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT"), Pattern(40000)) << c.what;
        const std::optional<QByteArray> target = Read(unc + "\\B.DAT");
        // The old target, or after a move whose source stayed only the new one, whole.
        EXPECT_TRUE(target == QByteArray("old b") || (c.move && target == Pattern(40000)))
            << c.what;
        EXPECT_EQ(Read(unc + "\\A.TXT"), QByteArray("alpha")) << c.what;
        EXPECT_EQ(p.CopiedFiles, 1) << c.what;
        EXPECT_EQ(p.SkippedFiles, 1) << c.what;
        EXPECT_TRUE(Leftovers().isEmpty()) << c.what << ": " << qPrintable(Leftovers().join(","));
    }
}

// The answers to a failed file: Retry copies it whole, Abort ends the run with nothing lost.
TEST_F(CopyEngineTest, RetryCopiesAbortStops)
{
    world.file("FS2", "SYS:E\\B.DAT", "old b");
    world.calls().failOn("writeAt", nwc::cc::InsufficientSpace, 2);
    script.Errors = {TCopyAnswer::Retry};
    TCopyParams p = Params("FS1/SYS:T", {"B.DAT"}, "FS2/SYS:E");
    p.OverwriteExisting = asYesToAll;
    ASSERT_NO_THROW(CopyFiles(p));
    EXPECT_EQ(Read("\\\\FS2\\SYS\\E\\B.DAT"), Pattern(40000));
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
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\B.DAT"), Pattern(40000));
    EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\A.TXT"), QByteArray("alpha"));
    EXPECT_EQ(q.CopiedFiles, 0);
    EXPECT_TRUE(Leftovers().isEmpty());
}

// A directory whose space limit fills up in the middle of a file: the file fails whole, on the
// stream and on the server's copy, and the files that fit still go.
TEST_F(CopyEngineTest, ASpaceLimitRefusesMidFile)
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
TEST_F(CopyEngineTest, AbortFromTheProgressMidFile)
{
    world.file("FS1", "SYS:T\\BIG.BIN", Pattern(200000));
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
        EXPECT_EQ(Read("\\\\FS1\\SYS\\T\\BIG.BIN"), Pattern(200000)) << qPrintable(dest);
        EXPECT_EQ(p.CopiedFiles, 0);
        EXPECT_TRUE(Leftovers().isEmpty()) << qPrintable(dest);
    }
}

// A move whose source cannot be read, or whose target's information cannot be written, is a
// failure of that file, put to the user; the run goes on after it.
TEST_F(CopyEngineTest, FailuresAfterTheDataAreTheFilesOwn)
{
    // The source's attributes unread: nothing moves, nothing is reported as moved.
    world.dir("FS2", "SYS:M");
    script.Errors = {TCopyAnswer::Ignore};
    TCopyParams p = Params("FS1/SYS:T", {"A.TXT", "B.DAT"}, "FS2/SYS:M");
    p.Move = true;
    world.calls().failOn("getFileInfo", nwc::cc::IoError, 2);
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
    EXPECT_EQ(Read("\\\\FS2\\SYS\\N\\B.DAT"), Pattern(40000));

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
    EXPECT_EQ(Read("\\\\FS1\\SYS\\W\\B.DAT"), Pattern(40000));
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
    EXPECT_EQ(Read("\\\\FS2\\SYS\\BACK\\B.DAT"), Pattern(40000));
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
