// Searching a directory tree of many text files with the file search thread, by a name mask
// and by a word in the contents, on the agent's road and on the client's walk. The references
// are `find <folder> -name <mask>` and `grep -rl <word> <folder>` on the volume's own folder,
// in the same alternating rounds. Every round checks that it found every file it should.
//
//   NW_BENCH_ENTRIES   files in the tree (100000 unless set), in directories of 1000
//   NW_BENCH_ROUNDS    rounds (3 unless set)
//   NW_BENCH_ROADS     "agent", "client" or both (unless set)

#include "bench/BenchSupport.h"
#include "lab/network/Network.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/uSearchResultsFileList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;

constexpr int FilesPerDirectory = 1000;
constexpr const char *Mask = "*7.TXT";
constexpr const char *Word = "NEEDLE";

int entries()
{
    return envInt("NW_BENCH_ENTRIES", 100000);
}

// One file in ten ends in 7 and one in ten (others) holds the word.
bool holdsWord(int i)
{
    return i % 10 == 3;
}

int expectedByMask()
{
    int n = 0;
    for (int i = 0; i < entries(); ++i)
        n += i % 10 == 7;
    return n;
}

int expectedByWord()
{
    int n = 0;
    for (int i = 0; i < entries(); ++i)
        n += holdsWord(i);
    return n;
}

QByteArray contents(int i)
{
    QByteArray text = "Line one of file " + QByteArray::number(i) +
                      "\nsome words that are not the one searched for, and more of them\n";
    text += holdsWord(i) ? QByteArray("here is the ") + Word + " we look for\n"
                         : QByteArray("here is nothing we look for\n");
    return text + "the end\n";
}

// FS1 with both agents and DATA:TREE, its files dropped into the volume's folder as a user
// would: a file there is an entry of the volume.
class SearchWorld
{
public:
    SearchWorld()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
        lab::network::build(*lab_, [&](lab::network::Builder &b) {
            bench::buildServer(b, &ref_);
            // The one-shot agent needs the server's library of calls.
            lab::server::ModuleHeader calls;
            calls.name = QStringLiteral("CALNLM32.NLM");
            b.module(QStringLiteral("FS1"), calls.name, calls);
            b.loadAtConsole(QStringLiteral("FS1"), QStringLiteral("CALNLM32"));
            b.moduleFile(QStringLiteral("FS1"), QStringLiteral("ZP5LIB.NLM"));
            b.loadModule(QStringLiteral("FS1"), QStringLiteral("ZP5LIB.NLM"));
            b.directory(QStringLiteral("FS1"), QStringLiteral("DATA:TREE"));
        });
        folder_ = lab_->folder() + QStringLiteral("/volumes/FS1/DATA/TREE");
        for (int i = 0; i < entries(); ++i) {
            const QString sub =
                folder_ + QStringLiteral("/D%1").arg(i / FilesPerDirectory, 3, 10, QChar('0'));
            if (i % FilesPerDirectory == 0 && !QDir().mkpath(sub))
                throw std::runtime_error("the tree could not be made");
            QFile file(sub + QStringLiteral("/F%1.TXT").arg(i, 7, 10, QChar('0')));
            const QByteArray bytes = contents(i);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw std::runtime_error("the tree could not be made");
        }
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
        cache_ = std::make_unique<nw::found::TFileCache>();
        thread_ = std::make_unique<nw::TFileSearchThread>(*cache_);
        thread_->OnTerminate = [this](nw::TExThread &) { ++passes_; };
    }
    ~SearchWorld()
    {
        thread_.reset();
        cache_.reset();
    }

    // One search; the files found, or -1 when it did not end whole or took the other road.
    int search(bool agent, bool byContent)
    {
        nw::SetRP_SearchFiles(agent);
        nw::ClearNCPExtensionCache();
        cache_->Clear();
        nw::TSearchCtrl ctrl;
        nw::InitSearchCtrl(ctrl);
        ctrl.Path = "DATA:TREE";
        ctrl.SubDirs = true;
        if (byContent) {
            ctrl.Text = Word;
            ctrl.CaseSensitive = true;
        } else {
            ctrl.Masks = {QString::fromLatin1(Mask)};
        }
        const int before = passes_.load();
        thread_->StartSearch(ref_, ctrl);
        nw::ServeHandOversUntil([&] { return passes_.load() > before; });
        if (thread_->LastEnd() != nw::TSearchEnd::Complete || thread_->UsedAgent() != agent)
            return -1;
        return cache_->Count();
    }

    QString folder() const { return folder_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    std::unique_ptr<nw::found::TFileCache> cache_;
    std::unique_ptr<nw::TFileSearchThread> thread_;
    nwc::ConnRef ref_ = 0;
    QString folder_;
    std::atomic<int> passes_{0};
};

std::unique_ptr<SearchWorld> gWorld;

void searchRound(benchmark::State &state, bool agent, bool byContent)
{
    const int expected = byContent ? expectedByWord() : expectedByMask();
    for (auto _ : state) {
        const int found = gWorld->search(agent, byContent);
        if (found != expected) {
            const std::string what =
                "found " + std::to_string(found) + " of " + std::to_string(expected);
            state.SkipWithError(what.c_str());
        }
    }
    state.SetItemsProcessed(entries());
}

// The reference tool's output, a path a line: the lines it printed.
void toolRound(benchmark::State &state, const QString &program, const QStringList &args,
               int expected)
{
    for (auto _ : state) {
        QProcess tool;
        tool.start(program, args);
        tool.waitForFinished(-1);
        const int found = int(tool.readAllStandardOutput().count('\n'));
        if (tool.exitCode() != 0 || found != expected)
            state.SkipWithError((program.toStdString() + " failed").c_str());
    }
    state.SetItemsProcessed(entries());
}

void BM_Find(benchmark::State &state)
{
    toolRound(state, QStringLiteral("find"),
              {gWorld->folder(), QStringLiteral("-name"), QString::fromLatin1(Mask)},
              expectedByMask());
}

void BM_Grep(benchmark::State &state)
{
    toolRound(state, QStringLiteral("grep"),
              {QStringLiteral("-rl"), QString::fromLatin1(Word), gWorld->folder()},
              expectedByWord());
}

void BM_NameAgent(benchmark::State &state)
{
    searchRound(state, true, false);
}
void BM_NameClient(benchmark::State &state)
{
    searchRound(state, false, false);
}
void BM_ContentAgent(benchmark::State &state)
{
    searchRound(state, true, true);
}
void BM_ContentClient(benchmark::State &state)
{
    searchRound(state, false, true);
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv,
        [] {
            gWorld = std::make_unique<SearchWorld>();
            const int rounds = envInt("NW_BENCH_ROUNDS", 3);
            const QByteArray roads = qgetenv("NW_BENCH_ROADS");
            const bool agent = roads.isEmpty() || roads.contains("agent");
            const bool client = roads.isEmpty() || roads.contains("client");
            for (int r = 0; r < rounds; ++r) {
                const std::string round = "/round:" + std::to_string(r);
                bench::registerRun("BM_Find" + round, &BM_Find);
                if (agent)
                    bench::registerRun("BM_NameAgent" + round, &BM_NameAgent);
                if (client)
                    bench::registerRun("BM_NameClient" + round, &BM_NameClient);
                bench::registerRun("BM_Grep" + round, &BM_Grep);
                if (agent)
                    bench::registerRun("BM_ContentAgent" + round, &BM_ContentAgent);
                if (client)
                    bench::registerRun("BM_ContentClient" + round, &BM_ContentClient);
            }
        },
        [] { gWorld.reset(); });
}
