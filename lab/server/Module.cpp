#include "lab/server/Module.h"

#include "lab/agents/Bytes.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/Std3Agent.h"
#include "lab/server/Oem.h"

#include <QtCore/QFileInfo>
#include <stdexcept>

namespace lab::agents {

namespace {

const QByteArray Signature("NetWare Loadable Module\x1A");
// Marks the lab's block after the version: copyright, type, date and flags. Files of older
// labs carry filler there, which never starts so.
const QByteArray InfoMarker("NWLXINFO");
// A believable size, the same for every copy of a module.
constexpr qsizetype ImageSize = 24 * 1024;

// One byte of length and at most 255 bytes of text.
void appendText(QByteArray &image, const QString &text)
{
    const QByteArray bytes = toOem(text).left(255);
    image.append(char(bytes.size())).append(bytes);
}

std::optional<QString> readText(const QByteArray &bytes, qsizetype &at)
{
    if (at >= bytes.size())
        return std::nullopt;
    const qsizetype length = std::uint8_t(bytes.at(at));
    if (bytes.size() - at - 1 < length)
        return std::nullopt;
    const QString text = fromOem(bytes.mid(at + 1, length));
    at += 1 + length;
    return text;
}

} // namespace

ModuleInstance::~ModuleInstance() = default;

ModuleRegistry::ModuleRegistry()
{
    // The suite's agents, each by the file name it is installed under.
    add(cs3ModuleClass());
    add(std3ModuleClass());
    add(std3OldModuleClass());
    add(rc3ModuleClass());
}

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
    QByteArray image = Signature;
    appendText(image, header.name.toUpper());
    appendText(image, header.description);
    appendLe<std::uint32_t>(image, header.majorVersion);
    appendLe<std::uint32_t>(image, header.minorVersion);
    appendLe<std::uint32_t>(image, header.revision);

    QByteArray info;
    appendText(info, header.copyright);
    appendLe<std::uint32_t>(info, header.type);
    const QDate date = header.date.isValid() ? header.date : QDate();
    appendLe<std::uint16_t>(info, std::uint16_t(date.isValid() ? date.year() : 0));
    info.append(char(date.isValid() ? date.month() : 0))
        .append(char(date.isValid() ? date.day() : 0));
    appendLe<std::uint32_t>(info, header.flags);
    image.append(InfoMarker);
    appendLe<std::uint16_t>(image, std::uint16_t(info.size()));
    image.append(info);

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
    qsizetype at = Signature.size();
    ModuleHeader header;
    const std::optional<QString> name = readText(bytes, at);
    const std::optional<QString> description = name ? readText(bytes, at) : std::nullopt;
    if (!description)
        return std::nullopt;
    header.name = *name;
    header.description = *description;
    const auto major = readLe<std::uint32_t>(bytes, at);
    const auto minor = readLe<std::uint32_t>(bytes, at + 4);
    const auto revision = readLe<std::uint32_t>(bytes, at + 8);
    if (!major || !minor || !revision)
        return std::nullopt;
    header.majorVersion = *major;
    header.minorVersion = *minor;
    header.revision = *revision;
    at += 12;
    header.type = moduleTypeOfFile(header.name);
    if (bytes.mid(at, InfoMarker.size()) != InfoMarker)
        return header;

    // A block that says it is there must be whole: a file cut short is no module.
    const auto length = readLe<std::uint16_t>(bytes, at + InfoMarker.size());
    if (!length)
        return std::nullopt;
    const QByteArray info = bytes.mid(at + InfoMarker.size() + 2, *length);
    if (info.size() != *length)
        return std::nullopt;
    qsizetype i = 0;
    const std::optional<QString> copyright = readText(info, i);
    const auto type = readLe<std::uint32_t>(info, i);
    const auto year = readLe<std::uint16_t>(info, i + 4);
    const auto flags = readLe<std::uint32_t>(info, i + 8);
    if (!copyright || !type || !year || !flags)
        return std::nullopt;
    header.copyright = *copyright;
    header.type = *type;
    header.date = QDate(*year, std::uint8_t(info.at(i + 6)), std::uint8_t(info.at(i + 7)));
    header.flags = *flags;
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

} // namespace lab::agents
