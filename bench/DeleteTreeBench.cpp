// Deleting a directory tree of many files through each road of the delete engine: the client's
// walk, one delete request per file, and the agent's remote delete, which the workstation only
// polls. The reference is `rm -r` of the same tree made on a plain folder, in the same rounds.
// Trees of several sizes are deleted, so that the time per file can be compared across them.
// Every round builds its tree anew before the clock starts, and checks afterwards that the
// tree's folder is gone from the disk, besides the engine's own count of what it deleted; the
// requests the library sent are counted.
//
//   NW_BENCH_SIZES     comma list of files per tree (1000,3000 unless set), in ten directories
//   NW_BENCH_ROUNDS    rounds per size (3 unless set)

#include "bench/BenchSupport.h"
#include "filemgr/uDelDir.h"
#include "lab/network/Network.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::envInt;

constexpr int Directories = 10;

std::vector<int> sizes()
{
    return bench::envSizes("1000,3000");
}

QString relativeFile(int i)
{
    return QStringLiteral("D%1/F%2.DAT").arg(i % Directories).arg(i, 7, 10, QLatin1Char('0'));
}

// A server with the agent and DATA:TREE holding the files in ten directories.
class TreeWorld
{
public:
    explicit TreeWorld(int files)
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
        lab::network::build(*lab_, [&](lab::network::Builder &b) {
            bench::buildServer(b, &ref_);
            for (int i = 0; i < files; ++i)
                b.file(QStringLiteral("FS1"),
                       QStringLiteral("DATA:TREE\\") + relativeFile(i).replace(u'/', u'\\'), "x");
        });
        tree_ = lab_->folder() + QStringLiteral("/volumes/FS1/DATA/TREE");
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
        nw::ClearNCPExtensionCache();
    }
    ~TreeWorld() { nw::ClearNCPExtensionCache(); }

    nwc::ConnRef ref() const { return ref_; }
    QString tree() const { return tree_; } // DATA:TREE on disk
    lab::client::Instrumentation &calls() { return client_->instrumentation(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
    QString tree_;
};

// Files under folder on the disk, or -1 when the folder is not there.
qint64 filesLeft(const QString &folder)
{
    if (!QFileInfo(folder).exists())
        return -1;
    qint64 n = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

void deleteTree(benchmark::State &state, bool agent)
{
    const int files = int(state.range(0));
    const nw::ScopedSet road(nw::SetRP_DeleteFiles, agent);
    const nw::ScopedSet privileges(nw::SetConsolePrivileges, true);
    double requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<TreeWorld>(files);
        const qint64 made = filesLeft(world->tree());
        const int before = world->calls().total();
        state.ResumeTiming();
        filemgr::TDeleteCtrl ctrl;
        ctrl.Mask = QStringLiteral("*.*");
        filemgr::DeleteDirectory(world->ref(), "DATA:TREE", ctrl);
        state.PauseTiming();
        requests = world->calls().total() - before;
        // The tree's folder is gone from the disk, and the engine says what it took.
        const qint64 left = filesLeft(world->tree());
        std::string wrong;
        if (made != files)
            wrong = "the tree to delete held " + std::to_string(made) + " files of " +
                    std::to_string(files);
        else if (left >= 0)
            wrong =
                "the tree's folder is still on the disk, with " + std::to_string(left) + " files";
        else if (ctrl.DeletedFiles != files || ctrl.DeletedDirs != Directories + 1)
            wrong = "the engine says it deleted " + std::to_string(ctrl.DeletedFiles) + " files, " +
                    std::to_string(ctrl.DeletedDirs) + " directories";
        world.reset();
        if (!wrong.empty()) {
            state.SkipWithError(wrong.c_str()); // the run ends here, its timer standing
            break;
        }
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
    state.SetItemsProcessed(files);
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
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString tree = dir.path() + QStringLiteral("/TREE");
        for (int d = 0; d < Directories; ++d)
            QDir().mkpath(tree + QStringLiteral("/D%1").arg(d));
        for (int i = 0; i < files; ++i) {
            QFile file(tree + u'/' + relativeFile(i));
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
                break;
        }
        if (const qint64 made = filesLeft(tree); made != files) {
            state.SkipWithError(("the tree to delete held " + std::to_string(made) + " files of " +
                                 std::to_string(files))
                                    .c_str());
            break;
        }
        state.ResumeTiming();
        const int rc = QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-r"), tree});
        state.PauseTiming();
        if (rc != 0 || filesLeft(tree) >= 0) {
            state.SkipWithError("rm -r left the tree on the disk");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(files);
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] {
        const int rounds = envInt("NW_BENCH_ROUNDS", 3);
        for (const int files : sizes())
            for (int r = 0; r < rounds; ++r) {
                const std::string round = "/round:" + std::to_string(r);
                for (const auto &[name, fn] :
                     {std::pair{"BM_RmR", &BM_RmR}, std::pair{"BM_ClientRoad", &BM_ClientRoad},
                      std::pair{"BM_AgentRoad", &BM_AgentRoad}})
                    bench::registerRun(name + round, fn)->ArgName("files")->Arg(files);
            }
    });
}
