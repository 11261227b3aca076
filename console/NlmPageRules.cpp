/*
 * Turns the server's replies and the bytes of module files into the figures and texts the NLM page
 * shows; the requests and file reads come in as functions. ReadResourceTags asks for page after
 * page, has ParseResourceTagEntries take each apart and sums the memory tags. FindModuleFileSizes
 * walks a folder list and hands the first readable file to ModuleFileSizes. MemorySlices formats
 * figures the caller has put together. Nothing is kept between calls.
 */
#include "console/NlmPageRules.h"

#include "nw/uDir.h"
#include "nwclient/Bytes.h"

#include <cmath>

namespace console {

QString NlmLoadingHeader()
{
    return NlmHeaderIndent + QStringLiteral("Loading...");
}

QString NlmCountHeader(int Count)
{
    if (Count == 0)
        return NlmHeaderIndent + QStringLiteral("Loaded Modules - Information not available");
    return NlmHeaderIndent + QString::number(Count) + QStringLiteral(" Loaded NLM modules");
}

QList<TResourceTag> ParseResourceTagEntries(const QByteArray &Entries, std::uint32_t TagsInPage,
                                            bool &Whole)
{
    // An entry is 12 fixed bytes plus the text and its zero: with the description "Memory" it
    // takes 19 bytes, and the next entry starts right behind.
    QList<TResourceTag> tags;
    nwc::ByteReader reader(Entries);
    for (std::uint32_t i = 0; i < TagsInPage; ++i) {
        reader.skip(8); // tag number, signature
        const std::uint32_t count = reader.u32();
        const QByteArray description = reader.zeroTerminated();
        // One check after the reads covers the whole entry, and it comes before the append so that
        // a half-read count or description never reaches the list.
        if (!reader.ok()) {
            // The entry runs past the reply: what it would hold is not there.
            Whole = false;
            return tags;
        }
        tags.append({nw::OemToAnsiStr(description), count});
    }
    Whole = true;
    return tags;
}

TModuleTags ReadResourceTags(const TResourceTagReader &Read)
{
    TModuleTags result;
    std::uint32_t start = 0;
    for (;;) {
        nwc::ResourceTagPage page;
        if (Read(start, page) != 0) {
            result.Complete = false;
            break;
        }
        bool whole = true;
        const QList<TResourceTag> tags =
            ParseResourceTagEntries(page.entries, page.tagsInPage, whole);
        // The tags of a page cut short are added before the loop ends, so Tags and MemoryBytes
        // agree in an incomplete result too.
        for (const TResourceTag &tag : tags) {
            result.Tags.append(tag);
            if (tag.Description.contains(MemoryTagMark))
                result.MemoryBytes += tag.Count;
        }
        if (!whole) {
            result.Complete = false;
            break;
        }
        // Bounds the loop when the server reports a huge total: 100000 is taken as 65536, and
        // reaching that ends the reading with Complete false.
        const std::uint32_t total = std::min(page.totalTags, MaxResourceTags);
        // A page without entries would ask for the same page again for ever.
        if (tags.isEmpty()) {
            // An empty first page with a total of 0 is a complete, empty list; an empty page at
            // start 40 of 100 is an incomplete one.
            result.Complete = start >= total;
            break;
        }
        // Advances by the tags parsed: after pages of 40 and 35 tags the next request starts at
        // 75.
        start += std::uint32_t(tags.size());
        if (start >= total) {
            result.Complete = page.totalTags <= MaxResourceTags;
            break;
        }
    }
    return result;
}

std::optional<TModuleFileSizes> ModuleFileSizes(const QByteArray &Header)
{
    nwc::ByteReader reader(Header);
    reader.skip(ModuleCodeSizeOffset);
    TModuleFileSizes sizes;
    sizes.Code = reader.u32();
    // The reader stands at byte 50 after the code size, so 54 - 46 - 4 = 4 bytes are skipped to
    // reach 54. A header therefore needs at least 58 bytes.
    reader.skip(ModuleDataSizeOffset - ModuleCodeSizeOffset - 4);
    sizes.Data = reader.u32();
    if (!reader.ok())
        return std::nullopt;
    return sizes;
}

QStringList ModuleSearchFolders(const QString &SearchPathString)
{
    QStringList folders;
    for (const QString &part : SearchPathString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString folder = part.trimmed();
        // SkipEmptyParts drops only parts of no length; a part of blanks becomes empty by the
        // trimming and is dropped here.
        if (!folder.isEmpty())
            folders << folder;
    }
    return folders;
}

QStringList DefaultModuleFolders(const QString &Server)
{
    const QString root = QStringLiteral("\\\\") + Server + QStringLiteral("\\SYS\\");
    // The order counts once the list goes to FindModuleFileSizes: a readable file in SYSTEM hides
    // one of the same name in the folders after it.
    return {root + QStringLiteral("SYSTEM"), root + QStringLiteral("JAVA\\BIN"),
            root + QStringLiteral("JAVA\\NWGFX"), root + QStringLiteral("SYSTEM\\NMX")};
}

std::optional<TModuleFileSizes>
FindModuleFileSizes(const QStringList &Folders, const QString &FileName, const TWsFileReader &Read)
{
    for (const QString &folder : Folders) {
        QString path = folder;
        if (!path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('\\');
        path += FileName;
        // The first readable file settles the search; when its header is too short, the later
        // folders are not tried.
        if (const std::optional<QByteArray> contents = Read(path))
            return ModuleFileSizes(*contents);
    }
    return std::nullopt;
}

QString MemoryFigureText(std::uint64_t Value, QChar Separator)
{
    const QString digits = QString::number(Value);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in where a multiple of three digits is left: 1234567 gets one at i = 1
        // (6 left) and at i = 4 (3 left), giving "1,234,567" with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += Separator;
        text += digits[i];
    }
    return text;
}

QList<TMemorySlice> MemorySlices(const TModuleMemory &Memory, QChar Separator)
{
    const struct
    {
        TMemorySliceKind Kind;
        std::uint64_t Bytes;
    } parts[] = {{TMemorySliceKind::Code, Memory.Code},
                 {TMemorySliceKind::Data, Memory.Data},
                 {TMemorySliceKind::Dynamic, Memory.Dynamic}};
    const std::uint64_t total = Memory.Total();
    QList<TMemorySlice> slices;
    for (const auto &part : parts) {
        // Code stays even at 0, so the list is never empty: a module with no figures gives one
        // slice, "0 KB" and "0 %".
        if (part.Kind != TMemorySliceKind::Code && part.Bytes == 0)
            continue;
        TMemorySlice slice;
        slice.Kind = part.Kind;
        slice.KBytes = double(part.Bytes) / 1024.0;
        // Only the text is rounded: 1536 bytes show as "2 KB" while KBytes keeps 1.5.
        slice.ValueText = MemoryFigureText(std::uint64_t(std::llround(slice.KBytes)), Separator) +
                          QStringLiteral(" KB");
        // The test for 0 avoids a division by zero. Each share is rounded by itself, so three
        // equal parts show "33 %" each and add up to 99.
        const double percent = total == 0 ? 0.0 : 100.0 * double(part.Bytes) / double(total);
        slice.PercentText = QString::number(std::llround(percent)) + QStringLiteral(" %");
        slices.append(slice);
    }
    return slices;
}

QString UnloadQuestion(const QString &Module)
{
    return QStringLiteral("Do you want to unload module: %1?").arg(Module);
}

QString ReloadQuestion(const QString &Module)
{
    return QStringLiteral("Do you want to reload module: %1?").arg(Module);
}

QString UnableToUnloadText(const QString &Module)
{
    return QStringLiteral("Unable to unload module\r%1").arg(Module);
}

QString UnableToLoadText(const QString &Module)
{
    return QStringLiteral("Unable to load module\r%1").arg(Module);
}

QString ServerUnableToLoadText(const QString &Server, const QString &Line)
{
    // Both values go into one arg call, which fills the places in a single pass, so a "%2" inside
    // Server is not taken for a place.
    return QStringLiteral("%1: Unable to load module\r%2").arg(Server, Line);
}

QString ServerUnableToExecuteText(const QString &Server, const QString &File)
{
    return QStringLiteral("%1: Unable to execute file\r%2").arg(Server, File);
}

QString ModuleBrowseFolder(const QString &Server)
{
    return QStringLiteral("\\\\") + Server + QStringLiteral("\\SYS\\SYSTEM");
}

QString UncServerName(const QString &Folder)
{
    if (!Folder.startsWith(QStringLiteral("\\\\")))
        return {};
    const qsizetype end = Folder.indexOf(QLatin1Char('\\'), 2);
    // In "\\FS1\SYS" the next backslash is at 5, so 3 characters from position 2 give "FS1";
    // without one, -1 takes the rest.
    return Folder.mid(2, end < 0 ? -1 : end - 2);
}

QString VolumeLoadPath(const QString &VolumePath)
{
    // An empty path stays empty, since a backslash added to it would make a path of its own.
    if (VolumePath.isEmpty() || VolumePath.endsWith(QLatin1Char(':')) ||
        VolumePath.endsWith(QLatin1Char('\\')))
        return VolumePath;
    return VolumePath + QLatin1Char('\\');
}

QString ModuleLoadLine(const QString &Path, const QString &Module, const QString &Parameters)
{
    QString line = Path + Module + QLatin1Char(' ') + Parameters;
    // Takes off the joining blank when there are no parameters, and blanks at the end of the
    // parameters; a tab there stays.
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

} // namespace console
