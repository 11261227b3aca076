#include "nw/uFileList.h"

#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <algorithm>
#include <utility>

namespace nw {
namespace {

// --- Sorting --------------------------------------------------------------------------------

// The names are OEM bytes: only ASCII letters have a case that every page agrees on.
int CompareNames(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const auto upper = [](char c) {
        const uchar u = uchar(c);
        return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const int x = upper(a[i]);
        const int y = upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T> int Compare(T a, T b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

int CompareByKey(const TFileObject &a, const TFileObject &b, std::uint8_t Key)
{
    switch (Key) {
    case 2:
        return CompareNames(a.Name, b.Name);
    case 3:
        return Compare(std::int32_t(a.Size), std::int32_t(b.Size));
    case 4:
        return Compare(std::int32_t(a.Modified), std::int32_t(b.Modified));
    case 5:
        return Compare(std::int32_t(a.Created), std::int32_t(b.Created));
    case 8: {
        const int r = QString::compare(a.TypeName, b.TypeName, Qt::CaseInsensitive);
        return r == 0 ? 0 : (r < 0 ? -1 : 1);
    }
    default:
        return 0;
    }
}

bool SortableKey(std::uint8_t Key)
{
    return Key == 2 || Key == 3 || Key == 4 || Key == 5 || Key == 8;
}

// --- The icon table -------------------------------------------------------------------------

bool IsProgramExt(const QString &Ext)
{
    return Ext == QLatin1String(".EXE") || Ext == QLatin1String(".LNK");
}

bool IsOwnIconExt(const QString &Ext)
{
    return IsProgramExt(Ext) || Ext == QLatin1String(".ICO");
}

struct TIconTable
{
    int FolderIcon = 0;
    QString FolderTypeName;
    int DefaultIcon = 0;
    int ExeIcon = 0;
    QMap<QString, int> ExtensionIcons;
};

// The main thread's quick lookups read the table while the icon thread's lookups change it; the
// shell is never asked with the lock held, so that a quick lookup never waits for it.
std::mutex gIconLock;
TIconTable gIcons;  // gIconLock
TShellIcons gShell; // gIconLock

int AskFileIcon(const TShellIcons &Shell, const QString &Path)
{
    return Shell.FileIcon ? Shell.FileIcon(Path) : -1;
}

TIconTable BuildIconTable(const TShellIcons &Shell)
{
    TIconTable table;
    if (Shell.FolderIcon) {
        table.FolderIcon = Shell.FolderIcon(table.FolderTypeName);
        table.FolderTypeName.truncate(80);
    }
    // A file of no registered type: the agent module beside the program, or failing that the
    // batch file every DOS machine had.
    int fallback = 0;
    for (const QString &path : {QStringLiteral("C:\\AUTOEXEC.BAT"),
                                platform::programFile(QStringLiteral("zp5lib.nlm"))}) {
        const int icon = AskFileIcon(Shell, path);
        if (icon >= 0)
            fallback = icon;
    }
    table.DefaultIcon = table.ExeIcon = fallback;

    if (Shell.Extensions) {
        for (const QString &ext : Shell.Extensions()) {
            const QString upper = ext.toUpper();
            if (upper.startsWith('.') && !IsOwnIconExt(upper))
                table.ExtensionIcons.insert(upper, -1);
        }
    }
    // Icons beside the program stand for the extension they are named after (NLM.ICO for
    // .NLM) where the workstation knows no type of its own; EXE.ICO is the programs' icon.
    const QDir folder(platform::programFolder());
    for (const QString &file : folder.entryList({QStringLiteral("*.ICO")}, QDir::Files)) {
        const int icon = AskFileIcon(Shell, folder.filePath(file));
        const QString ext = '.' + file.left(file.size() - 4).toUpper();
        if (ext == QLatin1String(".EXE"))
            table.ExeIcon = icon;
        if (!IsOwnIconExt(ext) && !table.ExtensionIcons.contains(ext))
            table.ExtensionIcons.insert(ext, icon);
    }
    return table;
}

// The entries of a directory share a few extensions: one text per extension serves them all,
// rather than a copy in each entry.
QString TypeNameOf(const QByteArray &Ext)
{
    if (Ext.isEmpty())
        return {};
    constexpr qsizetype MaxKnown = 256;
    thread_local QHash<QByteArray, QString> known;
    thread_local int knownPage = 0;
    if (knownPage != platform::oemCodePage()) {
        known.clear();
        knownPage = platform::oemCodePage();
    }
    const auto found = known.constFind(Ext);
    if (found != known.cend())
        return *found;
    if (known.size() >= MaxKnown)
        known.clear();
    const QString type = OemToAnsiStr(Ext);
    known.insert(Ext, type);
    return type;
}

} // namespace

// --- TFileCache -----------------------------------------------------------------------------

TFileCache::~TFileCache()
{
    qDeleteAll(FItems);
}

void TFileCache::Clear()
{
    TFileCacheLock lock(*this);
    qDeleteAll(FItems);
    FItems.clear();
    ++FGeneration;
}

void TFileCache::DeleteEntry(int Index)
{
    TFileCacheLock lock(*this);
    delete FItems.takeAt(Index);
    ++FGeneration;
}

void TFileCache::SortBy(std::uint8_t Key, bool Ascending)
{
    if (!SortableKey(Key))
        return;
    TFileCacheLock lock(*this);
    ++FGeneration;
    const bool nameTie = Key == 3 || Key == 4 || Key == 8;
    std::stable_sort(FItems.begin(), FItems.end(), [&](const TFileObject *a, const TFileObject *b) {
        int r = a->IsDirectory != b->IsDirectory ? (a->IsDirectory ? -1 : 1)
                                                 : CompareByKey(*a, *b, Key);
        if (!Ascending)
            r = -r;
        if (r == 0 && nameTie)
            r = CompareNames(a->Name, b->Name);
        return r < 0;
    });
}

// --- Conversions ----------------------------------------------------------------------------

void EntryInfoToFileObject(TFileObject &Obj, const nwc::EntryInfo &Info)
{
    const auto dateTime = [](std::uint16_t date, std::uint16_t time) {
        return PackDosDateTime(date, time == NoTimeWord ? 0 : time);
    };
    Obj.Attributes = Info.attributes;
    Obj.Name = Info.name.left(255);
    // A name read into a larger buffer would keep all of it alive for as long as the entry.
    if (Obj.Name.capacity() > Obj.Name.size())
        Obj.Name.squeeze();
    Obj.Size = Info.dataStreamSize;
    Obj.Created = dateTime(Info.creationDate, Info.creationTime);
    Obj.Modified = dateTime(Info.modifyDate, Info.modifyTime);
    Obj.Archived = dateTime(Info.archiveDate, Info.archiveTime);
    Obj.LastAccess = PackDosDateTime(Info.lastAccessDate, 0);
    if (Obj.IsDirectory) {
        std::lock_guard lock(gIconLock);
        Obj.ImageIndex = gIcons.FolderIcon;
        Obj.TypeName = gIcons.FolderTypeName;
    } else {
        Obj.ImageIndex = -1;
        Obj.TypeName = TypeNameOf(ExtractExtNoDot(Obj.Name));
    }
}

void FileObjectToEntryInfo(const TFileObject &Obj, nwc::EntryInfo &Info)
{
    Info = nwc::EntryInfo{};
    Info.attributes = Obj.Attributes;
    Info.name = Obj.Name;
    Info.dataStreamSize = Obj.Size;
    UnpackDosDateTime(Obj.Created, Info.creationDate, Info.creationTime);
    UnpackDosDateTime(Obj.Modified, Info.modifyDate, Info.modifyTime);
    UnpackDosDateTime(Obj.Archived, Info.archiveDate, Info.archiveTime);
    Info.lastAccessDate = std::uint16_t(Obj.LastAccess >> 16);
}

QByteArray ExtractExtNoDot(const QByteArray &FileName)
{
    const qsizetype dot = FileName.lastIndexOf('.');
    return dot < 0 ? QByteArray() : FileName.mid(dot + 1);
}

QString ExtractExtNoDot(const QString &FileName)
{
    const qsizetype dot = FileName.lastIndexOf('.');
    return dot < 0 ? QString() : FileName.mid(dot + 1);
}

// --- Icons ----------------------------------------------------------------------------------

TShellIcons SetShellIconLookup(TShellIcons Shell)
{
    TIconTable table = BuildIconTable(Shell);
    std::lock_guard lock(gIconLock);
    std::swap(gShell, Shell);
    gIcons = std::move(table);
    return Shell;
}

int FolderIcon()
{
    std::lock_guard lock(gIconLock);
    return gIcons.FolderIcon;
}

QString FolderTypeName()
{
    std::lock_guard lock(gIconLock);
    return gIcons.FolderTypeName;
}

int DefaultIcon()
{
    std::lock_guard lock(gIconLock);
    return gIcons.DefaultIcon;
}

int ExeIcon()
{
    std::lock_guard lock(gIconLock);
    return gIcons.ExeIcon;
}

QMap<QString, int> ExtensionIcons()
{
    std::lock_guard lock(gIconLock);
    return gIcons.ExtensionIcons;
}

int GetIconIndex(const QString &Path, const QString &TypeName, bool Quick)
{
    const QString ext = '.' + TypeName.toUpper();
    std::unique_lock lock(gIconLock);
    const int defaultIcon = gIcons.DefaultIcon;
    const auto result = [defaultIcon](int icon) { return icon <= 0 ? defaultIcon : icon; };

    if (IsProgramExt(ext) && (Quick || !ShowExeFileIcons()))
        return result(gIcons.ExeIcon);
    const auto found = gIcons.ExtensionIcons.constFind(ext);
    if (found == gIcons.ExtensionIcons.cend()) {
        if (Quick || !IsOwnIconExt(ext))
            return defaultIcon;
        const TShellIcons shell = gShell;
        lock.unlock();
        return result(AskFileIcon(shell, Path));
    }
    if (*found != -1 || Quick)
        return result(*found);

    const TShellIcons shell = gShell;
    lock.unlock();
    const int icon = AskFileIcon(shell, Path);
    lock.lock();
    // An extension whose icon is the default one is not worth asking the shell about again.
    if (icon == gIcons.DefaultIcon || icon == -1)
        gIcons.ExtensionIcons.remove(ext);
    else
        gIcons.ExtensionIcons.insert(ext, icon);
    return result(icon);
}

} // namespace nw
