/*
 * Keeps a terminal control in step with a polling thread. Key codes and screen choices go down to
 * the thread; packets, list reloads and failures come back through callbacks set in the
 * constructor. A packet's image passes through the decoder, whose cells are then written to the
 * terminal as one block. The chosen screen is kept by name as well as by index, and each list
 * reload selects it again by that name.
 */
#include "rconsole/RCon.h"

#include <QtCore/QLoggingCategory>

namespace rconsole {

namespace {
Q_LOGGING_CATEGORY(lcRConView, "rconsole.view")
} // namespace

// A null Transport is passed on, and the thread then makes its own. Nothing is polled yet: the
// connection is still 0 when the display callback is set.
TRCon::TRCon(QWidget *Parent, std::unique_ptr<IRConTransport> Transport)
    : TWCrt(Parent), FThread(std::make_unique<TRConThread>(std::move(Transport)))
{
    FThread->OnClear = [this] { ClearScreen(); };
    FThread->OnListChanged = [this] { ScreenListRefreshed(); };
    FThread->OnActiveChanged = [this](int Index) { Q_EMIT ActiveScreenChanged(Index); };
    FThread->OnDisplayFailed = [this](TScreenDecode Failure) {
        Q_EMIT ScreenFailed(ScreenFailureText(Failure));
    };
    FThread->SetOnDisplay([this](QByteArray &Packet, std::size_t Received) {
        return DisplayScreen(Packet, Received);
    });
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
    // With no name remembered, the next list reload shows the new server's active screen instead
    // of looking for a screen named as on the old one.
    FRememberedName.clear();
    FConnRef = Ref;
    FThread->SetConnRef(Ref);
}

void TRCon::SelectScreen(int Index)
{
    const TScreenNames &names = FThread->ScreenNames();
    // An index outside the list, such as the -1 used for an empty list, leaves the remembered name
    // alone, so that the screen can be found again later.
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

QString TRCon::ScreenFailureText(TScreenDecode Failure)
{
    QString Why;
    switch (Failure) {
    case TScreenDecode::Truncated:
        Why = tr("the packet ends before its data does");
        break;
    case TScreenDecode::CellRange:
        Why = tr("it writes past the last cell of the screen");
        break;
    case TScreenDecode::WordRange:
        Why = tr("its changes run past the end of the packet");
        break;
    case TScreenDecode::OutputRange:
    case TScreenDecode::StreamRange:
    case TScreenDecode::TableRange:
        Why = tr("its packed frame cannot be unpacked");
        break;
    case TScreenDecode::Ok:
    case TScreenDecode::NoImage:
        break;
    }
    return tr("The server's screen could not be shown: %1. What you see may differ from the "
              "server's console until its next changes arrive.")
        .arg(Why);
}

TScreenDecode TRCon::DisplayScreen(QByteArray &Packet, std::size_t Received)
{
    const auto bytes =
        std::span(reinterpret_cast<std::uint8_t *>(Packet.data()), std::size_t(Packet.size()));
    const std::optional<ScreenPacket> packet = ReadScreenPacket(bytes.first(Received));
    if (!packet) {
        qCWarning(lcRConView) << "a screen packet came without its header";
        return TScreenDecode::Truncated;
    }
    TScreenDecode result = TScreenDecode::NoImage;
    if (packet->HasImage()) {
        result = FDecoder.DecodeScreenPacket(bytes, Received);
        // Cells changed before the fault stay in the buffer, unpainted, for the agent's next
        // change to build on.
        if (result != TScreenDecode::Ok) {
            qCWarning(lcRConView) << "a screen packet could not be applied whole:" << int(result);
            return result;
        }
        WriteBlock(1, 1, int(SP_Columns), int(SP_Rows),
                   std::span(FDecoder.Cells()).first(SP_VisibleCells));
        repaint();
    }
    // The low byte is the column and the high byte the row: 0x0A05 puts the cursor at column 5,
    // row 10.
    if (packet->CursorPos != SP_NoCursor) {
        SetCursorShown(true);
        GotoXY(packet->CursorPos & 0xFF, packet->CursorPos >> 8);
    } else {
        SetCursorShown(false);
    }
    Q_EMIT ScreenDisplayed(*packet);
    return result;
}

void TRCon::ClearScreen()
{
    // Later changes build on the decoder's cells, so these are cleared too; otherwise the old
    // screen's cells would be painted again with the next image.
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
        // A screen remembered at index 2 and now listed at 0 is selected at 0; the first of equal
        // names wins. If the name is gone, the active screen is shown and, when it is in the list,
        // remembered instead.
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
