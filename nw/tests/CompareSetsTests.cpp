// Stored configurations: the module version text, server versions as integers, the file written
// and read back (the tolerant reader against the strict header reader, damaged files named by
// file and line), the comparison table, the names a configuration may take, storing the current
// configuration with the user's answers, and snapshots of lab servers (a module loaded since,
// a SET value changed, a server that cannot be reached).

#include "LibraryWorld.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/uCompareSets.h"
#include "nw/uSetCmd.h"
#include "platform/MessageBox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <deque>
#include <optional>

using namespace nw;

namespace {

// The module a test loads: version 2.05C of March 4, 2001.
lab::server::ModuleHeader AcmeHeader()
{
    lab::server::ModuleHeader header;
    header.name = QStringLiteral("ACMEBKUP.NLM");
    header.description = QStringLiteral("Acme Backup Agent");
    header.majorVersion = 2;
    header.minorVersion = 5;
    // Shows up as the last two digits of the snapshot's version text, 2.0503.
    header.revision = 3;
    header.date = QDate(2001, 3, 4);
    return header;
}

// Opened without text mode, so line ends land in the file exactly as the test wrote them. A failed
// assertion here leaves this helper but not the calling test, which goes on.
void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

// A file that cannot be opened reads as empty, so a comparison with the expected text fails
// instead of the helper.
QByteArray ReadFile(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Name, comment and version keep their defaults; a test that needs them fills them in afterwards.
TCompareSet Set(const QStringList &Modules, const QStringList &SetLines = {})
{
    TCompareSet set;
    set.Modules = Modules;
    set.SetLines = SetLines;
    return set;
}

TEST(CompareSets, ModuleVersionTextsAreSplitIntoVersionDateAndName)
{
    // The version is held in ten-thousandths: 4.1100 gives 41100, and 5 gives 50000. The text is
    // split at its first two commas, so later commas stay in the name. The name may be empty or
    // absent altogether, but the date may not.
    const struct
    {
        const char *text;
        int version;
        QDate date;
        const char *rest;
    } cases[] = {
        {"4.1100,06/21/1999,NetWare C Library", 41100, QDate(1999, 6, 21), "NetWare C Library"},
        // "4.1" is 4.10: the digits after the point are hundredths first.
        {"4.1,06/21/1999,x", 41000, QDate(1999, 6, 21), "x"},
        {"4.1103,01/02/2000,Monitor, with a comma", 41103, QDate(2000, 1, 2),
         "Monitor, with a comma"},
        {"5,12/31/1998,", 50000, QDate(1998, 12, 31), ""},
        {"5.00,1/2/2001", 50000, QDate(2001, 1, 2), ""},
    };
    for (const auto &c : cases) {
        const TModuleVersion v = ParseModuleVersion(QLatin1String(c.text));
        EXPECT_EQ(v.Version, c.version) << c.text;
        EXPECT_EQ(v.Date, c.date) << c.text;
        EXPECT_EQ(v.Rest, QLatin1String(c.rest)) << c.text;
    }
    // Dates are checked against the calendar, not just by their digits. Four decimals are the most
    // the integer can hold, so a fifth is refused rather than rounded away.
    for (const char *bad : {"4.11,13/01/1999,month 13", "4.11,02/30/1999,no such day",
                            "4.11,xx/01/1999,letters", "4.11", "4.11,06/21", "four,06/21/1999,x",
                            "4.1x,06/21/1999,x", "4.12345,06/21/1999,five decimals", ""})
        EXPECT_THROW(ParseModuleVersion(QLatin1String(bad)), EConvertError) << bad;
}

// The parsed 4.56 lies below 4 + 56/100 as a double; as integers every version is itself.
TEST(CompareSets, ServerVersionsAreIntegersForEveryMinorNumber)
{
    // Covers 400 versions, each taken to text and back. A key is major * 100 + minor, so 4.56 is
    // 456.
    for (int major = 3; major <= 6; ++major)
        for (int minor = 0; minor < 100; ++minor) {
            const QString text = ServerVersionText(ServerVersionKey(major, minor));
            ASSERT_EQ(ParseServerVersion(text), ServerVersionKey(major, minor)) << qPrintable(text);
        }
    // A single digit after the point counts as tens: 4.1 is minor 10. Minor 1 therefore has to be
    // written as 4.01, or the round trip above would return 410 for 401.
    EXPECT_EQ(ParseServerVersion("4.1"), 410);
    EXPECT_EQ(ParseServerVersion("5"), 500);
    // Unlike a module version, an unreadable server version raises no error. 0 stands for "no
    // version", and it turns back into an empty text below.
    EXPECT_EQ(ParseServerVersion("five"), 0);
    EXPECT_EQ(ServerVersionText(411), "4.11");
    EXPECT_EQ(ServerVersionText(500), "5.00");
    EXPECT_EQ(ServerVersionText(0), "");
}

class CompareFolder : public ::testing::Test
{
protected:
    // Builds the file's path without asking TCompareSets, so the tests check the folder and the
    // extension on their own.
    QString Path(const QString &Name) const { return dir.filePath(Name + QStringLiteral(".cts")); }

    // Must stay above `sets`: members are built in the order of declaration, and `sets` takes its
    // folder from here.
    QTemporaryDir dir;
    TCompareSets sets{dir.path()};
};

TEST_F(CompareFolder, AWrittenSetIsReadBackWholeAndItsHeaderAsTheFileSaysIt)
{
    TCompareSet set = Set(
        {"CLIB.NLM=4.1102,06/21/1999,NetWare C Library", "MONITOR.NLM=5.0000,01/15/2000,Monitor"},
        {"Maximum Packet Receive Buffers=600", "Allow Unencrypted Passwords=OFF"});
    set.Comment = "Configuration saved at 1/2/26 by ADMIN";
    set.Version = 411;
    sets.SaveSet("FS2 v4.11", set);
    // The exact file: three sections in this order, CR LF line ends, a blank line between
    // sections, and the version as text although it is held as 411.
    EXPECT_EQ(ReadFile(Path("FS2 v4.11")),
              "[Header]\r\nVersion=4.11\r\nComment=Configuration saved at 1/2/26 by ADMIN\r\n\r\n"
              "[NLM]\r\nCLIB.NLM=4.1102,06/21/1999,NetWare C Library\r\n"
              "MONITOR.NLM=5.0000,01/15/2000,Monitor\r\n\r\n[SETS]\r\n"
              "Maximum Packet Receive Buffers=600\r\nAllow Unencrypted Passwords=OFF\r\n");
    const TCompareSet read = sets.LoadSet("FS2 v4.11");
    EXPECT_EQ(read.Modules, set.Modules);
    EXPECT_EQ(read.SetLines, set.SetLines);
    EXPECT_EQ(read.Comment, set.Comment);
    EXPECT_EQ(read.Version, 411);
    // The file's name is the configuration's name; the contents do not repeat it, so loading
    // leaves Name empty.
    EXPECT_TRUE(read.Name.isEmpty());
    int version = 0;
    QString comment;
    // The quick reader must agree with the full one on files this program writes.
    EXPECT_TRUE(sets.ReadHeader("FS2 v4.11", version, comment));
    EXPECT_EQ(version, 411);
    EXPECT_EQ(comment, set.Comment);
}

TEST_F(CompareFolder, TheReaderForgivesLayoutButTheHeaderReaderReadsOnlyItsOwnLines)
{
    // Written by hand on purpose: a line ahead of any section, odd case, stray blanks, bare LF
    // line ends, an unknown section, and a Version line where it is not a header.
    WriteFile(Path("hand"), "stray=line before any section\n"
                            "  [header]  \n"
                            "VERSION=4.11\n"
                            "comment=  by hand\n"
                            "[nlm]\n"
                            "  CLIB.NLM=4.1102,06/21/1999,C Library  \n"
                            "[Extras]\n"
                            "MONITOR.NLM=5.00,01/15/2000,Monitor\n"
                            "\n"
                            "[Sets]\n"
                            "Version=not a header here\n");
    // Section names and header keys match in any case, surrounding blanks are dropped, and the
    // stray first line is ignored.
    const TCompareSet read = sets.LoadSet("hand");
    EXPECT_EQ(read.Version, 411);
    EXPECT_EQ(read.Comment, "by hand");
    // An unknown section leaves the one before it in force.
    EXPECT_EQ(read.Modules, QStringList({"CLIB.NLM=4.1102,06/21/1999,C Library",
                                         "MONITOR.NLM=5.00,01/15/2000,Monitor"}));
    // The section decides what a line means: the same key under [Sets] is a parameter and leaves
    // the version at 411.
    EXPECT_EQ(read.SetLines, QStringList({"Version=not a header here"}));
    // "VERSION=" in capitals, and a comment not on the third line, are not the header's.
    int version = -1;
    QString comment = "old";
    EXPECT_TRUE(sets.ReadHeader("hand", version, comment));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(comment, "");
    EXPECT_EQ(FileVersion(Path("hand")), 0);
    EXPECT_FALSE(sets.ReadHeader("missing", version, comment));
    // FileVersion gives 0 both for a missing file and for one that states no version; a caller who
    // must tell them apart needs ReadHeader.
    EXPECT_EQ(FileVersion(Path("missing")), 0);
}

TEST_F(CompareFolder, ADamagedFileIsNamedWithItsLineAndLeavesTheSetAsItWas)
{
    const struct
    {
        const char *why;
        QByteArray bytes;
        const char *said;
    } cases[] = {
        {"a date that does not exist", "[NLM]\r\nCLIB.NLM=4.11,02/30/1999,C\r\n", "line 2"},
        {"a version that is no number", "[Header]\r\n\r\n[NLM]\r\nCLIB.NLM=x,02/03/1999,C\r\n",
         "line 4"},
        {"a module line without a name", "[NLM]\r\n=4.11,02/03/1999,C\r\n", "line 2"},
        {"a SET line without '='", "[SETS]\r\nMaximum Packet Receive Buffers 600\r\n", "line 2"},
        {"binary bytes", QByteArray("[NLM]\r\n\0\1\2", 10), "binary"},
        {"a file too large", QByteArray(MaxCompareFileSize + 1, 'x'), "larger"},
    };
    for (const auto &c : cases) {
        WriteFile(Path("bad"), c.bytes);
        // Filled beforehand, to prove that a load which fails halfway changes nothing. A reader
        // that stored lines as it went would break this.
        TCompareSet set = Set({"KEPT.NLM=1.00,01/01/2000,kept"});
        try {
            set.LoadFromFile(Path("bad"));
            ADD_FAILURE() << c.why << ": read as sound";
        } catch (const EConvertError &e) {
            // The path appears as the user knows it, with the platform's own separators.
            EXPECT_TRUE(e.Message().contains(QDir::toNativeSeparators(Path("bad")))) << c.why;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.said)))
                << c.why << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(set.Modules, QStringList({"KEPT.NLM=1.00,01/01/2000,kept"})) << c.why;
    }
    // A file that is not there raises a different type from a damaged one, so a caller can tell
    // the two apart.
    EXPECT_THROW(sets.LoadSet("missing"), EInOutError);
}

TEST(CompareSets, AServerIsComparedWithItsBaseModuleByModuleAndValueByValue)
{
    // Each name tells how the server's module compares with this one. TEXT differs in its
    // description alone and FLOAT in how the version is written, 4.1 against 4.1000; neither may
    // be reported.
    const TCompareSet base =
        Set({"SAME.NLM=4.1100,06/21/1999,Same", "NEWER.NLM=4.1000,06/21/1999,Newer",
             "OLDER.NLM=4.1200,06/21/1999,Older", "LATER.NLM=4.1100,06/21/1999,Later",
             "EARLIER.NLM=4.1100,06/21/1999,Earlier", "TEXT.NLM=4.1100,06/21/1999,Old name",
             "GONE.NLM=1.0000,01/01/1998,Gone", "FLOAT.NLM=4.1,06/21/1999,Float"},
            {"A=1", "B=2", "ONLYBASE=3"});
    // Lower-case newer.nlm must be paired with NEWER.NLM; if names were compared by case it would
    // count as added and NEWER.NLM as missing.
    const TCompareSet server =
        Set({"SAME.NLM=4.1100,06/21/1999,Same", "newer.nlm=4.1100,06/21/1999,Newer",
             "OLDER.NLM=4.1103,06/21/1999,Older", "LATER.NLM=4.1100,06/22/1999,Later",
             "EARLIER.NLM=4.1100,06/20/1999,Earlier", "TEXT.NLM=4.1100,06/21/1999,New name",
             "ADDED.NLM=2.0000,01/01/2001,Added", "FLOAT.NLM=4.1000,06/21/1999,Float"},
            {"A=1", "B=20", "ONLYSERVER=4"});
    // The server comes before the base, and swapping them swaps newer and older. The version is
    // compared first, and the date only when versions are equal.
    const TCompareResult r = TCompareResult::Compare("FS1", server, base);
    EXPECT_EQ(r.ServerName, "FS1");
    // A newer version, a later date at one version, a module the base lacks.
    EXPECT_EQ(r.NewerModules,
              QStringList({"newer.nlm=4.1100,06/21/1999,Newer", "LATER.NLM=4.1100,06/22/1999,Later",
                           "ADDED.NLM=2.0000,01/01/2001,Added"}));
    // 4.1103 is older than 4.12; one date earlier at one version.
    EXPECT_EQ(r.OlderModules, QStringList({"OLDER.NLM=4.1103,06/21/1999,Older",
                                           "EARLIER.NLM=4.1100,06/20/1999,Earlier"}));
    // The lines here come from the base, as the server has none to show; the other lists hold the
    // server's own lines.
    EXPECT_EQ(r.MissingModules, QStringList({"GONE.NLM=1.0000,01/01/1998,Gone"}));
    // Values are those of the server. A parameter known to the base alone, such as ONLYBASE, is
    // not reported.
    EXPECT_EQ(r.ChangedSets, QStringList({"B=20", "ONLYSERVER=4"}));

    // A base without SET lines reports no parameter; a set against itself, nothing.
    EXPECT_TRUE(TCompareResult::Compare("FS1", server, Set(base.Modules)).ChangedSets.isEmpty());
    const TCompareResult same = TCompareResult::Compare("FS1", server, server);
    EXPECT_TRUE(same.NewerModules.isEmpty() && same.OlderModules.isEmpty() &&
                same.MissingModules.isEmpty() && same.ChangedSets.isEmpty());
    // A module text that cannot be read stops the comparison.
    EXPECT_THROW(TCompareResult::Compare("FS1", Set({"X.NLM=1.00,13/13/2000,x"}),
                                         Set({"X.NLM=1.00,01/01/2000,x"})),
                 EConvertError);
}

TEST_F(CompareFolder, ANameStaysAPlainNameInsideTheFolder)
{
    // An empty result means the name is accepted. One dot inside a name and letters beyond ASCII
    // are allowed.
    for (const char *good : {"FS1 v5.00", "before upgrade", "a.b", "Ämne"})
        EXPECT_EQ(ConfigNameError(QString::fromUtf8(good)), "") << good;
    // One character over the limit.
    const QString tooLong(MaxConfigNameLength + 1, QLatin1Char('x'));
    for (const QString &bad :
         {QString(), QStringLiteral("   "), QStringLiteral(".."), QStringLiteral("..\\up"),
          QStringLiteral("../up"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral("C:x"), QStringLiteral("x..y"), QStringLiteral(".hidden"),
          QStringLiteral("a*b"), QStringLiteral("a?b"), QStringLiteral("a|b"),
          QStringLiteral("a\tb"), QStringLiteral("a\nb"), tooLong}) {
        // The same rule guards the operations themselves: saving raises an error and deleting
        // returns False, so a caller that skips the check cannot reach outside the folder.
        EXPECT_NE(ConfigNameError(bad), "") << bad.toStdString();
        EXPECT_THROW(sets.SaveSet(bad, Set({})), EInOutError) << bad.toStdString();
        EXPECT_FALSE(sets.DeleteSet(bad));
    }
    // Nothing was written beside the folder or inside it.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Looks one level up, where "../up" would have put up.cts.
    QDir parent(dir.path());
    parent.cdUp();
    EXPECT_FALSE(parent.exists("up.cts"));
}

TEST_F(CompareFolder, NamesAreListedSortedAndByTheVersionTheirFileStates)
{
    // A folder that does not exist yet gives an empty list rather than an error.
    EXPECT_TRUE(TCompareSets(dir.filePath("none")).ListNames().isEmpty()) << "a missing folder";
    TCompareSet set = Set({});
    // Saved out of order and in mixed case, so that the listing has something to sort.
    for (const auto &[name, version] : std::initializer_list<std::pair<const char *, int>>{
             {"b 4.11", 411}, {"A 4.56", 456}, {"c 5.00", 500}, {"d 4.11", 411}})
        set.Version = version, sets.SaveSet(name, set);
    // Listed without a filter, but its version reads as 0, so asking for 411 leaves it out. The
    // text file after it states 4.11 yet does not appear, because it lacks the extension.
    WriteFile(Path("no version"), "[Header]\r\nComment=none\r\n");
    WriteFile(dir.filePath("other.txt"), "[Header]\r\nVersion=4.11\r\n");
    EXPECT_EQ(sets.ListNames(),
              QStringList({"A 4.56", "b 4.11", "c 5.00", "d 4.11", "no version"}));
    EXPECT_EQ(sets.ListNames(411), QStringList({"b 4.11", "d 4.11"}));
    // The filter compares integer keys, so 4.56 is found exactly.
    EXPECT_EQ(sets.ListNames(ServerVersionKey(4, 56)), QStringList({"A 4.56"}));
}

TEST_F(CompareFolder, RenamesAndDeletesKeepToTheFolderAndNeverOverwrite)
{
    const TCompareSet set = Set({"CLIB.NLM=4.11,06/21/1999,C"});
    sets.SaveSet("one", set);
    sets.SaveSet("two", set);
    // A refused rename returns False and leaves both files in place; no error is raised.
    EXPECT_FALSE(sets.RenameSet("one", "two")) << "onto an existing configuration";
    EXPECT_FALSE(sets.RenameSet("one", "../escaped"));
    EXPECT_FALSE(sets.RenameSet("missing", "three"));
    EXPECT_TRUE(sets.RenameSet("one", "three"));
    // Where file names ignore case, the target already exists as the file itself. The check
    // against overwriting has to let this through.
    EXPECT_TRUE(sets.RenameSet("three", "THREE")) << "a change of case";
    EXPECT_EQ(sets.ListNames(), QStringList({"THREE", "two"}));
    EXPECT_TRUE(sets.IsWritable("two"));
    // Takes away the write permission; the file still exists and can be read.
    QFile::setPermissions(Path("two"), QFileDevice::ReadOwner);
    EXPECT_FALSE(sets.IsWritable("two"));
    EXPECT_FALSE(sets.IsWritable("missing"));
    EXPECT_TRUE(sets.DeleteSet("THREE"));
    // The second call finds nothing to delete and says so.
    EXPECT_FALSE(sets.DeleteSet("THREE"));
}

// FS1 and FS2 of the default network, the administrator logged in on both.
class CompareLab : public LibraryTest
{
protected:
    // Asks for the ready-made network, as a snapshot needs servers with modules and parameters on
    // them.
    CompareLab() : LibraryTest(testsupport::LabWorld::DefaultNetwork)
    {
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", lab::network::DefaultAdminPassword);
        fs2 = world.login("FS2", "CN=ADMIN.O=ORVEK", lab::network::DefaultAdminPassword);
    }

    nwc::ConnRef fs1 = 0;
    nwc::ConnRef fs2 = 0;
    // Declared before `sets`, which is built from its path.
    QTemporaryDir dir;
    TCompareSets sets{dir.path()};
    // The user's answers to the boxes, in order; the boxes' texts.
    std::deque<platform::MessageAnswer> answers;
    QStringList said;
    nw::ScopedSet boxes{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            said << text;
            // A box for which no answer is scripted is cancelled, so an unexpected one ends the
            // operation instead of going ahead.
            if (answers.empty())
                return platform::MessageAnswer::Cancel;
            const platform::MessageAnswer a = answers.front();
            answers.pop_front();
            return a;
        }};
};

TEST_F(CompareLab, ASnapshotHoldsTheServersNameVersionModulesAndValues)
{
    const TCompareSet set = TCompareSet::FromServer(fs1);
    // The name offered for a snapshot is the server's name followed by its version text.
    EXPECT_EQ(set.Name, "FS1 v5.00");
    EXPECT_EQ(set.Version, 500);
    EXPECT_TRUE(set.Comment.startsWith("Configuration saved at ")) << set.Comment.toStdString();
    EXPECT_TRUE(set.Comment.contains("ADMIN")) << set.Comment.toStdString();
    ASSERT_FALSE(set.Modules.isEmpty());
    // Sorting a copy and comparing shows that the snapshot is already in order, without regard to
    // case.
    QStringList sorted = set.Modules;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(set.Modules, sorted);
    // Takes everything after the first '='. A line the parser refuses would later stop a
    // comparison with an error, so a snapshot must not produce one.
    for (const QString &line : set.Modules)
        EXPECT_NO_THROW(ParseModuleVersion(line.section('=', 1))) << line.toStdString();
    EXPECT_FALSE(set.SetLines.isEmpty());
    EXPECT_EQ(TCompareSet::FromServer(fs2).Name, "FS2 v4.11");
}

TEST_F(CompareLab, AModuleLoadedAndAValueChangedSinceTheSnapshotAreTheDifferences)
{
    // Stored before the changes below, and so the base of the comparison.
    sets.SaveSet("FS1 before", TCompareSet::FromServer(fs1));
    world.module("FS1", "ACMEBKUP.NLM", AcmeHeader()).loadAtConsole("FS1", "ACMEBKUP");
    world.setParameter("FS1", "Maximum Packet Receive Buffers", "777");

    const TCompareSet base = sets.LoadSet("FS1 before");
    const TCompareResult r = TCompareResult::Compare("FS1", TCompareSet::FromServer(fs1), base);
    // Major 2, minor 5 and revision 3 give 2.0503, and the date is written month first. The
    // changed parameter must not disturb the module lists.
    EXPECT_EQ(r.NewerModules, QStringList({"ACMEBKUP.NLM=2.0503,03/04/2001,Acme Backup Agent"}));
    EXPECT_TRUE(r.OlderModules.isEmpty());
    EXPECT_TRUE(r.MissingModules.isEmpty());
    EXPECT_EQ(r.ChangedSets, QStringList({"Maximum Packet Receive Buffers=777"}));

    // Unloaded again: the base's module is missing from the server.
    world.unloadModule("FS1", "ACMEBKUP.NLM");
    // The arguments are swapped: the stored set stands as the server and a fresh snapshot as the
    // base. Had the module stayed loaded, it would be listed here as missing.
    const TCompareResult back = TCompareResult::Compare("FS1", base, TCompareSet::FromServer(fs1));
    EXPECT_TRUE(back.MissingModules.isEmpty());
    EXPECT_TRUE(
        TCompareResult::Compare("FS1", TCompareSet::FromServer(fs1), base).NewerModules.isEmpty());
}

TEST_F(CompareLab, AServerThatCannotBeReachedIsSaidSoNotReadAsEmpty)
{
    // No handle opens; or one opens and the server stops answering before its modules come.
    for (const char *call : {"openConnByReference", "getLoadedModuleList"}) {
        // The fault stays until it is cleared, so both attempts below meet it. The second name
        // stands for a server lost after the handle was opened; a snapshot with no modules would
        // wrongly show them all as missing.
        world.calls().failAlways(call, nwc::cc::InvalidConnection);
        EXPECT_THROW(TCompareSet::FromServer(fs2), EServerUnreachable) << call;
        // The callback agrees to whatever name is proposed, so nothing but the failed snapshot
        // prevents a file.
        EXPECT_THROW(sets.SaveCurrent(fs2, [](QString &) { return true; }), EServerUnreachable)
            << call;
        world.calls().clearFaults();
    }
    EXPECT_TRUE(sets.ListNames().isEmpty());
    // Once the faults are cleared the same connection works again, so the errors above came from
    // them.
    EXPECT_EQ(TCompareSet::FromServer(fs2).Name, "FS2 v4.11");
}

TEST_F(CompareLab, StoringTheCurrentConfigurationFollowsTheUsersAnswers)
{
    using A = platform::MessageAnswer;
    QStringList proposed;
    // What the user types, in order. An entry without a value, or no entry left, means the dialog
    // was cancelled.
    std::deque<std::optional<QString>> typed;
    // `Name` goes both ways: on entry it holds the proposal, which is noted, and on return the
    // text typed. False stands for Cancel.
    const auto ask = [&](QString &Name) {
        proposed << Name;
        if (typed.empty() || !typed.front()) {
            typed.clear();
            return false;
        }
        Name = *typed.front();
        typed.pop_front();
        return true;
    };

    // Cancel at once: nothing stored; the server's name proposed.
    EXPECT_EQ(sets.SaveCurrent(fs1, ask), "");
    EXPECT_EQ(proposed, QStringList({"FS1 v5.00"}));
    EXPECT_TRUE(sets.ListNames().isEmpty());

    // An empty name saves nothing.
    proposed.clear();
    typed = {QString("  ")};
    EXPECT_EQ(sets.SaveCurrent(fs1, ask), "");
    EXPECT_TRUE(sets.ListNames().isEmpty());

    // A name that would leave the folder is told and asked again with what was typed.
    proposed.clear();
    typed = {QString("..\\..\\evil"), QString("first")};
    EXPECT_EQ(sets.SaveCurrent(fs1, ask), "first");
    // The second proposal is the rejected text, not the server's name, so the user can correct
    // what was typed.
    EXPECT_EQ(proposed, QStringList({"FS1 v5.00", "..\\..\\evil"}));
    // `said` has not been cleared since the test began, so neither the cancelled dialog nor the
    // blank name raised a box.
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.at(0).contains("..")) << said.at(0).toStdString();
    EXPECT_EQ(sets.ListNames(), QStringList({"first"}));

    // An existing name: No asks again with the typed name, Cancel ends, Yes overwrites.
    const struct
    {
        QList<A> answers;
        QStringList typed;
        QString saved;
        int asked;
    } cases[] = {
        {{A::Cancel}, {"first"}, "", 1},
        {{A::No}, {"first", "second"}, "second", 2},
        {{A::Yes}, {"first"}, "first", 1},
    };
    for (const auto &c : cases) {
        // Puts a marker version in place of the stored file. Afterwards 100 means it was left
        // alone and 500 that FS1's snapshot replaced it.
        WriteFile(sets.FilePath("first"), "[Header]\r\nVersion=1.00\r\n");
        said.clear();
        proposed.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        typed.clear();
        for (const QString &name : c.typed)
            typed.push_back(name);
        EXPECT_EQ(sets.SaveCurrent(fs1, ask), c.saved);
        EXPECT_EQ(said.size(), 1);
        EXPECT_TRUE(said.value(0).startsWith("Configuration file already exists."));
        EXPECT_EQ(proposed.size(), c.asked);
        // Guarded, because the other two cases have no second proposal to look at.
        if (c.asked == 2) {
            EXPECT_EQ(proposed.at(1), "first");
        }
        // Yes gives 500. After Cancel and after No the old file must still read 100, even though
        // No went on to store another name.
        EXPECT_EQ(FileVersion(sets.FilePath("first")), c.saved == "first" ? 500 : 100);
    }
}

} // namespace
