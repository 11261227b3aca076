#include "nw/uFileList.h"

#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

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

// An entry as the sort sees it, kept side by side with the others so that comparing two of
// them reads neither entry nor name: the directory flag and the key's value in one word, in
// the order the key sorts, and the name's first 16 bytes, upper-cased, as two big-endian
// words. Names that agree in those bytes are compared in full, from the record's own copy of a
// longer name, so that the sort never reads an entry.
struct TSortRecord
{
    std::uint64_t Primary = 0;
    std::uint64_t Name0 = 0, Name1 = 0;
    std::uint32_t NameSize = 0;
    std::int32_t OldRow = 0;
    TFileObject *Obj = nullptr;
    QByteArray FullName; // only for names longer than the prefix
};

constexpr qsizetype NamePrefixSize = 16;

// Entries read under the cache's lock at a time: the main thread waits no longer than this
// takes for a row it draws.
constexpr int SortSlice = 4096;

std::uint64_t UpperWord(const QByteArray &Name, qsizetype From)
{
    std::uint64_t word = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const qsizetype at = From + i;
        uchar c = at < Name.size() ? uchar(Name[at]) : 0;
        if (c >= 'a' && c <= 'z')
            c = uchar(c - ('a' - 'A'));
        word = (word << 8) | c;
    }
    return word;
}

// A signed 32-bit value in the order of unsigned words.
std::uint64_t SignedOrder(std::int32_t Value)
{
    return std::uint32_t(Value) ^ 0x80000000u;
}

int CompareRecordNames(const TSortRecord &a, const TSortRecord &b)
{
    if (a.Name0 != b.Name0)
        return a.Name0 < b.Name0 ? -1 : 1;
    if (a.Name1 != b.Name1)
        return a.Name1 < b.Name1 ? -1 : 1;
    if (a.NameSize <= NamePrefixSize && b.NameSize <= NamePrefixSize)
        return Compare(a.NameSize, b.NameSize);
    // Equal prefixes of 16 bytes: a name of no more than 16 bytes is its prefix.
    if (a.NameSize <= NamePrefixSize || b.NameSize <= NamePrefixSize)
        return a.NameSize <= NamePrefixSize ? -1 : 1;
    return CompareNames(a.FullName, b.FullName);
}

// Each type name's place among them all, case aside, the same for names that differ in case
// alone: the key of a sort by type.
std::vector<std::uint32_t> TypeRanks(const QStringList &Names)
{
    std::vector<int> order(std::size_t(Names.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return QString::compare(Names[a], Names[b], Qt::CaseInsensitive) < 0;
    });
    std::vector<std::uint32_t> ranks(order.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 &&
            QString::compare(Names[order[i - 1]], Names[order[i]], Qt::CaseInsensitive) != 0)
            ++rank;
        ranks[std::size_t(order[i])] = rank;
    }
    return ranks;
}

// --- Names without regard to case -------------------------------------------------------------

bool SameAsciiText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

// How Name matches Candidate: 2 exactly, 1 without regard to case, 0 not at all. One byte per
// character either way: names of other lengths never match.
int NameMatch(const QByteArray &Name, const QByteArray &Candidate)
{
    if (Name.size() != Candidate.size())
        return 0;
    if (std::memcmp(Name.constData(), Candidate.constData(), std::size_t(Name.size())) == 0)
        return 2;
    if (SameAsciiText(Name, Candidate))
        return 1;
    // Letters above 127 have their case in the code page alone.
    if (!IsAsciiName(Name) || !IsAsciiName(Candidate))
        return OemToAnsiStr(Name).compare(OemToAnsiStr(Candidate), Qt::CaseInsensitive) == 0 ? 1
                                                                                             : 0;
    return 0;
}

// A slot of the name index that held an entry since freed.
TFileObject *const Tombstone = reinterpret_cast<TFileObject *>(std::uintptr_t(1));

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

bool IsAsciiName(const QByteArray &Text)
{
    return std::all_of(Text.cbegin(), Text.cend(), [](char c) { return uchar(c) <= 127; });
}

uchar AsciiUpper(char c)
{
    const uchar u = uchar(c);
    return u >= 'a' && u <= 'z' ? uchar(u - ('a' - 'A')) : u;
}

// --- TFileCache -----------------------------------------------------------------------------

TFileCache::~TFileCache()
{
    qDeleteAll(FItems);
}

namespace {

double CountedSize(const TFileObject &Obj)
{
    return Obj.IsDirectory ? 0 : double(Obj.Size);
}

} // namespace

void TFileCache::Add(TFileObject *Obj)
{
    Obj->RowHints[FHintSlot] = int(FItems.size());
    FSizeTotal += CountedSize(*Obj);
    FItems.append(Obj);
    IndexInsert(Obj);
    ++FChanges;
}

void TFileCache::AddNoticed(TFileObject *Obj)
{
    Add(Obj);
    FNoticed = true;
}

bool TFileCache::AddListed(TFileObject *Obj)
{
    if (FNoticed && IndexOfName(Obj->Name) >= 0) {
        delete Obj;
        return false;
    }
    Add(Obj);
    return true;
}

void TFileCache::Clear()
{
    qDeleteAll(TakeAll());
}

QList<TFileObject *> TFileCache::TakeAll()
{
    TFileCacheLock lock(*this);
    QList<TFileObject *> items;
    items.swap(FItems);
    FSlots.clear();
    FSlotKeys.clear();
    FSlotsUsed = 0;
    FRowsFreed = 0;
    FWithdrawn = 0;
    FSpareNumbered = 0;
    FSizeTotal = 0;
    FNoticed = false;
    ++FGeneration;
    ++FChanges;
    return items;
}

void TFileCache::Withdraw(int Index)
{
    TFileCacheLock lock(*this);
    TFileObject *obj = FItems.at(Index);
    if (obj->Withdrawn)
        return;
    IndexRemove(obj);
    obj->Withdrawn = true;
    FSizeTotal -= CountedSize(*obj);
    ++FWithdrawn;
    ++FChanges;
}

void TFileCache::Purge()
{
    TFileCacheLock lock(*this);
    if (FWithdrawn == 0)
        return;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        TFileObject *obj = FItems[i];
        if (obj->Withdrawn)
            delete obj;
        else
            FItems[kept++] = obj;
    }
    FItems.resize(kept);
    FWithdrawn = 0;
    Renumber();
    ++FGeneration;
    ++FChanges;
}

void TFileCache::DeleteEntry(int Index)
{
    TFileCacheLock lock(*this);
    TFileObject *obj = FItems.takeAt(Index);
    if (obj->Withdrawn) {
        --FWithdrawn;
    } else {
        IndexRemove(obj);
        FSizeTotal -= CountedSize(*obj);
    }
    delete obj;
    ++FGeneration;
    ++FChanges;
    // The rows after it moved up by one; counted again once a lookup would walk too far.
    constexpr int RenumberAfter = 1024;
    if (Index < FItems.size() && ++FRowsFreed > RenumberAfter)
        Renumber();
}

void TFileCache::SortBy(std::uint8_t Key, bool Ascending)
{
    if (!SortableKey(Key))
        return;
    TFileCacheLock lock(*this);
    Reorder(SortedOrder(*this, Key, Ascending));
}

bool TFileCache::Reorder(const TSortedOrder &Order)
{
    TFileCacheLock lock(*this);
    if (!Order.Whole || Order.Changes != FChanges ||
        Order.Items.size() != std::size_t(FItems.size()))
        return false;
    std::copy(Order.Items.begin(), Order.Items.end(), FItems.begin());
    if (Order.Numbered != 0 && Order.Numbered == FSpareNumbered) {
        // Numbered ahead, off this thread: the other slot counts from now on.
        FHintSlot ^= 1;
        FSpareNumbered = 0;
        FRowsFreed = 0;
    } else {
        Renumber();
    }
    ++FGeneration;
    ++FChanges;
    return true;
}

void TFileCache::YieldToWaiters()
{
    if (FWaiting.load(std::memory_order_relaxed) == 0 ||
        FOwner.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(2);
    while (FWaiting.load(std::memory_order_relaxed) > 0 && Clock::now() < until)
        std::this_thread::yield();
    // The waiter draws a row at a time, taking the lock for each: a moment for the rest.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void TFileCache::Renumber()
{
    for (qsizetype i = 0; i < FItems.size(); ++i)
        FItems[i]->RowHints[FHintSlot] = std::int32_t(i);
    FRowsFreed = 0;
}

void TFileCache::NumberAhead(TSortedOrder &Order, const std::atomic<bool> *Cancel)
{
    if (!Order.Whole)
        return;
    std::uint64_t numbering = 0;
    int spare = 0;
    for (std::size_t from = 0; from < Order.Items.size(); from += SortSlice) {
        if (Cancel && Cancel->load())
            return;
        YieldToWaiters();
        TFileCacheLock lock(*this);
        if (FChanges != Order.Changes)
            return;
        if (from == 0) {
            // From here on the spare slot is this numbering's, whatever an earlier one left.
            numbering = ++FLastNumbering;
            FSpareNumbered = numbering;
            spare = FHintSlot ^ 1;
        } else if (FSpareNumbered != numbering) {
            return;
        }
        const std::size_t to = std::min(Order.Items.size(), from + SortSlice);
        for (std::size_t i = from; i < to; ++i)
            Order.Items[i]->RowHints[spare] = std::int32_t(i);
    }
    Order.Numbered = numbering;
}

int TFileCache::IndexOf(const TFileObject *Obj) const
{
    const int count = int(FItems.size());
    if (!Obj || count == 0)
        return -1;
    const int own = Obj->RowHints[FHintSlot];
    const int hint = std::min(own, count - 1);
    for (int row = hint; row >= 0 && row >= own - FRowsFreed; --row) {
        if (FItems[row] == Obj)
            return row;
    }
    // Not where its hint says: an entry the cache does not hold, or one whose hint is stale.
    return int(FItems.indexOf(const_cast<TFileObject *>(Obj)));
}

std::uint32_t TFileCache::NameKey(const QByteArray &Name)
{
    // Letters in one case; every byte above 127 alike, since only the code page knows which of
    // them are one letter in two cases.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : Name) {
        const uchar u = uchar(c) > 127 ? uchar(0x80) : AsciiUpper(c);
        h = (h ^ u) * 0x100000001b3ull;
    }
    return std::uint32_t(h ^ (h >> 32));
}

void TFileCache::IndexGrow()
{
    std::size_t size = 64;
    while (size < std::size_t(FItems.size()) * 4)
        size *= 2;
    std::vector<TFileObject *> slots(size, nullptr);
    std::vector<std::uint32_t> keys(size, 0);
    std::size_t used = 0;
    // From the slots as they stand, by their keys: the lock is held, and reading every
    // entry's name again would hold it for as long as a walk of a large list takes.
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
        if (!FSlots[i] || FSlots[i] == Tombstone)
            continue;
        std::size_t at = FSlotKeys[i] & (size - 1);
        while (slots[at])
            at = (at + 1) & (size - 1);
        slots[at] = FSlots[i];
        keys[at] = FSlotKeys[i];
        ++used;
    }
    FSlots.swap(slots);
    FSlotKeys.swap(keys);
    FSlotsUsed = used;
}

void TFileCache::IndexInsert(TFileObject *Obj)
{
    // Half full at most, tombstones counted, so that a probe stays short.
    if ((FSlotsUsed + 1) * 2 > FSlots.size())
        IndexGrow();
    const std::uint32_t key = NameKey(Obj->Name);
    const std::size_t mask = FSlots.size() - 1;
    std::size_t at = key & mask;
    while (FSlots[at] && FSlots[at] != Tombstone)
        at = (at + 1) & mask;
    if (!FSlots[at])
        ++FSlotsUsed;
    FSlots[at] = Obj;
    FSlotKeys[at] = key;
}

void TFileCache::IndexRemove(const TFileObject *Obj)
{
    if (FSlots.empty())
        return;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = NameKey(Obj->Name) & mask; FSlots[at]; at = (at + 1) & mask) {
        if (FSlots[at] == Obj) {
            FSlots[at] = Tombstone;
            return;
        }
    }
    // Filed under a name it no longer has: the index must not keep an entry about to be freed.
    for (TFileObject *&slot : FSlots) {
        if (slot == Obj)
            slot = Tombstone;
    }
}

int TFileCache::IndexOfName(const QByteArray &Name) const
{
    if (FSlots.empty())
        return -1;
    const std::uint32_t key = NameKey(Name);
    const std::size_t mask = FSlots.size() - 1;
    int best = -1;
    int bestMatch = 0;
    for (std::size_t at = key & mask; FSlots[at]; at = (at + 1) & mask) {
        const TFileObject *obj = FSlots[at];
        if (obj == Tombstone || FSlotKeys[at] != key)
            continue;
        const int match = NameMatch(Name, obj->Name);
        if (match == 0 || match < bestMatch)
            continue;
        // Of entries that match alike, the first row.
        const int row = IndexOf(obj);
        if (match > bestMatch || row < best) {
            best = row;
            bestMatch = match;
        }
    }
    return best;
}

void TFileCache::Rename(TFileObject *Obj, const QByteArray &Name)
{
    IndexRemove(Obj);
    Obj->Name = Name;
    IndexInsert(Obj);
    ++FChanges;
}

TSortedOrder SortedOrder(TFileCache &Cache, std::uint8_t Key, bool Ascending,
                         const std::atomic<bool> *Cancel)
{
    TSortedOrder order;
    int count = 0;
    {
        TFileCacheLock lock(Cache);
        order.Changes = Cache.Changes();
        count = Cache.Count();
    }
    std::vector<TSortRecord> records(static_cast<std::size_t>(count));
    // The type names by their place in TypeNames; their ranks come once all are known.
    QHash<QString, std::uint32_t> typeIds;
    QStringList typeNames;
    std::vector<std::uint32_t> typeOf;
    if (Key == 8)
        typeOf.resize(std::size_t(count));
    for (int from = 0; from < count; from += SortSlice) {
        if (Cancel && Cancel->load())
            return order;
        Cache.YieldToWaiters();
        TFileCacheLock lock(Cache);
        if (Cache.Changes() != order.Changes)
            return order;
        for (int i = from; i < std::min(count, from + SortSlice); ++i) {
            TFileObject &obj = *Cache.Items(i);
            TSortRecord &record = records[std::size_t(i)];
            std::uint64_t value = 0;
            switch (Key) {
            case 3:
                value = SignedOrder(std::int32_t(obj.Size));
                break;
            case 4:
                value = SignedOrder(std::int32_t(obj.Modified));
                break;
            case 5:
                value = SignedOrder(std::int32_t(obj.Created));
                break;
            case 8: {
                const auto found = typeIds.constFind(obj.TypeName);
                if (found != typeIds.cend()) {
                    typeOf[std::size_t(i)] = *found;
                } else {
                    typeOf[std::size_t(i)] = std::uint32_t(typeNames.size());
                    typeIds.insert(obj.TypeName, std::uint32_t(typeNames.size()));
                    typeNames.append(obj.TypeName);
                }
                break;
            }
            default:
                break;
            }
            // Directories before files.
            record.Primary = (std::uint64_t(obj.IsDirectory ? 0 : 1) << 40) | value;
            record.Name0 = UpperWord(obj.Name, 0);
            record.Name1 = UpperWord(obj.Name, 8);
            record.NameSize = std::uint32_t(obj.Name.size());
            if (obj.Name.size() > NamePrefixSize)
                record.FullName = obj.Name;
            record.OldRow = i;
            record.Obj = &obj;
        }
    }
    if (Key == 8) {
        const std::vector<std::uint32_t> ranks = TypeRanks(typeNames);
        for (std::size_t i = 0; i < records.size(); ++i)
            records[i].Primary |= ranks[typeOf[i]];
    }
    // Descending turns the whole order round, directories included; entries of one size, date
    // or type stay in ascending name order.
    const bool nameTie = Key == 3 || Key == 4 || Key == 8;
    // Other keys leave the order as it is.
    if (SortableKey(Key))
        std::stable_sort(records.begin(), records.end(),
                         [&](const TSortRecord &a, const TSortRecord &b) {
                             int r = Compare(a.Primary, b.Primary);
                             if (r == 0 && Key == 2)
                                 r = CompareRecordNames(a, b);
                             if (!Ascending)
                                 r = -r;
                             if (r == 0 && nameTie)
                                 r = CompareRecordNames(a, b);
                             return r < 0;
                         });
    if (Cancel && Cancel->load())
        return order;
    order.Items.resize(records.size());
    order.OldRows.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        order.Items[i] = records[i].Obj;
        order.OldRows[i] = records[i].OldRow;
    }
    order.Whole = true;
    return order;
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
