// The agents' replies seen from the workstation: the one-shot agent's answers, the open reply
// of a remote process, and the directory search's status and current directory. Whatever the
// agent answers, the readers read no byte past the reply, keep to what they promise, and leave
// no process or handle behind.
//
// An input is a script: a byte picks a reader (its value modulo the readers), and the readers
// take the agent's answers from the bytes after it (see ScriptedClient.h) until the script is
// used up.
#include "FuzzLab.h"
#include "ScriptedClient.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpDirSearch.h"
#include "nw/rpRequester.h"
#include "nw/uKORD_NLM.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;

void ReadSearchPaths(nwc::ConnRef ref)
{
    if (const auto paths = nw::GetServerSearchPaths(ref)) {
        Check(paths->size() <= 1024);
        for (const nw::TSearchPath &path : *paths)
            Check(!path.Path.contains('\0') && path.Path.size() < 505);
    }
}

void Counts(nwc::ConnRef ref, Script &s)
{
    const std::int32_t minutes = std::int32_t(s.U8());
    const std::int32_t results[] = {
        nw::GetOpenFileCount(ref),
        nw::GetLicensedConnCount(ref),
        nw::GetInactiveConnCount(ref, minutes),
        nw::ClearOneConnection(ref, s.U8()),
        nw::ClearInactiveConnections(ref, minutes, minutes & 1),
    };
    (void)results;
}

void InactiveMinutes(nwc::ConnRef ref, Script &s)
{
    nw::ConnHandleScope handle(ref);
    Check(handle.IsOpen());
    const std::int32_t minutes = nw::GetConnInactiveMinutesH(handle.Handle(), s.U8());
    Check(minutes >= -1 && minutes <= 0xFFFF);
}

void OpenProcess(nwc::ConnRef ref, Script &s)
{
    nw::TRProcRequester requester(ref, nw::RemoteProcessExtension);
    const QByteArray params = s.Chunk8();
    if (requester.OpenProc(s.U32(), params.constData(), std::size_t(params.size())))
        Check(requester.ProcessHandle() > 0 && requester.LastError() == 0);
    else // an agent that answered 0 holds a process all the same, which the close ends
        Check(requester.ProcessHandle() <= 0);
    QByteArray reply;
    const std::uint16_t room = s.U16();
    if (requester.CallProc(s.U32(), params.constData(), std::size_t(params.size()), reply, room))
        Check(reply.size() <= room);
    else
        Check(reply.isEmpty());
}

void DirSearch(nwc::ConnRef ref, Script &s)
{
    nw::TSearchCtrl ctrl;
    ctrl.Path = "SYS:";
    ctrl.SubDirs = true;
    nw::TDirSearchProcess search(ref, nullptr, ctrl);
    for (int polls = s.U8() % 8; polls > 0 && search.IsOpen(); --polls) {
        const std::int32_t found = search.EntriesFound();
        const QByteArray position = search.PositionText();
        if (search.PollStatus()) {
            Check(search.PositionText().size() <= nw::DS_StatusSize - 21);
            Check(!search.PositionText().contains('\0'));
        } else {
            Check(search.EntriesFound() == found && search.PositionText() == position);
        }
        const QByteArray dir = search.GetCurrentDir();
        Check(!dir.contains('\0') && dir.size() < nw::DS_CurrentDirSize);
        if (s.U8() & 1)
            search.Answer(std::int32_t(s.U8()), true);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    InstalledScriptedClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Script s(data, size);
    InstalledScriptedClient().SetScript(&s);
    // The extension cache keeps answers for seconds: each input starts without it.
    nw::ClearNCPExtensionCache();
    nw::SetConsolePrivileges(true);
    nw::SetRP_LocalDisk(true);
    const nwc::ConnRef fs1 = TheLab().Fs1;

    while (!s.Empty()) {
        switch (s.U8() % 9) {
        case 0:
            nw::IsServerLocalAccessAllowed(fs1);
            break;
        case 1:
            if (const auto copy = nw::DosFileOnVolume(fs1, "C:\\NWSERVER\\STARTUP.NCF"))
                Check(!copy->isEmpty() && !copy->contains('\0') && copy->size() <= 200);
            break;
        case 2:
            ReadSearchPaths(fs1);
            break;
        case 3:
            nw::GetSearchPathString(fs1, s.U8() & 1);
            break;
        case 4:
            Counts(fs1, s);
            break;
        case 5:
            InactiveMinutes(fs1, s);
            break;
        case 6:
            OpenProcess(fs1, s);
            break;
        case 7:
            DirSearch(fs1, s);
            break;
        case 8:
            nw::CopyVolumeFileToDos(fs1, "C:\\NWSERVER\\STARTUP.NCF",
                                    "SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF");
            break;
        }
    }
    InstalledScriptedClient().SetScript(nullptr);
    return 0;
}
