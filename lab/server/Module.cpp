#include "lab/server/Module.h"

#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

#include <QtCore/QFileInfo>
#include <stdexcept>

namespace lab::server {

namespace {

const QByteArray Signature("NetWare Loadable Module\x1A");
// Marks the lab's block after the version: copyright, type, date and flags. Files of older
// labs carry filler there, which never starts so.
const QByteArray InfoMarker("NWLXINFO");
// A believable size, the same for every copy of a module.
constexpr qsizetype ImageSize = 24 * 1024;

// One byte of length and at most 255 bytes of text.
void appendText(nwc::ByteWriter &image, const QString &text)
{
    image.text8(toOem(text).left(255));
}

} // namespace

ModuleInstance::~ModuleInstance() = default;

ModuleRegistry::ModuleRegistry() = default;

ModuleRegistry &ModuleRegistry::instance()
{
    static ModuleRegistry registry;
    return registry;
}

std::optional<ModuleClass> ModuleRegistry::find(const QString &fileName) const
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(fileName.toUpper());
    if (it == classes_.end())
        return std::nullopt;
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
    return header;
}

QByteArray moduleImage(const ModuleHeader &header)
{
    // Tools that look into a module file read its signature and the header's names and
    // version; the rest is filler, the same for every copy of a module of that name.
    nwc::ByteWriter front;
    front.bytes(Signature);
    appendText(front, header.name.toUpper());
    appendText(front, header.description);
    front.u32(header.majorVersion).u32(header.minorVersion).u32(header.revision);

    nwc::ByteWriter info;
    appendText(info, header.copyright);
    info.u32(header.type);
    const QDate date = header.date.isValid() ? header.date : QDate();
    info.u16(std::uint16_t(date.isValid() ? date.year() : 0))
        .u8(std::uint8_t(date.isValid() ? date.month() : 0))
        .u8(std::uint8_t(date.isValid() ? date.day() : 0))
        .u32(header.flags);
    front.bytes(InfoMarker).text16(info.data());
    QByteArray image = front.data();

    std::uint32_t seed = 2166136261u;
    for (const char ch : toOem(header.name.toUpper()))
        seed = (seed ^ std::uint8_t(ch)) * 16777619u;
    while (image.size() < ImageSize) {
        seed = seed * 1103515245u + 12345u;
        image.append(char(seed >> 24));
    }
    return image;
}

std::optional<ModuleHeader> readModuleHeader(const QByteArray &bytes)
{
    if (!bytes.startsWith(Signature))
        return std::nullopt;
    nwc::ByteReader in(bytes);
    in.skip(Signature.size());
    const QByteArray name = in.text8();
    const QByteArray description = in.text8();
    ModuleHeader header;
    header.majorVersion = in.u32();
    header.minorVersion = in.u32();
    header.revision = in.u32();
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
    const std::uint16_t year = info.u16();
    const std::uint8_t month = info.u8();
    const std::uint8_t day = info.u8();
    const std::uint32_t flags = info.u32();
    if (!in.ok() || !info.ok())
        return std::nullopt;
    header.copyright = fromOem(copyright);
    header.type = type;
    header.date = QDate(year, month, day);
    header.flags = flags;
    return header;
}

std::uint32_t moduleTypeOfFile(const QString &fileName)
{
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
