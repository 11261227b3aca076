#pragma once
// The lab's ServerManagement facet: the loaded-module table of the lab's servers, loading and
// unloading modules, NCF files and whether the server takes logins, for console operators only;
// the servers' clocks, which any connection reads and console operators set. Any thread may call
// any member.

#include "lab/client/ClientState.h"

#include <nwclient/ServerManagement.h>

namespace lab::client {

class ServerManagementFacet final : public nwc::ServerManagement
{
public:
    explicit ServerManagementFacet(State &state) : state_(state) {}

    nwc::Completion getLoadedModuleList(nwc::ConnHandle handle, std::uint32_t startNumber,
                                        nwc::LoadedModulePage &page) override;
    nwc::Completion getModuleInfo(nwc::ConnHandle handle, std::uint32_t moduleNumber,
                                  nwc::ModuleInfo &info) override;
    nwc::Completion loadModule(nwc::ConnHandle handle, const nwc::OemString &commandLine) override;
    nwc::Completion unloadModule(nwc::ConnHandle handle, const nwc::OemString &name) override;
    nwc::Completion runNcfFile(nwc::ConnHandle handle, const nwc::OemString &fileName) override;
    nwc::Completion getServerDateTime(nwc::ConnHandle handle, nwc::ServerDateTime &value) override;
    nwc::Completion setServerDateTime(nwc::ConnHandle handle,
                                      const nwc::ServerDateTime &value) override;
    nwc::Completion getLoginStatus(nwc::ConnHandle handle, bool &enabled) override;
    nwc::Completion disableLogin(nwc::ConnHandle handle) override;
    nwc::Completion enableLogin(nwc::ConnHandle handle) override;
    nwc::Completion getTtsStatus(nwc::ConnHandle handle, bool &enabled) override;
    nwc::Completion disableTts(nwc::ConnHandle handle) override;
    nwc::Completion enableTts(nwc::ConnHandle handle) override;
    nwc::Completion downServer(nwc::ConnHandle handle, bool force) override;
    nwc::Completion getModuleResourceTags(nwc::ConnHandle handle, std::uint32_t moduleNumber,
                                          std::uint32_t startNumber,
                                          nwc::ResourceTagPage &page) override;
    nwc::Completion scanSetCategories(nwc::ConnHandle handle, std::uint32_t sequence,
                                      nwc::SetCategoryInfo &info) override;
    nwc::Completion scanSetParameters(nwc::ConnHandle handle, std::uint32_t sequence,
                                      nwc::SetParameterInfo &info) override;
    nwc::Completion setSetValueInteger(nwc::ConnHandle handle, const nwc::OemString &name,
                                       std::uint32_t value) override;
    nwc::Completion setSetValueString(nwc::ConnHandle handle, const nwc::OemString &name,
                                      const nwc::OemString &value) override;

private:
    using ConsoleCall =
        std::function<nwc::Completion(db::Database &, const server::servers::Server &)>;
    // Runs f for the handle's server when its user is a console operator there.
    nwc::Completion asOperator(const char *call, nwc::ConnHandle handle, db::Transaction::Kind kind,
                               const ConsoleCall &f);

    State &state_;
};

} // namespace lab::client
