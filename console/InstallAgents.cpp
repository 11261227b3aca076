#include "console/InstallAgents.h"

#include "console/NcfSetLines.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uKORD_NLM.h"
#include "nw/uVol.h"

namespace console {
namespace {

bool ServerFileExists(nwc::ConnRef ConnRef, const QString &VolumePath)
{
    const QString unc = nw::PathToUNC(ConnRef, VolumePath);
    nwc::WsFileInfo info;
    return !unc.isEmpty() && nw::NWClient().workstationFiles().getFileInfo(unc, info) == 0 &&
           !info.directory;
}

} // namespace

QString StdAgentModuleFor(nwc::ConnRef ConnRef)
{
    if (!nw::IsServerVersionAtLeast(ConnRef, 4, 11) &&
        !ServerFileExists(ConnRef, QStringLiteral("SYS:SYSTEM\\CALNLM32.NLM")))
        return QString::fromLatin1(nw::StdAgentOldNLM);
    return QString::fromLatin1(nw::StdAgentNLM);
}

void InstallAgents(nwc::ConnRef ConnRef, const TInstallChoices &Choices)
{
    // Nothing ticked asks the server nothing.
    const QString stdModule = Choices.STD ? StdAgentModuleFor(ConnRef) : QString();
    if (Choices.STD)
        nw::EnsureAgentModule(ConnRef, stdModule, nw::StdAgentExtension);
    if (Choices.CS) {
        nw::EnsureAgentModule(ConnRef, QString::fromLatin1(nw::RemoteProcessNLM),
                              nw::RemoteProcessExtension);
        nw::EnsureAgentModule(ConnRef, QString::fromLatin1(nw::RemoteConsoleNLM),
                              nw::RemoteConsoleExtension);
    }
    if (!Choices.AddToAutoexec || !(Choices.STD || Choices.CS))
        return;
    const QString autoexec = nw::PathToUNC(ConnRef, QStringLiteral("SYS:SYSTEM\\AUTOEXEC.NCF"));
    // The line loads the variant that was installed: "LOAD ZP5LIB" on a server that got
    // ZP5LIB0.NLM would name a file it does not have, and the agent would be gone after the
    // next restart.
    if (Choices.STD)
        StoreFileLine(autoexec, {},
                      QStringLiteral("LOAD ") + stdModule.left(stdModule.lastIndexOf(u'.')));
    if (Choices.CS)
        StoreFileLine(autoexec, {}, QStringLiteral("LOAD ZP5CS"));
}

} // namespace console
