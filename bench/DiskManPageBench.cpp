// The disk manager page on a directory of many entries, as a user works it: how long the main
// thread's event loop stands still at the most while the page lists the directory (by the agent
// and by the client), sorts it by every column, and lists it again on a refresh. A timer probe
// ticks every millisecond; the longest gap between two ticks, less the millisecond, is the
// stall. The reference, measured in the same rounds, is the probe's longest gap while the page
// shows the listed directory and nothing happens. Rounds take turns, every one records wall
// clock and the CPU time of the whole process.
//
// The directory is mixed as a user's is: names out of order and of every length, files of many
// types and sizes, dates all over the years. The work is checked, not taken on trust: a round
// fails when no row arrives, when the rows after a listing are not the entries made, or when
// the rows after a sort are out of its order.
//
//   NW_BENCH_ENTRIES   entries in the listed directory (100000 unless set)
//   NW_BENCH_ROUNDS    rounds (5 unless set)
//   NW_BENCH_BY_HAND   1: the entries dropped into the folder by hand, with the dates and
//                      attributes the server gives a new entry; 0: made through the server,
//                      each with its row and dates of its own (by hand from 200,001 entries on
//                      unless set)
//   NW_BENCH_EVENTS    when 1, each phase names on the error stream its slowest event, and
//                      the events that filled its longest gap with their count and time (a gap
//                      the events do not fill was spent outside them: in the event loop or
//                      the allocator)

#include "bench/BenchSupport.h"
#include "filemgr/FFileManPage.h"
#include "lab/network/Network.h"
#include "nw/ExThreads.h"
#include "nw/FileListModel.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/Memory.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::envInt;

// DATA:BIG holds NW_BENCH_ENTRIES files made through the server, each with its row: names whose
// order has nothing to do with the order they were made in, a fifth of them longer than 16
// bytes, nine types (one without an extension), created and modified dates spread over twenty
// years, and sizes from nothing to megabytes (sparse on the disk, which gives the size and
// keeps the folder small).
class MixedFolderWorld
{
public:
    MixedFolderWorld()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
        entries_ = envInt("NW_BENCH_ENTRIES", 100000);
        static const char *const types[] = {".TXT", ".DOC", ".DAT", ".NLM", ".EXE",
                                            ".PDF", ".NCF", ".xls", ""};
        const QDateTime base(QDate(2004, 1, 1), QTime(0, 0));
        const auto stemOf = [](std::uint32_t Mixed) {
            return Mixed % 5 == 0 ? QStringLiteral("Quarterly report %1 of branch").arg(Mixed)
                                  : QStringLiteral("R%1").arg(Mixed, 8, 16, QLatin1Char('0'));
        };
        // Through the server a folder fills more slowly the fuller it is: a million entries
        // are dropped into the folder by hand, as a user copies a tree into a volume's folder,
        // and the server gives them what it gives a new entry.
        byHand_ = envInt("NW_BENCH_BY_HAND", entries_ > 200000 ? 1 : 0) == 1;
        lab::network::build(*lab_, [&](lab::network::Builder &b) {
            bench::buildServer(b, &ref_);
            for (int i = 0; i < entries_ && !byHand_; ++i) {
                const std::uint32_t mixed = Mixed(i);
                lab::server::fs::EntrySettings settings;
                settings.created = base.addSecs(qint64(mixed % (20u * 365 * 86400)));
                settings.modified = base.addSecs(qint64((mixed / 7) % (20u * 365 * 86400)));
                b.file(QStringLiteral("FS1"),
                       QStringLiteral("DATA:BIG\\") + stemOf(mixed) + QLatin1String(types[i % 9]),
                       {}, settings);
            }
        });
        folder_ = lab_->folder() + QStringLiteral("/volumes/FS1/DATA/BIG");
        // Sizes from nothing to megabytes, sparse on the disk, which gives the size and keeps
        // the folder small.
        const auto sizeOf = [](const QString &Name) {
            const std::uint32_t mixed = Mixed(int(qHash(Name)));
            return mixed % 4 == 0 ? off_t(0) : off_t(mixed % 8000000);
        };
        for (int i = 0; i < entries_ && byHand_; ++i) {
            const std::uint32_t mixed = Mixed(i);
            const QString name = stemOf(mixed) + QLatin1String(types[i % 9]);
            const QByteArray path = QFile::encodeName(folder_ + '/' + name);
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
            if (fd < 0 || ftruncate(fd, sizeOf(name)) != 0)
                throw std::runtime_error("a file could not be made");
            // Modified dates spread over twenty years, as the disk keeps them.
            const timespec times[2] = {
                {0, UTIME_OMIT},
                {time_t(base.toSecsSinceEpoch() + qint64((mixed / 7) % (20u * 365 * 86400))), 0}};
            const bool dated = futimens(fd, times) == 0;
            ::close(fd);
            if (!dated)
                throw std::runtime_error("a date could not be set");
        }
        int sized = 0;
        for (const QString &name : QDir(folder_).entryList(QDir::Files)) {
            const QByteArray path = QFile::encodeName(folder_ + '/' + name);
            if (!byHand_ && truncate(path.constData(), sizeOf(name)) != 0)
                throw std::runtime_error("a size could not be set");
            ++sized;
        }
        if (sized != entries_)
            throw std::runtime_error("the folder does not hold the entries made");
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
    }

    nwc::ConnRef ref() const { return ref_; }
    int entries() const { return entries_; }
    bool byHand() const { return byHand_; }

private:
    static std::uint32_t Mixed(int i) { return std::uint32_t(i) * 2654435761u; }

    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
    QString folder_;
    int entries_ = 0;
    bool byHand_ = false;
};

MixedFolderWorld &world()
{
    static MixedFolderWorld w;
    return w;
}

// The application that times every event it delivers from the outermost loop, and keeps the
// slowest: where a stall comes from.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *Receiver, QEvent *Event) override
    {
        if (FDepth > 0 || !FWatching)
            return QApplication::notify(Receiver, Event);
        ++FDepth;
        QElapsedTimer clock;
        clock.start();
        const QString receiver = QString::fromLatin1(Receiver->metaObject()->className()) +
                                 QLatin1Char(' ') + Receiver->objectName();
        const int type = Event->type();
        const bool result = QApplication::notify(Receiver, Event);
        const qint64 took = clock.nsecsElapsed();
        --FDepth;
        if (took > FSlowest) {
            FSlowest = took;
            FWhat = receiver + QStringLiteral(", event ") + QString::number(type);
        }
        auto &tally = FGap[receiver + QStringLiteral(", event ") + QString::number(type)];
        ++tally.first;
        tally.second += took;
        return result;
    }

    // Called at each tick of the probe: the events since the last tick made a gap of gapNs.
    void GapEnded(qint64 gapNs)
    {
        if (FWatching && gapNs > FLongestGap) {
            FLongestGap = gapNs;
            FLongestGapEvents = FGap;
        }
        FGap.clear();
    }
    QString LongestGap() const
    {
        QString text =
            QStringLiteral("%1 ms, of which in events:").arg(double(FLongestGap) / 1e6, 0, 'f', 1);
        for (auto it = FLongestGapEvents.cbegin(); it != FLongestGapEvents.cend(); ++it)
            text += QStringLiteral(" [%1 x%2 %3 ms]")
                        .arg(it.key())
                        .arg(it->first)
                        .arg(double(it->second) / 1e6, 0, 'f', 1);
        return text;
    }

    void Watch()
    {
        FWatching = true;
        FSlowest = 0;
        FWhat.clear();
        FGap.clear();
        FLongestGap = 0;
        FLongestGapEvents.clear();
    }
    QString Slowest() const
    {
        return QStringLiteral("%1 ms: %2").arg(double(FSlowest) / 1e6, 0, 'f', 1).arg(FWhat);
    }

private:
    int FDepth = 0;
    bool FWatching = false;
    qint64 FSlowest = 0;
    QString FWhat;
    QMap<QString, std::pair<int, qint64>> FGap, FLongestGapEvents;
    qint64 FLongestGap = 0;
};

bool WatchEvents()
{
    static const bool watch = envInt("NW_BENCH_EVENTS", 0) == 1;
    return watch;
}

// The longest gap between two ticks of a 1 ms timer while it runs, less the tick.
class StallProbe
{
public:
    StallProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLongest = std::max(FLongest, now - FLast);
            if (WatchEvents())
                static_cast<TimedApplication *>(QCoreApplication::instance())
                    ->GapEnded(now - FLast);
            FLast = now;
        });
    }
    void Start()
    {
        if (WatchEvents())
            static_cast<TimedApplication *>(QCoreApplication::instance())->Watch();
        FLongest = 0;
        FClock.start();
        FLast = 0;
        FTimer.start();
    }
    // Milliseconds.
    double Stop(const char *Phase = "")
    {
        FTimer.stop();
        if (WatchEvents())
            fprintf(
                stderr, "%s: slowest event %s; longest gap %s\n", Phase,
                qPrintable(
                    static_cast<TimedApplication *>(QCoreApplication::instance())->Slowest()),
                qPrintable(
                    static_cast<TimedApplication *>(QCoreApplication::instance())->LongestGap()));
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLast);
        return std::max(0.0, double(FLongest) / 1e6 - 1.0);
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

std::unique_ptr<filemgr::TDiskManForm> ShownPage()
{
    auto page = std::make_unique<filemgr::TDiskManForm>([] { return world().ref(); },
                                                        [] { return nw::TFileHighlight{}; });
    page->resize(1000, 700);
    page->show();
    page->Activate();
    return page;
}

bool Settled(filemgr::TDiskManForm &Page)
{
    // A listing stopped for a newer one of the directory is not the end: that one follows.
    nw::TNWDisksTree &tree = Page.DiskView().Tree();
    const nw::TNWFileListView &list = Page.FileView().List();
    // A sort on its way is not the end either: the rows take its order when it comes.
    // Nor is a pass that is over while its end is still on its way to the list.
    return !list.IsScanning() && !list.ListingOpen() && !list.ChangePending() &&
           !list.IsSorting() && !tree.Updating();
}

// Until the page has settled, and with Rows the list holds that many rows: a listing thread
// between two passes is not busy, yet the directory is not listed.
bool Wait(filemgr::TDiskManForm &Page, int Rows = -1)
{
    return nw::ServeHandOversUntil(
        [&] { return Settled(Page) && (Rows < 0 || Page.FileView().model()->rowCount() == Rows); },
        std::chrono::minutes(2));
}

int CompareNames(const QByteArray &a, const QByteArray &b)
{
    return QString::compare(QString::fromLatin1(a).toUpper(), QString::fromLatin1(b).toUpper(),
                            Qt::CaseSensitive);
}

template <typename T> int Compare(T a, T b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

// Empty when the entries stand in the order a sort by Column gives, else the first pair out of
// it: folders first, then the column's value, names ascending among equal sizes, dates and
// types; descending turns all but that last rule round.
std::string OutOfOrder(nw::TNWFileListView &List, int Column, bool Ascending)
{
    const std::uint8_t key = nw::ColumnSortKey(Column);
    nw::TFileCacheLock lock(List.Files());
    for (int i = 1; i < List.Files().Count(); ++i) {
        const nw::TFileObject &a = *List.Files().Items(i - 1);
        const nw::TFileObject &b = *List.Files().Items(i);
        int r = Compare(a.IsDirectory ? 0 : 1, b.IsDirectory ? 0 : 1);
        if (r == 0) {
            switch (key) {
            case 2:
                r = CompareNames(a.Name, b.Name);
                break;
            case 3:
                r = Compare(std::int32_t(a.Size), std::int32_t(b.Size));
                break;
            case 4:
                r = Compare(std::int32_t(a.Modified), std::int32_t(b.Modified));
                break;
            case 5:
                r = Compare(std::int32_t(a.Created), std::int32_t(b.Created));
                break;
            case 8:
                r = Compare(QString::compare(a.TypeName, b.TypeName, Qt::CaseInsensitive), 0);
                break;
            default:
                break;
            }
        }
        if (!Ascending)
            r = -r;
        if (r == 0 && (key == 3 || key == 4 || key == 8))
            r = CompareNames(a.Name, b.Name);
        if (r > 0)
            return "rows " + std::to_string(i - 1) + " and " + std::to_string(i) + " (" +
                   a.Name.toStdString() + ", " + b.Name.toStdString() + ")";
    }
    return {};
}

// Listing DATA:BIG, sorting it by every column, listing it again, each with the probe.
void stalls(benchmark::State &state, bool agent)
{
    const bool previous = nw::SetRP_DirScan(agent);
    StallProbe probe;
    static const struct
    {
        int column;
        bool ascending;
        const char *counter;
        const char *phase;
    } sorts[] = {
        {nw::FLC_Name, true, "sort_name_stall_ms", "sort by name"},
        {nw::FLC_Size, false, "sort_size_stall_ms", "sort by size"},
        {nw::FLC_Modified, true, "sort_modified_stall_ms", "sort by last modified"},
        {nw::FLC_Created, false, "sort_created_stall_ms", "sort by created"},
        {nw::FLC_Type, true, "sort_type_stall_ms", "sort by type"},
    };
    double sortStalls[std::size(sorts)] = {};
    double listing = 0, refresh = 0, idle = 0;
    double firstRows = 0, whole = 0;
    const auto fail = [&](const std::string &What) { state.SkipWithError(What.c_str()); };
    for (auto _ : state) {
        auto page = ShownPage();
        if (!Wait(*page)) {
            fail("the page did not settle");
            break;
        }
        nw::TNWFileListView &list = page->FileView().List();
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        page->DiskView().GoToPath(QStringLiteral("DATA:BIG"));
        // The first rows show while the rest is still read; none in a minute is a failure,
        // never a figure.
        const bool anyRow = nw::ServeHandOversUntil(
            [&] { return page->FileView().model()->rowCount() > 0; }, std::chrono::minutes(1));
        firstRows = double(clock.nsecsElapsed()) / 1e6;
        if (!anyRow) {
            probe.Stop();
            fail("no row arrived");
            break;
        }
        const bool listed = Wait(*page, world().entries());
        whole = double(clock.nsecsElapsed()) / 1e6;
        listing = probe.Stop("listing");
        if (!listed || page->FileView().model()->rowCount() != world().entries() ||
            list.GetItemCount() != world().entries() ||
            list.ListingEnd() != nw::TListingEnd::Complete) {
            fail("the page did not list the whole directory: " +
                 page->GetCurrentDir().toStdString() + ", " +
                 std::to_string(page->FileView().model()->rowCount()) + " rows of " +
                 std::to_string(world().entries()) + ", listing end " +
                 std::to_string(int(list.ListingEnd())));
            break;
        }
        // A sort and a refresh run from the event loop, as a click does.
        const auto fromLoop = [&](const std::function<void()> &Work) {
            // The loop ends with the work itself: a hand-over need not follow it.
            QEventLoop loop;
            probe.Start();
            QTimer::singleShot(5, [&] {
                Work();
                loop.quit();
            });
            loop.exec();
            return Wait(*page, world().entries());
        };
        std::string wrong;
        for (std::size_t i = 0; i < std::size(sorts) && wrong.empty(); ++i) {
            const auto &sort = sorts[i];
            const bool ran =
                fromLoop([&] { page->FileView().SortItems(sort.column, sort.ascending); });
            sortStalls[i] = probe.Stop(sort.phase);
            if (!ran || page->FileView().model()->rowCount() != world().entries())
                wrong = std::string(sort.phase) + " did not end";
            else if (const std::string pair = OutOfOrder(list, sort.column, sort.ascending);
                     !pair.empty())
                wrong = std::string(sort.phase) + " left " + pair + " out of order";
        }
        if (!wrong.empty()) {
            fail(wrong);
            break;
        }
        const bool refreshed = fromLoop([&] { page->Refresh(false); });
        refresh = probe.Stop("refresh");
        if (!refreshed || page->FileView().model()->rowCount() != world().entries()) {
            fail("the refresh did not end: " + page->GetCurrentDir().toStdString() + ", " +
                 std::to_string(page->FileView().model()->rowCount()) + " rows");
            break;
        }
        // The refresh keeps the last sort.
        const auto &last = sorts[std::size(sorts) - 1];
        if (const std::string pair = OutOfOrder(list, last.column, last.ascending); !pair.empty()) {
            fail("the refresh left " + pair + " out of order");
            break;
        }
        probe.Start();
        nw::ServeHandOversUntil([] { return false; }, std::chrono::milliseconds(300));
        idle = probe.Stop("idle");
    }
    nw::SetRP_DirScan(previous);
    state.counters["listing_stall_ms"] = listing;
    for (std::size_t i = 0; i < std::size(sorts); ++i)
        state.counters[sorts[i].counter] = sortStalls[i];
    state.counters["refresh_stall_ms"] = refresh;
    state.counters["idle_stall_ms"] = idle;
    state.counters["first_rows_ms"] = firstRows;
    state.counters["whole_listing_ms"] = whole;
    state.counters["first_x_whole"] = whole > 0 ? firstRows / whole : 0;
    state.counters["entries"] = world().entries();
    state.counters["dropped_by_hand"] = world().byHand() ? 1 : 0;
}

void BM_PageAgent(benchmark::State &state)
{
    stalls(state, true);
}

void BM_PageClient(benchmark::State &state)
{
    stalls(state, false);
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world();
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        bench::registerRun("BM_PageAgent" + round, &BM_PageAgent);
        bench::registerRun("BM_PageClient" + round, &BM_PageClient);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
