// How long the server file viewer takes to show the first screen of a 100 MB server file
// (`TViewFileForm::ViewFile` to a painted page: the open, the size, the pages of the first
// lines), against reading the file's first 64 KB through the client (open, read, close), in
// alternating rounds, wall and CPU time. Every round checks that the screen shows the file's
// first line and that the 64 KB read gave the file's first bytes.
//
//   NW_BENCH_FILE_MB   size of the file in megabytes (100 unless set)
//   NW_BENCH_ROUNDS    rounds (5 unless set)

#include "bench/BenchSupport.h"
#include "filemgr/PagedTextView.h"
#include "filemgr/ViewerSource.h"
#include "filemgr/uViewer.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/NwClient.h"
#include "platform/Memory.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;

const QString Path = QStringLiteral("\\\\FS1\\DATA\\BIG\\VIEW.LOG");

struct World
{
    QTemporaryDir dir;
    std::unique_ptr<lab::server::Lab> lab;
    std::unique_ptr<lab::client::LabClient> client;
    std::unique_ptr<nw::ClientInterfaceScope> scope;
    QByteArray head; // the file's first 64 KB

    World()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const qint64 Size = qint64(envInt("NW_BENCH_FILE_MB", 100)) * 1024 * 1024;
        QByteArray Bytes;
        Bytes.reserve(Size + 64);
        for (int I = 1; Bytes.size() < Size; ++I)
            Bytes += "log line " + QByteArray::number(I).rightJustified(9, '0') +
                     " of the viewer benchmark\r\n";
        head = Bytes.left(65536);
        lab = lab::network::open(dir.path());
        lab::network::build(*lab, [&](lab::network::Builder &b) {
            nwc::ConnRef Ref = 0;
            bench::buildServer(b, &Ref);
            b.file(QStringLiteral("FS1"), QStringLiteral("DATA:BIG\\VIEW.LOG"), Bytes);
        });
        client = std::make_unique<lab::client::LabClient>(*lab);
        scope = std::make_unique<nw::ClientInterfaceScope>(*client);
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_ViewerFirstScreen(benchmark::State &state)
{
    world();
    filemgr::TViewFileForm Viewer;
    Viewer.resize(800, 600);
    Viewer.show();
    QApplication::processEvents();
    for (auto _ : state) {
        Viewer.ViewFile(Path);
        Viewer.TextView().viewport()->repaint();
    }
    const QString First = Viewer.TextView().VisibleLines().value(0);
    if (Viewer.CurrentPage() != filemgr::TViewFileForm::Page::Text ||
        First != QStringLiteral("log line 000000001 of the viewer benchmark"))
        state.SkipWithError(("the first screen shows \"" + First.toStdString() + "\"").c_str());
    state.counters["file_mb"] = double(Viewer.TextView().Size()) / (1024 * 1024);
    state.counters["lines_shown"] = Viewer.TextView().VisibleLines().size();
}

void BM_Read64K(benchmark::State &state)
{
    world();
    QByteArray Data;
    for (auto _ : state) {
        nwc::Completion Code = 0;
        auto Source = filemgr::TWsFileSource::Open(Path, Code);
        if (!Source || !Source->ReadAt(0, 65536, Data)) {
            state.SkipWithError("the file could not be read");
            return;
        }
    }
    if (Data != world().head)
        state.SkipWithError("the first 64 KB are not the file's");
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world();
    const int Rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (int R = 0; R < Rounds; ++R) {
        const std::string Round = "/round:" + std::to_string(R);
        bench::registerRun("BM_ViewerFirstScreen" + Round, &BM_ViewerFirstScreen);
        bench::registerRun("BM_Read64K" + Round, &BM_Read64K);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
