/*
 * Answers what the objects tree and list ask about kinds, names and flags, and keeps no state
 * between calls. Names are built upwards and found downwards: NodeName joins the texts from a node
 * to its top, while FindPath splits such a name with PathPartsFromRight and walks down from the
 * top through TPathNodes. Both give kinds 1 and 16 special treatment, and the two must change
 * together or a built name is no longer found. The other functions each settle one case from their
 * arguments alone.
 */
#include "nw/NWObjectsTreeRules.h"

#include "nw/uNDS.h"
#include "nw/udsScanner.h"
#include "nwclient/Nds.h"

#include <vector>

namespace nw {

namespace {

constexpr int KindRootOrPublic = 1;
constexpr int KindTree = 16;

} // namespace

TObjectKinds ObjectKinds(std::initializer_list<int> kinds)
{
    // Kinds outside 0..255 are dropped here, since std::bitset::set throws on a position past its
    // end.
    TObjectKinds set;
    for (int kind : kinds)
        if (kind >= 0 && kind < int(set.size()))
            set.set(std::size_t(kind));
    return set;
}

TObjectKinds DefaultObjectKinds()
{
    return ObjectKinds(
        {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 16, 18, 19, 20, 22, 24, 44, 45, 46, 47, 48, 49});
}

int ObjectKindOfScanned(const QByteArray &ObjectClass)
{
    if (ObjectClass.isEmpty())
        return KindRootOrPublic;
    // By the class table a bindery's groups would take the users' picture.
    if (ObjectClass == BinderyGroupClass)
        return okBinderyGroup;
    return ObjectKindOfClass(ObjectClass);
}

bool KindShown(int Kind, bool ShowAll, const TObjectKinds &Kinds)
{
    if (ShowAll)
        return true;
    return Kind >= 0 && Kind < int(Kinds.size()) && Kinds.test(std::size_t(Kind));
}

QByteArray FilterName(const QByteArray &ObjName, bool FromScanner, const QByteArray &ScanContext)
{
    if (!FromScanner || ScanContext == "[Root]")
        return ObjName;
    return ObjName + '.' + ScanContext;
}

QByteArray NodeName(const QList<TNodeLink> &Chain, bool NdsMode)
{
    if (Chain.isEmpty())
        return {};
    if (!NdsMode)
        return Chain.first().first;
    QByteArray name;
    for (qsizetype i = 0; i < Chain.size(); ++i) {
        // A chain of ADMIN, SALES, ACME and a top node of kind 16 gives ".ADMIN.SALES.ACME". Only
        // the last link is tested, so a node of kind 1 further down keeps its text.
        const bool top = i == Chain.size() - 1;
        const int kind = Chain[i].second;
        if (top && (kind == KindRootOrPublic || kind == KindTree))
            break;
        name += '.' + Chain[i].first;
    }
    return name;
}

QList<QByteArray> PathPartsFromRight(const QByteArray &Name)
{
    // ".CN=Admin.OU=Sales.O=Acme" comes out as ACME, SALES, ADMIN.
    QList<QByteArray> parts;
    const QList<QByteArray> split = Name.toUpper().split('.');
    for (auto it = split.crbegin(); it != split.crend(); ++it) {
        // A typeful part ("OU=SALES") names the node its typeless form names.
        const qsizetype equals = it->indexOf('=');
        const QByteArray part = equals >= 0 ? it->mid(equals + 1) : *it;
        if (!part.isEmpty())
            parts << part;
    }
    return parts;
}

void *FindPath(TPathNodes &Nodes, const QByteArray &Name, bool NdsMode)
{
    void *node = Nodes.First();
    if (!node)
        return nullptr;
    if (!NdsMode) {
        const QByteArray wanted = Name.toUpper();
        for (; node; node = Nodes.Next(node))
            if (Nodes.Text(node).toUpper() == wanted)
                return node;
        return nullptr;
    }
    const QList<QByteArray> parts = PathPartsFromRight(Name);
    if (parts.isEmpty())
        return nullptr;
    qsizetype part = 0;
    // The tree's node and the "[Root]" entry add nothing to the names below them: until a part
    // has matched, the search passes through them and, finding nothing below, goes on beside.
    std::vector<void *> beside;
    while (node) {
        const int kind = Nodes.Kind(node);
        const bool match = Nodes.Text(node).toUpper() == parts[part];
        // A node of kind 16 is passed through even when its text equals the part; one of kind 1
        // only before the first match, so "[Root]" can still be found by its own name.
        if (kind == KindTree || (kind == KindRootOrPublic && part == 0 && !match)) {
            void *next = Nodes.Next(node);
            void *child = Nodes.FirstChild(node);
            if (child && next)
                beside.push_back(next);
            node = child ? child : next;
        } else if (!match) {
            node = Nodes.Next(node);
        } else if (part + 1 < parts.size()) {
            void *child = Nodes.FirstChild(node);
            if (!child)
                return node;
            node = child;
            ++part;
            continue;
        } else {
            return node;
        }
        // The node put aside last is tried first. Once a part has matched, running out of siblings
        // ends the search instead, and the answer is nullptr.
        if (!node && part == 0 && !beside.empty()) {
            node = beside.back();
            beside.pop_back();
        }
    }
    return nullptr;
}
bool SelectionStandsForParent(bool ShowOnlyCx, int Kind, bool HasChildren)
{
    if (ShowOnlyCx || HasChildren)
        return false;
    // An empty container of these kinds still stands for itself.
    return Kind != 2 && Kind != 3 && Kind != 24;
}

bool GetsPlaceholder(std::uint32_t Flags, std::uint32_t SubordinateCount)
{
    return (Flags & nwc::DS_CONTAINER_ENTRY) != 0 && SubordinateCount > 0;
}

bool ListLeavesOut(bool IncludeContainers, std::uint32_t Flags, const QByteArray &ObjectClass)
{
    if (IncludeContainers)
        return false;
    if (Flags & (nwc::DS_CONTAINER_ENTRY | nwc::DS_CONTAINER_ALIAS))
        return true;
    return ObjectClass == "Country" || ObjectClass == "Organization";
}

int FallbackSelection(int Count)
{
    // The answer is a zero-based index: three nodes or more give 2, two give 1, and a single node
    // gives -1.
    if (Count > 2)
        return 2;
    if (Count > 1)
        return 1;
    return -1;
}

} // namespace nw
