/*
 * Lets the shared row-syncing code work on a tree widget. SyncListView wraps the view in a row
 * adapter, and the adapter's reads and writes come back to the item functions here, which pass
 * caption and sub-items to the shared text routines as plain strings.
 */
#include "nw/widgets/ListViewUtils.h"

#include <QtWidgets/QTreeWidget>

namespace nw {
namespace {

QStringList SubItems(const QTreeWidgetItem &Item)
{
    QStringList subItems;
    // Starts past the caption, so sub-item k is column k + 1.
    for (int column = 1; column < Item.columnCount(); ++column)
        subItems.append(Item.text(column));
    return subItems;
}

class TTreeWidgetRows : public TListViewRows
{
public:
    explicit TTreeWidgetRows(QTreeWidget &View) : FView(View) {}

    int Count() const override { return FView.topLevelItemCount(); }
    QString Caption(int Row) const override { return FView.topLevelItem(Row)->text(0); }
    QString Text(int Row) const override { return ItemToText(*FView.topLevelItem(Row)); }
    void Add(const QString &Text) override
    {
        auto *item = new QTreeWidgetItem;
        SetItemFromText(Text, *item);
        FView.addTopLevelItem(item);
    }
    void Update(int Row, const QString &Text) override
    {
        UpdateItemFromText(Text, *FView.topLevelItem(Row));
    }
    // Taking the item out of the view hands over its ownership, so it has to be deleted here.
    void Delete(int Row) override { delete FView.takeTopLevelItem(Row); }
    int Selected() const override
    {
        const QList<QTreeWidgetItem *> selected = FView.selectedItems();
        return selected.isEmpty() ? -1 : FView.indexOfTopLevelItem(selected.first());
    }
    void Select(int Row) override
    {
        FView.clearSelection();
        // A negative row, such as the -1 Selected gives for no selection, just leaves nothing
        // selected.
        if (Row < 0)
            return;
        FView.setCurrentItem(FView.topLevelItem(Row));
        FView.topLevelItem(Row)->setSelected(true);
    }

private:
    QTreeWidget &FView;
};

} // namespace

QString ItemToText(const QTreeWidgetItem &Item)
{
    return ItemToText(Item.text(0), SubItems(Item));
}

void SetItemFromText(const QString &Text, QTreeWidgetItem &Item)
{
    QString caption;
    QStringList fields;
    SplitItemText(Text, caption, fields);
    Item.setText(0, caption);
    // Read once, before the loop adds columns. A new item has one column after its caption is set,
    // so its fields start at column 1; an item already holding three columns gets them from column
    // 3.
    const int first = std::max(Item.columnCount(), 1);
    for (int k = 0; k < fields.size(); ++k)
        Item.setText(first + k, fields.at(k));
}

void UpdateItemFromText(const QString &Text, QTreeWidgetItem &Item)
{
    QStringList subItems = SubItems(Item);
    // The positions returned count sub-items from 0, so position 2 is written to column 3.
    for (int k : UpdateItemFromText(Text, subItems))
        Item.setText(k + 1, subItems.at(k));
}

void SyncListView(QTreeWidget &View, QStringList &Lines)
{
    TTreeWidgetRows rows(View);
    SyncListView(static_cast<TListViewRows &>(rows), Lines);
}

} // namespace nw
