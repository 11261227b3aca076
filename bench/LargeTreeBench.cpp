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

// The objects the large container holds, listed whole through the client in result buffers of
// the client's size; or the run fails and this answers -1.
qsizetype listContainer(benchmark::State &state, nwc::Nds &nds, nwc::NdsContext ctx)
{
    qsizetype listed = 0;
    std::int32_t iteration = nwc::NoMoreIterations;
    do {
        QList<nwc::NdsListedObject> buffer;
        if (const nwc::Completion rc =
                nds.list(ctx, "STAFF.ARKKU", false, nwc::NdsDefaultBufferSize, iteration, buffer)) {
            const std::string what = "the listing failed with code " + std::to_string(rc) +
                                     " after " + std::to_string(listed) + " objects";
            state.SkipWithError(what.c_str());
            return -1;
        }
        listed += buffer.size();
    } while (iteration != nwc::NoMoreIterations);
    return listed;
}

// A context for the lab's client, or the run fails and this answers false.
bool openContext(benchmark::State &state, nwc::Nds &nds, nwc::NdsContext &ctx)
{
    if (nds.createContextHandle(ctx) != 0 || nds.setContextFlags(ctx, nwc::DCV_TYPELESS_NAMES)) {
        state.SkipWithError("no context");
        return false;
    }
    return true;
}

void BM_BuildLargeTree(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto empty = lab::network::open(dir.path()); // the schema is not part of the build
        empty.reset();
        state.ResumeTiming();
        auto lab = largeLab(dir.path());
        state.PauseTiming();
        // The build made every user of the container.
        lab::client::LabClient client(*lab);
        nwc::NdsContext ctx = 0;
        const qsizetype listed =
            openContext(state, client.nds(), ctx) ? listContainer(state, client.nds(), ctx) : -1;
        // A run that failed stops here, its timer standing.
        if (listed < 0 ||
            !bench::checkCount(state, "users in the built container", listed, entries()))
            break;
        state.ResumeTiming();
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
    if (!openContext(state, nds, ctx))
        return;
    for (auto _ : state) {
        const qsizetype listed = listContainer(state, nds, ctx);
        if (listed < 0 || !bench::checkCount(state, "the listing", listed, entries()))
            break;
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
