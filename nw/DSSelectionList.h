#pragma once
// What the object browser decides without a widget: the objects picked across containers (the
// selection list, keyed by container), the names a browser never offers (the exclusion list)
// and the container key of a listed context. Plain values; one thread at a time.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <map>

namespace nw {

// One picked object: its name, the key of its container ("." and the context in the split
// view; empty for "[Root]" and everything picked in the tree) and its kind.
struct TSelectedObject
{
    QByteArray Name;
    QByteArray Container;
    int Kind = 0;
    // The name and its container key, as the browser hands picked objects out ("JOE.SALES.ORVEK").
    QByteArray FullName() const { return Name + Container; }
    bool operator==(const TSelectedObject &) const = default;
};

// Compares names as the directory does: without regard to case.
struct TNoCaseLess
{
    bool operator()(const QByteArray &A, const QByteArray &B) const
    {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    }
};

// The key of the container a list shows: empty for the root ("", "*", "[Root]"), else "." and
// the context without its leading dot (".SALES.ORVEK").
QByteArray ContainerKey(const QByteArray &Context);

// A full name taken apart at its first dot into the object's name and its container key
// ("JOE.SALES.ORVEK" gives "JOE" and ".SALES.ORVEK"); a name without a dot belongs to the root.
// A leading dot (a name from the root, as the tree names its nodes) is not the separator.
TSelectedObject SplitObjectName(const QByteArray &FullName, int Kind = 0);

// Objects picked in several containers: per container key a set of names, each with its kind.
// Keys and names are unique without regard to case; the first spelling stays.
class TSelectionList
{
public:
    void AddObj(const QByteArray &Name, const QByteArray &Container, int Kind);
    void Clear();
    // Empties that container's list (the key stays known).
    void ClrContainer(const QByteArray &Container);
    // Whether the container's key is known (picked in, or emptied since).
    bool HasContainer(const QByteArray &Container) const;
    bool Contains(const QByteArray &Container, const QByteArray &Name) const;
    // The names of one container, in order.
    QList<QByteArray> ContainerObjects(const QByteArray &Container) const;
    // Drops the container's objects of these kinds.
    void RemoveKinds(const QByteArray &Container, std::initializer_list<int> Kinds);
    // Every object, container by container in key order, names in order within each.
    QList<TSelectedObject> GetAllObjects() const;
    int ObjectsCount() const;

private:
    struct TEntry
    {
        QByteArray Name;
        int Kind = 0;
    };
    using TNames = std::map<QByteArray, TEntry, TNoCaseLess>;
    std::map<QByteArray, TNames, TNoCaseLess> FContainers;
};

// The names a browser never offers ("[Public]", "[Root]", ".ADMIN.ORVEK"), kept in a normal
// form: lowered, without a leading dot, the first letter (after a '[') raised; matched without
// regard to case.
class TExcludeList
{
public:
    void Set(const QStringList &Names);
    QStringList Names() const { return FNames; }
    bool IsEmpty() const { return FNames.isEmpty(); }
    bool Excludes(const QByteArray &ObjName) const;
    // An entry's normal form.
    static QString Normal(const QString &Name);

private:
    QStringList FNames; // sorted
};

} // namespace nw
