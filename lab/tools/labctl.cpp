// The lab's machine room: what the person at a server's keyboard does, for the servers of a lab
// folder that the console may be using at the same time. "status" lists the servers and whether
// each is up; "start SERVER" starts a server that went down (DOWN at its console, or Down from
// the console's Server menu), after which a workstation attaches to it again. The lab is the
// one in --lab FOLDER, else the programs' own (NODEWARDEN_LAB, else the data folder's).
// Exit codes: 0 done, 1 refused or failed (the reason on standard error), 2 a wrong command line.

#include "lab/network/LabFolder.h"
#include "lab/network/Network.h"
#include "lab/server/Lab.h"
#include "nwclient/CompletionCodes.h"
#include "platform/Memory.h"

#include <QtCore/QStringList>
#include <cstdio>
#include <exception>

namespace {

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--lab FOLDER] status\n"
                 "       %s [--lab FOLDER] start SERVER\n",
                 program, program);
    return 2;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "labctl: %s\n", qPrintable(text));
    return 1;
}

int status(lab::server::Lab &lab)
{
    for (const lab::server::ServerInfo &s : lab.servers()) {
        QString line = QStringLiteral("%1 %2 %3.%4")
                           .arg(s.name, -16)
                           .arg(s.up ? QStringLiteral("up  ") : QStringLiteral("down"))
                           .arg(s.major)
                           .arg(s.minor, 2, 10, QLatin1Char('0'));
        if (!s.tree.isEmpty())
            line += QStringLiteral("  tree ") + s.tree;
        if (s.up && !s.loginEnabled)
            line += QStringLiteral("  logins disabled");
        std::printf("%s\n", qPrintable(line));
    }
    return 0;
}

int start(lab::server::Lab &lab, const QString &name)
{
    bool wasUp = false;
    for (const lab::server::ServerInfo &s : lab.servers())
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            wasUp = s.up;
    const nwc::Completion cc = lab.startServer(name);
    if (cc == nwc::cc::NoSuchServer)
        return fail(QStringLiteral("the lab has no server %1").arg(name));
    if (cc != nwc::cc::Success)
        return fail(
            QStringLiteral("%1 did not start: code %2").arg(name).arg(cc, 4, 16, QLatin1Char('0')));
    std::printf("%s\n", qPrintable(wasUp ? QStringLiteral("%1 is up already").arg(name.toUpper())
                                         : QStringLiteral("%1 started").arg(name.toUpper())));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QString folder;
    if (args.size() >= 2 && args.first() == QLatin1String("--lab")) {
        folder = args.at(1);
        args = args.mid(2);
    }
    const bool isStatus = args.size() == 1 && args.first() == QLatin1String("status");
    const bool isStart = args.size() == 2 && args.first() == QLatin1String("start");
    if (!isStatus && !isStart)
        return usage(argv[0]);
    if (folder.isEmpty())
        folder = lab::network::defaultFolder();
    try {
        // The machine room never builds a lab: it works on the one the console uses.
        if (lab::network::inspect(folder) != lab::network::Content::Lab)
            return fail(QStringLiteral("there is no lab in %1").arg(folder));
        const std::unique_ptr<lab::server::Lab> lab = lab::network::open(folder);
        return isStatus ? status(*lab) : start(*lab, args.at(1));
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
