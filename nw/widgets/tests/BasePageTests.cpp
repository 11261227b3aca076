#include "nw/widgets/FBaseForm.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class TPage : public nw::TBasePage
{
public:
    void Activate() override {}
    void Refresh(bool) override {}
    bool CanPrint() override { return false; }
    void Print(QObject *) override {}
};

// A form holding a tree of servers; Changes records every node its change handler was run for.
struct TTreeForm
{
    TTreeForm(int nodes)
    {
        auto *layout = new QVBoxLayout(&Form);
        layout->addWidget(Tree);
        for (int i = 0; i < nodes; ++i) {
            auto *server = new QStandardItem(QStringLiteral("SERVER%1").arg(i));
            server->appendRow(new QStandardItem(QStringLiteral("SYS")));
            Model.appendRow(server);
        }
        Tree->setModel(&Model);
        QObject::connect(
            Tree->selectionModel(), &QItemSelectionModel::currentChanged,
            [this](const QModelIndex &node) { Changes.append(node.data().toString()); });
    }

    QWidget Form;
    QTreeView *Tree = new QTreeView(&Form);
    QStandardItemModel Model;
    QStringList Changes;
};

TEST(BasePage, SelectFirstNodeRunsTheChangeHandlerForTheFirstNodeEveryTime)
{
    TPage page;
    TTreeForm form(3);
    // The user is elsewhere in the tree: on a volume of the last server.
    form.Tree->setCurrentIndex(form.Model.index(0, 0, form.Model.index(2, 0)));
    form.Changes.clear();

    page.SelectFirstNode(&form.Form);
    EXPECT_EQ(form.Changes, QStringList{QStringLiteral("SERVER0")});
    EXPECT_EQ(form.Tree->currentIndex(), form.Model.index(0, 0));
    EXPECT_EQ(form.Tree->selectionModel()->selectedRows(), QModelIndexList{form.Model.index(0, 0)});

    // Already current: the handler still runs, once.
    page.SelectFirstNode(&form.Form);
    EXPECT_EQ(form.Changes, (QStringList{QStringLiteral("SERVER0"), QStringLiteral("SERVER0")}));

    // The tree itself may be handed in.
    page.SelectFirstNode(form.Tree);
    EXPECT_EQ(form.Changes.size(), 3);
}

TEST(BasePage, SelectFirstNodeLeavesFormsWithoutNodesAlone)
{
    TPage page;
    TTreeForm empty(0);
    page.SelectFirstNode(&empty.Form);
    EXPECT_TRUE(empty.Changes.isEmpty());
    EXPECT_FALSE(empty.Tree->currentIndex().isValid());

    QWidget noTree;
    page.SelectFirstNode(&noTree);
    page.SelectFirstNode(nullptr);
    EXPECT_TRUE(noTree.children().isEmpty());
}

} // namespace
