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
    // Segment segment (from 1) of an object's property: 128 bytes. A set property holds object
    // ids of 32 bits, high byte first, up to 32 a segment, ended by the first 0.
    // moreSegments is false for the last segment. NoSuchObject for an unknown object,
    // NoSuchProperty when it has no such property, NoSuchSegment past the last segment.
    virtual Completion readPropertyValue(ConnHandle handle, const OemString &objectName,
                                         std::uint16_t objectType, const OemString &property,
                                         std::uint8_t segment, QByteArray &value,
                                         bool &moreSegments, std::uint8_t &propertyFlags) = 0;
};

} // namespace nwc
