#pragma once
// The suite's own agent modules as module classes of the servers' registry, each by the file
// name it is installed under. The registry knows nothing of them until this is called: a lab
// opened for a program calls it (lab::network::open and its kin, LabClient), so that a static
// library's initialiser, which the linker may drop, never has to. Any thread may call it, as
// often as it likes.

namespace lab::agents {

void registerModuleClasses();

} // namespace lab::agents
