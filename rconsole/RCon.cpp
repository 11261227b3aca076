#include "rconsole/RCon.h"

#include <QtCore/QLoggingCategory>

namespace rconsole {

namespace {
Q_LOGGING_CATEGORY(lcRConView, "rconsole.view")
} // namespace

TRCon::TRCon(QWidget *Parent, std::unique_ptr<IRConTransport> Transport)
    : TWCrt(Parent), FThread(std::make_unique<TRConThread>(std::move(Transport)))
{
    FThread->OnClear = [this] { ClearScreen(); };
    FThread->OnListChanged = [this] { ScreenListRefreshed(); };
    FThread->OnActiveChanged = [this](int Index) { Q_EMIT ActiveScreenChanged(Index); };
    FThread->SetOnDisplay(
        [this](QByteArray &Packet, std::size_t Received) { DisplayScreen(Packet, Received); });
}

TRCon::~TRCon()
{
    // The thread's hand-overs call into this control: it ends while the control still stands.
    FThread.reset();
}

void TRCon::SendKey(std::uint16_t Code)
{
    FThread->AddKey(Code);
}

void TRCon::SetConnection(nwc::ConnRef Ref)
{
    FRememberedName.clear();
    FConnRef = Ref;
    FThread->SetConnRef(Ref);
}

void TRCon::SelectScreen(int Index)
{
    const TScreenNames &names = FThread->ScreenNames();
    if (Index >= 0 && Index < names.size())
        FRememberedName = names[Index].Name;
    FSelectedScreen = Index;
    FThread->SetRequestedScreen(Index);
}

void TRCon::ActivateScreen()
{
    FThread->RequestActivation(FThread->CurrentScreen());
}

int TRCon::ActiveScreen() const
{
    return FThread->ActiveScreen();
}

const TScreenNames &TRCon::ScreenNames() const
{
    return FThread->ScreenNames();
}

bool TRCon::AutoActivate() const
{
    return FThread->AutoActivate();
}

void TRCon::SetAutoActivate(bool Value)
{
    FThread->SetAutoActivate(Value);
}

void TRCon::DisplayScreen(QByteArray &Packet, std::size_t Received)
{
    const auto bytes =
        std::span(reinterpret_cast<std::uint8_t *>(Packet.data()), std::size_t(Packet.size()));
    const std::optional<ScreenPacket> packet = ReadScreenPacket(bytes.first(Received));
    if (!packet)
        return; // not even a header arrived: nothing to show
    if (packet->HasImage()) {
        const TScreenDecode result = FDecoder.DecodeScreenPacket(bytes, Received);
        if (result != TScreenDecode::Ok)
            qCWarning(lcRConView) << "a screen packet could not be applied whole:" << int(result);
        WriteBlock(1, 1, int(SP_Columns), int(SP_Rows),
                   std::span(FDecoder.Cells()).first(SP_VisibleCells));
        repaint();
    }
    if (packet->CursorPos != SP_NoCursor) {
        SetCursorShown(true);
        GotoXY(packet->CursorPos & 0xFF, packet->CursorPos >> 8);
    } else {
        SetCursorShown(false);
    }
    Q_EMIT ScreenDisplayed(*packet);
}

void TRCon::ClearScreen()
{
    ClrScr();
    FDecoder.ClearCells();
}

void TRCon::ScreenListRefreshed()
{
    const TScreenNames &names = FThread->ScreenNames();
    if (names.isEmpty()) {
        SelectScreen(-1);
    } else if (FRememberedName.isEmpty()) {
        SelectScreen(ActiveScreen());
    } else {
        int index = -1;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].Name == FRememberedName) {
                index = i;
                break;
            }
        }
        SelectScreen(index >= 0 ? index : ActiveScreen());
    }
    Q_EMIT ScreenListChanged();
}

} // namespace rconsole
