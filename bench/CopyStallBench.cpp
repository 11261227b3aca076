// How still the main thread stands while a copy of many files runs as a job with its progress
// dialog (`RunWithCopyProgress`, the copy on the job's worker): a timer probe ticks every
// millisecond on the main thread, and the longest gap between two ticks, less the millisecond,
// is the stall. The reference, measured in the same alternating rounds, is the same probe while
// the main thread idles in its event loop for as long as the last copy took. Two roads: within
// a volume, where the server copies each file, and to another server, where every byte streams
// through the workstation; and within a volume with the disk manager page showing the folder
// the files arrive in, so that every file the copy makes reaches the page's list through the
// directory-change notifier. The tree is one folder of files. Every round copies into a new target
// and then checks what arrived on the disk: every file, each with its source's bytes (no two files
// alike), and the engine's own counts, and with the page, that its list shows every file; the
// target is deleted outside the clock.
//
//   NW_BENCH_FILES     files in the tree (10000 unless set), in one folder
//   NW_BENCH_FILE_KB   kilobytes per file (1 unless set)
//   NW_BENCH_ROUNDS    rounds (3 unless set)

#include "bench/BenchSupport.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/uCopyDir.h"
#include "filemgr/uCopyProgressDlg.h"
#include "filemgr/uDelDir.h"
#include "lab/network/Network.h"
#include "nw/ExThreads.h"
#include "nw/NWFileListView.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/Memory.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Password = "bench";

int files()
{
    return envInt("NW_BENCH_FILES", 10000);
}

qint64 fileBytes()
{
    return qint64(envInt("NW_BENCH_FILE_KB", 1)) * 1024;
}

// The bytes of file i: a pattern with the file's number at its start, so that no two files are
// alike.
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
    return QStringLiteral("F%1.DAT").arg(i, 7, 10, QLatin1Char('0'));
}

// Empty when folder holds every file of the tree with its source's bytes and nothing else,
// else what is wrong.
std::string checkCopy(const QString &folder)
{
    qint64 found = 0, bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++found;
        bytes += it.fileInfo().size();
    }
    const qint64 wanted = qint64(files()) * fileBytes();
    if (found != files() || bytes != wanted)
        return "the copy holds " + std::to_string(found) + " files of " + std::to_string(files()) +
               ", " + std::to_string(bytes) + " bytes of " + std::to_string(wanted);
    for (int i = 0; i < files(); ++i) {
        QFile file(folder + u'/' + relativeFile(i));
        if (!file.open(QIODevice::ReadOnly))
            return "the copy lacks " + relativeFile(i).toStdString();
        if (file.readAll() != fileContents(i))
            return "the copy of " + relativeFile(i).toStdString() + " differs from its source";
    }
    return {};
}

// FS1 and FS2 of the tree ORVEK, each with a large volume DATA, the administrator logged in to
// both; FS1's DATA:TREE holds the tree.
class CopyWorld
{
public:
    CopyWorld()
    {
        if (!dir_.isValid())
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
            for (int i = 0; i < files(); ++i)
                b.file(QStringLiteral("FS1"),
                       QStringLiteral("DATA:TREE\\") + relativeFile(i).replace(u'/', u'\\'),
                       fileContents(i));
        });
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
    }

    QString volumeFolder(const QString &server) const
    {
        return dir_.path() + QStringLiteral("/volumes/") + server + QStringLiteral("/DATA");
    }
    nwc::ConnRef ref(const QString &server) const { return refs_.value(server); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    QHash<QString, nwc::ConnRef> refs_;
};

std::unique_ptr<CopyWorld> gWorld;
int gTarget = 0;
double gLastCopyMs = 1000; // how long the idle reference runs

// The longest gap between two ticks of a 1 ms timer while it runs, less the tick.
class StallProbe
{
public:
    StallProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
            ++FTicks;
        });
    }
    void Start()
    {
        FLongest = 0;
        FTicks = 0;
        FClock.start();
        FLast = 0;
        FTimer.start();
    }
    // Milliseconds.
    double Stop()
    {
        FTimer.stop();
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLast);
        return std::max(0.0, double(FLongest) / 1e6 - 1.0);
    }
    int Ticks() const { return FTicks; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
    int FTicks = 0;
};

// The disk manager page on the administrator's connection to server, shown.
std::unique_ptr<filemgr::TDiskManForm> shownPage(const QString &server)
{
    const nwc::ConnRef ref = gWorld->ref(server);
    auto page = std::make_unique<filemgr::TDiskManForm>([ref] { return ref; },
                                                        [] { return nw::TFileHighlight{}; });
    page->resize(1000, 700);
    page->show();
    page->Activate();
    return page;
}

// Until the page's tree and list have settled with rows rows in the list; false when they did
// not within two minutes.
bool settled(filemgr::TDiskManForm &page, int rows)
{
    return nw::ServeHandOversUntil(
        [&] {
            const nw::TNWFileListView &list = page.FileView().List();
            return !list.IsScanning() && !list.ListingOpen() && !list.ChangePending() &&
                   !list.IsSorting() && !page.DiskView().Tree().Updating() &&
                   (rows < 0 || page.FileView().model()->rowCount() == rows);
        },
        std::chrono::minutes(2));
}

void copyTree(benchmark::State &state, const QString &server, bool withPage = false)
{
    double stall = 0;
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = QStringLiteral("C%1").arg(++gTarget);
        std::unique_ptr<filemgr::TDiskManForm> page;
        if (withPage) {
            // The target folder stands before the copy (dropped in by hand), the page showing
            // it empty.
            QDir().mkpath(gWorld->volumeFolder(server) + u'/' + target);
            page = shownPage(server);
            page->DiskView().GoToPath(QStringLiteral("DATA:") + target);
            if (!settled(*page, 0)) {
                state.SkipWithError("the page did not show the empty target");
                break;
            }
        }
        filemgr::TCopyParams p;
        filemgr::InitCopyParams(p);
        p.Source = QStringLiteral("FS1/DATA:TREE");
        p.Dest = server + QStringLiteral("/DATA:") + target;
        p.IncludeSubdirs = true;
        std::string wrong;
        StallProbe probe;
        QElapsedTimer wall;
        state.ResumeTiming();
        wall.start();
        probe.Start();
        try {
            filemgr::RunWithCopyProgress(
                QStringLiteral("Copy"),
                [&p](filemgr::TCopyProgressDlg &dialog) {
                    p.Progress = &dialog;
                    filemgr::CopyDirectory(p);
                },
                page.get());
        } catch (const std::exception &e) {
            wrong = e.what();
        }
        stall = probe.Stop();
        ticks = probe.Ticks();
        gLastCopyMs = double(wall.elapsed());
        state.PauseTiming();
        const QString copied = gWorld->volumeFolder(server) + u'/' + target;
        if (wrong.empty())
            wrong = checkCopy(copied);
        if (wrong.empty() && (p.CopiedFiles != files() || p.SkippedFiles != 0))
            wrong = "the engine says it copied " + std::to_string(p.CopiedFiles) + " and skipped " +
                    std::to_string(p.SkippedFiles);
        if (wrong.empty() && page && !settled(*page, files()))
            wrong = "the page shows " + std::to_string(page->FileView().model()->rowCount()) +
                    " rows of " + std::to_string(files());
        page.reset();
        // The copy goes, so that every round copies beside the same tree.
        filemgr::TDeleteCtrl remove;
        remove.Mask = QStringLiteral("*.*");
        remove.PurgeImmediately = true;
        std::string removal;
        try {
            filemgr::DeleteDirectory(gWorld->ref(server), "DATA:" + target.toLatin1(), remove);
            if (remove.DeletedFiles != files())
                removal = "deleting the copy took " + std::to_string(remove.DeletedFiles) +
                          " files of " + std::to_string(files());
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
    state.counters["stall_ms"] = stall;
    state.counters["ticks"] = ticks;
    state.SetItemsProcessed(files());
}

void BM_ServerCopy(benchmark::State &state)
{
    copyTree(state, QStringLiteral("FS1"));
}

void BM_Stream(benchmark::State &state)
{
    copyTree(state, QStringLiteral("FS2"));
}

void BM_PageCopy(benchmark::State &state)
{
    copyTree(state, QStringLiteral("FS1"), true);
}

// The reference: the probe while the main thread idles in its event loop as long as the last
// copy took.
void BM_Idle(benchmark::State &state)
{
    double stall = 0;
    for (auto _ : state) {
        StallProbe probe;
        probe.Start();
        nw::ServeHandOversUntil([] { return false; },
                                std::chrono::milliseconds(qint64(std::max(gLastCopyMs, 200.0))));
        stall = probe.Stop();
    }
    state.counters["stall_ms"] = stall;
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gWorld = std::make_unique<CopyWorld>();
    const int rounds = envInt("NW_BENCH_ROUNDS", 3);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        bench::registerRun("BM_ServerCopy" + round, &BM_ServerCopy);
        bench::registerRun("BM_Idle" + round, &BM_Idle);
        bench::registerRun("BM_Stream" + round, &BM_Stream);
        bench::registerRun("BM_PageCopy" + round, &BM_PageCopy);
    }
    benchmark::RunSpecifiedBenchmarks();
    gWorld.reset();
    benchmark::Shutdown();
    return 0;
}
