#include "rconsole/rpRconsole.h"

#include "nwclient/Bytes.h"
#include "rconsole/PackScr.h"

namespace rconsole {

TRConProcess::TRConProcess(nwc::ConnRef Ref) : FConnRef(Ref)
{
    Open();
}

TRConProcess::~TRConProcess()
{
    CloseProcess();
}

void TRConProcess::Open()
{
    FRequester.reset();
    if (FConnRef == 0)
        return;
    FRequester = std::make_unique<nw::TRProcRequester>(FConnRef, QByteArray(RC_Extension));
    if (FRequester->ConnHandle() != 0)
        FRequester->OpenProc(RC_ProcedureCode, QByteArray(4, '\0'));
}

void TRConProcess::Reconnect(nwc::ConnRef Ref)
{
    CloseProcess();
    // The requester's destructor closes the client handle; a new one opens the next.
    FRequester.reset();
    if (Ref != 0)
        FConnRef = Ref;
    Open();
}

bool TRConProcess::IsOpen() const
{
    return FRequester && FRequester->IsOpen();
}

void TRConProcess::CloseProcess()
{
    if (FRequester)
        FRequester->CloseProcess();
}

bool TRConProcess::GetScreen(int Screen, std::uint16_t Key, bool AutoActivate, QByteArray &Packet)
{
    if (!IsOpen())
        return false;
    const QByteArray data =
        nwc::ByteWriter().u16(std::uint16_t(Screen)).u16(Key).u8(AutoActivate ? 1 : 0).u8(0).data();
    return FRequester->CallProc(RC_GetScreen, data, Packet, std::uint16_t(SP_BufferSize));
}

void TRConProcess::GetScreenList(TScreenNames &List)
{
    List.clear();
    if (!FRequester)
        return;
    FRequester->Lock();
    struct TUnlock
    {
        nw::TRProcRequester &R;
        ~TUnlock() { R.Unlock(); }
    } unlock{*FRequester};
    QByteArray reply;
    // A server that keeps answering would never end the list; no console has this many screens.
    constexpr std::uint32_t MaxScreens = RC_ActiveMask + 1;
    for (std::uint32_t index = 0; index < MaxScreens && IsOpen(); ++index) {
        const QByteArray data = nwc::ByteWriter().u32(index).data();
        if (!FRequester->CallProc(RC_GetScreenName, data, reply, RC_NameSize))
            break;
        // The name runs to its terminator, or to the end of what arrived.
        const qsizetype end = reply.indexOf('\0');
        List.append(TScreenName{end < 0 ? reply : reply.left(end), false});
    }
}

void TRConProcess::ActivateScreen()
{
    if (!IsOpen())
        return;
    QByteArray reply;
    FRequester->CallProc(RC_Activate, QByteArray(), reply, 0);
}

int TRConProcess::GetActiveScreen()
{
    if (!IsOpen())
        return 0;
    QByteArray reply;
    if (!FRequester->CallProc(RC_GetActive, QByteArray(), reply, 4))
        return 0;
    nwc::ByteReader answer(reply);
    const std::uint32_t index = answer.u32();
    if (!answer.ok())
        return 0; // no answer to read: as a failed request
    // -1 is the agent's "no screen is active", and an index that the status word could not
    // carry is no screen either: nothing is polled until the user picks one.
    return index <= RC_ActiveMask ? int(index) : -1;
}

} // namespace rconsole
