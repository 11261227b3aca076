// A second program on a shared lab folder, for the tests that check that programs sharing a
// lab lose none of each other's changes.
//
//   lab_writer <folder> changes <prefix> <count>   user, station and attribute value per step
//   lab_writer <folder> default                    opens the lab the way the programs do
//   lab_writer <folder> default-until <step>       the same, but at that step of a creation
//                                                  says "at <step>" and waits to be killed
//   lab_writer <folder> crash <prefix>             one change, then dies without cleaning up
//   lab_writer <folder> busy <prefix> <count> <ms> changes as fast as it can, each round with
//                                                  the reads and scans a console makes beside
//                                                  them, waiting at most ms for the write lock;
//                                                  says how many calls failed and why
//   lab_writer <folder> journal <change> <step>    a change of JournalOps.h, dying at that step
//                                                  of the journal (1-3), or after its commit (4)
//   lab_writer <folder> journal <change> loop      the change and its opposite over and over,
//                                                  "ready" said first, until killed
//   lab_writer <folder> fill                       a file larger than the disk written to SYS
//   lab_writer <folder> scheduler-log <step> <ms>  the servers caught up with the lab clock at
//                                                  ms (since the epoch), dying at that step of
//                                                  the scheduler log's write (0-3)
#include "JournalOps.h"
#include "lab/network/LabFolder.h"
#include "lab/network/Network.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Journal.h"
#include "lab/server/Lab.h"
#include "lab/server/Scheduler.h"
#include "lab/server/Servers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

void change(lab::server::Lab &lab, const QString &name)
{
    const QString tree = QStringLiteral("T");
    lab::network::build(lab, [&](lab::network::Builder &b) {
        b.user(tree, QStringLiteral("CN=%1.O=ORG").arg(name));
    });
    lab::network::build(lab, [&](lab::network::Builder &b) { b.station(QStringLiteral("SRV")); });
    lab::network::build(lab, [&](lab::network::Builder &b) {
        b.attribute(tree, QStringLiteral("CN=LOG.O=ORG"), QStringLiteral("Description"), {name});
    });
}

// Rounds of changes, reads and the open-files scan of the console (a scan that writes: the
// server's stations move on first), none waiting between them. Every failed call is counted
// and the first few said; the exit code is 1 when any failed.
int busy(lab::server::Lab &lab, const QString &prefix, int rounds)
{
    const QString server = QStringLiteral("SRV");
    constexpr int BatchSize = 16;
    const QByteArray contents(4096, 'x');
    int calls = 0;
    int failed = 0;
    const auto call = [&](const char *what, const std::function<void()> &f) {
        ++calls;
        try {
            f();
        } catch (const std::exception &e) {
            if (++failed <= 5)
                std::fprintf(stderr, "%s: %s\n", what, e.what());
        }
    };
    for (int i = 0; i < rounds; ++i) {
        const QString name = prefix + QString::number(i);
        call("change", [&] { change(lab, name); });
        // A batch of files made, then deleted in one go, as the file agent deletes them.
        call("files", [&] {
            lab::network::build(lab, [&](lab::network::Builder &b) {
                for (int f = 0; f < BatchSize; ++f)
                    b.file(server, QStringLiteral("SYS:%1\\F%2.DAT").arg(name).arg(f), contents);
            });
        });
        call("delete", [&] {
            lab.store().write([&](lab::db::Database &db) {
                const auto srv = lab::server::servers::require(db, server);
                for (int f = 0; f < BatchSize; ++f) {
                    lab::server::fs::Location at;
                    const QByteArray path =
                        QStringLiteral("SYS:%1\\F%2.DAT").arg(name).arg(f).toLatin1();
                    if (lab::server::fs::resolve(db, srv, {}, path, lab::server::fs::Match::Any,
                                                 at) != 0 ||
                        lab::server::fs::deleteFile(db, at, 0, lab.clock().now()) != 0)
                        throw std::runtime_error("cannot delete " + path.toStdString());
                }
            });
        });
        call("stations", [&] { lab.stations(server); });
        call("open files", [&] { lab.openFiles(server); });
        call("connections", [&] { lab.serverConnections(server); });
    }
    std::printf("%d calls, %d failed\n", calls, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: lab_writer <folder> changes|default|default-until|crash ...\n");
        return 2;
    }
    try {
        const QString folder = args.at(1);
        const QString mode = args.at(2);
        if (mode == u"default") {
            lab::network::openDefault(folder);
            return 0;
        }
        if (mode == u"default-until" && args.size() == 4) {
            const QByteArray until = args.at(3).toUtf8();
            lab::network::setStepHook([&](const char *step) {
                if (until != step)
                    return;
                std::printf("at %s\n", step);
                std::fflush(stdout);
                // Killed here; should the test go first, its end closes this input.
                std::getchar();
                std::_Exit(4);
            });
            lab::network::openDefault(folder);
            return 0;
        }
        if (mode == u"scheduler-log" && args.size() == 5) {
            const int step = args.at(3).toInt();
            auto lab = lab::network::open(
                folder, std::make_shared<lab::server::ManualClock>(
                            QDateTime::fromMSecsSinceEpoch(args.at(4).toLongLong(), Qt::UTC)));
            lab::server::scheduler::setLogStepHook([step](int reached) {
                if (reached == step)
                    std::_Exit(5);
            });
            lab->catchUp();
            std::_Exit(6);
        }
        auto lab = lab::network::open(folder);
        if (mode == u"changes" && args.size() == 5) {
            const int count = args.at(4).toInt();
            for (int i = 0; i < count; ++i)
                change(*lab, args.at(3) + QString::number(i));
            return 0;
        }
        if (mode == u"fill" && args.size() == 3) {
            // A file larger than the disk's room, written to the first server's SYS: says the
            // completion code, and what of it is left in the volume's root folder and its rows.
            namespace fs = lab::server::fs;
            QString root;
            int rows = -1;
            const int rc = lab->store().write([&](lab::db::Database &db) {
                const auto server = lab::server::servers::all(db).value(0);
                const auto volume = fs::volumeByName(db, server, QStringLiteral("SYS"));
                if (!volume)
                    throw std::runtime_error("no SYS");
                root = fs::Location{*volume, {}}.diskPath();
                const int code = fs::writeFile(db, {*volume, {}}, "BIG.TXT",
                                               QByteArray(48 << 20, 'x'), 0, lab->clock().now());
                auto s = db.query("SELECT COUNT(*) FROM entries WHERE volume_id = ? AND "
                                  "path_key = 'big.txt'",
                                  volume->key);
                rows = s.step() ? s.integer(0) : -1;
                return code;
            });
            QStringList left;
            for (const QString &name :
                 QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (name.contains(u"BIG", Qt::CaseInsensitive) || name.startsWith(u".~"))
                    left << name;
            std::printf("rc %x rows %d left [%s]\n", rc, rows, qPrintable(left.join(u' ')));
            return 0;
        }
        if (mode == u"busy" && args.size() == 6) {
            lab->store().setBusyTimeout(std::chrono::milliseconds(args.at(5).toInt()));
            return busy(*lab, args.at(3), args.at(4).toInt());
        }
        if (mode == u"journal" && args.size() == 5) {
            const QString op = args.at(3);
            if (args.at(4) == u"loop") {
                std::printf("ready\n");
                std::fflush(stdout);
                for (bool back = false;; back = !back)
                    journaltest::change(lab->store(), op, back);
            }
            const int step = args.at(4).toInt();
            lab::server::journal::setStepHook([step](lab::server::journal::Kind, int reached) {
                if (reached == step)
                    std::_Exit(5);
            });
            const int rc = journaltest::change(lab->store(), op);
            std::printf("done %d\n", rc);
            std::fflush(stdout);
            std::_Exit(rc == 0 ? 6 : 7);
        }
        if (mode == u"crash" && args.size() == 4) {
            change(*lab, args.at(3));
            std::_Exit(3);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lab_writer: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "lab_writer: unknown arguments\n");
    return 2;
}
