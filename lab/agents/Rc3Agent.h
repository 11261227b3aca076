#pragma once
// ZP5RC.NLM, the remote-console agent on extension ORVEK:RC3: a workstation opens one process
// of procedure 0x00010005 (parameters: four zero bytes) per console window and, through its
// sub-calls (remote-process frames, see ProcessEngine.h; little-endian):
//
//   0  get screen   u16 screen index, u16 key (0: none), u8 auto-activate (0 or 1), u8 0
//                   -> one screen packet (ScreenEncoder.h), at most 8 + 6146 bytes
//   1  screen name  u32 screen index -> 256 bytes: the name's OEM bytes (255 at most), NUL, zeros
//   3  activate     nothing -> nothing: the screen this process last asked for becomes active
//   4  active       nothing -> u32 index of the server's active screen
//
// A key is typed at the screen asked for before it is drawn; auto-activate makes that screen
// the server's active one first. Each packet is the change against what this process sent
// before, from nothing after the open and whenever another screen is asked for (the
// workstation clears its cells then); nothing changed gives a packet without an image. A
// packet's Status has ListChanged when the server's screens changed since this process's last
// packet (or its open), and ActiveKnown with the active screen's index when that differs from
// what this process's packets said last.
//
// Answers: NoConsoleRights for an open by a user who is not the server's console operator;
// BadFrame for data of another length, a byte out of its range, parameters other than four
// zero bytes and other sub-codes; NoSuchScreen for an index past the last screen (and an
// activate before any screen was asked for). A fault set for the procedure at a step fails
// that screen request and every one after, as a broken process would.
//
// The server's console (its active screen, the line being typed, what was cleared) is kept
// per server by this program's instance of the module, shared by all its processes. Any
// thread may call rc3ModuleClass.

#include "lab/server/Module.h"
#include "nwclient/CompletionCodes.h"

namespace lab::agents {

inline constexpr const char *Rc3FileName = "ZP5RC.NLM";
inline constexpr const char *Rc3Extension = "ORVEK:RC3";

constexpr std::uint32_t RemoteConsoleCode = 0x00010005;
constexpr std::uint32_t GetScreenCall = 0;
constexpr std::uint32_t ScreenNameCall = 1;
constexpr std::uint32_t ActivateCall = 3;
constexpr std::uint32_t ActiveScreenCall = 4;

constexpr qsizetype GetScreenDataSize = 6;
constexpr qsizetype ScreenNameSize = 256;

// Bits of a screen packet's Status.
constexpr std::uint16_t ListChanged = 0x8000;
constexpr std::uint16_t ActiveKnown = 0x4000;
constexpr std::uint16_t ActiveMask = 0x1FFF;

constexpr nwc::Completion NoSuchScreen = nwc::cc::NoMoreOrHardware;

server::ModuleClass rc3ModuleClass();

} // namespace lab::agents
