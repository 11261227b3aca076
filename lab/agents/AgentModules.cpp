/*
 * Puts the suite's agent module classes into the shared registry, one add for each, behind a flag
 * that makes repeated calls do nothing.
 */
#include "lab/agents/AgentModules.h"

#include "lab/agents/Cs3Agent.h"
#include "lab/agents/FeskoAgent.h"
#include "lab/agents/MulaAgent.h"
#include "lab/agents/Rc3Agent.h"
#include "lab/agents/RiboAgent.h"
#include "lab/agents/Std3Agent.h"
#include "lab/server/Module.h"

#include <mutex>

namespace lab::agents {

void registerModuleClasses()
{
    // Once per program: every lab opened after the first finds the classes there.
    static std::once_flag once;
    // A thread arriving during the first call waits until the adds are done; if one throws, the
    // flag stays unset and the next call runs them again.
    std::call_once(once, [] {
        server::ModuleRegistry &registry = server::ModuleRegistry::instance();
        registry.add(cs3ModuleClass());
        registry.add(std3ModuleClass());
        registry.add(std3OldModuleClass());
        registry.add(rc3ModuleClass());
        registry.add(riboModuleClass());
        registry.add(feskoModuleClass());
        registry.add(mulaModuleClass());
    });
}

} // namespace lab::agents
