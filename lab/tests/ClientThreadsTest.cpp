// One program's client used from several threads at once, as the library's workers use it:
// each thread's handles, contexts and read iterations stay its own.
#include "LabTestUtil.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// An even count puts three threads on each of the two servers, since a thread picks its server by
// t % 2. With 12 rounds each, the run takes 6 * 12 = 72 handles and as many contexts, the totals
// checked at the end.
constexpr int Threads = 6;
constexpr int Rounds = 12;
constexpr int Values = 30;

// Each thread has its own container, so two contexts never share a name. For t = 3 this gives
// OU=D3.O=ORVEK.
QString department(int t)
{
    return QStringLiteral("OU=D%1.O=ORVEK").arg(t);
}

QString user(int t)
{
    return QStringLiteral("CN=U%1.").arg(t) + department(t);
}

// The thread number is part of every value, so a value that reached the wrong thread's read is
// visible. The same list seeds the attribute and serves as the expected result, order included.
QList<QByteArray> descriptions(int t)
{
    QList<QByteArray> values;
    for (int i = 0; i < Values; ++i)
        values.append(QStringLiteral("thread %1 value %2").arg(t).arg(i).toLatin1());
    return values;
}

// What one thread found. A thread writes only its own element and the main thread reads it after
// the join, so no lock is needed.
struct Outcome
{
    QStringList problems;
    QSet<nwc::ConnHandle> handles;
    QSet<nwc::NdsContext> contexts;
};

TEST(LabClientThreads, ShareOneClientWithoutMixingHandlesContextsOrIterations)
{
    LabWorld w;
    w.tree("ORVEK", "O=ORVEK");
    QList<nwc::ObjectId> ids;
    for (int t = 0; t < Threads; ++t) {
        QStringList values;
        for (const QByteArray &v : descriptions(t))
            values.append(QString::fromLatin1(v));
        w.user("ORVEK", user(t)).attribute("ORVEK", user(t), "Description", values);
    }
    w.server("FS1", 5, 0, "ORVEK").server("FS2", 4, 11, "ORVEK");
    // Both connections exist before the threads start and belong to none of them. The threads only
    // open and close handles to them.
    const nwc::ConnRef refs[] = {w.attach("FS1"), w.attach("FS2")};
    // Each id is taken on the server its thread will ask, because the id that mapNameToId returns
    // is compared with it directly.
    for (int t = 0; t < Threads; ++t)
        ids.append(w.idOn(t % 2 ? "FS2" : "FS1", user(t)));

    // The vector has its full size before the first thread starts. Growing it later would move the
    // elements the threads hold references to.
    std::vector<Outcome> outcomes(Threads);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it. All else is captured by
    // reference and outlives the threads, which are joined in this function.
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            Outcome &out = outcomes[std::size_t(t)];
            nwc::Connections &conns = w.client().connections();
            nwc::Nds &nds = w.client().nds();
            const nwc::ConnRef ref = refs[t % 2];
            // Every other thread reads typeless names, so that a context mixed up between
            // threads shows in the names it gives.
            const bool typeless = t % 2 != 0;
            // The expected name context in the form the flags select: D3.ORVEK for the typeless
            // thread 3, OU=D2.O=ORVEK for thread 2.
            const QByteArray nameContext =
                typeless ? QStringLiteral("D%1.ORVEK").arg(t).toLatin1() : oem(department(t));
            // Failures are collected as text and reported by the main thread after the join.
            // Checks that have no completion code of their own pass 0.
            auto problem = [&](const char *what, int round, nwc::Completion rc) {
                out.problems.append(
                    QStringLiteral("%1 in round %2: %3").arg(what).arg(round).arg(rc));
            };
            for (int round = 0; round < Rounds; ++round) {
                nwc::ConnHandle h = 0;
                nwc::NdsContext ctx = 0;
                if (const auto rc = conns.openConnByReference(ref, nwc::OpenStateOpen, 0, h)) {
                    problem("openConnByReference", round, rc);
                    continue;
                }
                out.handles.insert(h);
                if (const auto rc = nds.createContextHandle(ctx)) {
                    problem("createContextHandle", round, rc);
                    continue;
                }
                out.contexts.insert(ctx);
                // The results of these two calls are not looked at here. The comparison after
                // getNameContext tells whether the context took them.
                nds.setContextFlags(ctx, nwc::DCV_CANONICALIZE_NAMES |
                                             (typeless ? nwc::DCV_TYPELESS_NAMES : 0));
                nds.setNameContext(ctx, nameContext);

                nwc::ClientConnInfo info;
                if (conns.getConnHandleInfo(h, nwc::InfoLevel1, info) != Success ||
                    info.connRef != ref)
                    problem("the handle reached another connection", round, 0);
                nwc::OemString shown;
                if (nds.getNameContext(ctx, shown) != Success || shown != nameContext)
                    problem("the name context changed under the thread", round, 0);
                nwc::ObjectId id = 0;
                // The name is relative, so it resolves only through the right context: U3 exists
                // in D3 and in no other department.
                const QByteArray relative = QStringLiteral("U%1").arg(t).toLatin1();
                if (nds.mapNameToId(ctx, h, relative, id) != Success || id != ids[t])
                    problem("the name resolved elsewhere", round, 0);
                // A small buffer, so that the read takes many iterations interleaved with
                // the other threads' ones.
                const labtest::ReadAll read =
                    labtest::readAll(nds, ctx, relative, "Description", 80);
                // Demanding at least three buffers makes sure the read really was split. A read
                // answered in one piece would prove nothing about iterations.
                if (read.rc != Success || read.values != descriptions(t) || read.buffers < 3)
                    problem("the read mixed up its iteration", round, read.rc);

                // Context and handle are given back in every round, yet the checks below want a
                // new number each time, so a freed number must not return in a later round.
                if (const auto rc = nds.freeContext(ctx))
                    problem("freeContext", round, rc);
                if (const auto rc = conns.closeConnHandle(h))
                    problem("closeConnHandle", round, rc);
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    QSet<nwc::ConnHandle> allHandles;
    QSet<nwc::NdsContext> allContexts;
    for (int t = 0; t < Threads; ++t) {
        const Outcome &out = outcomes[std::size_t(t)];
        EXPECT_TRUE(out.problems.isEmpty())
            << "thread " << t << ": " << out.problems.join(QStringLiteral("; ")).toStdString();
        // Sets drop duplicates, so a number handed out twice to the same thread, or a round that
        // failed to open, makes the count fall below 12.
        EXPECT_EQ(out.handles.size(), Rounds);
        EXPECT_EQ(out.contexts.size(), Rounds);
        allHandles += out.handles;
        allContexts += out.contexts;
    }
    // No number was given to two threads, and every handle was closed exactly once.
    EXPECT_EQ(allHandles.size(), Threads * Rounds);
    // The union would be smaller than 72 if two threads had received the same context number.
    EXPECT_EQ(allContexts.size(), Threads * Rounds);
    for (const nwc::ConnHandle h : allHandles)
        EXPECT_EQ(w.client().connections().closeConnHandle(h), InvalidConnection);
    // Only handles were closed, so the two connections attached at the start are still in the
    // table.
    EXPECT_EQ(w.lab().connections().size(), 2);
}

} // namespace
