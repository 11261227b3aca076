#pragma once
// Bindery facet: objects of a bindery server, or of an NDS server's bindery context.
// Any thread may call any member.

#include "nwclient/Types.h"

namespace nwc {

// Object types as the client passes them (byte-swapped on the wire).
constexpr std::uint16_t ObjectTypeUser = 0x0100;
constexpr std::uint16_t ObjectTypeGroup = 0x0200;
constexpr std::uint16_t ObjectTypeFileServer = 0x0400;
constexpr std::uint16_t ObjectTypeTreeName = 0x7802;

class Bindery
{
public:
    virtual ~Bindery();

    virtual Completion getObjectId(ConnHandle handle, const OemString &name, std::uint16_t type,
                                   ObjectId &id) = 0;
    virtual Completion getObjectName(ConnHandle handle, ObjectId id, OemString &name,
                                     std::uint16_t &type) = 0;
    // The next object after lastId (start with 0xFFFFFFFF) whose name matches pattern ("*":
    // any) and whose type is type (0xFFFF: any); lastId comes back as the found object's id.
    // NoSuchObject (0x89FC) after the last.
    virtual Completion scanObject(ConnHandle handle, const OemString &pattern, std::uint16_t type,
                                  ObjectId &lastId, OemString &name, std::uint16_t &foundType) = 0;
};

} // namespace nwc
