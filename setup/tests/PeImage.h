#pragma once
// Builds small Windows PE files with a version resource, so that the version reader meets the
// layouts it must read and the damage it must survive. Tests only; main thread.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <ostream>
#include <utility>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace setup::test {

// A block of a version resource: key, value and children, laid out as the system does.
struct TVersionBlockSpec
{
    QString Key;
    QByteArray Value;
    std::uint16_t Type = 0;        // 1: the value is a text
    std::uint16_t ValueLength = 0; // characters of a text, bytes otherwise
    QList<TVersionBlockSpec> Children;
};

QByteArray EncodeBlock(const TVersionBlockSpec &block);

// A text value block ("CompanyName" = "Orvek").
TVersionBlockSpec StringBlock(const QString &name, const QString &value);

struct TFixedSpec
{
    std::uint32_t FileMS = 0, FileLS = 0, ProductMS = 0, ProductLS = 0;
    std::uint32_t OS = 4, Type = 1, Subtype = 0;
};

// VS_VERSION_INFO with the fixed information, one string table of strings and, when given,
// a translation value.
QByteArray VersionResource(const TFixedSpec &fixed, const QString &tableKey,
                           const QList<std::pair<QString, QString>> &strings,
                           const QByteArray &translation);

// Where the fields that tests damage lie in a built image.
struct TPeImage
{
    QByteArray Bytes;
    qsizetype SectionCountAt = 0;  // u16 of the file header
    qsizetype ResourceEntryAt = 0; // u32 RVA and u32 size of the resource directory
    qsizetype SectionAt = 0;       // the resource section's header
    qsizetype ResourcesAt = 0;     // the resource section's bytes
    qsizetype NameDirectoryAt = 0; // the directory of the version resource's names
    qsizetype DataEntryAt = 0;     // u32 RVA and u32 size of the version resource
    qsizetype VersionAt = 0;       // the version resource itself
};

TPeImage PeImage(const QByteArray &versionResource, bool pe32Plus = false);

void PutU16(QByteArray &bytes, qsizetype at, std::uint32_t value);
void PutU32(QByteArray &bytes, qsizetype at, std::uint32_t value);

} // namespace setup::test
