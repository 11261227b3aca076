// Copying a directory tree of many files with the copy engine: within one volume, where the
// server copies each file itself, and to a volume of another server of the tree, where every
// byte streams through the workstation. The reference is `cp -r` of the same tree on a plain
// folder, in the same alternating rounds. Trees of several sizes are copied, so that the time
// per file can be compared across them. Every round copies into a new target, and then counts
// what arrived on the disk: as many files as the tree holds, each with the bytes of its source
// (every file's bytes differ from the others'). The engine's own counts are checked too, and the
// requests the library sent are counted; the targets are deleted outside the clock.
//
//   NW_BENCH_SIZES     comma list of files per tree (1000,3000 unless set), in ten directories
//   NW_BENCH_FILE_KB   kilobytes per file (100 unless set)
//   NW_BENCH_ROUNDS    rounds per size (3 unless set)
//   NW_BENCH_CALLS     set: the requests of each copy by call, on standard error

#include "bench/BenchSupport.h"
#include "filemgr/uCopyDir.h"
#include "filemgr/uDelDir.h"
#include "lab/network/Network.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::envInt;

constexpr int Directories = 10;
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Password = "bench";

std::vector<int> sizes()
{
    return bench::envSizes("1000,3000");
}

qint64 fileBytes()
{
    return qint64(envInt("NW_BENCH_FILE_KB", 100)) * 1024;
}

// The bytes of file i of a tree: a pattern, with the file's number at its start so that no two
// files are alike.
QByteArray fileContents(int i)
{
    static const QByteArray pattern = [] {
        QByteArray bytes(fileBytes(), '\0');
        for (qsizetype k = 0; k < bytes.size(); ++k)
            bytes[k] = char((k * 131 + k / 4096) & 0xFF);
        return bytes;
    }();
    QByteArray bytes = pattern;
    const QByteArray stamp = "FILE " + QByteArray::number(i) + '\n';
    bytes.replace(0, std::min(stamp.size(), bytes.size()), stamp.left(bytes.size()));
    return bytes;
}

QString relativeFile(int i)
{
    return QStringLiteral("D%1/F%2.DAT").arg(i % Directories).arg(i, 7, 10, QLatin1Char('0'));
}

QString treeName(int files)
{
    return QStringLiteral("T%1").arg(files);
}

// What a copy of a tree of files left in folder, against the source: the files and bytes there,
// and whether each file holds its source's bytes; an empty answer when it all arrived, else what
// is wrong.
std::string checkCopy(const QString &folder, int files)
{
    qint64 found = 0, bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++found;
        bytes += it.fileInfo().size();
    }
    const qint64 wanted = qint64(files) * fileBytes();
    if (found != files || bytes != wanted)
        return "the copy holds " + std::to_string(found) + " files of " + std::to_string(files) +
               ", " + std::to_string(bytes) + " bytes of " + std::to_string(wanted);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + u'/' + relativeFile(i));
        if (!file.open(QIODevice::ReadOnly))
            return "the copy lacks " + relativeFile(i).toStdString();
        if (file.readAll() != fileContents(i))
            return "the copy of " + relativeFile(i).toStdString() + " differs from its source";
    }
    return {};
}

// FS1 and FS2 of the tree ORVEK, each with a large volume DATA, the administrator logged in to
// both; FS1's DATA:T<files> holds a tree of each size. The same trees as plain folders for
// `cp -r`.
class CopyWorld
{
public:
    CopyWorld()
    {
        if (!dir_.isValid() || !plain_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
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
                refs_[server] = b.login({QString::fromLatin1(Admin), QString::fromLatin1(Password),
                                         server, QStringLiteral("ORVEK")});
            }
            for (const int files : sizes())
                for (int i = 0; i < files; ++i)
                    b.file(QStringLiteral("FS1"),
                           QStringLiteral("DATA:") + treeName(files) + u'\\' +
                               relativeFile(i).replace(u'/', u'\\'),
                           fileContents(i));
        });
        for (const int files : sizes()) {
            for (int d = 0; d < Directories; ++d)
                QDir().mkpath(plainTree(files) + QStringLiteral("/D%1").arg(d));
            for (int i = 0; i < files; ++i) {
                QFile file(plainTree(files) + u'/' + relativeFile(i));
                const QByteArray contents = fileContents(i);
                if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
                    throw std::runtime_error("the plain tree could not be made");
            }
        }
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
    }

    lab::client::Instrumentation &calls() { return client_->instrumentation(); }
    QString volumeFolder(const QString &server) const
    {
        return dir_.path() + QStringLiteral("/volumes/") + server + QStringLiteral("/DATA");
    }
    nwc::ConnRef ref(const QString &server) const { return refs_.value(server); }
    QString plainTree(int files) const { return plain_.path() + u'/' + treeName(files); }
    QString plainRoot() const { return plain_.path(); }

private:
    QTemporaryDir dir_, plain_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    QHash<QString, nwc::ConnRef> refs_;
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
    for (const auto &[call, count] : gWorld->calls().counts())
        std::fprintf(stderr, "  %-22s %d\n", call.c_str(), count);
    std::fprintf(stderr, "  %-22s %d\n", "(all)", gWorld->calls().total());
    gWorld->calls().resetCounts();
}

// What the rounds before wrote goes to the disk before a round starts, outside the clock: a
// copy of a gigabyte leaves the kernel that much to write back, and a round that met it timed
// the write-back of the one before (cp -r took 0.5 to 4.4 s in three rounds of one run).
void settleDisk()
{
    ::sync();
}

void copyTree(benchmark::State &state, const QString &server)
{
    const int files = int(state.range(0));
    double requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        settleDisk();
        const QString target = QStringLiteral("C%1").arg(++gTarget);
        SilentProgress progress;
        filemgr::TCopyParams p;
        filemgr::InitCopyParams(p);
        p.Source = QStringLiteral("FS1/DATA:") + treeName(files);
        p.Dest = server + QStringLiteral("/DATA:") + target;
        p.IncludeSubdirs = true;
        p.Progress = &progress;
        if (qEnvironmentVariableIsSet("NW_BENCH_CALLS"))
            gWorld->calls().resetCounts(); // the copy's own calls only
        const int before = gWorld->calls().total();
        std::string wrong;
        state.ResumeTiming();
        try {
            filemgr::CopyDirectory(p);
        } catch (const std::exception &e) {
            wrong = e.what();
        }
        state.PauseTiming();
        requests = gWorld->calls().total() - before;
        if (qEnvironmentVariableIsSet("NW_BENCH_CALLS"))
            printCalls();
        const QString copied = gWorld->volumeFolder(server) + u'/' + target;
        if (wrong.empty())
            wrong = checkCopy(copied, files);
        if (wrong.empty() && (p.CopiedFiles != files || p.SkippedFiles != 0))
            wrong = "the engine says it copied " + std::to_string(p.CopiedFiles) + " and skipped " +
                    std::to_string(p.SkippedFiles);
        // The copy goes, so that every round copies beside the same tree: deleted and purged
        // through the server, and whatever it left taken off the disk.
        filemgr::TDeleteCtrl remove;
        remove.Mask = QStringLiteral("*.*");
        remove.PurgeImmediately = true;
        std::string removal;
        try {
            filemgr::DeleteDirectory(gWorld->ref(server), "DATA:" + target.toLatin1(), remove);
            if (remove.DeletedFiles != files)
                removal = "deleting the copy took " + std::to_string(remove.DeletedFiles) +
                          " files of " + std::to_string(files);
        } catch (const std::exception &e) {
            removal = std::string("deleting the copy failed: ") + e.what();
        }
        if (wrong.empty())
            wrong = removal;
        QDir(copied).removeRecursively();
        if (!wrong.empty()) {
            state.SkipWithError(wrong.c_str()); // the run ends here, its timer standing
            break;
        }
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
    state.SetItemsProcessed(files);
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
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        settleDisk();
        const QString target = gWorld->plainRoot() + QStringLiteral("/C%1").arg(++gTarget);
        state.ResumeTiming();
        const int rc = QProcess::execute(QStringLiteral("cp"),
                                         {QStringLiteral("-r"), gWorld->plainTree(files), target});
        state.PauseTiming();
        const std::string wrong = rc != 0 ? "cp -r failed" : checkCopy(target, files);
        QDir(target).removeRecursively();
        if (!wrong.empty()) {
            state.SkipWithError(wrong.c_str()); // the run ends here, its timer standing
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(files);
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv,
        [] {
            gWorld = std::make_unique<CopyWorld>();
            const int rounds = envInt("NW_BENCH_ROUNDS", 3);
            for (const int files : sizes())
                for (int r = 0; r < rounds; ++r) {
                    const std::string round = "/round:" + std::to_string(r);
                    for (const auto &[name, fn] :
                         {std::pair{"BM_CpR", &BM_CpR}, std::pair{"BM_ServerCopy", &BM_ServerCopy},
                          std::pair{"BM_Stream", &BM_Stream}})
                        bench::registerRun(name + round, fn)->ArgName("files")->Arg(files);
                }
        },
        [] { gWorld.reset(); });
}
