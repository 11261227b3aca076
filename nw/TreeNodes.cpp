/*
 * Keeps a tree of nodes under a hidden root and serves it to Qt's views as a model of one column.
 * Callers name nodes by id, which FById resolves to a pointer, while the model's indexes carry the
 * node pointer itself. Rows are inserted, moved and removed between Qt's matching begin and end
 * calls, so that attached views can follow, and FById is brought up to date in the same step. Ids
 * come from a counter that is never set back, so the id of a removed node finds nothing rather
 * than a newer node.
 */
#include "nw/TreeNodes.h"

#include <algorithm>

namespace nw {

// The exact comparison only breaks ties: "ABC" and "abc" are equal when folded, so "ABC" comes
// first by its character codes, and both stand before "abd".
bool TreeTextLess(const QString &A, const QString &B)
{
    const int folded = QString::compare(A, B, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(A, B, Qt::CaseSensitive) < 0;
}

TTreeNodes::TTreeNodes(QObject *Parent) : QAbstractItemModel(Parent), FRoot(new TNode) {}

TTreeNodes::~TTreeNodes() = default;

// Id 0 resolves to the root, so that methods taking a parent work at the top level. Those that
// change a single node turn 0 away first, as the root has neither a parent nor a row.
TTreeNodes::TNode *TTreeNodes::Find(TTreeNodeId Id) const
{
    if (Id == 0)
        return FRoot.get();
    const auto found = FById.find(Id);
    return found == FById.end() ? nullptr : found->second;
}

bool TTreeNodes::Exists(TTreeNodeId Id) const
{
    return Find(Id) != nullptr;
}

TTreeNodeInfo TTreeNodes::InfoOf(const TNode *Node) const
{
    TTreeNodeInfo info;
    info.Id = Node->Id;
    info.Text = Node->Text;
    info.Data = Node->Data;
    info.Image = Node->Image;
    info.Expanded = Node->Expanded;
    info.ChildCount = int(Node->Children.size());
    for (const TNode *n = Node; n && n != FRoot.get(); n = n->Parent)
        info.Path.prepend(n->Text);
    return info;
}

TTreeNodeInfo TTreeNodes::Info(TTreeNodeId Id) const
{
    const TNode *node = Find(Id);
    if (!node || node == FRoot.get())
        return {};
    return InfoOf(node);
}

QList<TTreeNodeInfo> TTreeNodes::Children(TTreeNodeId Parent) const
{
    QList<TTreeNodeInfo> children;
    if (const TNode *parent = Find(Parent))
        for (const auto &child : parent->Children)
            children.append(InfoOf(child.get()));
    return children;
}

int TTreeNodes::ChildCount(TTreeNodeId Parent) const
{
    const TNode *parent = Find(Parent);
    return parent ? int(parent->Children.size()) : 0;
}

TTreeNodeId TTreeNodes::FirstChild(TTreeNodeId Parent) const
{
    const TNode *parent = Find(Parent);
    return parent && !parent->Children.empty() ? parent->Children.front()->Id : 0;
}

TTreeNodeId TTreeNodes::ParentOf(TTreeNodeId Id) const
{
    // The root's Id stays 0, so 0 is the answer for a node of the top level as well as for one
    // that is gone.
    const TNode *node = Find(Id);
    return node && node->Parent ? node->Parent->Id : 0;
}

bool TTreeNodes::IsPlaceholder(TTreeNodeId Id) const
{
    const TNode *node = Id == 0 ? nullptr : Find(Id);
    return node && node->Image == PlaceholderImage;
}

TTreeNodeId TTreeNodes::FindChild(TTreeNodeId Parent, const QString &Text) const
{
    const TNode *parent = Find(Parent);
    if (!parent)
        return 0;
    // ASCII case only, as the server's names fold.
    const auto fold = [](QString s) {
        for (QChar &c : s)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        return s;
    };
    const QString wanted = fold(Text);
    // The placeholder is passed over, so that a search for a real name equal to its text does not
    // find it.
    for (const auto &child : parent->Children)
        if (child->Image != PlaceholderImage && fold(child->Text) == wanted)
            return child->Id;
    return 0;
}

// Node must not be the root, whose Parent is null; IndexOfNode filters it out before calling.
int TTreeNodes::RowOf(const TNode *Node) const
{
    const auto &siblings = Node->Parent->Children;
    for (size_t row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == Node)
            return int(row);
    return -1;
}

QModelIndex TTreeNodes::IndexOfNode(const TNode *Node) const
{
    if (!Node || Node == FRoot.get())
        return {};
    return createIndex(RowOf(Node), 0, const_cast<TNode *>(Node));
}

// Stops at the first child that sorts after Text, so equal texts go behind those already there.
// Skip is left out of the count, which gives the row as it will be once that node is taken out.
// Among a, c, e a new "d" gets row 2, but renaming "a" to "d" gets row 1.
int TTreeNodes::SortedRow(const TNode *Parent, const QString &Text, const TNode *Skip) const
{
    int row = 0;
    for (const auto &child : Parent->Children) {
        if (child.get() == Skip)
            continue;
        if (TreeTextLess(Text, child->Text))
            break;
        ++row;
    }
    return row;
}

TTreeNodeId TTreeNodes::Add(TTreeNodeId Parent, const QString &Text, const QVariant &Data,
                            int Image)
{
    TNode *parent = Find(Parent);
    if (!parent)
        return 0;
    auto node = std::make_unique<TNode>();
    node->Id = FNextId++;
    node->Text = Text;
    node->Data = Data;
    node->Image = Image;
    node->Parent = parent;
    // The placeholder stands alone or first, so that the first child tells whether a node's
    // children were read.
    const int row = Image == PlaceholderImage ? 0 : SortedRow(parent, Text, nullptr);
    beginInsertRows(IndexOfNode(parent), row, row);
    // The raw pointer stays good when the vector grows or shifts, because only the unique_ptr
    // moves and not the node.
    FById.emplace(node->Id, node.get());
    const TTreeNodeId id = node->Id;
    parent->Children.insert(parent->Children.begin() + row, std::move(node));
    endInsertRows();
    return id;
}

TTreeNodeId TTreeNodes::AddPlaceholder(TTreeNodeId Parent)
{
    return Add(Parent, FPlaceholderText, QVariant(), PlaceholderImage);
}

bool TTreeNodes::SetText(TTreeNodeId Id, const QString &Text)
{
    TNode *node = Id == 0 ? nullptr : Find(Id);
    if (!node)
        return false;
    if (node->Text == Text)
        return true;
    TNode *parent = node->Parent;
    const int from = RowOf(node);
    const int to = SortedRow(parent, Text, node);
    if (to != from) {
        // beginMoveRows counts the destination before the row leaves.
        const QModelIndex parentIndex = IndexOfNode(parent);
        // Renaming "a" to "d" among a, c, e has from 0 and to 1, so Qt is given 2, the row "e" has
        // before the move. A move to a lower row needs no correction.
        beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to);
        std::unique_ptr<TNode> moving = std::move(parent->Children[size_t(from)]);
        // The erase closes the gap first, which makes "to" the right place for the insert;
        // "moving" keeps the node alive in between.
        parent->Children.erase(parent->Children.begin() + from);
        moving->Text = Text;
        parent->Children.insert(parent->Children.begin() + to, std::move(moving));
        endMoveRows();
    } else {
        node->Text = Text;
    }
    // The index is made anew because the row may have changed, and the move alone does not tell
    // views that the text did.
    const QModelIndex index = IndexOfNode(node);
    Q_EMIT dataChanged(index, index);
    return true;
}

bool TTreeNodes::SetData(TTreeNodeId Id, const QVariant &Data)
{
    TNode *node = Id == 0 ? nullptr : Find(Id);
    if (!node)
        return false;
    node->Data = Data;
    return true;
}

bool TTreeNodes::SetImage(TTreeNodeId Id, int Image)
{
    TNode *node = Id == 0 ? nullptr : Find(Id);
    if (!node)
        return false;
    node->Image = Image;
    const QModelIndex index = IndexOfNode(node);
    Q_EMIT dataChanged(index, index);
    return true;
}

// Drops the ids of the whole subtree. It has to run while the nodes still live, since erasing a
// node from its parent's vector destroys its descendants too and would leave dangling pointers in
// FById.
void TTreeNodes::Forget(TNode *Node)
{
    for (const auto &child : Node->Children)
        Forget(child.get());
    FById.erase(Node->Id);
}

bool TTreeNodes::Remove(TTreeNodeId Id)
{
    TNode *node = Id == 0 ? nullptr : Find(Id);
    if (!node)
        return false;
    TNode *parent = node->Parent;
    const int row = RowOf(node);
    beginRemoveRows(IndexOfNode(parent), row, row);
    Forget(node);
    parent->Children.erase(parent->Children.begin() + row);
    endRemoveRows();
    if (parent->Children.empty())
        parent->Expanded = false;
    return true;
}

void TTreeNodes::RemoveChildren(TTreeNodeId Parent)
{
    TNode *parent = Find(Parent);
    if (!parent || parent->Children.empty())
        return;
    // The last row is inclusive: three children give 0 to 2. The return above for an empty list
    // keeps it from becoming -1.
    beginRemoveRows(IndexOfNode(parent), 0, int(parent->Children.size()) - 1);
    for (const auto &child : parent->Children)
        Forget(child.get());
    parent->Children.clear();
    endRemoveRows();
    parent->Expanded = false;
}

void TTreeNodes::Clear()
{
    // A reset replaces the separate row removals, and views must drop the indexes they hold. The
    // update count is untouched, so an open bracket stays open.
    beginResetModel();
    FById.clear();
    FRoot->Children.clear();
    endResetModel();
}

void TTreeNodes::SetExpanded(TTreeNodeId Id, bool Expanded)
{
    TNode *node = Id == 0 ? nullptr : Find(Id);
    if (node)
        node->Expanded = Expanded && !node->Children.empty();
}

bool TTreeNodes::IsExpanded(TTreeNodeId Id) const
{
    const TNode *node = Id == 0 ? nullptr : Find(Id);
    return node && node->Expanded;
}

void TTreeNodes::BeginUpdate()
{
    // Only the step from 0 to 1 signals: two nested pairs emit one true and one false.
    if (FUpdateCount++ == 0)
        Q_EMIT UpdateBracket(true);
}

void TTreeNodes::EndUpdate()
{
    // An EndUpdate without its BeginUpdate does nothing, so the count cannot fall below 0 and
    // swallow the signal of a later bracket.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Q_EMIT UpdateBracket(false);
}

QModelIndex TTreeNodes::IndexOf(TTreeNodeId Id) const
{
    return Id == 0 ? QModelIndex() : IndexOfNode(Find(Id));
}

TTreeNodeId TTreeNodes::IdOf(const QModelIndex &Index) const
{
    // An index of another model, such as a proxy's, does not carry a TNode pointer, so it is
    // refused before the cast.
    if (!Index.isValid() || Index.model() != this)
        return 0;
    return static_cast<const TNode *>(Index.internalPointer())->Id;
}

QModelIndex TTreeNodes::index(int Row, int Column, const QModelIndex &Parent) const
{
    const TNode *parent =
        Parent.isValid() ? static_cast<const TNode *>(Parent.internalPointer()) : FRoot.get();
    if (Column != 0 || Row < 0 || size_t(Row) >= parent->Children.size())
        return {};
    return createIndex(Row, 0, parent->Children[size_t(Row)].get());
}

// The pointer in the index is followed without a lookup in FById, so an index must not outlive its
// node; code that waits should keep the id. For a node of the top level the parent is the root,
// which becomes the invalid index.
QModelIndex TTreeNodes::parent(const QModelIndex &Child) const
{
    if (!Child.isValid())
        return {};
    return IndexOfNode(static_cast<const TNode *>(Child.internalPointer())->Parent);
}

int TTreeNodes::rowCount(const QModelIndex &Parent) const
{
    // By Qt's convention only column 0 has children.
    if (Parent.column() > 0)
        return 0;
    const TNode *parent =
        Parent.isValid() ? static_cast<const TNode *>(Parent.internalPointer()) : FRoot.get();
    return int(parent->Children.size());
}

int TTreeNodes::columnCount(const QModelIndex &) const
{
    return 1;
}

// A placeholder counts as a child, so a node whose children were not read can still be opened in
// the view.
bool TTreeNodes::hasChildren(const QModelIndex &Parent) const
{
    return rowCount(Parent) > 0;
}

QVariant TTreeNodes::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    const TNode *node = static_cast<const TNode *>(Index.internalPointer());
    switch (Role) {
    case Qt::DisplayRole:
        return node->Text;
    case ImageRole:
        return node->Image;
    case IdRole:
        return QVariant::fromValue(node->Id);
    case DataRole:
        return node->Data;
    default:
        return {};
    }
}

} // namespace nw
