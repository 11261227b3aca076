#pragma once
// The NetWare client as the suite sees it: a set of facets. A program's main chooses the
// implementation and hands it to the library (nw/NwClient.h); nothing else creates one.

#include "nwclient/Bindery.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Connections.h"
#include "nwclient/Entries.h"
#include "nwclient/LoginUi.h"
#include "nwclient/NcpExtensions.h"
#include "nwclient/Nds.h"
#include "nwclient/ServerConnections.h"
#include "nwclient/ServerManagement.h"
#include "nwclient/ServerStatistics.h"
#include "nwclient/Volumes.h"
#include "nwclient/WorkstationFiles.h"

namespace nwc {

class Client
{
public:
    virtual ~Client();

    virtual Connections &connections() = 0;
    virtual Bindery &bindery() = 0;
    virtual Nds &nds() = 0;
    virtual NcpExtensions &ncpExtensions() = 0;
    virtual Volumes &volumes() = 0;
    virtual Entries &entries() = 0;
    virtual WorkstationFiles &workstationFiles() = 0;
    virtual ServerManagement &serverManagement() = 0;
    virtual ServerConnections &serverConnections() = 0;
    virtual ServerStatistics &serverStatistics() = 0;
    // nullptr when no login dialog is available (for instance a program without a display).
    virtual LoginUi *loginUi() = 0;
};

} // namespace nwc
