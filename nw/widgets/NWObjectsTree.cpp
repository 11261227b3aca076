// Interim body of the objects tree while its scanner is built elsewhere: the settings, names
// and selection over the nodes its owner adds; no scan fills it. Replaced whole by the tree's
// own implementation.

#include "nw/widgets/NWObjectsTree.h"

#include <QtCore/QSet>

namespace nw {

TObjectKinds DefaultObjectKinds()
{
    return ObjectKinds({1, 2, 3, 4, 5, 6, 8, 16});
}

TObjectKinds ObjectKinds(std::initializer_list<int> kinds)
{
    TObjectKinds set;
    for (int kind : kinds)
        if (kind >= 0 && kind < 256)
            set.set(std::size_t(kind));
    return set;
}

struct TNWObjectsTree::TPrivate
{
    bool ShowOnlyCx = false;
    bool ShowOnlyOu = false;
    bool ShowAll = false;
    bool ShowRootCx = false;
    bool ShowTree = false;
    bool CheckBoxes = false;
    TObjectKinds Kinds = DefaultObjectKinds();
    QPointer<QWidget> PopUpButt;
    nwc::ConnRef Ref = 0;
    QByteArray Tree;
};

TNWObjectsTree::TNWObjectsTree(QWidget *parent) : QTreeWidget(parent), d(new TPrivate)
{
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TNWObjectsTree::SelectionChange);
}

TNWObjectsTree::~TNWObjectsTree() = default;

bool TNWObjectsTree::ShowOnlyCx() const
{
    return d->ShowOnlyCx;
}
void TNWObjectsTree::SetShowOnlyCx(bool Value)
{
    d->ShowOnlyCx = Value;
}
bool TNWObjectsTree::ShowOnlyOu() const
{
    return d->ShowOnlyOu;
}
void TNWObjectsTree::SetShowOnlyOu(bool Value)
{
    d->ShowOnlyOu = Value;
}
bool TNWObjectsTree::ShowAll() const
{
    return d->ShowAll;
}
void TNWObjectsTree::SetShowAll(bool Value)
{
    d->ShowAll = Value;
}
bool TNWObjectsTree::ShowRootCx() const
{
    return d->ShowRootCx;
}
void TNWObjectsTree::SetShowRootCx(bool Value)
{
    d->ShowRootCx = Value;
}
bool TNWObjectsTree::ShowTree() const
{
    return d->ShowTree;
}
void TNWObjectsTree::SetShowTree(bool Value)
{
    d->ShowTree = Value;
}
void TNWObjectsTree::SetSpecialObjects(bool) {}
void TNWObjectsTree::SetCheckBoxes(bool Value)
{
    d->CheckBoxes = Value;
}
bool TNWObjectsTree::CheckBoxes() const
{
    return d->CheckBoxes;
}
void TNWObjectsTree::SetObjectKinds(const TObjectKinds &Kinds)
{
    d->Kinds = Kinds;
}
const TObjectKinds &TNWObjectsTree::ObjectKinds() const
{
    return d->Kinds;
}
void TNWObjectsTree::SetPopUpButt(QWidget *Button)
{
    d->PopUpButt = Button;
}

void TNWObjectsTree::SetConnRef(nwc::ConnRef Ref)
{
    d->Ref = Ref;
    Clear();
}

nwc::ConnRef TNWObjectsTree::ConnRef() const
{
    return d->Ref;
}

void TNWObjectsTree::SetTreeName(const QByteArray &TreeName)
{
    d->Tree = TreeName;
}

QByteArray TNWObjectsTree::TreeName() const
{
    return d->Tree;
}
bool TNWObjectsTree::NdsMode() const
{
    return !d->Tree.isEmpty();
}
void TNWObjectsTree::Clear()
{
    clear();
}
void TNWObjectsTree::StopScan() {}

QByteArray TNWObjectsTree::GetNodeName(QTreeWidgetItem *Node) const
{
    if (!Node)
        return {};
    if (!NdsMode())
        return Node->text(0).toLatin1();
    QByteArray name;
    for (QTreeWidgetItem *item = Node; item; item = item->parent()) {
        const int kind = item->data(0, KindRole).toInt();
        if (!item->parent() && (kind == 1 || kind == 16))
            break;
        name += '.' + item->text(0).toLatin1();
    }
    return name;
}

void TNWObjectsTree::SelectPath(const QByteArray &Name)
{
    QList<QByteArray> parts = Name.split('.');
    parts.removeAll(QByteArray());
    QTreeWidgetItem *parent = invisibleRootItem();
    while (parent->childCount() == 1 && (parent->child(0)->data(0, KindRole).toInt() == 16 ||
                                         parent->child(0)->data(0, KindRole).toInt() == 1))
        parent = parent->child(0);
    QTreeWidgetItem *found = nullptr;
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        QByteArray text = *part;
        if (const int eq = int(text.indexOf('=')); eq >= 0)
            text = text.mid(eq + 1);
        found = nullptr;
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0).compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
                found = parent->child(i);
        if (!found)
            return;
        found->setExpanded(true);
        parent = found;
    }
    if (found)
        setCurrentItem(found);
}

void TNWObjectsTree::CheckPath(const QByteArray &Name)
{
    QTreeWidgetItem *previous = currentItem();
    SelectPath(Name);
    if (currentItem() && currentItem() != previous)
        currentItem()->setCheckState(0, Qt::Checked);
    if (previous)
        setCurrentItem(previous);
}

QByteArray TNWObjectsTree::DSContext() const
{
    return GetNodeName(currentItem());
}

void TNWObjectsTree::SetDSContext(const QByteArray &Name)
{
    if (Name != DSContext())
        SelectPath(Name);
}

QList<std::pair<QByteArray, int>> TNWObjectsTree::GetSelectedNames() const
{
    QList<std::pair<QByteArray, int>> names;
    for (QTreeWidgetItemIterator it(const_cast<TNWObjectsTree *>(this)); *it; ++it)
        if (d->CheckBoxes ? (*it)->checkState(0) == Qt::Checked : (*it)->isSelected())
            names.append({GetNodeName(*it), (*it)->data(0, KindRole).toInt()});
    return names;
}

int TNWObjectsTree::SelCount() const
{
    return int(GetSelectedNames().size());
}

void TNWObjectsTree::TickAll()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setCheckState(0, Qt::Checked);
}

void TNWObjectsTree::UntickAll()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
}

void TNWObjectsTree::InvertTicks()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setCheckState(0, (*it)->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

int TNWObjectsTree::GetVisibleCount() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<TNWObjectsTree *>(this)); *it; ++it) {
        bool visible = true;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            visible = visible && p->isExpanded();
        count += visible ? 1 : 0;
    }
    return count;
}

void TNWObjectsTree::ExpandNode(QTreeWidgetItem *Node)
{
    if (Node)
        Node->setExpanded(true);
}

void TNWObjectsTree::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    if (OnCancel)
        OnCancel(this);
}

bool TNWObjectsTree::eventFilter(QObject *watched, QEvent *event)
{
    return QTreeWidget::eventFilter(watched, event);
}

} // namespace nw
