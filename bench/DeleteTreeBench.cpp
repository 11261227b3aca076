// Deleting a directory tree of many files through each road of the delete engine: the client's
// walk, one delete request per file, and the agent's remote delete, which the workstation only
// polls. The reference is `rm -r` of the same tree made on a plain folder, in the same rounds.
// Every round builds its tree anew before the clock starts, and checks that the delete took
// every file and directory; the requests the library sent are counted.
//
//   NW_BENCH_ENTRIES   files in the tree (10000 unless set), ten directories of them
//   NW_BENCH_ROUNDS    rounds (3 unless set)

#include "bench/BenchSupport.h"
#include "filemgr/uDelDir.h"
#include "lab/network/Network.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;

constexpr int Directories = 10;

int entries()
{
    return envInt("NW_BENCH_ENTRIES", 10000);
}

// A server with the agent and DATA:TREE holding the files in ten directories.
class TreeWorld
{
public:
    TreeWorld()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
        lab::network::build(*lab_, [&](lab::network::Builder &b) {
            bench::buildServer(b, &ref_);
            for (int i = 0; i < entries(); ++i)
                b.file(QStringLiteral("FS1"),
                       QStringLiteral("DATA:TREE\\D%1\\F%2.DAT")
                           .arg(i % Directories)
                           .arg(i, 7, 10, QLatin1Char('0')),
                       "x");
        });
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
        nw::ClearNCPExtensionCache();
    }
    ~TreeWorld() { nw::ClearNCPExtensionCache(); }

    nwc::ConnRef ref() const { return ref_; }
    lab::client::Instrumentation &calls() { return client_->instrumentation(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
};

void deleteTree(benchmark::State &state, bool agent)
{
    const nw::ScopedSet road(nw::SetRP_DeleteFiles, agent);
    const nw::ScopedSet privileges(nw::SetConsolePrivileges, true);
    double requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<TreeWorld>();
        const int before = world->calls().total();
        state.ResumeTiming();
        filemgr::TDeleteCtrl ctrl;
        ctrl.Mask = QStringLiteral("*.*");
        filemgr::DeleteDirectory(world->ref(), "DATA:TREE", ctrl);
        state.PauseTiming();
        requests = world->calls().total() - before;
        if (ctrl.DeletedFiles != entries() || ctrl.DeletedDirs != Directories + 1) {
            const std::string what = "deleted " + std::to_string(ctrl.DeletedFiles) + " files, " +
                                     std::to_string(ctrl.DeletedDirs) + " directories";
            state.SkipWithError(what.c_str());
        }
        world.reset();
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
    state.SetItemsProcessed(entries());
}

void BM_ClientRoad(benchmark::State &state)
{
    deleteTree(state, false);
}

void BM_AgentRoad(benchmark::State &state)
{
    deleteTree(state, true);
}

// rm -r of the same tree made on a plain folder.
void BM_RmR(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString tree = dir.path() + QStringLiteral("/TREE");
        for (int d = 0; d < Directories; ++d)
            QDir().mkpath(tree + QStringLiteral("/D%1").arg(d));
        for (int i = 0; i < entries(); ++i) {
            QFile file(tree + QStringLiteral("/D%1/F%2.DAT")
                                  .arg(i % Directories)
                                  .arg(i, 7, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
                state.SkipWithError("the tree could not be made");
        }
        state.ResumeTiming();
        const int rc = QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-r"), tree});
        state.PauseTiming();
        if (rc != 0 || QFile::exists(tree))
            state.SkipWithError("rm -r failed");
        state.ResumeTiming();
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
            bench::registerRun("BM_RmR" + round, &BM_RmR);
            bench::registerRun("BM_ClientRoad" + round, &BM_ClientRoad);
            bench::registerRun("BM_AgentRoad" + round, &BM_AgentRoad);
        }
    });
}
