#pragma once
// Reads the version information a file carries: the version resource of a Windows program or
// library (archives carry such files), or the version record of the suite's own binaries. Both
// come from outside the program, so every length, offset and count is checked against the
// bytes there are; a file that holds neither, or holds them broken, has none. Any thread.
//
// The version record of our own binaries is a trailer at the very end of the file, so that it
// is found without knowing the executable format and a record can be appended after linking:
//
//     body                 (at most MaxVersionRecordBody bytes)
//       u8   flags         bit 0: fixed information follows, bit 1: a translation follows
//       u32  x 7           (bit 0) file version high, low; product version high, low;
//                          file OS, file type, file subtype
//       u16  n, n bytes    (bit 1) the translation value: (language, code page) u16 pairs
//       u16  tables        then per table: its key ("040904E4") and u16 count strings,
//                          each a name and a value
//     u32  body length
//     8    "NWVREC\x01\x00"
//
// All numbers are little-endian; every text is a u16 byte count and that many UTF-8 bytes.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace setup {

inline constexpr qsizetype MaxVersionRecordBody = 65536;

// The fixed part of version information.
struct TFixedFileInfo
{
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::uint32_t FileOS = 0;
    std::uint32_t FileType = 0;
    std::uint32_t FileSubtype = 0;
    bool operator==(const TFixedFileInfo &) const = default;
};

struct TVersionString
{
    QString Name;
    QString Value;
    bool operator==(const TVersionString &) const = default;
};

// One string table, keyed by language and code page as eight hexadecimal digits.
struct TVersionStringTable
{
    QString Key;
    QList<TVersionString> Strings;
    bool operator==(const TVersionStringTable &) const = default;
};

// What a file's version information holds, in the order found.
struct TVersionData
{
    std::optional<TFixedFileInfo> Fixed;
    std::optional<QByteArray> Translation; // the raw value of \VarFileInfo\Translation
    QList<TVersionStringTable> Tables;
    bool operator==(const TVersionData &) const = default;

    // The value of name in the table of key; both compared without regard to case, as the
    // system looks them up.
    std::optional<QString> StringValue(const QString &key, const QString &name) const;
};

// The version resource of a PE file's resource section (the first version resource of the
// first language), or nothing.
std::optional<TVersionData> ParsePeVersion(QByteArrayView file);

// The version record at the end of file, or nothing.
std::optional<TVersionData> ParseVersionRecord(QByteArrayView file);

// How many bytes at the end of file a sound version record takes; 0 when it ends in none.
qsizetype VersionRecordSize(QByteArrayView file);

// A file's version information of either kind.
std::optional<TVersionData> ParseVersionData(QByteArrayView file);

// Reads fileName and answers its version information; nothing when it cannot be read.
std::optional<TVersionData> ReadFileVersionData(const QString &fileName);

// The record (body and trailer) of data, to be appended to a binary. Texts longer than a
// record can hold are cut; nothing when the whole does not fit MaxVersionRecordBody.
std::optional<QByteArray> EncodeVersionRecord(const TVersionData &data);

} // namespace setup
