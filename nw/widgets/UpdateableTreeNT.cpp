#include "nw/widgets/UpdateableTreeNT.h"

#include <QtCore/QIdentityProxyModel>
#include <QtGui/QPalette>
#include <QtWidgets/QHeaderView>

namespace nw {

// The nodes with their pictures: the tree's image indices as icons, the placeholder greyed.
class TTreeImagesModel : public QIdentityProxyModel
{
public:
    TTreeImagesModel(TUpdateableTreeNT &View, std::function<QIcon(int, int)> Images)
        : QIdentityProxyModel(&View), FView(View), FImages(std::move(Images))
    {
    }

    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Role != Qt::DecorationRole && Role != Qt::ForegroundRole)
            return QIdentityProxyModel::data(Index, Role);
        const int image = QIdentityProxyModel::data(Index, TTreeNodes::ImageRole).toInt();
        if (Role == Qt::ForegroundRole)
            return image == PlaceholderImage
                       ? QVariant(FView.palette().brush(QPalette::Disabled, QPalette::Text))
                       : QVariant();
        if (image == PlaceholderImage)
            return {};
        int level = 0;
        for (QModelIndex up = Index.parent(); up.isValid(); up = up.parent())
            ++level;
        return FImages(image, level);
    }

private:
    TUpdateableTreeNT &FView;
    std::function<QIcon(int, int)> FImages;
};

TUpdateableTreeNT::TUpdateableTreeNT(QWidget *Parent) : QTreeView(Parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
}

TUpdateableTreeNT::~TUpdateableTreeNT() = default;

void TUpdateableTreeNT::SetTree(TUpdateableTree &Tree)
{
    FTree = &Tree;
    FImages = new TTreeImagesModel(
        *this, [this](int Image, int Level) { return NodeImage(Image, Level); });
    FImages->setSourceModel(&Tree.Nodes());
    setModel(FImages);
    connect(&Tree.Nodes(), &TTreeNodes::UpdateBracket, this, [this](bool Open) {
        // A list with rows keeps showing them while a pass changes it and is redrawn once at
        // the end. An empty one fills in as it is read: never painted, it would show nothing
        // at all (black) for the whole of its first pass.
        if (Open)
            FFrozen = model()->rowCount() > 0;
        if (FFrozen)
            setUpdatesEnabled(!Open);
        if (!Open)
            FFrozen = false;
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &Index) {
        if (!NodeExpanding(NodeAt(Index)))
            collapse(Index);
    });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &Index) { NodeCollapsed(NodeAt(Index)); });
    // A node whose children all went is closed, so that a placeholder it gets later stays
    // out of sight.
    connect(FImages, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &Parent, int, int) {
                if (Parent.isValid() && model()->rowCount(Parent) == 0 && isExpanded(Parent))
                    collapse(Parent);
            });
}

TTreeNodeId TUpdateableTreeNT::NodeAt(const QModelIndex &Index) const
{
    if (!FTree || !Index.isValid())
        return 0;
    return FTree->Nodes().IdOf(FImages->mapToSource(Index));
}

QModelIndex TUpdateableTreeNT::IndexOfNode(TTreeNodeId Node) const
{
    if (!FTree || Node == 0)
        return {};
    return FImages->mapFromSource(FTree->Nodes().IndexOf(Node));
}

QIcon TUpdateableTreeNT::NodeImage(int, int) const
{
    return {};
}

bool TUpdateableTreeNT::NodeExpanding(TTreeNodeId Node)
{
    if (FTree)
        FTree->Nodes().SetExpanded(Node, true);
    return true;
}

void TUpdateableTreeNT::NodeCollapsed(TTreeNodeId Node)
{
    if (FTree)
        FTree->Nodes().SetExpanded(Node, false);
}

} // namespace nw
