#pragma once
// ZP5LIB.NLM, the console's one-shot agent on extension ORVEK:STD3: one request, one reply, no
// state kept between them. It answers what the client interface cannot: files of the server's
// DOS partition (copied to a volume and back), the server's search paths, counts of open files
// and of licensed and inactive connections, and clearing connections. ZP5LIB0.NLM is the same
// agent built for servers that lack CALNLM32.NLM, which ZP5LIB.NLM needs.
//
// ZP5RC.NLM registers ORVEK:RC3 for the remote console; it refuses every request until its
// screens are served here.
//
// A request is an opcode byte and its fields, integers little-endian 32-bit, texts
// zero-terminated; every reply has the length its opcode fixes. Any thread may call these.

#include "lab/server/Module.h"

#include <nwclient/CompletionCodes.h>

namespace lab::agents {

inline constexpr const char *Std3FileName = "ZP5LIB.NLM";
inline constexpr const char *Std3OldFileName = "ZP5LIB0.NLM";
inline constexpr const char *Std3Extension = "ORVEK:STD3";
inline constexpr const char *Rc3FileName = "ZP5RC.NLM";
inline constexpr const char *Rc3Extension = "ORVEK:RC3";
// The library ZP5LIB.NLM is linked against.
inline constexpr const char *CalNlm32FileName = "CALNLM32.NLM";
// Where the agent leaves its copies of DOS files: <folder>\<file name>.
inline constexpr const char *Std3CopyFolder = "SYS:SYSTEM\\ZP5DOS";

enum Std3Opcode : std::uint8_t {
    Std3LocalAccess = 1,     // -> u8, nonzero: the console may use the DOS partition
    Std3CopyDosToVolume = 2, // DOS path -> the copy's volume path
    Std3CopyVolumeToDos = 3, // DOS path, volume path -> (not examined)
    Std3GetSearchPath = 100, // index from 1 -> u32 kind, path from byte 4
    Std3DeleteSearchPath = 101,
    Std3AddSearchPath = 102, // path in a fixed field of 81 bytes
    Std3OpenFileCount = 200,
    Std3ClearConnection = 201, // number -> u32 completion code of clearing it
    Std3InactiveMinutes = 202, // number -> u32, low 16 bits the minutes
    Std3ClearInactive = 203,   // minutes, u8 even with open files -> u32 cleared
    Std3LicensedConnections = 210,
    Std3InactiveCount = 211, // minutes -> u32
};

// Longest texts a request carries: they share one request buffer of 202 bytes.
constexpr qsizetype Std3MaxDosPath = 200;
constexpr qsizetype Std3MaxCopyBackPaths = 199;
constexpr qsizetype Std3MaxSearchPath = 80;
constexpr qsizetype Std3AddSearchPathLength = 82;

// A request taken apart. Texts are OEM bytes without their terminator.
struct Std3Request
{
    Std3Opcode opcode = Std3LocalAccess;
    QByteArray dosPath;             // 2, 3
    QByteArray volumePath;          // 3
    QByteArray path;                // 102
    std::uint32_t value = 0;        // the index, connection number or minutes
    bool evenWithOpenFiles = false; // 203
};

// Decodes a request: InvalidParameter for an unknown opcode, a length other than the
// opcode's, a missing terminator, a text too long, an index of 0 or an even-with-open-files
// byte other than 0 and 1.
nwc::Completion parseStd3Request(const QByteArray &bytes, Std3Request &request);
// The length of every reply to the opcode.
qsizetype std3ReplyLength(Std3Opcode opcode);

ModuleClass std3ModuleClass();
ModuleClass std3OldModuleClass();
ModuleClass rc3ModuleClass();

} // namespace lab::agents
