// The file list of a server directory as the disk manager shows it, without a display: how soon
// the first rows of a large directory are there against the whole listing, by the listing
// thread's client road and its agent road; sorting its rows by each column with the selection
// kept; and absorbing 2,000 changes that the directory-change notifier reports at once, within a
// bulk bracket, beside the same changes reported one by one by a worker (a file job's), with the
// longest pass of the main thread's event loop they cost (its stall). The measures take turns round
// by round, so that a machine that changes speed during the run weighs on each alike; every one
// records wall clock and the CPU time of the whole process.
//
//   NW_BENCH_ENTRIES   entries in the listed directory and in the sorted list (100000 unless set)
//   NW_BENCH_ROUNDS    rounds (5 unless set)

#include "bench/BenchSupport.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/ExThreads.h"
#include "nw/NWFileListView.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int Changes = 2000;

using bench::envInt;

bench::BigFolderWorld &world()
{
    static bench::BigFolderWorld w;
    return w;
}

// P2: the time until the view first has rows, against the whole listing.
void firstRows(benchmark::State &state, bool agent)
{
    const bool previous = nw::SetRP_DirScan(agent);
    double firstMs = 0;
    double wholeMs = 0;
    for (auto _ : state) {
        nw::TNWFileListView view;
        view.SetConnRef(world().ref());
        QElapsedTimer clock;
        qint64 first = -1;
        bool ended = false;
        view.OnUpdateList = [&](nw::TFileListThread &) { view.FillItems(true); };
        QObject::connect(&view.Rows(), &QAbstractItemModel::rowsInserted, [&] {
            if (first < 0)
                first = clock.nsecsElapsed();
        });
        view.OnTerminateScanning = [&] { ended = true; };
        clock.start();
        view.SetDirectory("DATA:BIG");
        if (!nw::ServeHandOversUntil([&] { return ended; }, std::chrono::minutes(2))) {
            state.SkipWithError("the listing did not end");
            break;
        }
        const qint64 whole = clock.nsecsElapsed();
        if (first < 0) {
            state.SkipWithError("no row arrived");
            break;
        }
        if (view.ListingEnd() != nw::TListingEnd::Complete ||
            view.Rows().rowCount() != world().entries()) {
            state.SkipWithError("the listing did not list the whole directory");
            break;
        }
        firstMs = double(first) / 1e6;
        wholeMs = double(whole) / 1e6;
        state.PauseTiming();
        view.SetDirectory("");
        state.ResumeTiming();
    }
    nw::SetRP_DirScan(previous);
    state.counters["first_rows_ms"] = firstMs;
    state.counters["whole_ms"] = wholeMs;
    state.counters["first_x_whole"] = wholeMs > 0 ? firstMs / wholeMs : 0;
}

void BM_FirstRowsClient(benchmark::State &state)
{
    firstRows(state, false);
}

void BM_FirstRowsAgent(benchmark::State &state)
{
    firstRows(state, true);
}

// A view holding entries of every kind of key, one in ten selected, as a listing leaves it.
std::unique_ptr<nw::TNWFileListView> FilledView(int Entries)
{
    auto view = std::make_unique<nw::TNWFileListView>();
    static const char *const types[] = {"TXT", "DOC", "NLM", "DAT", "EXE", "PDF", "NCF"};
    {
        nw::TFileCacheLock lock(view->Files());
        for (int i = 0; i < Entries; ++i) {
            auto *obj = new nw::TFileObject;
            const std::uint32_t mixed = std::uint32_t(i) * 2654435761u;
            obj->Name = "F" + QByteArray::number(mixed % 1000003) + '.' + types[i % 7];
            obj->Size = mixed % 5000000;
            obj->Modified = nw::PackDosDateTime(std::uint16_t(0x4000 + mixed % 0x1800),
                                                std::uint16_t(mixed % 0xBF7F));
            obj->Created = nw::PackDosDateTime(std::uint16_t(0x3000 + i % 0x1000), 0);
            obj->IsDirectory = i % 50 == 0;
            obj->TypeName =
                obj->IsDirectory ? QStringLiteral("folder") : QString::fromLatin1(types[i % 7]);
            view->Files().Add(obj);
        }
    }
    view->FillItems(false);
    // In one step: one selection at a time would cost the selection model a walk of every
    // range selected before.
    QItemSelection selection;
    for (int i = 0; i < Entries; i += 10)
        selection.append(QItemSelectionRange(view->Rows().index(i, 0),
                                             view->Rows().index(i, nw::FileListColumnCount - 1)));
    view->Selection().select(selection, QItemSelectionModel::Select);
    return view;
}

// Each column in turn, each way, the selected entries found again on their new rows.
void BM_Sort(benchmark::State &state)
{
    const int column = int(state.range(0));
    auto view = FilledView(envInt("NW_BENCH_ENTRIES", 100000));
    bool ascending = true;
    for (auto _ : state) {
        view->SortItems(column, ascending);
        // A long list is sorted off the main thread: the round ends when its rows have the order.
        if (!view->WaitForSort(std::chrono::minutes(2))) {
            state.SkipWithError("the sort did not end");
            return;
        }
        ascending = !ascending;
    }
    if (int(view->Selection().selectedRows().size()) != (view->GetItemCount() + 9) / 10)
        state.SkipWithError("the selection was not kept");
}

// 2,000 changes at once: half the entries' information changed, half deleted, in one bulk
// bracket on the main thread (Bulk), or reported one by one by a worker through the notifier and
// taken by the main thread's event loop; model resets, whole-list redraws and the longest pass
// of posted events (the main thread's longest stall) are counted.
void absorb(benchmark::State &state, bool bulk)
{
    const int entries = envInt("NW_BENCH_ENTRIES", 100000);
    int resets = 0;
    int layouts = 0;
    double longestPass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = FilledView(entries);
        view->SortItems(nw::FLC_Name, true);
        if (!view->WaitForSort(std::chrono::minutes(2))) {
            state.SkipWithError("the sort did not end");
            return;
        }
        nw::FileNotificator().AddListener("DATA:BIG", view.get());
        QObject::connect(&view->Rows(), &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&view->Rows(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
        QByteArrayList names;
        for (int i = 0; i < Changes; ++i)
            names.append(view->GetFile(entries / Changes * i + 1)->Name);
        nwc::EntryInfo info;
        info.dataStreamSize = 12345;
        const auto report = [&](int i) {
            info.name = names[i];
            if (i % 2 == 0)
                nw::FileNotificator().FileChanged(nw::FN_InfoChanged, "DATA:BIG\\" + names[i],
                                                  &info);
            else
                nw::FileNotificator().FileChanged(nw::FN_Deleted, "DATA:BIG\\" + names[i], nullptr);
        };
        state.ResumeTiming();
        QElapsedTimer clock;
        if (bulk) {
            clock.start();
            view->BeginUpdate();
            for (int i = 0; i < Changes; ++i)
                report(i);
            view->EndUpdate();
            longestPass = std::max(longestPass, double(clock.nsecsElapsed()) / 1e6);
        } else {
            // All reported before the main thread takes any: the worst a burst can do.
            std::thread worker([&] {
                for (int i = 0; i < Changes; ++i)
                    report(i);
            });
            worker.join();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (view->GetItemCount() != entries - Changes / 2 &&
                   std::chrono::steady_clock::now() < deadline) {
                // One pass of the event loop: the posted events of this moment.
                clock.start();
                QCoreApplication::sendPostedEvents();
                longestPass = std::max(longestPass, double(clock.nsecsElapsed()) / 1e6);
            }
        }
        state.PauseTiming();
        if (view->GetItemCount() != entries - Changes / 2)
            state.SkipWithError("the changes were not all taken");
        {
            nw::TFileCacheLock lock(view->Files());
            for (int i = 0; i < Changes; i += 2) {
                const int row = view->Files().IndexOfName(names[i]);
                if (row < 0 || view->Files().Items(row)->Size != 12345)
                    state.SkipWithError("a change of information was not taken");
            }
        }
        view.reset();
        state.ResumeTiming();
    }
    state.counters["model_resets"] = resets;
    state.counters["reorders"] = layouts;
    state.counters["longest_pass_ms"] = longestPass;
}

void BM_ChangesBulk(benchmark::State &state)
{
    absorb(state, true);
}

void BM_ChangesOneByOne(benchmark::State &state)
{
    absorb(state, false);
}

void registerAll()
{
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    const auto add = bench::registerRun;
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        add("BM_FirstRowsClient" + round, &BM_FirstRowsClient);
        add("BM_FirstRowsAgent" + round, &BM_FirstRowsAgent);
        for (int column = 0; column < nw::FileListColumnCount; ++column)
            add("BM_Sort/column:" + std::to_string(column) + round, &BM_Sort)
                ->Args({column})
                ->Iterations(2);
        add("BM_ChangesBulk" + round, &BM_ChangesBulk);
        add("BM_ChangesOneByOne" + round, &BM_ChangesOneByOne);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The lab world is built when a listing round first needs it: the rounds that sort and
    // absorb changes go without it.
    return bench::runBenchmarks(argc, argv, [] { registerAll(); });
}
