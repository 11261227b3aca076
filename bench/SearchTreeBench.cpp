// Searching a directory tree of many text files with the file search thread, by a name mask
// and by a word in the contents, on the agent's road and on the client's walk. The references
// are `find <folder> -name <mask>` and `grep -rl <word> <folder>` on the volume's own folder,
// in the same alternating rounds. Trees of several sizes are searched, so that the time per file
// can be compared across them. Every round checks that it found the very files it should: the
// same set of directories and names, as many as are expected, no more.
//
//   NW_BENCH_SIZES     comma list of files per tree (1000,10000,100000 unless set), in
//                      directories of 1000
//   NW_BENCH_ROUNDS    rounds per size (3 unless set)
//   NW_BENCH_ROADS     "agent", "client" or both (unless set)

#include "bench/BenchSupport.h"
#include "lab/network/Network.h"
#include "nw/LibraryOptions.h"
#include "nw/ncpe.h"
#include "nw/uSearchResultsFileList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::envInt;

constexpr int FilesPerDirectory = 1000;
constexpr const char *Mask = "*7.TXT";
constexpr const char *Word = "NEEDLE";

std::vector<int> sizes()
{
    return bench::envSizes("1000,10000,100000");
}

// One file in ten ends in 7 and one in ten (others) holds the word.
bool holdsWord(int i)
{
    return i % 10 == 3;
}

bool matchesMask(int i)
{
    return i % 10 == 7;
}

QString treeName(int files)
{
    return QStringLiteral("S%1").arg(files);
}

// File i of a tree, from the tree's folder: its directory and its name.
QString relativeFile(int i)
{
    return QStringLiteral("D%1/F%2.TXT")
        .arg(i / FilesPerDirectory, 3, 10, QChar('0'))
        .arg(i, 7, 10, QChar('0'));
}

// The files of a tree of files that a search should find, as relativeFile names them.
QSet<QString> expected(int files, bool byContent)
{
    QSet<QString> set;
    for (int i = 0; i < files; ++i)
        if (byContent ? holdsWord(i) : matchesMask(i))
            set.insert(relativeFile(i));
    return set;
}

// A found path, whatever its form (a volume path with backslashes, a path on the disk), as
// relativeFile names it: its last directory and its name.
QString relativeOf(const QString &path)
{
    const QStringList parts =
        path.split(QRegularExpression(QStringLiteral("[\\\\/:]")), Qt::SkipEmptyParts);
    return parts.size() < 2 ? path : parts[parts.size() - 2] + u'/' + parts.back();
}

// What is wrong with found against the expected set, or an empty answer when they are the same.
std::string compareFound(const QStringList &found, const QSet<QString> &want)
{
    QSet<QString> got;
    for (const QString &path : found)
        got.insert(relativeOf(path));
    if (found.size() == want.size() && got == want)
        return {};
    const QSet<QString> missing = QSet<QString>(want).subtract(got);
    const QSet<QString> extra = QSet<QString>(got).subtract(want);
    std::string what = "found " + std::to_string(found.size()) + " of " +
                       std::to_string(want.size()) + " (" + std::to_string(missing.size()) +
                       " missing, " + std::to_string(extra.size()) + " not to be found";
    if (!missing.isEmpty())
        what += ", missing " + missing.begin()->toStdString();
    if (!extra.isEmpty())
        what += ", found " + extra.begin()->toStdString();
    return what + ")";
}

QByteArray contents(int i)
{
    QByteArray text = "Line one of file " + QByteArray::number(i) +
                      "\nsome words that are not the one searched for, and more of them\n";
    text += holdsWord(i) ? QByteArray("here is the ") + Word + " we look for\n"
                         : QByteArray("here is nothing we look for\n");
    return text + "the end\n";
}

// FS1 with both agents and DATA:S<files>, a tree of each size, its files dropped into the
// volume's folder as a user would: a file there is an entry of the volume.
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
            for (const int files : sizes())
                b.directory(QStringLiteral("FS1"), QStringLiteral("DATA:") + treeName(files));
        });
        for (const int files : sizes()) {
            for (int i = 0; i < files; ++i) {
                const QString path = folder(files) + u'/' + relativeFile(i);
                if (i % FilesPerDirectory == 0 && !QDir().mkpath(QFileInfo(path).path()))
                    throw std::runtime_error("the tree could not be made");
                QFile file(path);
                const QByteArray bytes = contents(i);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    throw std::runtime_error("the tree could not be made");
            }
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

    // One search of the tree of files; the paths of the files found, or an empty answer with
    // why when it did not end whole or took the other road.
    QStringList search(int files, bool agent, bool byContent, std::string &failure)
    {
        nw::SetRP_SearchFiles(agent);
        nw::ClearNCPExtensionCache();
        cache_->Clear();
        nw::TSearchCtrl ctrl;
        nw::InitSearchCtrl(ctrl);
        ctrl.Path = "DATA:" + treeName(files).toLatin1();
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
        if (thread_->LastEnd() != nw::TSearchEnd::Complete) {
            failure = "the search did not end whole";
            return {};
        }
        if (thread_->UsedAgent() != agent) {
            failure = "the search took the other road";
            return {};
        }
        QStringList found;
        const auto lock = cache_->Lock();
        for (int i = 0; i < cache_->Count(); ++i)
            found << QString::fromLatin1(cache_->PathOf(i));
        return found;
    }

    // The tree of files on the disk.
    QString folder(int files) const
    {
        return lab_->folder() + QStringLiteral("/volumes/FS1/DATA/") + treeName(files);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    std::unique_ptr<nw::found::TFileCache> cache_;
    std::unique_ptr<nw::TFileSearchThread> thread_;
    nwc::ConnRef ref_ = 0;
    std::atomic<int> passes_{0};
};

std::unique_ptr<SearchWorld> gWorld;

void searchRound(benchmark::State &state, bool agent, bool byContent)
{
    const int files = int(state.range(0));
    const QSet<QString> want = expected(files, byContent);
    for (auto _ : state) {
        std::string failure;
        const QStringList found = gWorld->search(files, agent, byContent, failure);
        state.PauseTiming();
        if (failure.empty())
            failure = compareFound(found, want);
        state.ResumeTiming();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.SetItemsProcessed(files);
}

// The reference tool's output, a path a line, against the files it should have found.
void toolRound(benchmark::State &state, const QString &program, const QStringList &args,
               bool byContent)
{
    const int files = int(state.range(0));
    const QSet<QString> want = expected(files, byContent);
    for (auto _ : state) {
        QProcess tool;
        tool.start(program, args);
        tool.waitForFinished(-1);
        const QByteArray out = tool.readAllStandardOutput();
        state.PauseTiming();
        std::string failure;
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            failure = program.toStdString() + " failed";
        else
            failure =
                compareFound(QString::fromLocal8Bit(out).split(u'\n', Qt::SkipEmptyParts), want);
        state.ResumeTiming();
        if (!failure.empty()) {
            state.SkipWithError((program.toStdString() + ": " + failure).c_str());
            break;
        }
    }
    state.SetItemsProcessed(files);
}

void BM_Find(benchmark::State &state)
{
    toolRound(
        state, QStringLiteral("find"),
        {gWorld->folder(int(state.range(0))), QStringLiteral("-name"), QString::fromLatin1(Mask)},
        false);
}

void BM_Grep(benchmark::State &state)
{
    toolRound(
        state, QStringLiteral("grep"),
        {QStringLiteral("-rl"), QString::fromLatin1(Word), gWorld->folder(int(state.range(0)))},
        true);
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
            for (const int files : sizes())
                for (int r = 0; r < rounds; ++r) {
                    const std::string round = "/round:" + std::to_string(r);
                    const auto add = [&](const char *name, void (*fn)(benchmark::State &)) {
                        bench::registerRun(name + round, fn)->ArgName("files")->Arg(files);
                    };
                    add("BM_Find", &BM_Find);
                    if (agent)
                        add("BM_NameAgent", &BM_NameAgent);
                    if (client)
                        add("BM_NameClient", &BM_NameClient);
                    add("BM_Grep", &BM_Grep);
                    if (agent)
                        add("BM_ContentAgent", &BM_ContentAgent);
                    if (client)
                        add("BM_ContentClient", &BM_ContentClient);
                }
        },
        [] { gWorld.reset(); });
}
