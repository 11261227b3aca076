#pragma once
// FESKO.NLM, the console extender's agent. It registers no NCP extension: the workstation
// reaches it through console lines (run from an NCF file, or typed at the prompt), which the
// server hands to it while it is loaded:
//
//   !play <name>                   plays the script SYS:SYSTEM\<name> at the console
//   !encode SYS:SYSTEM\<name>      rewrites the script encoded (its first byte 0)
//   !decode SYS:SYSTEM\<name>      puts the script's text back
//
// Playing runs the script's items in order on the server's console as its keyboard would: a
// screen item makes that screen the active one, a text item types its characters, a key item
// presses the key, a delay moves the time the following keys are pressed at on by its seconds
// (the lab's clock: the console's lines show when each key would have come). A script being
// played does not start another (a "!play" it types is refused on the console). Any thread may
// call feskoModuleClass.

#include "lab/server/Module.h"

namespace lab::agents {

inline constexpr const char *FeskoFileName = "FESKO.NLM";

server::ModuleClass feskoModuleClass();

} // namespace lab::agents
