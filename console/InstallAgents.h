#pragma once
// What the agent-install view does when the user continues: installs and loads the ticked
// agent modules on the server and, when asked, puts their LOAD lines into its AUTOEXEC.NCF.
// Main thread (it waits for the modules while serving the program's events).

#include "nwclient/Types.h"

#include <QtCore/QString>

namespace console {

// The view's check boxes.
struct TInstallChoices
{
    bool STD = false;           // the one-shot agent (ORVEK:STD3)
    bool CS = false;            // the remote-process agent, and the remote-console agent with it
    bool AddToAutoexec = false; // LOAD lines for the ticked modules
};

// The file of the one-shot agent for the server: the variant built without CALNLM32.NLM for a
// server before 4.11 that lacks that library, else the usual one.
QString StdAgentModuleFor(nwc::ConnRef ConnRef);

// Installs what Choices ask for on the server of ConnRef. The modules report nothing (see
// nw::EnsureAgentModule); a failing AUTOEXEC.NCF update is reported by the line editor, and an
// AUTOEXEC.NCF that cannot be read raises nw::TNWException.
void InstallAgents(nwc::ConnRef ConnRef, const TInstallChoices &Choices);

} // namespace console
