#pragma once
// Completion codes the client and the lab answer, named by what they mean to the caller.

#include "nwclient/Types.h"

namespace nwc::cc {

constexpr Completion Success = 0;

// Server returns through the workstation.
constexpr Completion MountFailure = 0x0203;
// Answers of the server's module loader and NCF runner.
constexpr Completion ModuleNotFound = 0x0001;
constexpr Completion ModuleLoadFailed = 0x0002;
constexpr Completion ModuleAlreadyLoaded = 0x0003;
constexpr Completion ModuleNotLoaded = 0x0004;
constexpr Completion ModuleUnloadRefused = 0x0005;

// Workstation (requester) codes.
constexpr Completion InvalidConnection = 0x8801;
constexpr Completion ServerBusy = 0x8819; // transient: the open may be tried again
constexpr Completion BufferTooSmall = 0x880E;
constexpr Completion NoMoreEntries = 0x8834; // end of a requester-side scan
constexpr Completion InvalidParameter = 0x8836;
constexpr Completion NoSuchServer = 0x8847; // name could not be resolved on the network
constexpr Completion RequesterFailure = 0x88FF;

// Server codes.
constexpr Completion NoSuchExtension = 0x897E; // no module registered an NCP extension so named
// No LAN board of that number, or the board's frame (its driver's logical board) is not loaded.
constexpr Completion LanFrameNotLoaded = 0x8979;
constexpr Completion InsufficientSpace = 0x8901; // volume, space limit or restriction full
constexpr Completion AccessDenied = 0x8905;
constexpr Completion FileLocked = 0x8980;
constexpr Completion NoOpenRights = 0x8982;
constexpr Completion NoCreateRights = 0x8984;
constexpr Completion NoSearchRights = 0x8989;
constexpr Completion NoDeleteRights = 0x898A;
constexpr Completion NoRenameRights = 0x898B;
constexpr Completion NoModifyRights = 0x898C;
constexpr Completion FileInUse = 0x898E;
constexpr Completion ReadOnly = 0x8990;
constexpr Completion FileExists = 0x8992;
constexpr Completion NoSuchDirectory = 0x8996;
constexpr Completion NoSuchVolume = 0x8998;
constexpr Completion DirectoryFull = 0x8999;
constexpr Completion BadDirectoryHandle = 0x899B;
constexpr Completion NoMoreDirHandles = 0x899D;
constexpr Completion InvalidPath = 0x899C;
constexpr Completion DirectoryNotEmpty = 0x89A0;
constexpr Completion IoError = 0x89A1;
constexpr Completion AccessDenied2 = 0x89A8;
constexpr Completion NameSpaceNotLoaded = 0x89BF;
// The server takes no logins now: its console disabled them (DISABLE LOGIN).
constexpr Completion LoginLockout = 0x89C5;
constexpr Completion NoConsoleRights = 0x89C6;
constexpr Completion NoSuchSegment = 0x89EC;
constexpr Completion InvalidFilename = 0x89EF; // a name the server's rules refuse
constexpr Completion NoSuchProperty = 0x89FB;
constexpr Completion UnknownRequest = 0x89FB; // a request the server's version does not have
constexpr Completion NoSuchObject = 0x89FC;
constexpr Completion BadStationNumber = 0x89FD;
constexpr Completion RightsNotFound = 0x89FE;
constexpr Completion NoMoreOrHardware = 0x89FF; // end of a server scan, or hardware failure

// NDS codes.
constexpr Completion NdsNotAuthenticated = -344; // the connection needs a login first
constexpr Completion NdsNoSuchEntry = -601;
constexpr Completion NdsNoSuchAttribute = -603;
constexpr Completion NdsInsufficientBuffer = -649;
constexpr Completion NdsInvalidContext = -303;
constexpr Completion NdsNoTree = -632; // no tree to bind a context to
constexpr Completion NdsFailedAuthentication = -669;
constexpr Completion NdsInvalidIteration = -319;
constexpr Completion NdsContextCreation = -328; // the requester could not make a context
constexpr Completion NdsSyntaxViolation = -613; // an ill-formed search filter

} // namespace nwc::cc
