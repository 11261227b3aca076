#pragma once
// The byte layout of the setup archive: the 172-byte file header, the self-extract trailer at
// the end of the self-extracting program, little-endian integers and the date-time values of
// file stamps. No state of its own; any thread.
#include "setup/KitExceptions.h"

#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace setup {

// Archive failures are the kit's (ETrvlCompress and its kin); their texts are built here as
// the byte-level code builds them.
inline QString ArchiveText(const std::string &text)
{
    return QString::fromStdString(text);
}

constexpr int FileHeaderSize = 172;
constexpr int SelfExtractTrailerSize = 56;
// The unique ids that are looked up; other ids are stored but never found.
constexpr int UniqueIdCount = 2000;
// What a header keeps of a file's path (its name inside the archive) and of its version.
constexpr int MaxSourceName = 100;
constexpr int MaxFileVersion = 20;

void WriteInt32(std::uint8_t *p, std::int32_t v);
std::int32_t ReadInt32(const std::uint8_t *p);

// One 172-byte file header. The gap bytes of a header read from an archive are written back
// as they were.
struct TFileHeader
{
    std::int32_t Index = 0;
    double FileDate = 0;
    std::uint8_t LastDisk = 0;
    std::int32_t LastDataByte = 0;
    std::string SourceName;
    std::int32_t NextHeader = 0;
    std::int32_t UncompressedSize = 0;
    std::int32_t DataStart = 0;
    std::int32_t CompressedSize = 0;
    std::uint8_t FirstDisk = 0;
    std::int32_t UniqueID = 0;
    std::string FileVersion;
    bool Loaded = false;
    // Read with a size, position or volume that cannot be: the table around it stands, but
    // its data cannot be found or trusted.
    bool Damaged = false;
    std::array<std::uint8_t, FileHeaderSize> Raw{};

    std::array<std::uint8_t, FileHeaderSize> Encode() const;
    static TFileHeader Decode(const std::uint8_t *bytes);
};

// Where the two archives lie inside the self-extracting program (0 when absent).
struct TSelfExtractTrailer
{
    std::int32_t SetupFirst = 0;
    std::int32_t SetupLast = 0;
    std::int32_t FilesFirst = 0;
    std::int32_t FilesLast = 0;

    std::array<std::uint8_t, SelfExtractTrailerSize> Encode() const;
    // The last 56 bytes of the file as they are; the marker text is not tested.
    static TSelfExtractTrailer Read(const std::string &program);
};

// DOS date-time stamps as date-time values (days since 1899-12-30), in local time, at the
// two seconds the DOS stamp keeps.
double FileTimeToDateTime(std::int64_t unixSeconds);
std::int64_t DateTimeToFileTime(double dateTime);

} // namespace setup
