// Building the large tree (one container of NW_BENCH_ENTRIES users, 50,000 unless set, among a
// few other containers and objects) in a fresh lab, and listing that container whole through
// the client in result buffers of the client's size, as the directory scanner reads it.
//
//   NW_BENCH_ENTRIES   users in the large container
//   NW_BENCH_ROUNDS    rounds (3 unless set)

#include "bench/BenchSupport.h"
#include "lab/network/LargeTree.h"
#include "lab/network/Network.h"

#include <QtCore/QTemporaryDir>
#include <nwclient/Nds.h>
#include <string>

namespace {

using bench::envInt;

int entries()
{
    return envInt("NW_BENCH_ENTRIES", lab::network::LargeContainerSize);
}

std::unique_ptr<lab::server::Lab> largeLab(const QString &folder)
{
    auto lab = lab::network::open(folder);
    lab::network::build(*lab, [](lab::network::Builder &b) {
        lab::network::buildLargeTree(b, QStringLiteral("ARKKU"), entries());
    });
    return lab;
}

void BM_BuildLargeTree(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto empty = lab::network::open(dir.path()); // the schema is not part of the build
        empty.reset();
        state.ResumeTiming();
        largeLab(dir.path());
    }
    state.SetItemsProcessed(entries());
}

void BM_ListLargeContainer(benchmark::State &state)
{
    QTemporaryDir dir;
    auto lab = largeLab(dir.path());
    lab::client::LabClient client(*lab);
    nwc::Nds &nds = client.nds();
    nwc::NdsContext ctx = 0;
    if (nds.createContextHandle(ctx) != 0 || nds.setContextFlags(ctx, nwc::DCV_TYPELESS_NAMES))
        state.SkipWithError("no context");
    for (auto _ : state) {
        qsizetype listed = 0;
        std::int32_t iteration = nwc::NoMoreIterations;
        do {
            QList<nwc::NdsListedObject> buffer;
            if (nds.list(ctx, "STAFF.ARKKU", false, nwc::NdsDefaultBufferSize, iteration, buffer) !=
                0) {
                state.SkipWithError("the listing failed");
                break;
            }
            listed += buffer.size();
        } while (iteration != nwc::NoMoreIterations);
        if (listed != entries())
            state.SkipWithError("the listing missed objects");
    }
    state.SetItemsProcessed(entries());
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] {
        const int rounds = envInt("NW_BENCH_ROUNDS", 3);
        for (int r = 0; r < rounds; ++r) {
            const std::string round = "/round:" + std::to_string(r);
            bench::registerRun("BM_BuildLargeTree" + round, &BM_BuildLargeTree);
            bench::registerRun("BM_ListLargeContainer" + round, &BM_ListLargeContainer);
        }
    });
}
