// The connection statistics grid at work, on the offscreen platform: showing 1,000 connections in
// a window of usual size while it takes over a new scan once a second (counters moving, a few
// connections logging out and others in, now and then on a number that was in use), the CPU
// time of the whole process per wall second; against, in the same run and alternating round by
// round, a plain table view over a standard item model that gets the same rows as eight texts
// each, made anew and put in place once a second. Besides, one pass of the grid's scan thread
// over a lab server holding as many connections, through the agent's scan (wall clock and the
// CPU time of the process, the lab's server included: it runs in this process).
//
//   NW_BENCH_CONNECTIONS   connections (1000 unless set)
//   NW_BENCH_SECONDS       seconds of a round of the grid and of the reference (10 unless set)
//   NW_BENCH_ROUNDS        rounds (5 unless set)
//   NW_BENCH_SORT          the grid's sort column, largest first (3, the received rates, unless
//                          set; 1 sorts by user names)

#include "bench/BenchSupport.h"
#include "console/ConnStatList.h"
#include "console/ConnStatRules.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/ConnListThread.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "platform/Memory.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;
constexpr QSize WindowSize(800, 600);

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A server's connections as successive scans read them: each scan moves every counter on by
// its own pace, and about one connection in fifty logs out while another logs in, a third of
// those on a number just given up (another object, counters from 0).
class MovingServer
{
public:
    explicit MovingServer(int Connections) : FRandom(22)
    {
        for (int i = 0; i < Connections; ++i)
            FConns.push_back(Fresh(std::uint32_t(i + 1)));
        FNextNumber = std::uint32_t(Connections + 1);
    }

    // The next scan, stamped now (ms).
    void Scan(nw::TConnCache &Cache, std::int64_t Stamp)
    {
        std::uniform_int_distribution<int> pick(0, int(FConns.size()) - 1);
        for (int churn = 0; churn < int(FConns.size()) / 50; ++churn) {
            TConn &gone = FConns[std::size_t(pick(FRandom))];
            gone = Fresh(churn % 3 == 0 ? gone.Number : FNextNumber++);
        }
        for (TConn &c : FConns) {
            c.Received += c.Pace * 3;
            c.Sent += c.Pace;
            c.Requests += std::uint32_t(c.Pace / 512);
            auto obj = std::make_unique<nw::TConnObject>();
            obj->ConnNumber = c.Number;
            obj->UserName = c.User;
            obj->ObjectId = c.ObjectId;
            obj->ObjectType = 1;
            obj->OpenFiles = std::uint16_t(c.Pace % 40);
            obj->Received = c.Received;
            obj->Sent = c.Sent;
            obj->Requests = c.Requests;
            obj->InactiveMinutes = std::uint16_t(c.Pace % 7 == 0 ? c.Pace % 120 : 0);
            obj->Stamp = Stamp;
            Cache.Add(std::move(obj));
        }
    }

private:
    struct TConn
    {
        std::uint32_t Number;
        std::uint32_t ObjectId;
        QString User;
        std::uint64_t Received, Sent;
        std::uint32_t Requests;
        std::uint64_t Pace; // bytes a second
    };

    TConn Fresh(std::uint32_t Number)
    {
        std::uniform_int_distribution<std::uint64_t> pace(0, 2'000'000);
        const std::uint32_t id = FNextId++;
        return {Number,
                id,
                QStringLiteral("USER%1.OU=STAFF.O=ORVEK").arg(id % 700, 4, 10, QLatin1Char('0')),
                std::uint64_t(id) * 4096,
                std::uint64_t(id) * 1024,
                id,
                pace(FRandom)};
    }

    std::mt19937_64 FRandom;
    std::vector<TConn> FConns;
    std::uint32_t FNextNumber = 1;
    std::uint32_t FNextId = 0x10000;
};

// Runs the event loop for seconds of wall clock, calling tick once a second; the CPU time of
// the process per wall second, in percent of one core.
double RunSeconds(int Seconds, const std::function<void()> &Tick)
{
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, Tick);
    QTimer::singleShot(Seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpu = ProcessCpuMs();
    ticks.start(1000);
    loop.exec();
    const double cpuMs = ProcessCpuMs() - cpu;
    return cpuMs / (double(wall.nsecsElapsed()) / 1e6) * 100.0;
}

void ShowWindow(QWidget &Window)
{
    Window.resize(WindowSize);
    Window.show();
    QApplication::processEvents();
}

// The grid's sort column: the received rates unless NW_BENCH_SORT names another (1: users).
int SortColumn()
{
    bool ok = false;
    const int column = qEnvironmentVariableIntValue("NW_BENCH_SORT", &ok);
    return ok && column >= 0 && column < console::ConnStatColumnCount
               ? column
               : console::ConnStatReceivedColumn;
}

void BM_Grid(benchmark::State &state)
{
    const int connections = envInt("NW_BENCH_CONNECTIONS", 1000);
    const int seconds = envInt("NW_BENCH_SECONDS", 10);
    double percent = 0;
    int rows = 0;
    int scans = 0;
    for (auto _ : state) {
        MovingServer server(connections);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new console::TConnStatList(&window);
        layout->addWidget(grid);
        grid->SetSortColumn(SortColumn());
        grid->SetSortAscending(false);
        ShowWindow(window);
        QElapsedTimer clock;
        clock.start();
        nw::TConnCache scan;
        server.Scan(scan, clock.elapsed());
        grid->TakeOverScan(scan);
        percent = RunSeconds(seconds, [&] {
            server.Scan(scan, clock.elapsed());
            grid->TakeOverScan(scan);
            ++scans;
        });
        rows = grid->RowCount();
    }
    // A scan a second was taken over, and the grid shows every connection of the last.
    if (scans < seconds - 1)
        state.SkipWithError(("the grid took over " + std::to_string(scans) + " scans in " +
                             std::to_string(seconds) + " seconds")
                                .c_str());
    else if (rows != connections)
        state.SkipWithError("the grid does not show every connection");
    state.counters["cpu_pct"] = percent;
    state.counters["rows"] = rows;
    state.counters["scans"] = scans;
}

QList<QStandardItem *> ReferenceRow(const nw::TConnObject &Obj)
{
    QList<QStandardItem *> row;
    for (int column = 0; column < console::ConnStatColumnCount; ++column)
        row << new QStandardItem(console::ConnStatCellText(Obj, column, true));
    return row;
}

void BM_Reference(benchmark::State &state)
{
    const int connections = envInt("NW_BENCH_CONNECTIONS", 1000);
    const int seconds = envInt("NW_BENCH_SECONDS", 10);
    double percent = 0;
    int rows = 0;
    int loads = 0;
    for (auto _ : state) {
        MovingServer server(connections);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new QTableView(&window);
        layout->addWidget(view);
        view->verticalHeader()->hide();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        std::unique_ptr<QStandardItemModel> model;
        QElapsedTimer clock;
        clock.start();
        const auto load = [&] {
            nw::TConnCache scan;
            server.Scan(scan, clock.elapsed());
            auto next = std::make_unique<QStandardItemModel>(0, console::ConnStatColumnCount);
            for (int i = 0; i < scan.Count(); ++i)
                next->appendRow(ReferenceRow(*scan.Items(i)));
            view->setModel(next.get());
            model = std::move(next);
            ++loads;
        };
        load();
        ShowWindow(window);
        percent = RunSeconds(seconds, load);
        rows = model->rowCount();
    }
    if (loads < seconds)
        state.SkipWithError(("the reference loaded " + std::to_string(loads) + " scans in " +
                             std::to_string(seconds) + " seconds")
                                .c_str());
    else if (rows != connections)
        state.SkipWithError("the reference does not show every connection");
    state.counters["cpu_pct"] = percent;
    state.counters["rows"] = rows;
    state.counters["scans"] = loads;
}

// A lab server with the agent and as many logged-in stations, each with its own figures.
class LabWorld
{
public:
    LabWorld() : FConnections(envInt("NW_BENCH_CONNECTIONS", 1000))
    {
        if (!FDir.isValid())
            throw std::runtime_error("no temporary folder");
        FLab = lab::network::open(FDir.path());
        lab::network::build(*FLab, [&](lab::network::Builder &b) {
            bench::buildServer(b, &FRef);
            for (int u = 0; u < 100; ++u)
                b.user(QStringLiteral("ORVEK"),
                       QStringLiteral("CN=USER%1.O=ORVEK").arg(u, 3, 10, QLatin1Char('0')),
                       QStringLiteral("pw"));
            for (int i = 0; i < FConnections - 1; ++i) {
                lab::network::StationSettings s;
                s.user = QStringLiteral("CN=USER%1.O=ORVEK").arg(i % 100, 3, 10, QLatin1Char('0'));
                s.bytesRead = std::uint64_t(i) * 7919;
                s.bytesWritten = std::uint64_t(i) * 104729;
                s.requests = std::uint32_t(i) * 13;
                b.station(QStringLiteral("FS1"), s);
            }
        });
        FClient = std::make_unique<lab::client::LabClient>(*FLab);
        FScope = std::make_unique<nw::ClientInterfaceScope>(*FClient);
    }

    nwc::ConnRef Ref() const { return FRef; }
    int Connections() const { return FConnections; }

private:
    const int FConnections; // the supervisor's own among them
    QTemporaryDir FDir;
    std::unique_ptr<lab::server::Lab> FLab;
    std::unique_ptr<lab::client::LabClient> FClient;
    std::unique_ptr<nw::ClientInterfaceScope> FScope;
    nwc::ConnRef FRef = 0;
};

std::unique_ptr<LabWorld> gLab;

void BM_LabScan(benchmark::State &state)
{
    nw::TConnCache cache;
    nw::TConnListThread thread(cache);
    int passes = 0;
    thread.OnTerminate = [&](nw::TExThread &) { ++passes; };
    double wallMs = 0, cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = ProcessCpuMs();
        thread.Start(gLab->Ref());
        nw::ServeHandOversUntil([&] { return passes > 0; });
        cpuMs = ProcessCpuMs() - cpu;
        wallMs = double(wall.nsecsElapsed()) / 1e6;
    }
    if (thread.LastEnd() != nw::TConnPassEnd::Complete || cache.Count() != gLab->Connections())
        state.SkipWithError(("the pass read " + std::to_string(cache.Count()) +
                             " connections, not " + std::to_string(gLab->Connections()))
                                .c_str());
    state.counters["scan_wall_ms"] = wallMs;
    state.counters["scan_cpu_ms"] = cpuMs;
    state.counters["rows"] = cache.Count();
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bool agentRoad = nw::SetRP_ScanActive(true);
    const bool privileges = nw::SetConsolePrivileges(true);
    gLab = std::make_unique<LabWorld>();
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        bench::registerRun("BM_Grid" + round, &BM_Grid);
        bench::registerRun("BM_Reference" + round, &BM_Reference);
        bench::registerRun("BM_LabScan" + round, &BM_LabScan);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gLab.reset();
    nw::SetConsolePrivileges(privileges);
    nw::SetRP_ScanActive(agentRoad);
    return 0;
}
