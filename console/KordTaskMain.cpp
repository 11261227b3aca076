// The task executor kordtask, a program beside kord: runs one task file on the servers it names
// through the workstation's connections, which it shares with kord (the lab's connection
// table).
//
//   kordtask SERVER [/W] TASK
//
// SERVER is the console's active server, TASK the task's name in the quick-task store (TASKS),
// or with /W in the work store (WORK), both in the user's data folder. The task runs on SERVER
// when its Active flag is set, else on the servers it names, else on every server the
// workstation is logged in to. Every line goes to standard output and to the log file
// LOGS/<TASK>.log in the data folder, prefixed by the server it concerns; each server ends with
// "done" or "failed". Exit code: 0 when every server did the work, 1 when one failed (a server
// that cannot be reached or is not logged in fails), 2 when the task cannot be read or the
// arguments are wrong, 3 when the lab cannot be opened.

#include "console/Tasks.h"
#include "lab/client/LabClient.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "platform/Memory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitServerFailed = 1;
constexpr int ExitBadTask = 2;
constexpr int ExitNoLab = 3;

class TTaskLog
{
public:
    explicit TTaskLog(const QString &TaskName)
    {
        const QString folder = console::TaskDataFolder() + QStringLiteral("/LOGS");
        QDir().mkpath(folder);
        FFile.setFileName(folder + QLatin1Char('/') + TaskName + QStringLiteral(".log"));
        if (!FFile.open(QIODevice::Append | QIODevice::Text))
            std::fprintf(stderr, "kordtask: the log %s cannot be written: %s\n",
                         qPrintable(FFile.fileName()), qPrintable(FFile.errorString()));
    }
    void Line(const QString &Server, const QString &Text)
    {
        const QString line = Server.isEmpty() ? Text : Server + QStringLiteral(": ") + Text;
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        if (FFile.isOpen()) {
            FFile.write(QDateTime::currentDateTime()
                            .toString(Qt::ISODate)
                            .append(QLatin1Char(' '))
                            .append(line)
                            .append(QLatin1Char('\n'))
                            .toUtf8());
            FFile.flush();
        }
    }

private:
    QFile FFile;
};

// The logged-in connection to the server, found among the workstation's connections.
std::optional<nwc::ConnRef> ConnectionTo(const QString &Server, QString &Why)
{
    nw::TConnInfoList infos;
    try {
        nw::ScanConnInfos(infos);
    } catch (const nw::Exception &e) {
        Why = e.Message();
        return std::nullopt;
    }
    for (const nwc::ClientConnInfo &info : infos)
        if (QString::fromLatin1(info.serverName).compare(Server, Qt::CaseInsensitive) == 0)
            return info.connRef;
    Why = QCoreApplication::translate("kordtask", "the workstation is not logged in to the server");
    return std::nullopt;
}

QStringList ConnectedServers()
{
    QStringList names;
    nw::TConnInfoList infos;
    try {
        nw::ScanConnInfos(infos);
    } catch (const nw::Exception &) {
        return names;
    }
    for (const nwc::ClientConnInfo &info : infos)
        names.append(QString::fromLatin1(info.serverName));
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool work = arguments.size() == 3 && arguments.at(1) == QStringLiteral("/W");
    if (work)
        arguments.removeAt(1);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: kordtask SERVER [/W] TASK\n");
        return ExitBadTask;
    }
    const QString activeServer = arguments.at(0);
    const QString taskName = arguments.at(1);
    const console::TTaskBase store = work ? console::WorkStore() : console::TaskStore();

    std::unique_ptr<console::TTaskObject> task;
    try {
        task = store.LoadTask(taskName);
    } catch (const nw::Exception &e) {
        std::fprintf(stderr, "kordtask: %s\n", e.Message().toLocal8Bit().constData());
        return ExitBadTask;
    }
    TTaskLog log(taskName);

    std::unique_ptr<lab::server::Lab> network;
    try {
        network = lab::network::openDefault();
    } catch (const std::exception &e) {
        log.Line({}, QStringLiteral("The network cannot be opened: %1")
                         .arg(QString::fromLocal8Bit(e.what())));
        return ExitNoLab;
    }
    lab::client::LabClient client(*network);
    nw::ClientInterfaceScope scope(client);

    QStringList servers;
    if (task->Active)
        servers = {activeServer};
    else if (!task->Servers.isEmpty())
        servers = task->Servers;
    else
        servers = ConnectedServers();

    log.Line({}, QStringLiteral("Task \"%1\" (%2) on %3 server(s)")
                     .arg(taskName, task->Description())
                     .arg(servers.size()));
    int failed = 0;
    for (const QString &server : servers) {
        QString why;
        const std::optional<nwc::ConnRef> ref = ConnectionTo(server, why);
        bool ok = false;
        if (!ref)
            log.Line(server, QStringLiteral("cannot be reached: %1").arg(why));
        else
            ok = task->Execute(*ref, [&](const QString &Text) { log.Line(server, Text); });
        log.Line(server, ok ? QStringLiteral("done") : QStringLiteral("failed"));
        if (!ok)
            ++failed;
    }
    if (servers.isEmpty())
        log.Line({}, QStringLiteral("No server to run the task on"));
    log.Line(
        {},
        QStringLiteral("%1 of %2 server(s) done").arg(servers.size() - failed).arg(servers.size()));
    return failed == 0 && !servers.isEmpty() ? ExitDone : ExitServerFailed;
}
