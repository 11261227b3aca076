#pragma once
// The remote console's process on the agent's extension ORVEK:RC3: one long-running process
// per console window, through which the polling thread fetches screen packets (a typed key
// riding along with each request), and the main thread reads the screen names and the server's
// active screen while the polling thread waits for it. Frames (little-endian, after the
// remote-process framing of rpRequester.h):
//
//   open        procedure 0x00010005, four zero bytes          -> i32 process handle
//   function 0  u16 screen, u16 key (0: none), u8 auto-activate, u8 0 -> a screen packet
//   function 1  u32 screen index                                -> 256 bytes, the name and NUL
//   function 3  (nothing): make the screen last polled active  -> nothing
//   function 4  (nothing)                                       -> u32 the active screen
//
// A TRConProcess is used by the polling thread and, between Lock and Unlock, by the main thread.

#include "nw/rpRequester.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>
#include <memory>

namespace rconsole {

constexpr const char *RC_Extension = "ORVEK:RC3";
constexpr std::uint32_t RC_ProcedureCode = 0x00010005;
constexpr std::uint32_t RC_GetScreen = 0;
constexpr std::uint32_t RC_GetScreenName = 1;
constexpr std::uint32_t RC_Activate = 3;
constexpr std::uint32_t RC_GetActive = 4;
constexpr std::uint16_t RC_NameSize = 256;

// Bits of a screen packet's Status word.
constexpr std::uint16_t RC_ListChanged = 0x8000;
constexpr std::uint16_t RC_ActiveKnown = 0x4000;
constexpr std::uint16_t RC_ActiveMask = 0x1FFF;

// A console screen's name as the server sent it (OEM bytes, unconverted), and whether it is
// the server's active screen.
struct TScreenName
{
    QByteArray Name;
    bool Active = false;
};
using TScreenNames = QList<TScreenName>;

// What the polling thread needs of the agent; the process below is the real one, tests put a
// scripted one in its place.
class IRConTransport
{
public:
    virtual ~IRConTransport() = default;
    virtual nwc::ConnRef ConnRef() const = 0;
    // Closes what is open and opens the process again for ref (0: the reference it has).
    virtual void Reconnect(nwc::ConnRef Ref) = 0;
    virtual bool IsOpen() const = 0;
    virtual void CloseProcess() = 0;
    // Function 0. Packet receives the reply as it arrived (its size is what arrived).
    virtual bool GetScreen(int Screen, std::uint16_t Key, bool AutoActivate,
                           QByteArray &Packet) = 0;
    // Function 1 from index 0 until a request fails.
    virtual void GetScreenList(TScreenNames &List) = 0;
    virtual void ActivateScreen() = 0;
    // Function 4: the index of the server's active screen, -1 for none (so also an index past
    // RC_ActiveMask), 0 when the request fails.
    virtual int GetActiveScreen() = 0;
};

class TRConProcess final : public IRConTransport
{
public:
    // Opens the process for Ref; Ref 0 leaves it closed.
    explicit TRConProcess(nwc::ConnRef Ref = 0);
    ~TRConProcess() override;

    nwc::ConnRef ConnRef() const override { return FConnRef; }
    void Reconnect(nwc::ConnRef Ref) override;
    bool IsOpen() const override;
    void CloseProcess() override;
    bool GetScreen(int Screen, std::uint16_t Key, bool AutoActivate, QByteArray &Packet) override;
    void GetScreenList(TScreenNames &List) override;
    void ActivateScreen() override;
    int GetActiveScreen() override;

private:
    void Open();

    nwc::ConnRef FConnRef = 0;
    std::unique_ptr<nw::TRProcRequester> FRequester; // null while closed with no reference
};

} // namespace rconsole
