// Listing one directory of many entries: through the client's entry scan (the file views'
// client road), through the agent's directory listing (their agent road), and, as the
// reference, with readdir and stat on the very folder the lab keeps the volume in.
//
//   NW_BENCH_ENTRIES   entries in the directory (100000 unless set)

#include "lab/agents/Runtime.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "nw/NwClient.h"
#include "nw/rpFileSearch.h"
#include "nw/rpRequester.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr const char *Server = "FS1";
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Password = "bench";

int entryCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("NW_BENCH_ENTRIES", &ok);
    return ok && n > 0 ? n : 100000;
}

// One lab for the whole run: a server with the agent loaded, logged in as its supervisor, and
// the directory DATA:BIG filled on disk as a user would drop files into a volume.
class World
{
public:
    World()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::Lab::open(dir_.path());
        lab_->build([&](lab::Builder &b) {
            b.tree(QStringLiteral("ORVEK"));
            b.user(QStringLiteral("ORVEK"), QString::fromLatin1(Admin),
                   QString::fromLatin1(Password));
            lab::ServerSettings s;
            s.name = QString::fromLatin1(Server);
            s.tree = QStringLiteral("ORVEK");
            b.server(s);
            lab::fs::VolumeSettings v;
            v.server = s.name;
            v.name = QStringLiteral("DATA");
            b.volume(v);
            b.directory(s.name, QStringLiteral("DATA:BIG"));
            b.moduleFile(s.name, QStringLiteral("ZP5CS.NLM"));
            b.loadModule(s.name, QStringLiteral("ZP5CS.NLM"));
            ref_ = b.login({QString::fromLatin1(Admin), QString::fromLatin1(Password), s.name,
                            QStringLiteral("ORVEK")});
        });
        folder_ = lab_->folder() + QStringLiteral("/volumes/FS1/DATA/BIG");
        const int n = entryCount();
        for (int i = 0; i < n; ++i) {
            QFile f(folder_ + QStringLiteral("/F%1.DAT").arg(i, 7, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly) || f.write("x", 1) != 1)
                throw std::runtime_error("cannot fill the benchmark folder");
        }
        client_ = std::make_unique<lab::LabClient>(*lab_);
        // The agent walks as fast as it can, not at the pace a console shows progress.
        client_->agents().processes().setPace(1 << 20);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
        nw::SetSleeper([](std::chrono::milliseconds) {});
    }

    nwc::ConnRef ref() const { return ref_; }
    QString folder() const { return folder_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::Lab> lab_;
    std::unique_ptr<lab::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
    QString folder_;
};

World &world()
{
    static World w;
    return w;
}

void BM_ReaddirStat(benchmark::State &state)
{
    const QByteArray folder = QFile::encodeName(world().folder());
    std::int64_t entries = 0;
    for (auto _ : state) {
        DIR *d = opendir(folder.constData());
        if (!d) {
            state.SkipWithError("opendir failed");
            return;
        }
        std::int64_t n = 0;
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, 0) == 0)
                ++n;
        }
        closedir(d);
        benchmark::DoNotOptimize(n);
        entries += n;
    }
    state.SetItemsProcessed(entries);
}

// The file views' client road: a directory handle, then the entry scan with name, attributes,
// size, modify and creation fields, one entry per call.
void BM_ClientScan(benchmark::State &state)
{
    nw::ConnHandleScope conn(world().ref());
    std::int64_t entries = 0;
    for (auto _ : state) {
        nw::DirHandleScope dir(conn.Handle(), nw::AllocDirHandle(conn.Handle(), "DATA:BIG"));
        nwc::SearchSequence seq;
        nwc::EntryInfo info;
        std::int64_t n = 0;
        while (nw::NWClient().entries().scanNSEntryInfo(conn.Handle(), dir.Get(), nwc::NsLong,
                                                        nwc::SA_FILES_ALL, seq, "*", 0x18D,
                                                        info) == 0)
            ++n;
        entries += n;
    }
    state.SetItemsProcessed(entries);
}

// The agent road: the directory listing procedure, fetched in batches.
void BM_AgentListing(benchmark::State &state)
{
    std::int64_t entries = 0;
    for (auto _ : state) {
        nw::TDirListProcess p(world().ref(), 1, "*.*", "DATA:BIG");
        QByteArrayList names;
        if (!p.ListInto(names)) {
            state.SkipWithError("the agent's listing did not open or failed");
            return;
        }
        entries += names.size();
    }
    state.SetItemsProcessed(entries);
}

BENCHMARK(BM_ReaddirStat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgentListing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
