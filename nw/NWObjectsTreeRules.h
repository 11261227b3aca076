#pragma once
// What the directory objects tree and the objects list decide without a widget: the name of a
// node from its chain of parents, the walk that finds a dotted name in a tree of nodes, which
// kinds are shown, the name an owner's filter is asked about, which objects the list leaves
// out. Plain functions over values; any thread.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace nw {

// A set of object kinds (0..255).
using TObjectKinds = std::bitset<256>;
// The kinds shown when ShowAll is off, unless the owner sets others: containers, users,
// groups, aliases, servers, printers, queues, computers, roles, applications and the tree,
// but no volumes, directory maps, profiles, bindery objects, licences or files.
TObjectKinds DefaultObjectKinds();
TObjectKinds ObjectKinds(std::initializer_list<int> kinds);

// The kind of an object the scanner handed over: by its class, 1 ("[Root]", "[Public]") when it
// has none, the bindery group's for the bindery scan's groups.
int ObjectKindOfScanned(const QByteArray &ObjectClass);
// Whether a node of kind is shown: always with ShowAll, else when the kind is in the set.
bool KindShown(int Kind, bool ShowAll, const TObjectKinds &Kinds);

// The name an owner's filter is asked about: the object's name, followed by "." and the
// scanner's context when the scanner handed the object over and that context is not the root.
QByteArray FilterName(const QByteArray &ObjName, bool FromScanner, const QByteArray &ScanContext);

// One node of a chain, from a node up to its top node: its text and its kind.
using TNodeLink = std::pair<QByteArray, int>;
// The name of the first node of Chain (the node, then its parent, up to the top node). Bindery
// mode: the node's text. NDS mode: "." + text for every node upwards, except a top node of kind
// 1 ("[Root]") or 16 (the tree), which adds nothing; so the "[Root]" node's own name is empty.
QByteArray NodeName(const QList<TNodeLink> &Chain, bool NdsMode);

// The parts of a dotted name in the order they are matched, the rightmost first, in upper
// case, typeful parts by their values ("OU=Sales" as "SALES", since the nodes show the objects'
// own names); empty parts (a leading or trailing dot) are left out.
QList<QByteArray> PathPartsFromRight(const QByteArray &Name);

// The nodes a path is looked for in. Node handles are opaque; nullptr is "none".
class TPathNodes
{
public:
    virtual ~TPathNodes() = default;
    virtual void *First() = 0;
    virtual void *Next(void *Node) = 0;
    // The node's first child, after reading its children when it holds only the placeholder;
    // nullptr when it has none.
    virtual void *FirstChild(void *Node) = 0;
    virtual QByteArray Text(void *Node) = 0;
    virtual int Kind(void *Node) = 0;
};
// The node a name names. Bindery mode: the first node whose text equals the name (top nodes
// only: a bindery tree is flat). NDS mode: the parts from the right, compared in upper case;
// a match with parts left goes on with its first child, one without children ends the walk at
// that node. The tree's node (kind 16) and, until a part has matched, a "[Root]" entry that the
// part does not name are passed through to their children and, when nothing is found there,
// to the nodes beside them: neither adds to the names of the nodes below, so every name
// NodeName gives is found again. nullptr when the tree is empty or a part is not found.
void *FindPath(TPathNodes &Nodes, const QByteArray &Name, bool NdsMode);

// Whether the selected node stands for its parent when the tree's context is read: a leaf that
// is no container (kinds 2, 3, 24), unless the tree shows containers only.
bool SelectionStandsForParent(bool ShowOnlyCx, int Kind, bool HasChildren);

// Whether a node gets the "!" placeholder: a container entry with subordinates.
bool GetsPlaceholder(std::uint32_t Flags, std::uint32_t SubordinateCount);

// Whether the objects list leaves an object out: without IncludeContainers, container
// entries and container aliases (flags 0x0004, 0x0008) and countries and organizations.
bool ListLeavesOut(bool IncludeContainers, std::uint32_t Flags, const QByteArray &ObjectClass);

// The node selected after an NDS fill when the name context found none: the third node of
// Count (in the tree's order), else the second; -1 for none.
int FallbackSelection(int Count);

} // namespace nw
