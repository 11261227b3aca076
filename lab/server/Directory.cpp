/*
 * Keeps a directory tree in the lab's database and turns dotted names into object keys and back.
 * Objects are rows linked by parent, and a parsed name lists its parts leaf first, so lookups walk
 * it from the end, down from the tree's root, while rendering climbs from the object up.
 * createTree must come first, since it stores the root object that these walks start from.
 * Creation by full name fills in missing containers on the way, whereas createObjects puts a batch
 * into one container that is already there. Attributes and passwords hang on an object's key.
 * Nothing is cached and no transaction is opened here, so what was written before a throw stays
 * until the caller rolls back.
 */
#include "lab/server/Directory.h"

#include "lab/db/LabLog.h"
#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/server/Model.h"
#include "lab/server/Password.h"

#include <algorithm>

namespace lab::server::directory {

namespace {

constexpr int MaxTreeNameLength = 32;
// Object keys share the 24-bit key space of a server's ids with bindery objects, which take
// the upper half of it.
constexpr Key MaxObjectKey = 0x7FFFFF;

// Reads the columns by position, so the order here must stay that of EntryColumns. The parent is
// optional because a tree's root is stored with a null one.
Entry readEntry(const db::Statement &s)
{
    Entry e;
    e.key = s.int64(0);
    e.tree = s.int64(1);
    e.parent = s.optionalInt64(2);
    e.type = s.text(3);
    e.name = s.text(4);
    e.baseClass = s.text(5);
    return e;
}

constexpr const char *EntryColumns = "id, tree_id, parent_id, rdn_type, name, base_class";

std::string str(const QString &s)
{
    return s.toStdString();
}

// A parent of nullopt stores a null parent_id, which is how root() recognises a tree's root. The
// name is kept as given for display, and its nameKey beside it for lookups.
Key insertObject(db::Database &db, std::int64_t tree, std::optional<Key> parent,
                 const QString &type, const QString &name, const QString &baseClass)
{
    db.query("INSERT INTO objects (tree_id, parent_id, rdn_type, name, name_key, base_class) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             tree, parent, type, name, db::nameKey(name), baseClass)
        .run();
    const Key key = db.lastInsertId();
    // The key is known only once the row is written, so this throw comes after the insert and does
    // not remove the row itself.
    if (key > MaxObjectKey)
        throw LabError("the lab holds too many NDS objects");
    return key;
}

// Trailing dots make a name relative to a context, and there is none here, so they are refused. A
// leading dot is let through.
nds::ParsedName parseFull(const QString &fullName)
{
    auto parsed = nds::parseName(fullName);
    if (!parsed || parsed->trailingDots > 0)
        throw LabError("not a full NDS name: " + str(fullName));
    return *parsed;
}

// Walks down from the root creating the containers of full (all of it when wholePath, else
// all but the leaf); returns the last container.
Key ensurePath(db::Database &db, std::int64_t tree, const nds::Rdns &full, bool wholePath)
{
    Key current = root(db, tree);
    // Index 0 is the leaf. For CN=Ann.OU=Sales.O=Acme the loop starts at index 2 (O=Acme) and ends
    // at 1 (OU=Sales), or goes on to 0 when the whole path is containers.
    const qsizetype stop = wholePath ? 0 : 1;
    for (qsizetype i = full.size() - 1; i >= stop; --i) {
        const nds::Rdn &rdn = full.at(i);
        const bool top = i == full.size() - 1;
        // Siblings are matched by name without regard to type, so a type that differs from the
        // stored one is an error and not a reason to create a second object.
        if (auto existing = child(db, current, rdn.value)) {
            if (!existing->isContainer())
                throw LabError(str(rdn.value) + " is not a container");
            if (!rdn.type.isEmpty() && rdn.type != existing->type)
                throw LabError(str(rdn.value) + " is a " + str(existing->type) + ", not a " +
                               str(rdn.type));
            current = existing->key;
            continue;
        }
        // A part written without a type becomes an O directly below the root and an OU further
        // down: Sales.Acme creates O=Acme, then OU=Sales in it.
        const QString type = !rdn.type.isEmpty() ? rdn.type
                             : top               ? QStringLiteral("O")
                                                 : QStringLiteral("OU");
        // A derived O or OU is meant to hold objects, so this concerns types that were written
        // out, such as a CN in the middle of a path that does not exist yet.
        if (!nds::isContainerType(type))
            throw LabError(str(rdn.type) + "=" + str(rdn.value) + " cannot hold objects");
        current = insertObject(db, tree, current, type, rdn.value, nds::containerClassOfType(type));
    }
    return current;
}

} // namespace

std::optional<std::int64_t> findTree(db::Database &db, const QString &name)
{
    auto s = db.query("SELECT id FROM trees WHERE name_key = ?", db::nameKey(name));
    if (!s.step())
        return std::nullopt;
    return s.int64(0);
}

std::optional<std::int64_t> firstTree(db::Database &db)
{
    // MIN gives one row even for an empty table, with a null in it, so without trees the result is
    // nullopt.
    auto s = db.query("SELECT MIN(id) FROM trees");
    s.step();
    return s.optionalInt64(0);
}

QString treeName(db::Database &db, std::int64_t tree)
{
    auto s = db.query("SELECT name FROM trees WHERE id = ?", tree);
    return s.step() ? s.text(0) : QString();
}

QStringList treeNames(db::Database &db)
{
    QStringList names;
    auto s = db.query("SELECT name FROM trees ORDER BY name");
    while (s.step())
        names.append(s.text(0));
    return names;
}

// Dots and equals signs are refused because they separate the parts of NDS names. The length
// counts QString's UTF-16 units, so 32 pass and 33 do not.
std::int64_t createTree(db::Database &db, const QString &name)
{
    if (name.isEmpty() || name.size() > MaxTreeNameLength || name.contains(u'.') ||
        name.contains(u'='))
        throw LabError("not a tree name: " + str(name));
    if (findTree(db, name))
        throw LabError("the tree " + str(name) + " exists already");
    db.query("INSERT INTO trees (name, name_key) VALUES (?, ?)", name, db::nameKey(name)).run();
    const std::int64_t tree = db.lastInsertId();
    // The root row needs the tree's id, so it follows the tree's insert. Without it root() would
    // throw for this tree, and with it every walk by name.
    insertObject(db, tree, std::nullopt, QString(), nds::rootName(), QStringLiteral("Top"));
    qCInfo(db::logModel) << "created tree" << name;
    return tree;
}

Key root(db::Database &db, std::int64_t tree)
{
    auto s = db.query("SELECT id FROM objects WHERE tree_id = ? AND parent_id IS NULL", tree);
    if (!s.step())
        throw LabError("a tree without [Root]");
    return s.int64(0);
}

std::optional<Entry> entry(db::Database &db, Key key)
{
    auto s = db.query(
        (std::string("SELECT ") + EntryColumns + " FROM objects WHERE id = ?").c_str(), key);
    if (!s.step())
        return std::nullopt;
    return readEntry(s);
}

// Compares by nameKey, as insertObject stored it. The type is left to the callers to check.
std::optional<Entry> child(db::Database &db, Key parent, const QString &name)
{
    auto s = db.query((std::string("SELECT ") + EntryColumns +
                       " FROM objects WHERE parent_id = ? AND name_key = ?")
                          .c_str(),
                      parent, db::nameKey(name));
    if (!s.step())
        return std::nullopt;
    return readEntry(s);
}

// Counts direct children only, not objects further down.
int subordinateCount(db::Database &db, Key key)
{
    auto s = db.query("SELECT COUNT(*) FROM objects WHERE parent_id = ?", key);
    s.step();
    return s.integer(0);
}

// Climbs from the object to the root, which gives the leaf-first order that parsed names have. The
// root itself is left out, so both the root and an unknown key give an empty list.
nds::Rdns path(db::Database &db, Key key)
{
    nds::Rdns rdns;
    for (auto e = entry(db, key); e && !e->isRoot(); e = entry(db, *e->parent))
        rdns.append(nds::Rdn{e->type, e->name});
    return rdns;
}

// Walks the list backwards, from the part below the root to the leaf. A part without a type
// matches an object of whatever type, while a written type must equal the stored one. An empty
// list gives the root.
std::optional<Key> resolveRdns(db::Database &db, std::int64_t tree, const nds::Rdns &full)
{
    Key current = root(db, tree);
    for (auto it = full.crbegin(); it != full.crend(); ++it) {
        auto next = child(db, current, it->value);
        if (!next || (!it->type.isEmpty() && it->type != next->type))
            return std::nullopt;
        current = next->key;
    }
    return current;
}

// A name is taken from the root when canonicalizing is off or it starts with a dot, and base then
// plays no part. Otherwise it is completed with the path of base.
std::optional<Key> resolve(db::Database &db, std::int64_t tree, const nds::ParsedName &name,
                           bool canonicalize, Key base)
{
    if (name.root)
        return root(db, tree);
    if (!canonicalize || name.leadingDot) {
        if (name.trailingDots > 0)
            return std::nullopt;
        return resolveRdns(db, tree, name.rdns);
    }
    const nds::Rdns basePath = path(db, base);
    // Each trailing dot drops one part from the leaf end of the base path. With base
    // OU=Sales.O=Acme, "CN=Ann." becomes CN=Ann.O=Acme, and "CN=Ann.." stands directly below the
    // root. A third dot has nothing left to drop and finds nothing.
    if (name.trailingDots > basePath.size())
        return std::nullopt;
    return resolveRdns(db, tree, name.rdns + basePath.mid(name.trailingDots));
}

std::optional<Key> resolveFull(db::Database &db, std::int64_t tree, const QString &fullName)
{
    auto parsed = nds::parseName(fullName);
    if (!parsed || parsed->trailingDots > 0)
        return std::nullopt;
    // The base of 0 is not looked at, as canonicalizing is off.
    return resolve(db, tree, *parsed, false, 0);
}

// For callers that cannot go on without the object: the same lookup as resolveFull, but a missing
// object or an unusable name throws.
Key require(db::Database &db, std::int64_t tree, const QString &fullName)
{
    auto key = resolveFull(db, tree, fullName);
    if (!key)
        throw LabError("no object " + str(fullName) + " in tree " + str(treeName(db, tree)));
    return *key;
}

// With canonicalizing on, the name is cut off at base: CN=Ann.OU=Sales.O=Acme seen from O=Acme is
// CN=Ann.OU=Sales. An unknown key gives an empty string.
QString render(db::Database &db, Key key, Key base, NameStyle style)
{
    auto e = entry(db, key);
    if (!e)
        return QString();
    if (e->isRoot())
        return nds::rootName();
    if (!style.canonicalize)
        return nds::formatRdns(path(db, key), style.typeless);
    // A base that is the root or does not exist cuts nothing off, so the full name is given,
    // without a leading dot.
    auto baseEntry = entry(db, base);
    if (!baseEntry || baseEntry->isRoot())
        return nds::formatRdns(path(db, key), style.typeless);
    nds::Rdns relative;
    for (auto cur = e; cur && !cur->isRoot(); cur = entry(db, *cur->parent)) {
        relative.append(nds::Rdn{cur->type, cur->name});
        // Tests the parent and not the object itself, so an object rendered from itself as base is
        // not cut to an empty name: the climb goes on to the root and the name gets its leading
        // dot.
        if (*cur->parent == base)
            return nds::formatRdns(relative, style.typeless);
    }
    // Not below the name context: a full name, marked as one so that it reads back.
    return u'.' + nds::formatRdns(relative, style.typeless);
}

QString renderFull(db::Database &db, Key key, bool typeless)
{
    return render(db, key, 0, NameStyle{false, typeless});
}

// Containers that exist are reused, so a second call with the same name returns the same key.
Key ensureContainer(db::Database &db, std::int64_t tree, const QString &fullName)
{
    const nds::ParsedName parsed = parseFull(fullName);
    if (parsed.root)
        return root(db, tree);
    return ensurePath(db, tree, parsed.rdns, true);
}

Key createObject(db::Database &db, std::int64_t tree, const QString &fullName,
                 const QString &baseClass)
{
    const nds::ParsedName parsed = parseFull(fullName);
    if (parsed.root || parsed.rdns.isEmpty())
        throw LabError("[Root] exists with its tree");
    // Creates the missing containers before the leaf is checked, so they are already there when
    // one of the checks below throws.
    const Key parent = ensurePath(db, tree, parsed.rdns, false);
    const nds::Rdn &leaf = parsed.rdns.first();
    if (child(db, parent, leaf.value))
        throw LabError(str(fullName) + " exists already");
    // A container class dictates its own naming type, and other classes are named by CN. A leaf
    // without a type takes that type; a written one must agree, so OU=Ann is refused for a User.
    const QString containerType = nds::typeOfContainerClass(baseClass);
    QString type = leaf.type;
    if (type.isEmpty())
        type = containerType.isEmpty() ? QStringLiteral("CN") : containerType;
    if (!containerType.isEmpty() ? type != containerType : type != u"CN")
        throw LabError("a " + str(baseClass) + " cannot be named " + str(type) + "=");
    return insertObject(db, tree, parent, type, leaf.value, baseClass);
}

QList<Key> createObjects(db::Database &db, Key container, const QString &baseClass,
                         const QStringList &names)
{
    auto parent = entry(db, container);
    if (!parent || !parent->isContainer())
        throw LabError("objects go into a container");
    if (nds::isContainerClass(baseClass))
        throw LabError("containers are made one at a time: " + str(baseClass));
    auto insert =
        db.prepare("INSERT INTO objects (tree_id, parent_id, rdn_type, name, name_key, base_class) "
                   "VALUES (?, ?, 'CN', ?, ?, ?)");
    // The keys come back in the order of names, so a caller can pair them with other lists, as
    // addValueToEach expects.
    QList<Key> keys;
    keys.reserve(names.size());
    for (const QString &name : names) {
        if (name.isEmpty())
            throw LabError("an object needs a name");
        insert.bind(1, parent->tree).bind(2, container).bind(3, name).bind(4, db::nameKey(name));
        insert.bind(5, baseClass);
        // No lookup goes before each insert: the database's refusal of the row is what reports a
        // name already taken, also one repeated within names.
        try {
            insert.run();
        } catch (const db::Error &) {
            throw LabError(str(name) + " exists already in " +
                           str(renderFull(db, container, false)));
        }
        // SQLite takes new bindings only after a statement that has run is reset.
        insert.reset();
        keys.append(db.lastInsertId());
    }
    // Checked once for the batch, on the last key, which stands for the highest because keys grow
    // as rows are added.
    if (!keys.isEmpty() && keys.last() > MaxObjectKey)
        throw LabError("the lab holds too many NDS objects");
    return keys;
}

void setPassword(db::Database &db, Key key, const QString &password)
{
    // An empty password removes the stored one, clearing salt and hash together so that neither is
    // left without the other.
    if (password.isEmpty()) {
        db.query("UPDATE objects SET password_salt = NULL, password_hash = NULL WHERE id = ?", key)
            .run();
        return;
    }
    const PasswordHash h = hashPassword(password);
    db.query("UPDATE objects SET password_salt = ?, password_hash = ? WHERE id = ?", h.salt, h.hash,
             key)
        .run();
}

// An unknown object fails the check. For an object without a password, passwordMatches gets the
// two null columns and decides.
bool checkPassword(db::Database &db, Key key, const QString &password)
{
    auto s = db.query("SELECT password_salt, password_hash FROM objects WHERE id = ?", key);
    if (!s.step())
        return false;
    return passwordMatches(password, s.blob(0), s.blob(1));
}

// Adds to what the attribute already holds and creates it on first use. An attribute keeps the
// syntax it was created with. With an empty list a new attribute gets a row but no values, and
// attributes() does not list it.
void addValues(db::Database &db, Key key, const QString &attribute, int syntax,
               const QList<Value> &values)
{
    auto find = db.query("SELECT id, syntax FROM attributes WHERE object_id = ? AND name = ?", key,
                         attribute);
    std::int64_t id = 0;
    if (find.step()) {
        id = find.int64(0);
        if (find.integer(1) != syntax)
            throw LabError("the attribute " + str(attribute) + " has another syntax");
    } else {
        db.query("INSERT INTO attributes (object_id, name, syntax) VALUES (?, ?, ?)", key,
                 attribute, syntax)
            .run();
        id = db.lastInsertId();
    }
    // New values go behind the present ones: after positions 1 and 2 the next is 3, and COALESCE
    // makes the first value of a new attribute 1.
    auto last = db.query(
        "SELECT COALESCE(MAX(position), 0) FROM attribute_values WHERE attribute_id = ?", id);
    last.step();
    std::int64_t position = last.int64(0);
    auto insert = db.prepare("INSERT INTO attribute_values (attribute_id, position, text, ref_id) "
                             "VALUES (?, ?, ?, ?)");
    for (const Value &v : values) {
        // A value must carry a reference exactly when the syntax is that of distinguished names.
        // Values earlier in the list are already inserted when a later one fails.
        if ((syntax == SyntaxDistinguishedName) != v.ref.has_value())
            throw LabError("distinguished-name values refer to objects, others are text");
        insert.bind(1, id).bind(2, ++position);
        // Both columns are bound for each value, one of them to null, so that nothing bound for
        // the value before can carry over.
        if (v.ref)
            insert.bind(3, nullptr).bind(4, *v.ref);
        else
            insert.bind(3, v.text).bind(4, nullptr);
        insert.run();
        insert.reset();
    }
}

// Pairs keys and values by index and gives each object a new attribute with a single value, hence
// the fixed position 1. An object that has the attribute already is an error here, where addValues
// would append.
void addValueToEach(db::Database &db, const QList<Key> &keys, const QString &attribute, int syntax,
                    const QStringList &values)
{
    if (keys.size() != values.size() || syntax == SyntaxDistinguishedName)
        throw LabError("one text value for each object");
    auto attributeRow =
        db.prepare("INSERT INTO attributes (object_id, name, syntax) VALUES (?, ?, ?)");
    auto valueRow =
        db.prepare("INSERT INTO attribute_values (attribute_id, position, text) VALUES (?, 1, ?)");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        attributeRow.bind(1, keys.at(i)).bind(2, attribute).bind(3, syntax);
        try {
            attributeRow.run();
        } catch (const db::Error &) {
            throw LabError("the object holds " + str(attribute) + " already");
        }
        attributeRow.reset();
        // The attribute row's id has to be read before valueRow runs, since that insert replaces
        // the last insert id.
        valueRow.bind(1, db.lastInsertId()).bind(2, values.at(i));
        valueRow.run();
        valueRow.reset();
    }
}

QList<Attribute> attributes(db::Database &db, Key key)
{
    QList<Attribute> result;
    // The join leaves out attributes without values. Ordering by attribute id keeps one
    // attribute's rows together, which the grouping below depends on, and position keeps its
    // values in the order they were added.
    auto s = db.query("SELECT a.id, a.name, a.syntax, v.text, v.ref_id "
                      "FROM attributes a JOIN attribute_values v ON v.attribute_id = a.id "
                      "WHERE a.object_id = ? ORDER BY a.id, v.position",
                      key);
    std::int64_t current = -1;
    while (s.step()) {
        // A changed id starts a new attribute, and the rows that follow add to it. The initial -1
        // matches no stored id, so the first row opens one before last() is used.
        if (s.int64(0) != current) {
            current = s.int64(0);
            result.append(Attribute{s.text(1), s.integer(2), {}});
        }
        result.last().values.append(Value{s.text(3), s.optionalInt64(4)});
    }
    return result;
}

} // namespace lab::server::directory
