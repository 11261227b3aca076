// The deleted files of a lab directory listed by the scan thread: every file with its deletor,
// the newest directory only when it changes during a scan, a scan that fails kept apart from
// one that reached the end.
#include "filemgr/NWErasedListView.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace filemgr;
using erased::TErasedFileObject;
using testsupport::LabWorld;

namespace {

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Bob = "CN=BOB.O=ORVEK";

// FS1 with SYS:BIN holding deleted files of ADMIN and BOB, deleted a minute apart; SYS:OTHER
// holding one of its own; the list on ADMIN's connection.
class ErasedLabTest : public ::testing::Test
{
protected:
    ErasedLabTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .user("ORVEK", Bob, "pw")
            .server("FS1", 5, 0, "ORVEK")
            .dir("FS1", "SYS:BIN")
            .dir("FS1", "SYS:OTHER")
            .trustee("FS1", "SYS:BIN", Bob, nwc::TR_NORMAL);
        admin = world.login("FS1", Admin, "pw");
        view.SetConnRef(admin);
        view.OnTerminateScanning = [this] { ++ended; };
    }
    // Deletes the files through the client, as the user would.
    void Deleted(const QString &User, const QStringList &Paths)
    {
        for (const QString &path : Paths)
            world.file("FS1", path, QByteArray(path.size() * 100, 'x'));
        const nwc::ConnHandle handle = world.handle(world.login("FS1", User, "pw"));
        for (const QString &path : Paths) {
            world.clock().advance(std::chrono::minutes(1));
            ASSERT_EQ(world.client().entries().deleteNSEntry(handle, 0, nw::AnsiToOemStr(path),
                                                             nwc::NsLong, nwc::SA_FILES_ALL),
                      0)
                << path.toStdString();
        }
        admin = world.login("FS1", Admin, "pw");
        view.SetConnRef(admin);
    }
    // The listing's end as the view tells it: the pass's own end comes before the rows are
    // filled.
    bool Listed()
    {
        const int before = ended;
        return nw::ServeHandOversUntil([&] { return ended > before; }, std::chrono::seconds(20)) &&
               !view.IsScanning();
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < view.Model()->rowCount(); ++i)
            names << view.GetItemCaption(i);
        return names;
    }

    LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    nwc::ConnRef admin = 0;
    TNWErasedListView view;
    int ended = 0;
};

TEST_F(ErasedLabTest, AListingShowsEveryDeletedFileWithItsDeletor)
{
    Deleted(Admin, {"SYS:BIN\\b.txt", "SYS:BIN\\A long name.doc"});
    Deleted(Bob, {"SYS:BIN\\C.DAT"});
    view.SetSortState(256 + 2);
    view.SetDirectory("SYS:BIN");
    ASSERT_TRUE(Listed());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(view.LastScanError(), 0);
    EXPECT_EQ(Names(), QStringList({"A long name.doc", "b.txt", "C.DAT"}));
    EXPECT_EQ(view.TotalSize(), (23 + 13 + 13) * 100.0);
    const TErasedFileObject &c = view.GetEntry(2);
    EXPECT_EQ(c.Size, 1300);
    EXPECT_EQ(c.DeletorId, world.idOn("FS1", Bob));
    EXPECT_NE(c.DeletedDateTime, view.GetEntry(1).DeletedDateTime);

    // Rows 0..1 are about to be drawn: their deletors get names, row 2 keeps none until shown.
    view.CacheHint(0, 1);
    EXPECT_EQ(view.GetEntry(0).DeletorName, "ADMIN.ORVEK");
    EXPECT_TRUE(view.GetEntry(2).DeletorName.isEmpty());
    view.SortByColumn(TNWErasedListView::ColDeletor);
    EXPECT_EQ(Names(), QStringList({"C.DAT", "A long name.doc", "b.txt"}));
    // Shown without a name, it keeps its id, and sorts by it.
    const QString hex = view.Model()->index(0, TNWErasedListView::ColDeletor).data().toString();
    EXPECT_EQ(hex, QString::number(world.idOn("FS1", Bob), 16).toUpper().rightJustified(4, '0'));
    view.CacheHint(0, 2);
    EXPECT_EQ(view.GetEntry(0).DeletorName, hex);
}

// Every scan call hands over: the test writes the directory while the first pass runs.
TEST_F(ErasedLabTest, TheNewestDirectoryIsListedAndAnEmptyOneStops)
{
    Deleted(Admin, {"SYS:BIN\\1.TXT", "SYS:BIN\\2.TXT", "SYS:BIN\\3.TXT"});
    Deleted(Admin, {"SYS:OTHER\\O.TXT"});
    std::atomic<std::int64_t> ticks{0};
    nw::ScopedSet clock{nw::SetTickSource, nw::TickSource([&] { return ticks += 1000; })};

    struct Case
    {
        QList<QByteArray> Written; // during the first hand-over
        QStringList Listed;
    } cases[] = {
        {{"SYS:BIN", "SYS:OTHER"}, {"O.TXT"}},
        {{"SYS:OTHER", "SYS:BIN"}, {"1.TXT", "2.TXT", "3.TXT"}},
        {{""}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Written.join(" then ").toStdString());
        ended = 0;
        bool written = false;
        view.OnUpdateList = [&] {
            if (!std::exchange(written, true)) {
                // The rows grew to what came; the total waits for the end.
                EXPECT_EQ(view.Model()->rowCount(), 1);
                EXPECT_EQ(view.TotalSize(), 0.0);
                for (const QByteArray &dir : c.Written)
                    view.SetDirectory(dir);
                return;
            }
            // Nothing of the pass that was asked to stop is handed on.
            for (const QString &name : Names())
                EXPECT_TRUE(c.Listed.contains(name)) << name.toStdString();
        };
        view.SetSortState(256 + 2);
        view.SetDirectory("SYS:BIN");
        ASSERT_TRUE(nw::ServeHandOversUntil([&] { return ended > 0; }, std::chrono::seconds(20)));
        ASSERT_TRUE(written);
        EXPECT_EQ(Names(), c.Listed);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(view.Directory(), c.Written.last());
        EXPECT_FALSE(view.IsScanning());
        view.OnUpdateList = nullptr;
        view.SetDirectory({});
    }
}

TEST_F(ErasedLabTest, AScanThatFailsKeepsWhatCameAndSaysItIsShort)
{
    Deleted(Admin, {"SYS:BIN\\1.TXT", "SYS:BIN\\2.TXT", "SYS:BIN\\3.TXT"});
    world.calls().failOn("scanDeletedFiles", nwc::cc::NoSearchRights, 3);
    view.SetSortState(256 + 2);
    view.SetDirectory("SYS:BIN");
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Names(), QStringList({"1.TXT", "2.TXT"}));
    EXPECT_EQ(view.LastScanError(), nwc::cc::NoSearchRights);

    // A directory that cannot be opened lists nothing, and says why.
    view.SetDirectory("SYS:NOWHERE");
    ASSERT_TRUE(Listed());
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_NE(view.LastScanError(), 0);

    // Listed again to its end, the list is whole.
    view.SetDirectory("SYS:BIN");
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(view.LastScanError(), 0);
}

// The listing is over once its end is handed over, not when the worker's pass returns: until
// then the rows are unsorted and a selection made on them would be swept by the end.
TEST_F(ErasedLabTest, TheListingLastsUntilItsEndIsHandedOver)
{
    Deleted(Admin, {"SYS:BIN\\1.TXT"});
    view.SetDirectory("SYS:BIN");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(view.IsScanning());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Names(), QStringList({"1.TXT"}));
}

// The sheet frees the thread when its page goes, whether a listing runs or not: nothing of the
// listing reaches the view after that, and the list no longer lists.
TEST_F(ErasedLabTest, AFreedThreadEndsTheListingSilently)
{
    Deleted(Admin, {"SYS:BIN\\1.TXT", "SYS:BIN\\2.TXT"});
    int updates = 0;
    view.OnUpdateList = [&] { ++updates; };
    view.SetDirectory("SYS:BIN");
    view.FreeThread();
    const int seen = updates;
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(updates, seen);
    EXPECT_FALSE(view.IsScanning());
    view.SetDirectory("SYS:OTHER");
    EXPECT_FALSE(view.IsScanning());
    EXPECT_EQ(view.Directory(), "SYS:OTHER");
}

} // namespace
