// Writes the agent module files that travel with the console into a folder: the lab's images
// of the one-shot agent (and its variant for servers without CALNLM32.NLM), the remote-process
// agent, the remote-console agent and the scheduler's agent, the files the console copies to a
// server when it installs its agents; or, when names follow the folder, only those (a tool-page
// plug-in installs its agent from its own folder). A file that already holds the same bytes is
// left alone, so that its date says when the module last changed, not when the program was
// last built.

#include "lab/agents/AgentModules.h"
#include "lab/server/Module.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [MODULE...]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "agentfiles: cannot make %s\n", argv[1]);
        return 1;
    }
    lab::agents::registerModuleClasses();
    QStringList names;
    for (int i = 2; i < argc; ++i)
        names.append(QString::fromLocal8Bit(argv[i]).toUpper());
    if (names.isEmpty())
        names = {QStringLiteral("ZP5LIB.NLM"), QStringLiteral("ZP5LIB0.NLM"),
                 QStringLiteral("ZP5CS.NLM"),  QStringLiteral("ZP5RC.NLM"),
                 QStringLiteral("RIBO.NLM"),   QStringLiteral("FESKO.NLM")};
    for (const QString &name : names) {
        if (!lab::server::ModuleRegistry::instance().find(name)) {
            std::fprintf(stderr, "agentfiles: no agent module %s\n", qPrintable(name));
            return 1;
        }
        const QString path = QDir(folder).filePath(name);
        const QByteArray bytes = lab::server::moduleImage(name);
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
