/*
 * Keeps the program's table of module classes, keyed by upper-case file name, and builds the file
 * image that stands for a module. The table is filled with the suite's own agent when instance()
 * is first called, and a mutex guards each later access. ScopedModuleClass ties an entry to the
 * life of an object, and moduleImage reads its header fields from the same table.
 */
#include "lab/agents/Module.h"

#include "lab/agents/Bytes.h"
#include "lab/agents/Cs3Agent.h"

#include <stdexcept>

namespace lab::agents {

ModuleInstance::~ModuleInstance() = default;

ModuleRegistry::ModuleRegistry()
{
    // The suite's agents, each by the file name it is installed under.
    add(cs3ModuleClass());
}

ModuleRegistry &ModuleRegistry::instance()
{
    // Built once, even when several threads come first together. The constructor must not lead
    // back to instance(), since entering this initialization again is undefined.
    static ModuleRegistry registry;
    return registry;
}

std::optional<ModuleClass> ModuleRegistry::find(const QString &fileName) const
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(fileName.toUpper());
    if (it == classes_.end())
        return std::nullopt;
    // A copy, made under the lock, so it stays usable after the class is removed.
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
    // Copied out because the emplace below moves the class away together with its file name.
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
    // A throw here means the destructor never runs, so the class already registered under that
    // name stays.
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
    // Tools that look into a module file read its signature and the header's names and
    // version; the rest is filler of a believable size, the same for every copy.
    constexpr qsizetype ImageSize = 24 * 1024;
    const std::optional<ModuleClass> c = ModuleRegistry::instance().find(fileName);
    // Cut to 255 because the length goes into a single byte.
    const QByteArray name = fileName.toUpper().toLatin1().left(255);
    const QByteArray description = (c ? c->description : QString()).toLatin1().left(255);

    QByteArray image("NetWare Loadable Module\x1A");
    image.append(char(name.size())).append(name);
    image.append(char(description.size())).append(description);
    appendLe<std::uint32_t>(image, c ? c->majorVersion : 0);
    appendLe<std::uint32_t>(image, c ? c->minorVersion : 0);
    appendLe<std::uint32_t>(image, c ? c->revision : 0);
    // The filler depends on the name alone, so equal names give equal bytes.
    std::uint32_t seed = 2166136261u;
    for (const char ch : name)
        seed = (seed ^ std::uint8_t(ch)) * 16777619u;
    // The header takes at most 24 + 256 + 256 + 12 = 548 bytes, so the image ends at exactly
    // ImageSize.
    while (image.size() < ImageSize) {
        seed = seed * 1103515245u + 12345u;
        image.append(char(seed >> 24));
    }
    return image;
}

} // namespace lab::agents
