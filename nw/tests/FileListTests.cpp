// The file list cache without threads: its order, the entry conversions and the icon table.
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/uFileList.h"
#include "platform/CodePage.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace nw;

namespace {

// One row of a test table. The size and dates go into the cache entry as raw 32-bit values, so a
// row can hold 0x80000000 to reach the negative range.
struct Entry
{
    const char *name;
    bool dir;
    std::uint32_t size, modified, created;
    const char *type;
};

// Each entry is allocated here and handed to Add as a raw pointer; nothing in the tests deletes it
// afterwards. Rows are added in the order written, which is the order that ties and unknown sort
// keys are checked against.
void Fill(TFileCache &cache, std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries) {
        auto *obj = new TFileObject;
        obj->Name = e.name;
        obj->IsDirectory = e.dir;
        obj->Size = e.size;
        obj->Modified = e.modified;
        obj->Created = e.created;
        obj->TypeName = QString::fromLatin1(e.type);
        cache.Add(obj);
    }
}

// Takes the cache's lock for the whole walk, so count and entries belong to one state, and returns
// copies of the names that stay valid once the lock is gone.
QByteArrayList Names(TFileCache &cache)
{
    TFileCacheLock lock(cache);
    QByteArrayList names;
    for (int i = 0; i < cache.Count(); ++i)
        names.append(cache.Items(i)->Name);
    return names;
}

TEST(FileCache, SortsDirectoriesFirstByKeyAndDirection)
{
    // The sizes and dates are signed: 0x80000000 comes before everything.
    const auto fill = [](TFileCache &cache) {
        Fill(cache, {{"c.dat", false, 5, 9, 7, "DAT"},
                     {"b.txt", false, 10, 3, 7, "TXT"},
                     {"beta", true, 0, 5, 1, "Folder"},
                     {"z.big", false, 0x80000000, 1, 7, "BIG"},
                     {"a.TXT", false, 10, 3, 7, "txt"},
                     {"Alpha", true, 0, 5, 2, "Folder"}});
    };
    // Descending turns round the directory rule too. For key 3 the signed sizes are z.big
    // -2147483648, c.dat 5, a.TXT and b.txt 10. Going up, the directories lead and z.big follows;
    // going down, the files come first, from 10 to z.big, and the directories end the list. Alpha
    // and beta both have size 0 and stay in name order both times. Keys 0 and 6 are no sort keys:
    // the list keeps the order of Fill, directories included.
    const struct
    {
        std::uint8_t key;
        bool ascending;
        QByteArrayList expected;
    } cases[] = {
        {2, true, {"Alpha", "beta", "a.TXT", "b.txt", "c.dat", "z.big"}},
        {2, false, {"z.big", "c.dat", "b.txt", "a.TXT", "beta", "Alpha"}},
        // Ties of size, date and type go by name ascending, whatever the direction.
        {3, true, {"Alpha", "beta", "z.big", "c.dat", "a.TXT", "b.txt"}},
        {3, false, {"a.TXT", "b.txt", "c.dat", "z.big", "Alpha", "beta"}},
        {4, true, {"Alpha", "beta", "z.big", "a.TXT", "b.txt", "c.dat"}},
        {4, false, {"c.dat", "a.TXT", "b.txt", "z.big", "Alpha", "beta"}},
        // Creation ties keep their order.
        {5, true, {"beta", "Alpha", "c.dat", "b.txt", "z.big", "a.TXT"}},
        {5, false, {"c.dat", "b.txt", "z.big", "a.TXT", "Alpha", "beta"}},
        {8, true, {"Alpha", "beta", "z.big", "c.dat", "a.TXT", "b.txt"}},
        {8, false, {"a.TXT", "b.txt", "c.dat", "z.big", "Alpha", "beta"}},
        {0, true, {"c.dat", "b.txt", "beta", "z.big", "a.TXT", "Alpha"}},
        {6, false, {"c.dat", "b.txt", "beta", "z.big", "a.TXT", "Alpha"}},
    };
    for (const auto &c : cases) {
        // A fresh cache for each case: sorting the same one again would start ties from the order
        // the previous case left.
        TFileCache cache;
        fill(cache);
        cache.SortBy(c.key, c.ascending);
        EXPECT_EQ(Names(cache), c.expected) << int(c.key) << (c.ascending ? " up" : " down");
    }
}

// The order entry by entry, as a user reads the list: directories first, then the key, names
// without regard to ASCII case; descending turns it round, and ties of size, date and type go
// by name ascending. Entries equal in all of it keep their order.
int ReferenceCompare(const TFileObject &a, const TFileObject &b, std::uint8_t key, bool ascending)
{
    // Gives exactly -1, 0 or 1, so the result can be negated for descending. It compares rather
    // than subtracts, because the difference of two 32-bit values such as 0x7FFFFFFF and -2 does
    // not fit in an int.
    const auto cmp = [](auto x, auto y) { return x == y ? 0 : (x < y ? -1 : 1); };
    // Only a to z are folded, and to upper case, which matters for the characters between the two
    // alphabets: '_' (0x5F) sorts after 'A' (0x41) but would sort before 'a' (0x61). Bytes above
    // ASCII stay as they are, so two accented letters that differ in case count as different.
    const auto upper = [](QByteArray name) {
        for (char &c : name)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return name;
    };
    const auto names = [&] { return cmp(upper(a.Name), upper(b.Name)); };
    int r = 0;
    if (a.IsDirectory != b.IsDirectory)
        r = a.IsDirectory ? -1 : 1;
    else if (key == 2)
        r = names();
    else if (key == 3)
        r = cmp(std::int32_t(a.Size), std::int32_t(b.Size));
    else if (key == 4)
        r = cmp(std::int32_t(a.Modified), std::int32_t(b.Modified));
    else if (key == 5)
        r = cmp(std::int32_t(a.Created), std::int32_t(b.Created));
    else if (key == 8)
        r = cmp(QString::compare(a.TypeName, b.TypeName, Qt::CaseInsensitive), 0);
    // Turns the directory rule round along with the key.
    if (!ascending)
        r = -r;
    // Comes after the negation, so tied names stay ascending in both directions. Key 5 is left
    // out: entries with equal creation dates return 0 and keep the order they were added in.
    if (r == 0 && (key == 3 || key == 4 || key == 8))
        r = names();
    return r;
}

TEST(FileCache, SortsManyEntriesAsTheEntryByEntryOrder)
{
    // Names that share long beginnings, differ in case or length alone, or hold bytes above
    // ASCII; few sizes, dates and types, so that ties are common.
    std::mt19937 random(7);
    // The fixed seed and a plain modulo give the same entries with every standard library, so a
    // failing row can be reproduced; the results of std::uniform_int_distribution may differ
    // between libraries. n must not be 0.
    const auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
    const QByteArray letters = "aAbB.~_\xE9\x8E";
    // Without regard to case these are five types, not seven: txt and Dat, Folder, the accented
    // word and the empty one. The accented pair needs folding beyond ASCII, unlike the names.
    const char *types[] = {"txt", "TXT", "Dat", "Folder", "\u00e9t\u00e9", "\u00c9T\u00c9", ""};
    std::vector<std::unique_ptr<TFileObject>> made;
    for (int i = 0; i < 3000; ++i) {
        auto obj = std::make_unique<TFileObject>();
        // About a third of the names start with 0 to 19 characters of the common beginning; up to
        // 21 random letters follow. Names can therefore be empty, equal, or the beginning of one
        // another.
        obj->Name = QByteArray(pick(3) == 0 ? "LONGCOMMONBEGINNING" : "").left(pick(20));
        for (int n = pick(22); n > 0; --n)
            obj->Name.append(letters[pick(int(letters.size()))]);
        obj->IsDirectory = pick(5) == 0;
        // The four products wrap to 0, 0x7FFFFFFF, 0xFFFFFFFE and 0x7FFFFFFD. Read as signed,
        // 0xFFFFFFFE is -2 and comes first, and the distance from it to 0x7FFFFFFF overflows an
        // int.
        obj->Size = std::uint32_t(pick(4)) * 0x7FFFFFFFu;
        // Steps of 0x20000000 from 0 to 0xA0000000; the last two, 0x80000000 and 0xA0000000, are
        // negative when read as signed.
        obj->Modified = std::uint32_t(pick(6)) << 29;
        obj->Created = std::uint32_t(pick(3));
        obj->TypeName = QString::fromUtf8(types[pick(7)]);
        made.push_back(std::move(obj));
    }
    // Only real sort keys are used. For others ReferenceCompare would still put directories first,
    // while SortBy leaves the list as it is.
    for (const std::uint8_t key : {2, 3, 4, 5, 8})
        for (const bool ascending : {true, false}) {
            TFileCache cache;
            std::vector<const TFileObject *> expected;
            for (const auto &obj : made) {
                // The cache gets copies, while the expected order points at the originals in made.
                // Every round thus starts from the same unsorted order.
                auto *copy = new TFileObject(*obj);
                cache.Add(copy);
                expected.push_back(obj.get());
            }
            // The sort has to be stable, since entries that compare equal are expected in the
            // order they were added.
            std::stable_sort(expected.begin(), expected.end(), [&](auto *a, auto *b) {
                return ReferenceCompare(*a, *b, key, ascending) < 0;
            });
            cache.SortBy(key, ascending);
            // Declared after the cache, so the lock is released before the cache is destroyed,
            // also when an assertion leaves the test early.
            TFileCacheLock lock(cache);
            ASSERT_EQ(cache.Count(), int(expected.size()));
            for (int i = 0; i < cache.Count(); ++i) {
                const TFileObject &got = *cache.Items(i);
                // Compares values, because the cache holds copies and the pointers differ.
                ASSERT_TRUE(got.Name == expected[std::size_t(i)]->Name &&
                            got.Size == expected[std::size_t(i)]->Size &&
                            got.TypeName == expected[std::size_t(i)]->TypeName &&
                            got.Modified == expected[std::size_t(i)]->Modified &&
                            got.Created == expected[std::size_t(i)]->Created)
                    << "key " << int(key) << (ascending ? " up" : " down") << ", row " << i;
            }
        }
}

TEST(FileCache, DeleteEntryAndClearFreeEntries)
{
    TFileCache cache;
    Fill(cache, {{"one", false, 0, 0, 0, ""}, {"two", false, 0, 0, 0, ""}});
    cache.DeleteEntry(0);
    EXPECT_EQ(Names(cache), QByteArrayList{"two"});
    cache.Clear();
    EXPECT_TRUE(Names(cache).isEmpty());
}

TEST(FileList, ExtractExtNoDot)
{
    // The extension is what follows the last dot, even when the name begins with that dot; without
    // a dot, or with nothing after it, it is empty. The byte and text overloads must agree.
    const std::pair<const char *, const char *> cases[] = {
        {"README", ""}, {".PROFILE", "PROFILE"}, {"A.B.TXT", "TXT"}, {"X.", ""}, {"", ""}};
    for (const auto &[name, ext] : cases) {
        EXPECT_EQ(ExtractExtNoDot(QByteArray(name)), QByteArray(ext)) << name;
        EXPECT_EQ(ExtractExtNoDot(QString::fromLatin1(name)), QString::fromLatin1(ext)) << name;
    }
}

// A shell that answers icons by the file's extension, or by the whole name for the icons
// beside the program, and counts what it was asked.
struct FakeShell
{
    // Keys are upper case with the dot, as Lookup builds them. .DOC has the same icon as .NLM on
    // purpose of the table tests: 2 is the default icon there, so a lookup of .DOC yields nothing
    // worth keeping. .NONE is absent and answers -1.
    std::map<QString, int> byExt = {{".BAT", 3},  {".NLM", 2},  {".TXT", 10}, {".DOC", 2},
                                    {".EXE", 20}, {".LNK", 21}, {".ICO", 22}};
    std::map<QString, int> byName;
    // Mixed case, an entry without a dot and the extensions of programs and icons, to show what
    // the table normalizes and leaves out.
    QStringList extensions = {".txt", ".DOC", ".EXE", ".ico", ".NONE", "noDot"};
    QStringList asked;

    // The functions hold a pointer to this shell, so it must outlive the installed lookup; later
    // changes to its maps are seen by later calls.
    TShellIcons Lookup()
    {
        return {[this](const QString &path) {
                    asked.append(path);
                    // Cuts at either separator, since both local paths and server paths arrive
                    // here: \\FS1\SYS\X.TXT gives X.TXT.
                    const QString name = path.section('/', -1).section('\\', -1).toUpper();
                    if (byName.count(name))
                        return byName.at(name);
                    const QString ext = name.mid(name.lastIndexOf('.'));
                    return byExt.count(ext) ? byExt.at(ext) : -1;
                },
                [](QString &typeName) {
                    typeName = QStringLiteral("File Folder");
                    return 7;
                },
                [this] { return extensions; }};
    }
};

class IconTableTest : public ::testing::Test
{
protected:
    FakeShell shell;
    QTemporaryDir programDir;
    // Empty until Install, so a test can first prepare the shell and the icon files. Declared
    // after the shell, it is destroyed before it.
    std::optional<ScopedSet> lookup;
    ScopedSet exeIcons{SetShowExeFileIcons, false};

    // The program directory points at the temporary one only while the lookup is being set. Icon
    // files and shell answers for the table must therefore exist before this is called.
    void Install()
    {
        ASSERT_TRUE(programDir.isValid());
        const QByteArray before = qgetenv("NODEWARDEN_PROGRAM_DIR");
        qputenv("NODEWARDEN_PROGRAM_DIR", programDir.path().toLocal8Bit());
        lookup.emplace(SetShellIconLookup, shell.Lookup());
        // qgetenv gives an empty result for an unset variable and for an empty one; both end up
        // unset.
        if (before.isEmpty())
            qunsetenv("NODEWARDEN_PROGRAM_DIR");
        else
            qputenv("NODEWARDEN_PROGRAM_DIR", before);
    }
    // An empty file is enough, as the fake shell answers by name and never opens it.
    void IconFile(const QString &name)
    {
        QFile file(programDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(IconTableTest, IsBuiltFromTheShellAndTheIconsBesideTheProgram)
{
    // These numbers differ from those by extension, so each result shows its source: 41 is the
    // icon file's answer, 20 would be the one for .EXE.
    shell.byName = {{"NLM.ICO", 40}, {"EXE.ICO", 41}, {"TXT.ICO", 42}};
    IconFile("NLM.ICO");
    IconFile("exe.ico");
    IconFile("TXT.ICO");
    Install();
    EXPECT_EQ(FolderIcon(), 7);
    EXPECT_EQ(FolderTypeName(), "File Folder");
    // The agent's module file has no registered type and wins over the batch file.
    EXPECT_EQ(DefaultIcon(), 2);
    EXPECT_EQ(ExeIcon(), 41);
    // Registered extensions keep -1 until looked up; the programs' and icons' own are never
    // in the table.
    const QMap<QString, int> expected = {{".DOC", -1}, {".NLM", 40}, {".NONE", -1}, {".TXT", -1}};
    // .txt is stored in upper case and noDot is skipped. .NLM is present with 40 although it is
    // not a registered extension, and .TXT stays at -1 although TXT.ICO would answer 42.
    EXPECT_EQ(ExtensionIcons(), expected);
}

TEST_F(IconTableTest, GetIconIndexFollowsTheRulesAndQuickNeverAsks)
{
    shell.byName = {{"EXE.ICO", 41}};
    IconFile("EXE.ICO");
    Install();
    const int defaultIcon = DefaultIcon();
    ASSERT_EQ(defaultIcon, 2);
    // The rows share one icon table and depend on their order: X.TXT is looked up and stores 10,
    // so Y.TXT is answered without asking. X.DOC gets 2, the default, and X.NONE gets -1; both
    // extensions leave the table, and the Y files after them fall to the default unasked.
    const struct
    {
        const char *file;
        bool quick;
        bool exeIcons;
        int expected;
        bool asks;
    } cases[] = {
        {"X.EXE", false, false, 41, false}, // the programs' icon
        {"X.LNK", true, true, 41, false},
        {"X.EXE", false, true, 20, true}, // the file's own icon
        {"X.ICO", true, false, defaultIcon, false},
        {"X.ICO", false, false, 22, true},
        {"X.ZZZ", false, false, defaultIcon, false}, // not registered
        {"X.TXT", true, false, defaultIcon, false},  // not looked up yet
        {"X.TXT", false, false, 10, true},
        {"Y.TXT", false, false, 10, false}, // from the table now
        {"Y.TXT", true, false, 10, false},
        {"X.DOC", false, false, defaultIcon, true}, // the default: dropped from the table
        {"Y.DOC", false, false, defaultIcon, false},
        {"X.NONE", false, false, defaultIcon, true},
        {"Y.NONE", false, false, defaultIcon, false},
    };
    for (const auto &c : cases) {
        ScopedSet exeIconsOn(SetShowExeFileIcons, c.exeIcons);
        // Forgets the questions of Install and of the previous row, so the count below belongs to
        // this row alone.
        shell.asked.clear();
        const QString file = QString::fromLatin1(c.file);
        EXPECT_EQ(GetIconIndex("\\\\FS1\\SYS\\" + file, ExtractExtNoDot(file), c.quick), c.expected)
            << c.file << (c.quick ? " quick" : "");
        EXPECT_EQ(shell.asked.size(), c.asks ? 1 : 0) << c.file << (c.quick ? " quick" : "");
    }
    EXPECT_FALSE(ExtensionIcons().contains(".DOC"));
    EXPECT_FALSE(ExtensionIcons().contains(".NONE"));
    EXPECT_EQ(ExtensionIcons().value(".TXT"), 10);
}

TEST_F(IconTableTest, EntriesConvertBothWays)
{
    // The folder icon and type name checked for the directory at the end come from the fake shell.
    Install();
    nwc::EntryInfo info;
    info.attributes = 0x21;
    info.name = platform::unicodeToOem(QStringLiteral("Über.Käse"));
    info.dataStreamSize = 1234;
    info.creationDate = 0x5A21;
    // This marker packs as a zero time: date 0x5A21 becomes 0x5A210000. The way back gives 0, not
    // the marker, which is why the expected times are zeroed below.
    info.creationTime = NoTimeWord;
    info.modifyDate = 0x5A22;
    info.modifyTime = 0x6000;
    info.archiveDate = 0x5A23;
    info.archiveTime = NoTimeWord;
    info.lastAccessDate = 0x5A24;
    info.creatorId = 99; // not kept

    TFileObject file;
    EntryInfoToFileObject(file, info);
    EXPECT_EQ(file.Name, info.name);
    EXPECT_EQ(file.Attributes, 0x21u);
    EXPECT_EQ(file.Size, 1234u);
    EXPECT_EQ(file.Created, 0x5A210000u);
    EXPECT_EQ(file.Modified, 0x5A226000u);
    EXPECT_EQ(file.Archived, 0x5A230000u);
    EXPECT_EQ(file.LastAccess, 0x5A240000u);
    // A file's icon is still open after the conversion, while a directory gets the folder icon at
    // once.
    EXPECT_EQ(file.ImageIndex, -1);
    EXPECT_EQ(file.TypeName, QStringLiteral("Käse"));

    nwc::EntryInfo back;
    // Filled beforehand to show that the conversion resets a field the file object does not carry.
    back.spaceAllocated = 77;
    FileObjectToEntryInfo(file, back);
    nwc::EntryInfo expected = info;
    expected.creationTime = 0;
    expected.archiveTime = 0;
    expected.creatorId = 0;
    EXPECT_EQ(back.spaceAllocated, 0u);
    EXPECT_EQ(back.name, expected.name);
    EXPECT_EQ(back.attributes, expected.attributes);
    EXPECT_EQ(back.dataStreamSize, expected.dataStreamSize);
    EXPECT_EQ(PackDosDateTime(back.creationDate, back.creationTime), file.Created);
    EXPECT_EQ(PackDosDateTime(back.modifyDate, back.modifyTime), file.Modified);
    EXPECT_EQ(PackDosDateTime(back.archiveDate, back.archiveTime), file.Archived);
    EXPECT_EQ(back.lastAccessDate, expected.lastAccessDate);
    EXPECT_EQ(back.creatorId, 0u);

    TFileObject dir;
    // Set before the conversion, which goes by this flag: the attributes are the same 0x21 that
    // gave a file above. The extension in SUB.DIR then plays no part in the type name.
    dir.IsDirectory = true;
    info.name = "SUB.DIR";
    EntryInfoToFileObject(dir, info);
    EXPECT_EQ(dir.ImageIndex, 7);
    EXPECT_EQ(dir.TypeName, QStringLiteral("File Folder"));
}

} // namespace
