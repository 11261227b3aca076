// Listing one directory of many entries into a file list cache, as the disk manager's file list
// does: by the listing thread through the client's entry scan (its client road) and through the
// agent's directory listing at the library's own polling pace (its agent road), and, as the
// reference, with readdir and stat on the very folder the lab keeps the volume in. The roads
// take turns round by round, so that a disk or machine that changes speed during the run weighs
// on each of them alike. Every listing records wall clock and the CPU time of the whole process
// (the thread, the agent's runner and the main thread's hand-overs).
//
// Memory: the program counts what the heap holds. Each listing reports, per entry, the bytes
// the cache still holds once the listing is over, and the most the heap held above its start
// while the listing ran, both also as a multiple of the entry's record as the agent sends it
// (fixed fields, name and DOS name with their zeros). The simulated server lives in this
// process and its memory counts in the peak too: what the same road takes without a cache is
// reported beside it.
//
//   NW_BENCH_ENTRIES   entries in the listed directory (100000 unless set)
//   NW_BENCH_ROUNDS    rounds of the listing roads (5 unless set)

#include "bench/BenchSupport.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/rpFileSearch.h"
#include "nw/uDir.h"
#include "nw/uFileList.h"
#include "nw/uSearchCtrl.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

// --- Heap accounting ------------------------------------------------------------------------
//
// Every allocation of the process goes through these, so that the heap's size is known at
// every moment, the peak included; the C library does the work.

namespace {

std::atomic<std::int64_t> gHeapNow{0};
std::atomic<std::int64_t> gHeapPeak{0};

void Took(void *p)
{
    if (!p)
        return;
    const std::int64_t now =
        gHeapNow.fetch_add(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
        std::int64_t(malloc_usable_size(p));
    std::int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Gave(void *p)
{
    if (p)
        gHeapNow.fetch_sub(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    Took(p);
    return p;
}
void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    Took(p);
    return p;
}
void *realloc(void *old, size_t size)
{
    const std::int64_t before = old ? std::int64_t(malloc_usable_size(old)) : 0;
    void *p = __libc_realloc(old, size);
    if (p) {
        gHeapNow.fetch_sub(before, std::memory_order_relaxed);
        Took(p);
    } else if (size == 0) {
        gHeapNow.fetch_sub(before, std::memory_order_relaxed);
    }
    return p;
}
void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    Took(p);
    return p;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p)
{
    Gave(p);
    __libc_free(p);
}
}

namespace {

using namespace std::chrono_literals;

using bench::envInt;

bench::BigFolderWorld &world()
{
    static bench::BigFolderWorld w;
    return w;
}

// The agent's record of one of the listed files: fixed fields, then "F0000000.DAT" as its name
// and its DOS name, each with its zero.
constexpr double RawRecord = double(nw::DS_RecordFixedSize) + 2 * (12 + 1);

void BM_ReaddirStat(benchmark::State &state)
{
    bench::timeReaddirStat(state, world().folder(), world().entries());
}

// The most the heap held above its start while the road listed the directory without a cache:
// what the simulated server, which lives in this process, and the wire take by themselves; or
// -1, the run failed, when that listing was not whole.
std::int64_t BarePeak(benchmark::State &state, bool agent)
{
    const std::int64_t start = gHeapNow.load();
    gHeapPeak.store(start);
    if (agent) {
        nw::TSearchCtrl ctrl;
        nw::InitSearchCtrl(ctrl);
        ctrl.Path = nw::GetDosPathByRef(world().ref(), "DATA:BIG");
        ctrl.Masks = {QStringLiteral("*.*")};
        ctrl.ListingFlag1 = true;
        ctrl.ListingFlag2 = true;
        nw::TFileSearchProcess process(world().ref(), ctrl);
        std::int64_t taken = 0;
        bool polled = false;
        while ((polled = process.PollStatus()) &&
               (!process.Done() || taken < process.EntriesFound())) {
            if (taken < process.EntriesFound() && process.FetchBatch() && process.BatchCount() > 0)
                taken += process.BatchCount();
            else if (process.Done())
                break;
        }
        if (!polled) {
            state.SkipWithError("the agent's listing without a cache failed");
            return -1;
        }
        if (!bench::checkCount(state, "the agent's listing without a cache", taken,
                               world().entries()))
            return -1;
    } else {
        nw::ConnHandleScope conn(world().ref());
        nw::DirHandleScope dir(conn.Handle(), nw::AllocDirHandle(conn.Handle(), "DATA:BIG"));
        nwc::SearchSequence sequence;
        nwc::EntryInfo info;
        std::int64_t n = 0;
        nwc::Completion rc = 0;
        while ((rc = nw::NWClient().entries().scanNSEntryInfo(conn.Handle(), dir.Get(), nwc::NsLong,
                                                              nwc::SA_FILES_ALL, sequence, "*",
                                                              0x18D, info)) == 0)
            ++n;
        if (!bench::checkListing(state, rc, n, world().entries()))
            return -1;
    }
    return gHeapPeak.load() - start;
}

// One pass of the listing thread into a new cache, the view's update hand-over included.
void listing(benchmark::State &state, bool agent)
{
    const bool previous = nw::SetRP_DirScan(agent);
    std::int64_t entries = 0;
    double heldPerEntry = 0;
    double peakPerEntry = 0;
    double barePeakPerEntry = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A run that failed stops here, its timer standing.
        const std::int64_t bare = BarePeak(state, agent);
        if (bare < 0)
            break;
        state.ResumeTiming();
        const std::int64_t start = gHeapNow.load();
        gHeapPeak.store(start);
        auto cache = std::make_unique<nw::TFileCache>();
        nw::TFileListThread thread(*cache);
        int updates = 0;
        thread.OnUpdate = [&](nw::TFileListThread &) { ++updates; };
        bool ended = false;
        thread.OnTerminate = [&](nw::TExThread &) { ended = true; };
        thread.Start(world().ref(), "DATA:BIG", false, "*");
        nw::ServeHandOversUntil([&] { return ended; });
        int n = 0;
        {
            nw::TFileCacheLock lock(*cache);
            n = cache->Count();
        }
        if (thread.LastEnd() != nw::TListingEnd::Complete) {
            state.SkipWithError("the listing did not end whole");
            break;
        }
        if (!bench::checkCount(state, "entries in the cache", n, world().entries()))
            break;
        state.PauseTiming();
        thread.Shutdown();
        heldPerEntry = double(gHeapNow.load() - start) / n;
        peakPerEntry = double(gHeapPeak.load() - start) / n;
        barePeakPerEntry = double(bare) / n;
        cache.reset();
        state.ResumeTiming();
        entries += n;
        state.counters["updates"] = updates;
    }
    nw::SetRP_DirScan(previous);
    state.SetItemsProcessed(entries);
    state.counters["held_bytes_per_entry"] = heldPerEntry;
    state.counters["peak_bytes_per_entry"] = peakPerEntry;
    state.counters["held_x_record"] = heldPerEntry / RawRecord;
    state.counters["peak_x_record"] = peakPerEntry / RawRecord;
    state.counters["bare_peak_bytes_per_entry"] = barePeakPerEntry;
}

void BM_ClientRoad(benchmark::State &state)
{
    listing(state, false);
}

void BM_AgentRoad(benchmark::State &state)
{
    listing(state, true);
}

void registerAll()
{
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        for (const auto &[name, fn] :
             {std::pair{"BM_ReaddirStat", &BM_ReaddirStat},
              std::pair{"BM_ClientRoad", &BM_ClientRoad}, std::pair{"BM_AgentRoad", &BM_AgentRoad}})
            bench::registerRun(name + round, fn);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] {
        world();
        registerAll();
    });
}
