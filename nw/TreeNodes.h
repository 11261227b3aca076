#pragma once
// The nodes of a tree refreshed in the background, as an item model: each node has a text, an
// image index (-1 marks the placeholder child of a node whose children were not read), the
// object a listing gave it, and an id that stays with it for its life, so that work handed
// over from a worker names a node that may have gone meanwhile without touching freed memory.
// Children are kept in the order of their texts. Main thread only.

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace nw {

// 0 names no node: the top level where a parent is meant.
using TTreeNodeId = std::uint64_t;

// What the placeholder child shows.
inline const QString PlaceholderText = QStringLiteral("...");
constexpr int PlaceholderImage = -1;

// A node as a worker sees it: a copy taken on the main thread.
struct TTreeNodeInfo
{
    TTreeNodeId Id = 0;
    QString Text;
    QVariant Data;
    int Image = PlaceholderImage;
    bool Expanded = false;
    int ChildCount = 0;
    QStringList Path; // the texts from the top level down to this node
};

class TTreeNodes : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Roles besides the text (Qt::DisplayRole).
    enum Role { ImageRole = Qt::UserRole + 1, IdRole, DataRole };

    explicit TTreeNodes(QObject *Parent = nullptr);
    ~TTreeNodes() override;

    // Whether the node lives; 0, the top level, always does.
    bool Exists(TTreeNodeId Id) const;
    bool IsEmpty() const { return FRoot->Children.empty(); }
    // Nothing (Id 0) for a node that is gone.
    TTreeNodeInfo Info(TTreeNodeId Id) const;
    // The children in tree order (the top level for 0); none for a node that is gone.
    QList<TTreeNodeInfo> Children(TTreeNodeId Parent) const;
    int ChildCount(TTreeNodeId Parent) const;
    TTreeNodeId FirstChild(TTreeNodeId Parent) const;
    TTreeNodeId ParentOf(TTreeNodeId Id) const;
    bool IsPlaceholder(TTreeNodeId Id) const;
    bool HasPlaceholder(TTreeNodeId Parent) const { return IsPlaceholder(FirstChild(Parent)); }
    // The first child whose text equals Text ignoring ASCII case; 0 when none.
    TTreeNodeId FindChild(TTreeNodeId Parent, const QString &Text) const;

    // 0 when the parent is gone.
    TTreeNodeId Add(TTreeNodeId Parent, const QString &Text, const QVariant &Data, int Image);
    TTreeNodeId AddPlaceholder(TTreeNodeId Parent);
    // The text placeholders are added with; PlaceholderText unless a tree shows another.
    void SetPlaceholderText(const QString &Text) { FPlaceholderText = Text; }
    const QString &PlaceholderTextOf() const { return FPlaceholderText; }
    // Each answers whether the node was there to change.
    bool SetText(TTreeNodeId Id, const QString &Text);
    bool SetData(TTreeNodeId Id, const QVariant &Data);
    bool SetImage(TTreeNodeId Id, int Image);
    bool Remove(TTreeNodeId Id);
    void RemoveChildren(TTreeNodeId Parent);
    void Clear();

    // The view tells the model which nodes it shows open; a node without children is never
    // open.
    void SetExpanded(TTreeNodeId Id, bool Expanded);
    bool IsExpanded(TTreeNodeId Id) const;

    // The tree-wide bracket in which repainting is off; brackets nest.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    QModelIndex IndexOf(TTreeNodeId Id) const;
    TTreeNodeId IdOf(const QModelIndex &Index) const;

    QModelIndex index(int Row, int Column, const QModelIndex &Parent = {}) const override;
    QModelIndex parent(const QModelIndex &Child) const override;
    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &Parent = {}) const override;

Q_SIGNALS:
    // The outermost bracket opens (true) or closes (false).
    void UpdateBracket(bool Open);

private:
    struct TNode
    {
        TTreeNodeId Id = 0;
        QString Text;
        QVariant Data;
        int Image = PlaceholderImage;
        bool Expanded = false;
        TNode *Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
    };

    TNode *Find(TTreeNodeId Id) const;
    int RowOf(const TNode *Node) const;
    QModelIndex IndexOfNode(const TNode *Node) const;
    int SortedRow(const TNode *Parent, const QString &Text, const TNode *Skip) const;
    void Forget(TNode *Node);
    TTreeNodeInfo InfoOf(const TNode *Node) const;

    std::unique_ptr<TNode> FRoot;
    std::unordered_map<TTreeNodeId, TNode *> FById;
    TTreeNodeId FNextId = 1;
    int FUpdateCount = 0;
    QString FPlaceholderText = PlaceholderText;
};

// The order of the tree: by text without regard to case, then exactly.
bool TreeTextLess(const QString &A, const QString &B);

} // namespace nw
