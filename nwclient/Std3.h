#pragma once
// The one-shot agent's protocol on extension ORVEK:STD3, as both ends know it: one request,
// one reply. A request is an opcode byte and its fields (integers little-endian 32-bit, texts
// OEM); every reply to an opcode has the length its row fixes, which is also the room the
// workstation gives it. Constants only; any thread.

#include <QtCore/QtGlobal>
#include <cstdint>

namespace nwc {

inline constexpr const char *Std3Extension = "ORVEK:STD3";

enum Std3Opcode : std::uint8_t {
    Std3LocalAccess = 1,     // -> u8, nonzero: the console may use the DOS partition
    Std3CopyDosToVolume = 2, // -> the copy's volume path, zero-terminated
    Std3CopyVolumeToDos = 3, // -> (not examined)
    Std3GetSearchPath = 100, // -> u32 kind, the path zero-terminated
    Std3DeleteSearchPath = 101,
    Std3AddSearchPath = 102,
    Std3OpenFileCount = 200,       // -> u32
    Std3ClearConnection = 201,     // -> u32 completion code of clearing the connection
    Std3InactiveMinutes = 202,     // -> u32, low 16 bits the minutes
    Std3ClearInactive = 203,       // -> u32 connections cleared
    Std3LicensedConnections = 210, // -> u32
    Std3InactiveCount = 211,       // -> u32
};

// What follows the opcode byte.
enum class Std3Fields : std::uint8_t {
    None,
    Index,            // u32 search path number, counting from 1
    Value,            // u32 connection number or minutes
    ValueAndFlag,     // u32 minutes, u8 1 to clear connections with open files too, else 0
    DosPath,          // the DOS path, zero-terminated, ending the request
    DosAndVolumePath, // the DOS path and the volume path, each zero-terminated, ending it
    SearchPathField,  // the path in a zero-filled field of Std3SearchPathField bytes
};

// Longest texts a request carries: they share one request buffer of 202 bytes.
constexpr qsizetype Std3MaxDosPath = 200;
constexpr qsizetype Std3MaxCopyBackPaths = 199; // both paths of a copy back, less a terminator
constexpr qsizetype Std3MaxSearchPath = 80;
constexpr qsizetype Std3SearchPathField = Std3MaxSearchPath + 1;

struct Std3Op
{
    Std3Opcode opcode;
    Std3Fields fields;
    std::uint16_t replyLength;
    bool writes;        // changes the server's files, settings or connections
    bool consoleRights; // refused without console-operator rights
};

inline constexpr Std3Op Std3Ops[] = {
    {Std3LocalAccess, Std3Fields::None, 1, false, true},
    {Std3CopyDosToVolume, Std3Fields::DosPath, 201, true, true},
    {Std3CopyVolumeToDos, Std3Fields::DosAndVolumePath, 1, true, true},
    {Std3GetSearchPath, Std3Fields::Index, 505, false, false},
    {Std3DeleteSearchPath, Std3Fields::Index, 4, true, true},
    {Std3AddSearchPath, Std3Fields::SearchPathField, 4, true, true},
    {Std3OpenFileCount, Std3Fields::None, 4, false, false},
    // Clearing answers its own code in the reply, as the server's clear call would.
    {Std3ClearConnection, Std3Fields::Value, 4, true, false},
    {Std3InactiveMinutes, Std3Fields::Value, 4, false, false},
    {Std3ClearInactive, Std3Fields::ValueAndFlag, 4, true, true},
    {Std3LicensedConnections, Std3Fields::None, 4, false, false},
    {Std3InactiveCount, Std3Fields::Value, 4, false, false},
};

// The row of opcode; nullptr for one the agent does not have.
constexpr const Std3Op *std3Op(std::uint8_t opcode)
{
    for (const Std3Op &op : Std3Ops) {
        if (op.opcode == opcode)
            return &op;
    }
    return nullptr;
}

} // namespace nwc
