#pragma once
// ZP5CS.NLM, the agent that runs remote processes for the console: long scans of a server
// (directory statistics, open files, active connections, directory search and listing) run as
// its processes on extension ORVEK:CS3 (see ProcessEngine.h for the frames). The procedures
// themselves are registered under Cs3Extension in the program's ProcedureRegistry. Any thread
// may call cs3ModuleClass.

#include "lab/server/Module.h"

namespace lab::agents {

inline constexpr const char *Cs3FileName = "ZP5CS.NLM";
inline constexpr const char *Cs3Extension = "ORVEK:CS3";

server::ModuleClass cs3ModuleClass();

} // namespace lab::agents
