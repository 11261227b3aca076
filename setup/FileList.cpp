/*
 * Turns records of compressed files into the bytes of a network distribution's list and back, with
 * checks in both directions. The encoder refuses what does not fit, so the parser can treat any
 * deviation as damage. Reading from a path adds only the file access and hands the bytes to the
 * parser. Both sides write the same offsets out by hand (size at 0, date at 4, name at 12, version
 * at 52 of each record), so they have to be changed together.
 */
#include "setup/FileList.h"

#include "setup/KitExceptions.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <cmath>
#include <cstring>

namespace setup {
namespace {

[[noreturn]] void Damaged(const QString &source, const QString &why)
{
    throw IEInstall(QStringLiteral("The file list %s is damaged: %s"), {source, why});
}

// The text of a NUL-terminated field, or nothing when no NUL ends it within the field.
std::optional<QString> FieldText(const char *field, int width)
{
    const void *end = std::memchr(field, 0, static_cast<std::size_t>(width));
    if (!end)
        return std::nullopt;
    return QString::fromLatin1(field, static_cast<const char *>(end) - field);
}

// Copies no terminating NUL: it relies on the zeroed buffer of EncodeFileList for that. A field of
// 40 bytes therefore takes at most 39, and a NUL inside the text is refused because FieldText
// would stop there and give back a shorter name.
void PutField(char *field, int width, const QString &text, const QString &what)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() >= width || bytes.contains('\0'))
        throw IEInstall(QStringLiteral("The %s \"%s\" does not fit the file list's %d characters"),
                        {what, text, QString::number(width - 1)});
    std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

std::vector<TFileListRecord> ParseFileList(const QByteArray &bytes, const QString &source)
{
    if (bytes.size() < FileListHeaderSize)
        Damaged(source, QStringLiteral("it has no record count"));
    const auto count = qFromLittleEndian<std::int32_t>(bytes.constData());
    if (count < 0)
        Damaged(source, QStringLiteral("its record count is negative"));
    // The product is formed in 64 bits, as a large count times 72 overflows 32. Two records need 4
    // + 2 * 72 = 148 bytes, and 147 or 149 is damage. Past this test every offset used in the loop
    // lies inside bytes.
    const qint64 expected = FileListHeaderSize + qint64(count) * FileListRecordSize;
    if (bytes.size() != expected)
        Damaged(source,
                QStringLiteral("it has %1 bytes for %2 records").arg(bytes.size()).arg(count));

    std::vector<TFileListRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const char *at = bytes.constData() + FileListHeaderSize + qint64(i) * FileListRecordSize;
        const QString which = QStringLiteral("record %1").arg(i + 1);
        TFileListRecord record;
        record.Size = qFromLittleEndian<std::int32_t>(at);
        record.Date = qFromLittleEndian<double>(at + 4);
        const auto name = FieldText(at + 12, FileListNameSize);
        const auto version = FieldText(at + 52, FileListVersionSize);
        if (record.Size < 0)
            Damaged(source, which + QStringLiteral(" has a negative size"));
        // A NaN would later pass the date check of a fetched archive, since its comparison with
        // the limit is false.
        if (!std::isfinite(record.Date))
            Damaged(source, which + QStringLiteral(" has no date"));
        if (!name || !version)
            Damaged(source, which + QStringLiteral(" has a text without its end"));
        record.Name = *name;
        record.Version = *version;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<TFileListRecord> ReadFileList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IEInstall(QStringLiteral("Cannot read the file list %s"), {path});
    // A list bigger than any count could describe is refused before it is read whole.
    constexpr qint64 Largest = FileListHeaderSize + qint64(INT32_MAX) * FileListRecordSize;
    if (file.size() > Largest)
        Damaged(path, QStringLiteral("it is too large"));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even after a failure, so only error() tells a broken read from a
    // short file.
    if (file.error() != QFileDevice::NoError)
        throw IEInstall(QStringLiteral("Cannot read the file list %s"), {path});
    return ParseFileList(bytes, path);
}

QByteArray EncodeFileList(const std::vector<TFileListRecord> &records)
{
    QByteArray bytes(FileListHeaderSize + qsizetype(records.size()) * FileListRecordSize, '\0');
    qToLittleEndian<std::int32_t>(static_cast<std::int32_t>(records.size()), bytes.data());
    char *at = bytes.data() + FileListHeaderSize;
    for (const TFileListRecord &record : records) {
        if (record.Size < 0)
            throw IEInstall(QStringLiteral("The file %s has a negative size"), {record.Name});
        qToLittleEndian<std::int32_t>(record.Size, at);
        qToLittleEndian<double>(record.Date, at + 4);
        PutField(at + 12, FileListNameSize, record.Name, QStringLiteral("name"));
        PutField(at + 52, FileListVersionSize, record.Version, QStringLiteral("version text"));
        at += FileListRecordSize;
    }
    return bytes;
}

// The first match wins when a name occurs twice. The answer is a copy and stays valid after the
// list is gone.
std::optional<TFileListRecord> FindFileListRecord(const std::vector<TFileListRecord> &records,
                                                  const QString &name)
{
    for (const TFileListRecord &record : records)
        if (record.Name.compare(name, Qt::CaseInsensitive) == 0)
            return record;
    return std::nullopt;
}

} // namespace setup
