#pragma once
// The remote console control: a terminal that shows one console screen of a server, live,
// and sends what is typed into it to that screen. It owns the polling thread (RConThread.h)
// and applies the packets the thread hands over. Main thread only.

#include "rconsole/PackScr.h"
#include "rconsole/RConThread.h"
#include "rconsole/WCrt.h"

#include <memory>

namespace rconsole {

class TRCon : public TWCrt
{
    Q_OBJECT

public:
    // Transport: as for TRConThread (tests hand in their own).
    explicit TRCon(QWidget *Parent = nullptr, std::unique_ptr<IRConTransport> Transport = {});
    ~TRCon() override;

    void SendKey(std::uint16_t Code);
    // Forgets the remembered screen name and moves the thread to Ref (0: keep polling the
    // present server).
    void SetConnection(nwc::ConnRef Ref);
    nwc::ConnRef ConnRef() const { return FConnRef; }
    // Shows screen Index (-1: none); a valid index is remembered by its name, so that the
    // screen stays shown when a reloaded list moves it.
    void SelectScreen(int Index);
    int SelectedScreen() const { return FSelectedScreen; }
    // Makes the viewed screen the server's active one.
    void ActivateScreen();
    int ActiveScreen() const;
    const TScreenNames &ScreenNames() const;
    bool AutoActivate() const;
    void SetAutoActivate(bool Value);
    TRConThread &Thread() { return *FThread; }
    const TScreenDecoder &Decoder() const { return FDecoder; }
    // What the user is told of a packet that could not be applied.
    static QString ScreenFailureText(TScreenDecode Failure);

Q_SIGNALS:
    void ScreenListChanged();
    // After a packet was applied and painted (or carried no image).
    void ScreenDisplayed(const rconsole::ScreenPacket &Packet);
    void ActiveScreenChanged(int Index);
    // A packet of the screen could not be applied (Text says why): the screen shown may be
    // wrong until the agent's next packets mend it.
    void ScreenFailed(const QString &Text);

private:
    TScreenDecode DisplayScreen(QByteArray &Packet, std::size_t Received);
    void ClearScreen();
    void ScreenListRefreshed();

    std::unique_ptr<TRConThread> FThread;
    TScreenDecoder FDecoder;
    nwc::ConnRef FConnRef = 0;
    QByteArray FRememberedName;
    int FSelectedScreen = -1;
};

} // namespace rconsole
