#pragma once
// The file list "filelist.lst" of a network distribution: one record per file that the build
// compressed, read back before the archives are fetched so that each file can be checked
// against its record. Layout (little-endian): int32 N, then N records of 72 bytes each: int32
// uncompressed size, float64 date-time value (days since 1899-12-30, local time), char[40]
// component name and char[20] version text, each NUL-terminated within its field. Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace setup {

inline constexpr int FileListHeaderSize = 4;
inline constexpr int FileListRecordSize = 72;
inline constexpr int FileListNameSize = 40;
inline constexpr int FileListVersionSize = 20;

struct TFileListRecord
{
    std::int32_t Size = 0;
    double Date = 0;
    QString Name;    // component name of the file object, at most 39 characters
    QString Version; // version text, at most 19 characters
};

// The records of a file list's bytes. Raises IEInstall naming source when the count is
// negative, when the bytes do not hold exactly that many records, when a size is negative,
// a date is not a finite number, or a name or version text is not NUL-terminated within its
// field.
std::vector<TFileListRecord> ParseFileList(const QByteArray &bytes, const QString &source);

// The records of the file list at path; raises IEInstall when it cannot be read or is damaged.
std::vector<TFileListRecord> ReadFileList(const QString &path);

// The bytes of a file list holding records; a record whose name or version does not fit its
// field (or whose size is negative) raises IEInstall, so that no such record is ever written.
QByteArray EncodeFileList(const std::vector<TFileListRecord> &records);

// The record named name (compared without regard to case), if the list holds one.
std::optional<TFileListRecord> FindFileListRecord(const std::vector<TFileListRecord> &records,
                                                  const QString &name);

} // namespace setup
