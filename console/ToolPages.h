#pragma once
// Where the console finds its tool pages, without a display: descriptor files ("*.tpd") in the
// program's folder; when there are none, the tools registered under HKEY_LOCAL_MACHINE
// "Software\Orvek\Nodewarden\Tools"; when none qualifies there, the plug-in libraries ("*.tpx")
// in the folder "tools" beside the program, described by their metadata, read without loading
// them. File names compare without regard to case. Any thread may call these.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QIODevice;

namespace console {

// One tool of the tools page's list.
struct TToolEntry
{
    QString Caption;
    // The class id as text, then the full path of the library; fewer when its descriptor could
    // not be read to the end.
    QStringList SubItems;
    // The tool's icon file; empty when there is none.
    QString IconPath;

    QString ClassIdText() const { return SubItems.value(0); }
    QString LibraryPath() const { return SubItems.value(1); }
    // A tool that can be opened names both its class id and its library.
    bool Openable() const { return SubItems.size() >= 2; }

    friend bool operator==(const TToolEntry &, const TToolEntry &) = default;
};

// The key of the registered tools under HKEY_LOCAL_MACHINE.
inline const QString ToolsRegistryKey = QStringLiteral("Software\\Orvek\\Nodewarden\\Tools");
// The plug-in folder's name beside the program.
inline const QString ToolsFolderName = QStringLiteral("tools");

// Whether the tools page has anything to list: a descriptor, a registered tool whose library
// exists, or a library in the plug-in folder.
bool ToolPagesAvailable();

// The descriptor files of the program's folder, by name.
QStringList ToolDescriptorFiles();
// A descriptor's tool: line 1 the caption, line 2 the class id, line 3 the library (relative to
// the program's folder unless absolute; empty: the program's folder itself). Lines missing at the
// end read as empty. A read that fails ends the reading: what was read so far stays (the sub-items
// that are missing are missing); nothing when not even the caption could be read. Its icon is the
// descriptor's name with ".ICO", when that file exists.
std::optional<TToolEntry> ReadToolDescriptor(QIODevice &File, const QString &DescriptorPath);
std::optional<TToolEntry> ReadToolDescriptor(const QString &DescriptorPath);
// The registered tools that qualify (their "<Path><name>.tpx" exists), in the registry's order;
// a subkey that cannot be read is skipped.
std::vector<TToolEntry> RegisteredTools();
// The libraries of the plug-in folder, by file name: caption and class id from their metadata
// (the file's base name and no class id when it has none), the icon "<name>.ICO" beside them.
std::vector<TToolEntry> PluginFolderTools();
// The tools the page lists: the descriptors' when there are descriptors, else the registry's when
// one qualifies, else the plug-in folder's.
std::vector<TToolEntry> FindTools();

// What a plug-in library says of itself before it is loaded.
struct TPluginMetaData
{
    // False for a file without a Qt plug-in's metadata.
    bool IsPlugin = false;
    QString Iid;
    QString Caption;
    QString ClassId;
};
TPluginMetaData ReadPluginMetaData(const QString &LibraryPath);

// The tool-page interface version an interface id names ("org.orvek.nodewarden.ToolPageFactory/2"
// names 2); nothing for the id of another interface.
std::optional<std::uint32_t> ToolInterfaceVersionOfIid(const QString &Iid);

// The file of Folder named Name in any case; empty when there is none.
QString FindFileNoCase(const QString &Folder, const QString &Name);

} // namespace console
