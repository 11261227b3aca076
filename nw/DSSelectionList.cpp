/*
 * Keeps picked objects in a map of containers, each holding a map of names, and excluded names in
 * a sorted list. ContainerKey makes the keys, and SplitObjectName uses it to take full names
 * apart; the selection list stores keys as given, so callers must pass them in that same form.
 * Both maps ignore case through their ordering, and the exclusion list through the comparison it
 * sorts and searches with.
 */
#include "nw/DSSelectionList.h"

#include <algorithm>

namespace nw {

QByteArray ContainerKey(const QByteArray &Context)
{
    // The dot goes first, so ".[Root]" is recognized as the root too, and "SALES.ORVEK" and
    // ".SALES.ORVEK" end up as one key.
    QByteArray context = Context.startsWith('.') ? Context.mid(1) : Context;
    if (context.isEmpty() || context == "*" || context.compare("[Root]", Qt::CaseInsensitive) == 0)
        return {};
    return '.' + context;
}

TSelectedObject SplitObjectName(const QByteArray &FullName, int Kind)
{
    const QByteArray name = FullName.startsWith('.') ? FullName.mid(1) : FullName;
    // An escaped dot ("A\.B") is part of the name.
    qsizetype dot = name.indexOf('.');
    // In "A\.B.SALES" the dot at 2 is escaped and the one at 4 separates, giving "A\.B" and
    // ".SALES"; the backslash stays in the name. Testing dot > 0 ends the loop when no dot is left
    // and keeps the index before it valid.
    while (dot > 0 && name[dot - 1] == '\\')
        dot = name.indexOf('.', dot + 1);
    if (dot < 0)
        return {name, {}, Kind};
    return {name.left(dot), ContainerKey(name.mid(dot)), Kind};
}

void TSelectionList::AddObj(const QByteArray &Name, const QByteArray &Container, int Kind)
{
    // Creates the container when it is new. An existing name keeps its entry, kind included:
    // adding "joe" with kind 2 after "JOE" with kind 1 changes nothing.
    FContainers[Container].emplace(Name, TEntry{Name, Kind});
}

void TSelectionList::Clear()
{
    FContainers.clear();
}

void TSelectionList::ClrContainer(const QByteArray &Container)
{
    // Indexing also makes a container known that was never picked in, so HasContainer is true
    // afterwards.
    FContainers[Container].clear();
}

bool TSelectionList::HasContainer(const QByteArray &Container) const
{
    return FContainers.count(Container) > 0;
}

bool TSelectionList::Contains(const QByteArray &Container, const QByteArray &Name) const
{
    const auto found = FContainers.find(Container);
    return found != FContainers.end() && found->second.count(Name) > 0;
}

QList<QByteArray> TSelectionList::ContainerObjects(const QByteArray &Container) const
{
    QList<QByteArray> names;
    const auto found = FContainers.find(Container);
    if (found != FContainers.end())
        for (const auto &[key, entry] : found->second)
            names << entry.Name;
    return names;
}

void TSelectionList::RemoveKinds(const QByteArray &Container, std::initializer_list<int> Kinds)
{
    // Looked up without indexing, so an unknown container stays unknown; one whose last object
    // goes here remains known.
    const auto found = FContainers.find(Container);
    if (found == FContainers.end())
        return;
    std::erase_if(found->second, [&](const auto &item) {
        return std::find(Kinds.begin(), Kinds.end(), item.second.Kind) != Kinds.end();
    });
}

QList<TSelectedObject> TSelectionList::GetAllObjects() const
{
    QList<TSelectedObject> objects;
    // The root's empty key sorts before all others, so its objects come first; emptied containers
    // add nothing.
    for (const auto &[container, names] : FContainers)
        for (const auto &[key, entry] : names)
            objects << TSelectedObject{entry.Name, container, entry.Kind};
    return objects;
}

int TSelectionList::ObjectsCount() const
{
    std::size_t count = 0;
    for (const auto &[container, names] : FContainers)
        count += names.size();
    return int(count);
}

// " .ADMIN.Orvek " becomes "Admin.orvek" and "[PUBLIC]" becomes "[Public]". Blank text comes out
// empty, and a lone "[" has no letter to raise.
QString TExcludeList::Normal(const QString &Name)
{
    QString name = Name.trimmed().toLower();
    if (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    const int letter = name.startsWith(QLatin1Char('[')) ? 1 : 0;
    if (letter < name.size())
        name[letter] = name[letter].toUpper();
    return name;
}

void TExcludeList::Set(const QStringList &Names)
{
    FNames.clear();
    for (const QString &name : Names) {
        const QString normal = Normal(name);
        if (!normal.isEmpty() && !FNames.contains(normal, Qt::CaseInsensitive))
            FNames << normal;
    }
    // The order must be that of the search in Excludes; change one comparison and the other has to
    // follow.
    std::sort(FNames.begin(), FNames.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

bool TExcludeList::Excludes(const QByteArray &ObjName) const
{
    if (FNames.isEmpty())
        return false;
    // Only the leading dot is taken off; case needs no treatment, as the comparison ignores it.
    const QString name = QString::fromLatin1(ObjName.startsWith('.') ? ObjName.mid(1) : ObjName);
    const auto found = std::lower_bound(
        FNames.begin(), FNames.end(), name,
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The search yields the first entry not below the name, which may be a different one, so
    // equality is still to be tested.
    return found != FNames.end() && found->compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace nw
