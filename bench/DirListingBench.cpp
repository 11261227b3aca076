// Listing one directory of many entries: through the client's entry scan (the file views' client
// road), through the agent's directory listing (their agent road) both at the library's own
// polling pace and flat out, and, as the reference, with readdir and stat on the very folder the
// lab keeps the volume in. The roads take turns round by round (reference, client, agent, ...),
// so that a disk or machine that changes speed during the run weighs on each of them alike.
// Every listing records wall clock and the CPU time of the whole process (the agent's runner
// works on a thread of its own), and the calls it made on the wire.
//
// Building: adding files one by one through the builder to one folder, per file, for folders
// of several sizes, without settings and with them; a linear builder takes the same time per
// file whatever the size.
//
// Sizes: the roads are timed over folders of several sizes in turn (each built before its
// rounds, and gone after them), so that the time per entry shows whether a listing is linear.
// The files are empty: a folder of a million entries of one byte would hold a million pages of
// a memory file system. Through the builder a folder fills more slowly the fuller it is: a large
// one is dropped into the volume's folder by hand, as a user copies a tree into it, and the server
// finds its files as it finds any such. Every listing is checked name by name: each file of the
// folder once, and nothing else.
//
//   NW_BENCH_ENTRIES   comma list of entries in the listed directory (100000 unless set)
//   NW_BENCH_BY_HAND   1: the files dropped into the folder by hand; 0: made through the
//                      builder, each with its row (by hand from 200,001 entries on unless set)
//   NW_BENCH_ROUNDS    rounds of the listing roads (5 unless set)
//   NW_BENCH_BUILD     comma list of folder sizes to build (1000,3000,10000 unless set; empty:
//                      none)

#include "bench/BenchSupport.h"
#include "lab/agents/Runtime.h"
#include "lab/client/Instrumentation.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/rpFileSearch.h"
#include "nw/rpRequester.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char *Server = "FS1";

using bench::envInt;

// The folder sizes the roads are timed over, in their order.
std::vector<int> folderSizes()
{
    std::vector<int> sizes;
    for (const QString &size : qEnvironmentVariable("NW_BENCH_ENTRIES", QStringLiteral("100000"))
                                   .split(u',', Qt::SkipEmptyParts))
        if (const int n = size.toInt(); n > 0)
            sizes.push_back(n);
    return sizes;
}

// The world of the size being timed: built by the first round of a size (outside its timing),
// the world of the size before going first.
std::unique_ptr<bench::BigFolderWorld> &current()
{
    static std::unique_ptr<bench::BigFolderWorld> w;
    return w;
}

// The listings here run flat out unless paced by the runner: the library's sleeps take no time.
bench::BigFolderWorld &world(int entries = 0)
{
    static nw::ScopedSet noSleep{nw::SetSleeper, [](std::chrono::milliseconds) {}};
    std::unique_ptr<bench::BigFolderWorld> &w = current();
    if (!w || (entries > 0 && w->entries() != entries)) {
        w.reset();
        const int n = entries > 0 ? entries : folderSizes().front();
        const bool byHand = qEnvironmentVariableIsSet("NW_BENCH_BY_HAND")
                                ? qEnvironmentVariable("NW_BENCH_BY_HAND") == u"1"
                                : n > 200000;
        w = std::make_unique<bench::BigFolderWorld>(n, QByteArray(), byHand);
    }
    return *w;
}

// The calls a listing made on the wire, per listing.
void countCalls(benchmark::State &state, std::int64_t listings)
{
    const lab::client::Instrumentation &calls = world().calls();
    const double n = double(std::max<std::int64_t>(listings, 1));
    state.counters["wire_calls"] = double(calls.total()) / n;
    state.counters["scan_calls"] = double(calls.count("scanNSEntryInfo")) / n;
    state.counters["ncpx_calls"] = double(calls.count("request")) / n;
    state.counters["dropped_by_hand"] = world().byHand() ? 1 : 0;
}

// Whether a listing named each file of the folder once and nothing else, checked outside the
// round's time; else the run fails, naming the first name that is wrong.
bool checkNames(benchmark::State &state, const std::string &what, const QByteArrayList &names)
{
    state.PauseTiming();
    const int expected = world().entries();
    std::vector<bool> seen(std::size_t(expected), false);
    bool whole = true;
    for (const QByteArray &name : names) {
        bool ok = name.size() == 12 && name.startsWith('F') && name.endsWith(".DAT");
        const int i = ok ? name.mid(1, 7).toInt(&ok) : -1;
        if (!ok || i < 0 || i >= expected || seen[std::size_t(i)] ||
            bench::BigFolderWorld::fileName(i) != name) {
            state.SkipWithError(
                (what + ": a name not made, or listed twice: " + name.toStdString()).c_str());
            whole = false;
            break;
        }
        seen[std::size_t(i)] = true;
    }
    whole = whole && bench::checkCount(state, what, names.size(), expected);
    state.ResumeTiming();
    return whole;
}

void BM_ReaddirStat(benchmark::State &state)
{
    world(int(state.range(0)));
    bench::timeReaddirStat(state, world().folder(), world().entries());
    state.counters["wire_calls"] = 0;
}

// The file views' client road: a directory handle, then the entry scan with name, attributes,
// size, modify and creation fields, one entry per call.
void BM_ClientScan(benchmark::State &state)
{
    world(int(state.range(0)));
    nw::ConnHandleScope conn(world().ref());
    world().calls().resetCounts();
    std::int64_t entries = 0;
    for (auto _ : state) {
        nw::DirHandleScope dir(conn.Handle(), nw::AllocDirHandle(conn.Handle(), "DATA:BIG"));
        nwc::SearchSequence seq;
        nwc::EntryInfo info;
        QByteArrayList names;
        std::int64_t n = 0;
        nwc::Completion rc = 0;
        while ((rc = nw::NWClient().entries().scanNSEntryInfo(conn.Handle(), dir.Get(), nwc::NsLong,
                                                              nwc::SA_FILES_ALL, seq, "*", 0x18D,
                                                              info)) == 0) {
            names.append(info.name);
            ++n;
        }
        // Only the end of the scan ends a whole listing; any other answer cut it short.
        if (!bench::checkListing(state, rc, n, world().entries()) ||
            !checkNames(state, "the client's scan", names))
            break;
        entries += n;
    }
    state.SetItemsProcessed(entries);
    countCalls(state, std::int64_t(state.iterations()));
}

// The agent road: the directory listing procedure, fetched in batches. Paced, the library
// sleeps between its polls as it does in the programs; flat out, it polls again at once.
void agentListing(benchmark::State &state, bool paced)
{
    world(int(state.range(0)));
    const nw::Sleeper previous =
        nw::SetSleeper(paced ? nw::Sleeper() : nw::Sleeper([](std::chrono::milliseconds) {}));
    world().calls().resetCounts();
    std::int64_t entries = 0;
    for (auto _ : state) {
        nw::TDirListProcess p(world().ref(), 1, "*.*", "DATA:BIG");
        QByteArrayList names;
        if (!p.ListInto(names)) {
            state.SkipWithError("the agent's listing did not open or failed");
            break;
        }
        if (!checkNames(state, "the agent's listing", names))
            break;
        entries += names.size();
    }
    nw::SetSleeper(previous);
    state.SetItemsProcessed(entries);
    countCalls(state, std::int64_t(state.iterations()));
}

void BM_AgentPaced(benchmark::State &state)
{
    agentListing(state, true);
}

void BM_AgentFlatOut(benchmark::State &state)
{
    agentListing(state, false);
}

// Adds state.range(0) files to one folder of a new lab through the builder, in one build, with
// settings (an owner's rights and dates to keep) or without.
void buildFiles(benchmark::State &state, const lab::server::fs::EntrySettings &settings)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        std::unique_ptr<lab::server::Lab> lab = lab::network::open(dir.path());
        lab::network::build(*lab,
                            [&](lab::network::Builder &b) { bench::buildServer(b, nullptr); });
        state.ResumeTiming();
        lab::network::build(*lab, [&](lab::network::Builder &b) {
            for (int i = 0; i < n; ++i)
                b.file(QString::fromLatin1(Server),
                       QStringLiteral("DATA:BIG\\F%1.DAT").arg(i, 7, 10, QLatin1Char('0')), "x",
                       settings);
        });
        state.PauseTiming();
        const std::int64_t made = bench::readdirStat(
            QFile::encodeName(lab->folder() + QStringLiteral("/volumes/FS1/DATA/BIG")));
        lab.reset();
        state.ResumeTiming();
        if (!bench::checkCount(state, "files in the built folder", made, n))
            break;
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}

void BM_BuildFiles(benchmark::State &state)
{
    buildFiles(state, {});
}

void BM_BuildFilesWithSettings(benchmark::State &state)
{
    buildFiles(state, {.attributes = nwc::FA_READ_ONLY,
                       .modified = QDateTime(QDate(2001, 3, 12), QTime(8, 30), Qt::UTC)});
}

void registerAll()
{
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (const int entries : folderSizes())
        for (int r = 0; r < rounds; ++r) {
            const std::string round = "/round:" + std::to_string(r);
            for (const auto &[name, fn] : {std::pair{"BM_ReaddirStat", &BM_ReaddirStat},
                                           std::pair{"BM_ClientScan", &BM_ClientScan},
                                           std::pair{"BM_AgentPaced", &BM_AgentPaced},
                                           std::pair{"BM_AgentFlatOut", &BM_AgentFlatOut}})
                bench::registerRun(name + round, fn)->ArgName("entries")->Arg(entries);
        }
    const QString sizes = qEnvironmentVariableIsSet("NW_BENCH_BUILD")
                              ? qEnvironmentVariable("NW_BENCH_BUILD")
                              : QStringLiteral("1000,3000,10000");
    for (const auto &[name, fn] :
         {std::pair{"BM_BuildFiles", &BM_BuildFiles},
          std::pair{"BM_BuildFilesWithSettings", &BM_BuildFilesWithSettings}})
        for (const QString &size : sizes.split(u',', Qt::SkipEmptyParts))
            bench::registerRun(name, fn)->Arg(size.toInt());
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv, [] { registerAll(); }, [] { current().reset(); });
}
