// What the server page decides without a display: the tree for a server's version, the user's
// rights and the agent; sections and leaves of paths; which list a leaf shows; the general
// information's texts.
#include "console/ServerPageRules.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

namespace {

using namespace console;

// The tree as lines "depth text" in order.
QStringList Lines(const QList<TServerTreeNode> &Nodes, int Depth = 0)
{
    QStringList lines;
    for (const TServerTreeNode &node : Nodes) {
        // A node's line is added before those of its children, and each level down adds one blank,
        // so comparing the lists checks order and nesting together.
        lines.append(QString(Depth, QLatin1Char(' ')) + node.Text);
        lines.append(Lines(node.Children, Depth + 1));
    }
    return lines;
}

struct TreeCase
{
    // Shown when a row fails, to tell which one it was.
    const char *Name;
    // Version402 is set for the 4.11 rows and clear for the 3.12 ones.
    bool Version402, Rights, Agent;
    QStringList Expected;
};

TEST(ServerPageRules, TheTreeShowsWhatTheServerAndTheUserAllow)
{
    const QStringList categories = {QStringLiteral("Communications"), QStringLiteral("Memory")};
    // The two SET categories handed in by the test appear below "All", in the order given.
    const QStringList full = {"Information",
                              " General",
                              " Memory",
                              "  Cache",
                              "  Garbage Collection",
                              " Network",
                              "  LAN/WAN Drivers",
                              "  Protocols",
                              "  IPX & SPX",
                              "  LSL - ECB's",
                              "  Packet Burst",
                              "  Known Networks",
                              "  Known Servers",
                              " Other...",
                              "  File Server Info",
                              "  NCP Extensions",
                              "Configuration",
                              " Parameters",
                              "  All",
                              "  Communications",
                              "  Memory",
                              " Files",
                              " Search Path",
                              "System Logs"};
    // The rows separate the three conditions. Without rights a 4.11 server loses Memory, Other...,
    // Parameters and, inside Network, the LSL and Packet Burst leaves. A 3.12 server has no
    // Network group either, and rights add nothing there. Search Path depends on the agent alone:
    // it is missing only in the row without one.
    const TreeCase cases[] = {
        {"4.11, rights, agent", true, true, true, full},
        {"4.11 without rights",
         true,
         false,
         true,
         {"Information", " General", " Network", "  LAN/WAN Drivers", "  Protocols", "  IPX & SPX",
          "  Known Networks", "  Known Servers", "Configuration", " Files", " Search Path",
          "System Logs"}},
        {"3.12 with rights, no agent",
         false,
         true,
         false,
         {"Information", " General", "Configuration", " Files", "System Logs"}},
        {"3.12 without rights, agent",
         false,
         false,
         true,
         {"Information", " General", "Configuration", " Files", " Search Path", "System Logs"}},
    };
    for (const TreeCase &c : cases) {
        TServerTreeFacts facts;
        facts.Version402 = c.Version402;
        facts.Rights = c.Rights;
        facts.Agent = c.Agent;
        facts.SetCategories = categories;
        EXPECT_EQ(Lines(ServerTreeNodes(facts)), c.Expected) << c.Name;
    }
}

TEST(ServerPageRules, RootsAreBoldAndFilesAndLogsAreFilledWhenChosen)
{
    TServerTreeFacts facts;
    facts.Version402 = true;
    facts.Rights = true;
    const QList<TServerTreeNode> roots = ServerTreeNodes(facts);
    // The checks below index the roots, so a different count has to end the test here.
    ASSERT_EQ(roots.size(), 3);
    for (const TServerTreeNode &root : roots)
        EXPECT_TRUE(root.Bold) << root.Text.toStdString();
    EXPECT_TRUE(roots[0].Expanded);
    EXPECT_TRUE(roots[1].Expanded);
    EXPECT_FALSE(roots[2].Expanded);
    EXPECT_TRUE(roots[2].FilledOnDemand);
    // Files is looked up by its text because its position varies: Parameters stands before it on a
    // 4.11 server with rights, and it comes first otherwise.
    const auto files = std::find_if(roots[1].Children.begin(), roots[1].Children.end(),
                                    [](const TServerTreeNode &N) { return N.Text == "Files"; });
    // The iterator is dereferenced next, which is undefined at the end of the list.
    ASSERT_NE(files, roots[1].Children.end());
    EXPECT_TRUE(files->FilledOnDemand);
    EXPECT_EQ(roots[0].Image, siRootInfo);
    EXPECT_EQ(roots[0].Children[0].Image, siLeaf);
    EXPECT_EQ(roots[0].Children[1].Image, siGroup);
}

TEST(ServerPageRules, SectionsAndLeavesOfPaths)
{
    // Members of Network, Memory and Other... share the section Statistics, while other paths take
    // their second name, and anything below System Logs stays in System Logs. The leaf is the last
    // name without a volume in front, so "C:AUTOEXEC.BAT" gives "AUTOEXEC.BAT". A single name is
    // both section and leaf, and an empty path gives two empty texts.
    const struct
    {
        const char *Path, *Section, *Leaf;
    } cases[] = {
        {"Information\\General", "General", "General"},
        {"Information\\Network\\Protocols", "Statistics", "Protocols"},
        {"Information\\Memory\\Cache", "Statistics", "Cache"},
        {"Information\\Other...\\NCP Extensions", "Statistics", "NCP Extensions"},
        {"Configuration\\Parameters\\Memory", "Parameters", "Memory"},
        {"Configuration\\Search Path", "Search Path", "Search Path"},
        {"Configuration\\Files\\Other...\\NCF\\X.NCF", "Files", "X.NCF"},
        {"System Logs\\Console log", "System Logs", "Console log"},
        {"System Logs\\C:AUTOEXEC.BAT", "System Logs", "AUTOEXEC.BAT"},
        {"Information", "Information", "Information"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SectionOfPath(QString::fromLatin1(c.Path)), QLatin1String(c.Section)) << c.Path;
        EXPECT_EQ(LeafOfPath(QString::fromLatin1(c.Path)), QLatin1String(c.Leaf)) << c.Path;
    }
}

TEST(ServerPageRules, LeavesNameTheirListAndWhatATimedRefreshReads)
{
    EXPECT_EQ(KnownKindOfLeaf("Known Servers"), 1);
    EXPECT_EQ(KnownKindOfLeaf("Known Networks"), 2);
    EXPECT_EQ(KnownKindOfLeaf("Protocols"), 3);
    EXPECT_EQ(KnownKindOfLeaf("LAN/WAN Drivers"), 4);
    // 0 means that the leaf shows none of the four known lists; Cache shows counters instead.
    EXPECT_EQ(KnownKindOfLeaf("Cache"), 0);
    const struct
    {
        const char *Leaf, *Category;
    } lists[] = {{"Cache", "Cache"},
                 {"Garbage Collection", "Garbage"},
                 {"File Server Info", "Server"},
                 {"IPX & SPX", "IPXSPX"},
                 {"LSL - ECB's", "LSL"},
                 {"Packet Burst", "PacketBurst"},
                 {"NCP Extensions", "NCP"},
                 {"Protocols", ""},
                 {"General", ""}};
    // An empty category marks a leaf that has no counters, such as Protocols, which is a known
    // list, or General.
    for (const auto &l : lists)
        EXPECT_EQ(CountersCategoryOfLeaf(l.Leaf), QLatin1String(l.Category)) << l.Leaf;
    for (const char *section : {"General", "Statistics"})
        EXPECT_TRUE(SectionRefreshedOnTimer(section)) << section;
    for (const char *section : {"Files", "System Logs", "Parameters", "Search Path"})
        EXPECT_FALSE(SectionRefreshedOnTimer(section)) << section;
}

TEST(ServerPageRules, PathNamesAreUpperCaseWithoutEmptyNames)
{
    // The doubled separator before "Protocols" encloses an empty name, which is dropped, so three
    // names are left and not four.
    EXPECT_EQ(PathNames("Information\\network\\\\Protocols"),
              (QStringList{"INFORMATION", "NETWORK", "PROTOCOLS"}));
    EXPECT_TRUE(PathNames("").isEmpty());
}

TEST(ServerPageRules, GeneralInformationTexts)
{
    // The expected texts group digits with commas, so the test fixes the default locale. That
    // setting holds for the whole process and is put back at the end; the checks between are
    // EXPECT, which go on after a failure, so the reset is still reached.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(VersionText(4, 11, 2), "4.11 rev 2");
    // Without a revision the "rev" part is left out, whereas revision 0 counts as known and is
    // shown.
    EXPECT_EQ(VersionText(3, 12, std::nullopt), "3.12");
    EXPECT_EQ(VersionText(5, 0, std::nullopt), "5.00");
    // A minor version below 10 keeps its zero: 4.02 is not 4.2.
    EXPECT_EQ(VersionText(4, 2, 0), "4.02 rev 0");
    // Swapped byte order, eight digits with leading zeros.
    EXPECT_EQ(SerialNumberText(0x78563412u), "12345678");
    // The bytes 00 01 00 00 reversed are 00 00 01 00, which keeps its leading zeros as "00000100".
    EXPECT_EQ(SerialNumberText(0x00010000u), "00000100");
    // A server without directory cache buffers shows 0, not an empty value.
    EXPECT_EQ(DirCacheBuffersText(0), "0");
    EXPECT_EQ(DirCacheBuffersText(1234), "1,234");

    nwc::CacheInfo cache;
    cache.currentServerTime = 0;
    // Total memory comes from the original buffers at 4096 bytes each: 25000 * 4096 = 102,400,000.
    // Used memory is the share of them no longer in the cache: (25000 - 18000) / 25000 = 28%.
    cache.originalNumOfCacheBuffers = 25000;
    cache.currentNumOfCacheBuffers = 18000;
    cache.numDirtyBlocks = 12;
    // Two hits in three checks are 66.7%, which is rounded to 67% and not cut to 66%.
    cache.numCacheChecks = 3;
    cache.numCacheHits = 2;
    TServerInfoTexts texts;
    FillCacheTexts(cache, texts);
    EXPECT_EQ(texts.TotalMemory, "102,400,000");
    EXPECT_EQ(texts.CacheBuffers, "18,000");
    EXPECT_EQ(texts.UsedMemory, "28%");
    EXPECT_EQ(texts.DirtyBuffers, "12");
    EXPECT_EQ(texts.CacheHits, "67%");
    EXPECT_EQ(texts.UpTime, "0");

    // A server that reports no buffers and no checks does not divide by zero.
    TServerInfoTexts none;
    FillCacheTexts(nwc::CacheInfo{}, none);
    EXPECT_EQ(none.UsedMemory, "0%");
    EXPECT_EQ(none.CacheHits, "0%");
    // Later tests in the same process would otherwise format their numbers in the US English way
    // whatever the system's locale is.
    QLocale::setDefault(QLocale::system());
}

} // namespace
