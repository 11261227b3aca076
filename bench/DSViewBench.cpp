// The objects list showing a container of 50,000 objects, on the offscreen platform: the time
// from the start of the scan until the first rows are painted (and until the scan has ended),
// and scrolling through the whole list a page at a time with a repaint at each step; both
// against a plain list view over a string list model holding the same names, loaded whole.
// The measures take turns round by round; each records wall clock and the CPU time of the
// whole process (the scan's thread included).
//
// Every round checks its work: the list holds every object, and a paging through it ended with
// the last object in sight.
//
//   NW_BENCH_OBJECTS   objects in the container (50000 unless set)
//   NW_BENCH_ROUNDS    rounds (5 unless set)
//
// The container is the lab's: OU=BIG.O=ORVEK with its users, listed by the lab's client.

#include "bench/BenchSupport.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/NwClient.h"
#include "nw/widgets/NWDSView.h"
#include "platform/Memory.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using bench::envInt;
constexpr QSize ViewSize(360, 600);

QByteArray ObjectName(int i)
{
    return "User" + QByteArray::number(i).rightJustified(6, '0');
}

// A lab with the tree, its server and the supervisor logged in, and the container
// OU=BIG.O=ORVEK holding the objects.
class World
{
public:
    World() : objects(envInt("NW_BENCH_OBJECTS", 50000))
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        lab = lab::network::open(dir.path());
        lab::network::build(*lab, [&](lab::network::Builder &b) {
            bench::buildServer(b, &ref);
            b.container(QStringLiteral("ORVEK"), QStringLiteral("OU=BIG.O=ORVEK"));
            for (int i = 0; i < objects; ++i)
                b.object(
                    QStringLiteral("ORVEK"),
                    QStringLiteral("CN=%1.OU=BIG.O=ORVEK").arg(QString::fromLatin1(ObjectName(i))),
                    QStringLiteral("User"));
        });
        client = std::make_unique<lab::client::LabClient>(*lab);
        scope = std::make_unique<nw::ClientInterfaceScope>(*client);
        for (int i = 0; i < objects; ++i)
            names << QString::fromLatin1(ObjectName(i));
    }

    const int objects;
    QStringList names;
    nwc::ConnRef ref = 0;

private:
    QTemporaryDir dir;
    std::unique_ptr<lab::server::Lab> lab;
    std::unique_ptr<lab::client::LabClient> client;
    std::unique_ptr<nw::ClientInterfaceScope> scope;
};

std::unique_ptr<World> gWorld;

// Notes the moment its view's viewport first paints while its model has rows.
class FirstPaint : public QObject
{
public:
    FirstPaint(QAbstractItemView &view, QElapsedTimer &clock) : FView(view), FClock(clock)
    {
        view.viewport()->installEventFilter(this);
    }
    qint64 At = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && At < 0 && FView.model()->rowCount() > 0)
            At = FClock.nsecsElapsed();
        return false;
    }

private:
    QAbstractItemView &FView;
    QElapsedTimer &FClock;
};

void ShowView(QAbstractItemView &view)
{
    view.resize(ViewSize);
    view.show();
    QApplication::processEvents();
}

void BM_FirstPaintList(benchmark::State &state)
{
    double firstMs = 0, wholeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nw::TNWDSView view;
        view.SetConnRef(gWorld->ref);
        ShowView(view);
        QElapsedTimer clock;
        FirstPaint paint(view, clock);
        bool ended = false;
        view.OnScanEnd = [&] { ended = true; };
        state.ResumeTiming();
        clock.start();
        view.SetDSContext("Big.Orvek");
        while (!ended || paint.At < 0)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 whole = clock.nsecsElapsed();
        state.PauseTiming();
        // A run that failed stops here, its timer standing.
        if (!bench::checkCount(state, "rows in the list", view.model()->rowCount(),
                               gWorld->objects))
            break;
        firstMs = double(paint.At) / 1e6;
        wholeMs = double(whole) / 1e6;
        state.ResumeTiming();
    }
    state.counters["first_paint_ms"] = firstMs;
    state.counters["whole_ms"] = wholeMs;
}

void BM_FirstPaintReference(benchmark::State &state)
{
    double firstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QListView view;
        view.setUniformItemSizes(true);
        QStringListModel model;
        view.setModel(&model);
        ShowView(view);
        QElapsedTimer clock;
        FirstPaint paint(view, clock);
        state.ResumeTiming();
        clock.start();
        // Loaded whole: the names made as a listing would hand them over, then shown.
        QStringList names;
        names.reserve(gWorld->objects);
        for (int i = 0; i < gWorld->objects; ++i)
            names << QString::fromLatin1(ObjectName(i));
        model.setStringList(names);
        while (paint.At < 0)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        firstMs = double(paint.At) / 1e6;
        state.ResumeTiming();
        if (!bench::checkCount(state, "names in the list", model.rowCount(), gWorld->objects))
            break;
    }
    state.counters["first_paint_ms"] = firstMs;
    state.counters["whole_ms"] = firstMs;
}

// Page down from the top to the end, the viewport repainted at each step.
int PageThrough(QAbstractItemView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
        ++steps;
    }
    return steps;
}

// Whether a paging through the list did its work: every object in the list, pages turned, and
// the last object in sight at the end. Else the run fails.
bool checkPaging(benchmark::State &state, QAbstractItemView &view, int pages)
{
    const QAbstractItemModel &model = *view.model();
    if (!bench::checkCount(state, "rows in the list", model.rowCount(), gWorld->objects))
        return false;
    const QModelIndex last = model.index(model.rowCount() - 1, 0);
    if (pages <= 0 || !view.viewport()->rect().intersects(view.visualRect(last))) {
        state.SkipWithError(("the paging ended after " + std::to_string(pages) +
                             " pages without the last object in sight")
                                .c_str());
        return false;
    }
    if (model.data(last).toString().compare(gWorld->names.back(), Qt::CaseInsensitive) != 0) {
        state.SkipWithError(("the last row is \"" + model.data(last).toString().toStdString() +
                             "\", not \"" + gWorld->names.back().toStdString() + "\"")
                                .c_str());
        return false;
    }
    return true;
}

void BM_ScrollList(benchmark::State &state)
{
    nw::TNWDSView view;
    view.SetConnRef(gWorld->ref);
    ShowView(view);
    bool ended = false;
    view.OnScanEnd = [&] { ended = true; };
    view.SetDSContext("Big.Orvek");
    while (!ended)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    int steps = 0;
    for (auto _ : state)
        steps = PageThrough(view);
    checkPaging(state, view, steps);
    state.counters["pages"] = steps;
}

void BM_ScrollReference(benchmark::State &state)
{
    QListView view;
    view.setUniformItemSizes(true);
    QStringListModel model(gWorld->names);
    view.setModel(&model);
    ShowView(view);
    int steps = 0;
    for (auto _ : state)
        steps = PageThrough(view);
    checkPaging(state, view, steps);
    state.counters["pages"] = steps;
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gWorld = std::make_unique<World>();
    const int rounds = envInt("NW_BENCH_ROUNDS", 5);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        bench::registerRun("BM_FirstPaintList" + round, &BM_FirstPaintList);
        bench::registerRun("BM_FirstPaintReference" + round, &BM_FirstPaintReference);
        bench::registerRun("BM_ScrollList" + round, &BM_ScrollList);
        bench::registerRun("BM_ScrollReference" + round, &BM_ScrollReference);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWorld.reset();
    return 0;
}
