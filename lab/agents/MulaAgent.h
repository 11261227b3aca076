#pragma once
// MULA.NLM, the antivirus blocker's agent on extension ORVEK:MULA: while it is loaded the server
// checks the files workstations write (lab/server/Blocker.h). Its requests, the first byte the
// code:
//
//   0          get state  -> 1 byte: 0 disabled, 1 reporting, 2 protecting
//   1, state   set state  -> nothing (a state above 2: InvalidParameter, nothing changed)
//   2          log stamp  -> u32 (little-endian), moved on by every line added to MULA.LOG
//   3          reload     -> nothing: SYS:SYSTEM\MULA.DAT is read again, the state kept
//
// Any other request (another code or length) answers InvalidParameter. Any thread may call
// mulaModuleClass.

#include "lab/server/Module.h"

namespace lab::agents {

server::ModuleClass mulaModuleClass();

} // namespace lab::agents
