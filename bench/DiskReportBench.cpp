// The disk manager's reports over a volume of many files, against a plain walk of the same
// folder through the client (the entry scan, one entry per call). The reports gather as the
// printing dialog does on its worker: the volume information report (the volume's figures, its
// file counts among them), the usage report of the supervisor (the space the supervisor's files
// take, which the server sums over the volume) and the restrictions report; each is made into
// its report and written out as text. Rounds take turns; each records wall clock and the CPU
// time of the whole process, and the calls made on the wire.
//
//   NW_BENCH_ENTRIES   files in DATA:BIG (100000 unless set)
//   NW_BENCH_ROUNDS    rounds (5 unless set)

#include "bench/BenchSupport.h"
#include "filemgr/DiskReports.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using bench::envInt;

bench::BigFolderWorld &world()
{
    static nw::ScopedSet noSleep{nw::SetSleeper, [](std::chrono::milliseconds) {}};
    static bench::BigFolderWorld w;
    return w;
}

void countCalls(benchmark::State &state)
{
    const double n = double(std::max<std::int64_t>(std::int64_t(state.iterations()), 1));
    state.counters["wire_calls"] = double(world().calls().total()) / n;
}

// The reference: every entry of DATA:BIG through the client's entry scan.
void BM_ClientWalk(benchmark::State &state)
{
    nw::ConnHandleScope conn(world().ref());
    world().calls().resetCounts();
    for (auto _ : state) {
        nw::DirHandleScope dir(conn.Handle(), nw::AllocDirHandle(conn.Handle(), "DATA:BIG"));
        nwc::SearchSequence seq;
        nwc::EntryInfo info;
        std::int64_t n = 0;
        nwc::Completion rc = 0;
        while ((rc = nw::NWClient().entries().scanNSEntryInfo(conn.Handle(), dir.Get(), nwc::NsLong,
                                                              nwc::SA_FILES_ALL, seq, "*", 0x18D,
                                                              info)) == 0)
            ++n;
        if (!bench::checkListing(state, rc, n, world().entries()))
            break;
    }
    countCalls(state);
}

void BM_VolumeReport(benchmark::State &state)
{
    world().calls().resetCounts();
    for (auto _ : state) {
        const auto volumes =
            filemgr::GatherVolumeReport(world().ref(), {QStringLiteral("DATA")}, {});
        const QString text =
            nw::ReportToText(filemgr::MakeVolumeReport(QStringLiteral("FS1"), volumes));
        benchmark::DoNotOptimize(text);
        // The work done: the volume read, its files counted.
        if (volumes.size() != 1 || !volumes[0].Read) {
            state.SkipWithError("the volume's figures were not read");
            break;
        }
        if (volumes[0].Info.Extended &&
            !bench::checkCount(state, "files counted", volumes[0].Info.DataFiles,
                               world().entries()))
            break;
    }
    countCalls(state);
}

void BM_UsageReport(benchmark::State &state)
{
    world().calls().resetCounts();
    for (auto _ : state) {
        const auto usage = filemgr::GatherUsageReport(world().ref(), QStringLiteral("DATA"),
                                                      {QStringLiteral("CN=ADMIN.O=ORVEK")}, {});
        const QString text =
            nw::ReportToText(filemgr::MakeUsageReport(QStringLiteral("FS1"), usage));
        benchmark::DoNotOptimize(text);
        if (usage.Rows.size() != 1 || !usage.Failure.isEmpty() ||
            usage.Rows[0].Values.InUse == QStringLiteral("0")) {
            const std::string why =
                "the supervisor's use was not read: " + usage.Failure.toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
    }
    countCalls(state);
}

void BM_RestrictionsReport(benchmark::State &state)
{
    world().calls().resetCounts();
    for (auto _ : state) {
        const auto volumes =
            filemgr::GatherRestrictionsReport(world().ref(), {QStringLiteral("DATA")}, {});
        const QString text =
            nw::ReportToText(filemgr::MakeRestrictionsReport(QStringLiteral("FS1"), volumes));
        benchmark::DoNotOptimize(text);
        if (volumes.size() != 1 || !volumes[0].Failure.isEmpty()) {
            state.SkipWithError("the restrictions were not read whole");
            break;
        }
    }
    countCalls(state);
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] {
        world();
        const int rounds = envInt("NW_BENCH_ROUNDS", 5);
        for (int r = 0; r < rounds; ++r) {
            const std::string round = "/round:" + std::to_string(r);
            for (const auto &[name, fn] :
                 {std::pair{"BM_ClientWalk", &BM_ClientWalk},
                  std::pair{"BM_VolumeReport", &BM_VolumeReport},
                  std::pair{"BM_UsageReport", &BM_UsageReport},
                  std::pair{"BM_RestrictionsReport", &BM_RestrictionsReport}})
                bench::registerRun(name + round, fn);
        }
    });
}
