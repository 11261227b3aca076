/*
 * Builds the list of tools from three sources and reads what a plug-in library says of itself.
 * FindTools tries descriptors, then the registry, then the plug-in folder, and stops at the first
 * source that has something. Each source fills the same TToolEntry, with class id and library in
 * fixed positions of SubItems. ReadPluginMetaData and ToolInterfaceVersionOfIid also let a caller
 * judge a library before loading it. Nothing is cached, so each call looks at the disk and
 * registry afresh.
 */
#include "console/ToolPages.h"

#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPluginLoader>

namespace console {

namespace {

Q_LOGGING_CATEGORY(lcTools, "console.tools")

const QString IconSuffix = QStringLiteral(".ICO");
const QString LibrarySuffix = QStringLiteral(".tpx");

// Registry paths and descriptors carry backslashes as well as slashes.
QString LocalPath(QString Path)
{
    Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return Path;
}

// The icon beside Path, named as Path with ".ICO" for its extension.
QString IconBeside(const QString &Path)
{
    const QFileInfo file(Path);
    // Only the last extension is replaced: "disk.v2.tpd" looks for "disk.v2.ICO".
    return FindFileNoCase(file.path(), file.completeBaseName() + IconSuffix);
}

// One line of a descriptor; nothing when the device fails or the file ends first (a line
// missing at the end reads as empty then, but a failure ends the reading).
std::optional<QString> ReadLine(QIODevice &File)
{
    if (File.atEnd())
        return QString();
    QByteArray line;
    char ch = 0;
    for (;;) {
        // Reading single bytes leaves the device just behind the line end, where the next call
        // continues. A failure discards the part of the line already read.
        const qint64 got = File.read(&ch, 1);
        if (got < 0)
            return std::nullopt;
        if (got == 0 || ch == '\n')
            break;
        line.append(ch);
    }
    // Accepts both line endings: "Disks\r\n" and "Disks\n" both give "Disks". A last line without
    // a line end is returned as well.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

// The tool of one registry subkey, when it qualifies: its "Path" (a separator added when
// missing) holds "<name>.tpx". A subkey that cannot be read gives nothing.
std::optional<TToolEntry> RegisteredTool(const platform::RegKey &Tools, const QString &Name)
{
    const platform::RegKey key = Tools.subKey(Name);
    if (!key.exists())
        return std::nullopt;
    // A value that is absent passes this check; only one that is present with another type than
    // text rejects the tool.
    for (const QString &value :
         {QStringLiteral("Path"), QStringLiteral("Descr"), QStringLiteral("Key")})
        if (key.valueExists(value) && key.valueType(value) != platform::RegValueType::String) {
            qCInfo(lcTools) << "tool" << Name << "skipped: its value" << value << "is no text";
            return std::nullopt;
        }
    QString folder = key.readString(QStringLiteral("Path"));
    // For a subkey "Disk" whose Path is "C:\Tools", the folder becomes "C:\Tools\" and then
    // "C:/Tools/", where "Disk.tpx" is looked for in any case.
    if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('\\');
    folder = LocalPath(folder);
    const QString library = FindFileNoCase(folder, Name + LibrarySuffix);
    if (library.isEmpty())
        return std::nullopt;
    TToolEntry entry;
    entry.Caption = key.readString(QStringLiteral("Descr"));
    entry.SubItems = {key.readString(QStringLiteral("Key")), library};
    entry.IconPath = FindFileNoCase(folder, Name + IconSuffix);
    return entry;
}

QStringList PluginFolderLibraries()
{
    const QDir folder(platform::programFile(ToolsFolderName));
    QStringList files;
    // QDir matches name filters without regard to case by default, so "DISK.TPX" is found too.
    for (const QString &name :
         folder.entryList({QStringLiteral("*") + LibrarySuffix}, QDir::Files, QDir::Name))
        files.append(folder.filePath(name));
    return files;
}

} // namespace

QString FindFileNoCase(const QString &Folder, const QString &Name)
{
    // An empty path would make QDir use the current directory; the root is searched instead.
    const QDir dir(Folder.isEmpty() ? QStringLiteral("/") : Folder);
    const QString exact = dir.filePath(Name);
    // The exact name is tried first, which avoids listing the folder and settles which file wins
    // when several differ only in case. Without an exact match, the first in name order is taken.
    if (QFileInfo(exact).isFile())
        return QDir::cleanPath(exact);
    // Compared by hand: a name is no pattern, whatever characters it holds.
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (file.compare(Name, Qt::CaseInsensitive) == 0)
            return QDir::cleanPath(dir.filePath(file));
    return {};
}

QStringList ToolDescriptorFiles()
{
    const QDir folder(platform::programFolder());
    QStringList files;
    // Hidden and system files count too, so even a hidden descriptor keeps FindTools from turning
    // to the registry and the plug-in folder.
    for (const QString &name : folder.entryList(
             {QStringLiteral("*.tpd")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        files.append(folder.filePath(name));
    return files;
}

std::optional<TToolEntry> ReadToolDescriptor(QIODevice &File, const QString &DescriptorPath)
{
    const std::optional<QString> caption = ReadLine(File);
    if (!caption)
        return std::nullopt;
    TToolEntry entry;
    entry.Caption = *caption;
    entry.IconPath = IconBeside(DescriptorPath);
    const std::optional<QString> classId = ReadLine(File);
    // A failed read here leaves SubItems empty, and one at the library line leaves only the class
    // id. Either way Openable is false, while the caption and icon can still be listed.
    if (!classId)
        return entry;
    entry.SubItems.append(*classId);
    const std::optional<QString> library = ReadLine(File);
    if (!library)
        return entry;
    // With the program in "/opt/app", a line "bin\disks.tpx" becomes "bin/disks.tpx", counts as
    // relative and ends as "/opt/app/bin/disks.tpx".
    const QString path = LocalPath(*library);
    if (path.isEmpty())
        entry.SubItems.append(platform::programFolder());
    else if (QFileInfo(path).isRelative())
        entry.SubItems.append(QDir::cleanPath(platform::programFolder() + QLatin1Char('/') + path));
    else
        entry.SubItems.append(QDir::cleanPath(path));
    return entry;
}

std::optional<TToolEntry> ReadToolDescriptor(const QString &DescriptorPath)
{
    QFile file(DescriptorPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadToolDescriptor(file, DescriptorPath);
}

std::vector<TToolEntry> RegisteredTools()
{
    std::vector<TToolEntry> tools;
    const platform::RegKey key(platform::Hive::LocalMachine, ToolsRegistryKey);
    if (!key.exists())
        return tools;
    for (const QString &name : key.subKeyNames())
        if (std::optional<TToolEntry> tool = RegisteredTool(key, name))
            tools.push_back(std::move(*tool));
    return tools;
}

std::vector<TToolEntry> PluginFolderTools()
{
    std::vector<TToolEntry> tools;
    for (const QString &library : PluginFolderLibraries()) {
        const TPluginMetaData meta = ReadPluginMetaData(library);
        TToolEntry entry;
        entry.Caption =
            meta.Caption.isEmpty() ? QFileInfo(library).completeBaseName() : meta.Caption;
        // A missing class id goes in as an empty text rather than being left out, so that the
        // library keeps index 1, where LibraryPath reads it.
        entry.SubItems = {meta.ClassId, library};
        entry.IconPath = IconBeside(library);
        tools.push_back(std::move(entry));
    }
    return tools;
}

std::vector<TToolEntry> FindTools()
{
    std::vector<TToolEntry> tools;
    const QStringList descriptors = ToolDescriptorFiles();
    if (!descriptors.isEmpty()) {
        // The presence of descriptors decides the source, not their content: if none of them can
        // be read, the list is empty and the other sources are not tried.
        for (const QString &descriptor : descriptors)
            if (std::optional<TToolEntry> tool = ReadToolDescriptor(descriptor))
                tools.push_back(std::move(*tool));
        return tools;
    }
    tools = RegisteredTools();
    if (!tools.empty())
        return tools;
    return PluginFolderTools();
}

bool ToolPagesAvailable()
{
    // The checks stop at the first source with something. A descriptor counts without being read,
    // and plug-in libraries are only listed, not examined for metadata.
    return !ToolDescriptorFiles().isEmpty() || !RegisteredTools().empty() ||
           !PluginFolderLibraries().isEmpty();
}

TPluginMetaData ReadPluginMetaData(const QString &LibraryPath)
{
    TPluginMetaData meta;
    if (!QFileInfo(LibraryPath).isFile())
        return meta;
    // The loader reads the metadata from the file; the library is not loaded for it.
    const QJsonObject data = QPluginLoader(LibraryPath).metaData();
    if (data.isEmpty())
        return meta;
    meta.IsPlugin = true;
    meta.Iid = data.value(QLatin1String("IID")).toString();
    // Qt puts the interface id at the top level and nests the plug-in's own JSON under "MetaData".
    // A key that is missing, or holds no text, reads as an empty string.
    const QJsonObject own = data.value(QLatin1String("MetaData")).toObject();
    meta.Caption = own.value(QLatin1String(toolpage::MetaCaption)).toString();
    meta.ClassId = own.value(QLatin1String(toolpage::MetaClassId)).toString();
    return meta;
}

std::optional<std::uint32_t> ToolInterfaceVersionOfIid(const QString &Iid)
{
    const QString ours = QLatin1String(NW_TOOLPAGE_FACTORY_IID);
    // The family is everything up to and including the last slash, so for an id ending in
    // "ToolPageFactory/2" the rest is "2". An id of the same family ending in "/x", or in the
    // slash itself, does not parse as a number and gives nothing.
    const QString family = ours.left(ours.lastIndexOf(QLatin1Char('/')) + 1);
    if (!Iid.startsWith(family))
        return std::nullopt;
    bool ok = false;
    const uint version = Iid.mid(family.size()).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::uint32_t(version);
}

} // namespace console
