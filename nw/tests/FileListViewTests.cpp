// The file list of a server directory without a widget: its rows, the change of directory while
// a listing runs (driven by a listing thread the test steps), the notifier's changes inside and
// outside a bulk bracket, sorting with the selection kept, the sort-state word, selection by
// mask, incremental search; and the real listing thread on a lab world by both roads.
#include "LibraryWorld.h"
#include "nw/NWFileListView.h"
#include "nw/ncpe.h"
#include "nw/rpDirSearch.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "platform/CodePage.h"

#include <QtCore/QLocale>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace nw;
using namespace std::chrono_literals;

namespace {

// A listing thread the test drives: a pass appends the entries it is allowed, named after its
// directory (SYS:A lists A_1.TXT, A_2.TXT, ...), hands each batch over as the real thread does,
// and ends when it is told to or, with nothing allowed, when it is stopped.
class DrivenListThread : public TFileListThread
{
public:
    explicit DrivenListThread(TFileCache &Cache) : TFileListThread(Cache), FFiles(Cache) {}
    ~DrivenListThread() override
    {
        {
            std::lock_guard lock(FMutex);
            FReleased = true;
        }
        FCond.notify_all();
        Shutdown();
    }

    // The running pass, or the next, appends Count entries and hands them over, even when a
    // stop is asked meanwhile; then it ends when End is set.
    void Allow(int Count, bool End = false)
    {
        {
            std::lock_guard lock(FMutex);
            FSteps.push_back({Count, End});
        }
        FCond.notify_all();
    }
    // While gated, a pass takes no step until it is asked to stop.
    void Gate(bool On)
    {
        {
            std::lock_guard lock(FMutex);
            FGated = On;
        }
        FCond.notify_all();
    }
    QByteArrayList Passes() const
    {
        std::lock_guard lock(FMutex);
        return FPasses;
    }
    // A pass waits for the test.
    bool Waiting() const
    {
        std::lock_guard lock(FMutex);
        return FWaiting;
    }

protected:
    void DoExecute() override
    {
        const QByteArray dir = Directory();
        const QByteArray stem = dir.mid(dir.indexOf(':') + 1);
        {
            std::lock_guard lock(FMutex);
            FPasses.append(dir);
        }
        int made = 0;
        for (;;) {
            std::pair<int, bool> step;
            {
                std::unique_lock lock(FMutex);
                FWaiting = true;
                // A stop does not wake this wait: it looks again every few milliseconds.
                while ((FSteps.empty() || FGated) && !StopRequested() && !FReleased)
                    FCond.wait_for(lock, 2ms);
                FWaiting = false;
                if (FSteps.empty())
                    return;
                step = FSteps.front();
                FSteps.erase(FSteps.begin());
            }
            for (int i = 0; i < step.first; ++i) {
                auto *obj = new TFileObject;
                ++made;
                obj->Name = stem + '_' + QByteArray::number(made) + ".TXT";
                obj->Size = std::uint32_t(made * 1000);
                obj->TypeName = QStringLiteral("TXT");
                TFileCacheLock lock(FFiles);
                FFiles.AddListed(obj);
            }
            Synchronize([this] {
                if (OnUpdate)
                    OnUpdate(*this);
            });
            if (step.second)
                return;
        }
    }

private:
    TFileCache &FFiles;
    mutable std::mutex FMutex; // guards every member below
    std::condition_variable FCond;
    std::vector<std::pair<int, bool>> FSteps;
    QByteArrayList FPasses;
    bool FWaiting = false;
    bool FReleased = false;
    bool FGated = false;
};

TFileObject *Entry(const QByteArray &Name, std::uint32_t Size, bool Directory = false)
{
    auto *obj = new TFileObject;
    obj->Name = Name;
    obj->Size = Size;
    obj->IsDirectory = Directory;
    obj->TypeName = Directory ? QStringLiteral("Folder") : OemToAnsiStr(ExtractExtNoDot(Name));
    return obj;
}

// A view on FS1 whose listing thread the test drives, counting what the hosting page hears.
class FileListViewTest : public LibraryTest
{
protected:
    FileListViewTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        view.OnUpdateList = [this](TFileListThread &) {
            ++updates;
            view.FillItems(true);
        };
        view.OnTerminateScanning = [this] { ++terminated; };
        view.OnChange = [this](int Row) { changes.append(Row); };
        QObject::connect(&view.Rows(), &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int First, int Last) {
                             ++insertions;
                             for (int row = First; row <= Last; ++row)
                                 inserted.append(Name(row));
                         });
        QObject::connect(&view.Rows(), &QAbstractItemModel::modelReset, [this] { ++resets; });
    }

    QString Name(int Row) { return view.Rows().index(Row, FLC_Name).data().toString(); }
    QStringList Shown()
    {
        QStringList names;
        for (int row = 0; row < view.Rows().rowCount(); ++row)
            names.append(Name(row));
        return names;
    }
    // The entries put straight into the view, as a listing that has ended leaves them.
    void Fill(std::initializer_list<TFileObject *> Entries)
    {
        view.SetConnRef(fs1);
        {
            TFileCacheLock lock(view.Files());
            for (TFileObject *obj : Entries)
                view.Files().Add(obj);
        }
        view.FillItems(false);
        changes.clear();
    }
    // The driven thread's waits tell nobody: look again every few milliseconds.
    static void Wait(const std::function<bool()> &Done)
    {
        for (int round = 0; round < 4000 && !Done(); ++round)
            ServeHandOversUntil(Done, 5ms);
        ASSERT_TRUE(Done());
    }
    bool Registered(const QByteArray &Path)
    {
        for (const TNFItem &item : FileNotificator().Items()) {
            if (item.Control == &view)
                return item.Path == Path;
        }
        return Path.isEmpty();
    }

    nwc::ConnRef fs1 = 0;
    DrivenListThread *driven = nullptr;
    TNWFileListView view{nullptr, [this](TFileCache &Cache) {
                             auto thread = std::make_unique<DrivenListThread>(Cache);
                             driven = thread.get();
                             return thread;
                         }};
    int updates = 0;
    int terminated = 0;
    int insertions = 0;
    int resets = 0;
    QStringList inserted;
    QList<int> changes;
};

TEST_F(FileListViewTest, RowsShowTheEntriesAsTheServerGivesThem)
{
    const QByteArray umlaut = platform::unicodeToOem(QStringLiteral("Ärger.txt"));
    TFileObject *file = Entry(umlaut, 1234567);
    file->Modified = PackDosDateTime(0x5A8F, 0x6000);
    file->Created = PackDosDateTime(0x5A8F, NoTimeWord);
    TFileObject *dir = Entry("SUB", 4096, true);
    Fill({file, dir, Entry("EMPTY", 0)});

    const QAbstractItemModel &rows = view.Rows();
    ASSERT_EQ(rows.rowCount(), 3);
    ASSERT_EQ(rows.columnCount(), 5);
    QStringList headers;
    for (int column = 0; column < rows.columnCount(); ++column)
        headers.append(rows.headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers, QStringList({"Name", "Size", "Last modified", "Created", "Type"}));

    const auto text = [&](int row, int column) {
        return rows.index(row, column).data().toString();
    };
    const QString sep = QLocale().groupSeparator();
    EXPECT_EQ(text(0, FLC_Name), QStringLiteral("Ärger.txt"));
    EXPECT_EQ(text(0, FLC_Size), "1" + sep + "234" + sep + "567");
    EXPECT_EQ(text(0, FLC_Modified), DosDateTimeToStr(file->Modified, QString()));
    EXPECT_FALSE(text(0, FLC_Modified).isEmpty());
    EXPECT_EQ(text(0, FLC_Created), DosDateTimeToStr(file->Created, QString()));
    EXPECT_EQ(text(0, FLC_Type), "txt");
    EXPECT_EQ(text(1, FLC_Size), QString()); // a directory shows no size
    EXPECT_EQ(text(1, FLC_Type), "Folder");
    EXPECT_EQ(text(2, FLC_Size), "0");
    EXPECT_EQ(text(2, FLC_Modified), QString());
    EXPECT_EQ(rows.index(0, FLC_Size).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(view.TotalSize(), 1234567.0);
    // A row beyond the entries shows nothing rather than failing.
    EXPECT_FALSE(rows.index(7, 0).isValid());
}

TEST_F(FileListViewTest, GetFileOutsideTheEntriesSaysWhichIndex)
{
    Fill({Entry("A.TXT", 1)});
    EXPECT_EQ(view.GetFile(0)->Name, "A.TXT");
    for (const int index : {-1, 1}) {
        try {
            view.GetFile(index);
            ADD_FAILURE() << index;
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Index out of bounds (%1)").arg(index));
        }
    }
}

// --- The directory while a listing runs -------------------------------------------------------

TEST_F(FileListViewTest, ADirectoryChangedDuringAListingListsOnlyTheLatest)
{
    const QByteArray Stop = "<stop>";
    const struct
    {
        const char *what;
        QByteArrayList during; // set while SYS:A is listed
        QByteArrayList passes; // the directories the thread listed
        QStringList shown;     // at the end
        QByteArray directory;  // at the end
    } cases[] = {
        {"another", {"SYS:B"}, {"SYS:A", "SYS:B"}, {"B_1.TXT", "B_2.TXT"}, "SYS:B"},
        {"twice in one pass",
         {"SYS:B", "SYS:C"},
         {"SYS:A", "SYS:C"},
         {"C_1.TXT", "C_2.TXT"},
         "SYS:C"},
        {"none", {""}, {"SYS:A"}, {}, ""},
        {"another, then a stop", {"SYS:B", Stop}, {"SYS:A"}, {}, "SYS:B"},
        {"a stop",
         {Stop},
         {"SYS:A"},
         {"A_1.TXT", "A_2.TXT", "A_3.TXT", "A_4.TXT", "A_5.TXT"},
         "SYS:A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TNWFileListView list{nullptr, [this](TFileCache &Cache) {
                                 auto thread = std::make_unique<DrivenListThread>(Cache);
                                 driven = thread.get();
                                 return thread;
                             }};
        int ended = 0;
        QStringList shownAfterChange;
        bool changed = false;
        list.OnUpdateList = [&](TFileListThread &) { list.FillItems(true); };
        list.OnTerminateScanning = [&] { ++ended; };
        QObject::connect(&list.Rows(), &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int First, int Last) {
                             for (int row = First; changed && row <= Last; ++row)
                                 shownAfterChange.append(
                                     list.Rows().index(row, 0).data().toString());
                         });
        list.SetDirectory("SYS:A");
        EXPECT_TRUE(list.IsScanning());
        driven->Allow(3);
        Wait([&] { return list.Rows().rowCount() == 3; });

        // The stopped pass hands two more entries over before it looks at the stop: they wait
        // behind the gate until the stop is asked.
        driven->Gate(true);
        driven->Allow(2);
        changed = true;
        for (const QByteArray &step : c.during) {
            if (step == Stop)
                list.StopScan(false);
            else
                list.SetDirectory(step);
        }
        driven->Gate(false);
        Wait([&] { return ended == 1 || (driven->Passes().size() == 2 && driven->Waiting()); });
        if (driven->Passes().size() == 2) {
            EXPECT_EQ(list.Rows().rowCount(), 0);
            driven->Allow(2, true);
            Wait([&] { return ended == 1; });
        }
        EXPECT_EQ(driven->Passes(), c.passes);
        EXPECT_EQ(list.Directory(), c.directory);
        EXPECT_FALSE(list.IsScanning());
        EXPECT_FALSE(list.ChangePending());
        QStringList shown;
        for (int row = 0; row < list.Rows().rowCount(); ++row)
            shown.append(list.Rows().index(row, 0).data().toString());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(list.GetItemCount(), c.shown.size());
        for (const QString &name : shownAfterChange)
            EXPECT_TRUE(c.shown.contains(name)) << name.toStdString();
        if (c.directory.isEmpty()) {
            EXPECT_TRUE(list.UNCDirectory().isEmpty());
        }
        bool registered = false;
        for (const TNFItem &item : FileNotificator().Items()) {
            if (item.Control == &list) {
                registered = true;
                EXPECT_EQ(item.Path, c.directory);
            }
        }
        EXPECT_EQ(registered, !c.directory.isEmpty());
        EXPECT_EQ(list.TotalSize(), c.directory == "SYS:A" ? 15000.0
                                    : c.shown.isEmpty()    ? 0
                                                           : 3000);
    }
}

TEST_F(FileListViewTest, RowsComeInBatchesAndTheTotalWaitsForTheEnd)
{
    view.SetDirectory("SYS:A");
    driven->Allow(50);
    Wait([&] { return updates == 1; });
    EXPECT_EQ(view.Rows().rowCount(), 50);
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(view.TotalSize(), 0.0);
    // A sort while the listing runs does nothing.
    view.SortItems(FLC_Size, false);
    EXPECT_EQ(view.SortKey(), 0);
    EXPECT_EQ(Name(0), "A_1.TXT");
    driven->Allow(30, true);
    Wait([&] { return terminated == 1; });
    EXPECT_EQ(view.Rows().rowCount(), 80);
    EXPECT_EQ(insertions, 2);
    EXPECT_EQ(view.TotalSize(), 1000.0 * 80 * 81 / 2);

    // A new directory empties the rows in one step.
    const int before = resets;
    view.SetDirectory("SYS:B");
    EXPECT_EQ(resets, before + 1);
    EXPECT_EQ(view.Rows().rowCount(), 0);
    driven->Allow(1, true);
    Wait([&] { return terminated == 2; });
    EXPECT_EQ(Shown(), QStringList{"B_1.TXT"});
}

// A large list that goes is freed a slice at a time between events: the next directory's rows
// come meanwhile, a second large list joins what waits, and what is left when the view goes goes
// with it (the sanitizers' build finds an entry leaked or freed twice).
TEST_F(FileListViewTest, ALargeListThatGoesIsFreedBetweenEvents)
{
    view.SetDirectory("SYS:A");
    driven->Allow(25000, true);
    Wait([&] { return terminated == 1; });
    ASSERT_EQ(view.Rows().rowCount(), 25000);
    view.SetDirectory("SYS:B");
    EXPECT_EQ(view.Rows().rowCount(), 0);
    driven->Allow(25000, true);
    Wait([&] { return terminated == 2; });
    EXPECT_EQ(view.Rows().rowCount(), 25000);
    EXPECT_EQ(Name(0), "B_1.TXT");
    view.SetDirectory("SYS:C");
    driven->Allow(2, true);
    Wait([&] { return terminated == 3; });
    EXPECT_EQ(Shown(), QStringList({"C_1.TXT", "C_2.TXT"}));
}

// --- Changes from the notifier ----------------------------------------------------------------

TEST_F(FileListViewTest, ChangesPatchTheEntriesInsideAndOutsideABulkUpdate)
{
    world.file("FS1", "SYS:DIR\\NEW.TXT", "12345").file("FS1", "SYS:DIR\\ALPHA.TXT", "1234567");
    nwc::EntryInfo smaller;
    smaller.name = "ALPHA.TXT";
    smaller.dataStreamSize = 50;
    const char *renamed = "ALPHA.PAS";
    // A created entry as a worker read it: taken as it stands, the server not asked again.
    nwc::EntryInfo late;
    late.name = "LATE.TXT";
    late.dataStreamSize = 40;
    const struct
    {
        std::uint8_t action;
        const char *file;
        const void *info;
        QStringList names; // the entries afterwards
        double total;      // bytes of the files afterwards
        int changedRow;    // the row OnChange names outside a bracket
    } cases[] = {
        {FN_Created, "NEW.TXT", nullptr, {"ALPHA.TXT", "BETA.DOC", "SUB", "NEW.TXT"}, 305, -1},
        {FN_Created, "alpha.txt", nullptr, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 207, -1},
        {FN_Created, "GONE.TXT", nullptr, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 300, -1},
        {FN_Created, "LATE.TXT", &late, {"ALPHA.TXT", "BETA.DOC", "SUB", "LATE.TXT"}, 340, -1},
        {FN_Deleted, "BETA.DOC", nullptr, {"ALPHA.TXT", "SUB"}, 100, -1},
        {FN_Deleted, "GONE.TXT", nullptr, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 300, -1},
        {FN_InfoChanged, "ALPHA.TXT", &smaller, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 250, -1},
        {FN_InfoChanged, "ALPHA.TXT", nullptr, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 300, -1},
        {FN_DirRemoved, "SUB", nullptr, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 300, -1},
        {FN_Renamed, "ALPHA.TXT", renamed, {"ALPHA.PAS", "BETA.DOC", "SUB"}, 300, 0},
        {FN_Renamed, "GONE.TXT", renamed, {"ALPHA.TXT", "BETA.DOC", "SUB"}, 300, -1},
    };
    for (const auto &c : cases) {
        for (const bool bulk : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.action) << ' ' << c.file << ' ' << bulk);
            view.SetDirectory("");
            Fill({Entry("ALPHA.TXT", 100), Entry("BETA.DOC", 200), Entry("SUB", 0, true)});
            terminated = 0;
            view.SetSelected(1, true);
            changes.clear();
            if (bulk)
                view.BeginUpdate();
            view.FileChanged(c.action, QByteArray("SYS:DIR\\") + c.file, c.info);
            if (bulk) {
                // Nothing is told before the bracket ends; a removed row is gone at once.
                EXPECT_TRUE(changes.isEmpty());
                EXPECT_LE(view.Rows().rowCount(), 3);
                view.EndUpdate();
                EXPECT_EQ(changes, QList<int>{-1});
                EXPECT_EQ(terminated, 1);
            } else {
                EXPECT_EQ(changes, QList<int>{c.changedRow});
                EXPECT_EQ(terminated, 0);
            }
            QStringList names;
            for (int i = 0; i < view.GetItemCount(); ++i)
                names.append(view.GetItemCaption(i));
            EXPECT_EQ(names, c.names);
            EXPECT_EQ(view.Rows().rowCount(), c.names.size());
            EXPECT_EQ(view.TotalSize(), c.total);
            // The selected entry keeps its selection wherever its row went.
            const int beta = int(c.names.indexOf("BETA.DOC"));
            for (int row = 0; row < view.Rows().rowCount(); ++row)
                EXPECT_EQ(view.IsSelected(row), row == beta) << row;
            if (c.action == FN_Renamed && c.changedRow >= 0) {
                EXPECT_EQ(view.GetFile(0)->TypeName, "PAS");
            }
        }
    }
}

TEST_F(FileListViewTest, ABulkUpdateReSortsOnceAtTheOutermostEnd)
{
    world.file("FS1", "SYS:DIR\\AAA.TXT", "1");
    Fill({Entry("C.TXT", 3), Entry("B.TXT", 2)});
    view.SortItems(FLC_Name, true);
    EXPECT_EQ(Shown(), QStringList({"B.TXT", "C.TXT"}));
    view.SetSelected(1, true);
    changes.clear();
    view.BeginUpdate();
    view.BeginUpdate();
    view.FileChanged(FN_Created, "SYS:DIR\\AAA.TXT", nullptr);
    view.EndUpdate();
    EXPECT_EQ(view.Rows().rowCount(), 2);
    EXPECT_EQ(terminated, 0);
    view.EndUpdate();
    EXPECT_EQ(Shown(), QStringList({"AAA.TXT", "B.TXT", "C.TXT"}));
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(view.IsSelected(2));
    EXPECT_FALSE(view.IsSelected(0));
    EXPECT_EQ(view.TotalSize(), 6.0);
}

// Each change notice finds its entry by name, wherever sorts, additions and removals have put
// it: every name of the list, in either case, is found on the row that shows it, and a size
// change reaches that row.
TEST_F(FileListViewTest, AChangeFindsItsRowAfterSortsAdditionsAndRemovals)
{
    // Names out of order, sizes unlike their order, a folder among the files.
    const auto fill = [this](int Count) {
        view.SetDirectory("");
        view.SetConnRef(fs1);
        {
            TFileCacheLock lock(view.Files());
            for (int i = 0; i < Count; ++i) {
                const int mixed = (i * 7919) % Count;
                view.Files().Add(Entry("N" + QByteArray::number(mixed).rightJustified(5, '0') +
                                           (i % 3 ? ".TXT" : ".DOC"),
                                       std::uint32_t((i * 31) % 97 + 1), i % 10 == 0));
            }
        }
        view.FillItems(false);
    };
    const auto remove = [this](int From, int Count) {
        for (int i = 0; i < Count; ++i)
            view.FileChanged(FN_Deleted, "SYS:DIR\\" + view.GetFile(From)->Name, nullptr);
    };
    const auto add = [this](const QByteArray &Name, std::uint32_t Size) {
        {
            TFileCacheLock lock(view.Files());
            view.Files().Add(Entry(Name, Size));
        }
        view.FillItems(true);
    };
    const struct
    {
        const char *what;
        int entries;
        std::function<void()> steps;
    } cases[] = {
        {"as listed", 50, [] {}},
        {"sorted by name", 50, [&] { view.SortItems(FLC_Name, true); }},
        {"sorted by size, descending", 50, [&] { view.SortItems(FLC_Size, false); }},
        {"sorted by type, then by name", 50,
         [&] {
             view.SortItems(FLC_Type, true);
             view.SortItems(FLC_Name, false);
         }},
        {"entries added, then sorted", 50,
         [&] {
             add("A0.TXT", 5);
             add("ZZ.TXT", 6);
             view.SortItems(FLC_Name, true);
             add("M.TXT", 7);
         }},
        {"rows removed before and after", 50,
         [&] {
             remove(0, 3);
             remove(20, 2);
             remove(view.GetItemCount() - 1, 1);
         }},
        {"removed, then sorted, then removed", 50,
         [&] {
             remove(5, 4);
             view.SortItems(FLC_Size, true);
             remove(0, 2);
         }},
        {"more rows removed than are counted again at once", 1600,
         [&] {
             view.SortItems(FLC_Name, true);
             remove(0, 1100);
             remove(100, 150);
         }},
        {"renamed, added and removed inside a bulk bracket", 50,
         [&] {
             view.SortItems(FLC_Name, true);
             view.BeginUpdate();
             view.FileChanged(FN_Renamed, "SYS:DIR\\" + view.GetFile(3)->Name, "AAA.TXT");
             remove(10, 5);
             add("B.TXT", 3);
             view.EndUpdate();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fill(c.entries);
        c.steps();
        ASSERT_EQ(view.Rows().rowCount(), view.GetItemCount());
        for (int row = 0; row < view.GetItemCount(); ++row) {
            const QByteArray name = view.GetFile(row)->Name;
            ASSERT_EQ(view.IndexOfName(name), row) << name.constData();
            ASSERT_EQ(view.IndexOfName(name.toLower()), row) << name.constData();
        }
        EXPECT_EQ(view.IndexOfName("NOT-THERE.TXT"), -1);
        // A change reaches the row that shows the entry, and nothing else.
        const int target = view.GetItemCount() / 2;
        const QStringList before = Shown();
        nwc::EntryInfo info;
        info.name = view.GetFile(target)->Name;
        info.dataStreamSize = 123456;
        view.FileChanged(FN_InfoChanged, "SYS:DIR\\" + info.name.toLower(), &info);
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(view.GetFile(target)->Size, 123456u);
        EXPECT_EQ(view.Rows().index(target, FLC_Size).data().toString(), FileSizeText(123456));
    }
}

// Rows removed inside a bulk bracket go together at its end, in one reorder and no reset: the
// rows left keep their entries' selection, the focused row stays on its entry, and an entry
// deleted and made again inside the bracket is listed once, as made.
TEST_F(FileListViewTest, RowsRemovedInsideABracketGoTogetherAtItsEnd)
{
    world.file("FS1", "SYS:DIR\\B.TXT", "1234567");
    Fill({Entry("A.TXT", 1), Entry("B.TXT", 2), Entry("C.TXT", 3), Entry("D.TXT", 4),
          Entry("E.TXT", 5), Entry("F.TXT", 6)});
    int reorders = 0;
    QObject::connect(&view.Rows(), &QAbstractItemModel::layoutChanged, [&] { ++reorders; });
    view.SetSelected(2, true); // C.TXT
    view.SetSelected(5, true); // F.TXT
    view.Selection().setCurrentIndex(view.Rows().index(4, 0), QItemSelectionModel::NoUpdate);
    resets = 0;
    view.BeginUpdate();
    for (const char *name : {"A.TXT", "B.TXT", "D.TXT"})
        view.FileChanged(FN_Deleted, QByteArray("SYS:DIR\\") + name, nullptr);
    view.FileChanged(FN_Created, "SYS:DIR\\B.TXT", nullptr);
    EXPECT_EQ(view.IndexOfName("A.TXT"), -1);
    EXPECT_EQ(view.IndexOfName("E.TXT"), 4);
    view.EndUpdate();
    EXPECT_EQ(Shown(), QStringList({"C.TXT", "E.TXT", "F.TXT", "B.TXT"}));
    EXPECT_EQ(view.GetItemCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view.IsSelected(row), row == 0 || row == 2) << row;
    EXPECT_EQ(view.GetFocusedIndex(), 1);
    EXPECT_EQ(view.IndexOfName("F.TXT"), 2);
    EXPECT_EQ(view.TotalSize(), 3.0 + 5 + 6 + 7);
    EXPECT_EQ(reorders, 1);
    EXPECT_EQ(resets, 0);
}

// A name spelled exactly as the list has it is preferred to one that differs in case alone, and
// letters above 127 match in either case by the code page.
// A worker's changes reach the view through the notifier; those that come together are taken
// as one bulk change, in the order they were made.
TEST_F(FileListViewTest, AWorkersChangesThatComeTogetherAreOneBulkChangeInTheirOrder)
{
    struct TChange
    {
        std::uint8_t action;
        const char *file;
        const char *renamed; // FN_Renamed's new name
        int size;            // FN_Created's and FN_InfoChanged's size
    };
    // Reports the changes of SYS:D from a worker and hands them to the main thread.
    const auto report = [](std::vector<TChange> Changes) {
        std::thread worker([&] {
            for (const TChange &c : Changes) {
                nwc::EntryInfo info;
                info.name = c.action == FN_InfoChanged && c.renamed ? c.renamed : c.file;
                info.dataStreamSize = std::uint32_t(c.size);
                const void *what = c.action == FN_Renamed   ? static_cast<const void *>(c.renamed)
                                   : c.action == FN_Deleted ? nullptr
                                                            : &info;
                FileNotificator().FileChanged(c.action, QByteArray("SYS:D\\") + c.file, what);
            }
        });
        worker.join();
        FileNotificator().DeliverQueued();
    };
    const struct
    {
        std::vector<TChange> changes;
        QStringList names; // the rows afterwards, by name descending
        double total;
        QString selected; // D_2.TXT was selected; where that entry is now
    } cases[] = {
        {{{FN_Created, "N.TXT", nullptr, 5},
          {FN_Renamed, "N.TXT", "M.TXT", 0},
          {FN_Deleted, "D_1.TXT", nullptr, 0}},
         {"M.TXT", "D_3.TXT", "D_2.TXT"},
         5005,
         "D_2.TXT"},
        {{{FN_Deleted, "D_2.TXT", nullptr, 0}, {FN_Created, "D_2.TXT", nullptr, 7}},
         {"D_3.TXT", "D_2.TXT", "D_1.TXT"},
         4007,
         ""},
        {{{FN_Created, "X.TXT", nullptr, 9}, {FN_Deleted, "X.TXT", nullptr, 0}},
         {"D_3.TXT", "D_2.TXT", "D_1.TXT"},
         6000,
         "D_2.TXT"},
        {{{FN_Renamed, "D_3.TXT", "E.TXT", 0}, {FN_InfoChanged, "E.TXT", nullptr, 5}},
         {"E.TXT", "D_2.TXT", "D_1.TXT"},
         3005,
         "D_2.TXT"},
        {{{FN_Deleted, "D_1.TXT", nullptr, 0}, {FN_Deleted, "D_1.TXT", nullptr, 0}},
         {"D_3.TXT", "D_2.TXT"},
         5000,
         "D_2.TXT"},
        {{{FN_Renamed, "D_2.TXT", "A.TXT", 0}, {FN_Deleted, "D_2.TXT", nullptr, 0}},
         {"D_3.TXT", "D_1.TXT", "A.TXT"},
         6000,
         "A.TXT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.names.join(' ').toStdString());
        view.SetDirectory("");
        view.SetDirectory("SYS:D");
        driven->Allow(3, true);
        Wait([&] { return !view.ListingOpen(); });
        view.SortItems(FLC_Name, false);
        view.SetSelected(view.IndexOfName("D_2.TXT"), true);
        const int before = terminated;
        report(c.changes);
        // One bracket: the rows, the order and the totals line are put right once.
        EXPECT_EQ(terminated, before + 1);
        EXPECT_EQ(Shown(), c.names);
        EXPECT_EQ(view.GetItemCount(), c.names.size());
        EXPECT_EQ(view.TotalSize(), c.total);
        for (int row = 0; row < view.Rows().rowCount(); ++row)
            EXPECT_EQ(view.IsSelected(row), Name(row) == c.selected) << row;
    }

    // Changes that come while the list is sorted off the main thread: the order takes them.
    view.SortInBackgroundFrom = 0;
    view.SetDirectory("");
    view.SetDirectory("SYS:D");
    driven->Allow(3, true);
    Wait([&] { return !view.ListingOpen(); });
    view.SortItems(FLC_Name, true);
    report({{FN_Created, "D_0.TXT", nullptr, 1}, {FN_Deleted, "D_2.TXT", nullptr, 0}});
    ASSERT_TRUE(view.WaitForSort(10s));
    EXPECT_EQ(Shown(), QStringList({"D_0.TXT", "D_1.TXT", "D_3.TXT"}));
    EXPECT_EQ(view.TotalSize(), 4001.0);

    // Changes that come while the directory is listed: the rows after the listing are the
    // listed entries with the changes made, each once, and the total theirs.
    view.SetDirectory("");
    view.SetDirectory("SYS:D");
    driven->Allow(2);
    Wait([&] { return updates > 0 && view.Rows().rowCount() == 2; });
    report({{FN_Created, "D_9.TXT", nullptr, 9},
            {FN_Created, "d_3.txt", nullptr, 3},
            {FN_Deleted, "D_1.TXT", nullptr, 0},
            {FN_InfoChanged, "D_2.TXT", nullptr, 20}});
    driven->Allow(1, true);
    Wait([&] { return !view.ListingOpen() && !view.IsSorting(); });
    EXPECT_EQ(Shown(), QStringList({"D_2.TXT", "d_3.txt", "D_9.TXT"}));
    EXPECT_EQ(view.TotalSize(), 32.0);
}

TEST_F(FileListViewTest, ANameIsFoundInEitherCase)
{
    const QByteArray upper = platform::unicodeToOem(QStringLiteral("ÄRGER.TXT"));
    const QByteArray lower = platform::unicodeToOem(QStringLiteral("ärger.txt"));
    Fill({Entry("Readme.TXT", 1), Entry("README.TXT", 2), Entry(upper, 3)});
    EXPECT_EQ(view.IndexOfName("README.TXT"), 1);
    EXPECT_EQ(view.IndexOfName("Readme.TXT"), 0);
    EXPECT_EQ(view.IndexOfName("readme.txt"), 0);
    EXPECT_EQ(view.IndexOfName(lower), 2);
    EXPECT_EQ(view.IndexOfName(upper), 2);
    EXPECT_EQ(view.IndexOfName("README.TX"), -1);
}

// --- Sorting ----------------------------------------------------------------------------------

TEST_F(FileListViewTest, SortingKeepsTheSelectedEntriesAndTheWord)
{
    Fill({Entry("C.TXT", 3), Entry("A.DOC", 1), Entry("B.TXT", 4), Entry("D.BAT", 2),
          Entry("SUB", 0, true)});
    view.SetSelected(1, true); // A.DOC
    view.SetSelected(2, true); // B.TXT
    const struct
    {
        int column;
        bool ascending;
        std::uint8_t key;
        std::uint16_t word;
        QStringList order;
    } cases[] = {
        {FLC_Name, true, 2, 258, {"SUB", "A.DOC", "B.TXT", "C.TXT", "D.BAT"}},
        {FLC_Size, false, 3, 3, {"B.TXT", "C.TXT", "D.BAT", "A.DOC", "SUB"}},
        {FLC_Type, false, 8, 8, {"B.TXT", "C.TXT", "A.DOC", "D.BAT", "SUB"}},
        {FLC_Modified, true, 4, 260, {"SUB", "A.DOC", "B.TXT", "C.TXT", "D.BAT"}},
        // Equal dates keep their order, directories going last when descending.
        {FLC_Created, false, 5, 5, {"A.DOC", "B.TXT", "C.TXT", "D.BAT", "SUB"}},
        // A column without a key leaves the order as it is.
        {5, true, 0, 256, {"A.DOC", "B.TXT", "C.TXT", "D.BAT", "SUB"}},
    };
    QList<int> scrolled;
    view.OnScrollTo = [&](int Row) { scrolled.append(Row); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        scrolled.clear();
        view.SortItems(c.column, c.ascending);
        EXPECT_EQ(view.SortKey(), c.key);
        EXPECT_EQ(view.GetSortState(), c.word);
        EXPECT_EQ(Shown(), c.order);
        const int a = int(c.order.indexOf("A.DOC"));
        const int b = int(c.order.indexOf("B.TXT"));
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(view.IsSelected(row), row == a || row == b) << row;
        EXPECT_EQ(view.GetFocusedIndex(), std::min(a, b));
        EXPECT_EQ(scrolled, QList<int>{std::min(a, b)});
    }
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(SortKeyColumn(8), FLC_Type);
    EXPECT_EQ(SortKeyColumn(0), -1);

    view.SetSortState(260);
    EXPECT_EQ(view.SortKey(), 4);
    EXPECT_TRUE(view.SortAscending());
    EXPECT_EQ(view.SortColumn(), FLC_Modified);
    EXPECT_EQ(Shown(), cases[5].order); // setting the word does not sort

    // An empty list is not sorted.
    view.SetDirectory("");
    view.SortItems(FLC_Name, false);
    EXPECT_EQ(view.GetSortState(), 260);
}

// A list sorted off the main thread keeps its order until the new one is ready, then takes it
// with the selection on the entries selected at that moment, the first of them focused; an
// order worked out before the entries changed is worked out again, and one worked out before
// the list was listed anew is dropped.
TEST_F(FileListViewTest, ASortOffTheMainThreadKeepsTheSelectionAndYieldsToANewerListing)
{
    view.SortInBackgroundFrom = 0;
    QList<int> scrolled;
    view.OnScrollTo = [&](int Row) { scrolled.append(Row); };
    const auto fill = [this] {
        view.SetDirectory("");
        Fill({Entry("C.TXT", 3), Entry("A.DOC", 1), Entry("B.TXT", 4), Entry("D.BAT", 2)});
    };

    // The order comes once the main thread serves the hand-over; meanwhile the selection moved.
    fill();
    view.SetSelected(0, true); // C.TXT
    view.SortItems(FLC_Name, true);
    EXPECT_EQ(Shown(), QStringList({"C.TXT", "A.DOC", "B.TXT", "D.BAT"}));
    view.SetSelected(0, false);
    view.SetSelected(2, true); // B.TXT
    view.SetSelected(3, true); // D.BAT
    changes.clear();
    scrolled.clear();
    ASSERT_TRUE(view.WaitForSort(10s));
    EXPECT_EQ(Shown(), QStringList({"A.DOC", "B.TXT", "C.TXT", "D.BAT"}));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view.IsSelected(row), row == 1 || row == 3) << row;
    EXPECT_EQ(view.GetFocusedIndex(), 1);
    EXPECT_EQ(scrolled, QList<int>{1});
    EXPECT_EQ(changes, QList<int>{-1});
    EXPECT_EQ(view.GetSortState(), 2 + 256);

    // A size changed while the order by size was worked out: the order takes the new size.
    fill();
    view.SortItems(FLC_Size, false);
    nwc::EntryInfo info;
    info.name = "A.DOC";
    info.dataStreamSize = 99;
    view.FileChanged(FN_InfoChanged, "SYS:DIR\\A.DOC", &info);
    ASSERT_TRUE(view.WaitForSort(10s));
    EXPECT_EQ(Shown(), QStringList({"A.DOC", "B.TXT", "C.TXT", "D.BAT"}));

    // A newer sort wins over one still on its way.
    fill();
    view.SortItems(FLC_Size, true);
    view.SortItems(FLC_Name, false);
    ASSERT_TRUE(view.WaitForSort(10s));
    EXPECT_EQ(Shown(), QStringList({"D.BAT", "C.TXT", "B.TXT", "A.DOC"}));

    // The directory listed anew before the order came: the new listing keeps its own order.
    fill();
    view.SortItems(FLC_Size, false);
    view.SetDirectory("SYS:X");
    driven->Allow(3, true);
    Wait([&] { return terminated > 0 && !view.IsScanning() && !view.IsSorting(); });
    EXPECT_EQ(view.GetItemCount(), 3);
    EXPECT_EQ(view.Rows().rowCount(), 3);
    // The listing's end sorts its own entries by the column last asked for.
    ASSERT_TRUE(view.WaitForSort(10s));
    EXPECT_EQ(Shown(), QStringList({"X_3.TXT", "X_2.TXT", "X_1.TXT"}));
}

// --- Selection and search ---------------------------------------------------------------------

TEST_F(FileListViewTest, SelectionByMaskAndItsInversion)
{
    Fill({Entry("A.TXT", 1), Entry("B.DOC", 1), Entry("C.TXT", 1), Entry("D.NLM", 1)});
    using Rows = std::vector<bool>;
    const struct
    {
        const char *what;
        Rows before;
        std::function<void()> act;
        Rows after;
        int focused;
    } cases[] = {
        {"select *.txt",
         {false, true, false, false},
         [&] { view.SelectByMask("*.txt", true); },
         {true, false, true, false},
         0},
        {"select two masks",
         {},
         [&] { view.SelectByMask("*.NLM; b*", true); },
         {false, true, false, true},
         1},
        {"unselect *.txt",
         {true, true, true, false},
         [&] { view.SelectByMask("*.TXT", false); },
         {false, true, false, false},
         0},
        {"select nothing matching",
         {true, false, false, false},
         [&] { view.SelectByMask("*.EXE", true); },
         {false, false, false, false},
         -1},
        {"invert",
         {true, true, false, true},
         [&] { view.InvertSelection(); },
         {false, false, true, false},
         2},
        {"invert all selected",
         {true, true, true, true},
         [&] { view.InvertSelection(); },
         {false, false, false, false},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int row = 0; row < 4; ++row)
            view.SetSelected(row, row < int(c.before.size()) && c.before[std::size_t(row)]);
        view.Selection().setCurrentIndex(view.Rows().index(3, 0), QItemSelectionModel::NoUpdate);
        changes.clear();
        c.act();
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(view.IsSelected(row), c.after[std::size_t(row)]) << row;
        EXPECT_EQ(view.GetFocusedIndex(), c.focused);
        EXPECT_EQ(changes, QList<int>{-1});
    }
    view.SetSelected(0, true);
    view.SetSelected(3, true);
    EXPECT_EQ(view.SelSize(), 2.0);
    EXPECT_EQ(view.SelectedFile()->Name, "A.TXT");
}

TEST_F(FileListViewTest, IncrementalSearchGoesRound)
{
    const char *names[] = {"ALPHA",   "BRAVO", "CHARLIE", "REPORT.TXT", "DELTA",  "ECHO",
                           "FOXTROT", "GOLF",  "HOTEL",   "INDIA",      "JULIET", "KILO"};
    view.SetConnRef(fs1);
    {
        TFileCacheLock lock(view.Files());
        for (const char *name : names)
            view.Files().Add(Entry(name, 1));
        view.Files().Add(Entry(platform::unicodeToOem(QStringLiteral("Ärger.txt")), 1));
    }
    view.FillItems(false);
    const struct
    {
        const char *text;
        int start;
        int found;
    } cases[] = {
        {"re", 10, 3}, {"REP", 3, 3}, {"d", 5, 4},   {"k", 0, 11},
        {"zz", 0, -1}, {"", 0, 0},    {"Är", 0, 12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(view.FindItem(QString::fromUtf8(c.text), c.start), c.found) << c.text;
}

// --- On a lab world, by both roads ------------------------------------------------------------

class FileListViewLabTest : public LibraryTest
{
protected:
    FileListViewLabTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        world.moduleFile("FS1", "ZP5CS.NLM").loadModule("FS1", "ZP5CS.NLM");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        ClearNCPExtensionCache();
        view.OnTerminateScanning = [this] { ++terminated; };
        view.OnUpdateList = [this](TFileListThread &) { view.FillItems(true); };
    }
    ~FileListViewLabTest() override { ClearNCPExtensionCache(); }

    void List(const QByteArray &Dir)
    {
        const int before = terminated;
        view.SetDirectory(Dir);
        ASSERT_TRUE(ServeHandOversUntil([&] { return terminated > before; }, 60s));
    }
    QStringList Shown()
    {
        QStringList names;
        for (int row = 0; row < view.Rows().rowCount(); ++row)
            names.append(view.Rows().index(row, 0).data().toString());
        return names;
    }

    nwc::ConnRef fs1 = 0;
    std::atomic<std::int64_t> now{1000};
    std::function<void()> onSleep;
    TNWFileListView view;
    int terminated = 0;

private:
    ScopedSet restoreSleeper{SetSleeper, [this](std::chrono::milliseconds duration) {
                                 now += duration.count();
                                 if (onSleep)
                                     onSleep();
                             }};
    ScopedSet restoreTicks{SetTickSource, [this] { return now.fetch_add(20) + 20; }};
    ScopedSet restoreDirScan{SetRP_DirScan, true};
};

TEST_F(FileListViewLabTest, BothRoadsFillTheViewAndAFailureIsKnownAsShort)
{
    world.file("FS1", "SYS:LIST\\ONE.TXT", "1")
        .file("FS1", QStringLiteral("SYS:LIST\\Ärger.txt"), "22")
        .file("FS1", "SYS:LIST\\HIDDEN.SYS", "333", {.attributes = nwc::FA_HIDDEN})
        .dir("FS1", "SYS:LIST\\SUB");
    view.SetConnRef(fs1);
    view.SortItems(FLC_Name, true); // nothing to sort yet, but the column is taken
    EXPECT_EQ(view.SortColumn(), -1);
    view.SetSortState(2 + 256);
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent);
        ScopedSet road(SetRP_DirScan, agent);
        view.SetScanDirs(!agent);
        List("SYS:LIST");
        view.SetDirectory("");
        List("SYS:LIST");
        // The agent lists files only.
        QStringList expected{"HIDDEN.SYS", "ONE.TXT", QStringLiteral("Ärger.txt")};
        if (!agent)
            expected.prepend("SUB");
        EXPECT_EQ(Shown(), expected);
        EXPECT_EQ(view.ListingEnd(), TListingEnd::Complete);
        EXPECT_EQ(view.TotalSize(), 6.0);
        EXPECT_EQ(view.UNCDirectory(), QStringLiteral("\\\\FS1\\SYS\\LIST\\"));
    }

    // The agent's walk fails after its first 16 entries: the view keeps them and knows the
    // listing is short.
    for (int i = 0; i < 40; ++i)
        world.file("FS1", QStringLiteral("SYS:MANY\\F%1.DAT").arg(i, 2, 10, QChar('0')));
    world.agents().processes().setPace(0);
    world.agents().processes().failAtStep(RP_DirSearchProc, 3, nwc::cc::IoError);
    onSleep = [&] {
        for (std::int32_t process = 1; process < 8; ++process)
            world.agents().advance(process, 1);
    };
    view.SetScanDirs(false);
    world.calls().resetCounts();
    List("SYS:MANY");
    EXPECT_EQ(view.Rows().rowCount(), 16);
    EXPECT_EQ(view.ListingEnd(), TListingEnd::Failed);
    EXPECT_EQ(view.ListingError(), nwc::cc::IoError);
    EXPECT_EQ(world.calls().count("scanNSEntryInfo"), 0);
}

} // namespace
