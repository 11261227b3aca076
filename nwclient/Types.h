#pragma once
// Basic types of the client interface. Names and paths cross the interface as bytes in the
// server's OEM code page; only the display layer turns them into Unicode (platform/CodePage.h).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>

namespace nwc {

using OemString = QByteArray;

// Number of a connection in the workstation's connection table; 0 is "no connection".
using ConnRef = std::uint32_t;
// An open handle to a connection, made from a ConnRef and closed by its opener; 0 is none.
using ConnHandle = std::uint32_t;
// Object id on one server: bindery id, or NDS entry id (ids of one object differ per server).
using ObjectId = std::uint32_t;
// An NDS context handle; it carries a tree, flags and a name context.
using NdsContext = std::uint32_t;

// Every call answers a completion code: 0 success, 0x88xx workstation, 0x89xx server,
// negative NDS (see CompletionCodes.h).
using Completion = std::int32_t;

} // namespace nwc
