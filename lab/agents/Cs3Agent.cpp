/*
 * Describes the agent to the module registry: file name, version, extension and a factory for its
 * instances.
 */
#include "lab/agents/Cs3Agent.h"

#include "lab/agents/ProcessEngine.h"

namespace lab::agents {

server::ModuleClass cs3ModuleClass()
{
    server::ModuleClass c;
    c.fileName = QString::fromLatin1(Cs3FileName);
    c.description = QStringLiteral("Nodewarden Remote Process Agent");
    c.majorVersion = 3;
    c.minorVersion = 0;
    c.revision = 1;
    c.copyright = QStringLiteral("(C) Copyright 1997-2001 Orvek. All rights reserved.");
    c.date = QDate(2001, 2, 12);
    c.extensions = {server::ExtensionDef{QByteArray(Cs3Extension), 3, 0, 1}};
    // The module gets the same extension name the procedures are registered under. env.controls is
    // dereferenced, so the environment must carry it.
    c.create = [](const server::ModuleEnvironment &env) -> std::unique_ptr<server::ModuleInstance> {
        return std::make_unique<ProcessModule>(QByteArray(Cs3Extension), *env.controls);
    };
    return c;
}

} // namespace lab::agents
