/*
 * Gives the pages their default behaviour: SelectFirstNode makes a tree's first row current so
 * that its change handler runs, while Stop and NCClick do nothing.
 */
#include "nw/widgets/FBaseForm.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QTreeView>

namespace nw {

TBasePage::TBasePage(QWidget *parent) : QWidget(parent) {}

void TBasePage::SelectFirstNode(QWidget *Form)
{
    if (!Form)
        return;
    // Form may be the tree itself, which findChild would miss as it looks only at descendants.
    auto *tree = qobject_cast<QTreeView *>(Form);
    if (!tree)
        tree = Form->findChild<QTreeView *>();
    if (!tree || !tree->model() || !tree->selectionModel())
        return;
    // Counted under rootIndex, so a tree showing one branch starts within it.
    const QModelIndex first = tree->model()->index(0, 0, tree->rootIndex());
    if (!first.isValid())
        return;
    QItemSelectionModel *selection = tree->selectionModel();
    if (selection->currentIndex() == first) {
        // Making the current node current again changes nothing and tells nobody; the caller
        // wants the handler to run regardless.
        selection->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Handlers get the same index as current and previous.
        Q_EMIT selection->currentChanged(first, first);
        return;
    }
    selection->setCurrentIndex(first,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TBasePage::Stop() {}

void TBasePage::NCClick() {}

} // namespace nw
