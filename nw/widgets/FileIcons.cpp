/*
 * Gives each kind of file a number and builds the icon behind it only when asked. FileIcon and
 * FolderIcon describe where an icon comes from, and IndexOf turns the description's key into a
 * number. Icon later loads and keeps the picture. The sources and icons grow in step under FLock
 * and are not removed, so a number stays valid.
 */
#include "nw/widgets/FileIcons.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtWidgets/QFileIconProvider>

namespace nw {
namespace {

// Only the name counts: the paths asked about are mostly server paths that are no local file.
QString FileNamePart(const QString &Path)
{
    // A missing separator gives -1, so a bare name is returned whole; a path ending in a separator
    // gives an empty name.
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf('/'));
    return Path.mid(cut + 1);
}

} // namespace

TFileIconStore &TFileIconStore::Instance()
{
    static TFileIconStore store;
    return store;
}

TFileIconStore::TFileIconStore()
{
    // Registered before anything else, so it takes index 0.
    IndexOf(QStringLiteral("unknown"),
            {{QStringLiteral("application-octet-stream"), QStringLiteral("unknown"),
              QStringLiteral("text-x-generic")},
             {},
             false});
}

// A known key returns its old index and Source is ignored, so a key must fully identify its
// source.
int TFileIconStore::IndexOf(const QString &Key, const TSource &Source)
{
    std::lock_guard lock(FLock);
    const auto found = FByKey.constFind(Key);
    if (found != FByKey.cend())
        return *found;
    const int index = int(FSources.size());
    FSources.push_back(Source);
    FIcons.emplace_back();
    FByKey.insert(Key, index);
    return index;
}

int TFileIconStore::FileIcon(const QString &Path)
{
    const QString name = FileNamePart(Path);
    if (name.isEmpty())
        return -1;
    const QFileInfo local(Path);
    // An icon file on the local disk shows its own picture, so it is keyed by its path. A relative
    // path would be looked up in the working directory, hence the absolute test.
    if (name.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive) && local.isAbsolute() &&
        local.isFile())
        return IndexOf("file:" + local.absoluteFilePath(), {{}, local.absoluteFilePath(), false});
    static const QMimeDatabase mimes;
    // Matching by extension never opens the file.
    const QMimeType type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return UnknownFileIcon;
    // Keyed by type, so .jpg and .jpeg share one index.
    return IndexOf(
        "mime:" + type.name(),
        {{type.iconName(), type.genericIconName(), QStringLiteral("unknown")}, {}, false});
}

int TFileIconStore::FolderIcon(QString &TypeName)
{
    static const QMimeDatabase mimes;
    const QMimeType folder = mimes.mimeTypeForName(QStringLiteral("inode/directory"));
    TypeName = folder.isValid() && !folder.comment().isEmpty() ? folder.comment()
                                                               : QStringLiteral("Folder");
    return IndexOf(QStringLiteral("folder"),
                   {{QStringLiteral("folder"), QStringLiteral("inode-directory")}, {}, true});
}

QStringList TFileIconStore::Extensions()
{
    QStringList extensions;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        // Suffixes differing only in case become equal here, and the duplicates are removed below.
        for (const QString &suffix : type.suffixes())
            extensions.append('.' + suffix.toUpper());
    }
    extensions.removeDuplicates();
    return extensions;
}

int TFileIconStore::Count()
{
    std::lock_guard lock(FLock);
    return int(FSources.size());
}

QIcon TFileIconStore::Icon(int Index)
{
    TSource source;
    {
        std::lock_guard lock(FLock);
        if (Index < 0 || std::size_t(Index) >= FSources.size())
            return {};
        if (!FIcons[std::size_t(Index)].isNull())
            return FIcons[std::size_t(Index)];
        // The source is copied so that the lock is not held while the icon loads. Two threads may
        // then build the same icon, and the later one is kept.
        source = FSources[std::size_t(Index)];
    }
    QIcon icon;
    if (!source.File.isEmpty())
        icon = QIcon(source.File);
    // The first theme name that yields an icon wins; Qt's standard file or folder icon is the last
    // resort.
    for (const QString &name : std::as_const(source.ThemeNames)) {
        if (icon.isNull() && !name.isEmpty())
            icon = QIcon::fromTheme(name);
    }
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(source.Folder ? QAbstractFileIconProvider::Folder
                                                      : QAbstractFileIconProvider::File);
    }
    std::lock_guard lock(FLock);
    FIcons[std::size_t(Index)] = icon;
    return icon;
}

// The functions hold this store's address, so it must outlive whoever keeps them.
TShellIcons TFileIconStore::Lookup()
{
    return {[this](const QString &path) { return FileIcon(path); },
            [this](QString &typeName) { return FolderIcon(typeName); },
            [this] { return Extensions(); }};
}

TShellIcons InstallFileIcons()
{
    return SetShellIconLookup(TFileIconStore::Instance().Lookup());
}

} // namespace nw
