// A folder of many files dropped on the disk, as a user drops them into a volume: their DOS
// names made in one pass however alike their long names are, and a lookup of one of them that
// has no use for its DOS name (its rights, trustees, information in long names, a scan for its
// name alone) done without reading the whole folder.
#include "LabTestUtil.h"
#include "lab/server/FileSystem.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <gtest/gtest.h>
#include <nwclient/Entries.h>

using namespace nwc::cc;
using labtest::oem;

namespace {

constexpr const char *Admin = labtest::OrvekServers::Admin;
constexpr int Many = 400;

QString ReportName(int i)
{
    return QStringLiteral("Quarterly report %1.txt").arg(i, 4, 10, QLatin1Char('0'));
}

// FS1's SYS:MANY holds Many files of alike long names and one that is its own DOS name, none
// with a row.
struct ManyFiles : labtest::OrvekServers
{
    ManyFiles()
    {
        dir("FS1", "SYS:MANY");
        const QString folder = volumeFolder("FS1", "SYS") + QStringLiteral("/MANY");
        for (int i = 0; i < Many; ++i)
            touch(folder + u'/' + ReportName(i));
        touch(folder + QStringLiteral("/README.TXT"));
    }
    static void touch(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            throw std::runtime_error("cannot make " + path.toStdString());
    }
    nwc::Entries &ents() { return client().entries(); }
    nwc::DirHandle dirHandle(nwc::ConnHandle h, const QByteArray &path)
    {
        nwc::DirHandle d = 0;
        if (client().volumes().allocTempDirHandle(h, 0, path, d) != Success)
            throw std::runtime_error("no handle of " + path.toStdString());
        return d;
    }
    // Every name a scan of the pattern hands out, and how it ended.
    QByteArrayList scan(nwc::ConnHandle h, nwc::DirHandle d, std::uint8_t nameSpace,
                        std::uint16_t sa, const QByteArray &pattern, nwc::Completion &end)
    {
        QByteArrayList names;
        nwc::SearchSequence sequence;
        nwc::EntryInfo info;
        while ((end = ents().scanNSEntryInfo(h, d, nameSpace, sa, sequence, pattern, nwc::IM_NAME,
                                             info)) == Success &&
               names.size() <= Many + 10)
            names.append(info.name);
        return names;
    }
};

// The ~N of names alike are counted on from where the last name of the same base and
// extension took one: as many looks at what is taken as names, give or take, where naming
// each from ~1 took a look for every name before it.
TEST(LabFolderOfMany, AlikeNamesAreNamedInOnePassAsOneByOne)
{
    constexpr int Names = 2000;
    QSet<QByteArray> taken{"QUARTE~3.TXT", "QUA~1500.TXT", "OTHER~1"};
    lab::server::fs::detail::DosNamer namer;
    qint64 looks = 0;
    // Where the ~N runs into a taken one and where it takes more digits.
    const QSet<int> compared{0, 1, 2, 3, 8, 9, 97, 98, 997, 998, 1497, 1498, 1499, Names - 1};
    for (int i = 0; i < Names; ++i) {
        const QByteArray longName = oem(ReportName(i));
        const QByteArray made = namer.make(longName, [&](const QByteArray &n) {
            ++looks;
            return taken.contains(n);
        });
        if (compared.contains(i)) {
            const QByteArray alone = lab::server::fs::makeDosName(
                longName, [&](const QByteArray &n) { return taken.contains(n); });
            EXPECT_EQ(made, alone) << i;
        }
        taken.insert(made);
    }
    EXPECT_LE(looks, 3 * Names);
    EXPECT_TRUE(taken.contains("QUARTE~4.TXT") && taken.contains("QUAR~999.TXT") &&
                taken.contains("QUA~1000.TXT") && taken.contains("QUA~1501.TXT") &&
                taken.contains("QUA~2002.TXT"));
    // Another base in between does not disturb the count of the first.
    EXPECT_EQ(namer.make("other name", [&](const QByteArray &n) { return taken.contains(n); }),
              QByteArray("OTHERN~1"));
    EXPECT_EQ(
        namer.make(oem(ReportName(Names)), [&](const QByteArray &n) { return taken.contains(n); }),
        QByteArray("QUA~2003.TXT"));
}

// The table the naming keeps its names in grows from its least and finds each name it holds,
// and no other: names that differ in their last byte or in their size alone, and names too
// long to pack, which it keeps apart.
TEST(LabFolderOfMany, TheNamesTableFindsWhatItHoldsAsItGrows)
{
    lab::server::fs::detail::ShortNameTable<int> table;
    const auto nameOf = [](int i) {
        // Sizes from 1 to 20 bytes, over the 15 packed.
        return QByteArray::number(i, 36).leftJustified(1 + i % 20, '~');
    };
    constexpr int Names = 5000;
    for (int i = 0; i < Names; i += 2)
        table[nameOf(i)] = i + 1;
    for (int i = 0; i < Names; ++i) {
        const int *found = table.find(nameOf(i));
        if (i % 2 == 0)
            EXPECT_TRUE(found && *found == i + 1) << nameOf(i).constData();
        else
            EXPECT_EQ(found, nullptr) << nameOf(i).constData();
    }
    table["ABCDEFGHIJKLMNO"] = 1;  // 15 bytes, packed
    table["ABCDEFGHIJKLMNOP"] = 2; // 16, kept apart
    EXPECT_EQ(*table.find("ABCDEFGHIJKLMNO"), 1);
    EXPECT_EQ(*table.find("ABCDEFGHIJKLMNOP"), 2);
    for (const char *absent : {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOQ", "ABCDEFGHIJKLMNOPQ", ""})
        EXPECT_FALSE(table.contains(absent)) << absent;
    EXPECT_EQ(table[""], 0); // put in, with no value yet
    EXPECT_TRUE(table.contains(""));
}

// Rights, trustees, the information asked in long names and a scan for one name find the file
// with the folder unreadable: none of them reads it. Its DOS name is still what a listing of
// the folder gives it, where it is asked for.
TEST(LabFolderOfMany, ALookupOfOneFileReadsNoFolderUnlessItAsksForTheDosName)
{
    ManyFiles w;
    const nwc::ConnHandle h = w.as(Admin);
    const nwc::DirHandle d = w.dirHandle(h, "SYS:MANY");
    const QByteArray path = "SYS:MANY\\" + oem(ReportName(250));
    {
        const labtest::FolderReadFault fault(0);
        std::uint16_t rights = 0;
        EXPECT_EQ(w.ents().getEffectiveRights(h, 0, path, rights), Success);
        EXPECT_EQ(rights, nwc::TR_ALL) << "the supervisor's";
        // No trustee of its own: the scan's end at once.
        std::uint32_t iteration = 0;
        nwc::TrusteeBatch batch;
        EXPECT_EQ(w.ents().scanTrustees(h, 0, path, iteration, batch), InvalidPath);
        nwc::EntryInfo info;
        ASSERT_EQ(w.ents().getNSEntryInfo(h, 0, path, nwc::NsLong, nwc::NsLong, nwc::SA_ALL,
                                          nwc::IM_ALL, info),
                  Success);
        EXPECT_EQ(info.name, oem(ReportName(250)));
        EXPECT_EQ(info.inheritedRightsMask, nwc::TR_ALL);
        EXPECT_EQ(info.NSCreator, nwc::NsLong);
        nwc::Completion end = Success;
        EXPECT_EQ(w.scan(h, d, nwc::NsLong, nwc::SA_FILES_ALL, oem(ReportName(250)), end),
                  QByteArrayList{oem(ReportName(250))});
        EXPECT_EQ(end, NoMoreOrHardware);
        // The name that is its own DOS name needs no folder either.
        ASSERT_EQ(w.ents().getNSEntryInfo(h, 0, "SYS:MANY\\README.TXT", nwc::NsLong, nwc::NsDos,
                                          nwc::SA_ALL, nwc::IM_NAME, info),
                  Success);
        EXPECT_EQ(info.name, QByteArray("README.TXT"));
    }
    nwc::EntryInfo info;
    ASSERT_EQ(w.ents().getNSEntryInfo(h, 0, path, nwc::NsLong, nwc::NsDos, nwc::SA_ALL,
                                      nwc::IM_NAME, info),
              Success);
    EXPECT_EQ(info.name, QByteArray("QUAR~251.TXT"));
    nwc::Completion end = Success;
    EXPECT_EQ(w.scan(h, d, nwc::NsDos, nwc::SA_FILES_ALL, "quar~251.txt", end),
              QByteArrayList{"QUAR~251.TXT"});
}

// A pattern without wildcards finds what the folder's scan finds of it: in either name space,
// in any case in long names, a name without an extension by its trailing dot, hidden and system
// files and directories only as the search attributes ask.
TEST(LabFolderOfMany, AScanForOneNameFindsWhatTheWholeScanFinds)
{
    labtest::OrvekServers w;
    w.dir("FS1", "SYS:DOCS")
        .file("FS1", "SYS:DOCS\\PLAIN.TXT")
        .file("FS1", "SYS:DOCS\\Report 2001.txt", "r", {.dosName = "REPORT~1.TXT"})
        .file("FS1", "SYS:DOCS\\HIDDEN.DAT", {}, {.attributes = nwc::FA_HIDDEN})
        .file("FS1", "SYS:DOCS\\NOEXT")
        .dir("FS1", "SYS:DOCS\\Sub", {.dosName = "SUB"});
    const nwc::ConnHandle h = w.as(Admin);
    nwc::DirHandle d = 0;
    ASSERT_EQ(w.client().volumes().allocTempDirHandle(h, 0, "SYS:DOCS", d), Success);
    const auto scan = [&](std::uint8_t nameSpace, std::uint16_t sa, const QByteArray &pattern) {
        QByteArrayList names;
        nwc::SearchSequence sequence;
        nwc::EntryInfo info;
        nwc::Completion rc = Success;
        while ((rc = w.client().entries().scanNSEntryInfo(h, d, nameSpace, sa, sequence, pattern,
                                                          nwc::IM_NAME, info)) == Success &&
               names.size() < 10)
            names.append(info.name);
        EXPECT_EQ(rc, NoMoreOrHardware) << pattern.constData();
        return names;
    };
    const QByteArrayList patterns = {"PLAIN.TXT",       "plain.txt",    "Report 2001.txt",
                                     "REPORT 2001.TXT", "REPORT~1.TXT", "report~1.txt",
                                     "HIDDEN.DAT",      "NOEXT",        "NOEXT.",
                                     "PLAIN.",          "Sub",          "SUB",
                                     "MISSING.TXT",     "..",           "SUB\\X"};
    for (const std::uint8_t nameSpace : {nwc::NsDos, nwc::NsLong}) {
        for (const std::uint16_t sa :
             {std::uint16_t(0), std::uint16_t(nwc::SA_FILES_ALL), std::uint16_t(nwc::SA_ALL)}) {
            const QByteArrayList all = scan(nameSpace, sa, "*");
            for (const QByteArray &pattern : patterns) {
                QByteArrayList expected;
                for (const QByteArray &name : all)
                    if (lab::server::fs::wildcardMatch(pattern, name))
                        expected.append(name);
                EXPECT_EQ(scan(nameSpace, sa, pattern), expected)
                    << pattern.constData() << " in name space " << int(nameSpace) << ", sa " << sa;
            }
        }
    }
}

} // namespace
