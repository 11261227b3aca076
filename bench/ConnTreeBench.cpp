// The connection tree refreshed through its background merge, without a display: a server of
// 1,000 connections holding 20,000 open files, shown as connections with every connection open
// to its files, and as open files grouped by directory with every directory open. Between two
// refreshes a tenth of the connections move to another address and a fifth of them swap a file,
// so that each merge renames, adds and deletes besides matching. Per refresh the main thread's
// CPU time (the merge's hand-overs and the event loop serving them), the pass's wall time and
// the worker's CPU time, and within it the time the listings took, are recorded. The reference,
// in the same rounds, is the main thread inserting the same number of rows into a plain item
// model (QStandardItemModel, rows appended under their parents). Rounds alternate the three.
// Every round checks its work: a refresh, that the tree holds as many nodes as the server has
// things to show and shows the last generation's connections and files by their names; a
// reference, that its model holds every row.
//
//   NW_BENCH_CONNECTIONS   connections (1000 unless set)
//   NW_BENCH_FILES         open files per connection (20 unless set)
//   NW_BENCH_DIRS          directories the files lie in (200 unless set)
//   NW_BENCH_REFRESHES     refreshes per round (3 unless set)
//   NW_BENCH_ROUNDS        rounds (5 unless set)

#include "bench/BenchSupport.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/ConnList.h"
#include "nw/ExThreads.h"
#include "nw/NwClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QStandardItemModel>
#include <atomic>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A server whose connections and open files follow a generation number: connection n moves
// to a new address every tenth generation (a tenth of them at each), and its first file is
// replaced every fifth. Any thread.
class GeneratedServer final : public nw::IConnListSource
{
public:
    GeneratedServer()
        : FConns(envInt("NW_BENCH_CONNECTIONS", 1000)), FFiles(envInt("NW_BENCH_FILES", 20)),
          FDirs(envInt("NW_BENCH_DIRS", 200))
    {
    }

    void NextGeneration() { FGeneration.fetch_add(1); }
    int Connections() const { return FConns; }
    int Files() const { return FConns * FFiles; }
    int Dirs() const { return std::min(FDirs, Files()); }
    // The worker's CPU time inside the listings since the last call.
    double TakeListingMs() { return double(FListingNs.exchange(0)) / 1e6; }

    nw::TTreeItems ListConnections(nwc::ConnHandle, const std::atomic<bool> *) override
    {
        const Timed timed(*this);
        const int g = FGeneration.load();
        nw::TTreeItems items;
        items.reserve(FConns);
        for (int n = 1; n <= FConns; ++n)
            items.append({QStringLiteral("%1: USER%2 - %3 ")
                              .arg(n, 3)
                              .arg(n % 700, 4, 10, QLatin1Char('0'))
                              .arg(Address(n, g)),
                          0});
        return items;
    }
    nw::TTreeItems ListLoggedInUsers(nwc::ConnHandle, bool, const std::atomic<bool> *) override
    {
        return {};
    }
    nw::TTreeItems ListUserConnections(nwc::ConnHandle, const QString &, nwc::ObjectId) override
    {
        return {};
    }
    QStringList GetConnOpenFileDetails(nwc::ConnHandle, std::uint32_t number,
                                       const QString &) override
    {
        const Timed timed(*this);
        const int g = FGeneration.load();
        QStringList lines;
        for (int k = 0; k < FFiles; ++k)
            lines << Path(int(number), k, g) + QStringLiteral(" - (Read) Share");
        return lines;
    }
    QStringList GetFileConnections(nwc::ConnHandle, const QByteArray &) override { return {}; }
    QStringList ListServerOpenFiles(nwc::ConnHandle, const std::optional<QByteArray> &,
                                    const std::atomic<bool> *, const QString &) override
    {
        const Timed timed(*this);
        const int g = FGeneration.load();
        QStringList paths;
        paths.reserve(Files());
        for (int n = 1; n <= FConns; ++n)
            for (int k = 0; k < FFiles; ++k)
                paths << Path(n, k, g);
        return paths;
    }
    bool ListOpenFileDirsRemote(nwc::ConnRef, const QString &, QStringList &,
                                const std::atomic<bool> *, int &) override
    {
        return false;
    }

private:
    class Timed
    {
    public:
        explicit Timed(GeneratedServer &server) : FServer(server), FStart(ThreadCpuMs()) {}
        ~Timed() { FServer.FListingNs.fetch_add(std::int64_t((ThreadCpuMs() - FStart) * 1e6)); }

    private:
        GeneratedServer &FServer;
        double FStart;
    };

    static QString Address(int n, int g)
    {
        return QStringLiteral("10.%1.%2.%3").arg((g + n % 10) / 10 % 250).arg(n / 250).arg(n % 250);
    }
    QString Path(int n, int k, int g) const
    {
        const int dir = (n * FFiles + k) % Dirs();
        const int version = k == 0 ? (g + n % 5) / 5 : 0;
        return QStringLiteral("VOL1:DIR%1\\F%2_%3_%4.DAT")
            .arg(dir, 3, 10, QLatin1Char('0'))
            .arg(n, 4, 10, QLatin1Char('0'))
            .arg(k, 2, 10, QLatin1Char('0'))
            .arg(version);
    }

    const int FConns;
    const int FFiles;
    const int FDirs;
    std::atomic<int> FGeneration{0};
    std::atomic<std::int64_t> FListingNs{0};
};

// The tree with the worker's CPU time per whole pass.
class TimedTree : public nw::TNWConnTree
{
public:
    std::optional<nw::TTreeItems> GetChildItems(nwc::ConnHandle Handle,
                                                const nw::TTreeNodeInfo &Node,
                                                const QList<nw::TTreeNodeInfo> &Shown) override
    {
        if (Node.Id == 0)
            FStart = ThreadCpuMs();
        return TNWConnTree::GetChildItems(Handle, Node, Shown);
    }
    void AfterUpdate() override { FWorkerNs.store(std::int64_t((ThreadCpuMs() - FStart) * 1e6)); }
    double WorkerMs() const { return double(FWorkerNs.load()) / 1e6; }

private:
    double FStart = 0; // worker
    std::atomic<std::int64_t> FWorkerNs{0};
};

// The tree's two upper levels, each node as its parent's text and its own, a tab between them;
// a top-level node by its own text alone. Placeholders are left out.
QSet<QString> Shown(const nw::TTreeNodes &nodes)
{
    QSet<QString> shown;
    for (const nw::TTreeNodeInfo &top : nodes.Children(0)) {
        shown.insert(top.Text);
        for (const nw::TTreeNodeInfo &child : nodes.Children(top.Id))
            if (child.Image != nw::PlaceholderImage)
                shown.insert(top.Text + u'\t' + child.Text);
    }
    return shown;
}

// What the tree should show of the server's present generation, as Shown gives it: each
// connection with the lines of its files, or each directory with the names of the files open
// in it.
QSet<QString> Expected(GeneratedServer &server, bool byDir)
{
    QSet<QString> expected;
    if (byDir) {
        for (const QString &path : server.ListServerOpenFiles(0, std::nullopt, nullptr, {})) {
            const qsizetype slash = path.lastIndexOf(u'\\');
            expected.insert(path.left(slash));
            expected.insert(path.left(slash) + u'\t' + path.mid(slash + 1));
        }
    } else {
        for (const nw::TTreeItem &connection : server.ListConnections(0, nullptr)) {
            expected.insert(connection.Text);
            const std::uint32_t number = connection.Text.section(u':', 0, 0).trimmed().toUInt();
            for (const QString &line : server.GetConnOpenFileDetails(0, number, {}))
                expected.insert(connection.Text + u'\t' + line);
        }
    }
    server.TakeListingMs();
    return expected;
}

int CountNodes(const nw::TTreeNodes &nodes, nw::TTreeNodeId parent = 0)
{
    int count = 0;
    for (const nw::TTreeNodeInfo &child : nodes.Children(parent))
        count += 1 + CountNodes(nodes, child.Id);
    return count;
}

// The lab (one server, logged in, for the passes' handles) and both trees, made and opened
// before the first round.
class World
{
public:
    World()
    {
        if (!FDir.isValid())
            throw std::runtime_error("no temporary folder");
        FLab = lab::network::open(FDir.path());
        lab::network::build(*FLab, [&](lab::network::Builder &b) { bench::buildServer(b, &FRef); });
        FClient = std::make_unique<lab::client::LabClient>(*FLab);
        FScope = std::make_unique<nw::ClientInterfaceScope>(*FClient);
        Prepare(FConnections, false);
        Prepare(FByDir, true);
    }

    GeneratedServer &Server() { return *FServer; }
    TimedTree &Tree(bool byDir) { return byDir ? FByDir : FConnections; }

    // Every pass has ended and been handed over.
    static void Settle(TimedTree &tree)
    {
        while (tree.IsUpdating() || !tree.UpdateThread()->Parked()) {
            nw::ServeHandOversUntil([&] { return !tree.IsUpdating(); },
                                    std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
    }

private:
    void Prepare(TimedTree &tree, bool byDir)
    {
        tree.SetSource(FServer);
        tree.SetConnRefProvider([this] { return FRef; });
        tree.SetListOpenFiles(byDir);
        tree.SetGroupByDir(byDir);
        tree.RefreshAll();
        Settle(tree);
        // Requests during the first opening's pass pile into one whole pass at its end.
        for (const nw::TTreeNodeInfo &node : tree.Nodes().Children(0))
            tree.Expand(node.Id);
        Settle(tree);
    }

    QTemporaryDir FDir;
    std::unique_ptr<lab::server::Lab> FLab;
    std::unique_ptr<lab::client::LabClient> FClient;
    std::unique_ptr<nw::ClientInterfaceScope> FScope;
    nwc::ConnRef FRef = 0;
    std::shared_ptr<GeneratedServer> FServer = std::make_shared<GeneratedServer>();
    TimedTree FConnections;
    TimedTree FByDir;
};

std::unique_ptr<World> gWorld;

World &world()
{
    if (!gWorld)
        gWorld = std::make_unique<World>();
    return *gWorld;
}

void refresh(benchmark::State &state, bool byDir)
{
    TimedTree &tree = world().Tree(byDir);
    GeneratedServer &server = world().Server();
    const int refreshes = envInt("NW_BENCH_REFRESHES", 3);
    const int expected =
        byDir ? server.Dirs() + 2 * server.Files() : server.Connections() + server.Files();
    double mainMs = 0, passMs = 0, workerMs = 0, listingMs = 0;
    int nodes = 0;
    for (auto _ : state) {
        for (int i = 0; i < refreshes; ++i) {
            server.NextGeneration();
            server.TakeListingMs();
            bool ended = false;
            const QMetaObject::Connection done =
                QObject::connect(&tree, &nw::TNWConnTree::TerminateScanning, [&] { ended = true; });
            QElapsedTimer clock;
            clock.start();
            const double cpu = ThreadCpuMs();
            tree.Reload();
            nw::ServeHandOversUntil([&] { return ended; });
            mainMs += ThreadCpuMs() - cpu;
            passMs += double(clock.nsecsElapsed()) / 1e6;
            QObject::disconnect(done);
            workerMs += tree.WorkerMs();
            listingMs += server.TakeListingMs();
        }
        state.PauseTiming();
        nodes = CountNodes(tree.Nodes());
        state.ResumeTiming();
    }
    // Files by directory: each file once under its directory, each with its placeholder.
    if (nodes != expected) {
        state.SkipWithError(
            ("the tree holds " + std::to_string(nodes) + " nodes, not " + std::to_string(expected))
                .c_str());
    } else if (const QSet<QString> want = Expected(server, byDir); Shown(tree.Nodes()) != want) {
        // The last pass merged the server's present generation: every name moved is shown moved.
        const QSet<QString> shown = Shown(tree.Nodes());
        const QSet<QString> missing = QSet<QString>(want).subtract(shown);
        state.SkipWithError(
            ("the tree does not show the last generation: " + std::to_string(missing.size()) +
             " missing, such as \"" +
             (missing.isEmpty() ? std::string() : missing.begin()->toStdString()) + "\"")
                .c_str());
    }
    state.counters["main_cpu_ms"] = mainMs / refreshes;
    state.counters["pass_ms"] = passMs / refreshes;
    state.counters["worker_cpu_ms"] = workerMs / refreshes;
    state.counters["listing_cpu_ms"] = listingMs / refreshes;
    state.counters["nodes"] = nodes;
}

void BM_RefreshConnections(benchmark::State &state)
{
    refresh(state, false);
}

void BM_RefreshFilesByDir(benchmark::State &state)
{
    refresh(state, true);
}

// The main thread appending as many rows to a plain model as the connections tree shows, in
// the same parents.
void BM_ReferenceInserts(benchmark::State &state)
{
    GeneratedServer &server = world().Server();
    const int parents = server.Connections();
    const int children = server.Files() / parents;
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpu = ThreadCpuMs();
        QStandardItemModel model;
        for (int p = 0; p < parents; ++p) {
            auto *parent = new QStandardItem(QStringLiteral("%1: USER - 10.0.0.1 ").arg(p, 3));
            model.appendRow(parent);
            for (int c = 0; c < children; ++c)
                parent->appendRow(new QStandardItem(
                    QStringLiteral("VOL1:DIR%1\\F%2.DAT - (Read) Share").arg(c).arg(p)));
        }
        benchmark::DoNotOptimize(model.rowCount());
        cpuMs += ThreadCpuMs() - cpu;
        int rows = model.rowCount();
        for (int p = 0; p < model.rowCount(); ++p)
            rows += model.item(p)->rowCount();
        if (!bench::checkCount(state, "rows in the model", rows, parents * (children + 1)))
            break;
    }
    state.counters["main_cpu_ms"] = cpuMs;
    state.counters["rows"] = parents * (children + 1);
}

// The same rows added to the tree's own model, one by one in their sorted places, without a
// merge or a worker.
void BM_ReferenceTreeNodes(benchmark::State &state)
{
    GeneratedServer &server = world().Server();
    const int parents = server.Connections();
    const int children = server.Files() / parents;
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpu = ThreadCpuMs();
        nw::TTreeNodes nodes;
        for (int p = 0; p < parents; ++p) {
            const nw::TTreeNodeId parent = nodes.Add(
                0, QStringLiteral("%1: USER - 10.0.0.1 ").arg(p, 3), 0, nw::ConnConnectionImage);
            for (int c = 0; c < children; ++c)
                nodes.Add(parent,
                          QStringLiteral("VOL1:DIR%1\\F%2.DAT - (Read) Share").arg(c).arg(p),
                          QVariant(), nw::ConnFileImage);
        }
        benchmark::DoNotOptimize(nodes.rowCount());
        cpuMs += ThreadCpuMs() - cpu;
        if (!bench::checkCount(state, "nodes in the tree's model", CountNodes(nodes),
                               parents * (children + 1)))
            break;
    }
    state.counters["main_cpu_ms"] = cpuMs;
    state.counters["rows"] = parents * (children + 1);
}

void registerAll()
{
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        bench::registerRun("BM_RefreshConnections" + round, &BM_RefreshConnections);
        bench::registerRun("BM_ReferenceInserts" + round, &BM_ReferenceInserts);
        bench::registerRun("BM_ReferenceTreeNodes" + round, &BM_ReferenceTreeNodes);
        bench::registerRun("BM_RefreshFilesByDir" + round, &BM_RefreshFilesByDir);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv,
        [] {
            world();
            registerAll();
        },
        [] { gWorld.reset(); });
}
