#pragma once
// NDS trees, objects and attributes as stored in the lab database. Every function runs inside
// a transaction that its caller holds (db::Store::read or db::Store::write); the building functions
// throw LabError on misuse.

#include "lab/server/NdsName.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>

namespace lab::db {
class Database;
}

namespace lab::server::directory {

using Key = std::int64_t; // row key of an object; ids on servers are derived from it

constexpr int SyntaxDistinguishedName = 1;
constexpr int SyntaxCaseIgnoreString = 3;

struct Entry
{
    Key key = 0;
    std::int64_t tree = 0;
    std::optional<Key> parent; // none: [Root]
    QString type;              // naming type (CN, OU, ...); empty for [Root]
    QString name;
    QString baseClass;

    bool isRoot() const { return !parent; }
    bool isContainer() const { return isRoot() || nds::isContainerClass(baseClass); }
};

// How names come out: relative to a base container (canonicalised) or full, typeless or not.
struct NameStyle
{
    bool canonicalize = true;
    bool typeless = false;
};

std::optional<std::int64_t> findTree(db::Database &db, const QString &name);
std::optional<std::int64_t> firstTree(db::Database &db);
QString treeName(db::Database &db, std::int64_t tree);
QStringList treeNames(db::Database &db);
std::int64_t createTree(db::Database &db, const QString &name);
Key root(db::Database &db, std::int64_t tree);

std::optional<Entry> entry(db::Database &db, Key key);
std::optional<Entry> child(db::Database &db, Key parent, const QString &name);
int subordinateCount(db::Database &db, Key key);
nds::Rdns path(db::Database &db, Key key); // typeful, leaf first; empty for [Root]

// A name as a caller gives it: relative to base unless it is absolute or canonicalize is off.
std::optional<Key> resolve(db::Database &db, std::int64_t tree, const nds::ParsedName &name,
                           bool canonicalize, Key base);
std::optional<Key> resolveRdns(db::Database &db, std::int64_t tree, const nds::Rdns &full);
// A full name (a leading '.' is allowed), typeful or typeless.
std::optional<Key> resolveFull(db::Database &db, std::int64_t tree, const QString &fullName);

QString render(db::Database &db, Key key, Key base, NameStyle style);
QString renderFull(db::Database &db, Key key, bool typeless = false);

// Building. Missing containers on the way are created; types missing from a typeless name
// follow the usual layout: the top container an O, those below OUs, a leaf a CN.
Key ensureContainer(db::Database &db, std::int64_t tree, const QString &fullName);
Key createObject(db::Database &db, std::int64_t tree, const QString &fullName,
                 const QString &baseClass);
// Many leaf objects of one class into an existing container at once, through one prepared
// statement in the caller's transaction; their keys in the order of names. Throws LabError
// when a name is taken, empty or given twice, or the class is a container's.
QList<Key> createObjects(db::Database &db, Key container, const QString &baseClass,
                         const QStringList &names);
// Like resolveFull, but throws LabError naming what was not found.
Key require(db::Database &db, std::int64_t tree, const QString &fullName);

void setPassword(db::Database &db, Key key, const QString &password);
bool checkPassword(db::Database &db, Key key, const QString &password);

struct Value
{
    QString text;
    std::optional<Key> ref; // distinguished names refer to an object
};
struct Attribute
{
    QString name;
    int syntax = SyntaxCaseIgnoreString;
    QList<Value> values;
};

// Appends values to an attribute, creating it with the given syntax.
void addValues(db::Database &db, Key key, const QString &attribute, int syntax,
               const QList<Value> &values);
// One text value of an attribute for each of many new objects (values[i] for keys[i]), through
// prepared statements; the objects must not hold the attribute yet.
void addValueToEach(db::Database &db, const QList<Key> &keys, const QString &attribute, int syntax,
                    const QStringList &values);
// Attributes in the order they were first given, values in their order; attributes whose
// values are all gone are left out.
QList<Attribute> attributes(db::Database &db, Key key);

} // namespace lab::server::directory
