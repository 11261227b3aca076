// One pass of the server monitor on FS1 of the embedded default network, as the utilization
// panel makes it once a chart-timer tick (on demand, in the reading thread: the file-server,
// link-support and cache records and one volume), against the cheapest thing a pass does: one
// direct file-server information call through the client on an open handle. Also a read that
// uses the copies, as the other charts and status figures of the same tick do.

#include "BenchSupport.h"
#include "console/uMonitor.h"
#include "lab/network/Network.h"
#include "lab/server/Model.h"

#include <QtCore/QTemporaryDir>
#include <atomic>
#include <memory>
#include <nwclient/ServerStatistics.h>
#include <stdexcept>

namespace {

// The library's tick count as the rounds move it: a pass whenever a round says so.
std::atomic<std::int64_t> gTick{1'000'000};

class MonitorWorld
{
public:
    MonitorWorld()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::openDefault(dir_.path());
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
        for (const lab::server::WsConnection &c : lab_->connections())
            if (c.server == QLatin1String("FS1"))
                ref_ = c.ref;
        if (ref_ == 0 ||
            client_->connections().openConnByReference(ref_, nwc::OpenStateOpen, 0, handle_) != 0)
            throw std::runtime_error("no handle to FS1");
        ticks_ = nw::SetTickSource([] { return gTick.load(); });
        monitor_ = std::make_unique<console::TSrvMonitor>();
        monitor_->SetContinuous(false);
        monitor_->SetConnection(ref_);
    }
    ~MonitorWorld()
    {
        monitor_.reset();
        nw::SetTickSource(ticks_);
        client_->connections().closeConnHandle(handle_);
    }
    console::TSrvMonitor &monitor() { return *monitor_; }
    nwc::ConnHandle handle() const { return handle_; }
    lab::client::LabClient &client() { return *client_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
    nwc::ConnHandle handle_ = 0;
    nw::TickSource ticks_;
    std::unique_ptr<console::TSrvMonitor> monitor_;
};

std::unique_ptr<MonitorWorld> gWorld;

// A pass each iteration: the copies are a period and a millisecond old.
void BM_MonitorPass(benchmark::State &state)
{
    console::TSrvMonitor &m = gWorld->monitor();
    auto &calls = gWorld->client().instrumentation();
    calls.resetCounts();
    double sink = 0;
    for (auto _ : state) {
        gTick += m.Period() + 1;
        sink += m.GetCounter(console::CounterId(0));
        sink += m.GetCounter(console::CounterId(100, 0));
    }
    benchmark::DoNotOptimize(sink);
    state.counters["calls"] = double(calls.total()) / double(state.iterations());
    bench::checkCount(state, "passes", calls.count("getFileServerInfo"),
                      std::int64_t(state.iterations()));
}

// The other reads of a tick: the copies serve them.
void BM_MonitorCopies(benchmark::State &state)
{
    console::TSrvMonitor &m = gWorld->monitor();
    gTick += m.Period() + 1;
    m.GetCounter(console::CounterId(0));
    auto &calls = gWorld->client().instrumentation();
    calls.resetCounts();
    double sink = 0;
    for (auto _ : state)
        sink += m.GetCounter(console::CounterId(1));
    benchmark::DoNotOptimize(sink);
    bench::checkCount(state, "client calls", calls.total(), 0);
}

void BM_FileServerInfo(benchmark::State &state)
{
    nwc::ServerStatistics &stats = gWorld->client().serverStatistics();
    nwc::FileServerInfo info;
    for (auto _ : state)
        if (stats.getFileServerInfo(gWorld->handle(), info) != 0) {
            state.SkipWithError("the file-server information call failed");
            break;
        }
}

void registerRound(const char *name, void (*fn)(benchmark::State &), int round)
{
    benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round)).c_str(),
                                 fn)
        ->MinTime(0.3)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv,
        [] {
            gWorld = std::make_unique<MonitorWorld>();
            const int rounds = bench::envInt("NW_BENCH_ROUNDS", 5);
            for (int r = 0; r < rounds; ++r) {
                registerRound("BM_MonitorPass", &BM_MonitorPass, r);
                registerRound("BM_FileServerInfo", &BM_FileServerInfo, r);
                registerRound("BM_MonitorCopies", &BM_MonitorCopies, r);
            }
        },
        [] { gWorld.reset(); });
}
