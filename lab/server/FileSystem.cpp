#include "lab/server/FileSystem.h"

#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DiskNames.h"
#include "lab/server/Oem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// What every part of the file system shares: names, dates, wildcards and the entries' rows.

namespace lab::server::fs {

namespace {

// The characters DOS allows in a name: capitals, digits, the marks below, and the bytes from
// 0x80 up (the code page's letters). A table, since a listing asks it of every character of
// every name.
constexpr std::array<bool, 256> DosChars = [] {
    std::array<bool, 256> chars{};
    for (int c = 0x80; c < 0x100; ++c)
        chars[c] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        chars[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        chars[static_cast<unsigned char>(c)] = true;
    for (const char c : std::string_view("!#$%&'()-@^_`{}~"))
        chars[static_cast<unsigned char>(c)] = true;
    return chars;
}();

bool isDosChar(char c)
{
    return DosChars[static_cast<unsigned char>(c)];
}

constexpr const char *RowColumns =
    "id, entry_number, dos_name, attributes, creation_date, creation_time, modify_date, "
    "modify_time, access_date, archive_date, archive_time, creator, modifier, archiver, "
    "inherited_rights_mask, space_limit, path_key";

detail::Row readRow(const db::Statement &s)
{
    detail::Row r;
    r.id = s.int64(0);
    Entry &e = r.meta;
    e.entryNumber = std::uint32_t(s.int64(1));
    e.dosName = s.blob(2);
    e.attributes = std::uint32_t(s.int64(3));
    e.creationDate = std::uint16_t(s.integer(4));
    e.creationTime = std::uint16_t(s.integer(5));
    e.modifyDate = std::uint16_t(s.integer(6));
    e.modifyTime = std::uint16_t(s.integer(7));
    e.lastAccessDate = std::uint16_t(s.integer(8));
    e.archiveDate = std::uint16_t(s.integer(9));
    e.archiveTime = std::uint16_t(s.integer(10));
    e.creator = nwc::ObjectId(s.int64(11));
    e.modifier = nwc::ObjectId(s.int64(12));
    e.archiver = nwc::ObjectId(s.int64(13));
    e.inheritedRightsMask = std::uint16_t(s.integer(14));
    e.spaceLimit = std::uint32_t(s.int64(15));
    return r;
}

} // namespace

QString Location::diskPath() const
{
    if (path.isEmpty())
        return volume.folder;
    // A made name stands for the disk's bytes (see DiskNames.h).
    if (path.contains(u'%'))
        return QFile::decodeName(nativePath());
    return volume.folder + u'/' + QString(path).replace(u'\\', u'/');
}

QByteArray Location::nativePath() const
{
    return detail::diskPath(volume.folder, path);
}

QList<std::uint8_t> Volume::nameSpaces() const
{
    if (longNameSpace)
        return {nwc::NsDos, nwc::NsLong};
    return {nwc::NsDos};
}

std::uint16_t dosDate(const QDateTime &time)
{
    const QDateTime t = time.toUTC();
    if (!t.isValid() || t.date().year() < 1980)
        return 0;
    const QDate d = t.date();
    const int year = std::min(d.year() - 1980, 127);
    return std::uint16_t(year << 9 | d.month() << 5 | d.day());
}

std::uint16_t dosTime(const QDateTime &time)
{
    const QDateTime t = time.toUTC();
    if (!t.isValid() || t.date().year() < 1980)
        return 0;
    const QTime c = t.time();
    return std::uint16_t(c.hour() << 11 | c.minute() << 5 | c.second() / 2);
}

QDateTime fromDos(std::uint16_t date, std::uint16_t time)
{
    const QDate d(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F);
    if (date == 0 || !d.isValid())
        return {};
    const QTime t(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    return QDateTime(d, t.isValid() ? t : QTime(0, 0), Qt::UTC);
}

bool wildcardMatch(const QByteArray &pattern, const QByteArray &name)
{
    // Capitals change no star or dot, so the patterns of every name need no name in capitals.
    if (pattern == "*" || pattern == "*.*")
        return true;
    QByteArray p = platform::oemUpper(pattern);
    const QByteArray n = platform::oemUpper(name);
    // A pattern ending in '.' asks for names without an extension.
    if (p.endsWith('.')) {
        if (n.contains('.'))
            return false;
        p.chop(1);
    }
    return starMatch(p, n.size(), [&](qsizetype i) { return n[i]; });
}

bool isValidDosName(const QByteArray &name)
{
    const qsizetype dot = name.indexOf('.');
    const qsizetype base = dot < 0 ? name.size() : dot;
    const qsizetype ext = dot < 0 ? 0 : name.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3 || (dot >= 0 && ext == 0))
        return false;
    // Every character but the first dot; a second one is no character DOS allows.
    for (qsizetype i = 0; i < name.size(); ++i)
        if (i != dot && !isDosChar(name[i]))
            return false;
    return true;
}

QByteArray makeDosName(const QByteArray &longName,
                       const std::function<bool(const QByteArray &)> &taken)
{
    return detail::DosNamer().make(longName, taken);
}

namespace detail {

QByteArray DosNamer::make(const QByteArray &longName,
                          const std::function<bool(const QByteArray &)> &taken)
{
    return makeFrom(platform::oemUpper(longName),
                    [&taken](QByteArrayView name) { return taken(name.toByteArray()); });
}

QByteArray DosNamer::makeFromCapitals(const QByteArray &upper, const ShortNameTable<bool> &taken)
{
    return makeFrom(upper, [&taken](QByteArrayView name) { return taken.contains(name); });
}

template <typename Taken> QByteArray DosNamer::makeFrom(const QByteArray &upper, const Taken &taken)
{
    if (isValidDosName(upper) && !taken(upper))
        return upper;
    // A leading dot starts no extension (".profile").
    const qsizetype dot = upper.lastIndexOf('.');
    // The base's first six DOS characters, '.', the extension's first three.
    char family[6 + 1 + 3];
    qsizetype base = 0;
    for (qsizetype i = 0; i < (dot > 0 ? dot : upper.size()) && base < 6; ++i)
        if (isDosChar(upper[i]))
            family[base++] = upper[i];
    family[base] = '.';
    qsizetype ext = 0;
    for (qsizetype i = dot > 0 ? dot + 1 : upper.size(); i < upper.size() && ext < 3; ++i)
        if (isDosChar(upper[i]))
            family[base + 1 + ext++] = upper[i];
    // Every "~N" below the one the last name of this base and extension took was taken then,
    // and what is taken stays taken.
    int &n = next_[QByteArrayView(family, base + 1 + ext)];
    char candidate[8 + 1 + 3 + 16];
    for (n = std::max(n, 1);; ++n) {
        char tail[16];
        tail[0] = '~';
        const qsizetype tailSize = std::to_chars(tail + 1, tail + sizeof tail, n).ptr - tail;
        const qsizetype kept = std::clamp<qsizetype>(8 - tailSize, 0, base);
        std::memcpy(candidate, family, std::size_t(kept));
        std::memcpy(candidate + kept, tail, std::size_t(tailSize));
        qsizetype size = kept + tailSize;
        if (ext > 0) {
            candidate[size++] = '.';
            std::memcpy(candidate + size, family + base + 1, std::size_t(ext));
            size += ext;
        }
        if (!taken(QByteArrayView(candidate, size)))
            return QByteArray(candidate, size);
    }
}

QString pathKey(const QString &path)
{
    // Most names are ASCII, whose key is the name in small letters (capitals folded back): a
    // listing makes one key per entry, and the way through UCS-4 costs it more than the disk.
    // Both loops run without a branch on the characters.
    const auto *const begin = reinterpret_cast<const char16_t *>(path.constData());
    const char16_t *const end = begin + path.size();
    char16_t bits = 0;
    bool capitals = false;
    for (const char16_t *c = begin; c != end; ++c) {
        bits |= *c;
        capitals |= char16_t(*c - u'A') < 26;
    }
    if (bits >= 0x80 || path.isEmpty())
        return db::nameKey(path);
    if (!capitals)
        return path;
    QString key(path.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(key.data());
    for (const char16_t *c = begin; c != end; ++c, ++out)
        *out = char16_t(*c + (char16_t(*c - u'A') < 26 ? u'a' - u'A' : 0));
    return key;
}

QString childPath(const QString &directory, const QString &name)
{
    return directory.isEmpty() ? name : directory + u'\\' + name;
}

QString parentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'\\');
    return slash < 0 ? QString() : path.left(slash);
}

QString leafName(const QString &path)
{
    return path.mid(path.lastIndexOf(u'\\') + 1);
}

std::optional<Row> row(db::Database &db, const Volume &volume, const QString &path)
{
    return rowByKey(db, volume, pathKey(path));
}

QHash<QString, Row> rowsByKeys(db::Database &db, const Volume &volume, const QStringList &keys)
{
    // One statement for many keys spares each its own trip through the statement; a few sizes
    // of it, the places past the keys given bound to NULL (which nothing equals), keep the
    // statements few enough to stay prepared.
    QHash<QString, Row> rows;
    rows.reserve(keys.size());
    constexpr qsizetype Sizes[] = {16, 64, 256};
    for (qsizetype from = 0; from < keys.size();) {
        qsizetype size = Sizes[std::size(Sizes) - 1];
        for (const qsizetype s : Sizes)
            if (s >= keys.size() - from) {
                size = s;
                break;
            }
        std::string sql = std::string("SELECT ") + RowColumns +
                          " FROM entries WHERE volume_id = ? AND path_key IN (?";
        for (qsizetype i = 1; i < size; ++i)
            sql += ", ?";
        sql += ')';
        db::Statement s(db, sql.c_str());
        s.bind(1, volume.key);
        for (qsizetype i = 0; i < size; ++i) {
            if (from + i < keys.size())
                s.bind(int(i) + 2, keys[from + i]);
            else
                s.bind(int(i) + 2, nullptr);
        }
        while (s.step())
            rows.insert(s.text(16), readRow(s));
        from += size;
    }
    return rows;
}

namespace {
constexpr std::size_t HashSeed = std::size_t(0x9E3779B97F4A7C15ull);

// The hash of a name key by its UTF-8 bytes, as the store keeps it. A key is a dozen bytes or
// so, hashed once per row swept and once per item found: eight bytes at a time, without the
// set-up of the general hash. Two keys that meet on it are looked up by key.
std::uint64_t nameHash(QByteArrayView utf8Key)
{
    const char *p = utf8Key.data();
    std::size_t n = std::size_t(utf8Key.size());
    std::uint64_t h = HashSeed ^ (n * 0xFF51AFD7ED558CCDull);
    const auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    std::uint64_t tail = 0;
    if (n != 0)
        std::memcpy(&tail, p, n);
    mix(tail ^ (std::uint64_t(n) << 56));
    return h ^ (h >> 32);
}

std::uint64_t nameHash(QStringView nameKey)
{
    // Most names are ASCII, whose UTF-8 is one byte per character: no conversion allocates.
    char ascii[256];
    if (nameKey.size() <= qsizetype(sizeof ascii)) {
        qsizetype i = 0;
        for (; i < nameKey.size() && nameKey[i].unicode() < 0x80; ++i)
            ascii[i] = char(nameKey[i].unicode());
        if (i == nameKey.size())
            return nameHash(QByteArrayView(ascii, i));
    }
    return nameHash(QByteArrayView(nameKey.toUtf8()));
}
} // namespace

PackedRows::PackedRows(const Volume &volume, const QString &directory, std::int64_t after,
                       std::int64_t upTo)
    : volume_(volume.key), parentKey_(pathKey(directory)), lastId_(after), upTo_(upTo)
{
}

std::optional<std::pair<std::int64_t, std::int64_t>>
PackedRows::idRange(db::Database &db, const Volume &volume, const QString &directory)
{
    // One end each: a statement asking for both would go through every row.
    const QString parentKey = pathKey(directory);
    auto first = db.query("SELECT id FROM entries INDEXED BY entries_children"
                          " WHERE volume_id = ? AND parent_key = ? ORDER BY id LIMIT 1",
                          volume.key, parentKey);
    if (!first.step())
        return std::nullopt;
    auto last = db.query("SELECT id FROM entries INDEXED BY entries_children"
                         " WHERE volume_id = ? AND parent_key = ? ORDER BY id DESC LIMIT 1",
                         volume.key, parentKey);
    if (!last.step())
        return std::nullopt;
    return std::pair{first.int64(0), last.int64(0)};
}

bool PackedRows::sweep(db::Database &db, std::size_t count)
{
    if (complete_)
        return true;
    const qsizetype skip = parentKey_.isEmpty() ? 0 : parentKey_.toUtf8().size() + 1;
    static const std::string sql = std::string("SELECT ") + RowColumns +
                                   " FROM entries INDEXED BY entries_children"
                                   " WHERE volume_id = ? AND parent_key = ? AND id > ? AND id <= ?"
                                   " ORDER BY id LIMIT ?";
    auto s = db.query(sql.c_str(), volume_, parentKey_, lastId_, upTo_, std::int64_t(count));
    std::size_t read = 0;
    // The columns are read where they lie: a long folder's rows make no strings on the way.
    while (s.step()) {
        ++read;
        if (blocks_.empty() || blocks_.back().size() == BlockSize) {
            blocks_.emplace_back();
            blocks_.back().reserve(BlockSize);
        }
        rows_.push_back(std::uint32_t((blocks_.size() - 1) * BlockSize + blocks_.back().size()));
        Packed &p = blocks_.back().emplace_back();
        p.id = s.int64(0);
        lastId_ = p.id;
        p.entryNumber = std::uint32_t(s.int64(1));
        const QByteArrayView dos = s.blobView(2);
        // A name longer than a DOS name could be is no name the lab gave: it is looked up.
        p.unsure = dos.size() > qsizetype(sizeof p.dos);
        p.dosSize = std::uint8_t(std::min<qsizetype>(dos.size(), sizeof p.dos));
        std::copy_n(dos.data(), p.dosSize, p.dos);
        p.attributes = std::uint32_t(s.int64(3));
        p.creationDate = std::uint16_t(s.int64(4));
        p.creationTime = std::uint16_t(s.int64(5));
        p.modifyDate = std::uint16_t(s.int64(6));
        p.modifyTime = std::uint16_t(s.int64(7));
        p.accessDate = std::uint16_t(s.int64(8));
        p.archiveDate = std::uint16_t(s.int64(9));
        p.archiveTime = std::uint16_t(s.int64(10));
        p.creator = std::uint32_t(s.int64(11));
        p.modifier = std::uint32_t(s.int64(12));
        p.archiver = std::uint32_t(s.int64(13));
        p.inheritedRightsMask = std::uint16_t(s.int64(14));
        p.spaceLimit = std::uint32_t(s.int64(15));
        const QByteArrayView key = s.textView(16);
        hashes_.push_back(nameHash(key.sliced(std::min(skip, key.size()))));
    }
    return read < count;
}

void PackedRows::absorb(PackedRows &&other)
{
    const std::uint32_t offset = std::uint32_t(blocks_.size() * BlockSize);
    for (const std::uint32_t row : other.rows_)
        rows_.push_back(row + offset);
    hashes_.insert(hashes_.end(), other.hashes_.cbegin(), other.hashes_.cend());
    for (std::vector<Packed> &block : other.blocks_)
        blocks_.push_back(std::move(block));
    other.blocks_.clear();
    other.hashes_.clear();
    other.rows_.clear();
}

void PackedRows::seal()
{
    if (complete_)
        return;
    complete_ = true;
    std::size_t size = 16;
    while (size < hashes_.size() * 2)
        size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < hashes_.size(); ++i) {
        const std::uint64_t hash = hashes_[i];
        const std::uint32_t row = rows_[i];
        // A name too long to keep is looked up by its key, as one whose hash another shares.
        bool shared = rowAt(row).unsure;
        std::size_t at = std::size_t(hash) & (size - 1);
        for (; slots_[at].row != NoRow; at = (at + 1) & (size - 1))
            if (slots_[at].hash == hash)
                shared = slots_[at].shared = true;
        slots_[at] = {hash, row, shared};
    }
    hashes_ = {};
    rows_ = {};
}

PackedRows::Found PackedRows::find(const QString &nameKey, Row &row) const
{
    if (!complete_)
        return Found::Unsure;
    const std::uint64_t hash = nameHash(QStringView(nameKey));
    const std::size_t mask = slots_.size() - 1;
    const Slot *at = nullptr;
    for (std::size_t i = std::size_t(hash) & mask; slots_[i].row != NoRow; i = (i + 1) & mask)
        if (slots_[i].hash == hash) {
            at = &slots_[i];
            break;
        }
    if (!at)
        return Found::No;
    if (at->shared)
        return Found::Unsure;
    const Packed *it = &rowAt(at->row);
    row = Row{};
    row.id = it->id;
    Entry &e = row.meta;
    e.entryNumber = it->entryNumber;
    e.dosName = QByteArray(it->dos, it->dosSize);
    e.attributes = it->attributes;
    e.creationDate = it->creationDate;
    e.creationTime = it->creationTime;
    e.modifyDate = it->modifyDate;
    e.modifyTime = it->modifyTime;
    e.lastAccessDate = it->accessDate;
    e.archiveDate = it->archiveDate;
    e.archiveTime = it->archiveTime;
    e.creator = it->creator;
    e.modifier = it->modifier;
    e.archiver = it->archiver;
    e.inheritedRightsMask = it->inheritedRightsMask;
    e.spaceLimit = it->spaceLimit;
    return Found::Yes;
}

SubtreeKeys subtreeKeys(const QString &pathKey)
{
    // Keys compare by their bytes, and ']' follows '\\': every key below starts with the
    // entry's key and '\\', and comes before the entry's key and ']'.
    return {pathKey, pathKey + u'\\', pathKey + u']'};
}

namespace {

// Rows looked up by their key, and keys without a row, kept until another program commits: a
// request asks for the same few rows (a path's folders, the entry) as the one before it. A row
// this program changes is forgotten by itself (a copy's commits change files, not the folders
// above them); a row made or moved may take a key kept as without one, so those all go.
struct KeptRows
{
    using Place = std::pair<std::int64_t, QString>; // the volume and the key
    QHash<Place, Row> rows;
    QHash<std::int64_t, Place> places; // of the rows kept, by id
    QSet<Place> missing;

    void forget(db::RowChange change, std::int64_t id)
    {
        if (change != db::RowChange::Inserted)
            if (const auto it = places.constFind(id); it != places.cend()) {
                rows.remove(*it);
                places.erase(it);
            }
        if (change != db::RowChange::Deleted)
            missing.clear();
    }
};

// Whether a folder's children have rows, kept until a row is made or moved (which can give a
// folder its first) or removed or moved (which can take its last). A folder dropped in by hand
// has none, and its items' rows and DOS names are then known without a look each.
struct KeptFolders
{
    using Place = std::pair<std::int64_t, QString>; // the volume and the folder's key
    QSet<Place> withRows;
    QSet<Place> withoutRows;
};

KeptFolders *keptFolders(db::Database &db)
{
    static const std::string name = "fs::foldersWithRows";
    return db.keptByRow<KeptFolders>(name, "entries",
                                     [](KeptFolders &k, db::RowChange change, std::int64_t) {
                                         if (change != db::RowChange::Deleted)
                                             k.withoutRows.clear();
                                         if (change != db::RowChange::Inserted)
                                             k.withRows.clear();
                                     });
}

} // namespace

std::optional<Row> rowByKey(db::Database &db, const Volume &volume, const QString &key)
{
    constexpr qsizetype MostKept = 4096;
    static const std::string name = "fs::rowByKey";
    KeptRows *kept = db.keptByRow<KeptRows>(
        name, "entries",
        [](KeptRows &k, db::RowChange change, std::int64_t id) { k.forget(change, id); });
    KeptRows::Place place(volume.key, key);
    if (kept) {
        if (const auto it = kept->rows.constFind(place); it != kept->rows.cend())
            return *it;
        if (kept->missing.contains(place))
            return std::nullopt;
    }
    // In a folder already known to hold no rows, none is looked for.
    if (!key.isEmpty())
        if (KeptFolders *folders = keptFolders(db);
            folders && folders->withoutRows.contains(KeptFolders::Place(
                           volume.key, key.left(std::max<qsizetype>(key.lastIndexOf(u'\\'), 0)))))
            return std::nullopt;
    static const std::string sql =
        std::string("SELECT ") + RowColumns + " FROM entries WHERE volume_id = ? AND path_key = ?";
    auto s = db.query(sql.c_str(), volume.key, key);
    std::optional<Row> found;
    if (s.step())
        found = readRow(s);
    if (kept) {
        if (kept->rows.size() + kept->missing.size() >= MostKept) {
            kept->rows.clear();
            kept->places.clear();
            kept->missing.clear();
        }
        if (found) {
            kept->places.insert(found->id, place);
            kept->rows.insert(std::move(place), *found);
        } else {
            kept->missing.insert(std::move(place));
        }
    }
    return found;
}

QHash<QString, Row> childRows(db::Database &db, const Volume &volume, const QString &directory)
{
    QHash<QString, Row> rows;
    const QString parentKey = pathKey(directory);
    // The root's children have no '\\' before their names.
    const qsizetype skip = parentKey.isEmpty() ? 0 : parentKey.size() + 1;
    auto s = db.query((std::string("SELECT ") + RowColumns +
                       " FROM entries WHERE volume_id = ? AND parent_key = ?")
                          .c_str(),
                      volume.key, parentKey);
    while (s.step())
        rows.insert(s.text(16).mid(skip), readRow(s));
    return rows;
}

bool hasChildRows(db::Database &db, const Volume &volume, const QString &directoryKey)
{
    KeptFolders *kept = keptFolders(db);
    KeptFolders::Place place(volume.key, directoryKey);
    if (kept) {
        if (kept->withRows.contains(place))
            return true;
        if (kept->withoutRows.contains(place))
            return false;
    }
    static const char *const sql =
        "SELECT 1 FROM entries WHERE volume_id = ? AND parent_key = ? LIMIT 1";
    const bool has = db.query(sql, volume.key, directoryKey).step();
    if (kept) {
        constexpr qsizetype MostKept = 4096;
        if (kept->withRows.size() + kept->withoutRows.size() >= MostKept) {
            kept->withRows.clear();
            kept->withoutRows.clear();
        }
        (has ? kept->withRows : kept->withoutRows).insert(std::move(place));
    }
    return has;
}

void insertRow(db::Database &db, const Volume &volume, const Entry &e)
{
    const QString key = pathKey(e.path);
    db.query("INSERT INTO entries (volume_id, path_key, parent_key, entry_number, dos_name, "
             "attributes, creation_date, creation_time, modify_date, modify_time, access_date, "
             "archive_date, archive_time, creator, modifier, archiver, inherited_rights_mask, "
             "space_limit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             volume.key, key,
             e.path.isEmpty() ? std::nullopt : std::optional(pathKey(parentPath(e.path))),
             e.entryNumber, e.dosName, e.attributes, e.creationDate, e.creationTime, e.modifyDate,
             e.modifyTime, e.lastAccessDate, e.archiveDate, e.archiveTime, e.creator, e.modifier,
             e.archiver, e.inheritedRightsMask, e.spaceLimit)
        .run();
}

std::int64_t ensureRow(db::Database &db, const Location &location)
{
    if (auto r = row(db, location.volume, location.path))
        return r->id;
    const std::optional<Entry> e = entry(db, location);
    if (!e)
        throw LabError("no entry " + location.diskPath().toStdString());
    insertRow(db, location.volume, *e);
    return db.lastInsertId();
}

void prune(db::Database &db, const Location &directory)
{
    const QHash<QString, Row> rows = childRows(db, directory.volume, directory.path);
    if (rows.isEmpty())
        return;
    QSet<QString> present;
    for (const DiskItem &item : diskItems(directory.nativePath(), true, directory.volume.labFolder))
        present.insert(item.key);
    const QString parentKey = pathKey(directory.path);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (present.contains(it.key()))
            continue;
        const SubtreeKeys gone =
            subtreeKeys(parentKey.isEmpty() ? it.key() : parentKey + u'\\' + it.key());
        db.query((std::string("DELETE FROM entries WHERE ") + SubtreeWhere).c_str(),
                 directory.volume.key, gone.key, directory.volume.key, gone.below, gone.end)
            .run();
    }
}

namespace {

qint64 msecs(const statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What statx says of an item, as the volume shows it; false for a link, which could lead out
// of the volume, and for nothing.
// With an empty name (AT_EMPTY_PATH), what statx says of the open dirFd itself; mode, where
// given, takes its type.
bool readItem(int dirFd, const char *name, DiskItem &item, int flags = 0, mode_t *mode = nullptr)
{
    struct statx st;
    if (statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
        S_ISLNK(st.stx_mode))
        return false;
    if (mode)
        *mode = st.stx_mode;
    item.exists = true;
    item.directory = S_ISDIR(st.stx_mode);
    item.size = st.stx_size;
    item.modified = msecs(st.stx_mtime);
    item.accessed = msecs(st.stx_atime);
    item.born = (st.stx_mask & STATX_BTIME) ? msecs(st.stx_btime) : 0;
    return true;
}

// Whether a disk name is shown as it is, in both code pages: printable ASCII, without what
// a made name writes in hex.
bool isPlainChar(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && !std::strchr("\\:*?\"<>|%", c);
}

// The length of a plain disk name, -1 for another.
qsizetype plainNameSize(const char *raw)
{
    qsizetype size = 0;
    for (; raw[size] != '\0'; ++size)
        if (!isPlainChar(static_cast<unsigned char>(raw[size])))
            return -1;
    return size;
}

// Fills the item's names from the disk's bytes: a name no client could hold shows as the name
// the volume makes for it (see DiskNames.h).
void readName(const char *raw, DiskItem &item)
{
    qsizetype size = 0;
    bool plain = true;
    for (; raw[size] != '\0'; ++size)
        plain = plain && isPlainChar(static_cast<unsigned char>(raw[size]));
    if (plain) {
        // The common case, without a conversion: both code pages hold ASCII as it is.
        const QByteArrayView bytes(raw, size);
        item.oem = bytes.toByteArray();
        item.name = QString::fromLatin1(bytes);
        item.key = pathKey(item.name);
        return;
    }
    item.name = shownName(QByteArrayView(raw, size));
    item.oem = toOem(item.name);
    item.key = pathKey(item.name);
}

// Where an item goes in key order, with the first characters of its key packed so that most
// comparisons of a long listing read neither the key nor the item.
struct SortSlot
{
    std::uint64_t head[2] = {0, 0};
    std::uint32_t item = 0;
};

SortSlot slotOf(const DiskItem &item, std::uint32_t index)
{
    // UTF-16 units in their order, big end first, padded with zeros: a name holds no NUL, so
    // the slots of two keys compare as the keys' first eight units do.
    SortSlot slot;
    slot.item = index;
    const qsizetype n = std::min<qsizetype>(item.key.size(), 8);
    for (qsizetype i = 0; i < n; ++i)
        slot.head[i / 4] |= std::uint64_t(item.key.at(i).unicode()) << (48 - 16 * (i % 4));
    return slot;
}

} // namespace

void sortByKey(std::vector<DiskItem> &items)
{
    std::vector<SortSlot> slots;
    slots.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        slots.push_back(slotOf(items[i], std::uint32_t(i)));
    std::sort(slots.begin(), slots.end(), [&](const SortSlot &a, const SortSlot &b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        const DiskItem &x = items[a.item];
        const DiskItem &y = items[b.item];
        const int byKey = x.key.compare(y.key);
        return byKey != 0 ? byKey < 0 : x.name < y.name;
    });
    // Each item moves once, along the cycles of the order, into the place it takes.
    constexpr std::uint32_t Placed = 0xFFFFFFFF;
    std::vector<std::uint32_t> from(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
        from[i] = slots[i].item;
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == Placed || from[start] == start)
            continue;
        DiskItem held = std::move(items[start]);
        std::size_t at = start;
        while (from[at] != start) {
            const std::size_t next = from[at];
            items[at] = std::move(items[next]);
            from[at] = Placed;
            at = next;
        }
        items[at] = std::move(held);
        from[at] = Placed;
    }
}

namespace {

constexpr std::uint32_t NumberBasis = 2166136261u;

std::uint32_t hashOn(std::uint32_t h, QStringView text)
{
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

std::uint32_t finalNumber(std::uint32_t h)
{
    h &= 0x7FFFFFFF;
    return h ? h : 1;
}

} // namespace

namespace {
std::atomic<int> folderReadFault{-1};

[[noreturn]] void cannotRead(const QString &folder, int error)
{
    throw LabError("cannot read the folder " + folder.toStdString() + ": " + std::strerror(error));
}
} // namespace

int SetFolderReadFault(int afterItems)
{
    return folderReadFault.exchange(afterItems);
}

bool FolderReadFaultSet()
{
    return folderReadFault.load() >= 0;
}

void nameDiskItem(const char *raw, DiskItem &item)
{
    readName(raw, item);
}

std::vector<DiskItem> diskItems(const QString &folder, bool namesOnly)
{
    return diskItems(QFile::encodeName(folder), namesOnly);
}

std::vector<DiskItem> diskItems(const QByteArray &folder, bool namesOnly, const QString &root)
{
    std::vector<DiskItem> items;
    FolderStream stream(folder, root);
    items.reserve(stream.sizeHint());
    const auto look = namesOnly ? FolderStream::Look::NamesOnly : FolderStream::Look::Now;
    while (stream.read(items, std::numeric_limits<std::size_t>::max(), ItemKind::Any, look))
        ;
    sortByKey(items);
    return items;
}

FolderStream::FolderStream(const QString &folder) : FolderStream(QFile::encodeName(folder)) {}

FolderStream::FolderStream(const QByteArray &folder, const QString &root)
    : folder_(QFile::decodeName(folder))
{
    disk::Fd fd =
        root.isEmpty()
            ? disk::Fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
            : disk::openFolder(root, folder);
    if (!fd && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
        return; // a link is nothing on a volume: what it leads to is not listed as the folder's
    DIR *dir = disk::folderStream(std::move(fd));
    if (!dir)
        cannotRead(folder, errno);
    dir_ = dir;
    fault_ = folderReadFault.load();
}

std::size_t FolderStream::sizeHint() const
{
    // A folder's size on disk grows with its entries, a dozen bytes or more each: reserving by
    // it spares a long listing the copies of a growing list, and room never touched costs
    // nothing.
    struct stat folderStat;
    if (!dir_ || fstat(dirfd(static_cast<DIR *>(dir_)), &folderStat) != 0 ||
        folderStat.st_size <= 0)
        return 0;
    return std::size_t(std::min<off_t>(folderStat.st_size / 12, 1 << 20));
}

FolderStream::~FolderStream()
{
    close();
}

void FolderStream::close()
{
    if (dir_)
        closedir(static_cast<DIR *>(dir_));
    dir_ = nullptr;
}

bool FolderStream::read(std::vector<DiskItem> &items, std::size_t max, Kind kind, Look look,
                        const std::function<bool(const QByteArray &name)> *files)
{
    const bool filtered = files && *files;
    DIR *dir = static_cast<DIR *>(dir_);
    if (!dir || ended_)
        return false;
    const int fd = dirfd(dir);
    for (std::size_t taken = 0; taken < max;) {
        errno = 0;
        const dirent *d = fault_ == records_ ? nullptr : readdir(dir);
        if (!d) {
            const int error = fault_ == records_ ? EIO : errno;
            ended_ = true;
            if (error == 0)
                return false;
            cannotRead(folder_, error);
        }
        ++records_;
        const char *raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        // A file being written beside its target is not yet an entry of the folder.
        if (raw[0] == '.' &&
            disk::isTemporaryName(QByteArray::fromRawData(raw, qsizetype(strlen(raw)))))
            continue;
        // The type the folder records spares the look at an item of the kind not wanted.
        if (d->d_type == DT_LNK || (kind == Kind::Files && d->d_type == DT_DIR) ||
            (kind == Kind::Directories && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN))
            continue;
        // A file whose name is its code page name (plain ASCII) is turned down by that name
        // before anything is made of it: of a search by name, most files.
        const bool fileByType = d->d_type != DT_DIR && d->d_type != DT_UNKNOWN;
        const qsizetype rawSize = filtered && fileByType ? plainNameSize(raw) : -1;
        if (rawSize >= 0 && !(*files)(QByteArray::fromRawData(raw, rawSize)))
            continue;
        DiskItem item;
        readName(raw, item);
        if (look != Look::Now && d->d_type != DT_UNKNOWN &&
            // An item is looked up later by its name in the server's code page: where that
            // is not the disk's name (beyond ASCII), it is looked up now.
            (look == Look::NamesOnly || item.oem == QByteArrayView(raw))) {
            item.exists = true;
            item.directory = d->d_type == DT_DIR;
            item.pending = look == Look::Later;
        } else if (!readItem(fd, raw, item)) {
            continue;
        }
        if ((kind == Kind::Files && item.directory) ||
            (kind == Kind::Directories && !item.directory))
            continue;
        if (filtered && rawSize < 0 && !item.directory && !item.oem.isEmpty() &&
            !(*files)(item.oem))
            continue;
        items.push_back(std::move(item));
        ++taken;
    }
    return true;
}

bool FolderStream::lookUp(DiskItem &item) const
{
    if (!item.pending)
        return item.exists;
    item.pending = false;
    item.exists = dir_ && readItem(dirfd(static_cast<DIR *>(dir_)), item.oem.constData(), item);
    return item.exists;
}

DiskItem diskItem(const QString &path)
{
    return diskItem(QFile::encodeName(path));
}

DiskItem diskItem(const QByteArray &path, const QString &root)
{
    DiskItem item;
    if (root.isEmpty()) {
        readItem(AT_FDCWD, path.constData(), item);
        return item;
    }
    // The item's folder is walked to from root: a link on the way leads nowhere.
    const qsizetype slash = path.lastIndexOf('/');
    const disk::Fd parent = disk::openFolder(root, path.left(slash));
    if (parent && slash >= 0)
        readItem(parent.get(), path.constData() + slash + 1, item);
    return item;
}

DiskItem openedItem(const QByteArray &path, const QString &root, disk::Fd &opened)
{
    DiskItem item;
    const qsizetype slash = path.lastIndexOf('/');
    const disk::Fd parent = disk::openFolder(root, path.left(slash));
    if (!parent || slash < 0)
        return item;
    const char *leaf = path.constData() + slash + 1;
    disk::Fd fd(
        ::openat(parent.get(), leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        // Nothing there, or a link: what a look would say. An open refused for another cause
        // (no descriptor left, no permission) leaves the look to say what is there, and the
        // open to come later and fail as it would.
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
            readItem(parent.get(), leaf, item);
        return item;
    }
    mode_t mode = 0;
    if (readItem(fd.get(), "", item, AT_EMPTY_PATH, &mode) && S_ISREG(mode))
        opened = std::move(fd);
    return item;
}

std::uint32_t numberOf(const QString &key)
{
    return finalNumber(hashOn(NumberBasis, key));
}

ChildNumbers::ChildNumbers(const QString &directoryKey)
    : start_(directoryKey.isEmpty() ? NumberBasis
                                    : hashOn(hashOn(NumberBasis, directoryKey), u"\\"))
{
}

std::uint32_t ChildNumbers::of(const QString &nameKey) const
{
    return finalNumber(hashOn(start_, nameKey));
}

DosStamp dosStamp(qint64 msecs)
{
    if (msecs == 0)
        return {};
    constexpr qint64 MsecsPerDay = 86400000;
    qint64 days = msecs / MsecsPerDay;
    qint64 msecsOfDay = msecs % MsecsPerDay;
    if (msecsOfDay < 0) {
        msecsOfDay += MsecsPerDay;
        --days;
    }
    const qint64 seconds = msecsOfDay / 1000;
    const auto timeOfDay =
        std::uint16_t((seconds / 3600) << 11 | (seconds / 60 % 60) << 5 | seconds % 60 / 2);
    // A listing stamps thousands of items of a few days: the last day's date is kept.
    thread_local qint64 lastDay = std::numeric_limits<qint64>::min();
    thread_local std::optional<std::uint16_t> lastDate;
    if (days == lastDay)
        return lastDate ? DosStamp{*lastDate, timeOfDay} : DosStamp{};
    lastDay = days;
    lastDate.reset();
    // The civil date of a day number in the proleptic Gregorian calendar, counted in eras of
    // 400 years from 1 March of the year 0, so that a leap day ends its year.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const qint64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 1980)
        return {};
    lastDate = std::uint16_t(std::min<qint64>(year - 1980, 127) << 9 | month << 5 | day);
    return DosStamp{*lastDate, timeOfDay};
}

std::uint64_t allocatedBytes(const Volume &volume, std::uint64_t size)
{
    const std::uint64_t block = std::uint64_t(volume.blockSizeKB) * 1024;
    return (size + block - 1) / block * block;
}

Entry compose(const Volume &volume, const QString &path, const DiskItem &item, const Row *row,
              const QByteArray &dosName, std::uint32_t number)
{
    Entry e;
    if (row) {
        e = row->meta;
    } else {
        // What a server gives an entry it has just been handed: dates from the disk, nobody
        // as owner, every right inheritable, and files marked for the next backup.
        const DosStamp modified = dosStamp(item.modified);
        const DosStamp born = item.born ? dosStamp(item.born) : modified;
        e.creationDate = born.date;
        e.creationTime = born.time;
        e.modifyDate = modified.date;
        e.modifyTime = modified.time;
        e.lastAccessDate = dosStamp(item.accessed).date;
        e.attributes = item.directory ? 0 : nwc::FA_ARCHIVE;
        e.entryNumber = number;
    }
    e.path = path;
    e.dosName = row ? row->meta.dosName : dosName;
    e.longName = path.isEmpty()          ? toOem(volume.name)
                 : !volume.longNameSpace ? e.dosName
                 : item.oem.isEmpty()    ? toOem(leafName(path))
                                         : item.oem;
    e.directory = item.directory;
    if (e.directory)
        e.attributes |= nwc::FA_DIRECTORY;
    else
        e.attributes &= ~nwc::FA_DIRECTORY;
    e.size = e.directory ? 0 : item.size;
    e.allocated = allocatedBytes(volume, e.size);
    return e;
}

} // namespace detail

} // namespace lab::server::fs
