// The disk manager page on a directory of many entries, as a user works it: how long the main
// thread's event loop stands still at the most while the page lists the directory (by the agent
// and by the client), sorts it by name and by size, and lists it again on a refresh. A timer
// probe ticks every millisecond; the longest gap between two ticks, less the millisecond, is the
// stall. The reference, measured in the same rounds, is the probe's longest gap while the page
// shows the listed directory and nothing happens. Rounds take turns, every one records wall
// clock and the CPU time of the whole process.
//
//   NW_BENCH_ENTRIES   entries in the listed directory (100000 unless set)
//   NW_BENCH_ROUNDS    rounds (5 unless set)
//   NW_BENCH_EVENTS    when 1, each phase names its slowest event on the error stream

#include "bench/BenchSupport.h"
#include "filemgr/FFileManPage.h"
#include "nw/ExThreads.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaEnum>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using bench::envInt;

bench::BigFolderWorld &world()
{
    static bench::BigFolderWorld w;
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
        return result;
    }

    void Watch()
    {
        FWatching = true;
        FSlowest = 0;
        FWhat.clear();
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
            fprintf(stderr, "%s: slowest event %s\n", Phase,
                    qPrintable(
                        static_cast<TimedApplication *>(QCoreApplication::instance())->Slowest()));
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
    return !list.IsScanning() && !list.ChangePending() && !tree.Updating();
}

// Until the page has settled, and with Rows the list holds that many rows: a listing thread
// between two passes is not busy, yet the directory is not listed.
bool Wait(filemgr::TDiskManForm &Page, int Rows = -1)
{
    return nw::ServeHandOversUntil(
        [&] { return Settled(Page) && (Rows < 0 || Page.FileView().model()->rowCount() == Rows); },
        std::chrono::minutes(2));
}

// Listing DATA:BIG, sorting it by name and by size, listing it again, each with the probe.
void stalls(benchmark::State &state, bool agent)
{
    const bool previous = nw::SetRP_DirScan(agent);
    StallProbe probe;
    double listing = 0, sortName = 0, sortSize = 0, refresh = 0, idle = 0;
    double firstRows = 0, whole = 0;
    for (auto _ : state) {
        auto page = ShownPage();
        if (!Wait(*page)) {
            state.SkipWithError("the page did not settle");
            break;
        }
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        page->DiskView().GoToPath(QStringLiteral("DATA:BIG"));
        // The first rows show while the rest is still read.
        nw::ServeHandOversUntil([&] { return page->FileView().model()->rowCount() > 0; },
                                std::chrono::minutes(1));
        firstRows = double(clock.nsecsElapsed()) / 1e6;
        const bool listed = Wait(*page, world().entries());
        whole = double(clock.nsecsElapsed()) / 1e6;
        listing = probe.Stop("listing");
        if (!listed || page->FileView().model()->rowCount() != world().entries()) {
            const std::string what = "the page did not list the whole directory: " +
                                     page->GetCurrentDir().toStdString() + ", " +
                                     std::to_string(page->FileView().model()->rowCount()) +
                                     " rows, listing end " +
                                     std::to_string(int(page->FileView().List().ListingEnd()));
            state.SkipWithError(what.c_str());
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
        bool ran = fromLoop([&] { page->FileView().SortItems(0, true); });
        sortName = probe.Stop("sort by name");
        ran = ran && fromLoop([&] { page->FileView().SortItems(1, true); });
        sortSize = probe.Stop("sort by size");
        ran = ran && fromLoop([&] { page->Refresh(false); });
        refresh = probe.Stop("refresh");
        if (!ran || page->FileView().model()->rowCount() != world().entries()) {
            const std::string what =
                "a sort or the refresh did not end: " + page->GetCurrentDir().toStdString() + ", " +
                std::to_string(page->FileView().model()->rowCount()) + " rows";
            state.SkipWithError(what.c_str());
            break;
        }
        probe.Start();
        nw::ServeHandOversUntil([] { return false; }, std::chrono::milliseconds(300));
        idle = probe.Stop("idle");
    }
    nw::SetRP_DirScan(previous);
    state.counters["listing_stall_ms"] = listing;
    state.counters["sort_name_stall_ms"] = sortName;
    state.counters["sort_size_stall_ms"] = sortSize;
    state.counters["refresh_stall_ms"] = refresh;
    state.counters["idle_stall_ms"] = idle;
    state.counters["first_rows_ms"] = firstRows;
    state.counters["whole_listing_ms"] = whole;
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
