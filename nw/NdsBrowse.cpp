/*
 * Works out node order, drop-down size and opening context from plain arguments; only the
 * one-argument BrowseStartContext reads the library's state, which it passes on to the other
 * overload.
 */
#include "nw/NdsBrowse.h"

#include "nw/UConn.h"
#include "nw/uNDS.h"

#include <QtCore/QtGlobal>

namespace nw {

int CompareBrowseNodes(int KindA, const QString &TextA, int KindB, const QString &TextB)
{
    const bool serverA = KindA == NcpServerKind;
    const bool serverB = KindB == NcpServerKind;
    if (serverA != serverB)
        return serverA ? 1 : -1;
    return QString::compare(TextA, TextB, Qt::CaseInsensitive);
}

int DropDownWidth(int AnchorWidth)
{
    return qMax(AnchorWidth, MinDropDownWidth);
}

int DropDownHeight(int VisibleItems, int ItemHeight, int ScreenHeight, int MinItems)
{
    const int wanted = qMin(VisibleItems * ItemHeight + 3, ScreenHeight / 3);
    // The minimum is applied last and so wins over the third of the screen: with 20 items of 16
    // pixels on a screen of 600, 323 is cut to 200, but MinItems 15 raises it to 243.
    return qMax(wanted, MinItems * ItemHeight + 3);
}

QByteArray BrowseStartContext(const QByteArray &Tree, const QByteArray &PreferredTree,
                              const QByteArray &NameContext,
                              const std::function<QByteArray(const QByteArray &Tree)> &TreeDefault)
{
    const QByteArray tree = TrimTrailingChar(Tree, '_').toUpper();
    const QByteArray preferred = TrimTrailingChar(PreferredTree, '_').toUpper();
    // Two empty names would compare equal, hence the first test. TreeDefault gets Tree as it came,
    // untrimmed.
    if (!tree.isEmpty() && tree == preferred && !NameContext.isEmpty())
        return NameContext;
    return TreeDefault ? TreeDefault(Tree) : QByteArray();
}

QByteArray BrowseStartContext(const QByteArray &Tree)
{
    return BrowseStartContext(Tree, PreferredTree(), NameContext(), [](const QByteArray &Name) {
        QByteArray context;
        GetTreeNameContext(Name, context);
        return context;
    });
}

} // namespace nw
