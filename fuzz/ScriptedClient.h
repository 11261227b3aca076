#pragma once
// A client whose server answers come from the input: the NCP-extension replies, the
// server-management records, the bindery scan and the NDS reads are read from a script, while
// connections, volumes, entries and workstation files are the lab world's (FuzzLab.h). Every
// answer starts with a code byte (0: success, anything else: the call fails); a script that is
// used up fails every call, so every loop over answers ends.
//
// The formats, after the code byte of a successful answer:
//   extension request   u16 length, reply bytes (longer than asked for: cut to the room)
//   module list page    u32 total, u16 count (at most MaxModulesPerPage), u32 each number
//   module information  u8-length file name, name and copyright, then u32 number, flags,
//                       type, parent, major, minor, revision, year, month, day
//   bindery             getObjectId: u32 id; getObjectName: u8-length name, u16 type;
//                       scanObject: u32 id, u8-length name, u16 type
//   NDS                 mapIdToName, abbreviateName, getNameContext: u8-length name;
//                       mapNameToId: u32 id; readObjectInfo: u8-length distinguished name and
//                       base class, u32 flags and count; read: u32 iteration handle, u8
//                       attribute count, each u8-length name, u32 syntax, u8 value count,
//                       each u16-length value
//   load, unload, runNcfFile: the code byte alone

#include "FuzzLab.h"
#include "nwclient/Client.h"

namespace fuzz {

class ScriptedClient final : public nwc::Client
{
public:
    explicit ScriptedClient(lab::client::LabClient &Lab);
    ~ScriptedClient() override;

    // The script the next answers come from; nullptr: every scripted call fails.
    void SetScript(Script *S);

    nwc::Connections &connections() override;
    nwc::Bindery &bindery() override;
    nwc::Nds &nds() override;
    nwc::NcpExtensions &ncpExtensions() override;
    nwc::Volumes &volumes() override;
    nwc::Entries &entries() override;
    nwc::WorkstationFiles &workstationFiles() override;
    nwc::ServerManagement &serverManagement() override;
    nwc::ServerConnections &serverConnections() override;
    nwc::ServerStatistics &serverStatistics() override;
    nwc::LoginUi *loginUi() override;

    // Contexts created and not yet freed: what the library leaves open.
    int OpenContexts() const;

private:
    struct Facets;
    lab::client::LabClient &FLab;
    std::unique_ptr<Facets> FFacets;
};

// A scripted client over the fuzz lab, installed as the library's client for the whole run
// when first asked for, with every message box answered Ok so that none waits for a display.
ScriptedClient &InstalledScriptedClient();

} // namespace fuzz
