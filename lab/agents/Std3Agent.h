#pragma once
// ZP5LIB.NLM, the console's one-shot agent on extension ORVEK:STD3: one request, one reply, no
// state kept between them. It answers what the client interface cannot: files of the server's
// DOS partition (copied to a volume and back), the server's search paths, counts of open files
// and of licensed and inactive connections, and clearing connections. ZP5LIB0.NLM is the same
// agent built for servers that lack CALNLM32.NLM, which ZP5LIB.NLM needs.
//
// The remote console's agent, ZP5RC.NLM, is an agent of its own (Rc3Agent.h).
//
// Opcodes, their fields and reply lengths, which of them change the server and which need
// console-operator rights are the protocol's (nwclient/Std3.h); each opcode's handler is
// here. Console-operator rights are the server's to know (Supervisor of SYS), never the
// workstation's word; a file copied from a volume to the DOS partition needs Read on it as
// well (NoOpenRights without). Any thread may call these.

#include "lab/server/Module.h"

#include <nwclient/CompletionCodes.h>
#include <nwclient/Std3.h>

namespace lab::agents {

inline constexpr const char *Std3FileName = "ZP5LIB.NLM";
inline constexpr const char *Std3OldFileName = "ZP5LIB0.NLM";
// The library ZP5LIB.NLM is linked against.
inline constexpr const char *CalNlm32FileName = "CALNLM32.NLM";
// Where the agent leaves its copies of DOS files: <folder>\<file name>.
inline constexpr const char *Std3CopyFolder = "SYS:SYSTEM\\ZP5DOS";

// A request taken apart. Texts are OEM bytes without their terminator.
struct Std3Request
{
    nwc::Std3Opcode opcode = nwc::Std3LocalAccess;
    QByteArray dosPath;             // 2, 3
    QByteArray volumePath;          // 3
    QByteArray path;                // 102
    std::uint32_t value = 0;        // the index, connection number or minutes
    bool evenWithOpenFiles = false; // 203
};

// Decodes a request: InvalidParameter for an unknown opcode, a length other than the
// opcode's fields take, a missing terminator, a text too long, an index of 0 or an
// even-with-open-files byte other than 0 and 1.
nwc::Completion parseStd3Request(const QByteArray &bytes, Std3Request &request);

server::ModuleClass std3ModuleClass();
server::ModuleClass std3OldModuleClass();

} // namespace lab::agents
