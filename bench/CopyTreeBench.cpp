// Copying a directory tree of many files with the copy engine: within one volume, where the
// server copies each file itself, and to a volume of another server of the tree, where every
// byte streams through the workstation. The reference is `cp -r` of the same tree on a plain
// folder, in the same alternating rounds. Every round copies into a new target, checks that
// each file arrived, and counts the requests the library sent; the targets are removed from
// the disk outside the clock.
//
//   NW_BENCH_ENTRIES   files in the tree (10000 unless set), in ten directories
//   NW_BENCH_FILE_KB   kilobytes per file (100 unless set)
//   NW_BENCH_ROUNDS    rounds (3 unless set)
//   NW_BENCH_CALLS     set: the requests of each copy by call, on standard error

#include "bench/BenchSupport.h"
#include "filemgr/uCopyDir.h"
#include "lab/network/Network.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;

constexpr int Directories = 10;
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Password = "bench";

int entries()
{
    return envInt("NW_BENCH_ENTRIES", 10000);
}

QByteArray fileContents()
{
    QByteArray bytes(envInt("NW_BENCH_FILE_KB", 100) * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 4096) & 0xFF);
    return bytes;
}

QString relativeFile(int i)
{
    return QStringLiteral("D%1/F%2.DAT").arg(i % Directories).arg(i, 7, 10, QLatin1Char('0'));
}

// FS1 and FS2 of the tree ORVEK, each with a large volume DATA, the administrator logged in to
// both; FS1's DATA:TREE holds the files. The same tree as a plain folder for `cp -r`.
class CopyWorld
{
public:
    CopyWorld()
    {
        if (!dir_.isValid() || !plain_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
        const QByteArray contents = fileContents();
        lab::network::build(*lab_, [&](lab::network::Builder &b) {
            b.tree(QStringLiteral("ORVEK"));
            b.user(QStringLiteral("ORVEK"), QString::fromLatin1(Admin),
                   QString::fromLatin1(Password));
            for (const QString server : {"FS1", "FS2"}) {
                lab::server::ServerSettings s;
                s.name = server;
                s.tree = QStringLiteral("ORVEK");
                b.server(s);
                lab::server::fs::VolumeSettings v;
                v.server = server;
                v.name = QStringLiteral("DATA");
                v.totalKB = std::uint64_t(512) * 1024 * 1024;
                b.volume(v);
                b.login({QString::fromLatin1(Admin), QString::fromLatin1(Password), server,
                         QStringLiteral("ORVEK")});
            }
            for (int i = 0; i < entries(); ++i)
                b.file(QStringLiteral("FS1"),
                       QStringLiteral("DATA:TREE\\") + relativeFile(i).replace(u'/', u'\\'),
                       contents);
        });
        for (int d = 0; d < Directories; ++d)
            QDir().mkpath(plainTree() + QStringLiteral("/D%1").arg(d));
        for (int i = 0; i < entries(); ++i) {
            QFile file(plainTree() + u'/' + relativeFile(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
                throw std::runtime_error("the plain tree could not be made");
        }
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
    }

    lab::client::Instrumentation &calls() { return client_->instrumentation(); }
    QString volumeFolder(const QString &server) const
    {
        return dir_.path() + QStringLiteral("/volumes/") + server + QStringLiteral("/DATA");
    }
    QString plainTree() const { return plain_.path() + QStringLiteral("/TREE"); }
    QString plainRoot() const { return plain_.path(); }

private:
    QTemporaryDir dir_, plain_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
};

std::unique_ptr<CopyWorld> gWorld;
int gTarget = 0;

class SilentProgress final : public filemgr::ICopyProgress
{
public:
    bool Aborted() const override { return false; }
    void ProcessMessages() override {}
    void ShowScanPage() override {}
    void ShowCopyPage() override {}
    void SetScanDir(const QString &) override {}
    void SetFromTo(const QString &, const QString &) override {}
    void SetFileProgress(qint64, qint64) override {}
    void SetTotalProgress(int) override {}
};

// The calls a copy makes, by name, to standard error; the counters start again.
void printCalls()
{
    static const char *const calls[] = {"allocTempNSDirHandle",
                                        "closeConnHandle",
                                        "closeFile",
                                        "createDirectory",
                                        "deallocDirHandle",
                                        "deleteFile",
                                        "getConnHandleInfo",
                                        "getEffectiveRights",
                                        "getFileInfo",
                                        "getNSEntryInfo",
                                        "getNSPath",
                                        "getNameSpaces",
                                        "getOpenFileSize",
                                        "getVolumeNumber",
                                        "modifyDosInfo",
                                        "openConnByReference",
                                        "openFile",
                                        "parseServerPath",
                                        "readAt",
                                        "renameFile",
                                        "scanNSEntryInfo",
                                        "scanTrustees",
                                        "serverFileCopy",
                                        "setFileAttributes",
                                        "setFileTimes",
                                        "writeAt"};
    for (const char *call : calls)
        if (gWorld->calls().count(call) > 0)
            std::fprintf(stderr, "  %-22s %d\n", call, gWorld->calls().count(call));
    std::fprintf(stderr, "  %-22s %d\n", "(all)", gWorld->calls().total());
    gWorld->calls().resetCounts();
}

void copyTree(benchmark::State &state, const QString &server)
{
    double requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = QStringLiteral("C%1").arg(++gTarget);
        SilentProgress progress;
        filemgr::TCopyParams p;
        filemgr::InitCopyParams(p);
        p.Source = QStringLiteral("FS1/DATA:TREE");
        p.Dest = server + QStringLiteral("/DATA:") + target;
        p.IncludeSubdirs = true;
        p.Progress = &progress;
        const int before = gWorld->calls().total();
        state.ResumeTiming();
        try {
            filemgr::CopyDirectory(p);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
        state.PauseTiming();
        requests = gWorld->calls().total() - before;
        if (qEnvironmentVariableIsSet("NW_BENCH_CALLS"))
            printCalls();
        const QString copied = gWorld->volumeFolder(server) + u'/' + target;
        if (p.CopiedFiles != entries() || p.SkippedFiles != 0 ||
            QFile(copied + u'/' + relativeFile(entries() - 1)).size() !=
                envInt("NW_BENCH_FILE_KB", 100) * 1024) {
            const std::string what = "copied " + std::to_string(p.CopiedFiles) + ", skipped " +
                                     std::to_string(p.SkippedFiles);
            state.SkipWithError(what.c_str());
        }
        // The lab's rows of the copy stay; its bytes would fill the disk over the rounds.
        QDir(copied).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
    state.SetItemsProcessed(entries());
}

void BM_ServerCopy(benchmark::State &state)
{
    copyTree(state, QStringLiteral("FS1"));
}

void BM_Stream(benchmark::State &state)
{
    copyTree(state, QStringLiteral("FS2"));
}

void BM_CpR(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = gWorld->plainRoot() + QStringLiteral("/C%1").arg(++gTarget);
        state.ResumeTiming();
        const int rc = QProcess::execute(QStringLiteral("cp"),
                                         {QStringLiteral("-r"), gWorld->plainTree(), target});
        state.PauseTiming();
        if (rc != 0 || !QFile::exists(target + u'/' + relativeFile(entries() - 1)))
            state.SkipWithError("cp -r failed");
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(entries());
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv,
        [] {
            gWorld = std::make_unique<CopyWorld>();
            const int rounds = envInt("NW_BENCH_ROUNDS", 3);
            for (int r = 0; r < rounds; ++r) {
                const std::string round = "/round:" + std::to_string(r);
                bench::registerRun("BM_CpR" + round, &BM_CpR);
                bench::registerRun("BM_ServerCopy" + round, &BM_ServerCopy);
                bench::registerRun("BM_Stream" + round, &BM_Stream);
            }
        },
        [] { gWorld.reset(); });
}
