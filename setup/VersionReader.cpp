/*
 * Turns the raw bytes of a file into a TVersionData, and builds the record form from one.
 * ReadFileVersionData maps or reads the file, and ParseVersionData tries the PE resource before
 * the record at the end. The PE path goes from the headers through the section table and resource
 * directories to a slice of bytes, whose nested blocks ParseVersionBlock reads; the record path
 * reads its body front to back through TRecordReader. Both work on views that own nothing, so the
 * bytes must outlive the parsing, while the result holds copies.
 */
#include "setup/VersionReader.h"

#include <QtCore/QFile>

namespace setup {

namespace {

// Reads little-endian numbers at offsets; a read outside the bytes answers nothing.
class TBytes
{
public:
    // Keeps a view only; the caller's bytes must stay in place as long as this object is used.
    explicit TBytes(QByteArrayView bytes) : FBytes(bytes) {}
    qsizetype Size() const { return FBytes.size(); }
    bool Has(std::uint64_t offset, std::uint64_t length) const
    {
        const auto size = static_cast<std::uint64_t>(FBytes.size());
        // Written as a subtraction because offset + length could wrap. With 10 bytes, offset 8 and
        // length 4 fail, as 4 > 2; offset 10 with length 0 passes.
        return offset <= size && length <= size - offset;
    }
    std::optional<std::uint32_t> U16(std::uint64_t offset) const { return Number(offset, 2); }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const { return Number(offset, 4); }
    // Makes no range check of its own: call it only for a range that Has or FileOffset has
    // accepted.
    QByteArrayView Slice(std::uint64_t offset, std::uint64_t length) const
    {
        return FBytes.sliced(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
    }

private:
    std::optional<std::uint32_t> Number(std::uint64_t offset, int width) const
    {
        if (!Has(offset, width))
            return std::nullopt;
        std::uint32_t value = 0;
        // Starts at the highest byte: 34 12 gives 0x12, then 0x1234. The cast to an unsigned byte
        // keeps values from 0x80 up from spreading their sign into the upper bits.
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(FBytes[offset + i]);
        return value;
    }
    QByteArrayView FBytes;
};

std::uint64_t Align4(std::uint64_t offset)
{
    // Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
    return (offset + 3) & ~std::uint64_t(3);
}

// --- PE files -----------------------------------------------------------------------------

constexpr std::uint32_t ResourceTypeVersion = 16;
// In an entry's target this bit marks a further directory; in its name field it marks a text name
// instead of a number. DirectoryEntry and its caller test one use each.
constexpr std::uint32_t SubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t FixedSignature = 0xFEEF04BDu;

// Where a section lies in memory and in the file. The raw size is kept because only those bytes
// are present in the file.
struct TSection
{
    std::uint32_t VirtualAddress;
    std::uint32_t RawSize;
    std::uint32_t RawOffset;
};

// The file offset of length bytes at rva, when one section holds them all.
std::optional<std::uint64_t> FileOffset(const TBytes &file, const QList<TSection> &sections,
                                        std::uint32_t rva, std::uint32_t length)
{
    for (const TSection &section : sections) {
        // Must come before the subtraction, which is unsigned and would wrap for an address below
        // the section.
        if (rva < section.VirtualAddress)
            continue;
        const std::uint64_t within = rva - section.VirtualAddress;
        if (within > section.RawSize || length > section.RawSize - within)
            continue;
        // For a section at address 0x3000 stored at 0x1200, rva 0x3050 gives offset 0x1250. The
        // sum is 64 bits wide, so it cannot wrap. A header may claim more than the file holds,
        // hence the second check against the file itself.
        const std::uint64_t offset = section.RawOffset + within;
        if (file.Has(offset, length))
            return offset;
    }
    return std::nullopt;
}

// The first entry of the resource directory at offset within the resource section, or the
// entry with id when one is given: answers the entry's target.
std::optional<std::uint32_t> DirectoryEntry(const TBytes &resources, std::uint32_t offset,
                                            std::optional<std::uint32_t> id)
{
    const auto named = resources.U16(std::uint64_t(offset) + 12);
    const auto ids = resources.U16(std::uint64_t(offset) + 14);
    if (!named || !ids)
        return std::nullopt;
    const std::uint64_t count = *named + *ids;
    const std::uint64_t first = std::uint64_t(offset) + 16;
    // Covers the whole table of 8-byte entries at once; the reads in the loop are dereferenced
    // untested on the strength of this.
    if (!resources.Has(first, count * 8))
        return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t name = *resources.U32(first + i * 8);
        // Without an id the first entry wins, named or numbered. With one, entries with a text
        // name are skipped, since their name field is an offset and not a number to compare.
        if (!id || (!(name & SubdirectoryFlag) && name == *id))
            return *resources.U32(first + i * 8 + 4);
    }
    return std::nullopt;
}

// The version resource's bytes: type 16, then its first name, then its first language.
std::optional<QByteArrayView> VersionResourceBytes(QByteArrayView bytes)
{
    const TBytes file(bytes);
    // An empty optional differs from every number, so a file too short for the field fails here as
    // well.
    if (file.U16(0) != 0x5A4Du) // "MZ"
        return std::nullopt;
    const auto pe = file.U32(0x3C);
    if (!pe || file.U32(*pe) != 0x00004550u) // "PE\0\0"
        return std::nullopt;
    // The file header follows the 4-byte signature and is 20 bytes long, with the section count at
    // 2 and the size of the optional header at 16.
    const std::uint64_t coff = std::uint64_t(*pe) + 4;
    const auto sectionCount = file.U16(coff + 2);
    const auto optionalSize = file.U16(coff + 16);
    if (!sectionCount || !optionalSize)
        return std::nullopt;
    const std::uint64_t optional = coff + 20;
    const auto magic = file.U16(optional);
    if (!magic || (*magic != 0x10B && *magic != 0x20B))
        return std::nullopt;
    // The 64-bit form (0x20B) has wider fields before the directory count. The resource entry thus
    // starts 112 bytes into the optional header in the 32-bit form and 128 bytes in the other.
    const std::uint64_t countAt = optional + (*magic == 0x10B ? 92 : 108);
    const auto directoryCount = file.U32(countAt);
    // The resource directory is the third; it must lie inside the optional header.
    const std::uint64_t resourceEntry = countAt + 4 + 2 * 8;
    if (!directoryCount || *directoryCount < 3 || resourceEntry + 8 > optional + *optionalSize)
        return std::nullopt;
    const auto resourceRva = file.U32(resourceEntry);
    const auto resourceSize = file.U32(resourceEntry + 4);
    if (!resourceRva || !resourceSize || *resourceSize == 0)
        return std::nullopt;

    QList<TSection> sections;
    // The section table starts where the optional header ends by its stated size, not at a fixed
    // place; each section header takes 40 bytes.
    const std::uint64_t table = optional + *optionalSize;
    if (!file.Has(table, std::uint64_t(*sectionCount) * 40))
        return std::nullopt;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const std::uint64_t at = table + i * 40;
        sections.append({*file.U32(at + 12), *file.U32(at + 16), *file.U32(at + 20)});
    }
    const auto resourceAt = FileOffset(file, sections, *resourceRva, *resourceSize);
    if (!resourceAt)
        return std::nullopt;
    // Directory offsets count from the start of the resources, so reads through this slice can use
    // them as they are, and none can leave it.
    const TBytes resources(file.Slice(*resourceAt, *resourceSize));

    // Three levels (type, name, language), each a directory but the last; the walk goes down
    // only, so entries that point back cannot make it loop.
    auto entry = DirectoryEntry(resources, 0, ResourceTypeVersion);
    if (!entry || !(*entry & SubdirectoryFlag))
        return std::nullopt;
    entry = DirectoryEntry(resources, *entry & ~SubdirectoryFlag, std::nullopt);
    if (!entry || !(*entry & SubdirectoryFlag))
        return std::nullopt;
    entry = DirectoryEntry(resources, *entry & ~SubdirectoryFlag, std::nullopt);
    if (!entry || (*entry & SubdirectoryFlag))
        return std::nullopt;
    // The last level points at a data entry: an address, then a size.
    const auto dataRva = resources.U32(*entry);
    const auto dataSize = resources.U32(std::uint64_t(*entry) + 4);
    if (!dataRva || !dataSize)
        return std::nullopt;
    // Unlike the directory offsets, this address is relative to the loaded image, so it goes
    // through the section table again and is checked against the whole file.
    const auto dataAt = FileOffset(file, sections, *dataRva, *dataSize);
    if (!dataAt)
        return std::nullopt;
    return file.Slice(*dataAt, *dataSize);
}

// One block of a version resource: length, value length, type, key, value, children.
struct TBlock
{
    QString Key;
    std::uint32_t Type = 0;
    std::uint32_t ValueLength = 0;
    // This and the next two count from the start of the resource, not of the block. ReadBlock
    // clamps them so that ValueAt <= ChildrenAt <= End.
    std::uint64_t ValueAt = 0;
    std::uint64_t ChildrenAt = 0;
    std::uint64_t End = 0;
};

// The block at offset, which must end by limit.
std::optional<TBlock> ReadBlock(const TBytes &bytes, std::uint64_t offset, std::uint64_t limit)
{
    const auto length = bytes.U16(offset);
    const auto valueLength = bytes.U16(offset + 2);
    const auto type = bytes.U16(offset + 4);
    // The three header fields take 6 bytes, so a shorter length cannot be true; refusing it also
    // makes sure that Children moves forward.
    if (!length || !valueLength || !type || *length < 6 || offset + *length > limit)
        return std::nullopt;
    TBlock block;
    block.End = offset + *length;
    block.Type = *type;
    block.ValueLength = *valueLength;
    std::uint64_t at = offset + 6;
    for (;; at += 2) {
        // A key must find its closing zero inside the block, or the block is refused. As End is at
        // most limit, which callers keep within the bytes, the read below can be dereferenced
        // untested.
        if (at + 2 > block.End)
            return std::nullopt;
        const std::uint32_t unit = *bytes.U16(at);
        if (unit == 0)
            break;
        block.Key += QChar(static_cast<char16_t>(unit));
    }
    // For a root block at 0 with the 15-character key VS_VERSION_INFO, the zero is at 36, so the
    // value starts at 38 rounded up to 40. The clamp serves a block that ends before its padding
    // does.
    block.ValueAt = std::min(Align4(at + 2), block.End);
    // A text's value length counts characters, a binary value's bytes.
    const std::uint64_t valueBytes =
        block.Type == 1 ? 2 * std::uint64_t(*valueLength) : std::uint64_t(*valueLength);
    // Continuing that example, a binary value of 52 bytes puts the children at 92. A value length
    // that runs past the block leaves it with no children.
    block.ChildrenAt = std::min(Align4(block.ValueAt + valueBytes), block.End);
    return block;
}

// The children of a block, each within it; a child that does not fit ends the list.
QList<TBlock> Children(const TBytes &bytes, const TBlock &parent)
{
    QList<TBlock> children;
    std::uint64_t at = parent.ChildrenAt;
    // Fewer than 6 bytes left cannot hold a block header, so they are taken as padding.
    while (at + 6 <= parent.End) {
        const auto child = ReadBlock(bytes, at, parent.End);
        if (!child)
            break;
        children.append(*child);
        at = Align4(child->End); // at least 8 further, since a block has at least 6 bytes
    }
    return children;
}

QString TextValue(const TBytes &bytes, const TBlock &block)
{
    QString text;
    // Takes the value length as characters whatever the block's type, and stops at the block's end
    // or the first zero if that comes sooner. A length of 0 gives an empty text.
    const std::uint64_t end =
        std::min(block.End, block.ValueAt + 2 * std::uint64_t(block.ValueLength));
    for (std::uint64_t at = block.ValueAt; at + 2 <= end; at += 2) {
        const std::uint32_t unit = *bytes.U16(at);
        if (unit == 0)
            break;
        text += QChar(static_cast<char16_t>(unit));
    }
    return text;
}

std::optional<TVersionData> ParseVersionBlock(QByteArrayView resource)
{
    const TBytes bytes(resource);
    const auto root = ReadBlock(bytes, 0, bytes.Size());
    // The root's name must match exactly, while the names below it are compared without regard to
    // case.
    if (!root || root->Key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;
    TVersionData data;
    // When the value is too short or lacks the signature, Fixed stays empty and the string tables
    // are still read.
    if (root->ValueLength >= 52 && root->ValueAt + 52 <= root->End &&
        bytes.U32(root->ValueAt) == FixedSignature) {
        const std::uint64_t at = root->ValueAt;
        // The order follows the members of TFixedFileInfo; the two fields at 24 and 28 are passed
        // over.
        data.Fixed = TFixedFileInfo{*bytes.U32(at + 8),  *bytes.U32(at + 12), *bytes.U32(at + 16),
                                    *bytes.U32(at + 20), *bytes.U32(at + 32), *bytes.U32(at + 36),
                                    *bytes.U32(at + 40)};
    }
    for (const TBlock &info : Children(bytes, *root)) {
        if (info.Key.compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) == 0) {
            for (const TBlock &table : Children(bytes, info)) {
                TVersionStringTable strings{table.Key, {}};
                for (const TBlock &string : Children(bytes, table))
                    strings.Strings.append({string.Key, TextValue(bytes, string)});
                data.Tables.append(strings);
            }
        } else if (info.Key.compare(QLatin1String("VarFileInfo"), Qt::CaseInsensitive) == 0) {
            for (const TBlock &var : Children(bytes, info)) {
                // The first Translation found is kept; later ones are ignored.
                if (data.Translation ||
                    var.Key.compare(QLatin1String("Translation"), Qt::CaseInsensitive) != 0)
                    continue;
                // Cut to what the block holds, which is also what Slice needs, since it does not
                // check.
                const std::uint64_t length =
                    std::min<std::uint64_t>(var.ValueLength, var.End - var.ValueAt);
                data.Translation = bytes.Slice(var.ValueAt, length).toByteArray();
            }
        }
    }
    return data;
}

// --- Our own version record ---------------------------------------------------------------

constexpr char RecordMagic[] = {'N', 'W', 'V', 'R', 'E', 'C', '\x01', '\x00'};
// 4 bytes of body length and 8 of magic: 12.
constexpr qsizetype TrailerSize = 4 + sizeof(RecordMagic);

// Reads the body front to back; any read past its end fails the whole record.
class TRecordReader
{
public:
    explicit TRecordReader(QByteArrayView body) : FBytes(body) {}
    std::optional<std::uint32_t> U8() { return Take(1); }
    std::optional<std::uint32_t> U16() { return Take(2); }
    std::optional<std::uint32_t> U32() { return Take(4); }
    std::optional<QString> Text()
    {
        // The count is already consumed when the text turns out not to fit. That does no harm to
        // later reads, because callers drop the whole record on a failure.
        const auto length = U16();
        if (!length || !FBytes.Has(FAt, *length))
            return std::nullopt;
        const QString text = QString::fromUtf8(FBytes.Slice(FAt, *length));
        FAt += *length;
        return text;
    }
    std::optional<QByteArray> Bytes()
    {
        const auto length = U16();
        if (!length || !FBytes.Has(FAt, *length))
            return std::nullopt;
        const QByteArray bytes = FBytes.Slice(FAt, *length).toByteArray();
        FAt += *length;
        return bytes;
    }
    bool AtEnd() const { return FAt == static_cast<std::uint64_t>(FBytes.Size()); }

private:
    std::optional<std::uint32_t> Take(int width)
    {
        // TBytes reads numbers of two or four bytes only, so a single byte goes through Slice
        // after its own check.
        const auto value =
            width == 1
                ? (FBytes.Has(FAt, 1) ? std::optional<std::uint32_t>(
                                            static_cast<std::uint8_t>(FBytes.Slice(FAt, 1)[0]))
                                      : std::nullopt)
            : width == 2 ? FBytes.U16(FAt)
                         : FBytes.U32(FAt);
        // The position moves only on success, so AtEnd reflects bytes really read.
        if (value)
            FAt += width;
        return value;
    }
    TBytes FBytes;
    std::uint64_t FAt = 0;
};

void PutNumber(QByteArray &out, std::uint32_t value, int width)
{
    // Lowest byte first, the reverse of TBytes::Number: 0x1234 in two bytes becomes 34 12.
    for (int i = 0; i < width; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

void PutBytes(QByteArray &out, QByteArray bytes)
{
    // The count in front has 16 bits, so longer bytes are cut to 65535. The parameter is a copy,
    // which leaves the caller's bytes whole.
    if (bytes.size() > 0xFFFF)
        bytes.truncate(0xFFFF);
    PutNumber(out, static_cast<std::uint32_t>(bytes.size()), 2);
    out += bytes;
}

void PutText(QByteArray &out, const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    // Cut at a character's start, so that the text reads back as a shorter text.
    if (utf8.size() > 0xFFFF) {
        qsizetype cut = 0xFFFF;
        // Looks at the first byte to be dropped. If it continues a character, cut moves back to
        // that character's first byte, which is dropped too: for a three-byte character at 65534
        // to 65536, cut goes from 65535 to 65534. PutBytes then has nothing left to cut.
        while (cut > 0 && (static_cast<std::uint8_t>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    PutBytes(out, utf8);
}

} // namespace

std::optional<QString> TVersionData::StringValue(const QString &key, const QString &name) const
{
    for (const TVersionStringTable &table : Tables) {
        if (table.Key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // When this table lacks the name, the search goes on to later tables with the same key.
        for (const TVersionString &string : table.Strings) {
            if (string.Name.compare(name, Qt::CaseInsensitive) == 0)
                return string.Value;
        }
    }
    return std::nullopt;
}

std::optional<TVersionData> ParsePeVersion(QByteArrayView file)
{
    const auto resource = VersionResourceBytes(file);
    return resource ? ParseVersionBlock(*resource) : std::nullopt;
}

std::optional<TVersionData> ParseVersionRecord(QByteArrayView file)
{
    // The size test comes first because last() needs that many bytes, and the subtractions below
    // must not go negative.
    if (file.size() < TrailerSize ||
        file.last(sizeof(RecordMagic)) != QByteArrayView(RecordMagic, sizeof(RecordMagic)))
        return std::nullopt;
    const TBytes bytes(file);
    const std::uint32_t bodyLength = *bytes.U32(file.size() - TrailerSize);
    // Bounds the slice below. In a file of 1000 bytes with a body of 100, the body starts at 1000
    // - 12 - 100 = 888.
    if (bodyLength > MaxVersionRecordBody || bodyLength > file.size() - TrailerSize)
        return std::nullopt;
    TRecordReader body(file.sliced(file.size() - TrailerSize - bodyLength, bodyLength));
    TVersionData data;
    const auto flags = body.U8();
    // An unknown flag refuses the record, as there is no telling what data it would add to the
    // body.
    if (!flags || (*flags & ~3u) != 0)
        return std::nullopt;
    if (*flags & 1) {
        // Read in the order EncodeVersionRecord writes them; change both together.
        std::uint32_t values[7];
        for (std::uint32_t &value : values) {
            const auto read = body.U32();
            if (!read)
                return std::nullopt;
            value = *read;
        }
        data.Fixed = TFixedFileInfo{values[0], values[1], values[2], values[3],
                                    values[4], values[5], values[6]};
    }
    if (*flags & 2) {
        data.Translation = body.Bytes();
        if (!data.Translation)
            return std::nullopt;
    }
    const auto tables = body.U16();
    if (!tables)
        return std::nullopt;
    // The counts are not trusted for any allocation: each table takes at least 4 bytes, so a false
    // count ends at the first read past the body.
    for (std::uint32_t t = 0; t < *tables; ++t) {
        const auto key = body.Text();
        const auto count = body.U16();
        if (!key || !count)
            return std::nullopt;
        TVersionStringTable table{*key, {}};
        for (std::uint32_t s = 0; s < *count; ++s) {
            const auto name = body.Text();
            const auto value = body.Text();
            if (!name || !value)
                return std::nullopt;
            table.Strings.append({*name, *value});
        }
        data.Tables.append(table);
    }
    // Bytes left over mean that the stated length and the content disagree, so the record is
    // refused.
    if (!body.AtEnd())
        return std::nullopt;
    return data;
}

qsizetype VersionRecordSize(QByteArrayView file)
{
    // A successful parse proves the trailer is there, which the dereference below relies on. A
    // body of 100 bytes gives 112.
    if (!ParseVersionRecord(file))
        return 0;
    return TrailerSize + *TBytes(file).U32(file.size() - TrailerSize);
}

std::optional<TVersionData> ParseVersionData(QByteArrayView file)
{
    if (auto data = ParsePeVersion(file))
        return data;
    return ParseVersionRecord(file);
}

std::optional<TVersionData> ReadFileVersionData(const QString &fileName)
{
    QFile file(fileName);
    // An empty file has nothing to map or parse.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    // Mapped, so that a large file costs no copy; only what the headers point at is touched.
    if (const uchar *mapped = file.map(0, file.size())) {
        // The result owns its data by the time the mapping is released, so it can be returned
        // after unmap.
        const auto data =
            ParseVersionData(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()));
        file.unmap(const_cast<uchar *>(mapped));
        return data;
    }
    // Reached when the file cannot be mapped; reads it whole instead.
    return ParseVersionData(file.readAll());
}

std::optional<QByteArray> EncodeVersionRecord(const TVersionData &data)
{
    QByteArray body;
    // Both parts present give 3, neither gives 0; the reader expects them in this order, fixed
    // part first.
    PutNumber(body, (data.Fixed ? 1 : 0) | (data.Translation ? 2 : 0), 1);
    if (data.Fixed) {
        const TFixedFileInfo &f = *data.Fixed;
        for (const std::uint32_t value : {f.FileVersionMS, f.FileVersionLS, f.ProductVersionMS,
                                          f.ProductVersionLS, f.FileOS, f.FileType, f.FileSubtype})
            PutNumber(body, value, 4);
    }
    if (data.Translation)
        PutBytes(body, *data.Translation);
    if (data.Tables.size() > 0xFFFF)
        return std::nullopt;
    PutNumber(body, static_cast<std::uint32_t>(data.Tables.size()), 2);
    for (const TVersionStringTable &table : data.Tables) {
        if (table.Strings.size() > 0xFFFF)
            return std::nullopt;
        PutText(body, table.Key);
        PutNumber(body, static_cast<std::uint32_t>(table.Strings.size()), 2);
        for (const TVersionString &string : table.Strings) {
            PutText(body, string.Name);
            PutText(body, string.Value);
        }
        // Tested after each table so that oversized data stops early instead of being built to the
        // end.
        if (body.size() > MaxVersionRecordBody)
            return std::nullopt;
    }
    // Still needed when there are no tables: the flags, the fixed part, a full translation and the
    // table count can make 1 + 28 + 2 + 65535 + 2 = 65568 bytes, over the limit.
    if (body.size() > MaxVersionRecordBody)
        return std::nullopt;
    // The size is taken before the trailer is added, so it counts the body alone, as
    // ParseVersionRecord expects.
    PutNumber(body, static_cast<std::uint32_t>(body.size()), 4);
    body.append(RecordMagic, sizeof(RecordMagic));
    return body;
}

} // namespace setup
