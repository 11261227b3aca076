/*
 * Assembles the bytes in memory from the inside out, with numbers written low byte first.
 * VersionResource describes a tree of blocks and EncodeBlock flattens it recursively; PeImage then
 * wraps the result in headers, one section and a three-level resource directory. Fields whose
 * values are known only later start as zeros and are patched by PutU16 and PutU32, while the
 * Append helpers grow the array. PeImage notes offsets as it goes, so a caller can overwrite a
 * chosen field afterwards.
 */
#include "setup/tests/PeImage.h"

namespace setup::test {

namespace {

void Append16(QByteArray &bytes, std::uint32_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8 & 0xFF);
}

void Append32(QByteArray &bytes, std::uint32_t value)
{
    Append16(bytes, value & 0xFFFF);
    Append16(bytes, value >> 16);
}

void Pad4(QByteArray &bytes)
{
    while (bytes.size() % 4)
        bytes += '\0';
}

QByteArray Utf16z(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        Append16(bytes, c.unicode());
    Append16(bytes, 0);
    return bytes;
}

} // namespace

// Overwrites in place and does not grow the array: at and at + 1 must already exist. Bits above
// the low 16 are dropped.
void PutU16(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void PutU32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}

QByteArray EncodeBlock(const TVersionBlockSpec &block)
{
    // Room for the three 16-bit header fields; the length is known only once the children are in.
    QByteArray bytes(6, '\0');
    bytes += Utf16z(block.Key);
    Pad4(bytes);
    bytes += block.Value;
    for (const TVersionBlockSpec &child : block.Children) {
        // Padding comes before a child, not after it, so a block's own length leaves out the gap
        // to its next sibling. Each child thus starts on a multiple of 4, which keeps its own
        // padding, counted from its start, right within the parent too.
        Pad4(bytes);
        bytes += EncodeBlock(child);
    }
    PutU16(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
    PutU16(bytes, 2, block.ValueLength);
    PutU16(bytes, 4, block.Type);
    return bytes;
}

TVersionBlockSpec StringBlock(const QString &name, const QString &value)
{
    // The count includes the terminating zero: "Orvek" gives 6 characters, stored as 12 bytes.
    return {name, Utf16z(value), 1, static_cast<std::uint16_t>(value.size() + 1), {}};
}

QByteArray VersionResource(const TFixedSpec &fixed, const QString &tableKey,
                           const QList<std::pair<QString, QString>> &strings,
                           const QByteArray &translation)
{
    // Thirteen 32-bit fields make the 52 bytes given as the root's value length; the two must
    // change together.
    QByteArray value;
    for (const std::uint32_t field :
         {0xFEEF04BDu, 0x10000u, fixed.FileMS, fixed.FileLS, fixed.ProductMS, fixed.ProductLS,
          0x3Fu, 0u, fixed.OS, fixed.Type, fixed.Subtype, 0u, 0u})
        Append32(value, field);
    TVersionBlockSpec table{tableKey, {}, 1, 0, {}};
    for (const auto &[name, text] : strings)
        table.Children.append(StringBlock(name, text));
    TVersionBlockSpec root{QStringLiteral("VS_VERSION_INFO"), value, 0, 52, {}};
    root.Children.append({QStringLiteral("StringFileInfo"), {}, 1, 0, {table}});
    // An empty but non-null array still gets a Translation block, with a value length of 0.
    if (!translation.isNull()) {
        TVersionBlockSpec var{QStringLiteral("Translation"),
                              translation,
                              0,
                              static_cast<std::uint16_t>(translation.size()),
                              {}};
        root.Children.append({QStringLiteral("VarFileInfo"), {}, 1, 0, {var}});
    }
    return EncodeBlock(root);
}

TPeImage PeImage(const QByteArray &versionResource, bool pe32Plus)
{
    constexpr std::uint32_t SectionRva = 0x1000;
    constexpr qsizetype PeAt = 0x40;
    const std::uint32_t optionalSize = pe32Plus ? 240 : 224;
    TPeImage image;
    QByteArray &b = image.Bytes;
    b = QByteArray(PeAt, '\0');
    PutU16(b, 0, 0x5A4D);
    PutU32(b, 0x3C, PeAt);
    b += QByteArray("PE\0\0", 4);
    Append16(b, pe32Plus ? 0x8664 : 0x14C);
    image.SectionCountAt = b.size();
    Append16(b, 1);
    b += QByteArray(12, '\0');
    Append16(b, optionalSize);
    Append16(b, 0x102);
    const qsizetype optional = b.size();
    b += QByteArray(optionalSize, '\0');
    PutU16(b, optional, pe32Plus ? 0x20B : 0x10B);
    const qsizetype countAt = optional + (pe32Plus ? 108 : 92);
    PutU32(b, countAt, 16);
    // The entry at index 2 of the 8-byte directory entries, which follow the 4-byte count.
    image.ResourceEntryAt = countAt + 4 + 2 * 8;

    image.SectionAt = b.size();
    b += QByteArray(40, '\0');
    b.replace(image.SectionAt, 5, ".rsrc");
    while (b.size() < 0x200)
        b += '\0';
    image.ResourcesAt = b.size();

    // Type 16, its name 1, its language 0x409, then the data entry and the resource.
    QByteArray r(0x58, '\0');
    PutU16(r, 0x0E, 1);
    PutU32(r, 0x10, 16);
    // The high bit marks an offset to a further directory, counted from the section's start; the
    // language entry lacks it and so leads to the data entry at 0x48.
    PutU32(r, 0x14, 0x80000018u);
    PutU16(r, 0x18 + 0x0E, 1);
    PutU32(r, 0x18 + 0x10, 1);
    PutU32(r, 0x18 + 0x14, 0x80000030u);
    PutU16(r, 0x30 + 0x0E, 1);
    PutU32(r, 0x30 + 0x10, 0x409);
    PutU32(r, 0x30 + 0x14, 0x48);
    // An address in the loaded image, not a file offset: 0x1058 here, while the same bytes lie at
    // 0x258 in the file.
    PutU32(r, 0x48, SectionRva + 0x58);
    PutU32(r, 0x4C, static_cast<std::uint32_t>(versionResource.size()));
    r += versionResource;
    Pad4(r);
    image.NameDirectoryAt = image.ResourcesAt + 0x18;
    image.DataEntryAt = image.ResourcesAt + 0x48;
    image.VersionAt = image.ResourcesAt + 0x58;
    b += r;

    PutU32(b, image.ResourceEntryAt, SectionRva);
    PutU32(b, image.ResourceEntryAt + 4, static_cast<std::uint32_t>(r.size()));
    PutU32(b, image.SectionAt + 8, static_cast<std::uint32_t>(r.size()));
    PutU32(b, image.SectionAt + 12, SectionRva);
    PutU32(b, image.SectionAt + 16, static_cast<std::uint32_t>(r.size()));
    PutU32(b, image.SectionAt + 20, static_cast<std::uint32_t>(image.ResourcesAt));
    return image;
}

} // namespace setup::test
