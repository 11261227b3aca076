/*
 * Builds the bytes of a module file, reads its header back, and keeps the table of registered
 * module classes. Writing starts from a file name: a registered class is turned into a header, an
 * unregistered name gets a bare one, and both go to the overload that lays out header, lab block
 * and images. Reading checks the signature, then the header version, and falls back to the older
 * layout when the version does not match. Writer and reader must agree field by field, since
 * nothing in the bytes names the fields. The registry is the one piece of shared mutable state,
 * and a mutex guards it.
 */
#include "lab/server/Module.h"

#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace lab::server {

namespace {

// 24 bytes with the closing 0x1A, which is why the header's version lies at offset 24; another
// length would shift every fixed offset after it.
const QByteArray Signature("NetWare Loadable Module\x1A");
// Marks the lab's block: after the description (the name in full, the version, copyright and
// date); in older labs' files after the version (copyright, type, date and flags), where files
// of still older labs carry filler, which never starts so.
const QByteArray InfoMarker("NWLXINFO");
} // namespace

ModuleInstance::~ModuleInstance() = default;

ModuleRegistry::ModuleRegistry() = default;

ModuleRegistry &ModuleRegistry::instance()
{
    // Built on the first call, and the language makes that safe when several threads arrive at
    // once.
    static ModuleRegistry registry;
    return registry;
}

std::optional<ModuleClass> ModuleRegistry::find(const QString &fileName) const
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(fileName.toUpper());
    if (it == classes_.end())
        return std::nullopt;
    // Hands out a copy, so the caller can go on using the class after the lock is released, even
    // if another thread removes the entry meanwhile.
    return it->second;
}

QStringList ModuleRegistry::fileNames() const
{
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const auto &entry : classes_)
        names.append(entry.first);
    return names;
}

bool ModuleRegistry::add(ModuleClass moduleClass)
{
    moduleClass.fileName = moduleClass.fileName.toUpper();
    std::lock_guard lock(mutex_);
    // The key is a copy of its own because the class, its file name included, is moved from in the
    // next statement.
    const QString key = moduleClass.fileName;
    return classes_.emplace(key, std::move(moduleClass)).second;
}

void ModuleRegistry::remove(const QString &fileName)
{
    std::lock_guard lock(mutex_);
    classes_.erase(fileName.toUpper());
}

ScopedModuleClass::ScopedModuleClass(ModuleClass moduleClass)
    : fileName_(moduleClass.fileName.toUpper())
{
    // When this throws, the object was never constructed and its destructor does not run, so the
    // class that already holds the name stays registered.
    if (!ModuleRegistry::instance().add(std::move(moduleClass)))
        throw std::logic_error("a module class " + fileName_.toStdString() +
                               " is registered already");
}

ScopedModuleClass::~ScopedModuleClass()
{
    ModuleRegistry::instance().remove(fileName_);
}

QByteArray moduleImage(const QString &fileName)
{
    if (const std::optional<ModuleClass> c = ModuleRegistry::instance().find(fileName)) {
        ModuleHeader header = headerOf(*c);
        header.name = fileName.toUpper();
        return moduleImage(header);
    }
    // With no class registered the version stays 0.0 and the code size 0, which makes the other
    // overload derive the sizes from the name.
    ModuleHeader header;
    header.name = fileName.toUpper();
    header.type = moduleTypeOfFile(fileName);
    return moduleImage(header);
}

ModuleHeader headerOf(const ModuleClass &moduleClass)
{
    ModuleHeader header;
    header.name = moduleClass.fileName.toUpper();
    header.description = moduleClass.description;
    header.copyright = moduleClass.copyright;
    header.type = moduleTypeOfFile(moduleClass.fileName);
    header.majorVersion = moduleClass.majorVersion;
    header.minorVersion = moduleClass.minorVersion;
    header.revision = moduleClass.revision;
    header.date = moduleClass.date;
    // The code size decides for both images: when it is 0, a data size set in the class is ignored
    // too. When it is set, the zeroed data is put at a quarter of the data image, so 40000 bytes
    // of data give 10000.
    if (moduleClass.codeImageSize > 0) {
        header.codeImageSize = moduleClass.codeImageSize;
        header.dataImageSize = moduleClass.dataImageSize;
        header.uninitializedDataSize = moduleClass.dataImageSize / 4;
    } else {
        const ModuleImageSizes sizes = derivedImageSizes(header.name, header.type);
        header.codeImageSize = sizes.code;
        header.dataImageSize = sizes.data;
        header.uninitializedDataSize = sizes.uninitialized;
    }
    return header;
}

namespace {

// 32-bit FNV-1a over the OEM bytes of the upper-case name, with the multiplication wrapping.
// Derived sizes and image bytes both hang on it, so a change here changes the files made for the
// same names.
std::uint32_t nameHash(const QString &fileName)
{
    std::uint32_t h = 2166136261u;
    for (const char ch : toOem(fileName.toUpper()))
        h = (h ^ std::uint8_t(ch)) * 16777619u;
    return h;
}

// Where the fixed header ends and the description starts.
constexpr qsizetype FixedHeaderSize = 130;
// Room for an 8.3 name (12 characters) and a zero. A longer name is cut here and survives in full
// in the lab's block.
constexpr qsizetype NameRoom = 13;

// An invalid date is written as four zero bytes, which readDate turns back into an invalid QDate,
// so "no date" survives the round trip.
QByteArray dateBytes(const QDate &date)
{
    return nwc::ByteWriter()
        .u16(std::uint16_t(date.isValid() ? date.year() : 0))
        .u8(std::uint8_t(date.isValid() ? date.month() : 0))
        .u8(std::uint8_t(date.isValid() ? date.day() : 0))
        .data();
}

QDate readDate(nwc::ByteReader &in)
{
    // Read in separate statements because the order in which function arguments are evaluated is
    // not fixed.
    const std::uint16_t year = in.u16();
    const std::uint8_t month = in.u8();
    const std::uint8_t day = in.u8();
    return QDate(year, month, day);
}

// The layout labs wrote before module files had their fixed header.
std::optional<ModuleHeader> readOlderHeader(const QByteArray &bytes)
{
    // Starts again from the beginning, as the caller has already consumed four bytes that belong
    // to the name here.
    nwc::ByteReader in(bytes);
    in.skip(Signature.size());
    const QByteArray name = in.text8();
    const QByteArray description = in.text8();
    ModuleHeader header;
    header.majorVersion = in.u32();
    header.minorVersion = in.u32();
    header.revision = in.u32();
    // Checked before the marker is looked for: up to the version the fields are required, while
    // the block after them may be missing.
    if (!in.ok())
        return std::nullopt;
    header.name = fromOem(name);
    header.description = fromOem(description);
    header.type = moduleTypeOfFile(header.name);
    if (in.bytes(InfoMarker.size()) != InfoMarker)
        return header;

    // A block that says it is there must be whole: a file cut short is no module.
    nwc::ByteReader info(in.text16());
    const QByteArray copyright = info.text8();
    const std::uint32_t type = info.u32();
    const QDate date = readDate(info);
    const std::uint32_t flags = info.u32();
    // Both readers count: the outer one fails when the block is shorter than its stated length,
    // the inner one when the fields overrun the block.
    if (!in.ok() || !info.ok())
        return std::nullopt;
    header.copyright = fromOem(copyright);
    header.type = type;
    header.date = date;
    header.flags = flags;
    return header;
}

} // namespace

ModuleImageSizes derivedImageSizes(const QString &fileName, std::uint32_t type)
{
    // For example, a hash of 1000000 and type NLM: code is 20480 + 221760 = 242240, already a
    // multiple of 16; d is 126; data is 2048 + 126 = 2174, cut to 2172; zeroed data is 724 + 126 =
    // 850, cut to 848.
    const std::uint32_t h = nameHash(fileName);
    ModuleImageSizes sizes;
    // Code from 20 KB to about 400 KB, on a 16-byte boundary as the linker leaves it.
    sizes.code = (20 * 1024 + h % (380 * 1024)) & ~15u;
    // Dividing by a prime keeps the data size from simply following the code size, which uses the
    // same hash.
    const std::uint32_t d = h / 7919u;
    switch (type) {
    case ModuleTypeDiskDriver:
    case ModuleTypeHostAdapter:
    case ModuleTypeCustomDevice:
        sizes.data = 0;
        break;
    case ModuleTypeLanDriver:
    case ModuleTypeNameSpace:
        sizes.data = (1024 + d % (12 * 1024)) & ~3u;
        break;
    default:
        sizes.data = (2 * 1024 + d % (120 * 1024)) & ~3u;
        break;
    }
    sizes.uninitialized = (sizes.data / 3 + d % 4096) & ~3u;
    return sizes;
}

QByteArray moduleImage(const ModuleHeader &header)
{
    const QString name = header.name.toUpper();
    ModuleImageSizes sizes{header.codeImageSize, header.dataImageSize,
                           header.uninitializedDataSize};
    // A missing code size replaces all three sizes, including a data size the header does state.
    if (sizes.code == 0)
        sizes = derivedImageSizes(name, header.type);

    // Texts are cut to 255 bytes to fit their length byte. With all three at that limit the block
    // takes 528 bytes and the whole header 925, within MaxModuleHeaderSize; a new field here must
    // keep to that bound.
    nwc::ByteWriter block;
    block.text8(toOem(name).left(255))
        .u32(header.majorVersion)
        .u32(header.minorVersion)
        .u32(header.revision)
        .text8(toOem(header.copyright).left(255))
        .bytes(dateBytes(header.date));
    nwc::ByteWriter variable;
    variable.text8(toOem(header.description).left(255)).u8(0);
    variable.bytes(InfoMarker).text16(block.data());

    // The images follow the header on 16-byte boundaries, the data after the code.
    const std::uint32_t headerEnd = std::uint32_t(FixedHeaderSize + variable.data().size());
    // Rounds up to the next multiple of 16: a header ending at 201 puts the code at 208, and one
    // ending at 208 leaves it there.
    const std::uint32_t codeOffset = (headerEnd + 15) & ~15u;
    const std::uint32_t dataOffset = (codeOffset + sizes.code + 15) & ~15u;
    const QByteArray shortName = toOem(name).left(NameRoom);

    nwc::ByteWriter front;
    front.bytes(Signature).u32(ModuleHeaderVersion);
    // The length is that of the cut name, at most 13, so the padding count cannot go negative.
    front.u8(std::uint8_t(shortName.size()))
        .bytes(shortName + QByteArray(NameRoom - shortName.size(), '\0'));
    // These land at offsets 42, 46, 50 and 54; ModuleCodeSizeOffset and ModuleDataSizeOffset rely
    // on this order.
    front.u32(codeOffset).u32(sizes.code).u32(dataOffset).u32(sizes.data);
    front.u32(sizes.uninitialized);
    // Custom data, dependencies, fixups, external and public symbols, debug records: none the
    // lab's modules carry.
    for (int i = 0; i < 12; ++i)
        front.u32(0);
    // Start, exit and check-unload procedures, as offsets into the code.
    front.u32(0).u32(std::min<std::uint32_t>(sizes.code, 64)).u32(0);
    front.u32(header.type).u32(header.flags);
    front.bytes(variable.data());
    QByteArray image = front.data();

    // The images: bytes that look like code, the same for every copy of a module of that name.
    // One block repeated, so that a module of hundreds of KB costs little to write.
    QByteArray filler;
    filler.reserve(4096);
    std::uint32_t seed = nameHash(name);
    while (filler.size() < 4096) {
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        seed = seed * 1103515245u + 12345u;
        filler.append(char(seed >> 24));
    }
    // Without a data image the file still runs up to dataOffset, so the code is padded to its
    // 16-byte boundary.
    const qsizetype total = qsizetype(dataOffset) + sizes.data;
    image.append(QByteArray(codeOffset - image.size(), '\0'));
    // The filler runs on through code, gap and data alike, and the last piece is cut to fit: 10000
    // bytes are written as 4096, 4096 and 1808.
    while (image.size() < total)
        image.append(filler.left(total - image.size()));
    return image;
}

std::optional<ModuleHeader> readModuleHeader(const QByteArray &bytes)
{
    if (!bytes.startsWith(Signature))
        return std::nullopt;
    nwc::ByteReader in(bytes);
    // Version 4 is stored as the bytes 04 00 00 00. An older file could match only with a
    // four-character name that begins with three zero bytes, so the two layouts are not confused.
    in.skip(Signature.size());
    // An older lab's file has the name's length byte here, and the name after it.
    if (in.u32() != ModuleHeaderVersion)
        return readOlderHeader(bytes);

    // The short name is passed over because it may be cut; the full one comes from the block.
    in.skip(1 + NameRoom);
    ModuleHeader header;
    in.skip(4);
    header.codeImageSize = in.u32();
    in.skip(4);
    header.dataImageSize = in.u32();
    header.uninitializedDataSize = in.u32();
    // Twelve offsets and counts and three procedure offsets, from 62 up to the type at 122.
    in.skip(15 * 4);
    header.type = in.u32();
    header.flags = in.u32();
    const QByteArray description = in.text8();
    in.skip(1);
    if (in.bytes(InfoMarker.size()) != InfoMarker)
        return std::nullopt;
    // A reader of its own keeps a short block from running on into the images, and extra bytes at
    // the block's end are ignored.
    nwc::ByteReader block(in.text16());
    const QByteArray name = block.text8();
    header.majorVersion = block.u32();
    header.minorVersion = block.u32();
    header.revision = block.u32();
    const QByteArray copyright = block.text8();
    header.date = readDate(block);
    if (!in.ok() || !block.ok())
        return std::nullopt;
    header.name = fromOem(name);
    header.description = fromOem(description);
    header.copyright = fromOem(copyright);
    return header;
}

std::uint32_t moduleTypeOfFile(const QString &fileName)
{
    // The part after the last dot counts, so "A.B.LAN" is a LAN driver, and a name without a dot
    // falls through to NLM.
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    if (suffix == u"LAN")
        return ModuleTypeLanDriver;
    if (suffix == u"DSK")
        return ModuleTypeDiskDriver;
    if (suffix == u"NAM")
        return ModuleTypeNameSpace;
    if (suffix == u"HAM")
        return ModuleTypeHostAdapter;
    if (suffix == u"CDM")
        return ModuleTypeCustomDevice;
    return ModuleTypeNlm;
}

} // namespace lab::server
