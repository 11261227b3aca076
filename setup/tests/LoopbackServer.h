#pragma once
// The loopback HTTP and FTP servers of the network tests (setup/tests/net_servers.py, whose
// path the suite's build gives as NW_NET_SERVERS).
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <chrono>

namespace setup {

// A loopback server over root, ended when the object goes (and by itself after a while).
class LoopbackServer
{
public:
    LoopbackServer(const QString &root, QStringList options)
    {
        options.prepend(QStringLiteral(NW_NET_SERVERS));
        options << QStringLiteral("--root") << root << QStringLiteral("--lifetime")
                << QStringLiteral("300");
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral("/usr/bin/python3"), options);
        QDeadlineTimer bound(std::chrono::seconds(60));
        while (!FProcess.canReadLine() && !bound.hasExpired() &&
               FProcess.state() != QProcess::NotRunning)
            FProcess.waitForReadyRead(200);
        const QByteArray line = FProcess.readLine().trimmed();
        if (line.startsWith("PORT "))
            FPort = line.mid(5).toInt();
    }
    ~LoopbackServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};

} // namespace setup
