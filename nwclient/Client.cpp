#include "nwclient/Client.h"

// The facets' destructors live here so that their vtables are emitted once, not in every
// translation unit that implements or calls a facet; so do the facets' calls that a client
// need not implement itself.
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

Completion WorkstationFiles::openFilesAt(ConnHandle handle, DirHandle dirHandle,
                                         const QList<OemString> &names, std::uint8_t nameSpace,
                                         std::uint16_t searchAttributes, WsShare share,
                                         QList<WsOpened> &opened)
{
    opened.clear();
    opened.reserve(names.size());
    for (const OemString &name : names) {
        WsOpened file;
        file.result = openFileAt(handle, dirHandle, name, nameSpace, searchAttributes,
                                 WsOpenMode::Read, share, file.handle);
        opened.append(file);
    }
    return cc::Success;
}

} // namespace nwc
