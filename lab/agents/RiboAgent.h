#pragma once
// RIBO.NLM, the scheduler's agent on extension ORVEK:RIBO: while it is loaded the server runs
// the events of SYS:SYSTEM\RIBO.DAT (lab/server/Scheduler.h). The scheduler page keeps in step
// with it by two one-byte requests:
//
//   1  reload   -> 4 zero bytes: the agent reads the event file again
//   2  stamp    -> u32 (little-endian): the save stamp of the event file the agent holds
//
// Every request first lets the server's scheduler catch up with the clock, as a server would
// have been running it all along. Any other request (another length or code) answers
// InvalidParameter. Any thread may call riboModuleClass.

#include "lab/server/Module.h"
#include "nwclient/CompletionCodes.h"

namespace lab::agents {

inline constexpr const char *RiboFileName = "RIBO.NLM";
inline constexpr const char *RiboExtension = "ORVEK:RIBO";

constexpr std::uint8_t RiboReload = 1;
constexpr std::uint8_t RiboStamp = 2;
constexpr qsizetype RiboReplySize = 4;

server::ModuleClass riboModuleClass();

} // namespace lab::agents
