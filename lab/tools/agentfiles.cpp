// Writes the agent module files that travel with the console into a folder: the lab's images
// of the one-shot agent (and its variant for servers without CALNLM32.NLM), the remote-process
// agent and the remote-console agent, the files the console copies to a server when it
// installs its agents. A file that already holds the same bytes is left alone, so that its date
// says when the module last changed, not when the program was last built.

#include "lab/agents/AgentModules.h"
#include "lab/server/Module.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "agentfiles: cannot make %s\n", argv[1]);
        return 1;
    }
    lab::agents::registerModuleClasses();
    for (const char *name : {"ZP5LIB.NLM", "ZP5LIB0.NLM", "ZP5CS.NLM", "ZP5RC.NLM"}) {
        const QString path = QDir(folder).filePath(QLatin1String(name));
        const QByteArray bytes = lab::server::moduleImage(QLatin1String(name));
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            continue;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            std::fprintf(stderr, "agentfiles: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
