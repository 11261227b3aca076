#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DiskNames.h"
#include "lab/server/FileSystem.h"
#include "lab/server/FolderIndex.h"
#include "lab/server/Journal.h"
#include "lab/server/Oem.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <exception>
#include <limits>
#include <mutex>
#include <nwclient/CompletionCodes.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

// Paths, entries and their changes: the disk and the rows move together.

namespace lab::server::fs {

namespace {

using detail::childPath;
using detail::pathKey;

constexpr qsizetype MaxNameBytes = 255;

// The name in capitals as platform::oemUpper makes it; a name in ASCII capitals already, as
// most names a listing meets are, is its own without a copy.
QByteArray oemCapitals(const QByteArray &oem)
{
    for (const char c : oem)
        if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
            return platform::oemUpper(oem);
    return oem;
}

// The DOS names of a folder's items, given in long-name order, and the row of each (null for
// an item without one). Rows keep the names the lab gave; an item dropped on the disk gets one
// here, the same way every time: names that are valid 8.3 names take themselves first, the
// others are made in long-name order around what is taken.
void nameItems(const std::vector<detail::DiskItem> &items, const QHash<QString, detail::Row> &rows,
               QList<const detail::Row *> &rowOf, QList<QByteArray> &dos)
{
    const qsizetype n = qsizetype(items.size());
    rowOf = QList<const detail::Row *>(n, nullptr);
    dos = QList<QByteArray>(n);
    detail::ShortNameTable<bool> taken(std::size_t(n) + std::size_t(rows.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const auto it = rows.constFind(items[std::size_t(i)].key);
        if (it == rows.cend())
            continue;
        rowOf[i] = &*it;
        dos[i] = it->meta.dosName;
        taken[dos[i]] = true;
    }
    // Each other item's capitals, in dos until it is named.
    std::vector<bool> named(std::size_t(n), false);
    for (qsizetype i = 0; i < n; ++i) {
        if (rowOf[i])
            continue;
        dos[i] = oemCapitals(items[std::size_t(i)].oem);
        if (isValidDosName(dos[i]) && !taken.contains(dos[i])) {
            taken[dos[i]] = true;
            named[std::size_t(i)] = true;
        }
    }
    detail::DosNamer namer;
    for (qsizetype i = 0; i < n; ++i) {
        if (!rowOf[i] && !named[std::size_t(i)]) {
            dos[i] = namer.makeFromCapitals(dos[i], taken);
            taken[dos[i]] = true;
        }
    }
}

// The entries of a directory with their DOS names. namesOnly: for a caller that asks only which
// names are taken, without a look at each item on the disk; the entries' names, DOS names and
// kinds are as a whole listing gives them, their sizes and the times of items without a row
// are not.
QList<Entry> listEntries(db::Database &db, const Location &dir, bool namesOnly = false)
{
    const std::vector<detail::DiskItem> items =
        detail::diskItems(dir.nativePath(), namesOnly, dir.volume.labFolder);
    const QHash<QString, detail::Row> rows = detail::childRows(db, dir.volume, dir.path);
    QList<const detail::Row *> rowOf;
    QList<QByteArray> dos;
    nameItems(items, rows, rowOf, dos);
    const detail::ChildNumbers numbers(pathKey(dir.path));
    QList<Entry> entries;
    entries.reserve(qsizetype(items.size()));
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        const detail::DiskItem &item = items[std::size_t(i)];
        entries.append(detail::compose(dir.volume, childPath(dir.path, item.name), item, rowOf[i],
                                       dos[i], rowOf[i] ? 0 : numbers.of(item.key)));
    }
    return entries;
}

bool storedDosNameTaken(db::Database &db, const Volume &volume, const QString &dir,
                        const QByteArray &dosName)
{
    // A folder whose children have no rows stores no DOS name (and is known so for a while).
    if (!detail::hasChildRows(db, volume, pathKey(dir)))
        return false;
    auto s = db.query("SELECT 1 FROM entries WHERE volume_id = ? AND parent_key = ? AND "
                      "dos_name = ?",
                      volume.key, pathKey(dir), dosName);
    return s.step();
}

// The DOS name of one item: most are their own capitals, which needs no listing of the folder.
// Without Named, the others are left empty.
QByteArray dosNameOf(db::Database &db, const Location &location, const detail::Row *row,
                     DosName dosName = DosName::Named)
{
    if (row)
        return row->meta.dosName;
    if (dosName == DosName::None)
        return {};
    const QString name = detail::leafName(location.path);
    const QByteArray oem = toOem(name);
    const QString dir = detail::parentPath(location.path);
    if (isValidDosName(oem) && !storedDosNameTaken(db, location.volume, dir, oem))
        return oem;
    if (dosName != DosName::Named)
        return {};
    for (const Entry &e : listEntries(db, Location{location.volume, dir}, true))
        if (e.path == location.path)
            return e.dosName;
    return makeDosName(oem, [](const QByteArray &) { return false; });
}

bool isAscii(const QByteArray &name)
{
    return std::all_of(name.cbegin(), name.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a DOS name has the form of one made for a long name (its name part ends in '~' and a
// number, see DosNamer): only such a name can be the DOS name of an item without a row that is
// not the item's own capitals.
bool couldBeMadeName(const QByteArray &dosName)
{
    const qsizetype dot = dosName.indexOf('.');
    const QByteArray base = dot < 0 ? dosName : dosName.left(dot);
    const qsizetype tilde = base.lastIndexOf('~');
    if (tilde < 0 || tilde + 1 >= base.size())
        return false;
    return std::all_of(base.cbegin() + tilde + 1, base.cend(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The same of a path, in one look at the disk: a path is resolved a component at a time, and
// every component is looked at.
bool isItem(const Location &location)
{
    return detail::diskItem(location.nativePath(), location.volume.labFolder).exists;
}

bool isDirectory(const Location &location)
{
    // The volume's folder is made with its first entry; one reached through a link is none.
    // A walk that opens it shows no link on the way, and keeps it for the look below it that
    // follows; where the walk fails, a look at what is there tells a link from a missing folder.
    if (location.isRoot())
        return disk::walkedThrough(location.volume.labFolder, location.volume.folder) ||
               disk::openFolder(location.volume.labFolder, location.volume.folder) ||
               disk::kind(location.volume.labFolder, location.volume.folder) != disk::Kind::Link;
    // While the thread keeps its walks, a walk into it answers in one call and is kept for the
    // look below it that follows; where it fails, a look tells what is there.
    if (disk::keepsWalks() && disk::openFolder(location.volume.labFolder, location.nativePath()))
        return true;
    const detail::DiskItem item =
        detail::diskItem(location.nativePath(), location.volume.labFolder);
    return item.exists && item.directory;
}

// What is at candidate, for findChild. A component that a path goes on below (onTheWay) needs
// only to be a folder: while the thread keeps its walks, a walk into it says so in one call and
// is kept for the look below it, where a look at the item and then the walk would take two.
// Its size and times stay unread then.
detail::DiskItem lookAt(const Location &candidate, bool onTheWay)
{
    if (onTheWay && disk::keepsWalks() &&
        (disk::walkedThrough(candidate.volume.labFolder, candidate.nativePath()) ||
         disk::openFolder(candidate.volume.labFolder, candidate.nativePath()))) {
        detail::DiskItem item;
        item.exists = true;
        item.directory = true;
        return item;
    }
    return detail::diskItem(candidate.nativePath(), candidate.volume.labFolder);
}

// As lookAt, the item opened to read where found asks it (Found::openToRead) and the path ends
// at the item.
detail::DiskItem lookAt(const Location &candidate, bool onTheWay, Found *found, disk::Fd &opened)
{
    if (found && found->openToRead && !onTheWay)
        return detail::openedItem(candidate.nativePath(), candidate.volume.labFolder, opened);
    return lookAt(candidate, onTheWay);
}

// The path keys of the rows of dir's entries that keep dosName; their items may be gone.
QStringList rowsHolding(db::Database &db, const Location &dir, const QByteArray &dosName)
{
    QStringList keys;
    auto s = db.query("SELECT path_key FROM entries WHERE volume_id = ? AND parent_key = ? AND "
                      "dos_name = ?",
                      dir.volume.key, pathKey(dir.path), dosName);
    while (s.step())
        keys << s.text(0);
    return keys;
}

QString leafKey(const QString &pathKey)
{
    return pathKey.mid(pathKey.lastIndexOf(u'\\') + 1);
}

// The item of dir whose DOS name is dosName, from the folder's index (FolderIndex.h) without a
// listing: the item whose row keeps it, or else an item without a row whose own capitals it is
// (in an ASCII folder, the item of its key). nullopt where only a listing can say.
std::optional<QString> findByDosName(db::Database &db, const Location &dir,
                                     const QByteArray &dosName)
{
    if (!isAscii(dosName) || !isValidDosName(dosName) || couldBeMadeName(dosName))
        return std::nullopt;
    QStringList keys{pathKey(fromOem(dosName))};
    for (const QString &holder : rowsHolding(db, dir, dosName))
        keys << leafKey(holder);
    const std::optional<detail::FolderLook> look = detail::lookInFolder(dir, keys);
    if (!look || !look->plain)
        return std::nullopt;
    // As a listing finds it: the first in order of the items that hold it.
    QStringList holders;
    for (std::size_t i = 1; i < look->named.size(); ++i)
        for (const detail::IndexedName &n : look->named[i])
            holders << n.name;
    if (holders.isEmpty())
        for (const detail::IndexedName &n : look->named.front())
            if (!detail::row(db, dir.volume, childPath(dir.path, n.name)))
                holders << n.name;
    if (holders.isEmpty())
        return QString();
    return *std::min_element(holders.cbegin(), holders.cend(),
                             [](const QString &a, const QString &b) {
                                 const int byKey = pathKey(a).compare(pathKey(b));
                                 return byKey != 0 ? byKey < 0 : a < b;
                             });
}

// The disk name of the child of dir that component names; empty when none does. Where the one
// look at the disk found it, isDirectory says what it is. onTheWay: the path goes on below it,
// so that what found says of it is not read (the next component's look replaces it).
QString findChild(db::Database &db, const Location &dir, const QByteArray &component, Match match,
                  std::optional<bool> &isDirectory, Found *found = nullptr, bool onTheWay = false)
{
    const bool byLong = match != Match::Dos && dir.volume.longNameSpace;
    const bool byDos = match != Match::Long;
    if (byLong) {
        const QString name = fromOem(component);
        // A name as the volume shows it, made or not, names the item of its disk name.
        if (name == detail::showableName(name)) {
            const Location candidate{dir.volume, childPath(dir.path, name)};
            disk::Fd opened;
            detail::DiskItem item = lookAt(candidate, onTheWay, found, opened);
            if (item.exists) {
                isDirectory = item.directory;
                if (found && !onTheWay) {
                    found->known = true;
                    found->item = std::move(item);
                    found->row = detail::row(db, dir.volume, candidate.path);
                    found->opened = std::move(opened);
                }
                return name;
            }
        }
        const QString key = pathKey(name);
        if (const auto look = detail::lookInFolder(dir, {key})) {
            // As a listing would find it: of names alike but for case, the first in order.
            const std::vector<detail::IndexedName> &named = look->named.front();
            const auto first =
                std::min_element(named.cbegin(), named.cend(),
                                 [](const detail::IndexedName &a, const detail::IndexedName &b) {
                                     return a.name < b.name;
                                 });
            if (first != named.cend()) {
                isDirectory = first->directory;
                return first->name;
            }
        } else {
            for (const detail::DiskItem &item :
                 detail::diskItems(dir.nativePath(), true, dir.volume.labFolder))
                if (item.key == key)
                    return item.name;
        }
        // The long names missed it: a DOS name in ASCII not of a made name's form belongs either to
        // a row that keeps it or to an item without a row whose own capitals it is, and so whose
        // key it has; with neither, nothing has it and the folder need not be listed again.
        if (byDos && isAscii(component) && !couldBeMadeName(component) &&
            !storedDosNameTaken(db, dir.volume, dir.path, component))
            return {};
    }
    if (byDos) {
        if (isValidDosName(component)) {
            const QString name = fromOem(component);
            const Location candidate{dir.volume, childPath(dir.path, name)};
            // One look at the item tells whether it is there and what it is.
            disk::Fd opened;
            detail::DiskItem item = lookAt(candidate, onTheWay, found, opened);
            if (item.exists) {
                auto row = detail::row(db, dir.volume, candidate.path);
                if (row ? row->meta.dosName == component
                        : !storedDosNameTaken(db, dir.volume, dir.path, component)) {
                    isDirectory = item.directory;
                    if (found && !onTheWay) {
                        found->known = true;
                        found->item = std::move(item);
                        found->row = std::move(row);
                        found->opened = std::move(opened);
                    }
                    return name;
                }
            }
        }
        if (const std::optional<QString> found = findByDosName(db, dir, component))
            return *found;
        for (const Entry &e : listEntries(db, dir, true))
            if (e.dosName == component)
                return detail::leafName(e.path);
    }
    return {};
}

using detail::isAcceptableName;

// The name a new entry shows: as given, or on a DOS-only volume its DOS name; a made name in
// the form the volume shows it (see DiskNames.h).
QString diskName(const Volume &volume, const QByteArray &name)
{
    return detail::showableName(fromOem(volume.longNameSpace ? name : platform::oemUpper(name)));
}

FolderNames namesOf(const QList<Entry> &siblings)
{
    FolderNames names;
    names.byKey.reserve(siblings.size());
    names.keyOfDos.reserve(siblings.size());
    for (const Entry &e : siblings) {
        const QString leaf = detail::leafName(e.path);
        const QString key = pathKey(leaf);
        names.byKey.insert(key, {leaf, e.dosName, e.directory});
        if (!names.keyOfDos.contains(e.dosName))
            names.keyOfDos.insert(e.dosName, key);
    }
    return names;
}

// Whether name is taken in dir by an entry other than those of the key except: as a long name
// (without regard to case) or as a DOS name.
bool nameTaken(const FolderNames &names, const QString &name, const QString &exceptKey)
{
    const QString key = pathKey(name);
    if (key != exceptKey && names.byKey.contains(key))
        return true;
    const auto dos = names.keyOfDos.constFind(platform::oemUpper(toOem(name)));
    return dos != names.keyOfDos.cend() && *dos != exceptKey;
}

// As above, with except the path of the entry not counted.
bool nameTaken(const QList<Entry> &siblings, const QString &name, const QString &except)
{
    const QString key = pathKey(name);
    const QByteArray upper = platform::oemUpper(toOem(name));
    for (const Entry &e : siblings) {
        if (!except.isNull() && pathKey(e.path) == pathKey(except))
            continue;
        if (pathKey(detail::leafName(e.path)) == key || e.dosName == upper)
            return true;
    }
    return false;
}

QByteArray newDosName(const Volume &volume, const FolderNames &names, const QString &name,
                      const QString &exceptKey)
{
    if (!volume.longNameSpace)
        return toOem(name);
    return makeDosName(toOem(name), [&](const QByteArray &n) {
        const auto it = names.keyOfDos.constFind(n);
        return it != names.keyOfDos.cend() && (exceptKey.isNull() || *it != exceptKey);
    });
}

QByteArray newDosName(const Volume &volume, const QList<Entry> &siblings, const QString &name,
                      const QString &except)
{
    if (!volume.longNameSpace)
        return toOem(name);
    QSet<QByteArray> taken;
    for (const Entry &e : siblings)
        if (except.isNull() || pathKey(e.path) != pathKey(except))
            taken.insert(e.dosName);
    return makeDosName(toOem(name), [&](const QByteArray &n) { return taken.contains(n); });
}

// What a folder's index settles of a name about to be made, or taken, in it without a
// listing (FolderIndex.h): the items the name names by its long name and those that hold it as
// their DOS name, and the DOS name a new entry of it gets. nullopt where only a listing can say:
// a name or a folder beyond ASCII, a name whose capitals are no DOS name or have a made name's
// form (couldBeMadeName), a folder the index does not keep. In an ASCII folder an item without
// a row holds the capitals of another name only as its own, so its key shows it; the others
// hold it in their rows.
struct QuickName
{
    std::vector<detail::IndexedName> byName; // by long name, without regard to case
    std::vector<detail::IndexedName> byDos;  // other items whose DOS name it is
    QByteArray dosName;
    bool taken() const { return !byName.empty() || !byDos.empty(); }
};

std::optional<QuickName> quickName(db::Database &db, const Location &folder, const QString &name,
                                   const QString &except)
{
    if (!std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return std::nullopt;
    const QByteArray upper = platform::oemUpper(toOem(name));
    if (!isValidDosName(upper) || couldBeMadeName(upper))
        return std::nullopt;
    const QString key = pathKey(name);
    const QString exceptKey = except.isNull() ? QString() : pathKey(except);
    QStringList keys{key};
    for (const QString &holder : rowsHolding(db, folder, upper))
        if (holder != exceptKey && leafKey(holder) != key)
            keys << leafKey(holder);
    const std::optional<detail::FolderLook> look = detail::lookInFolder(folder, keys);
    if (!look || !look->plain)
        return std::nullopt;
    const auto other = [&](const detail::IndexedName &n) {
        return exceptKey.isNull() || pathKey(childPath(folder.path, n.name)) != exceptKey;
    };
    QuickName quick;
    quick.dosName = folder.volume.longNameSpace ? upper : toOem(name);
    for (std::size_t i = 0; i < look->named.size(); ++i)
        for (const detail::IndexedName &n : look->named[i])
            if (other(n))
                (i == 0 ? quick.byName : quick.byDos).push_back(n);
    return quick;
}

void deleteRows(db::Database &db, const Volume &volume, const QString &path)
{
    static const std::string sql = std::string("DELETE FROM entries WHERE ") + detail::SubtreeWhere;
    const detail::SubtreeKeys gone = detail::subtreeKeys(pathKey(path));
    db.query(sql.c_str(), volume.key, gone.key, volume.key, gone.below, gone.end).run();
}

Entry newEntry(const QString &path, const QByteArray &dosName, bool directory,
               nwc::ObjectId creator, const QDateTime &now)
{
    Entry e;
    e.path = path;
    e.dosName = dosName;
    e.directory = directory;
    e.attributes = directory ? nwc::FA_DIRECTORY : nwc::FA_ARCHIVE;
    e.creationDate = e.modifyDate = e.lastAccessDate = dosDate(now);
    e.creationTime = e.modifyTime = dosTime(now);
    e.creator = e.modifier = creator;
    e.entryNumber = detail::numberOf(pathKey(path));
    return e;
}

// A new entry's folder; a volume's own is made with its first entry.
bool makeRoom(const Location &parent)
{
    return !parent.isRoot() || disk::makeFolders(parent.volume.labFolder, parent.volume.folder);
}

// What a server answers when its disk refused a change: a full disk is a full volume.
nwc::Completion diskFailure()
{
    return errno == ENOSPC || errno == EDQUOT ? nwc::cc::InsufficientSpace : nwc::cc::IoError;
}

// The row of an entry about to change. An entry without one gets it as a listing names it,
// after the rows of items gone beside it are forgotten (a name they held is free again); an
// entry with one needs no look at its folder.
std::int64_t rowForChange(db::Database &db, const Location &location)
{
    if (const auto r = detail::row(db, location.volume, location.path))
        return r->id;
    if (!location.isRoot())
        detail::prune(db, Location{location.volume, detail::parentPath(location.path)});
    return detail::ensureRow(db, location);
}

} // namespace

bool detail::isAcceptableName(const Volume &volume, const QByteArray &name)
{
    if (name.isEmpty() || name.size() > MaxNameBytes || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || QByteArrayView("\\/:*?\"<>|").contains(c))
            return false;
    if (!volume.longNameSpace)
        return isValidDosName(platform::oemUpper(name));
    // A made name must stand for a name the disk can hold.
    return !detail::showableName(fromOem(name)).isEmpty();
}

QString foldersOnTheWay(const QList<QByteArray> &components)
{
    QList<QByteArray> real;
    for (const QByteArray &c : components)
        if (!c.isEmpty() && c != ".")
            real.append(c);
    if (real.size() < 2)
        return {};
    real.removeLast();
    const auto plain = [](const QByteArray &c) {
        return c != ".." && std::all_of(c.cbegin(), c.cend(), [](char ch) {
                   return ch >= 0x20 && ch < 0x7f && ch != ':';
               });
    };
    if (!std::all_of(real.cbegin(), real.cend(), plain))
        return {};
    return QString::fromLatin1(real.join('/'));
}

bool isFolder(const Location &location)
{
    return isDirectory(location);
}

nwc::Completion resolve(db::Database &db, const servers::Server &server,
                        const std::optional<Location> &base, const QByteArray &path, Match match,
                        Location &location, BaseVolume baseVolume)
{
    return resolve(db, server, base, path, match, location, baseVolume, nullptr);
}

nwc::Completion resolve(db::Database &db, const servers::Server &server,
                        const std::optional<Location> &base, const QByteArray &path, Match match,
                        Location &location, BaseVolume baseVolume, Found *found)
{
    if (found) {
        found->known = false;
        found->opened = {};
    }
    QByteArray rest = path;
    QString volumeName;
    QString current;
    const qsizetype colon = path.indexOf(':');
    if (colon >= 0) {
        volumeName = fromOem(path.left(colon));
        rest = path.mid(colon + 1);
    } else if (base) {
        volumeName = base->volume.name;
        current = base->path;
    } else {
        return nwc::cc::InvalidPath;
    }
    const QList<QByteArray> components = rest.replace('/', '\\').split('\\');
    const auto real = [](const QByteArray &c) { return !c.isEmpty() && c != "."; };
    const std::optional<Volume> volume =
        colon < 0 && baseVolume != BaseVolume::Reread
            ? std::optional<Volume>(base->volume)
            : volumeByName(db, server, volumeName,
                           current.isEmpty() ? foldersOnTheWay(components) : QString());
    if (!volume || !volume->mounted)
        return nwc::cc::NoSuchVolume;
    if (match == Match::Long && !volume->longNameSpace)
        return nwc::cc::NameSpaceNotLoaded;
    Location at{*volume, current};
    // What the disk said of the entry reached, where the look that found it said it: each
    // component is looked at once.
    std::optional<bool> atIsDirectory;
    if (!rest.isEmpty()) {
        if (!(colon < 0 && baseVolume == BaseVolume::CurrentFolder) && !isDirectory(at))
            return nwc::cc::InvalidPath;
        atIsDirectory = true;
    }
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray &component = components.at(i);
        if (component.isEmpty() || component == ".")
            continue;
        if (found) {
            found->known = false;
            found->opened = {};
        }
        if (!(atIsDirectory ? *atIsDirectory : isDirectory(at)))
            return nwc::cc::InvalidPath;
        atIsDirectory.reset();
        if (component == "..") {
            if (at.isRoot())
                return nwc::cc::InvalidPath;
            at.path = detail::parentPath(at.path);
            continue;
        }
        const bool onTheWay = std::any_of(components.cbegin() + i + 1, components.cend(), real);
        const QString name = findChild(db, at, component, match, atIsDirectory, found, onTheWay);
        if (name.isEmpty())
            return nwc::cc::InvalidPath;
        at.path = childPath(at.path, name);
    }
    if (!at.isRoot() && !atIsDirectory && !isItem(at))
        return nwc::cc::InvalidPath;
    location = at;
    return nwc::cc::Success;
}

std::optional<Entry> entry(db::Database &db, const Location &location, DosName dosName)
{
    return entry(db, location, dosName, Found{});
}

std::optional<Entry> entry(db::Database &db, const Location &location, DosName dosName,
                           const Found &found)
{
    const bool known = found.known && !location.isRoot();
    const detail::DiskItem item =
        known ? found.item : detail::diskItem(location.nativePath(), location.volume.labFolder);
    const auto row = known ? found.row : detail::row(db, location.volume, location.path);
    if (location.isRoot()) {
        Entry e = detail::compose(location.volume, {}, item, row ? &*row : nullptr,
                                  toOem(location.volume.name), 0);
        e.directory = true;
        e.attributes |= nwc::FA_DIRECTORY;
        return e;
    }
    if (!item.exists)
        return std::nullopt;
    return detail::compose(location.volume, location.path, item, row ? &*row : nullptr,
                           dosNameOf(db, location, row ? &*row : nullptr, dosName),
                           detail::numberOf(pathKey(location.path)));
}

QList<Entry> children(db::Database &db, const Location &directory)
{
    if (!isDirectory(directory))
        return {};
    return listEntries(db, directory);
}

namespace detail {
namespace {

std::mutex readerJobHookLock;
ReaderJobHook readerJobHook;

// Runs the tests' hook, if any, at the start of a reader's job.
void readerJobStarts(ReaderJob job)
{
    ReaderJobHook hook;
    {
        std::lock_guard hold(readerJobHookLock);
        hook = readerJobHook;
    }
    if (hook)
        hook(job);
}

} // namespace

ReaderJobHook SetReaderJobHook(ReaderJobHook hook)
{
    std::lock_guard hold(readerJobHookLock);
    return std::exchange(readerJobHook, std::move(hook));
}

} // namespace detail

struct FolderReader::Private
{
    Location directory;
    Kind kind = Kind::Any;
    FolderReader::NameFilter files;
    QString directoryKey;
    detail::ChildNumbers numbers;
    std::optional<detail::FolderStream> stream;
    // The DOS names made for a folder's items without a row, in the order of their keys and
    // names on the disk (detail::sortByKey's). Their texts lie end to end in two blocks: a
    // folder of a million such items is let go in a few frees, not in three million.
    struct MadeNames
    {
        struct Made
        {
            std::size_t key, name, dos; // where each starts in its block
            std::uint32_t keySize, nameSize, dosSize;
        };
        std::vector<Made> made;
        std::vector<char16_t> names; // keys and names
        std::vector<char> dosNames;

        void add(const QString &key, const QString &name, const QByteArray &dos)
        {
            Made m{names.size(),
                   names.size() + std::size_t(key.size()),
                   dosNames.size(),
                   std::uint32_t(key.size()),
                   std::uint32_t(name.size()),
                   std::uint32_t(dos.size())};
            names.insert(names.end(), key.utf16(), key.utf16() + key.size());
            names.insert(names.end(), name.utf16(), name.utf16() + name.size());
            dosNames.insert(dosNames.end(), dos.cbegin(), dos.cend());
            made.push_back(m);
        }
        QStringView keyOf(const Made &m) const { return {names.data() + m.key, m.keySize}; }
        QStringView nameOf(const Made &m) const { return {names.data() + m.name, m.nameSize}; }

        std::optional<QByteArray> find(const detail::DiskItem &item) const
        {
            const auto it = std::lower_bound(made.cbegin(), made.cend(), item,
                                             [this](const Made &m, const detail::DiskItem &i) {
                                                 const int byKey = keyOf(m).compare(i.key);
                                                 return byKey != 0 ? byKey < 0 : nameOf(m) < i.name;
                                             });
            if (it == made.cend() || keyOf(*it) != item.key || nameOf(*it) != item.name)
                return std::nullopt;
            return QByteArray(dosNames.data() + it->dos, it->dosSize);
        }
    };
    // The DOS names of the items without a row: made once, from the whole folder, when the
    // first such item is met. Most entries have rows and need none.
    std::optional<MadeNames> madeNames;
    // A job of the reader's own that prepare() waits for a slice at a time: a caller that
    // holds a lock while it prepares (an agent's step, which a status poll waits for) lets go
    // of it between slices.
    struct Job
    {
        std::mutex lock;
        std::condition_variable finishedChanged;
        bool finished = false;
        void finish()
        {
            {
                std::lock_guard hold(lock);
                finished = true;
            }
            finishedChanged.notify_all();
        }
        bool isFinished()
        {
            std::lock_guard hold(lock);
            return finished;
        }
        bool waitFor(std::chrono::milliseconds most)
        {
            std::unique_lock hold(lock);
            return finishedChanged.wait_for(hold, most, [this] { return finished; });
        }
    };
    bool apart = false;       // waitApart()
    bool namesWanted = false; // a page waits for prepare() to make the names
    bool sweepWanted = false; // a page waits for prepare() to wait for the sweep
    QString databasePath;     // the store's file, as the last next() read it
    // The rows of a folder of more than one page: sweeping them in costs a long listing less
    // than a lookup of each. They are swept in by a job of their own, through connections of
    // its own, while the first page's rows are looked up and the pages after it read from the
    // disk. A sweep that fails leaves them to be looked up page by page to the end.
    struct Sweep : Job
    {
        std::shared_ptr<detail::PackedRows> rows;
        std::atomic<bool> stop = false;
        std::atomic<bool> done = false; // rows is whole, and no longer written
        QFuture<void> job;
    };
    // How long the sweep waits for the store's file when another program holds it locked
    // (which readers of a database in WAL mode seldom meet): rather than wait, the rows are
    // looked up.
    static constexpr std::chrono::milliseconds SweepBusyTimeout{100};
    std::shared_ptr<Sweep> sweep;
    std::shared_ptr<detail::PackedRows> packed; // the sweep's rows once it is done
    // The names of the items without a row, made by a job through a connection of its own.
    struct Naming : Job
    {
        std::optional<MadeNames> made; // none when the store failed
        QFuture<void> job;
    };
    std::shared_ptr<Naming> naming;
    std::size_t lookedUp = 0;

    // A long folder's rows are swept in by ranges of their ids at once, each through its own
    // connection; no range is shorter than this many ids.
    static constexpr std::size_t SweepParts = 4;
    static constexpr std::int64_t MinIdsPerPart = 16384;

    void startSweep(const QString &databasePath)
    {
        sweep = std::make_shared<Sweep>();
        sweep->job = QtConcurrent::run([s = sweep, databasePath, at = directory] {
            const struct Finished
            {
                Sweep &sweep;
                ~Finished() { sweep.finish(); }
            } finished{*s};
            detail::readerJobStarts(detail::ReaderJob::Sweep);
            if (s->stop.load(std::memory_order_relaxed))
                return;
            // Reads the rows of one range through a connection of its own, in one read
            // transaction, until it is through or the reader no longer wants them.
            const auto sweepRange = [&s, &databasePath](detail::PackedRows &rows) {
                db::Database reader(databasePath, db::Database::Reader{SweepBusyTimeout});
                db::Transaction t(reader, db::Transaction::Kind::Read);
                while (!rows.sweep(reader, SweepSize))
                    if (s->stop.load(std::memory_order_relaxed))
                        return false;
                return true;
            };
            try {
                std::optional<std::pair<std::int64_t, std::int64_t>> ids;
                {
                    db::Database reader(databasePath, db::Database::Reader{SweepBusyTimeout});
                    ids = detail::PackedRows::idRange(reader, at.volume, at.path);
                }
                auto rows = std::make_shared<detail::PackedRows>(at.volume, at.path);
                if (ids) {
                    const std::int64_t first = ids->first, last = ids->second;
                    const std::size_t parts = std::clamp<std::size_t>(
                        std::size_t((last - first + 1) / MinIdsPerPart), 1, SweepParts);
                    // Range i holds the ids in (bound(i), bound(i + 1)].
                    const auto bound = [&](std::size_t i) {
                        return i == 0 ? std::int64_t(0)
                               : i == parts
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : first - 1 +
                                         (last - first + 1) * std::int64_t(i) / std::int64_t(parts);
                    };
                    std::vector<detail::PackedRows> ranges;
                    for (std::size_t i = 0; i < parts; ++i)
                        ranges.emplace_back(at.volume, at.path, bound(i), bound(i + 1));
                    std::vector<QFuture<bool>> others;
                    for (std::size_t i = 1; i < parts; ++i)
                        others.push_back(QtConcurrent::run(
                            [&sweepRange, &ranges, i] { return sweepRange(ranges[i]); }));
                    // The other ranges use what this frame holds: they end before it goes.
                    bool whole = true;
                    std::exception_ptr failure;
                    try {
                        whole = sweepRange(ranges[0]);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    for (QFuture<bool> &other : others) {
                        try {
                            whole = other.result() && whole;
                        } catch (...) {
                            failure = std::current_exception();
                        }
                    }
                    if (failure)
                        std::rethrow_exception(failure);
                    if (!whole)
                        return;
                    for (detail::PackedRows &range : ranges)
                        rows->absorb(std::move(range));
                }
                rows->seal();
                s->rows = std::move(rows);
                s->done.store(true, std::memory_order_release);
            } catch (const std::exception &e) {
                qCInfo(db::logDb) << "the rows of a listing are looked up one page at a time:"
                                  << e.what();
            }
        });
    }

    // The pages after the one being handed out are read from the disk and sorted by one-shot
    // jobs, PagesAhead at a time, while the reader finds the rows of the pages before: the
    // disk's lookups and the store's overlap. While a job runs, only the job touches the stream.
    struct Page
    {
        std::vector<detail::DiskItem> items;
        bool last = false; // the stream ended with it, or failed instead of it
        std::exception_ptr error;
        // The entries of the items whose rows the job found among the swept ones, by index.
        std::vector<std::optional<Entry>> made;
    };
    // What a job needs to make the entries of the items whose rows were swept in: all of them
    // are read once the sweep is through, and stay as they are.
    struct Rows
    {
        Volume volume;
        QString directory;
        std::shared_ptr<const detail::PackedRows> swept;
    };
    // Enough that the jobs keep ahead of the reader while it sweeps the rows in, and that a
    // long folder costs few hand-overs between them.
    static constexpr std::size_t PagesAhead = 16;
    // A job's work is shared out among this many jobs at most, each with this much at least.
    static constexpr std::size_t Parts = 4;
    static constexpr std::size_t MinPerPart = 64;

    // Runs work(from, to) over [0, count) in parts at once, the first of them here; returns
    // when every part is done.
    template <typename Work> static void inParts(std::size_t count, const Work &work)
    {
        const std::size_t parts = std::clamp<std::size_t>(count / MinPerPart, 1, Parts);
        std::vector<QFuture<void>> others;
        for (std::size_t part = 1; part < parts; ++part)
            others.push_back(
                QtConcurrent::run(work, count * part / parts, count * (part + 1) / parts));
        const auto waitForOthers = [&others] {
            for (QFuture<void> &other : others)
                other.waitForFinished();
        };
        try {
            work(std::size_t(0), count / parts);
        } catch (...) {
            // The other parts work on what the caller holds: they end before it goes.
            waitForOthers();
            throw;
        }
        waitForOthers();
    }
    std::deque<Page> ready;
    QFuture<std::vector<Page>> ahead;
    bool streamDone = false; // the last page is among those read
    bool ended = false;      // the last page is handed out

    Private(const Location &at, Kind k, FolderReader::NameFilter f)
        : directory(at), kind(k), files(at.volume.longNameSpace ? std::move(f) : nullptr),
          directoryKey(pathKey(at.path)), numbers(directoryKey)
    {
    }
    ~Private()
    {
        if (ahead.isValid())
            ahead.waitForFinished();
        // The sweep and the naming take no lock of the store: waiting for them cannot wait on
        // a caller.
        if (sweep) {
            sweep->stop.store(true, std::memory_order_relaxed);
            sweep->job.waitForFinished();
        }
        if (naming)
            naming->job.waitForFinished();
    }
    Private(const Private &) = delete;
    Private &operator=(const Private &) = delete;

    static std::vector<Page> readPages(detail::FolderStream *stream, Kind kind,
                                       const FolderReader::NameFilter *files, std::size_t count,
                                       const Rows &rows)
    {
        std::vector<Page> pages;
        while (pages.size() < count) {
            Page &page = pages.emplace_back();
            try {
                page.items.reserve(PageSize);
                // A page of items of another kind only would end a scan that has more to come.
                // A file the reader does not hand out is not looked at, nor counted: of a search
                // by name, most.
                while (page.items.empty() && stream->read(page.items, PageSize, kind,
                                                          detail::FolderStream::Look::Later, files))
                    ;
                page.last = stream->atEnd();
            } catch (...) {
                page.items.clear();
                page.error = std::current_exception();
                page.last = true;
            }
            if (page.last)
                break;
        }
        // The looks at the items take the most time, and the entries made from swept rows the
        // next most: both are shared out among a few jobs.
        std::vector<detail::DiskItem *> pending;
        for (Page &page : pages)
            for (detail::DiskItem &item : page.items)
                if (item.pending)
                    pending.push_back(&item);
        inParts(pending.size(), [stream, &pending](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                stream->lookUp(*pending[i]);
        });
        std::vector<std::pair<Page *, std::size_t>> toMake;
        for (Page &page : pages) {
            // An item gone, or turned into a link or into the other kind, since its name was read.
            std::erase_if(page.items, [kind](const detail::DiskItem &item) {
                return !item.exists || (kind == Kind::Files && item.directory) ||
                       (kind == Kind::Directories && !item.directory);
            });
            detail::sortByKey(page.items);
            if (!rows.swept)
                continue;
            page.made.resize(page.items.size());
            for (std::size_t i = 0; i < page.items.size(); ++i)
                toMake.emplace_back(&page, i);
        }
        inParts(toMake.size(), [&rows, &toMake](std::size_t from, std::size_t to) {
            for (std::size_t n = from; n < to; ++n) {
                const auto [page, i] = toMake[n];
                const detail::DiskItem &item = page->items[i];
                detail::Row row;
                if (rows.swept->find(item.key, row) == detail::PackedRows::Found::Yes)
                    page->made[i] =
                        detail::compose(rows.volume, childPath(rows.directory, item.name), item,
                                        &row, row.meta.dosName, 0);
            }
        });
        return pages;
    }

    void collect()
    {
        for (Page &page : ahead.takeResult()) {
            streamDone = streamDone || page.last;
            ready.push_back(std::move(page));
        }
        ahead = {};
    }

    // The next page; a failure to read it is thrown here, where the page was wanted.
    Rows rows() const
    {
        if (!packed || !packed->complete())
            return {};
        return {directory.volume, directory.path, packed};
    }

    Page takePage()
    {
        for (;;) {
            if (ahead.isValid() && (ready.empty() || ahead.isFinished()))
                collect();
            // The first page, or one no job is reading, is read here: no wait for a job.
            if (ready.empty())
                ready.push_back(std::move(readPages(&*stream, kind, &files, 1, rows()).front()));
            Page page = std::move(ready.front());
            ready.pop_front();
            streamDone = streamDone || page.last;
            if (page.error)
                std::rethrow_exception(page.error);
            ended = page.last;
            if (!streamDone && !ahead.isValid() && ready.size() < PagesAhead)
                ahead = QtConcurrent::run(&Private::readPages, &*stream, kind, &files, PagesAhead,
                                          rows());
            // A page whose items have all gone since their names were read is no end.
            if (!page.items.empty() || ended)
                return page;
        }
    }

    QString keyOf(const detail::DiskItem &item) const
    {
        return directoryKey.isEmpty() ? item.key : directoryKey + u'\\' + item.key;
    }

    // The names of the folder's items without a row, from the whole folder on the disk and
    // its rows in db.
    MadeNames makeNames(db::Database &db) const
    {
        detail::FolderStream all(directory.nativePath(), directory.volume.labFolder);
        std::vector<detail::DiskItem> items;
        items.reserve(all.sizeHint());
        while (all.read(items, std::numeric_limits<std::size_t>::max(), Kind::Any,
                        detail::FolderStream::Look::NamesOnly))
            ;
        detail::sortByKey(items);
        QList<const detail::Row *> rowOf;
        QList<QByteArray> dos;
        nameItems(items, detail::childRows(db, directory.volume, directory.path), rowOf, dos);
        MadeNames names;
        std::size_t chars = 0, dosChars = 0;
        for (qsizetype i = 0; i < qsizetype(items.size()); ++i)
            if (!rowOf[i]) {
                const detail::DiskItem &item = items[std::size_t(i)];
                chars += std::size_t(item.key.size() + item.name.size());
                dosChars += std::size_t(dos[i].size());
            }
        names.made.reserve(items.size());
        names.names.reserve(chars);
        names.dosNames.reserve(dosChars);
        for (qsizetype i = 0; i < qsizetype(items.size()); ++i)
            if (!rowOf[i])
                names.add(items[std::size_t(i)].key, items[std::size_t(i)].name, dos[i]);
        return names;
    }

    QByteArray madeName(db::Database &db, const detail::DiskItem &item)
    {
        if (!madeNames)
            madeNames = makeNames(db);
        // An item come since the names were made takes its name as a lookup of it would.
        if (std::optional<QByteArray> made = madeNames->find(item))
            return *std::move(made);
        return dosNameOf(db, Location{directory.volume, childPath(directory.path, item.name)},
                         nullptr);
    }
};

FolderReader::FolderReader(const Location &directory, Kind kind, NameFilter files)
    : d_(std::make_unique<Private>(directory, kind, std::move(files)))
{
    if (isDirectory(directory))
        d_->stream.emplace(directory.nativePath(), directory.volume.labFolder);
}

FolderReader::~FolderReader() = default;

bool FolderReader::atEnd() const
{
    return !d_->stream || d_->ended;
}

QList<Entry> FolderReader::next(db::Database &db)
{
    QList<Entry> entries;
    if (atEnd())
        return entries;
    d_->databasePath = db.path();
    // With the first page the folder's rows start to be swept in, beside the listing; the
    // pages after it wait for the sweep, which reads rows faster than a lookup of each page's
    // finds them. Once it is through, the read-ahead makes the entries of the items it finds
    // among them. A sweep that failed leaves the rows to be looked up.
    if (d_->apart && !d_->packed && d_->sweep && !d_->sweep->isFinished()) {
        d_->sweepWanted = true;
        return entries;
    }
    Private::Page page = d_->takePage();
    const std::vector<detail::DiskItem> &items = page.items;
    page.made.resize(items.size());
    if (!d_->sweep && d_->lookedUp == 0 && !d_->ended)
        d_->startSweep(db.path());
    else if (!d_->packed && d_->sweep) {
        d_->sweep->job.waitForFinished();
        if (d_->sweep->done.load(std::memory_order_acquire))
            d_->packed = d_->sweep->rows;
    }
    d_->lookedUp += items.size();
    // A folder no row is kept for (its items dropped on the disk by hand, say) has no rows to
    // look up, and an item whose name is a DOS name in ASCII capitals has that name: no row
    // holds it, and any other item whose name has the same capitals comes after it in the
    // order that names the folder's items.
    const bool rowless = std::any_of(page.made.cbegin(), page.made.cend(),
                                     [](const std::optional<Entry> &made) { return !made; }) &&
                         !detail::hasChildRows(db, d_->directory.volume, d_->directoryKey);
    // Each other item's row: from the sweep, or else looked up with the others of the page.
    QList<std::optional<detail::Row>> rowOf(qsizetype(items.size()));
    QStringList keys(qsizetype(items.size()));
    QStringList unsure;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (page.made[i] || rowless)
            continue;
        keys[qsizetype(i)] = d_->keyOf(items[i]);
        detail::Row row;
        if (d_->packed && d_->packed->complete() &&
            d_->packed->find(items[i].key, row) == detail::PackedRows::Found::Yes)
            rowOf[qsizetype(i)] = std::move(row);
        else
            // Not swept in: made since the sweep passed, or never stored; the store knows.
            unsure.append(keys[qsizetype(i)]);
    }
    const QHash<QString, detail::Row> looked = detail::rowsByKeys(db, d_->directory.volume, unsure);
    // In a folder without rows, whether each item's name is its own DOS name; asked once.
    std::vector<bool> ownDosName(rowless ? items.size() : 0);
    for (std::size_t i = 0; i < ownDosName.size(); ++i)
        ownDosName[i] = isAscii(items[i].oem) && isValidDosName(items[i].oem);
    const auto needsMadeName = [&](std::size_t i) {
        return !page.made[i] && !rowOf[qsizetype(i)] && !looked.contains(keys[qsizetype(i)]) &&
               !(rowless && ownDosName[i]);
    };
    if (d_->apart && !d_->madeNames)
        for (std::size_t i = 0; i < items.size(); ++i)
            if (needsMadeName(i)) {
                // The page waits, whole, for makeNames().
                d_->lookedUp -= items.size();
                d_->ended = false;
                d_->ready.push_front(std::move(page));
                d_->namesWanted = true;
                return entries;
            }
    entries.reserve(qsizetype(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (page.made[i]) {
            entries.append(std::move(*page.made[i]));
            continue;
        }
        const detail::DiskItem &item = items[i];
        std::optional<detail::Row> &row = rowOf[qsizetype(i)];
        if (!row)
            if (const auto it = looked.constFind(keys[qsizetype(i)]); it != looked.cend())
                row = *it;
        const QByteArray dos = row                        ? row->meta.dosName
                               : rowless && ownDosName[i] ? item.oem
                                                          : d_->madeName(db, item);
        entries.append(
            detail::compose(d_->directory.volume, childPath(d_->directory.path, item.name), item,
                            row ? &*row : nullptr, dos, row ? 0 : d_->numbers.of(item.key)));
    }
    return entries;
}

void FolderReader::waitApart()
{
    d_->apart = true;
}

bool FolderReader::wantsPrepare() const
{
    return d_->namesWanted || d_->sweepWanted;
}

bool FolderReader::wantsNames() const
{
    return d_->namesWanted;
}

void FolderReader::prepare()
{
    if (d_->sweepWanted) {
        if (!d_->sweep->waitFor(PrepareSlice))
            return;
        d_->sweepWanted = false;
    }
    if (!d_->namesWanted)
        return;
    if (!d_->naming) {
        d_->naming = std::make_shared<Private::Naming>();
        // The job reads the reader's folder, which never changes: the reader waits for the job
        // before it goes.
        d_->naming->job = QtConcurrent::run([n = d_->naming, d = d_.get(),
                                             databasePath = d_->databasePath] {
            const struct Finished
            {
                Private::Naming &naming;
                ~Finished() { naming.finish(); }
            } finished{*n};
            detail::readerJobStarts(detail::ReaderJob::Naming);
            try {
                db::Database reader(databasePath, db::Database::Reader{Private::SweepBusyTimeout});
                db::Transaction t(reader, db::Transaction::Kind::Read);
                n->made = d->makeNames(reader);
            } catch (const std::exception &e) {
                qCInfo(db::logDb) << "the names of a folder's items are made in a request's turn:"
                                  << e.what();
            }
        });
    }
    if (!d_->naming->waitFor(PrepareSlice))
        return;
    d_->namesWanted = false;
    if (d_->naming->made)
        d_->madeNames = std::move(d_->naming->made);
    else
        d_->apart = false;
    d_->naming->job.waitForFinished();
    d_->naming.reset();
}

void modify(db::Database &db, const Location &location, std::uint32_t mask,
            const nwc::ModifyDosInfo &info, const FolderNames *names)
{
    // The rows of items gone beside the entry were forgotten when names were listed.
    if (names)
        detail::ensureRow(db, location);
    else
        rowForChange(db, location);
    const Entry before = *entry(db, location);
    Entry e = before;
    if (mask & nwc::DM_ATTRIBUTES)
        e.attributes =
            (info.attributes & ~nwc::FA_DIRECTORY) | (e.directory ? nwc::FA_DIRECTORY : 0);
    if (mask & nwc::DM_CREATE_DATE)
        e.creationDate = info.creationDate;
    if (mask & nwc::DM_CREATE_TIME)
        e.creationTime = info.creationTime;
    if (mask & nwc::DM_CREATOR_ID)
        e.creator = info.creatorId;
    if (mask & nwc::DM_ARCHIVE_DATE)
        e.archiveDate = info.archiveDate;
    if (mask & nwc::DM_ARCHIVE_TIME)
        e.archiveTime = info.archiveTime;
    if (mask & nwc::DM_ARCHIVER_ID)
        e.archiver = info.archiverId;
    if (mask & nwc::DM_MODIFY_DATE)
        e.modifyDate = info.modifyDate;
    if (mask & nwc::DM_MODIFY_TIME)
        e.modifyTime = info.modifyTime;
    if (mask & nwc::DM_MODIFIER_ID)
        e.modifier = info.modifierId;
    if (mask & nwc::DM_LAST_ACCESS_DATE)
        e.lastAccessDate = info.lastAccessDate;
    if (mask & nwc::DM_INHERITED_RIGHTS_MASK)
        e.inheritedRightsMask = maskAfter(e.inheritedRightsMask, info);
    // A limit is a positive count of blocks below the server's "none" mark; 0, the mark itself
    // and what reads as negative (the -1 a workstation writes for "no limit") take the limit
    // away.
    if ((mask & nwc::DM_MAXIMUM_SPACE) && e.directory)
        e.spaceLimit = std::int32_t(info.maximumSpace) > 0 && info.maximumSpace < nwc::NoSpaceLimit
                           ? info.maximumSpace
                           : 0;
    const auto fields = [](const Entry &x) {
        return std::tie(x.attributes, x.creationDate, x.creationTime, x.creator, x.archiveDate,
                        x.archiveTime, x.archiver, x.modifyDate, x.modifyTime, x.modifier,
                        x.lastAccessDate, x.inheritedRightsMask, x.spaceLimit);
    };
    // A change to what the entry has already writes nothing: a write costs the store a commit
    // to the disk.
    if (fields(e) != fields(before))
        db.query("UPDATE entries SET attributes = ?, creation_date = ?, creation_time = ?, "
                 "creator = ?, archive_date = ?, archive_time = ?, archiver = ?, modify_date = ?, "
                 "modify_time = ?, modifier = ?, access_date = ?, inherited_rights_mask = ?, "
                 "space_limit = ? WHERE volume_id = ? AND path_key = ?",
                 e.attributes, e.creationDate, e.creationTime, e.creator, e.archiveDate,
                 e.archiveTime, e.archiver, e.modifyDate, e.modifyTime, e.modifier,
                 e.lastAccessDate, e.inheritedRightsMask, e.spaceLimit, location.volume.key,
                 pathKey(location.path))
            .run();
    if ((mask & (nwc::DM_MODIFY_DATE | nwc::DM_MODIFY_TIME)) && !e.directory)
        disk::setModified(location.volume.labFolder, location.nativePath(),
                          fromDos(e.modifyDate, e.modifyTime));
}

namespace {

// The limits of the directory at path and of those above it.
QList<SpaceLimit> limitsFrom(db::Database &db, const Volume &volume, QString path)
{
    QList<SpaceLimit> limits;
    for (;;) {
        const auto r = detail::rowByKey(db, volume, pathKey(path));
        if (r && r->meta.spaceLimit > 0)
            limits.append(SpaceLimit{Location{volume, path}, r->meta.spaceLimit});
        if (path.isEmpty())
            break;
        path = detail::parentPath(path);
    }
    return limits;
}

} // namespace

QList<SpaceLimit> spaceLimitsOver(db::Database &db, const Location &entry)
{
    const auto e = fs::entry(db, entry);
    // A file's limits are those of its directory and above; a directory's own limit counts too.
    if (!e || !e->directory)
        return spaceLimitsOverFile(db, entry);
    return limitsFrom(db, entry.volume, entry.path);
}

QList<SpaceLimit> spaceLimitsOverFile(db::Database &db, const Location &file)
{
    return limitsFrom(db, file.volume, detail::parentPath(file.path));
}

std::optional<std::uint32_t> spaceRestriction(db::Database &db, const Volume &volume,
                                              nwc::ObjectId user)
{
    auto s = db.query("SELECT blocks FROM space_restrictions WHERE volume_id = ? AND object_id = ?",
                      volume.key, std::int64_t(user));
    if (!s.step())
        return std::nullopt;
    return std::uint32_t(s.int64(0));
}

void setSpaceRestriction(db::Database &db, const Volume &volume, nwc::ObjectId user,
                         std::optional<std::uint32_t> blocks)
{
    if (blocks)
        db.query("INSERT OR REPLACE INTO space_restrictions (volume_id, object_id, blocks) "
                 "VALUES (?, ?, ?)",
                 volume.key, std::int64_t(user), std::int64_t(*blocks))
            .run();
    else
        db.query("DELETE FROM space_restrictions WHERE volume_id = ? AND object_id = ?", volume.key,
                 std::int64_t(user))
            .run();
}

QList<Restriction> spaceRestrictions(db::Database &db, const Volume &volume)
{
    QList<Restriction> list;
    auto s = db.query(
        "SELECT object_id, blocks FROM space_restrictions WHERE volume_id = ? ORDER BY object_id",
        volume.key);
    while (s.step())
        list.append(Restriction{nwc::ObjectId(s.int64(0)), std::uint32_t(s.int64(1))});
    return list;
}

std::uint64_t blocksOwnedBy(db::Database &db, const Volume &volume, nwc::ObjectId user)
{
    QSet<QString> owned;
    {
        auto s = db.query("SELECT path_key FROM entries WHERE volume_id = ? AND creator = ?",
                          volume.key, std::int64_t(user));
        while (s.step())
            owned.insert(s.text(0));
    }
    if (owned.isEmpty() || disk::kind(volume.labFolder, volume.folder) != disk::Kind::Folder)
        return 0;
    std::uint64_t blocks = 0;
    const QDir root(volume.folder);
    QDirIterator it(volume.folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString path = root.relativeFilePath(it.filePath());
        path.replace(u'/', u'\\');
        if (owned.contains(pathKey(path)))
            blocks += (std::uint64_t(it.fileInfo().size()) + 4095) / 4096;
    }
    return blocks;
}

std::uint32_t blocksInUse(db::Database &, const Location &directory)
{
    std::uint64_t blocks = 0;
    if (disk::kind(directory.volume.labFolder, directory.nativePath()) != disk::Kind::Folder)
        return 0;
    QDirIterator it(directory.diskPath(),
                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        blocks += (std::uint64_t(it.fileInfo().size()) + 4095) / 4096;
    }
    return std::uint32_t(std::min<std::uint64_t>(blocks, 0xFFFFFFFFu));
}

nwc::Completion createDirectory(db::Database &db, const Location &parent,
                                const QByteArray &longName, nwc::ObjectId creator,
                                const QDateTime &now, Location *created)
{
    if (!isAcceptableName(parent.volume, longName) || !isDirectory(parent))
        return nwc::cc::InvalidPath;
    const QString name = diskName(parent.volume, longName);
    QByteArray dosName;
    if (const std::optional<QuickName> quick = quickName(db, parent, name, {})) {
        if (quick->taken())
            return nwc::cc::FileExists;
        dosName = quick->dosName;
    } else {
        const QList<Entry> siblings = listEntries(db, parent, true);
        if (nameTaken(siblings, name, {}))
            return nwc::cc::FileExists;
        dosName = newDosName(parent.volume, siblings, name, {});
    }
    const Location at{parent.volume, childPath(parent.path, name)};
    if (!makeRoom(parent))
        return diskFailure();
    // The rows come first, recorded with the journal row, then the folder (Journal.h).
    deleteRows(db, at.volume, at.path);
    detail::insertRow(db, at.volume, newEntry(at.path, dosName, true, creator, now));
    journal::Record record(db, {journal::Kind::Create,
                                at.volume.key,
                                QByteArray(),
                                at.nativePath(),
                                at.path,
                                at.path,
                                0,
                                {}});
    if (!disk::makeFolder(at.volume.labFolder, at.nativePath())) {
        const nwc::Completion failed = diskFailure();
        deleteRows(db, at.volume, at.path);
        record.close(db);
        return failed;
    }
    journal::reached(journal::Kind::Create, 2);
    record.close(db);
    journal::reached(journal::Kind::Create, 3);
    if (created)
        *created = at;
    return nwc::cc::Success;
}

FolderNames folderNames(db::Database &db, const Location &directory)
{
    detail::prune(db, directory);
    if (!isDirectory(directory))
        return {};
    return namesOf(listEntries(db, directory, true));
}

nwc::Completion writeFile(db::Database &db, const Location &parent, const QByteArray &longName,
                          const QByteArray &contents, nwc::ObjectId creator, const QDateTime &now,
                          Location *written, FolderNames *given)
{
    if (!isAcceptableName(parent.volume, longName) || !isDirectory(parent))
        return nwc::cc::InvalidPath;
    QString name = diskName(parent.volume, longName);
    std::optional<QuickName> quick;
    if (!given)
        quick = quickName(db, parent, name, {});
    // A file named by a DOS name that is not its long name's is left to a listing.
    if (quick && (quick->byName.size() > 1 || (quick->byName.empty() && !quick->byDos.empty())))
        quick.reset();
    FolderNames listed;
    if (!given && !quick)
        listed = namesOf(listEntries(db, parent, true));
    FolderNames &names = given ? *given : listed;
    // The file a client names, by its long name or else by its DOS name.
    QString existingKey;
    FolderNames::Taker quickExisting;
    const FolderNames::Taker *existing = nullptr;
    if (quick) {
        if (!quick->byName.empty()) {
            const detail::IndexedName &n = quick->byName.front();
            quickExisting = {n.name, QByteArray(), n.directory};
            existing = &quickExisting;
            existingKey = pathKey(n.name);
        }
    } else {
        if (names.byKey.contains(pathKey(name)))
            existingKey = pathKey(name);
        else
            existingKey = names.keyOfDos.value(platform::oemUpper(toOem(name)));
        existing = existingKey.isNull() ? nullptr : &*names.byKey.constFind(existingKey);
    }
    if (existing && existing->directory)
        return nwc::cc::FileExists;
    if (existing)
        name = existing->name;
    const Location at{parent.volume, childPath(parent.path, name)};
    if (quick ? !quick->byDos.empty() : nameTaken(names, name, existingKey))
        return nwc::cc::FileExists;

    if (!makeRoom(parent))
        return diskFailure();
    // A new file's rows come first, recorded with the journal row that names the file written
    // beside it; an older file's rows change once its new contents hold its name (Journal.h).
    QByteArray dosName;
    if (!existing) {
        deleteRows(db, at.volume, at.path);
        dosName = quick ? quick->dosName : newDosName(at.volume, names, name, {});
        detail::insertRow(db, at.volume, newEntry(at.path, dosName, false, creator, now));
    }
    const QByteArray temporary = disk::temporaryName();
    journal::Record record(db, {journal::Kind::Write, at.volume.key,
                                Location{at.volume, parent.path}.nativePath() + '/' + temporary,
                                at.nativePath(), at.path, at.path, 0,
                                existing ? QByteArray() : QByteArray("new")});
    // The disk shows the modify time NetWare keeps, so that a user looking at the folder sees
    // it. A link that holds the name is refused: what it leads to is no file of the volume.
    if (!disk::save(at.volume.labFolder, at.nativePath(), contents, now, temporary)) {
        const nwc::Completion failed = diskFailure();
        if (!existing)
            deleteRows(db, at.volume, at.path);
        record.close(db);
        return failed;
    }
    journal::reached(journal::Kind::Write, 2);

    if (existing) {
        // Given names were listed by folderNames, which forgot the rows of gone items.
        if (given)
            detail::ensureRow(db, at);
        else
            rowForChange(db, at);
        db.query("UPDATE entries SET modify_date = ?, modify_time = ?, access_date = ?, "
                 "modifier = ?, attributes = attributes | ? WHERE volume_id = ? AND path_key = ?",
                 dosDate(now), dosTime(now), dosDate(now), creator, nwc::FA_ARCHIVE, at.volume.key,
                 pathKey(at.path))
            .run();
    } else {
        const QString key = pathKey(name);
        names.byKey.insert(key, {name, dosName, false});
        if (!names.keyOfDos.contains(dosName))
            names.keyOfDos.insert(dosName, key);
    }
    record.close(db);
    journal::reached(journal::Kind::Write, 3);
    if (written)
        *written = at;
    return nwc::cc::Success;
}

nwc::Completion removeEntry(db::Database &db, const Location &location)
{
    const QByteArray path = location.nativePath();
    const detail::DiskItem item = detail::diskItem(path, location.volume.labFolder);
    if (location.isRoot() || !item.exists)
        return nwc::cc::InvalidPath;
    // The rows go once the disk has let the entry go; a program killed in between leaves a
    // journal row that says which (Journal.h).
    journal::Record record(db, {journal::Kind::Remove,
                                location.volume.key,
                                location.nativePath(),
                                QByteArray(),
                                location.path,
                                QString(),
                                0,
                                {}});
    if (item.directory ? !disk::removeFolder(location.volume.labFolder, path)
                       : !disk::removeFile(location.volume.labFolder, path)) {
        const nwc::Completion failed = item.directory && (errno == ENOTEMPTY || errno == EEXIST)
                                           ? nwc::cc::DirectoryNotEmpty
                                           : diskFailure();
        if (failed == nwc::cc::DirectoryNotEmpty)
            detail::reportUnseen(location);
        record.close(db);
        return failed;
    }
    journal::reached(journal::Kind::Remove, 2);
    detail::forgetRows(db, location);
    record.close(db);
    journal::reached(journal::Kind::Remove, 3);
    return nwc::cc::Success;
}

void detail::reportUnseen(const Location &folder)
{
    DIR *dir = disk::folderStream(disk::openFolder(folder.volume.labFolder, folder.nativePath()));
    if (!dir)
        return;
    QByteArrayList names;
    while (const dirent *d = readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        if (d->d_type == DT_LNK || disk::isTemporaryName(name) ||
            (d->d_type != DT_REG && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN))
            names << name;
    }
    closedir(dir);
    if (!names.isEmpty())
        qCWarning(db::logModel).noquote()
            << "the folder" << folder.path << "cannot be removed: it holds"
            << QString::fromUtf8(names.join(", "))
            << "which no client sees (a link, or a file another program is writing)";
}

void detail::forgetRows(db::Database &db, const Location &location)
{
    deleteRows(db, location.volume, location.path);
}

nwc::Completion renameEntry(db::Database &db, const Location &location, const Location &newParent,
                            const QByteArray &newLongName)
{
    if (location.isRoot() || !isItem(location) || newParent.volume.key != location.volume.key ||
        !isAcceptableName(newParent.volume, newLongName) || !isDirectory(newParent))
        return nwc::cc::InvalidPath;
    const QString oldKey = pathKey(location.path);
    const QString parentKey = pathKey(newParent.path);
    // A directory cannot move below itself.
    if (parentKey == oldKey || parentKey.startsWith(oldKey + u'\\'))
        return nwc::cc::InvalidPath;
    const QString name = diskName(newParent.volume, newLongName);
    const Location to{newParent.volume, childPath(newParent.path, name)};
    if (to.path == location.path)
        return nwc::cc::Success;
    QByteArray madeDosName;
    if (const std::optional<QuickName> quick = quickName(db, newParent, name, location.path)) {
        if (quick->taken())
            return nwc::cc::FileExists;
        madeDosName = quick->dosName;
    } else {
        const QList<Entry> siblings = listEntries(db, newParent, true);
        if (nameTaken(siblings, name, location.path))
            return nwc::cc::FileExists;
        madeDosName = newDosName(to.volume, siblings, name, location.path);
    }
    const Entry old = *entry(db, location);
    // A change of case alone keeps the DOS name; a new name gets one made in its directory.
    const bool sameName = pathKey(to.path) == oldKey;
    const QByteArray dosName = sameName ? old.dosName : madeDosName;

    // The rows move first, recorded with the journal row, then the disk: a program killed in
    // between leaves what the next open finishes or undoes (lab/server/Journal.h).
    if (!sameName)
        deleteRows(db, to.volume, to.path);
    if (!detail::row(db, location.volume, location.path))
        detail::insertRow(db, location.volume, old);
    detail::moveRows(db, location, to, dosName);
    const QByteArray fromDisk = location.nativePath();
    const QByteArray toDisk = to.nativePath();
    journal::Record record(db, {journal::Kind::Rename, location.volume.key, fromDisk, toDisk,
                                location.path, to.path, 0, old.dosName});
    if (!disk::rename(location.volume.labFolder, fromDisk, toDisk)) {
        detail::moveRows(db, to, location, old.dosName);
        record.close(db);
        return nwc::cc::IoError;
    }
    journal::reached(journal::Kind::Rename, 2);
    record.close(db);
    journal::reached(journal::Kind::Rename, 3);
    return nwc::cc::Success;
}

void detail::moveRows(db::Database &db, const Location &from, const Location &to,
                      const QByteArray &dosName)
{
    const QString oldKey = pathKey(from.path);
    const QString newKey = pathKey(to.path);
    const detail::SubtreeKeys keys = detail::subtreeKeys(oldKey);
    QList<std::pair<std::int64_t, QString>> moved;
    {
        auto s = db.query(
            (std::string("SELECT id, path_key FROM entries WHERE ") + detail::SubtreeWhere).c_str(),
            from.volume.key, keys.key, from.volume.key, keys.below, keys.end);
        while (s.step())
            moved.append({s.int64(0), newKey + s.text(1).mid(oldKey.size())});
    }
    // Keys are made letter by letter, so a parent's key is its child's key up to the last '\\'.
    // The entry itself takes its DOS name in the same change.
    bool named = false;
    for (const auto &[id, key] : moved) {
        const QString parentKey = key.left(std::max<qsizetype>(key.lastIndexOf(u'\\'), 0));
        if (key == newKey) {
            db.query("UPDATE entries SET path_key = ?, parent_key = ?, dos_name = ? WHERE id = ?",
                     key, parentKey, dosName, id)
                .run();
            named = true;
        } else {
            db.query("UPDATE entries SET path_key = ?, parent_key = ? WHERE id = ?", key, parentKey,
                     id)
                .run();
        }
    }
    if (!named)
        db.query("UPDATE entries SET dos_name = ? WHERE volume_id = ? AND path_key = ?", dosName,
                 from.volume.key, newKey)
            .run();
    // What connections hold open or locked below it goes along: the server keeps them by entry.
    for (const char *table : {"open_files", "record_locks"})
        db.query((std::string("UPDATE ") + table +
                  " SET path_key = ? || substr(path_key, ?) WHERE " + detail::SubtreeWhere)
                     .c_str(),
                 newKey, oldKey.size() + 1, from.volume.key, keys.key, from.volume.key, keys.below,
                 keys.end)
            .run();
}

nwc::Completion setDosName(db::Database &db, const Location &location, const QByteArray &dosName)
{
    if (location.isRoot() || !isValidDosName(dosName))
        return nwc::cc::InvalidPath;
    const Location parent{location.volume, detail::parentPath(location.path)};
    for (const Entry &e : listEntries(db, parent, true))
        if (e.dosName == dosName && e.path != location.path)
            return nwc::cc::FileExists;
    rowForChange(db, location);
    db.query("UPDATE entries SET dos_name = ? WHERE volume_id = ? AND path_key = ?", dosName,
             location.volume.key, pathKey(location.path))
        .run();
    return nwc::cc::Success;
}

} // namespace lab::server::fs
