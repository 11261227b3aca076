#include "nwclient/Client.h"

// The facets' destructors live here so that their vtables are emitted once, not in every
// translation unit that implements or calls a facet.
namespace nwc {

Connections::~Connections() = default;
Bindery::~Bindery() = default;
Nds::~Nds() = default;
LoginUi::~LoginUi() = default;
NcpExtensions::~NcpExtensions() = default;
Volumes::~Volumes() = default;
Entries::~Entries() = default;
WorkstationFiles::~WorkstationFiles() = default;
ServerManagement::~ServerManagement() = default;
ServerConnections::~ServerConnections() = default;
ServerStatistics::~ServerStatistics() = default;
Client::~Client() = default;

} // namespace nwc
