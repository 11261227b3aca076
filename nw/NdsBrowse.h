#pragma once
// What the browsers of an NDS tree's containers and servers decide without a display: the order
// of their nodes, the size of the drop-down that shows them under a server box, and the context
// a tree opens at. Pure functions; any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>

namespace nw {

// The kind of an NCP server among the object kinds.
inline constexpr int NcpServerKind = 8;

// Order of two nodes of a server browser: containers before servers, each group by its text
// without regard to case. Negative, 0 or positive as for a compare.
int CompareBrowseNodes(int KindA, const QString &TextA, int KindB, const QString &TextB);

// The narrowest a server drop-down gets.
inline constexpr int MinDropDownWidth = 150;
// As wide as the box it hangs under, but at least MinDropDownWidth.
int DropDownWidth(int AnchorWidth);
// Tall enough for the visible items and its frame (3), at most a third of the screen, and at
// least MinItems items and the frame.
int DropDownHeight(int VisibleItems, int ItemHeight, int ScreenHeight, int MinItems);

// Where a browser of Tree opens: the name context when Tree is the preferred tree (its trailing
// '_' run left out, case aside) and a context is set, else the tree's default context, which
// TreeDefault reads (only then asked).
QByteArray BrowseStartContext(const QByteArray &Tree, const QByteArray &PreferredTree,
                              const QByteArray &NameContext,
                              const std::function<QByteArray(const QByteArray &Tree)> &TreeDefault);
// The same over the library's state (PreferredTree, NameContext, GetTreeNameContext). Main thread.
QByteArray BrowseStartContext(const QByteArray &Tree);

} // namespace nw
