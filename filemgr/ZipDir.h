#pragma once
// The directory of a zip archive as the viewer lists it, read from the archive's local file
// headers: the first one searched for within the first 60000 bytes (a self-extracting stub
// before it), then header after header until the central directory. Every length and offset is
// checked against the file; a failure answers its text and no entries. An archive written as a
// stream (entries whose sizes follow their data) is listed from its central directory. Any
// thread.

#include "filemgr/ViewerSource.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>

namespace filemgr {

// The 26 bytes after a local header's signature, and the entry's name (its bytes as stored).
struct TZipEntry
{
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t Time = 0;
    std::uint16_t Date = 0;
    std::uint32_t Crc = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint16_t NameLength = 0;
    std::uint16_t ExtraLength = 0;
    QByteArray Name;
};

struct TZipDirResult
{
    QList<TZipEntry> Entries; // empty whenever Error is set
    QString Error;
};

class TZipDir
{
public:
    static constexpr qint64 StubLimit = 60000;
    static constexpr std::uint32_t LocalHeader = 0x04034B50;
    static constexpr std::uint32_t CentralHeader = 0x02014B50;
    static constexpr std::uint32_t EndOfCentral = 0x06054B50;
    // A local header with this flag and no sizes has its sizes after its data.
    static constexpr std::uint16_t DataDescriptorFlag = 0x0008;

    // The archive's entries from a source.
    static TZipDirResult ReadDirectory(TViewerSource &Source);
    // The archive at a path the workstation's files reach; "Error opening file: " + the path
    // when it cannot be opened.
    static TZipDirResult ReadDirectory(const QString &ZipFileName);
};

} // namespace filemgr
