// What the NLM page decides without a display: the resource tags read over pages of a scripted
// server (stop conditions, entries cut short, memory tags), the module file's header, the
// folders a module file is looked for in, the figures and pie texts, and the main window's load
// lines.
#include "console/NlmPageRules.h"
#include "nwclient/Bytes.h"
#include "nwclient/CompletionCodes.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using namespace console;

// An entry carries no length of its own: two fixed words and the count take 12 bytes, then the
// description runs to its zero. "Processes" thus makes 12 + 10 = 22 bytes, and the cases that cut
// a page short slice by this layout.
QByteArray Entry(std::uint32_t Count, const QByteArray &Description)
{
    return nwc::ByteWriter()
        .u32(0x1000)
        .u32(0x4D454D20)
        .u32(Count)
        .zeroTerminated(Description)
        .data();
}

// A server's answers by start number; a start it has no page for answers NoSuchObject. Every
// request is recorded.
struct TScriptedServer
{
    std::map<std::uint32_t, nwc::ResourceTagPage> Pages;
    std::vector<std::uint32_t> Starts;
    // The returned function keeps a pointer to this object, so the server must stay alive and in
    // place for as long as the reader is used.
    TResourceTagReader Reader()
    {
        return [this](std::uint32_t Start, nwc::ResourceTagPage &Page) -> nwc::Completion {
            // Noted before the lookup, so that a request that fails is recorded too; the case that
            // fails half-way expects the starts 0 and 3.
            Starts.push_back(Start);
            // A reader that never stops would hang the run; the 101st request throws and fails the
            // test instead.
            if (Starts.size() > 100)
                throw std::runtime_error("the reader asks for ever");
            // A lookup with [] would add an empty page for the missing start and answer it as a
            // success.
            const auto found = Pages.find(Start);
            if (found == Pages.end())
                return nwc::cc::NoSuchObject;
            Page = found->second;
            return 0;
        };
    }
};

// The total and the count in the page are stated apart from the bytes, so that a case can let a
// page promise more than it holds.
nwc::ResourceTagPage Page(std::uint32_t Total, std::uint32_t InPage, const QByteArray &Entries)
{
    nwc::ResourceTagPage page;
    page.totalTags = Total;
    page.tagsInPage = InPage;
    page.entries = Entries;
    return page;
}

TEST(NlmPageRules, ResourceTagsOverPages)
{
    // Two of the three descriptions hold the word "Memory", so this page adds 4096 + 65536 = 69632
    // to the sum and "Processes" adds nothing.
    const QByteArray first = Entry(4096, "Alloc Memory") + Entry(2, "Processes") +
                             Entry(65536, "Cache Non-Movable Memory");
    // A one-letter description followed by a long one: the second entry is found only by stepping
    // past the first one's zero. Neither counts as memory.
    const QByteArray second = Entry(1, "S") + Entry(7, "A rather long description of a semaphore");
    const QByteArray third = Entry(100, "Memory Below 16 Meg");
    struct TCase
    {
        const char *Name;
        std::map<std::uint32_t, nwc::ResourceTagPage> Pages;
        std::vector<std::uint32_t> Starts;
        int Tags;
        std::uint64_t Memory;
        bool Complete;
    };
    // Each start is the number of tags read so far: 0, then 0 + 3 = 3, then 3 + 2 = 5, and 5 + 1 =
    // 6 meets the total. A reading that ends early keeps its whole entries and is marked
    // incomplete. The cut entry keeps 14 of its 22 bytes, the count and two letters; ten zero
    // bytes end in the middle of the count.
    const TCase cases[] = {
        {"three pages to the total",
         {{0, Page(6, 3, first)}, {3, Page(6, 2, second)}, {5, Page(6, 1, third)}},
         {0, 3, 5},
         6,
         4096 + 65536 + 100,
         true},
        // The server answers the start at the total with an empty page: never asked for.
        {"the last page ends at the total",
         {{0, Page(3, 3, first)}, {3, Page(3, 0, {})}},
         {0},
         3,
         4096 + 65536,
         true},
        {"no tags at all", {{0, Page(0, 0, {})}}, {0}, 0, 0, true},
        // A server that answers an empty page before its total would be asked for ever.
        {"an empty page before the total",
         {{0, Page(6, 3, first)}, {3, Page(6, 0, {})}},
         {0, 3},
         3,
         4096 + 65536,
         false},
        {"a request fails half-way", {{0, Page(6, 3, first)}}, {0, 3}, 3, 4096 + 65536, false},
        // The page says it holds three, the bytes end inside the second: one is kept.
        {"an entry cut short",
         {{0, Page(6, 3, Entry(10, "Memory") + Entry(2, "Processes").left(14))}},
         {0},
         1,
         10,
         false},
        {"a description without its zero",
         {{0, Page(1, 1, Entry(5, "Memory").chopped(1))}},
         {0},
         0,
         0,
         false},
        {"a count cut off", {{0, Page(1, 1, QByteArray(10, '\0'))}}, {0}, 0, 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server;
        server.Pages = c.Pages;
        const TModuleTags tags = ReadResourceTags(server.Reader());
        // The exact requests are compared, so one request too many fails just as one too few does.
        EXPECT_EQ(server.Starts, c.Starts);
        EXPECT_EQ(tags.Tags.size(), c.Tags);
        EXPECT_EQ(tags.MemoryBytes, c.Memory);
        EXPECT_EQ(tags.Complete, c.Complete);
    }
}

TEST(NlmPageRules, EntriesKeepTheirDescriptionsAndCounts)
{
    // Starts as false, so that a parser that leaves the flag untouched fails.
    bool whole = false;
    const QList<TResourceTag> tags = ParseResourceTagEntries(
        Entry(0xFFFFFFFF, "Alloc Memory") + Entry(0, "") + Entry(3, "Screens"), 3, whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(tags, (QList<TResourceTag>{{"Alloc Memory", 0xFFFFFFFF}, {"", 0}, {"Screens", 3}}));
    // The word counts as written: "memory" in lower case is another tag's word.
    TScriptedServer server;
    server.Pages = {{0, Page(2, 2, Entry(8, "memory pool") + Entry(0xFFFFFFFF, "Memory"))}};
    const TModuleTags read = ReadResourceTags(server.Reader());
    // The 8 of the first tag must not show here; with it the sum would be 4294967303.
    EXPECT_EQ(read.MemoryBytes, 0xFFFFFFFFull);
    // A server counting a total beyond belief is read up to the bound, not believed.
    std::uint32_t requests = 0;
    // This server ignores the start and hands out four tags for ever, so neither the total nor an
    // empty page ends the reading, just the reader's own bound.
    const TModuleTags bounded =
        ReadResourceTags([&](std::uint32_t, nwc::ResourceTagPage &Page) -> nwc::Completion {
            ++requests;
            // The parameter hides the helper of the same name; the leading :: reaches the helper.
            Page = ::Page(0xFFFFFFFF, 4, Entry(1, "A").repeated(4));
            return 0;
        });
    // Four tags come with each request, so the bound is met after a quarter as many requests.
    EXPECT_EQ(requests, MaxResourceTags / 4);
    EXPECT_EQ(bounded.Tags.size(), qsizetype(MaxResourceTags));
    EXPECT_FALSE(bounded.Complete);
}

TEST(NlmPageRules, ModuleFileHeaderAndSearchFolders)
{
    // The code size stands at byte 46 and the data size at byte 54. The last byte needed is thus
    // 57, which makes 58 bytes the shortest header accepted.
    QByteArray header(64, '\0');
    nwc::ByteWriter code;
    code.u32(123456);
    header.replace(46, 4, code.data());
    nwc::ByteWriter data;
    data.u32(7890);
    header.replace(54, 4, data.data());
    const std::optional<TModuleFileSizes> sizes = ModuleFileSizes(header);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->Code, 123456u);
    EXPECT_EQ(sizes->Data, 7890u);
    EXPECT_TRUE(ModuleFileSizes(header.left(58)));
    EXPECT_FALSE(ModuleFileSizes(header.left(57)));

    // The closing semicolon leaves an empty last part, which must not become a folder.
    EXPECT_EQ(ModuleSearchFolders(QStringLiteral("\\\\FS1\\SYS\\SYSTEM;\\\\FS1\\SYS\\JAVA\\BIN;")),
              (QStringList{"\\\\FS1\\SYS\\SYSTEM", "\\\\FS1\\SYS\\JAVA\\BIN"}));
    EXPECT_EQ(DefaultModuleFolders(QStringLiteral("FS2")),
              (QStringList{"\\\\FS2\\SYS\\SYSTEM", "\\\\FS2\\SYS\\JAVA\\BIN",
                           "\\\\FS2\\SYS\\JAVA\\NWGFX", "\\\\FS2\\SYS\\SYSTEM\\NMX"}));

    // The first folder that holds a readable file decides, a short one included.
    const QStringList folders{"\\\\FS1\\SYS\\SYSTEM", "\\\\FS1\\APPS\\", "\\\\FS1\\LAST"};
    struct TCase
    {
        const char *Name;
        std::map<QString, QByteArray> Files;
        std::optional<std::uint32_t> Code;
        QStringList Asked;
    };
    // The second folder ends in a backslash, yet its file is asked for with a single one. The
    // short file has 20 of the 58 bytes needed: the search ends there without sizes, and the good
    // file in the last folder is not asked for.
    const TCase cases[] = {
        {"on the second path",
         {{"\\\\FS1\\APPS\\X.NLM", header}},
         123456,
         {"\\\\FS1\\SYS\\SYSTEM\\X.NLM", "\\\\FS1\\APPS\\X.NLM"}},
        {"on no path",
         {},
         std::nullopt,
         {"\\\\FS1\\SYS\\SYSTEM\\X.NLM", "\\\\FS1\\APPS\\X.NLM", "\\\\FS1\\LAST\\X.NLM"}},
        {"too short where found",
         {{"\\\\FS1\\SYS\\SYSTEM\\X.NLM", header.left(20)}, {"\\\\FS1\\LAST\\X.NLM", header}},
         std::nullopt,
         {"\\\\FS1\\SYS\\SYSTEM\\X.NLM"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList asked;
        const std::optional<TModuleFileSizes> found =
            FindModuleFileSizes(folders, QStringLiteral("X.NLM"), [&](const QString &Path) {
                asked << Path;
                const auto file = c.Files.find(Path);
                return file == c.Files.end() ? std::nullopt
                                             : std::optional<QByteArray>(file->second);
            });
        EXPECT_EQ(asked, c.Asked);
        // Both sides are optionals, so "no sizes found" is compared as a result of its own and
        // cannot pass for a size of 0.
        EXPECT_EQ(found ? std::optional<std::uint32_t>(found->Code) : std::nullopt, c.Code);
    }
}

TEST(NlmPageRules, FiguresSlicesAndTexts)
{
    EXPECT_EQ(MemoryFigureText(0, ','), "0");
    EXPECT_EQ(MemoryFigureText(999, ','), "999");
    EXPECT_EQ(MemoryFigureText(1000, '.'), "1.000");
    // Twice the largest 32-bit value: a figure cut to 32 bits would show here.
    EXPECT_EQ(MemoryFigureText(4294967295ull + 4294967295ull, ','), "8,589,934,590");

    // The sizes add up to 204800 bytes: 102400 / 1024 gives 100 KB and 102400 / 204800 gives 50 %,
    // which leaves 25 % for each of the others.
    const QList<TMemorySlice> all = MemorySlices({102400, 51200, 51200}, ',');
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].ValueText, "100 KB");
    EXPECT_EQ(all[0].PercentText, "50 %");
    EXPECT_EQ(all[1].Kind, TMemorySliceKind::Data);
    EXPECT_EQ(all[2].PercentText, "25 %");
    EXPECT_EQ(MemorySlices({2048000, 0, 0}, ',')[0].ValueText, "2,000 KB");
    // No data: the pie has no data slice; the code slice stands even at 0.
    const QList<TMemorySlice> noData = MemorySlices({0, 0, 4096}, ',');
    // With the data slice left out the dynamic one moves up to index 1, so a slice must be told by
    // its kind and not by its place.
    ASSERT_EQ(noData.size(), 2);
    EXPECT_EQ(noData[0].Kind, TMemorySliceKind::Code);
    EXPECT_EQ(noData[0].PercentText, "0 %");
    EXPECT_EQ(noData[1].Kind, TMemorySliceKind::Dynamic);

    EXPECT_EQ(NlmLoadingHeader(), "         Loading...");
    EXPECT_EQ(NlmCountHeader(42), "         42 Loaded NLM modules");
    // A count of 0 reads as missing information, not as an empty list.
    EXPECT_EQ(NlmCountHeader(0), "         Loaded Modules - Information not available");
    EXPECT_EQ(UnloadQuestion("X.NLM"), "Do you want to unload module: X.NLM?");
    EXPECT_EQ(ReloadQuestion("X.NLM"), "Do you want to reload module: X.NLM?");
    EXPECT_EQ(UnableToUnloadText("X.NLM"), "Unable to unload module\rX.NLM");
    EXPECT_EQ(UnableToLoadText("X.NLM"), "Unable to load module\rX.NLM");
    EXPECT_EQ(ServerUnableToLoadText("FS1", "X -P"), "FS1: Unable to load module\rX -P");
    EXPECT_EQ(ServerUnableToExecuteText("FS1", "KORD_TMP.NCF"),
              "FS1: Unable to execute file\rKORD_TMP.NCF");
}

TEST(NlmPageRules, LoadLines)
{
    EXPECT_EQ(ModuleBrowseFolder("FS1"), "\\\\FS1\\SYS\\SYSTEM");
    EXPECT_EQ(UncServerName("\\\\FS1\\SYS\\SYSTEM"), "FS1");
    EXPECT_EQ(UncServerName("\\\\FS2"), "FS2");
    EXPECT_EQ(UncServerName("SYS:SYSTEM"), "");
    // The result is ready to have a module name put straight behind it, so a backslash is added
    // unless the path ends at the volume's colon or is empty.
    EXPECT_EQ(VolumeLoadPath("DATA:MODULES\\NEW"), "DATA:MODULES\\NEW\\");
    EXPECT_EQ(VolumeLoadPath("DATA:"), "DATA:");
    EXPECT_EQ(VolumeLoadPath(""), "");
    EXPECT_EQ(ModuleLoadLine("", "MONITOR", "-P"), "MONITOR -P");
    // Without parameters no blank may trail the name.
    EXPECT_EQ(ModuleLoadLine("", "MONITOR", ""), "MONITOR");
    EXPECT_EQ(ModuleLoadLine("DATA:NEW\\", "X.NLM", "A B"), "DATA:NEW\\X.NLM A B");
}

} // namespace
